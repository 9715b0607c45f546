#ifndef EQUIPMENTREGISTRY_H
#define EQUIPMENTREGISTRY_H

// The registry of equipment of every plant: six parallel lists kept in the
// application settings (keys, names, DNS names, versions, Modbus ports, FTP
// ports). Item i of every list belongs to the same equipment.
//
// A list is stored as "list text": each item followed by ",". An item that
// holds "," or "%" has them written as "%2C" and "%25", so that no item ever
// splits in two; an empty item stays in its place (two commas in a row).

#include <QString>
#include <QStringList>
#include <QVector>

namespace ListText {

QStringList parse(const QString &text);
QString join(const QStringList &items);

QString encodeItem(const QString &item);
QString decodeItem(const QString &item);

} // namespace ListText

struct RegistryEntry
{
    QString key;
    QString name;
    QString dnsName;
    QString version;
    QString port;    // decimal text as stored
    QString ftpPort; // decimal text as stored

    // The stored port texts as numbers; a text that is not a decimal number reads as 0.
    int portNumber() const;
    int ftpPortNumber() const;
};

class EquipmentRegistry
{
public:
    enum List { Keys, Names, DnsNames, Versions, Ports, FtpPorts, ListCount };

    // The settings keys of the six lists, in the order above.
    static const char *settingsKey(List list);

    // Builds the registry from the six list texts. The key list decides how many
    // entries there are: an item missing from another list reads as empty, items
    // beyond the key list are dropped.
    static EquipmentRegistry fromListTexts(const QStringList &texts);
    QStringList toListTexts() const;

    const QVector<RegistryEntry> &entries() const { return list; }
    int size() const { return list.size(); }
    const RegistryEntry &at(int i) const { return list.at(i); }
    QStringList column(List which) const;

    int indexOf(const QString &key) const;
    // The index of the n-th (from 0) entry with this key, -1 when there are fewer.
    int indexOfOccurrence(const QString &key, int n) const;

    // Appends the entry unless its key is already there; true when appended.
    bool merge(const RegistryEntry &entry);
    void append(const RegistryEntry &entry) { list.append(entry); }
    void removeAt(int i) { list.removeAt(i); }
    RegistryEntry &operator[](int i) { return list[i]; }

private:
    QVector<RegistryEntry> list;
};

#endif

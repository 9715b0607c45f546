#ifndef EQUIPMENTKEY_H
#define EQUIPMENTKEY_H

// The text that names one equipment everywhere: address, "-", Modbus port,
// "-", plant. The address is the DNS name, or the dotted IPv4 address for
// equipment known by address only ("NO_DNS_NAME").

#include <QString>
#include <QStringList>

namespace EquipmentKey {

extern const char *const NoDnsName; // "NO_DNS_NAME"
// The address of an equipment board that has not been configured yet; it is
// refused at registration.
extern const char *const FactoryAddress; // "192.168.1.100"

QString make(const QString &address, const QString &dnsName, int port, const QString &plant);

// The key split at "-" with empty parts dropped: part 0 is the address (only
// meaningful for dotted addresses, a DNS name may hold "-"), part 1 the port.
QStringList split(const QString &key);
QString addressPart(const QString &key);
// The Modbus port of the key; ok is false when the key has no port part or it is no number.
int portPart(const QString &key, bool *ok = nullptr);

// The Modbus port of a key of the plant, read from the key's end (the address
// may hold "-" itself); 0 when there is none.
int portOfPlantKey(const QString &key, const QString &plant);

// The key belongs to the plant when it ends with "-" followed by the plant name.
bool belongsTo(const QString &key, const QString &plant);

// A key that already names an equipment being added, and what it holds.
struct Holder
{
    QString key;     // empty: no key holds the equipment
    QString address; // the address the key holds: the dotted address or the DNS name
    QString plant;   // the plant the key belongs to
};

// The first of `keys` that holds the dotted address `ip` with the Modbus
// `port`, in any plant; with a DNS name given, also a key of that name and
// port.
Holder findHolder(const QStringList &keys, const QString &ip, int port, const QString &dnsName = QString());

} // namespace EquipmentKey

#endif

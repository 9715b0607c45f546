#ifndef EQUIPMENTKEY_H
#define EQUIPMENTKEY_H

// The text that names one equipment everywhere: address, "-", Modbus port,
// "-", plant. The address is the DNS name, or the dotted IPv4 address for
// equipment known by address only ("NO_DNS_NAME").

#include <QString>
#include <QStringList>

namespace EquipmentKey {

extern const char *const NoDnsName; // "NO_DNS_NAME"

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

} // namespace EquipmentKey

#endif

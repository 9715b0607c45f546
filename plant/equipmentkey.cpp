/*
 * Builds and takes apart the keys that name equipment, without keeping any state. A DNS name may
 * hold the separator "-" itself, so counting parts from the front works for dotted addresses only.
 * Where the plant or the DNS name is known, the functions match the end or the start of the key
 * instead.
 */
#include "plant/equipmentkey.h"

#include <QDebug>

#include "plant/logcategories.h"

namespace EquipmentKey {

const char *const NoDnsName = "NO_DNS_NAME";
const char *const FactoryAddress = "192.168.1.100";

QString make(const QString &address, const QString &dnsName, int port, const QString &plant)
{
    // Equipment without a name needs the marker, not an empty text: "" would give a key such as
    // "-502-A".
    const QString host = dnsName == QLatin1String(NoDnsName) ? address : dnsName;
    // A port of 0 stands for the Modbus default, as the panel connects to it.
    const int effectivePort = port == 0 ? 502 : port;
    return host + QLatin1Char('-') + QString::number(effectivePort) + QLatin1Char('-') + plant;
}

QStringList split(const QString &key)
{
    return key.split(QLatin1Char('-'), Qt::SkipEmptyParts);
}

QString addressPart(const QString &key)
{
    const QStringList parts = split(key);
    return parts.isEmpty() ? QString() : parts.at(0);
}

int portPart(const QString &key, bool *ok)
{
    const QStringList parts = split(key);
    bool converted = false;
    const int port = parts.size() >= 2 ? parts.at(1).toInt(&converted, 10) : 0;
    if (ok)
        *ok = converted;
    // A result of 0 can mean a missing port, a text that is no number or a stored 0; ok tells the
    // last from the others.
    return converted ? port : 0;
}

int portOfPlantKey(const QString &key, const QString &plant)
{
    if (!belongsTo(key, plant))
        return 0;
    // For "inv-1-502-North" and plant "North" the front is the first 15 - 5 - 1 = 9 characters,
    // "inv-1-502", and the text after its last "-" is 502.
    const QString front = key.left(key.size() - plant.size() - 1);
    bool ok = false;
    const int port = front.mid(front.lastIndexOf(QLatin1Char('-')) + 1).toInt(&ok, 10);
    return ok ? port : 0;
}

bool belongsTo(const QString &key, const QString &plant)
{
    // The "-" is part of the comparison, so "North" does not claim a key ending in "-FarNorth".
    return key.endsWith(QLatin1Char('-') + plant);
}

Holder findHolder(const QStringList &keys, const QString &ip, int port, const QString &dnsName)
{
    const QString portText = QString::number(port);
    // The key of an equipment stored under its DNS name starts with it.
    const QString dnsStart = dnsName + QLatin1Char('-') + portText + QLatin1Char('-');
    for (const QString &key : keys) {
        const QStringList parts = split(key);
        qCDebug(lcPlant) << key;
        if (parts.size() < 2)
            continue;
        // Compared as one text, because split() would cut a name like "inv-1" in two. What follows
        // the match is the plant.
        if (!dnsName.isEmpty() && key.startsWith(dnsStart))
            return {key, dnsName, key.mid(dnsStart.size())};
        if (parts.at(0) != ip)
            continue;
        qCDebug(lcPlant).noquote() << QStringLiteral("Existing... Let's check the port.") + parts.at(0);
        if (port == parts.at(1).toInt(nullptr, 10)) {
            const QString front = parts.at(0) + QLatin1Char('-') + parts.at(1) + QLatin1Char('-');
            return {key, parts.at(0), key.startsWith(front) ? key.mid(front.size()) : parts.mid(2).join(QLatin1Char('-'))};
        }
        qCDebug(lcPlant).noquote() << QStringLiteral("The port is different, we can create.") + parts.at(0);
    }
    return {};
}

} // namespace EquipmentKey

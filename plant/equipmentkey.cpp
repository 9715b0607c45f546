#include "equipmentkey.h"

namespace EquipmentKey {

const char *const NoDnsName = "NO_DNS_NAME";

QString make(const QString &address, const QString &dnsName, int port, const QString &plant)
{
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
    return converted ? port : 0;
}

int portOfPlantKey(const QString &key, const QString &plant)
{
    if (!belongsTo(key, plant))
        return 0;
    const QString front = key.left(key.size() - plant.size() - 1);
    bool ok = false;
    const int port = front.mid(front.lastIndexOf(QLatin1Char('-')) + 1).toInt(&ok, 10);
    return ok ? port : 0;
}

bool belongsTo(const QString &key, const QString &plant)
{
    return key.endsWith(QLatin1Char('-') + plant);
}

} // namespace EquipmentKey

#include "equipmentsettings.h"

QString equipmentFileName(const QString &key)
{
    QString out;
    out.reserve(key.size());
    for (int i = 0; i < key.size(); ++i) {
        const QChar c = key.at(i);
        const ushort u = c.unicode();
        const bool unsafe = c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char('%')
                            || u < 0x20 || u == 0x7F || (i == 0 && c == QLatin1Char('.'));
        if (unsafe && u < 0x100)
            out += QStringLiteral("%%1").arg(u, 2, 16, QLatin1Char('0')).toUpper();
        else if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            out += QStringLiteral("%u%1").arg(u, 4, 16, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    return out;
}

EquipmentSettings::EquipmentSettings(const QString &equipmentKey)
    : settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Norvel"),
               equipmentFileName(equipmentKey))
{
}

QString EquipmentSettings::readBack(const char *key, const QString &defaultValue)
{
    const QString value = settings.value(QLatin1String(key), defaultValue).toString();
    settings.setValue(QLatin1String(key), value);
    return value;
}

bool EquipmentSettings::readBack(const char *key, bool defaultValue)
{
    const bool value = settings.value(QLatin1String(key), defaultValue).toBool();
    settings.setValue(QLatin1String(key), value);
    return value;
}

void EquipmentSettings::write(const char *key, const QVariant &value)
{
    settings.setValue(QLatin1String(key), value);
}

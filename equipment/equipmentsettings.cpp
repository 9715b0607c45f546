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
    write(key, value);
    return value;
}

bool EquipmentSettings::readBack(const char *key, bool defaultValue)
{
    const bool value = settings.value(QLatin1String(key), defaultValue).toBool();
    write(key, value);
    return value;
}

void EquipmentSettings::write(const char *key, const QVariant &value)
{
    // A value that the file already holds as it would be written leaves the
    // file untouched: a start with a whole plant then writes no file.
    const QLatin1String name(key);
    const bool plain = value.type() == QVariant::String || value.type() == QVariant::Bool;
    if (plain && settings.contains(name) && settings.value(name).toString() == value.toString())
        return;
    settings.setValue(name, value);
}

#ifndef EQUIPMENTSETTINGS_H
#define EQUIPMENTSETTINGS_H

#include <QSettings>
#include <QString>

// Turns an equipment key into a name that is safe as one file or folder
// name inside the settings folder: "/", "\", "%" and control characters
// become "%XX" and a leading "." becomes "%2E", so no key can reach a path
// outside its folder. Ordinary keys (addresses, DNS names, ports, plant
// names) come back unchanged, so the files of existing equipment are found.
QString equipmentFileName(const QString &key);

// The equipment's own INI file (user scope, organisation "Norvel",
// application name = the equipment's key made safe as a file name).
// Every key is read with its default and written straight back.
class EquipmentSettings
{
public:
    explicit EquipmentSettings(const QString &equipmentKey);

    QString readBack(const char *key, const QString &defaultValue);
    bool readBack(const char *key, bool defaultValue);
    void write(const char *key, const QVariant &value);
    // Puts the file on disk now (no event processing involved).
    void sync() { settings.sync(); }
    QString fileName() const { return settings.fileName(); }
    QSettings &qsettings() { return settings; }

private:
    QSettings settings;
};

// The three kind flags of an equipment.
struct EquipmentKindFlags
{
    bool stringBox = false;
    bool ixo = false;
    bool tvo = false;

    // The registry keeps a string box's version text with the prefix "SB_".
    static bool typeIsStringBox(const QString &type) { return type.startsWith(QLatin1String("SB_")); }
    static QString typeWithoutPrefix(const QString &type)
    {
        return typeIsStringBox(type) ? type.mid(3) : type;
    }
};

#endif

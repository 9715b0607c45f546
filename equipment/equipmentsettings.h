#ifndef EQUIPMENTSETTINGS_H
#define EQUIPMENTSETTINGS_H

#include <QMap>
#include <QSettings>
#include <QString>
#include <QVariant>

#include "equipment/settingsstore.h"

// Turns an equipment key into a name that is safe as one file or folder
// name inside the settings folder: "/", "\", "%" and control characters
// become "%XX" and a leading "." becomes "%2E", so no key can reach a path
// outside its folder. Ordinary keys (addresses, DNS names, ports, plant
// names) come back unchanged, so the files of existing equipment are found.
QString equipmentFileName(const QString &key);

// The equipment's own INI file (user scope, organisation "Norvel",
// application name = the equipment's key made safe as a file name).
// Every key is read with its default and written straight back.
//
// A file that does not exist yet (a new equipment) is written in one go on
// sync(): the values are collected, then the whole file appears at once
// under its name (linked in from an unnamed file, so no other instance sees
// it half written, and never over a file another instance made meanwhile),
// without the lock file and the disk flushes of a settings save: it holds
// only the values a start writes anyway. Anything else (an existing file, a
// value that needs quoting, a file that appeared meanwhile) goes through
// QSettings as before.
//
// Every save is checked (SettingsStore): a refused one is shown by the main
// window and made again later. A file that exists but cannot be read is
// held: the panel runs on the defaults and nothing is written to the file.
class EquipmentSettings
{
public:
    explicit EquipmentSettings(const QString &equipmentKey);
    ~EquipmentSettings();
    EquipmentSettings(const EquipmentSettings &) = delete;
    EquipmentSettings &operator=(const EquipmentSettings &) = delete;

    QString readBack(const char *key, const QString &defaultValue);
    bool readBack(const char *key, bool defaultValue);
    void write(const char *key, const QVariant &value);
    // Puts the file on disk now (no event processing involved); true when
    // it holds every value. A refused save is kept (SettingsSaves) and
    // made again at the next sync.
    bool sync();
    QString fileName() const { return store.fileName(); }
    QSettings &qsettings();

    // The text QSettings writes for `values` ("group/name" keys) in a new
    // file, or an empty array where it would need quoting or escaping.
    static QByteArray plainIniText(const QMap<QString, QVariant> &values);

private:
    QVariant value(const QString &name, const QVariant &defaultValue) const;
    void applyPending();
    bool createWithPending();

    QString applicationName;
    SettingsStore store;
    bool fileIsNew = false;
    QMap<QString, QVariant> pending; // for a new file: the values to write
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

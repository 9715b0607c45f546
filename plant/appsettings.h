#ifndef APPSETTINGS_H
#define APPSETTINGS_H

// The application settings file: INI, user scope, organisation "Norvel".
// Several instances of the program share it, so every change of the equipment
// registry re-reads the file and writes the six lists together under a lock.

#include <QSettings>
#include <QString>

#include <functional>

#include "equipment/settingsstore.h"
#include "plant/equipmentregistry.h"

class AppSettings
{
public:
    explicit AppSettings(const QString &applicationName);

    QSettings &raw() { return store.qsettings(); }
    QString fileName() const { return store.fileName(); }
    // The file as opened: its checks at start and whether it is written.
    SettingsStore &file() { return store; }
    // Writes what changed (the outcome goes to SettingsSaves); true when
    // the file holds it all.
    bool save();
    // The absolute path of the folder of the settings file followed by "/".
    QString folder() const;

    // The text (or integer) stored under key, or the default when there is
    // none; the default is written so that the file always holds the key. A
    // value already stored is not written again: the write would go out at
    // the next flush and undo what other instances stored meanwhile.
    void SettingsSetDefaultIfCase__String(const char *key, const QString &defaultValue, QString &result);
    void SettingsSetDefaultIfCase__Int(const char *key, int defaultValue, int *result);

    // Runs read with the file re-read first and flushed after, under the lock
    // that every instance takes for its read-modify-writes; what read writes
    // reaches the file before the lock is released.
    void readUnderLock(const std::function<void()> &read) { lockedUpdate(read); }

    // A list text as stored. A value written without quotes, which the INI
    // reader hands back as a list of texts, is joined again.
    QString listText(const QString &key);

    // Each writes the value and saves the file when it changes the value.
    void setText(const QString &key, const QString &value);
    void setInt(const QString &key, int value);
    void setBool(const QString &key, bool value);

    // Locked read-modify-write of a list text: the items stored now, re-read
    // from the file, followed by those of items that are not among them.
    // Returns the list as written.
    QStringList mergeList(const QString &key, const QStringList &items);

    // The registry as the file holds it now (re-read first).
    EquipmentRegistry registry();

    // Locked read-modify-write of the registry: re-reads the file, lets change
    // edit the registry and, when it returns true, writes all six lists and
    // flushes the file before the lock is released. Returns the registry as
    // written (or as read, when nothing was changed).
    EquipmentRegistry updateRegistry(const std::function<bool(EquipmentRegistry &)> &change);

private:
    // Writes `value` unless the file already holds it in the form it would
    // be written in: a start that changes nothing rewrites no file.
    // True when it wrote.
    bool setIfChanged(const QString &key, const QVariant &value);
    void setAndSave(const QString &key, const QVariant &value);
    // Runs update with the file re-read before and flushed after, under a
    // lock that every instance takes for its read-modify-writes.
    void lockedUpdate(const std::function<void()> &update);
    EquipmentRegistry readRegistry();
    // Writes the lists whose text differs from asRead (the list texts of the
    // registry as read under the same lock).
    void writeRegistry(const EquipmentRegistry &registry, const QStringList &asRead);

    QSettings &settings() { return store.qsettings(); }

    SettingsStore store;
};

#endif

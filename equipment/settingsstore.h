#ifndef SETTINGSSTORE_H
#define SETTINGSSTORE_H

// One settings file as the program keeps it: the settings object, whose
// saves are checked and reported to SettingsSaves, and the checks of the
// file made when it is opened (SettingsFile).
//
// The settings object keeps the first error it met for its whole life, so
// after a refused save it would report every later save as refused too.
// The store then replaces it with a new object on the same file, made
// while the old one still exists: objects of one file in one process share
// its values, the unsaved ones among them, so nothing is lost and the next
// save's outcome is its own.
//
// Opening: a file that exists but cannot be read is not read (the caller
// holds it or asks again, see hold and recheck); a damaged file is kept as
// a copy beside it before anything is written to it: a save waits until
// the copy exists.

#include <QLoggingCategory>
#include <QSettings>
#include <QString>

#include <functional>
#include <memory>

class SettingsStore
{
public:
    // make opens the file in the given format.
    using Maker = std::function<QSettings *(QSettings::Format)>;
    SettingsStore(const Maker &make, const QLoggingCategory &category);
    ~SettingsStore();
    SettingsStore(const SettingsStore &) = delete;
    SettingsStore &operator=(const SettingsStore &) = delete;

    QSettings &qsettings() { return *settings; }
    const QSettings &qsettings() const { return *settings; }
    QString fileName() const { return settings->fileName(); }

    // Why the file, which exists, could not be read when opened or at the
    // last recheck; empty when it could.
    QString unreadableReason() const { return unreadable; }
    // Opens the file again after the reason was mended; true when it can
    // be read now.
    bool recheck();
    // Writes nothing to the file in this run, and reads nothing from it.
    void hold();
    bool isHeld() const { return held; }

    // Writes what changed and takes in what other programs wrote; the
    // outcome goes to SettingsSaves. True when the file holds it all.
    bool save();
    // Opens the file anew after it was written by other means.
    void reopen();

private:
    void open();
    // Keeps a damaged file as a copy; true once there is one.
    bool keepDamaged();
    // A fresh settings object on the file, the old one's values kept.
    void renew();

    Maker make;
    const QLoggingCategory &category;
    std::unique_ptr<QSettings> settings;
    QString unreadable;
    QString damage;         // what is damaged in the file while no copy exists
    QString copyFailure;    // why the copy could not be made
    bool held = false;
};

#endif

#include "equipment/settingsstore.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>

#include "equipment/settingsfile.h"
#include "equipment/settingssaves.h"

namespace {

// A held file: nothing is read from it, every save of it is refused.
bool readNothing(QIODevice &, QSettings::SettingsMap &)
{
    return true;
}

bool writeNothing(QIODevice &, const QSettings::SettingsMap &)
{
    return false;
}

QSettings::Format heldFormat()
{
    static const QSettings::Format format = QSettings::registerFormat(QStringLiteral("ini"), readNothing, writeNothing);
    return format;
}

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

SettingsStore::SettingsStore(const Maker &maker, const QLoggingCategory &logCategory)
    : make(maker), category(logCategory)
{
    open();
}

SettingsStore::~SettingsStore()
{
    SettingsSaves::program().forget(this);
}

void SettingsStore::open()
{
    settings.reset(make(QSettings::IniFormat));
    const QString path = settings->fileName();
    unreadable = SettingsFile::whyUnreadable(path);
    if (!unreadable.isEmpty()) {
        qCWarning(category).noquote() << "Settings file" << path << "cannot be read:" << unreadable;
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return; // not there yet
    damage = SettingsFile::damageIn(file.readAll());
    settings->contains(QStringLiteral("General")); // reads the file
    if (damage.isEmpty() && settings->status() == QSettings::FormatError)
        damage = QStringLiteral("not in the settings format");
    if (damage.isEmpty())
        return;
    qCWarning(category).noquote() << "Settings file" << path << "is damaged:" << damage;
    keepDamaged();
    renew(); // the format error is not a save's
}

bool SettingsStore::keepDamaged()
{
    if (damage.isEmpty())
        return true;
    const QString path = settings->fileName();
    QString why;
    const QString copy = SettingsFile::keepDamagedCopy(path, QDateTime::currentDateTime(), &why);
    if (copy.isEmpty()) {
        if (copyFailure != why) {
            copyFailure = why;
            qCWarning(category).noquote() << "No copy of the damaged settings file" << path << ":" << why;
        }
        return false;
    }
    const QString text = QStringLiteral("Settings file ") + path + QStringLiteral(" was damaged (") + damage
                         + QStringLiteral("): kept as ") + copy;
    qCWarning(category).noquote() << text;
    SettingsSaves::program().notice(text);
    damage.clear();
    copyFailure.clear();
    return true;
}

bool SettingsStore::recheck()
{
    if (held)
        return false;
    open();
    return unreadable.isEmpty();
}

void SettingsStore::hold()
{
    if (held)
        return;
    held = true;
    const QString reason = (unreadable.isEmpty() ? QStringLiteral("cannot be read") : unreadable)
                           + QStringLiteral(" at start");
    settings.reset(make(heldFormat()));
    SettingsSaves::program().held(this, settings->fileName(), reason);
    qCWarning(category).noquote() << "Settings file" << settings->fileName() << "is not written in this run";
}

void SettingsStore::renew()
{
    std::unique_ptr<QSettings> fresh(make(held ? heldFormat() : QSettings::IniFormat));
    settings.swap(fresh);
}

void SettingsStore::reopen()
{
    settings.reset(); // its values go with it: the new object reads the file
    settings.reset(make(held ? heldFormat() : QSettings::IniFormat));
}

bool SettingsStore::save()
{
    if (held)
        return false; // told once, by hold()
    SettingsSaves &saves = SettingsSaves::program();
    const QString path = settings->fileName();
    auto refuse = [&](const QString &reason) {
        if (saves.failed(this, path, reason, nowMs(), [this] { return save(); }))
            qCWarning(category).noquote() << "Settings not saved to" << path << ":" << reason;
        return false;
    };
    // the damaged text is copied before it is written over
    if (!keepDamaged())
        return refuse(QStringLiteral("a copy of the damaged file cannot be made: ") + copyFailure);
    if (settings->status() != QSettings::NoError)
        renew(); // an error of a save made meanwhile, on the way out of an event
    settings->sync();
    if (settings->status() != QSettings::NoError) {
        QString reason = SettingsFile::whySaveFails(path);
        if (reason.isEmpty())
            reason = settings->status() == QSettings::FormatError ? QStringLiteral("settings format error")
                                                                 : QStringLiteral("settings access error");
        renew();
        return refuse(reason);
    }
    saves.succeeded(this);
    // A save point: the others refused so far may go through now.
    if (saves.hasUnsaved())
        saves.retry(nowMs());
    return true;
}

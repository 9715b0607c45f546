#include "plant/appsettings.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>

#include "plant/logcategories.h"

namespace {

// QSettings itself locks "<file>.lock" while it writes; the update lock must
// be another file, or the flush inside it would wait for itself.
QString settingsLockName(const QString &settingsFile)
{
    return settingsFile + QLatin1String(".update-lock");
}

const int SettingsLockWaitMs = 5000;

} // namespace

AppSettings::AppSettings(const QString &applicationName)
    : store(
          [applicationName](QSettings::Format format) {
              return new QSettings(format, QSettings::UserScope, QStringLiteral("Norvel"), applicationName);
          },
          lcPlant())
{
}

bool AppSettings::save()
{
    return store.save();
}

QString AppSettings::folder() const
{
    return QFileInfo(store.fileName()).absolutePath() + QLatin1Char('/');
}

void AppSettings::SettingsSetDefaultIfCase__String(const char *key, const QString &defaultValue,
                                                   QString &result)
{
    const QString k = QLatin1String(key);
    if (settings().contains(k)) {
        result = listText(k);
        return;
    }
    result = defaultValue;
    settings().setValue(k, result);
}

void AppSettings::SettingsSetDefaultIfCase__Int(const char *key, int defaultValue, int *result)
{
    const QString k = QLatin1String(key);
    bool ok = false;
    const int stored = settings().value(k).toInt(&ok);
    *result = ok ? stored : defaultValue;
    if (!ok)
        settings().setValue(k, *result);
}

QString AppSettings::listText(const QString &key)
{
    const QVariant value = settings().value(key);
    if (value.userType() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

bool AppSettings::setIfChanged(const QString &key, const QVariant &value)
{
    const QVariant stored = settings().value(key);
    // Read back from the file, a text, a number and a flag are all texts; a
    // text with commas that was read as a list is written again as one text.
    const bool plain = value.userType() == QMetaType::QString || value.userType() == QMetaType::Int
                       || value.userType() == QMetaType::Bool;
    if (plain && stored.userType() == QMetaType::QString && stored.toString() == value.toString())
        return false;
    settings().setValue(key, value);
    return true;
}

void AppSettings::setAndSave(const QString &key, const QVariant &value)
{
    // saved at once, so that the outcome of the change is known
    if (setIfChanged(key, value))
        store.save();
}

void AppSettings::setText(const QString &key, const QString &value)
{
    setAndSave(key, value);
}

void AppSettings::setInt(const QString &key, int value)
{
    setAndSave(key, value);
}

void AppSettings::setBool(const QString &key, bool value)
{
    setAndSave(key, value);
}

EquipmentRegistry AppSettings::readRegistry()
{
    QStringList texts;
    for (int l = 0; l < EquipmentRegistry::ListCount; ++l)
        texts.append(listText(QLatin1String(EquipmentRegistry::settingsKey(EquipmentRegistry::List(l)))));
    return EquipmentRegistry::fromListTexts(texts);
}

void AppSettings::writeRegistry(const EquipmentRegistry &registry, const QStringList &asRead)
{
    // Only the lists this change altered: a list written again unchanged would
    // carry this instance's copy over whatever the file holds at the flush.
    const QStringList texts = registry.toListTexts();
    for (int l = 0; l < EquipmentRegistry::ListCount; ++l) {
        const QString key = QLatin1String(EquipmentRegistry::settingsKey(EquipmentRegistry::List(l)));
        if (texts.at(l) != asRead.value(l) || !settings().contains(key))
            settings().setValue(key, texts.at(l));
    }
}

EquipmentRegistry AppSettings::registry()
{
    store.save();
    return readRegistry();
}

void AppSettings::lockedUpdate(const std::function<void()> &update)
{
    QLockFile lock(settingsLockName(store.fileName()));
    if (!lock.tryLock(SettingsLockWaitMs))
        qCDebug(lcPlant) << "Settings lock not taken, writing without it:" << lock.error();
    store.save(); // takes in what other instances wrote meanwhile
    update();
    store.save();
}

QStringList AppSettings::mergeList(const QString &key, const QStringList &items)
{
    QStringList merged;
    lockedUpdate([&] {
        merged = ListText::parse(listText(key));
        merged.removeAll(QString());
        for (const QString &item : items) {
            if (!merged.contains(item))
                merged.append(item);
        }
        setIfChanged(key, ListText::join(merged));
    });
    return merged;
}

EquipmentRegistry AppSettings::updateRegistry(const std::function<bool(EquipmentRegistry &)> &change)
{
    EquipmentRegistry registry;
    lockedUpdate([&] {
        registry = readRegistry();
        // the texts as the file holds them: a list is written when its text
        // changes, in content or in form (a text without its final ",")
        QStringList asRead;
        for (int l = 0; l < EquipmentRegistry::ListCount; ++l)
            asRead.append(listText(QLatin1String(EquipmentRegistry::settingsKey(EquipmentRegistry::List(l)))));
        if (change(registry))
            writeRegistry(registry, asRead);
    });
    return registry;
}

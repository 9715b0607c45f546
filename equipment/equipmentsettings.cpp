#include "equipment/equipmentsettings.h"

#include <QFile>
#include <QFileInfo>

#include "plant/logcategories.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

QString equipmentFileName(const QString &key)
{
    QString out;
    out.reserve(key.size());
    for (int i = 0; i < key.size(); ++i) {
        const QChar c = key.at(i);
        const ushort u = c.unicode();
        const bool unsafe = c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char('%')
                            || u < 0x20 || u == 0x7F || (i == 0 && c == QLatin1Char('.'));
        // "a/b" becomes "a%2Fb" and a leading "." becomes "%2E". Escaping "%" itself keeps keys
        // apart: "a%2Fb" turns into "a%252Fb". Control and format characters not caught here take
        // the longer form below, where the upper-casing also covers the "u": U+200B gives
        // "%U200B".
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
    : applicationName(equipmentFileName(equipmentKey)),
      store(
          [name = applicationName](QSettings::Format format) {
              return new QSettings(format, QSettings::UserScope, QStringLiteral("Norvel"), name);
          },
          lcLink())
{
    // What it holds is unknown: defaults written over it would lose it.
    if (!store.unreadableReason().isEmpty())
        store.hold();
    fileIsNew = !QFileInfo::exists(store.fileName());
}

EquipmentSettings::~EquipmentSettings()
{
    sync();
}

static QString normalKey(const char *key)
{
    QString name = QLatin1String(key);
    // Makes "/group/name" and "group/name" the same entry in pending, which compares keys
    // literally.
    while (name.startsWith(QLatin1Char('/')))
        name.remove(0, 1);
    return name;
}

QVariant EquipmentSettings::value(const QString &name, const QVariant &defaultValue) const
{
    const auto it = pending.constFind(name);
    return it != pending.constEnd() ? it.value() : store.qsettings().value(name, defaultValue);
}

QString EquipmentSettings::readBack(const char *key, const QString &defaultValue)
{
    const QString value = this->value(normalKey(key), defaultValue).toString();
    write(key, value);
    return value;
}

bool EquipmentSettings::readBack(const char *key, bool defaultValue)
{
    const bool value = this->value(normalKey(key), defaultValue).toBool();
    write(key, value);
    return value;
}

void EquipmentSettings::write(const char *key, const QVariant &value)
{
    const QString name = normalKey(key);
    if (fileIsNew && pending.contains(name)) {
        pending.insert(name, value);
        return;
    }
    // A value that the file already holds as it would be written leaves the
    // file untouched: a start with a whole plant then writes no file.
    const bool plain = value.type() == QVariant::String || value.type() == QVariant::Bool;
    if (plain && store.qsettings().contains(name) && store.qsettings().value(name).toString() == value.toString())
        return;
    if (fileIsNew)
        pending.insert(name, value);
    else
        store.qsettings().setValue(name, value);
}

bool EquipmentSettings::sync()
{
    if (!pending.isEmpty() && !createWithPending())
        applyPending();
    return store.save();
}

QSettings &EquipmentSettings::qsettings()
{
    applyPending();
    return store.qsettings();
}

void EquipmentSettings::applyPending()
{
    for (auto it = pending.constBegin(); it != pending.constEnd(); ++it)
        store.qsettings().setValue(it.key(), it.value());
    pending.clear();
    fileIsNew = false;
}

static bool plainText(const QString &text, bool isName)
{
    for (const QChar c : text) {
        const ushort u = c.unicode();
        // The name "a.b" is refused while the value "a.b" passes. An empty value is accepted, an
        // empty name is not.
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_'
                        || (!isName && (u == '.' || u == ':' || u == '-'));
        if (!ok)
            return false;
    }
    return !isName || !text.isEmpty();
}

QByteArray EquipmentSettings::plainIniText(const QMap<QString, QVariant> &values)
{
    QString group;
    QByteArray lines;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        const QStringList parts = it.key().split(QLatin1Char('/'));
        // Exactly one slash is allowed: a key without a group or with a nested group gives up the
        // whole text.
        if (parts.size() != 2 || !plainText(parts.at(0), true) || !plainText(parts.at(1), true))
            return QByteArray();
        // Only one section header is written, so all keys must share the first key's group. "G/a"
        // = true and "G/b" = "x" give the lines "[G]", "a=true" and "b=x".
        if (group.isEmpty())
            group = parts.at(0);
        else if (parts.at(0) != group)
            return QByteArray();
        QString text;
        if (it.value().type() == QVariant::Bool)
            text = it.value().toBool() ? QStringLiteral("true") : QStringLiteral("false");
        else if (it.value().type() == QVariant::String && plainText(it.value().toString(), false))
            text = it.value().toString();
        else
            return QByteArray();
        lines += parts.at(1).toLatin1() + '=' + text.toLatin1() + '\n';
    }
    if (group.isEmpty())
        return QByteArray();
    return '[' + group.toLatin1() + "]\n" + lines;
}

bool EquipmentSettings::createWithPending()
{
    if (!fileIsNew)
        return false;
#if defined(O_TMPFILE)
    const QByteArray text = plainIniText(pending);
    const QString path = store.fileName();
    if (text.isEmpty() || QFileInfo::exists(path))
        return false;
    const int fd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                          O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    qsizetype done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.constData() + done, size_t(text.size() - done));
        if (n <= 0)
            break;
        done += n;
    }
    char proc[64];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    // linkat() gives the file its name only if no file has it: a file made
    // meanwhile by another instance is never replaced here.
    const bool linked = done == text.size()
                        && ::linkat(AT_FDCWD, proc, AT_FDCWD, QFile::encodeName(path).constData(),
                                    AT_SYMLINK_FOLLOW) == 0;
    ::close(fd);
    if (!linked)
        return false;
    pending.clear();
    fileIsNew = false;
    // Read back from the file now on disk.
    store.reopen();
    return true;
#else
    return false;
#endif
}

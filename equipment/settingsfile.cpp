#include "equipment/settingsfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QSet>
#include <QLockFile>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace SettingsFile {

const char DamagedDateFormat[] = "yyyyMMdd-HHmmss";

namespace {

// The store takes this lock around every save of the file.
QString storeLockName(const QString &settingsFile)
{
    return settingsFile + QLatin1String(".lock");
}

QString systemText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// A file made in folder to try a save's writes: unnamed where the system
// can, so that nothing is left behind if the program ends meanwhile.
int openProbeFile(const QByteArray &folder, QByteArray *named)
{
#if defined(O_TMPFILE)
    const int fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return fd;
#endif
    QByteArray name = folder + "/.settings-probe-XXXXXX";
    const int fd2 = ::mkstemp(name.data());
    if (fd2 >= 0)
        *named = name;
    return fd2;
}

// Writes bytes zeros to fd and puts them on the disk; the errno of the
// first refusal, 0 when none.
int probeWrite(int fd, qint64 bytes)
{
    static const char zeros[4096] = {};
    while (bytes > 0) {
        const ssize_t n = ::write(fd, zeros, size_t(qMin<qint64>(bytes, qint64(sizeof zeros))));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return ENOSPC;
        bytes -= n;
    }
    return ::fdatasync(fd) == 0 ? 0 : errno;
}

} // namespace

QString whySaveFails(const QString &path)
{
    const QByteArray file = QFile::encodeName(path);
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    struct stat st;
    qint64 size = 0;
    if (::stat(file.constData(), &st) == 0) {
        size = qint64(st.st_size);
        // opened as the store opens it to see whether it may write it; the
        // file is not changed
        const int fd = ::open(file.constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            return systemText(errno);
        ::close(fd);
    } else if (errno != ENOENT) {
        return systemText(errno);
    }
    // The new text goes to a new file beside the old one first.
    QByteArray named;
    const int fd = openProbeFile(folder, &named);
    if (fd < 0)
        return systemText(errno);
    // as much as the file holds, and a block more for what the save adds
    const int code = probeWrite(fd, size + 4096);
    ::close(fd);
    if (!named.isEmpty())
        ::unlink(named.constData());
    return code ? systemText(code) : QString();
}

QString whyUnreadable(const QString &path)
{
    QFile f(path);
    if (!f.exists() || f.open(QIODevice::ReadOnly))
        return QString();
    return f.errorString();
}

QString damageIn(const QByteArray &text)
{
    QString section = QStringLiteral("General");
    QHash<QString, QSet<QByteArray>> keysBySection;
    const QList<QByteArray> lines = text.split('\n');
    bool continued = false; // the line before ended in a "\" inside its value
    for (int i = 0; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const bool wasContinued = continued;
        continued = line.endsWith('\\');
        if (wasContinued || line.isEmpty() || line.startsWith(';') || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            continued = false;
            const int close = line.indexOf(']');
            if (close < 0)
                return QStringLiteral("line %1: section header without \"]\"").arg(i + 1);
            section = QString::fromUtf8(line.mid(1, close - 1));
            continue;
        }
        const int eq = line.indexOf('=');
        if (eq < 0)
            continue; // the store skips it; it holds no value to lose
        const QByteArray key = line.left(eq).trimmed();
        QSet<QByteArray> &seen = keysBySection[section];
        if (seen.contains(key))
            return QStringLiteral("line %1: key \"%2\" a second time in [%3]")
                .arg(i + 1)
                .arg(QString::fromUtf8(key), section);
        seen.insert(key);
    }
    return QString();
}

QString keepDamagedCopy(const QString &path, const QDateTime &now, QString *why)
{
    const QString copy = path + QStringLiteral(".damaged-") + now.toString(QLatin1String(DamagedDateFormat));
    if (QFileInfo::exists(copy))
        return copy; // kept already in this second
    QFile source(path);
    if (!source.copy(copy)) {
        if (why)
            *why = source.errorString();
        return QString();
    }
    return copy;
}

bool isInterruptedWriteName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^.+\\.ini\\.[A-Za-z0-9]{6}$"));
    return pattern.match(name).hasMatch();
}

int removeInterruptedWrites(const QString &folder)
{
    const QDir dir(folder);
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    int removed = 0;
    for (const QString &name : names) {
        if (!isInterruptedWriteName(name))
            continue;
        const QString settingsFile = dir.filePath(name.left(name.size() - 7));
        // A save running now holds the lock while its temporary file exists.
        QLockFile lock(storeLockName(settingsFile));
        if (!lock.tryLock(100))
            continue;
        if (QFile::remove(dir.filePath(name)))
            ++removed;
    }
    return removed;
}

} // namespace SettingsFile

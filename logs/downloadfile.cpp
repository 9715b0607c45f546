#include "logs/downloadfile.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ftp/qftp.h"
#include "plant/logcategories.h"

namespace {

// Characters of the random part of a side-file name, and its length: far
// too many names to plant a link at each one.
const char TokenAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int TokenLength = 12;
// Names tried before giving up when every one is taken.
constexpr int NameAttempts = 16;

std::function<QByteArray()> &tokenSource()
{
    static std::function<QByteArray()> source;
    return source;
}

QByteArray randomToken()
{
    if (tokenSource())
        return tokenSource()();
    QByteArray token(TokenLength, Qt::Uninitialized);
    QRandomGenerator *random = QRandomGenerator::system();
    for (char &c : token)
        c = TokenAlphabet[random->bounded(int(sizeof TokenAlphabet - 1))];
    return token;
}

// What a side file's name begins with: a name of its own, not the target's,
// so that the side file fits wherever the target does.
const char SideFileStem[] = "download";

// "<stem>.part<pid>-<token>": the name of a side file, with the pid of the
// program that writes it. Older runs took the target's name for the stem,
// and some wrote a counter in place of the token.
const QRegularExpression &sideFilePattern()
{
    static const QRegularExpression pattern(QStringLiteral("^.+\\.part([0-9]{1,10})-[A-Za-z0-9]+$"));
    return pattern;
}

// Whether the program that wrote a side file may still be running.
bool writerMayRun(qint64 pid)
{
    if (pid <= 0 || pid > INT_MAX)
        return true; // not a pid: not a name of ours to judge
    if (pid == QCoreApplication::applicationPid())
        return true;
    return ::kill(pid_t(pid), 0) == 0 || errno != ESRCH;
}

QString systemText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace

DownloadFile::DownloadFile(const QString &targetPath)
    : target(targetPath)
{
}

DownloadFile::~DownloadFile()
{
    if (!committed) {
        removeSide(); // while it is still held
        close();
    }
}

bool DownloadFile::openForWriting()
{
    if (isOpen())
        return true;
    // A name the folder cannot hold is refused before anything is fetched
    // (the side file's own name would fit).
    const QFileInfo info(target);
    const long nameMax = ::pathconf(QFile::encodeName(info.path()).constData(), _PC_NAME_MAX);
    if (nameMax > 0 && QFile::encodeName(info.fileName()).size() > nameMax)
        return fail(ENAMETOOLONG, QString());
    const QString prefix = info.path() + QLatin1Char('/') + QLatin1String(SideFileStem)
        + QStringLiteral(".part%1-").arg(QCoreApplication::applicationPid());
    for (int attempt = 0; attempt < NameAttempts; ++attempt) {
        setFileName(prefix + QString::fromLatin1(randomToken()));
        // Made anew, as a temporary file is: an existing name, a link
        // (dangling or not) among them, is never opened.
        if (!open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
            const int code = errno;
            const QString why = errorString();
            struct stat taken;
            if (::lstat(QFile::encodeName(fileName()).constData(), &taken) == 0)
                continue; // the name is taken: another one
            setFileName(QString());
            return fail(code, code ? QString() : why);
        }
        // Held while it is written: removeLeftovers never takes it. Only
        // another program looking for leftovers can hold a file just made.
        if (::flock(handle(), LOCK_EX | LOCK_NB) != 0) {
            const int code = errno;
            QFile::remove();
            if (code == EWOULDBLOCK)
                continue;
            setFileName(QString());
            return fail(code, QString());
        }
        side = fileName();
        return true;
    }
    setFileName(QString());
    return fail(EEXIST, QString());
}

void DownloadFile::setTokenSource(std::function<QByteArray()> source)
{
    tokenSource() = std::move(source);
}

bool DownloadFile::isSideFileName(const QString &name)
{
    return sideFilePattern().match(name).hasMatch();
}

int DownloadFile::removeLeftovers(const QString &folder)
{
    int removed = 0;
    const QStringList names = QDir(folder).entryList(QStringList{QStringLiteral("*.part*")},
                                                     QDir::Files | QDir::System | QDir::Hidden);
    for (const QString &name : names) {
        const QRegularExpressionMatch m = sideFilePattern().match(name);
        if (!m.hasMatch() || writerMayRun(m.captured(1).toLongLong()))
            continue;
        const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + name);
        // A link goes itself, whatever it points at: no writer of ours
        // makes one, so none holds it.
        struct stat named;
        if (::lstat(path.constData(), &named) == 0 && S_ISLNK(named.st_mode)) {
            if (::unlink(path.constData()) == 0)
                ++removed;
            continue;
        }
        // Never through a link, never blocking on something that is not a
        // plain file.
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat opened;
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0
            && ::lstat(path.constData(), &named) == 0 && named.st_dev == opened.st_dev
            && named.st_ino == opened.st_ino && ::unlink(path.constData()) == 0)
            ++removed;
        ::close(fd);
    }
    if (removed > 0)
        qCDebug(lcFtp) << "removed" << removed << "side files left in" << folder;
    return removed;
}

QString DownloadFile::remoteName() const
{
    return QFileInfo(target).fileName();
}

qint64 DownloadFile::writeData(const char *data, qint64 len)
{
    if (writeFailed())
        return -1; // what follows a lost piece is of no use
    errno = 0;
    const qint64 written = QFile::writeData(data, len);
    if (written != len) {
        // Noted here, where the system's error number is still the write's;
        // the file stays open for a client that goes on writing.
        failureCode = errno ? errno : EIO;
        failureText = systemText(failureCode);
        return -1;
    }
    received += written;
    return written;
}

bool DownloadFile::diskFull() const
{
    return failureCode == ENOSPC || failureCode == EDQUOT;
}

void DownloadFile::discard()
{
    removeSide();
    if (isOpen())
        close();
}

void DownloadFile::takeAnnouncedSizeFrom(QFtp *client)
{
    if (!client)
        return;
    // The client reports the size at the start of each transfer (its SIZE
    // answer, 0 when refused or without a number); only its get into this
    // file counts.
    connect(client, &QFtp::dataTransferProgress, this, [this, client](qint64, qint64 total) {
        if (client->currentCommand() == QFtp::Get && client->currentDevice() == this)
            announced = total;
    });
}

bool DownloadFile::shorterThanTarget() const
{
    struct stat there;
    return ::lstat(QFile::encodeName(target).constData(), &there) == 0 && S_ISREG(there.st_mode)
        && there.st_size > received;
}

bool DownloadFile::fail(int code, const QString &text)
{
    if (!writeFailed()) {
        failureCode = code;
        failureText = text.isEmpty() ? systemText(code) : text;
    }
    discard();
    return false;
}

void DownloadFile::removeSide()
{
    if (side.isEmpty())
        return;
    ::unlink(QFile::encodeName(side).constData());
    side.clear();
}

bool DownloadFile::commit()
{
    if (committed)
        return true;
    if (writeFailed())
        return fail(failureCode, failureText);
    if (!isOpen())
        return fail(0, QStringLiteral("not open"));
    if (!flush())
        return fail(0, errorString());
    // A transfer cut short may end as a whole one would: a size the server
    // did not stand by cannot tell, and the longer copy here is kept.
    if ((announced <= 0 || announced != received) && shorterThanTarget())
        return fail(0, QStringLiteral("shorter than the local copy, and its size not confirmed by the server"));
    if (::fsync(handle()) != 0) {
        const int code = errno;
        return fail(code, systemText(code));
    }
    // One rename over the target, made while the side file is still held:
    // there is always either the old complete copy or the new complete one,
    // never none and never a part; a link at the target's name is replaced,
    // not followed.
    if (::rename(QFile::encodeName(side).constData(), QFile::encodeName(target).constData()) != 0) {
        const int code = errno;
        qCDebug(lcFtp) << "cannot put in place" << target << systemText(code);
        return fail(code, systemText(code));
    }
    committed = true;
    side.clear();
    close();
    return true;
}

bool DownloadFile::replace(QFile *&slot, QFtp *client, const QString &folder, const QString &name)
{
    release(slot, client);
    auto *file = new DownloadFile(folder + QLatin1Char('/') + name);
    slot = file;
    file->takeAnnouncedSizeFrom(client);
    if (!file->openForWriting()) {
        qCDebug(lcFtp) << "cannot write" << file->targetPath() << file->failureReason();
        return false;
    }
    return true;
}

void DownloadFile::release(QFile *&slot, QFtp *client)
{
    QFile *file = slot;
    slot = nullptr;
    if (!file)
        return;
    const auto *download = qobject_cast<DownloadFile *>(file);
    const bool finished = !download || download->isCommitted();
    if (client && !finished && file->isOpen()) {
        // Left open: a get still running completes into it.
        file->setParent(client);
        return;
    }
    delete file;
}

#ifndef MOUNTNS_H
#define MOUNTNS_H

// Small file systems of a test's own: the test's thread enters a mount
// namespace of its own (unshare), where it mounts a tmpfs of a few blocks
// over a folder (a full disk is one file away), remounts it read-only, and
// unmounts it again. Nothing of it is seen outside the test process, and
// all of it goes with the process.
//
// It takes root (the tests run as root in CI). Elsewhere the test skips,
// except under CI=true, where it fails: a CI run tests the fault or fails.
//
// FsUser lets the thread's file accesses be those of an ordinary user for
// a while (setfsuid): as root, permission bits stop nothing.

#include <QDir>
#include <QString>
#include <QtTest>

#include <sched.h>
#include <sys/fsuid.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kdctest {

// Empty once the calling thread is in its own mount namespace, else why not.
inline QString enterOwnMountNamespace()
{
    static QString why = [] {
        if (::unshare(CLONE_NEWNS) != 0)
            return QStringLiteral("unshare(CLONE_NEWNS): %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        // mounts made here stay here
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return QStringLiteral("mount --make-rprivate /: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return QString();
    }();
    return why;
}

inline bool underCi()
{
    return qgetenv("CI") == "true";
}

// A tmpfs over a folder, unmounted with the object.
class Tmpfs
{
public:
    Tmpfs() = default;
    Tmpfs(const Tmpfs &) = delete;
    Tmpfs &operator=(const Tmpfs &) = delete;
    ~Tmpfs() { unmount(); }

    // Mounts size bytes over path (made when missing); options as mount(8)
    // takes them ("mode=0777"). Empty on success, else why not.
    QString mount(const QString &path, qint64 size, const QString &options = QStringLiteral("mode=0777"))
    {
        QDir().mkpath(path);
        const QByteArray data = QStringLiteral("size=%1,%2").arg(size).arg(options).toLocal8Bit();
        if (::mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", 0, data.constData()) != 0)
            return QStringLiteral("mount tmpfs on %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        where = path;
        return QString();
    }
    bool setReadOnly(bool readOnly)
    {
        return ::mount(nullptr, QFile::encodeName(where).constData(), nullptr,
                       MS_REMOUNT | (readOnly ? MS_RDONLY : 0), nullptr)
               == 0;
    }
    void unmount()
    {
        if (!where.isEmpty())
            ::umount2(QFile::encodeName(where).constData(), MNT_DETACH);
        where.clear();
    }
    // Fills the file system up with one file; true once it is full.
    bool fill(const QString &name = QStringLiteral("filler"))
    {
        QFile f(where + QLatin1Char('/') + name);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray block(4096, 'x');
        for (int i = 0; i < 1 << 20; ++i) {
            if (f.write(block) != block.size())
                return true;
        }
        return false;
    }
    QString path() const { return where; }

private:
    QString where;
};

// The calling thread's file accesses are uid's until the object goes.
class FsUser
{
public:
    explicit FsUser(uid_t uid) : before(uid_t(::setfsuid(uid))) {}
    ~FsUser() { ::setfsuid(before); }
    FsUser(const FsUser &) = delete;
    FsUser &operator=(const FsUser &) = delete;

private:
    uid_t before;
};

} // namespace kdctest

// Skips the test function when no mount namespace of its own can be had,
// except under CI=true, where the test fails.
#define KDC_REQUIRE_OWN_MOUNTS()                                                         \
    do {                                                                                 \
        const QString whyNot = kdctest::enterOwnMountNamespace();                        \
        if (!whyNot.isEmpty()) {                                                         \
            if (kdctest::underCi())                                                      \
                QFAIL(qPrintable(QStringLiteral("no mount namespace: ") + whyNot));      \
            QSKIP(qPrintable(QStringLiteral("no mount namespace: ") + whyNot));          \
        }                                                                                \
    } while (false)

#endif

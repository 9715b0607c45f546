#ifndef MOUNTEDFOLDER_H
#define MOUNTEDFOLDER_H

// A folder that cannot take files: a small tmpfs mounted over it and filled
// to the last byte, or mounted read-only. The mount is made inside a mount
// namespace of the test's own thread (unshare), so the host's mounts never
// see it, and is detached again when the object goes. It needs root; a
// test without it is skipped, and fails under CI=true.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace kdctest {

class MountedFolder
{
public:
    enum Kind { Full, ReadOnly };

    // Empty once dir lies on the new tmpfs; why not otherwise.
    QString mount(const QString &dir, Kind kind)
    {
        if (const QString why = enterNamespace(); !why.isEmpty())
            return why;
        const QByteArray path = QFile::encodeName(dir);
        const unsigned long flags = MS_NOSUID | MS_NODEV | (kind == ReadOnly ? MS_RDONLY : 0);
        if (::mount("tmpfs", path.constData(), "tmpfs", flags, "size=64k,mode=0755") != 0)
            return QStringLiteral("mount tmpfs on %1: %2").arg(dir, QString::fromLocal8Bit(strerror(errno)));
        m_dir = path;
        if (kind == Full && !fill())
            return QStringLiteral("could not fill the tmpfs on ") + dir;
        return QString();
    }

    ~MountedFolder()
    {
        if (!m_dir.isEmpty())
            ::umount2(m_dir.constData(), MNT_DETACH);
    }

private:
    static QString enterNamespace()
    {
        static const QString why = []() -> QString {
            if (geteuid() != 0)
                return QStringLiteral("a mount namespace of the test's own needs root");
            if (::unshare(CLONE_NEWNS) != 0)
                return QStringLiteral("unshare(CLONE_NEWNS): ") + QString::fromLocal8Bit(strerror(errno));
            // Nothing mounted here propagates back to the host.
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                return QStringLiteral("make / private: ") + QString::fromLocal8Bit(strerror(errno));
            return QString();
        }();
        return why;
    }

    bool fill() const
    {
        QFile filler(QFile::decodeName(m_dir) + QStringLiteral("/filler"));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray block(1024, 'f');
        while (filler.write(block) == block.size()) {
        }
        // Whatever a partial write left: one byte at a time until none fits.
        while (filler.write("f", 1) == 1) {
        }
        return true;
    }

    QByteArray m_dir;
};

} // namespace kdctest

// Skips the test (fails it under CI) when the folder could not be made.
#define KDC_REQUIRE_MOUNTED(why)                                                                   \
    do {                                                                                           \
        const QString why_ = (why);                                                                \
        if (!why_.isEmpty()) {                                                                     \
            if (qgetenv("CI") == "true")                                                           \
                QFAIL(qPrintable(why_));                                                           \
            QSKIP(qPrintable(why_));                                                               \
        }                                                                                          \
    } while (false)

#endif

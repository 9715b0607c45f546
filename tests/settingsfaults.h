#ifndef SETTINGSFAULTS_H
#define SETTINGSFAULTS_H

// The ways a disk refuses a settings save, staged on a tmpfs of the test's
// own (mountns.h) and mended again, with the system's text for each; and
// the plain file reads and writes the tests check the settings files with
// (a settings object would show the values this process holds unsaved).

#include <QFile>
#include <QStringList>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include "mountns.h"

namespace kdctest {

inline QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Gives path to uid with mode, whoever the thread's file accesses are now.
inline bool chownTo(const QString &path, uid_t uid, mode_t mode)
{
    FsUser root(0);
    return ::chown(QFile::encodeName(path).constData(), uid, uid) == 0
           && ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// The test's files belong to the user 1000, the thread's file accesses are
// that user's (FsUser); "another user" is 65534.
enum class SaveFault { DiskFull, ReadOnlyFolder, OtherUsersFiles };

// The rows "fault" and "reason" (the system's text of the refusal).
inline void addSaveFaultRows()
{
    QTest::addColumn<SaveFault>("fault");
    QTest::addColumn<QString>("reason");
    QTest::newRow("disk full") << SaveFault::DiskFull << "No space left on device";
    QTest::newRow("read-only folder") << SaveFault::ReadOnlyFolder << "Read-only file system";
    QTest::newRow("files of another user") << SaveFault::OtherUsersFiles << "Permission denied";
}

// Stages the fault on disk; files are those another user gets.
inline bool stageSaveFault(Tmpfs &disk, SaveFault fault, const QStringList &files)
{
    switch (fault) {
    case SaveFault::DiskFull:
        return disk.fill();
    case SaveFault::ReadOnlyFolder:
        return disk.setReadOnly(true);
    case SaveFault::OtherUsersFiles:
        for (const QString &f : files) {
            if (!chownTo(f, 65534, 0644))
                return false;
        }
        return true;
    }
    return false;
}

inline bool mendSaveFault(Tmpfs &disk, SaveFault fault, const QStringList &files)
{
    switch (fault) {
    case SaveFault::DiskFull:
        return QFile::remove(disk.path() + QStringLiteral("/filler"));
    case SaveFault::ReadOnlyFolder:
        return disk.setReadOnly(false);
    case SaveFault::OtherUsersFiles:
        for (const QString &f : files) {
            if (!chownTo(f, 1000, 0644))
                return false;
        }
        return true;
    }
    return false;
}

} // namespace kdctest

Q_DECLARE_METATYPE(kdctest::SaveFault)

#endif

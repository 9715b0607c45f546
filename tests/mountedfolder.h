#ifndef MOUNTEDFOLDER_H
#define MOUNTEDFOLDER_H

// A folder that cannot take files: a small tmpfs mounted over it and filled
// to the last byte, or mounted read-only, inside the test's own mount
// namespace (mountns.h), so the host's mounts never see it; detached again
// when the object goes. It needs root; a test without it is skipped, and
// fails under CI=true.

#include <QString>

#include "mountns.h"

namespace kdctest {

class MountedFolder
{
public:
    enum Kind { Full, ReadOnly };

    // Empty once dir lies on the new tmpfs; why not otherwise.
    QString mount(const QString &dir, Kind kind)
    {
        if (const QString why = enterOwnMountNamespace(); !why.isEmpty())
            return why;
        if (const QString why = fs.mount(dir, 64 * 1024, QStringLiteral("mode=0755")); !why.isEmpty())
            return why;
        if (kind == ReadOnly && !fs.setReadOnly(true))
            return QStringLiteral("could not remount the tmpfs on %1 read-only").arg(dir);
        if (kind == Full && !fs.fill())
            return QStringLiteral("could not fill the tmpfs on ") + dir;
        return QString();
    }

private:
    Tmpfs fs;
};

} // namespace kdctest

// Skips the test (fails it under CI) when the folder could not be made.
#define KDC_REQUIRE_MOUNTED(why)                                                                   \
    do {                                                                                           \
        const QString why_ = (why);                                                                \
        if (!why_.isEmpty()) {                                                                     \
            if (kdctest::underCi())                                                                \
                QFAIL(qPrintable(why_));                                                           \
            QSKIP(qPrintable(why_));                                                               \
        }                                                                                          \
    } while (false)

#endif

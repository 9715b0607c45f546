/*
 * Lifts the soft descriptor limit to the hard one, a step that needs no privilege.
 */
#include "plant/openfilelimit.h"

#include <QDebug>

#include <sys/resource.h>

#include "plant/logcategories.h"

bool OpenFileLimit::raiseToHard()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return false;
    if (limit.rlim_cur == limit.rlim_max)
        return true;
    // Kept for the message, as the next line overwrites the field.
    const rlim_t before = limit.rlim_cur;
    limit.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
        qCDebug(lcPlant) << "the limit of open files stays at" << qulonglong(before);
        return false;
    }
    return true;
}

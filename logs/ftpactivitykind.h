#ifndef FTPACTIVITYKIND_H
#define FTPACTIVITYKIND_H

// The kind of an equipment's current FTP activity.
namespace FtpActivityKind {
enum : int {
    None = 0,
    Update = 1,
    LogSync = 2,
    Totals = 3,
    TodayLog = 4,
    HisRam = 5,
    Snapshot = 6,
};
}

#endif

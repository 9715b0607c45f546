#ifndef FTPFILENAMES_H
#define FTPFILENAMES_H

#include <QDate>
#include <QString>

#include <cerrno>

// Names and texts of the equipment's FTP activities: the files it serves,
// which listed names are fetched, the synchronisation counter, the message
// of a failed step.
class FtpFileNames
{
public:
    static QString dayLogName(const QDate &date);   // "DP_%d_%02d_%02d.log"
    static QString totalsName(int year);            // "TOTALS_%d.log"
    static QString snapshotName() { return QStringLiteral("snapshot.png"); }
    static QString updateName() { return QStringLiteral("Update.tgz"); }
    static QString lastSyncText(const QDate &date); // "%04d-%02d-%02d"

    // A listed name that may become a local file name: one plain name that
    // stays inside the equipment folder (no "/", "\", "..", control
    // characters, not empty).
    static bool isSafeRemoteName(const QString &name);
    // The names a synchronisation takes: beginning with "DP", "TOTALS" or
    // "INV_" (case-sensitive), and safe.
    static bool passesSyncFilter(const QString &name);

    // The most bytes a download of the named file takes: a server sending
    // more (a stream that never ends) is cut off there. Each bound fits the
    // largest real file of its kind many times over.
    static qint64 sizeLimit(const QString &name);

    // "[index/size] doneK/totalK", with two blanks after the bracket while
    // no more than 9215 bytes are done.
    static QString counterText(int index, int size, qint64 done, qint64 total);

    // "<function>: error <n>: <text>" with the system's error number.
    static QString errorMessage(const char *function, int code = errno);
};

#endif

#ifndef FTPACTIVITYSTEPS_H
#define FTPACTIVITYSTEPS_H

#include <QString>

#include <cerrno>

class DownloadFile;
class InvButton;
class QFtp;

// A new FTP client for one activity of the panel (the panel is its Qt
// parent), its signals wired to the panel's activity slots.
QFtp *NewFtpActivityClient(InvButton &panel);

// Asks again for the current entry of a running log or history-file
// synchronisation after the server went silent, or ends the
// synchronisation when asking again cannot help.
void RetryFtpListEntry(InvButton &panel);

// "<function>: error <n>: <text>" with the system's error number.
QString FtpErrorMessage(const char *function, int code = errno);

// Ends a failed activity: the message to the debug log and Inv.Log, a
// failed update on the status line, then the teardown.
void EndFailedFtpActivity(InvButton &panel, const QString &message);

// A downloaded file that could not be written or put in place: logged and
// shown on the status line; the local copy stays as it was.
void ReportFtpFileNotSaved(InvButton &panel, const DownloadFile &file);

#endif

// Temporary bodies of panel operations whose real form is being written
// elsewhere; each group goes away as its own file lands.

#include "invbutton.h"

#include <QLabel>

// ---- ftp -------------------------------------------------------------------

void InvButton::StartFtpActivity(int kind) { Q_UNUSED(kind) }
void InvButton::StartFtpActivityTimer() {}
void InvButton::RestartFtpActivityTimer() {}
void InvButton::StopFtpActivityTimer(int unused) { Q_UNUSED(unused) }
void InvButton::CloseOpenFileAndFtp(int unused) { Q_UNUSED(unused) }
void InvButton::CloseFtp(int unused) { Q_UNUSED(unused) }
void InvButton::ManageFtpGetOfLogs() {}
void InvButton::ManageFtpGetOfHisRam() {}
void InvButton::SetLastSync(int day, int month, int year)
{
    Q_UNUSED(day)
    Q_UNUSED(month)
    Q_UNUSED(year)
}
void InvButton::SaveTodaySync() {}
void InvButton::ftpCommandFinished(int id, bool error)
{
    Q_UNUSED(id)
    Q_UNUSED(error)
}
void InvButton::ftpDone(bool aDoneFlag) { Q_UNUSED(aDoneFlag) }
void InvButton::addToList(const QUrlInfo &info) { Q_UNUSED(info) }
void InvButton::ftpUpdateDataTransferProgress(qint64 readBytes, qint64 totalBytes)
{
    Q_UNUSED(readBytes)
    Q_UNUSED(totalBytes)
}
void InvButton::ftpStateChangedEvent(int state) { Q_UNUSED(state) }
void InvButton::TheSlowTimer() {}
void InvButton::ftpActivityTimer() {}
void InvButton::PollEvents() {}
void InvButton::UpdateButton() {}

// Log and history-file synchronisation of an equipment: the requests of the
// parameters dialog, the name filter of the listing, the fetching of every
// missing file one after another and the last-synchronisation date.

#include "equipment/invbutton.h"

#include <QDate>
#include <QDebug>
#include <QTimer>

#include <cerrno>
#include <optional>

#include "dialogs/dialogcommparams.h"
#include "equipment/equipmentsettings.h"
#include "ftp/qftp.h"
#include "ftp/qurlinfo.h"
#include "logs/downloadfile.h"
#include "logs/ftpactivity.h"
#include "logs/ftpfilenames.h"
#include "plant/logcategories.h"

QString InvButton::SyncFolder(int kind) const
{
    const FtpActivity *activity = FtpActivity::of(kind);
    return activity && activity->historyFiles ? theHisRamFolder : theInvFolder;
}

// Queues the get of an entry into a new local file. An entry for which no
// local file can be made (a name the file system refuses: too long, not
// allowed there) cannot be saved: it ends for this synchronisation, counted
// as not saved, and false is returned.
bool InvButton::RequestSyncEntry(int kind, const QString &name)
{
    RestartFtpActivityTimer();
    if (DownloadFile::replace(theFtpFile, theFtp, SyncFolder(kind), name)) {
        if (theFtp)
            theFtp->get(name, theFtpFile, QFtp::Binary, FtpFileNames::sizeLimit(name));
        return true;
    }
    if (const auto *file = qobject_cast<DownloadFile *>(theFtpFile))
        ReportFtpFileNotSaved(*file);
    theFtpSync.endNotSaved(name);
    return false;
}

// Next missing file of the synchronisation, or its end.
void InvButton::FetchNextMissing(int kind)
{
    const QString folder = SyncFolder(kind);
    while (const std::optional<QString> name = theFtpSync.nextMissing(kind, folder)) {
        if (RequestSyncEntry(kind, *name))
            return;
        // ended: the next call moves past it
    }

    const FtpActivity *activity = FtpActivity::of(kind);
    const bool hisRam = activity && activity->historyFiles;
    // The files are in (or some could not be saved): the date moves on as
    // far as the local folder allows.
    if (!hisRam)
        SaveTodaySync();
    const QString end = theFtpSync.endText(kind);
    const bool notSaved = theFtpSync.notSaved() > 0;
    StopFtpActivityTimer();
    CloseOpenFileAndFtp();
    setTheStatus(end);
    theFtpSync.clearFiles(kind);
    if (notSaved) {
        // Files that could not be saved here: the end says so and stays on
        // the status line; no fetch follows.
        if (theDialogCommParams) {
            if (hisRam)
                theDialogCommParams->setTheHisRamRequestActive(false);
            else
                theDialogCommParams->setTheFtpSyncActive(false);
            theDialogCommParams->setTheFtpActivityIsOver(true);
        }
        SetEnabledButtons(true);
        return;
    }
    if (hisRam) {
        if (theDialogCommParams) {
            theDialogCommParams->setTheHisRamRequestActive(false);
            theDialogCommParams->setTheFtpActivityIsOver(true);
            SetEnabledButtons(true);
        }
        return;
    }
    if (theDialogCommParams)
        theDialogCommParams->setTheFtpSyncActive(false);
    if (activity && activity->next != FtpActivityKind::None)
        StartFtpActivity(activity->next);
}

void InvButton::RetryFtpListEntry()
{
    if (!theFtp) {
        setTheStatus(QStringLiteral("Transfer failed. Retrying..."));
        StopFtpActivityTimer();
        CloseOpenFileAndFtp();
        return;
    }
    const int kind = theFtpActivityKind;
    const std::optional<QString> entry = theFtpSync.entryToRetry(kind);
    if (!entry) {
        // The synchronisation ends, and the next one starts afresh.
        EndFailedFtpActivity(FtpFileNames::errorMessage("ftpActivityTimer", ETIMEDOUT));
        setTheStatus(QStringLiteral("Transfer failed."));
        return;
    }
    setTheStatus(QStringLiteral("Transfer failed. Retrying..."));
    // The earlier get may still be running: its file stays with the client.
    if (!RequestSyncEntry(kind, *entry))
        FetchNextMissing(kind);
}

void InvButton::addToList(const QUrlInfo &info)
{
    // Entries arriving are the server at work: a long listing is no silence.
    if (theFtpActivityTimer)
        theFtpActivityTimer->start();
    const QString name = info.name();
    if (theFtpSync.addListed(theFtpActivityKind, name) == FtpSyncRun::Listed::Refused)
        qCDebug(lcSync) << "listed name refused:" << name;
}

void InvButton::ManageFtpGetOfLogs()
{
    FetchNextMissing(FtpActivityKind::LogSync);
}

void InvButton::ManageFtpGetOfHisRam()
{
    FetchNextMissing(FtpActivityKind::HisRam);
}

void InvButton::SetLastSync(int day, int month, int year)
{
    if (!theSettings)
        return;
    theSettings->write("/inv/LastSync", FtpFileNames::lastSyncText(QDate(year, month, day)));
    // On disk now; no event processing here, since this runs inside the FTP
    // client's reply handling.
    theSettings->sync();
}

// The day before today, or earlier while a day log of the listing is not
// here yet.
void InvButton::SaveTodaySync()
{
    const QDate date = theListedDayLogs.allowedFor(QDate::currentDate().addDays(-1), theInvFolder);
    SetLastSync(date.day(), date.month(), date.year());
}

QString InvButton::getTheLastSyncAllowed(const QDate &wanted) const
{
    return FtpFileNames::lastSyncText(theListedDayLogs.allowedFor(wanted, theInvFolder));
}

void InvButton::NoteDayLogListed(const QDate &day, bool listed)
{
    if (listed)
        theListedDayLogs.noteListed(day);
    else
        theListedDayLogs.noteNotServed(day);
}

void InvButton::PollEvents()
{
    DialogCommParams *dialog = theDialogCommParams;
    if (!dialog) {
        // Nothing to poll until the panel opens the dialog again.
        thePollTimer->stop();
        return;
    }
    if (!theIsStringBox && !theInvIsTVO) {
        if (dialog->getTheFtpSyncRequest()) {
            dialog->setTheFtpSyncRequest(false);
            dialog->setTheFtpSyncActive(true);
            if (theServerIsConnected)
                StartFtpActivity(FtpActivityKind::LogSync);
        }
        if (dialog->getTheHisRamRequest()) {
            dialog->setTheHisRamRequest(false);
            dialog->setTheHisRamRequestActive(true);
            if (theServerIsConnected)
                StartFtpActivity(FtpActivityKind::HisRam);
        }
        if (dialog->getTheDialogCommWantsToStopFtp()) {
            StopFtpActivityTimer();
            CloseOpenFileAndFtp();
            setTheStatus(QStringLiteral("Ready."));
            dialog->setTheFtpActivityIsOver(true);
            dialog->setTheDialogCommWantsToStopFtp(false);
            SetEnabledButtons(true);
        }
    }
    if (dialog->getTheDialogCommWantsToClose()) {
        theDialogCommParams = nullptr;
        delete dialog;
        setTheStatus(QStringLiteral("Ready."));
    }
}

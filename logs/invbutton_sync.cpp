// Log and history-file synchronisation of an equipment: the requests of the
// parameters dialog, the name filter of the listing, the fetching of every
// missing file one after another and the last-synchronisation date.

#include "invbutton.h"

#include <QDate>
#include <QDebug>
#include <QFileInfo>
#include <QTimer>

#include "dialogcommparams.h"
#include "downloadfile.h"
#include "equipmentsettings.h"
#include "ftpfilenames.h"
#include "ftpactivitysteps.h"
#include "qftp.h"
#include "qurlinfo.h"

namespace {

// Time-outs in a row, each followed by a new request of the same entry,
// before a server that stays silent is given up.
constexpr int MaxSilentRetries = 3;

QVector<QString> &fileList(InvButton &panel, bool hisRam)
{
    return hisRam ? panel.theHisRamFileList : panel.theLogFileList;
}

QString targetFolder(const InvButton &panel, bool hisRam)
{
    return hisRam ? panel.theHisRamFolder : panel.theInvFolder;
}

// Queues the get of the current entry into a new local file. An entry for
// which no local file can be made (a name the file system refuses: too
// long, not allowed there) cannot be saved: it ends for this
// synchronisation, counted as not saved, and false is returned.
bool requestCurrentEntry(InvButton &panel, bool hisRam)
{
    panel.RestartFtpActivityTimer();
    const QString name = fileList(panel, hisRam).at(panel.theFtpListIndex);
    if (DownloadFile::replace(panel.theFtpFile, panel.theFtp, targetFolder(panel, hisRam), name)) {
        if (panel.theFtp)
            panel.theFtp->get(name, panel.theFtpFile, QFtp::Binary, FtpFileNames::sizeLimit(name));
        return true;
    }
    if (const auto *file = qobject_cast<DownloadFile *>(panel.theFtpFile))
        ReportFtpFileNotSaved(panel, *file);
    panel.theFtpEndedEntries.insert(name);
    ++panel.theFtpNotSaved;
    return false;
}

// Next missing file of the synchronisation, or its end.
void fetchNextMissing(InvButton &panel, bool hisRam)
{
    QVector<QString> &list = fileList(panel, hisRam);
    const QString folder = targetFolder(panel, hisRam);
    while (panel.theFtpListIndex < list.size()) {
        const QString name = list.at(panel.theFtpListIndex);
        const QFileInfo local(folder + QLatin1Char('/') + name);
        // An entry that ended without a copy is not asked for again in this
        // synchronisation: the next one tries it again.
        if (!(local.exists() && local.isFile()) && !panel.theFtpEndedEntries.contains(name)) {
            if (requestCurrentEntry(panel, hisRam))
                return;
            continue; // ended: the loop moves past it
        }
        ++panel.theFtpListIndex;
    }

    const int count = list.size();
    const int notSaved = panel.theFtpNotSaved;
    panel.StopFtpActivityTimer();
    panel.CloseOpenFileAndFtp();
    const QString end = hisRam ? QStringLiteral("End HisRam sync.") : QStringLiteral("End sync.");
    if (notSaved > 0) {
        // Files that could not be saved here: the end says so and stays on
        // the status line; no fetch follows.
        panel.setTheStatus(end + QStringLiteral(" (%1 files, %2 not saved)").arg(count).arg(notSaved));
        list.clear();
        if (panel.theDialogCommParams) {
            if (hisRam)
                panel.theDialogCommParams->setTheHisRamRequestActive(false);
            else
                panel.theDialogCommParams->setTheFtpSyncActive(false);
            panel.theDialogCommParams->setTheFtpActivityIsOver(true);
        }
        panel.SetEnabledButtons(true);
        return;
    }
    panel.setTheStatus(end + QStringLiteral(" (%1 files)").arg(count));
    list.clear();
    if (hisRam) {
        if (panel.theDialogCommParams) {
            panel.theDialogCommParams->setTheHisRamRequestActive(false);
            panel.theDialogCommParams->setTheFtpActivityIsOver(true);
            panel.SetEnabledButtons(true);
        }
        return;
    }
    if (panel.theDialogCommParams)
        panel.theDialogCommParams->setTheFtpSyncActive(false);
    panel.StartFtpActivity(FtpActivityKind::Totals);
}

} // namespace

void RetryFtpListEntry(InvButton &panel)
{
    if (!panel.theFtp) {
        panel.setTheStatus(QStringLiteral("Transfer failed. Retrying..."));
        panel.StopFtpActivityTimer();
        panel.CloseOpenFileAndFtp();
        return;
    }
    const bool hisRam = panel.theFtpActivityKind == FtpActivityKind::HisRam;
    const QVector<QString> &list = fileList(panel, hisRam);
    // Before the listing is complete there is no entry to ask for again, and
    // a server silent through every new request is not coming back: the
    // synchronisation ends, and the next one starts afresh.
    if (!panel.theFtpListingDone || list.isEmpty() || panel.theFtpListIndex >= list.size()
        || ++panel.theFtpSilentTimeouts > MaxSilentRetries) {
        EndFailedFtpActivity(panel, FtpErrorMessage("ftpActivityTimer", ETIMEDOUT));
        panel.setTheStatus(QStringLiteral("Transfer failed."));
        return;
    }
    panel.setTheStatus(QStringLiteral("Transfer failed. Retrying..."));
    // The earlier get may still be running: its file stays with the client.
    if (!requestCurrentEntry(panel, hisRam))
        fetchNextMissing(panel, hisRam);
}

void InvButton::addToList(const QUrlInfo &info)
{
    // Entries arriving are the server at work: a long listing is no silence.
    if (theFtpActivityTimer)
        theFtpActivityTimer->start();
    const QString name = info.name();
    if (!FtpFileNames::passesSyncFilter(name)) {
        if (!FtpFileNames::isSafeRemoteName(name))
            qDebug() << "listed name refused:" << name;
        return;
    }
    if (theFtpActivityKind == FtpActivityKind::HisRam)
        theHisRamFileList.append(name);
    else
        theLogFileList.append(name);
}

void InvButton::ManageFtpGetOfLogs()
{
    fetchNextMissing(*this, false);
}

void InvButton::ManageFtpGetOfHisRam()
{
    fetchNextMissing(*this, true);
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

void InvButton::SaveTodaySync()
{
    const QDate yesterday = QDate::currentDate().addDays(-1);
    SetLastSync(yesterday.day(), yesterday.month(), yesterday.year());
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

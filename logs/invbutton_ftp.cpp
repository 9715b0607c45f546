// The equipment's FTP activities: start and refusal, client wiring, login,
// the inactivity timer, the routine chain (today's day log, yearly totals,
// snapshot) and the teardown that every activity ends with.

#include "equipment/invbutton.h"

#include <QDate>
#include <QDebug>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cerrno>

#include "dialogs/dialogcommparams.h"
#include "equipment/widgetupdate.h"
#include "ftp/ftpcredentials.h"
#include "ftp/qftp.h"
#include "logs/clocksettingcounter.h"
#include "logs/downloadfile.h"
#include "logs/ftpactivity.h"
#include "logs/ftpfilenames.h"
#include "plant/logcategories.h"

namespace {

// The message of a failed FTP activity: "<function>: error <n>: <text>".
// When the client failed the command, n and text are the client's own error
// code and reason (the system's last error number says nothing about a
// transfer the server cut short); otherwise the operating system's last
// error.
QString failureMessage(const char *function, const QFtp *ftp)
{
    if (!ftp || ftp->error() == QFtp::NoError)
        return FtpFileNames::errorMessage(function, errno);
    QString reason = ftp->errorString();
    reason.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return QString::asprintf("%s: error %d: ", function, int(ftp->error())) + reason;
}

// The download file of the get that the client is running, if any.
DownloadFile *runningDownload(QFtp *ftp)
{
    if (!ftp || ftp->currentCommand() != QFtp::Get)
        return nullptr;
    return qobject_cast<DownloadFile *>(ftp->currentDevice());
}

// How long a torn-down client may take to send its close before it goes.
constexpr int EndedClientLifetimeMs = 30000;

// How long a client that lost its connection has to report the command the
// loss cut short before its activity is ended without that report.
constexpr int LostConnectionGraceMs = 1000;

} // namespace

void InvButton::QueueLoggedInFtpCommands()
{
    const FtpActivity *activity = FtpActivity::of(theFtpActivityKind);
    if (!theFtp || !activity)
        return;
    if (activity->folder)
        theFtp->cd(QLatin1String(activity->folder));
    switch (activity->work) {
    case FtpActivity::Work::Upload:
        thePutId = theFtp->put(theUpdateBytes, FtpFileNames::updateName(), QFtp::Binary);
        return;
    case FtpActivity::Work::List:
        theFtp->list(QString());
        return;
    case FtpActivity::Work::Fetch: {
        const QString fetch = activity->file(QDate::currentDate());
        // Without a local file to write to, the activity ends by its time-out.
        if (DownloadFile::replace(theFtpFile, theFtp, theInvFolder, fetch))
            theFtp->get(fetch, theFtpFile, QFtp::Binary, FtpFileNames::sizeLimit(fetch));
        return;
    }
    }
}

void InvButton::EndFailedFtpActivity(const QString &message)
{
    qCDebug(lcFtp).noquote() << message << (theFtp ? theFtp->errorString() : QString());
    WriteToLog(message);
    const FtpActivity *activity = FtpActivity::of(theFtpActivityKind);
    const bool update = activity && activity->work == FtpActivity::Work::Upload;
    StopFtpActivityTimer();
    CloseOpenFileAndFtp();
    if (update)
        setTheStatus(QStringLiteral("Update failed."));
}

void InvButton::ReportFtpFileNotSaved(const DownloadFile &file)
{
    const QString message = QString::asprintf("%s: error %d: %s", "SaveDownload", file.failureErrno(),
                                              qPrintable(file.failureReason()))
        + QStringLiteral(" (") + file.targetPath() + QLatin1Char(')');
    qCDebug(lcFtp).noquote() << message;
    WriteToLog(message);
    setTheStatus(QStringLiteral("Not saved: ") + file.remoteName()
                 + (file.diskFull() ? QStringLiteral(" (disk full)") : QString()));
}

QFtp *InvButton::NewFtpActivityClient()
{
    auto *ftp = new QFtp(this);
    connect(ftp, &QFtp::commandFinished, this, &InvButton::ftpCommandFinished);
    connect(ftp, &QFtp::dataTransferProgress, this, &InvButton::ftpUpdateDataTransferProgress);
    connect(ftp, &QFtp::stateChanged, this, &InvButton::ftpStateChangedEvent);
    connect(ftp, &QFtp::listInfo, this, &InvButton::addToList);
    connect(ftp, &QFtp::done, this, &InvButton::ftpDone);
    return ftp;
}

void InvButton::StartFtpActivity(int kind)
{
    if (theIsStringBox || theInvIsTVO)
        return;
    if (FtpSyncRun::isSyncKind(theFtpActivityKind) && theFtp)
        return;

    if (FtpSyncRun::isSyncKind(kind)) {
        setTheStatus(QStringLiteral("Contacting..."));
        SetEnabledButtons(false);
    }
    if (theFtpActivityKind != FtpActivityKind::None) {
        StopFtpActivityTimer();
        CloseOpenFileAndFtp();
    }

    theFtp = NewFtpActivityClient();
    theFtpActivityKind = kind;
    theFtp->connectToHost(GetRealIp(), quint16(getTheFtpPort()));
    StartFtpActivityTimer();
    theFtpSync.start();
}

void InvButton::StartFtpActivityTimer()
{
    if (!theServerIsConnected)
        return;
    if (!theFtpActivityTimer) {
        theFtpActivityTimer = new QTimer(this);
        theFtpActivityTimer->setSingleShot(true);
        connect(theFtpActivityTimer, &QTimer::timeout, this, &InvButton::ftpActivityTimer);
    }
    const FtpActivity *activity = FtpActivity::of(theFtpActivityKind);
    theFtpActivityTimer->start(activity ? activity->inactivityMs : PanelTimings::FtpInactivityMs);
}

void InvButton::RestartFtpActivityTimer()
{
    StopFtpActivityTimer();
    StartFtpActivityTimer();
}

void InvButton::StopFtpActivityTimer()
{
    if (!theFtpActivityTimer)
        return;
    theFtpActivityTimer->stop();
    theFtpActivityTimer->disconnect(this);
    // The timer may be the one whose time-out is running this call.
    theFtpActivityTimer->deleteLater();
    theFtpActivityTimer = nullptr;
}

void InvButton::CloseOpenFileAndFtp()
{
    theFtpActivityKind = FtpActivityKind::None;
    DownloadFile::release(theFtpFile, theFtp);
    CloseFtp();
}

void InvButton::CloseFtp()
{
    if (!theFtp)
        return;
    QFtp *client = theFtp;
    theFtp = nullptr;
    client->abort();
    client->disconnect(this);
    client->close();
    // The ended client goes once its close is done, or after a while when
    // the server never completes it.
    connect(client, &QFtp::done, client, &QObject::deleteLater);
    QTimer::singleShot(EndedClientLifetimeMs, client, &QObject::deleteLater);
}

void InvButton::ftpStateChangedEvent(int state)
{
    theFtpSync.heardFromServer();
    switch (state) {
    case QFtp::HostLookup:
    case QFtp::Connecting:
    case QFtp::Closing:
        RestartFtpActivityTimer();
        break;
    case QFtp::Connected:
        if (theFtp)
            theFtp->login(FtpCredentials::userName(), FtpCredentials::password());
        RestartFtpActivityTimer();
        break;
    case QFtp::LoggedIn:
        Disconnected_Label->show();
        RestartFtpActivityTimer();
        QueueLoggedInFtpCommands();
        break;
    case QFtp::Unconnected:
        if (const FtpActivity *activity = FtpActivity::of(theFtpActivityKind)) {
            if (activity->lostConnectionText)
                setTheStatus(QLatin1String(activity->lostConnectionText));
            else if (activity->work == FtpActivity::Work::Upload)
                qCDebug(lcFtp, "%s: DISCONNECTED!", "ftpStateChangedEvent");
        }
        if (theFtp) {
            // The client reports the command that the lost connection cut
            // short, and the activity ends there. A server that closes
            // before its greeting may leave the client without one: then
            // the activity ends here.
            const QPointer<QFtp> client = theFtp;
            QTimer::singleShot(LostConnectionGraceMs, this, [this, client] {
                if (client && client == theFtp && client->state() == QFtp::Unconnected)
                    EndFailedFtpActivity(FtpFileNames::errorMessage("ftpStateChangedEvent", ENOTCONN));
            });
        }
        break;
    default:
        break;
    }
}

void InvButton::ftpCommandFinished(int id, bool error)
{
    theFtpSync.heardFromServer();
    const bool sync = FtpSyncRun::isSyncKind(theFtpActivityKind);
    DownloadFile *download = runningDownload(theFtp);
    if (error) {
        qCDebug(lcFtp, "%s: Command %d error.", "ftpCommandFinished", id);
        const QString message = failureMessage("ftpCommandFinished", theFtp);
        if (download && theFtp->downloadTooLarge()) {
            // Nothing of it is kept: the side file goes at once and the copy
            // already there stays; the log line says by how much.
            download->discard();
            setTheStatus(QStringLiteral("Not saved: ") + download->remoteName() + QStringLiteral(" (too large)"));
            if (sync)
                theFtpSync.countNotSaved();
        } else if (download && download->writeFailed()) {
            // The side file goes first: on a full disk it holds the room
            // that the log line needs.
            download->discard();
            ReportFtpFileNotSaved(*download);
            if (sync)
                theFtpSync.countNotSaved();
        }
        if (sync && download && theFtp->state() == QFtp::LoggedIn) {
            // One file refused (gone from the server since it was listed, or
            // not writable here) ends that entry only; the done that follows
            // goes on with the next one on the same connection.
            qCDebug(lcFtp).noquote() << message << theFtp->errorString();
            WriteToLog(message);
            theFtpSync.failEntry(download->remoteName());
            return;
        }
        EndFailedFtpActivity(message);
        qCDebug(lcFtp, "%s: called command = %d for IP = %s but ftp not connected.", "ftpCommandFinished", id,
               qPrintable(GetRealIp()));
        return;
    }
    if (!theFtp)
        return;
    // A download is put in place only once it is complete, and only whole.
    if (download && !download->commit()) {
        ReportFtpFileNotSaved(*download);
        if (sync) {
            // That entry ends here; the next one follows at the done.
            theFtpSync.endNotSaved(download->remoteName());
        } else {
            StopFtpActivityTimer();
            CloseOpenFileAndFtp();
        }
        return;
    }

    const bool unconnected = theFtp->state() == QFtp::Unconnected;
    const FtpActivity *activity = FtpActivity::of(theFtpActivityKind);
    switch (activity ? activity->work : FtpActivity::Work::Fetch) {
    case FtpActivity::Work::Upload:
        if (theUpdateIsActive && id == thePutId) {
            theUpdateIsComplete = true;
            theQueryStatus = QUERY_UPDAV;
            qCDebug(lcFtp, "Transfer complete, now SEND QUERY_UPDAV");
            StopFtpActivityTimer();
            CloseOpenFileAndFtp();
        } else {
            RestartFtpActivityTimer();
        }
        break;
    case FtpActivity::Work::List:
        if (unconnected) {
            StopFtpActivityTimer();
            CloseOpenFileAndFtp();
        } else if (theFtp->currentCommand() == QFtp::List) {
            theFtpSync.finishListing();
            if (!activity->historyFiles) {
                // The listing is what the equipment holds now; the date
                // stays before the first of its day logs not here yet.
                theListedDayLogs.replaceListedNames(theFtpSync.logFiles());
                SaveTodaySync();
            }
            ContinueFtpSync(*activity);
        }
        break;
    case FtpActivity::Work::Fetch:
        if (unconnected) {
            StopFtpActivityTimer();
            CloseOpenFileAndFtp();
        } else {
            RestartFtpActivityTimer();
        }
        break;
    }
}

void InvButton::ftpDone(bool aDoneFlag)
{
    const FtpActivity *activity = FtpActivity::of(theFtpActivityKind);
    if (aDoneFlag) {
        const bool entryFailed = theFtpSync.takeEntryFailed();
        if (entryFailed && activity && activity->lists() && theFtp && theFtp->state() == QFtp::LoggedIn) {
            ContinueFtpSync(*activity);
            return;
        }
        EndFailedFtpActivity(failureMessage("ftpDone", theFtp));
        return;
    }
    if (!activity)
        return;
    switch (activity->work) {
    case FtpActivity::Work::List:
        ContinueFtpSync(*activity);
        return;
    case FtpActivity::Work::Upload:
        return;
    case FtpActivity::Work::Fetch:
        break;
    }
    StopFtpActivityTimer();
    CloseOpenFileAndFtp();
    switch (activity->then) {
    case FtpActivity::Then::LocalMeasure:
        if (theChosenProbe != 0)
            UpdateLocalMeasure();
        break;
    case FtpActivity::Then::MonthlyEnergy:
        theMonthlyEnergyYear = -1;
        break;
    case FtpActivity::Then::ShowSnapshot:
        theSnapshot->setPixmap(
            WidgetUpdate::fetchedPicture(theInvFolder + QLatin1Char('/') + FtpFileNames::snapshotName()));
        theSnapshot->raise();
        break;
    case FtpActivity::Then::Nothing:
        break;
    }
    if (activity->enablesButtons)
        SetEnabledButtons(true);
    if (activity->next != FtpActivityKind::None)
        StartFtpActivity(activity->next);
}

void InvButton::ContinueFtpSync(const FtpActivity &activity)
{
    if (activity.historyFiles)
        ManageFtpGetOfHisRam();
    else
        ManageFtpGetOfLogs();
}

void InvButton::ftpUpdateDataTransferProgress(qint64 readBytes, qint64 totalBytes)
{
    theFtpSync.heardFromServer();
    // Bytes that move are the server at work: the inactivity timer measures
    // its silence, not the length of a transfer over a slow link.
    if (theFtpActivityTimer)
        theFtpActivityTimer->start();
    const FtpActivity *activity = FtpActivity::of(theFtpActivityKind);
    switch (activity ? activity->work : FtpActivity::Work::Fetch) {
    case FtpActivity::Work::Upload:
        setTheStatus(QStringLiteral("Update in progress..."));
        break;
    case FtpActivity::Work::List:
        setTheStatus(theFtpSync.progressText(theFtpActivityKind, readBytes, totalBytes));
        break;
    case FtpActivity::Work::Fetch:
        setTheStatus(QStringLiteral("Ready."));
        if (theDialogCommParams) {
            theDialogCommParams->setTheFtpActivityIsOver(true);
            theDialogCommParams->setTheDialogCommWantsToStopFtp(false);
            SetEnabledButtons(true);
        }
        break;
    }
}

void InvButton::ftpActivityTimer()
{
    if (FtpSyncRun::isSyncKind(theFtpActivityKind)) {
        RetryFtpListEntry();
        return;
    }
    theFtpTimeoutFlag = true;
    SetEnabledButtons(true);
}

void InvButton::EndTimedOutFtpActivity()
{
    if (!theFtpTimeoutFlag)
        return;
    theFtpTimeoutFlag = false;
    if (theFtpActivityKind == FtpActivityKind::None) {
        StopFtpActivityTimer();
        CloseOpenFileAndFtp();
        return;
    }
    EndFailedFtpActivity(FtpFileNames::errorMessage("ftpActivityTimer", ETIMEDOUT));
}

void InvButton::DelaySlowTicks(int delayMs)
{
    // The first tick a whole interval and the delay after now, then one
    // every interval from it: the ticks keep the panels' order and spacing
    // also when the program makes the panels more slowly than a step. On the
    // millisecond: a timer of minutes is otherwise rounded to the whole
    // second, which would bring a second's worth of panels onto one tick.
    theSlowTimer->stop();
    theSlowTimer->setTimerType(Qt::PreciseTimer);
    QTimer::singleShot(theSlowTimer->interval() + std::max(delayMs, 0), Qt::PreciseTimer, theSlowTimer, [this] {
        theSlowTimer->start();
        TheSlowTimer();
    });
}

void InvButton::TheSlowTimer()
{
    if (theIsStringBox)
        return;
    if (theServerIsConnected)
        StartFtpActivity(FtpActivityKind::TodayLog);
    // The clock is set by the rule of the clock button: nothing on a TVO
    // panel, nothing while a clock write is still pending (saving the
    // pending clock state would make the clock reply resume the clock
    // write, for ever).
    if (theInvIsLocal && ClockSettingCounter::tick())
        SyncWanted();
}

// The equipment's FTP activities: start and refusal, client wiring, login,
// the inactivity timer, the routine chain (today's day log, yearly totals,
// snapshot) and the teardown that every activity ends with.

#include "invbutton.h"

#include <QDate>
#include <QDebug>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "clocksettingcounter.h"
#include "dialogcommparams.h"
#include "downloadfile.h"
#include "ftpactivitysteps.h"
#include "ftpcredentials.h"
#include "ftpfilenames.h"
#include "qftp.h"
#include "widgetupdate.h"

namespace {

// The message of a failed FTP activity: "<function>: error <n>: <text>".
// When the client failed the command, n and text are the client's own error
// code and reason (the system's last error number says nothing about a
// transfer the server cut short); otherwise the operating system's last
// error.
QString failureMessage(const char *function, const QFtp *ftp)
{
    if (!ftp || ftp->error() == QFtp::NoError)
        return FtpErrorMessage(function, errno);
    QString reason = ftp->errorString();
    reason.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return QString::asprintf("%s: error %d: ", function, int(ftp->error())) + reason;
}

bool isSyncKind(int kind)
{
    return kind == FtpActivityKind::LogSync || kind == FtpActivityKind::HisRam;
}

// The download file of the get that the client is running, if any.
DownloadFile *runningDownload(QFtp *ftp)
{
    if (!ftp || ftp->currentCommand() != QFtp::Get)
        return nullptr;
    return qobject_cast<DownloadFile *>(ftp->currentDevice());
}

// Queues what the activity does once logged in.
void queueLoggedInCommands(InvButton &panel)
{
    QFtp *ftp = panel.theFtp;
    if (!ftp)
        return;
    const QDate today = QDate::currentDate();
    QString fetch;
    switch (panel.theFtpActivityKind) {
    case FtpActivityKind::Update:
        panel.thePutId = ftp->put(panel.theUpdateBytes, FtpFileNames::updateName(), QFtp::Binary);
        return;
    case FtpActivityKind::LogSync:
        ftp->cd(QStringLiteral("applog"));
        ftp->list(QString());
        return;
    case FtpActivityKind::HisRam:
        ftp->cd(QStringLiteral("hisram"));
        ftp->list(QString());
        return;
    case FtpActivityKind::Totals:
        ftp->cd(QStringLiteral("applog"));
        fetch = FtpFileNames::totalsName(today.year());
        break;
    case FtpActivityKind::TodayLog:
        ftp->cd(QStringLiteral("applog"));
        fetch = FtpFileNames::dayLogName(today);
        break;
    case FtpActivityKind::Snapshot:
        fetch = FtpFileNames::snapshotName();
        break;
    default:
        return;
    }
    // Without a local file to write to, the activity ends by its time-out.
    if (DownloadFile::replace(panel.theFtpFile, ftp, panel.theInvFolder, fetch))
        ftp->get(fetch, panel.theFtpFile, QFtp::Binary, FtpFileNames::sizeLimit(fetch));
}

// How long a torn-down client may take to send its close before it goes.
constexpr int EndedClientLifetimeMs = 30000;

// How long a client that lost its connection has to report the command the
// loss cut short before its activity is ended without that report.
constexpr int LostConnectionGraceMs = 1000;

} // namespace

QString FtpErrorMessage(const char *function, int code)
{
    return QString::asprintf("%s: error %d: %s", function, code, std::strerror(code));
}

void EndFailedFtpActivity(InvButton &panel, const QString &message)
{
    qDebug().noquote() << message << (panel.theFtp ? panel.theFtp->errorString() : QString());
    panel.WriteToLog(message);
    const bool update = panel.theFtpActivityKind == FtpActivityKind::Update;
    panel.StopFtpActivityTimer();
    panel.CloseOpenFileAndFtp();
    if (update)
        panel.setTheStatus(QStringLiteral("Update failed."));
}

void ReportFtpFileNotSaved(InvButton &panel, const DownloadFile &file)
{
    const QString message = QString::asprintf("%s: error %d: %s", "SaveDownload", file.failureErrno(),
                                              qPrintable(file.failureReason()))
        + QStringLiteral(" (") + file.targetPath() + QLatin1Char(')');
    qDebug().noquote() << message;
    panel.WriteToLog(message);
    panel.setTheStatus(QStringLiteral("Not saved: ") + file.remoteName());
}

QFtp *NewFtpActivityClient(InvButton &panel)
{
    // The activity slots are the panel's own (private) slots.
    auto *ftp = new QFtp(&panel);
    QObject::connect(ftp, SIGNAL(commandFinished(int, bool)), &panel, SLOT(ftpCommandFinished(int, bool)));
    QObject::connect(ftp, SIGNAL(dataTransferProgress(qint64, qint64)), &panel,
                     SLOT(ftpUpdateDataTransferProgress(qint64, qint64)));
    QObject::connect(ftp, SIGNAL(stateChanged(int)), &panel, SLOT(ftpStateChangedEvent(int)));
    QObject::connect(ftp, SIGNAL(listInfo(QUrlInfo)), &panel, SLOT(addToList(QUrlInfo)));
    QObject::connect(ftp, SIGNAL(done(bool)), &panel, SLOT(ftpDone(bool)));
    return ftp;
}

void InvButton::StartFtpActivity(int kind)
{
    if (theIsStringBox || theInvIsTVO)
        return;
    const bool syncRunning = theFtpActivityKind == FtpActivityKind::LogSync
        || theFtpActivityKind == FtpActivityKind::HisRam;
    if (syncRunning && theFtp)
        return;

    if (kind == FtpActivityKind::LogSync || kind == FtpActivityKind::HisRam) {
        setTheStatus(QStringLiteral("Contacting..."));
        SetEnabledButtons(false);
    }
    if (theFtpActivityKind != FtpActivityKind::None) {
        StopFtpActivityTimer();
        CloseOpenFileAndFtp();
    }

    theFtp = NewFtpActivityClient(*this);
    theFtpActivityKind = kind;
    theFtp->connectToHost(GetRealIp(), quint16(getTheFtpPort()));
    StartFtpActivityTimer();
    theFtpListIndex = 0;
    theFtpListingDone = false;
    theFtpEndedEntries.clear();
    theFtpNotSaved = 0;
    theFtpEntryFailed = false;
    theFtpSilentTimeouts = 0;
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
    theFtpActivityTimer->start(theFtpActivityKind == FtpActivityKind::Update ? 600000 : 20000);
}

void InvButton::RestartFtpActivityTimer()
{
    StopFtpActivityTimer();
    StartFtpActivityTimer();
}

void InvButton::StopFtpActivityTimer(int)
{
    if (!theFtpActivityTimer)
        return;
    theFtpActivityTimer->stop();
    theFtpActivityTimer->disconnect(this);
    // The timer may be the one whose time-out is running this call.
    theFtpActivityTimer->deleteLater();
    theFtpActivityTimer = nullptr;
}

void InvButton::CloseOpenFileAndFtp(int)
{
    theFtpActivityKind = FtpActivityKind::None;
    DownloadFile::release(theFtpFile, theFtp);
    CloseFtp();
}

void InvButton::CloseFtp(int)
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
    theFtpSilentTimeouts = 0;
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
        queueLoggedInCommands(*this);
        break;
    case QFtp::Unconnected:
        if (theFtpActivityKind == FtpActivityKind::LogSync)
            setTheStatus(QStringLiteral("+"));
        else if (theFtpActivityKind == FtpActivityKind::HisRam)
            setTheStatus(QStringLiteral("*"));
        else if (theFtpActivityKind == FtpActivityKind::Update)
            qDebug("%s: DISCONNECTED!", "ftpStateChangedEvent");
        if (theFtp) {
            // The client reports the command that the lost connection cut
            // short, and the activity ends there. A server that closes
            // before its greeting may leave the client without one: then
            // the activity ends here.
            const QPointer<QFtp> client = theFtp;
            QTimer::singleShot(LostConnectionGraceMs, this, [this, client] {
                if (client && client == theFtp && client->state() == QFtp::Unconnected)
                    EndFailedFtpActivity(*this, FtpErrorMessage("ftpStateChangedEvent", ENOTCONN));
            });
        }
        break;
    default:
        break;
    }
}

void InvButton::ftpCommandFinished(int id, bool error)
{
    theFtpSilentTimeouts = 0;
    const bool sync = isSyncKind(theFtpActivityKind);
    DownloadFile *download = runningDownload(theFtp);
    if (error) {
        qDebug("%s: Command %d error.", "ftpCommandFinished", id);
        const QString message = failureMessage("ftpCommandFinished", theFtp);
        if (download && theFtp->downloadTooLarge()) {
            // Nothing of it is kept: the side file goes at once and the copy
            // already there stays; the log line says by how much.
            download->close();
            download->remove();
            setTheStatus(QStringLiteral("Not saved: ") + download->remoteName() + QStringLiteral(" (too large)"));
            if (sync)
                ++theFtpNotSaved;
        } else if (download && download->writeFailed()) {
            ReportFtpFileNotSaved(*this, *download);
            if (sync)
                ++theFtpNotSaved;
        }
        if (sync && download && theFtp->state() == QFtp::LoggedIn) {
            // One file refused (gone from the server since it was listed, or
            // not writable here) ends that entry only; the done that follows
            // goes on with the next one on the same connection.
            qDebug().noquote() << message << theFtp->errorString();
            WriteToLog(message);
            theFtpEndedEntries.insert(download->remoteName());
            theFtpEntryFailed = true;
            return;
        }
        EndFailedFtpActivity(*this, message);
        qDebug("%s: called command = %d for IP = %s but ftp not connected.", "ftpCommandFinished", id,
               qPrintable(GetRealIp()));
        return;
    }
    if (!theFtp)
        return;
    // A download is put in place only once it is complete, and only whole.
    if (download && !download->commit()) {
        ReportFtpFileNotSaved(*this, *download);
        if (sync) {
            // That entry ends here; the next one follows at the done.
            theFtpEndedEntries.insert(download->remoteName());
            ++theFtpNotSaved;
        } else {
            StopFtpActivityTimer();
            CloseOpenFileAndFtp();
        }
        return;
    }

    const bool unconnected = theFtp->state() == QFtp::Unconnected;
    switch (theFtpActivityKind) {
    case FtpActivityKind::Update:
        if (theUpdateIsActive && id == thePutId) {
            theUpdateIsComplete = true;
            theQueryStatus = QUERY_UPDAV;
            qDebug("Transfer complete, now SEND QUERY_UPDAV");
            StopFtpActivityTimer();
            CloseOpenFileAndFtp();
        } else {
            RestartFtpActivityTimer();
        }
        break;
    case FtpActivityKind::LogSync:
    case FtpActivityKind::HisRam:
        if (unconnected) {
            StopFtpActivityTimer();
            CloseOpenFileAndFtp();
        } else if (theFtp->currentCommand() == QFtp::List) {
            theFtpListingDone = true;
            if (theFtpActivityKind == FtpActivityKind::LogSync) {
                SaveTodaySync();
                ManageFtpGetOfLogs();
            } else {
                ManageFtpGetOfHisRam();
            }
        }
        break;
    default:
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
    if (aDoneFlag) {
        const bool entryFailed = theFtpEntryFailed;
        theFtpEntryFailed = false;
        if (entryFailed && isSyncKind(theFtpActivityKind) && theFtp && theFtp->state() == QFtp::LoggedIn) {
            if (theFtpActivityKind == FtpActivityKind::LogSync)
                ManageFtpGetOfLogs();
            else
                ManageFtpGetOfHisRam();
            return;
        }
        EndFailedFtpActivity(*this, failureMessage("ftpDone", theFtp));
        return;
    }
    switch (theFtpActivityKind) {
    case FtpActivityKind::LogSync:
        ManageFtpGetOfLogs();
        break;
    case FtpActivityKind::HisRam:
        ManageFtpGetOfHisRam();
        break;
    case FtpActivityKind::TodayLog:
        StopFtpActivityTimer();
        CloseOpenFileAndFtp();
        if (theChosenProbe != 0)
            UpdateLocalMeasure();
        SetEnabledButtons(true);
        StartFtpActivity(FtpActivityKind::Totals);
        break;
    case FtpActivityKind::Totals:
        StopFtpActivityTimer();
        CloseOpenFileAndFtp();
        theMonthlyEnergyYear = -1;
        if (!theIsStringBox)
            StartFtpActivity(FtpActivityKind::Snapshot);
        break;
    case FtpActivityKind::Snapshot:
        StopFtpActivityTimer();
        CloseOpenFileAndFtp();
        SetEnabledButtons(true);
        theSnapshot->setPixmap(
            WidgetUpdate::fetchedPicture(theInvFolder + QLatin1Char('/') + FtpFileNames::snapshotName()));
        theSnapshot->raise();
        break;
    default:
        break;
    }
}

void InvButton::ftpUpdateDataTransferProgress(qint64 readBytes, qint64 totalBytes)
{
    theFtpSilentTimeouts = 0;
    switch (theFtpActivityKind) {
    case FtpActivityKind::Update:
        setTheStatus(QStringLiteral("Update in progress..."));
        break;
    case FtpActivityKind::LogSync:
        setTheStatus(QStringLiteral("Syncing... ")
                     + FtpFileNames::counterText(theFtpListIndex, theLogFileList.size(), readBytes, totalBytes));
        break;
    case FtpActivityKind::HisRam:
        setTheStatus(QStringLiteral("Downloading... ")
                     + FtpFileNames::counterText(theFtpListIndex, theHisRamFileList.size(), readBytes,
                                                 totalBytes));
        break;
    default:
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
    if (theFtpActivityKind == FtpActivityKind::LogSync || theFtpActivityKind == FtpActivityKind::HisRam) {
        RetryFtpListEntry(*this);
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
    EndFailedFtpActivity(*this, FtpErrorMessage("ftpActivityTimer", ETIMEDOUT));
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

// The graph browser's FTP side: fetching the day to show, and the catch-up
// of the day logs missing since the last synchronisation, on one connection.
//
// A download goes to a side file beside the day log and replaces it only
// when the transfer succeeded (the panel's download commit), so a failed
// fetch never costs the local copy that was there before and nothing is
// ever written through a link in the equipment folder.

#include "logs/dialoggraph.h"
#include "plant/displaydate.h"
#include "plant/logcategories.h"
#include "ui_dialoggraph.h"

#include <QDebug>
#include <QFileInfo>
#include <QTimer>

#include "equipment/invbutton.h"
#include "ftp/ftpcredentials.h"
#include "ftp/qftp.h"
#include "logs/downloadfile.h"
#include "logs/ftpfilenames.h"

namespace {

// The catch-up's connection and login must succeed within ten watchdog ticks.
constexpr int WatchdogTicks = 10;
constexpr int WatchdogMs = 5000;

} // namespace

bool DialogGraph::TheLogFileExists(int day, int month, int year) const
{
    return QFile::exists(localPathOf(DayLogFile::fileName(QDate(year, month, day))));
}

void DialogGraph::SetFtpFlagForGraph(int step)
{
    mustDownload = true;
    const QDateTime candidate = theShownDateTime.addDays(step);
    if (candidate.date() > theReferenceTime.date()) {
        mustDownload = false;
        qCDebug(lcGraph, "NON DEVO SCARICARE...");
        return;
    }
    theShownDateTime = QDateTime(candidate.date(), QTime::currentTime());
    if (theShownDateTime.date() == theReferenceTime.date()) {
        const qint64 secs = theReferenceTime.secsTo(theShownDateTime);
        qCDebug(lcGraph, "old secs to now: %lld", static_cast<long long>(secs));
        if (secs < 300) {
            mustDownload = false;
            theReferenceTime = theShownDateTime;
        }
    }
    qCDebug(lcGraph, mustDownload ? "DEVO SCARICARE" : "NON DEVO SCARICARE");
}

int DialogGraph::FtpGetForDate(QDate day)
{
    qCDebug(lcGraph, "%s: CALLED", "FtpGetForDate");
    theTodayFlag = false;
    theDateText = displayDate(day);
    const QDate today = QDate::currentDate();
    if (day > today)
        return -1;

    int result = 0;
    bool fetch = false;
    if (day == today) {
        qCDebug(lcGraph, "TODAY FORCES FTP.");
        fetch = theInvIsConnected && mustDownload;
        theTodayFlag = true;
    } else if (!TheLogFileExists(day.day(), day.month(), day.year())) {
        qCDebug(lcGraph, "NOT EXISTING FILE FORCES FTP.");
        if (theInvIsConnected) {
            // The five-minute rule spares today's log, which the panel keeps
            // fresh; a past day that is not here is fetched in any case.
            fetch = true;
        } else {
            ui->labelState->setText(tr("No file for ") + theDateText);
            result = -2;
        }
    }
    theFileName = DayLogFile::fileName(day);
    if (theTimedOutFlag) {
        theTodayFlag = false;
        return result;
    }
    if (!fetch)
        return result;

    qCDebug(lcGraph, "%s", qPrintable(theFileName));
    if (ftp) {
        // Ends the previous fetch: its queue, its signals, its partial file.
        ftp->clearPendingCommands();
        ftp->disconnect(this);
        ftp->close();
        releaseClient();
    }
    releaseDownload(true);
    newClient()->connectToHost(theIp, quint16(theFtpPort));
    ui->labelState->setText(tr("Connecting..."));
    return 1;
}

QFtp *DialogGraph::newClient()
{
    ftp = new QFtp(this);
    connect(ftp, &QFtp::commandFinished, this, &DialogGraph::ftpCommandFinished);
    connect(ftp, &QFtp::dataTransferProgress, this, &DialogGraph::updateDataTransferProgress);
    connect(ftp, &QFtp::stateChanged, this, &DialogGraph::ftpstateChangedEvent);
    connect(ftp, &QFtp::done, this, &DialogGraph::ftpDone);
    return ftp;
}

void DialogGraph::releaseClient()
{
    if (!ftp)
        return;
    QFtp *client = ftp;
    ftp = nullptr;
    client->abort();
    client->deleteLater();
}

bool DialogGraph::openDownload(const QString &fileName)
{
    releaseDownload(true);
    auto *file = new DownloadFile(localPathOf(fileName));
    file->takeAnnouncedSizeFrom(ftp);
    if (!file->openForWriting()) {
        qCDebug(lcGraph) << "cannot write" << file->targetPath() << file->failureReason();
        delete file;
        return false;
    }
    theDownloadFile = file;
    return true;
}

bool DialogGraph::releaseDownload(bool failed)
{
    if (!theDownloadFile)
        return false;
    DownloadFile *file = theDownloadFile;
    // A file not committed goes with its side file: the local copy stays
    // as it was.
    const bool saved = !failed && file->commit();
    if (!failed && !saved)
        qCDebug(lcGraph) << "cannot store" << file->targetPath() << file->failureReason();
    delete file;
    theDownloadFile = nullptr;
    return saved;
}

void DialogGraph::noteCatchUpDayListed(bool saved)
{
    if (theOwner)
        theOwner->NoteDayLogListed(theDay, true);
    if (!saved)
        ++theDaysNotSaved;
}

void DialogGraph::stopWatchdog()
{
    if (theWatchdog)
        theWatchdog->stop();
}

void DialogGraph::stopCatchUp(const QString &text)
{
    stopWatchdog();
    releaseClient();
    releaseDownload(true);
    STATE = theShownPage;
    ui->labelState->setText(text);
    enableApply(true);
}

void DialogGraph::ftpstateChangedEvent(int state)
{
    if (sender() != ftp.data())
        return; // a client already released
    qCDebug(lcGraph, "%s CALLED.", "ftpstateChangedEvent");
    switch (state) {
    case QFtp::Unconnected:
        if (theTimedOutFlag)
            enableApply(true);
        if (theRetries > 0) {
            qCDebug(lcGraph, "RETRYING... %d", theRetries);
            qCDebug(lcGraph, "FtpGetForDate out again...");
            --theRetries;
            FtpGetForDate(theDay);
        } else {
            qCDebug(lcGraph, "Not connected. (%d)", theRetries);
            if (ftp) {
                qCDebug(lcGraph, "FORCING FTP DOWN;");
                releaseClient();
            }
            // The fetch is over: say so in place of "Connecting...".
            if (STATE != CatchUpRunning)
                ui->labelState->setText(tr("Not connected."));
        }
        // Without a connection the catch-up cannot fetch another day.
        if (STATE == CatchUpRunning && !ftp)
            stopCatchUp(tr("Ftp link lost."));
        break;
    case QFtp::HostLookup:
        qCDebug(lcGraph, "Looking up host...");
        break;
    case QFtp::Connecting:
        qCDebug(lcGraph, "Connecting (ftpstateChangedEvent)");
        break;
    case QFtp::Connected:
        qCDebug(lcGraph, "Connected.");
        ftp->login(FtpCredentials::userName(), FtpCredentials::password());
        break;
    case QFtp::LoggedIn:
        qCDebug(lcGraph, "Logged In.");
        if (theWatchdog) {
            theWatchdog->stop();
            theWatchdog->deleteLater();
            theWatchdog = nullptr;
        }
        ftp->cd(QStringLiteral("applog"));
        if (openDownload(theFileName))
            ftp->get(theFileName, theDownloadFile, QFtp::Binary, FtpFileNames::sizeLimit(theFileName));
        qCDebug(lcGraph, "Get sent.");
        break;
    default:
        break;
    }
}

void DialogGraph::updateDataTransferProgress(qint64 done, qint64 total)
{
    if (total != 0)
        ui->labelState->setText(tr("Downloading: ")
                                + QString::asprintf("%ld/%ld", long(done), long(total)));
}

void DialogGraph::ftpDone(bool error)
{
    if (sender() != ftp.data())
        return;
    qCDebug(lcGraph, "%s CALLED", "ftpDone");
    // A get that failed because the day log could not be written here was
    // served all the same.
    const bool writeFailed = theDownloadFile && theDownloadFile->writeFailed();
    if (error) {
        ui->labelState->setText(tr("Not available."));
        qCDebug(lcGraph, "FTP DONE ERROR.");
        releaseDownload(true);
        ui->labelState->setText(tr("No file for ") + theDateText);
        if (STATE == CatchUpRunning) {
            if (writeFailed)
                noteCatchUpDayListed(false);
            else if (theOwner && ftp && ftp->state() == QFtp::LoggedIn)
                theOwner->NoteDayLogListed(theDay, false); // refused: not on the equipment
        } else {
            releaseClient();
        }
    } else {
        // No download file at all: none could be made, nothing was asked.
        const bool saved = releaseDownload(false);
        if (STATE == CatchUpRunning)
            noteCatchUpDayListed(saved);
        if (STATE != CatchUpRunning) {
            DeallocValueVectors();
            qCDebug(lcGraph, "PLOT THEGRAPH!");
            dropPlot();
            PlotGraph();
            theRetries = 0;
        }
    }

    if (STATE == CatchUpRunning) {
        NextFtpStepForSync();
        if (ftp)
            qCDebug(lcGraph, "Keeping ftp link open...");
    } else if (ftp) {
        qCDebug(lcGraph, "CLOSING FTP FROM ftpDone...");
        releaseClient();
        enableApply(true);
    }
}

void DialogGraph::ftpCommandFinished(int id, bool error)
{
    if (sender() != ftp.data())
        return;
    // The done signal that follows does the cleaning up; a failed day of the
    // catch-up only moves it on to the next day on the same connection.
    if (ftp->state() == QFtp::Unconnected)
        qCDebug(lcGraph, "END OF TRANSFER");
    else if (error)
        qCDebug(lcGraph, "%s FTP error id= %d", "ftpCommandFinished", id);
}

void DialogGraph::StartFtpActivity()
{
    if (!ftp) {
        newClient();
        qCDebug(lcGraph, "Connecting to Inv on port %d", theFtpPort);
        qCDebug(lcGraph) << theIp;
    }
    ui->labelState->setText(tr("Connecting..."));
    ftp->connectToHost(theIp, quint16(theFtpPort));
    if (!theWatchdog) {
        theWatchdog = new QTimer(this);
        connect(theWatchdog, &QTimer::timeout, this, &DialogGraph::FtpTimingOut);
    }
    theWatchdog->start(WatchdogMs);
    theTimedOutFlag = false;
    theWatchdogTicks = WatchdogTicks;
    enableApply(false);
    theDaysLeft = theDaysLeft - 1;
    theTodayFlag = false;
}

void DialogGraph::NextFtpStepForSync()
{
    while (true) {
        const int before = theDaysLeft--;
        if (before < 1) {
            qCDebug(lcGraph, "ALL SYNC DONE...");
            // Today only when no day log the equipment holds is missing here.
            if (theOwner) {
                const QDate date = theOwner->getTheListedDayLogs().allowedFor(
                    QDate::currentDate(), QFileInfo(localPathOf(theFileName)).path());
                theOwner->setTheLastSync(FtpFileNames::lastSyncText(date));
            }
            STATE = theShownPage;
            ui->labelState->setText(theDaysNotSaved > 0
                                        ? tr("Not in Sync. (%1 days not saved)").arg(theDaysNotSaved)
                                        : tr("In Sync."));
            qCDebug(lcGraph, "CLOSING FTP FROM NextFtpStepForSync...");
            releaseClient();
            enableApply(true);
            return;
        }
        if (!ftp || ftp->state() != QFtp::LoggedIn) {
            // The connection is gone: the days not fetched stay missing and
            // the last synchronisation date is left as it was.
            stopCatchUp(tr("Ftp link lost."));
            return;
        }
        theDay = theDay.addDays(-1);
        theFileName = DayLogFile::fileName(theDay);
        qCDebug(lcGraph) << "GETTING " << localPathOf(theFileName);
        ui->labelState->setText(tr("Syncing..."));
        if (openDownload(theFileName)) {
            ftp->get(theFileName, theDownloadFile, QFtp::Binary, FtpFileNames::sizeLimit(theFileName));
            return;
        }
        // No local target: nothing is queued, so go on with the day before.
        noteCatchUpDayListed(false);
    }
}

void DialogGraph::FtpTimingOut()
{
    qCDebug(lcGraph, "T = %d", theWatchdogTicks);
    const int before = theWatchdogTicks--;
    if (before >= 2)
        return;
    theTimedOutFlag = true;
    releaseClient();
    releaseDownload(true);
    stopWatchdog();
    STATE = theShownPage;
    ui->labelState->setText(tr("Ftp TIMEOUT"));
    enableApply(true);
}

// The query tick: one Modbus request per tick in the state of the kind's
// cycle, the "Connecting" dots, the silent-equipment timeout and exclusion.

#include "equipment/invbutton.h"

#include <QDebug>
#include <QFile>
#include <QLabel>
#include <QTcpSocket>
#include <QTimer>

#include "dialogs/dialogcommparams.h"
#include "dialogs/dialogtvomeasures.h"
#include "dialogs/measures.h"
#include "equipment/socketwrite.h"
#include "plant/logcategories.h"

QueryProfile InvButton::queryProfile() const
{
    QueryProfile p;
    p.ixo = theInvIsIXO;
    p.tvo = theInvIsTVO;
    p.stringBox = theIsStringBox;
    p.gates = theGates;
    p.gates.oldModbus = theInverterHasOldModbus;
    p.dayPowInParts = theDayPowInParts;
    p.invTypShort = theInvTypShort;
    return p;
}

bool InvButton::CommandDialogIsOpen() const
{
    return theDialogCommParams && theDialogCommParams->getTheCommandDialogIsOpen();
}

void InvButton::StartConfigWrite()
{
    theWriteRefusals = 0;
    if (theInverterHasOldModbus) {
        theConfigIndex = 0;
        theQueryStatus = QUERY_SETCFG1;
    } else {
        theQueryStatus = QUERY_SETCFG;
    }
}

void InvButton::TickSoonAfterSlowReply()
{
    // A tick found the device still answering; now that it has answered,
    // the next request need not wait for the rest of the interval. Only a
    // running query timer is hurried (tests stop it to drive the ticks).
    if (!theTickWasHeld || theRequests.waiting() != 0 || !theQueryTimer->isActive())
        return;
    theQueryTimer->start(0);
}

void InvButton::SendQuery()
{
    if (theQueryTimer->interval() != theQueryInterval && theQueryTimer->isActive())
        theQueryTimer->start(theQueryInterval); // after a hurried tick
    if (theDialogTVOMeasures && theDialogTVOMeasures->theDialogWantsToClose) {
        delete theDialogTVOMeasures;
        theDialogTVOMeasures = nullptr;
    }

    EndTimedOutFtpActivity();

    const qint64 now = theLinkClock.elapsed();
    FollowReplyTime();
    // A slow device's silence counts only once it is longer than its reply
    // time accounts for.
    if (!theServerIsConnected || !SilenceIsWaitedFor(now))
        theTimeoutCounter = theTimeoutCounter >= 9 ? 10 : theTimeoutCounter + 1;
    if (theDotsGrowing) {
        if (theDotsCounter >= 5)
            theDotsGrowing = false;
        ++theDotsCounter;
    } else {
        if (theDotsCounter <= 1)
            theDotsGrowing = true;
        --theDotsCounter;
    }

    TellGraphIsConnected(theTimeoutCounter < QueryCycle::SilentTicks);

    if (!theServerIsConnected) {
        if (theWaitIsActive) {
            if (theWaitCounter <= 1)
                theWaitIsActive = false;
            --theWaitCounter;
        } else {
            setTheStatus(QStringLiteral("Connecting") + QString(theDotsCounter, QLatin1Char('.')));
        }
        return;
    }
    if (theSilentLink.isDead(theTimeoutCounter >= QueryCycle::SilentTicks && !theInvIsExcluded,
                             theLinkClock.elapsed())) {
        GiveUpSilentConnection();
        return;
    }

    const QueryProfile profile = queryProfile();
    if (theInvJustConnected) {
        theInvJustConnected = false;
        theQueryStatus = QueryCycle::firstState(profile);
        theExceptionCount = 0;
        theWorkingReads = 0;
        theWriteRefusals = 0;
        thePollsWithoutMeasures = 0;
        theFiguresAreStale = false;
        theExceptionSinceMeasures = false;
        theDayPowInParts = false;
        theInvTypShort = false;
        theSkippedReads.clear();
        theLastFrameAtMs = now;
        // The interval that followed the old connection's round trips
        // starts again from its floor.
        theTickWasHeld = false;
        if (theQueryInterval != theQueryIntervalFloor)
            StartQueryTimer(theQueryIntervalFloor);
    }

    if (theTickCounter >= 4) {
        theTickCounter = 0;
        const bool due = theGroupCounter >= 120;
        ++theGroupCounter;
        if (due && !theInvIsTVO && !theIsStringBox) {
            // The day-power read is forced now, or as soon as a write
            // sequence under way has ended.
            if (!theInverterHasOldModbus)
                theDayPowerReadIsDue = true;
            theGroupCounter = 1;
        }
    } else {
        ++theTickCounter;
    }

    if (theInvIsTVO) {
        if (theQueryStatus < QUERY_TVO_ALARMS || theQueryStatus > QUERY_TVO_STATUS) {
            // A TVO unit has no state outside its ring: resume it.
            qCDebug(lcLink, "DEF CASE: %d", theQueryStatus);
            theQueryStatus = QUERY_TVO_ALARMS;
        }
        SendCurrentRequest();
        return;
    }

    if (theIsStringBox) {
        if (theTimeoutCounter >= QueryCycle::SilentTicks && !theInvIsExcluded && !theStringsAreSilent) {
            // Silent: its last currents are no longer what it carries.
            theStringsAreSilent = true;
            setTheStatus(QStringLiteral("TIMEOUT"));
        }
        RefreshPanel();
        if (theQueryStatus == QUERY_SB || theQueryStatus == QUERY_UPDAV)
            SendCurrentRequest();
        return;
    }

    if (theUpdateIsComplete) {
        theUpdateIsComplete = false;
        theUpdateIsActive = false;
    }
    CheckFiguresAge(now);
    RefreshPanel();
    // The state is changed for a write or a forced read only at a tick
    // when nothing waits: the reply to a request still waiting belongs to
    // the state it was sent in, and would be dropped if the state changed
    // under it.
    if (!RequestIsHeld(true)) {
        const bool writing = QueryCycle::isWriteState(theQueryStatus);
        if (theSendConfigAsSoonAsPossible && !writing) {
            theSendConfigAsSoonAsPossible = false;
            thePlantCommandWriting = thePlantCommandPending;
            StartConfigWrite();
        } else if (theDayPowerReadIsDue && !writing && !theSendConfigAsSoonAsPossible) {
            theDayPowerReadIsDue = false;
            theQueryStatus = QUERY_DAYPOW;
        } else if (theClockIsWanted) {
            StartClockWrite();
        }
    }

    if (QueryCycle::isInverterState(theQueryStatus))
        SendCurrentRequest();

    if (theTimeoutCounter >= QueryCycle::SilentTicks || theInvIsExcluded)
        RunTimeoutBranch();

    TellGraphIsConnected(theTimeoutCounter < QueryCycle::SilentTicks);
}

bool InvButton::RequestIsHeld(bool write)
{
    if (!theSocket || theSocket->state() != QAbstractSocket::ConnectedState || theInvIsExcluded)
        return false;
    const qint64 now = theLinkClock.elapsed();
    FollowReplyTime();
    return theSendRule.atTick(theRequests, now, write) == SendRule::Decision::Hold;
}

void InvButton::FollowReplyTime()
{
    theSendRule.slowerByMs = theReplyTime.answerTimeMs() - ReplyTime::FloorMs;
    theSendRule.keptAtLeastMs = theReplyTime.keptAtLeastMs();
}

bool InvButton::SilenceIsWaitedFor(qint64 nowMs) const
{
    return theRequests.waiting() != 0
           && nowMs - theLastFrameAtMs < theReplyTime.silenceWaitedMs(theSendRule.extraSilenceMs());
}

void InvButton::CheckFiguresAge(qint64 nowMs)
{
    if (!theMeasuresAreValid || theFiguresAreStale)
        return;
    // A reply comes a round trip after its request, and no sooner than a
    // query tick. The next look is a tick away: figures that would be too
    // old by then are no longer shown as live.
    const qint64 perReply = qMax<qint64>(theReplyTime.perReplyMs(), theQueryInterval);
    const qint64 limit = ReplyTime::LiveFactor * perReply + ReplyTime::LiveMarginMs;
    if (nowMs - theMeasuresTakenAtMs + theQueryInterval <= limit)
        return;
    qCDebug(lcLink, "Figures %lld ms old, the device answering in %lld ms: not live [%s]",
            nowMs - theMeasuresTakenAtMs, perReply, qPrintable(theInvAddress));
    ShowFiguresStale();
}

void InvButton::SendCurrentRequest()
{
    const bool linkUp = theSocket && theSocket->state() == QAbstractSocket::ConnectedState;
    // A write goes only when nothing else waits (a result read may go twice).
    if (RequestIsHeld(QueryCycle::isWriteState(theQueryStatus) && theQueryStatus != QUERY_CMDSTAT)) {
        // The device is still at the last request: its round trip is longer
        // than the interval, which follows it.
        ++theLinkTally.held;
        theTickWasHeld = true;
        FollowRoundTrip(true);
        return;
    }

    const QueryProfile profile = queryProfile();
    switch (theQueryStatus) {
    case QUERY_SETCFG:
        if (CommandDialogIsOpen())
            theDialogCommParams->setTheCommandStatus(CommandStatus::Verifying);
        break;
    case QUERY_SETCFG1:
        if (CommandDialogIsOpen())
            theDialogCommParams->setTheCommandStatus(CommandStatus::Sending);
        break;
    case QUERY_INVTYP:
        qCDebug(lcLink) << "Sending QUERY_INVTYP to " + theInvAddress;
        if (!theInvIsIXO) {
            qCDebug(lcLink, "Sending theVal %d...", QueryCycle::invTypRegisters(profile));
        } else {
            qCDebug(lcLink) << QString::asprintf("IXO: Sending theVal %d...",
                                          QueryCycle::invTypRegisters(profile))
                     << theInvType
                     << (theInverterHasOldModbus ? "IXO: OLD MODBUS" : "IXO: NEW MODBUS");
        }
        break;
    case QUERY_CLOCK:
        // One reading of the clock gives date and time together.
        if (!theClockBlock.set(QDateTime::currentDateTime())) {
            qCDebug(lcWrites) << "Clock not sent: the year" << QDate::currentDate().year()
                     << "does not fit the equipment's clock register";
            theQueryStatus = theSavedQueryStatus;
            return;
        }
        break;
    default:
        break;
    }

    const quint16 next = theRequests.nextId();
    if (!QueryCycle::buildRequest(theQueryStatus, profile, theConfigWriteBlock.words, theConfigIndex,
                                  theClockBlock.words, next, &theQueryFrame))
        return;

    if (linkUp) {
        if (!theInvIsExcluded) {
            theRequests.sent(next, theQueryStatus,
                             QueryCycle::expectedReplySize(theQueryStatus, profile),
                             theLinkClock.elapsed(), quint8(theQueryFrame.data()[7]));
            theRequestIsOutstanding = true;
            // Out at once: left in the socket's buffer, the request would
            // wait for a write notification, one more wake-up and pass of
            // the event loop per request.
            writeAtOnce(*theSocket, theQueryFrame.data(), theQueryFrame.size());
            ++theLinkTally.sent;
            // A tick that sends with no tick held since the last request:
            // the device answers within the interval again.
            if (!theTickWasHeld)
                FollowRoundTrip(false);
            theTickWasHeld = false;
            if (!theInvIsTVO && !theIsStringBox)
                CountPollWithoutMeasures();
        }
    } else {
        theServerIsConnected = false;
    }
}

void InvButton::CountPollWithoutMeasures()
{
    // An equipment that answers only with exceptions (a gateway whose
    // device is gone, a busy device) never times out: its last figures
    // are not shown as live for ever.
    if (++thePollsWithoutMeasures < QueryCycle::PollsBeforeStale || theFiguresAreStale)
        return;
    ShowFiguresStale();
}

void InvButton::ShowFiguresStale()
{
    theFiguresAreStale = true;
    ShowFiguresNotAvailable();
    if (theExceptionSinceMeasures && !theInvIsDeleted) {
        setTheStatus(QStringLiteral("Error MODBUS TCP!"));
        Disconnected_Label->setToolTip(ModbusException::describe(theLastExceptionCode));
        Disconnected_Label->show();
    }
}

void InvButton::RunTimeoutBranch()
{
    theTimeoutCounter = 10;
    NoteUndeliveredCommand();
    // the cycle starts again: a plant command under way gets no answer now
    theSendConfigAsSoonAsPossible = false;
    EndPlantCommand(CommandStatus::Error, true);
    if (!theInvIsDeleted) {
        if (theInvIsExcluded) {
            setTheStatus(QStringLiteral("EXCLUDED"));
        } else {
            setTheStatus(theUndeliveredCommandText.isEmpty() ? QStringLiteral("TIMEOUT")
                                                             : theUndeliveredCommandText);
            CloseFtp();
        }
        Disconnected_Label->show();
    }
    ShowFiguresNotAvailable();
    if (theMeasures)
        theMeasures->close();
    if (theDialogCommParams) {
        theDialogCommParams->close();
        delete theDialogCommParams;
        theDialogCommParams = nullptr;
        Disconnected_Label->setText(theUndeliveredCommandText.isEmpty() ? QStringLiteral("Ready.")
                                                                        : theUndeliveredCommandText);
    }
    theQueryStatus = QUERY_IDENT;
}

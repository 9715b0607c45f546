// What the equipment answers: framing of the TCP stream, judging of each
// reply against the current query state, the register blocks with their
// byte order and firmware gates, and the feeding of the open windows.

#include "equipment/invbutton.h"

#include <QDebug>
#include <QLabel>
#include <QMutexLocker>
#include <QPushButton>
#include <QTcpSocket>
#include <QTimer>

#include <cstring>

#include "dialogs/dialogalarms.h"
#include "dialogs/dialogcommparams.h"
#include "dialogs/dialogtvomeasures.h"
#include "dialogs/measures.h"
#include "equipment/equipmentstatus.h"
#include "equipment/registermap.h"
#include "plant/logcategories.h"

using namespace RegisterBlocks;
namespace Map = RegisterMap;

// Exception replies tolerated in one read state before the cycle moves on.
static const int kExceptionsBeforeSkip = 3;
// Measures replies, with the commands dialog open, between two status reads.
static const int kReadBacksPerStatus = 3;

void InvButton::incomingdata()
{
    if (!theSocket)
        return;
    // Read no more than the framer has room for and take the whole frames
    // after each read: a burst of several replies is taken whole.
    char chunk[MbapStreamFramer::MaxBuffered];
    QByteArray frame;
    while (theSocket && theSocket->bytesAvailable() > 0) {
        const qint64 n = theSocket->read(chunk, qMax(1, theFramer.room()));
        if (n <= 0)
            break;
        theSilentLink.byteReceived(theLinkClock.elapsed());
        theFramer.append(chunk, int(n));
        // Each frame knows whether another came with it.
        QByteArray next;
        bool have = theFramer.takeFrame(&frame);
        while (have && theSocket) {
            theReplyHasCompany = theFramer.takeFrame(&next);
            HandleFrame(frame);
            frame.swap(next);
            have = theReplyHasCompany;
        }
        theReplyHasCompany = false;
    }
    if (theFramer.takeGarbled()) {
        ++theLinkTally.garbled;
        qCDebug(lcReplies) << "incomingdata: garbled Modbus stream dropped [" + theInvAddress + "]";
        RaiseQueryInterval();
    }
}

namespace {
constexpr int QueryIntervalStepMs = 100;
// Ceiling of the adaptive interval: from 950 ms a step of 100 gives 1000, not 1050.
constexpr int QueryIntervalMaxMs = 1000;
} // namespace

// theQueryInterval and the timer's own interval are set together. SendQuery compares the two to
// recognise a tick hurried by start(0) and to return to the normal pace.
void InvButton::StartQueryTimer(int interval)
{
    theQueryTimer->stop();
    theQueryInterval = interval;
    theQueryTimer->start(theQueryInterval);
}

// A lasting slowdown: the floor rises to the new interval, so FollowRoundTrip cannot undo it. From
// an interval and floor of 500 ms, both become 600. If held ticks had already brought the interval
// to 700, the floor becomes 800.
void InvButton::RaiseQueryInterval()
{
    StartQueryTimer(qMin(theQueryInterval + QueryIntervalStepMs, QueryIntervalMaxMs));
    theQueryIntervalFloor = theQueryInterval;
}

// The reversible adjustment. A held tick adds a step and leaves the floor alone; a request sent
// with no tick held since the previous one takes a step off, down to the floor. With a floor of
// 500 ms, one held tick gives 600 and the next unhindered request returns to 500.
void InvButton::FollowRoundTrip(bool held)
{
    if (held)
        StartQueryTimer(qMin(theQueryInterval + QueryIntervalStepMs, QueryIntervalMaxMs));
    else if (theQueryInterval > theQueryIntervalFloor)
        StartQueryTimer(qMax(theQueryInterval - QueryIntervalStepMs, theQueryIntervalFloor));
}

// The state is left as it is, so a later tick repeats the same read. HandleFrame returns after
// this without clearing theTimeoutCounter, so an equipment that sends nothing but wrong sizes ends
// up as silent.
void InvButton::HandleWrongSize(int total, int expected)
{
    ++theLinkTally.wrongSize;
    const QString text = QString::asprintf("READ %d bytes (expected %d) - STATUS = %d", total,
                                           expected, theQueryStatus);
    qCDebug(lcReplies) << QString::asprintf("ERROR theSize (%d, %d) theQueryStatus = %d [", expected, total,
                                  theQueryStatus)
                    + theInvAddress + QLatin1Char(']');
    qCDebug(lcReplies) << QStringLiteral("incomingdata: ") + text + QStringLiteral(" [") + theInvAddress
                    + QLatin1Char(']');
    RaiseQueryInterval();
}

void InvButton::HandleFrame(const QByteArray &frame)
{
    const int total = frame.size();
    const quint8 *bytes = reinterpret_cast<const quint8 *>(frame.constData());
    const int expected = QueryCycle::expectedReplySize(theQueryStatus, queryProfile());
    const ReplyJudgement j = theRequests.judge(bytes, total, theQueryStatus, expected);
    theRequestIsOutstanding = theRequests.lastIsWaiting();
    theLastFrameAtMs = theLinkClock.elapsed();
    if (j.sentAtMs >= 0 && j.sentAlone && !theReplyHasCompany)
        theReplyTime.sample(theLastFrameAtMs - j.sentAtMs);
    TickSoonAfterSlowReply();
    switch (j.verdict) {
    case ReplyVerdict::OtherState:
        // It answers a request sent before the cycle moved on (a slow link
        // has several under way): whatever its size, it is not this
        // state's block. Replies piling up slow the poller down for as
        // long as the device is slow: the interval's floor stays.
        ++theLinkTally.late;
        qCDebug(lcReplies, "Reply to a request of state %d dropped in state %d (transaction %u) [%s]",
               j.requestState, theQueryStatus, unsigned(MbapStreamFramer::transactionOf(frame)),
               qPrintable(theInvAddress));
        FollowRoundTrip(true);
        return;
    case ReplyVerdict::Unknown:
        // The peer echoes ids: this answers a request given up long ago,
        // or is no reply at all.
        ++theLinkTally.late;
        qCDebug(lcReplies, "Reply with transaction %u that no request waits for dropped [%s]",
               unsigned(MbapStreamFramer::transactionOf(frame)), qPrintable(theInvAddress));
        return;
    case ReplyVerdict::WrongSize:
        HandleWrongSize(total, j.expectedSize);
        return;
    case ReplyVerdict::Exception:
        ++theLinkTally.exceptions;
        theLastExceptionCode = ModbusException::codeOf(frame);
        theExceptionSinceMeasures = true;
        HandleException(frame);
        break;
    case ReplyVerdict::Accepted:
        ++theLinkTally.accepted;
        theExceptionCount = 0;
        HandleAccepted(bytes + Map::ReplyHeaderBytes, total - Map::ReplyHeaderBytes);
        break;
    }
    theTimeoutCounter = 0;
    theUndeliveredCommandText.clear();
    theReconnectBackoff.answered();
    RelayCommandBlock();
}

void InvButton::HandleException(const QByteArray &frame)
{
    Q_UNUSED(frame)
    qCDebug(lcReplies) << "MODBUS ERROR FROM " + theInvAddress;
    WriteToLog(QStringLiteral("Error MODBUS TCP!"));
    if (QueryCycle::isWriteState(theQueryStatus)) {
        HandleWriteReply(true);
        return;
    }
    if (theQueryStatus == QUERY_DAYPOW && !theDayPowInParts
        && QueryCycle::refusesLongRead(theLastExceptionCode)) {
        // Equipment that keeps to the Modbus limit: the same registers in
        // two reads from now on, for this connection.
        qCDebug(lcReplies, "Day power refused whole (exception %d) by %s: read in two parts",
                theLastExceptionCode, qPrintable(theInvAddress));
        theDayPowInParts = true;
        return;
    }
    if (theQueryStatus == QUERY_INVTYP && !theInvTypShort
        && QueryCycle::invTypRegisters(queryProfile()) == Map::InvTyp::Words
        && QueryCycle::refusesLongRead(theLastExceptionCode)) {
        // Equipment without the probe units: the type block without them
        // from now on, for this connection.
        qCDebug(lcReplies, "Type block refused with the probe units (exception %d) by %s: read without them",
                theLastExceptionCode, qPrintable(theInvAddress));
        theInvTypShort = true;
        return;
    }
    if (theExceptionState == theQueryStatus) {
        ++theExceptionCount;
    } else {
        theExceptionState = theQueryStatus;
        theExceptionCount = 1;
    }
    if (theExceptionCount >= kExceptionsBeforeSkip) {
        // The equipment refuses this read: go on with the cycle without it.
        ReplyFacts facts;
        facts.nominalPowerKnown = theNominalPower != 0;
        facts.statusRegister8 = StatusBlock[Map::Status::Flags];
        facts.savedState = theSavedQueryStatus;
        const int next = QueryCycle::nextState(theQueryStatus, queryProfile(), facts);
        qCDebug(lcReplies, "State %d refused %d times by %s: going on with state %d", theQueryStatus,
               theExceptionCount, qPrintable(theInvAddress), next);
        if (next != theQueryStatus)
            theSkippedReads.skipped(theQueryStatus, theLinkClock.elapsed());
        theExceptionCount = 0;
        theQueryStatus = next;
    }
}

// The limit belongs to the larger picture: 199999 gives centr.png, 200000 gives centr2.png.
void InvButton::ShowIdentityLogo()
{
    if (!theInvIsIXO)
        SetLogo(theNominalPower < 200000 ? QStringLiteral(":/centr.png")
                                         : QStringLiteral(":/centr2.png"));
}

void InvButton::HandleAccepted(const quint8 *data, int dataBytes)
{
    const QueryProfile profile = queryProfile();
    ReplyFacts facts;
    facts.savedState = theSavedQueryStatus;
    facts.configIndex = theConfigIndex;
    const bool owed = theSkippedReads.answered(theQueryStatus);

    switch (theQueryStatus) {
    case QUERY_IDENT:
        setTheStatus(QString());
        copyRaw(IdentBlock, IdentWords, data, dataBytes);
        CalcNominalPower();
        ShowIdentityLogo();
        facts.nominalPowerKnown = theNominalPower != 0;
        if (owed)
            theIdentsSent = false; // an open measures window gets the identity now
        theQueryStatus = QueryCycle::nextState(QUERY_IDENT, profile, facts);
        return;

    case QUERY_VERSION:
        StoreVersion(quint16((data[0] << 8) | data[1]));
        theQueryStatus = QueryCycle::nextState(QUERY_VERSION, queryProfile(), facts);
        return;

    case QUERY_MEASURES: {
        ++theLinkTally.measures;
        theMeasuresTakenAtMs = theLinkClock.elapsed();
        thePollsWithoutMeasures = 0;
        theExceptionSinceMeasures = false;
        if (theFiguresAreStale) {
            theFiguresAreStale = false;
            setTheStatus(QString());
            Disconnected_Label->setToolTip(QString());
        }
        theMeasuresAreValid = true;
        theMeasuresSinceConnect = true;
        {
            QMutexLocker lock(&gWriteData);
            copyToHost(MeasuresBlock, QueryCycle::measuresWordsCopied(profile), data, dataBytes);
            theDailyEnergy = signed32(MeasuresBlock[Map::Measures::DailyEnergyHigh],
                                      MeasuresBlock[Map::Measures::DailyEnergyLow]);
        }
        facts.statusRegister8 = StatusBlock[Map::Status::Flags];
        theQueryStatus = QueryCycle::nextState(QUERY_MEASURES, profile, facts);
        MeasuresPath(QUERY_MEASURES);
        if (!CommandDialogIsOpen()) {
            if (const int due = theSkippedReads.takeDue(theLinkClock.elapsed())) {
                qCDebug(lcReplies, "Asking state %d again, skipped after refusals [%s]", due,
                        qPrintable(theInvAddress));
                theQueryStatus = due;
            }
        }
        return;
    }

    case QUERY_STATUS: {
        EquipmentStatus status;
        {
            QMutexLocker lock(&gWriteData);
            copyToHost(StatusBlock, StatusWords, data, dataBytes);
            status = EquipmentStatus::decode(StatusBlock);
            theAcIsInFault = status.acFault;
        }
        if (theMeasures) {
            theMeasures->setTheAcIsInFault(theAcIsInFault);
            theMeasures->UpdateAlarms(StatusBlock, StatusWords);
        }
        theVncIsConnected = status.vncConnected;
        theAutoconsumo = status.selfConsumptionMeter;
        facts.statusRegister8 = StatusBlock[Map::Status::Flags];
        theQueryStatus = QueryCycle::nextState(QUERY_STATUS, profile, facts);
        MeasuresPath(QUERY_STATUS);
        return;
    }

    case QUERY_DAYPOW:
        if (theDayPowInParts && dataBytes < 2 * DayPowWords) {
            // The first part: the curve is stored once the second is in.
            std::memset(theDayPowFirstPart, 0, sizeof theDayPowFirstPart);
            std::memcpy(theDayPowFirstPart, data,
                        size_t(qMin(dataBytes, int(sizeof theDayPowFirstPart))));
            theQueryStatus = QUERY_DAYPOW2;
            return;
        }
        copyToHost(DayPowBlock, DayPowWords, data, dataBytes);
        theDayPowerIsFresh = true;
        theQueryStatus = QueryCycle::nextState(QUERY_DAYPOW, profile, facts);
        return;

    case QUERY_DAYPOW2:
        copyToHost(DayPowBlock, Map::DayPow::FirstPartWords, theDayPowFirstPart,
                   int(sizeof theDayPowFirstPart));
        copyToHost(DayPowBlock + Map::DayPow::FirstPartWords, Map::DayPow::SecondPartWords, data,
                   dataBytes);
        theDayPowerIsFresh = true;
        theQueryStatus = QueryCycle::nextState(QUERY_DAYPOW2, profile, facts);
        return;

    case QUERY_INVTYP:
        qCDebug(lcReplies) << "QUERY_INVTYP for " + theInvAddress;
        copyToHost(InvTypBlock, InvTypWords, data, dataBytes);
        DumpMem(const_cast<unsigned char *>(data),
                qMin(2 * Map::InvTyp::ShortRegisters, dataBytes));
        ApplyInvTyp();
        theQueryStatus = QueryCycle::nextState(QUERY_INVTYP, profile, facts);
        return;

    case QUERY_ALARMS: {
        const int words = QueryCycle::alarmRegisters(profile);
        copyToHost(AlarmsBlock, words, data, dataBytes);
        // Register 1005 goes to the alarm list with its two bytes exchanged.
        SwapBufferBytes(AlarmsBlock + Map::Alarms::ByteExchanged, 1);
        if (theDialogAlarms)
            theDialogAlarms->UpdateAlarms(AlarmsBlock, words);
        theQueryStatus = QueryCycle::nextState(QUERY_ALARMS, profile, facts);
        MeasuresPath(QUERY_ALARMS);
        return;
    }

    case QUERY_AUTOC:
        copyToHost(AutocBlock, AutocWords, data, dataBytes);
        theQueryStatus = QueryCycle::nextState(QUERY_AUTOC, profile, facts);
        MeasuresPath(QUERY_AUTOC);
        return;

    case QUERY_TVO_ALARMS:
        copyToHost(TvoAlarmsBlock, TvoAlarmsWords, data, dataBytes);
        if (lcDump().isDebugEnabled()) {
            for (int i = 0; i < TvoAlarmsWords; ++i)
                qCDebug(lcDump, "TVO_A[%d] = %04X\n", i, TvoAlarmsBlock[i]);
        }
        theTvoDataNotValid =
            (TvoAlarmsBlock[Map::TvoAlarms::Validity] & Map::TvoAlarms::DataNotValid) != 0;
        if (theDialogTVOMeasures)
            theDialogTVOMeasures->UpdateAlarms(TvoAlarmsBlock);
        theQueryStatus = QueryCycle::nextState(QUERY_TVO_ALARMS, profile, facts);
        return;

    case QUERY_TVO_MEASURES:
        copyToHost(TvoMeasuresBlock, TvoMeasuresWords, data, dataBytes);
        if (theDialogTVOMeasures)
            theDialogTVOMeasures->UpdateMeasures(TvoMeasuresBlock);
        theQueryStatus = QueryCycle::nextState(QUERY_TVO_MEASURES, profile, facts);
        return;

    case QUERY_TVO_STATUS:
        std::memset(TvoStatusBlock.bytes, 0, sizeof TvoStatusBlock.bytes);
        std::memcpy(TvoStatusBlock.bytes, data, size_t(qMin(dataBytes, int(TvoStatusBytes))));
        TvoStatusBlock.version = dataBytes >= TvoStatusBytes + 2
            ? quint16((data[TvoStatusBytes] << 8) | data[TvoStatusBytes + 1])
            : 0;
        tvoDataValid = !theTvoDataNotValid;
        DumpMem(const_cast<unsigned char *>(data), qMin(TvoStatusBytes + 2, dataBytes));
        theQueryStatus = QueryCycle::nextState(QUERY_TVO_STATUS, profile, facts);
        return;

    case QUERY_SB:
        // The string box sends its currents least significant byte first.
        for (int i = 0; i < SbCurrentsWords; ++i) {
            const int at = 2 * i;
            const quint8 lo = at < dataBytes ? data[at] : 0;
            const quint8 hi = at + 1 < dataBytes ? data[at + 1] : 0;
            SbCurrentsBlock[i] = quint16(lo | (hi << 8));
        }
        if (theStringsAreSilent) {
            theStringsAreSilent = false;
            setTheStatus(QStringLiteral("Ready."));
        }
        theQueryStatus = QUERY_SB;
        return;

    default:
        HandleWriteReply(false, data, dataBytes);
        return;
    }
}

// Spreads the type block, already in host order, over the panel's fields and label. It relies on
// theNominalPower from the identification reply.
void InvButton::ApplyInvTyp()
{
    namespace Typ = RegisterMap::InvTyp;
    const quint16 reg800 = InvTypBlock[Typ::Type];
    // Only ever set here: a later block without the bit leaves the flag as it was.
    if (reg800 & Typ::QeltLine)
        theQeltFlag = true;
    // The flag makes this happen once, so repeated type replies do not load the picture again.
    if ((reg800 & Typ::BatteryPresent) && !theBatteryLogoFlag) {
        SetLogo(theNominalPower >= 200000 ? QStringLiteral(":/centr2B.png")
                                          : QStringLiteral(":/centrB.png"));
        theBatteryLogoFlag = true;
    }
    theInvTypeCode = reg800 & Typ::TypeCode;

    // Outside the IXO family the label is in thousands, so 250000 reads Z250; an IXO or QELT shows
    // the number undivided.
    if (!theInvIsIXO)
        Nominal->setText(QString::asprintf("Z%d", int(theNominalPower / 1000)));
    else
        Nominal->setText(QString::asprintf(theQeltFlag ? "QELT %d" : "IXO %d", int(theNominalPower)));

    // Names and units hold one character per register, in the low byte, in consecutive fields of
    // fixed length: the third name starts 2 * ProbeNameChars registers after the first.
    for (int i = 0; i < ProbeCount; ++i) {
        lowByteText(InvTypBlock + Typ::FirstProbeName + ProbeNameChars * i, ProbeNameChars,
                    theProbeNames[i]);
        lowByteText(InvTypBlock + Typ::FirstProbeUnit + ProbeUnitChars * i, ProbeUnitChars,
                    theProbeUnits[i]);
        qCDebug(lcReplies) << "Probe" << i + 1 << theProbeNames[i] << theProbeUnits[i];
    }
    theProbeMask = InvTypBlock[Typ::ProbeMask];
    for (int i = 0; i < ProbeCount; ++i)
        theProbeMaxima[i] = InvTypBlock[Typ::FirstProbeMax + i];
    // Called when names, units, mask and maxima have all been stored, so the icon is not chosen
    // from a half-updated set.
    SetProbesIconAccordingly();
    theKVPAC = InvTypBlock[Typ::Kvpac];
    qCDebug(lcReplies, "theKVPAC for %s: %d", qPrintable(theInvAddress), theKVPAC);
}

// Feeds the measures window after a reply and, while the commands dialog is open, overrides the
// next state chosen by HandleAccepted. It must therefore run after that assignment.
void InvButton::MeasuresPath(int answered)
{
    if (theMeasures) {
        // The identification goes to the window once, before its first measures, not with each
        // reply.
        if (!theIdentsSent) {
            theMeasures->UpdateIdents(IdentBlock);
            theIdentsSent = true;
            emit IdentUpdated();
        }
        emit MeasuresUpdated();
        // The pointer is tested again because slots run by the signals above may have changed it.
        // A window no longer alive is forgotten here, not deleted.
        if (theMeasures && theMeasures->theWindowIsAlive) {
            QMutexLocker lock(&gWriteData);
            theMeasures->UpdateMeasures(MeasuresBlock);
            theMeasures->UpdateAutoc(AutocBlock);
        } else {
            theMeasures = nullptr;
        }
    }
    if (CommandDialogIsOpen()) {
        // The commands dialog shows the configuration read back, so the
        // cycle is measures and read-back; every few rounds it reads the
        // status block as well, so that the dialog follows the equipment
        // (commands refused while it is open).
        if (answered == QUERY_MEASURES && ++theReadBacksSinceStatus >= kReadBacksPerStatus) {
            theReadBacksSinceStatus = 0;
            theQueryStatus = QUERY_STATUS;
        } else {
            theQueryStatus = QUERY_CONFIG;
        }
    }
}

// The old-Modbus flag goes into theGates before store() and is read back after it, since store()
// may change it. Later requests are built from the result through queryProfile().
void InvButton::StoreVersion(quint16 version)
{
    theVersion = version;
    theGates.oldModbus = theInverterHasOldModbus;
    theGates.store(version);
    theInverterHasOldModbus = theGates.oldModbus;
    theVersionText = theGates.text;
    if (!theInvIsIXO && theInverterHasOldModbus)
        ButtonUpdate->setToolTip(QStringLiteral(
            "The update function is enabled from 1.2.3\n software version. Please update manually."));
}

// The namespace must be spelled out: inside the class the bare name finds this method, which would
// call itself.
void InvButton::SwapBufferBytes(unsigned short *words, int count)
{
    RegisterBlocks::SwapBufferBytes(words, count);
}

// Reads the block as bytes in wire order, so IdentBlock must have been filled with copyRaw; words
// in host order would give a wrong power.
void InvButton::CalcNominalPower()
{
    theNominalPower = RegisterBlocks::CalcNominalPower(
        reinterpret_cast<const quint8 *>(IdentBlock + RegisterMap::Ident::NominalPower));
}

// The cast keeps a version with its top bit set from being taken as negative: -32767 is passed on
// as 0x8001.
void InvButton::GetMajMedMinFromVersion(short version, int *major, int *medium, int *minor)
{
    ::GetMajMedMinFromVersion(quint16(version), major, medium, minor);
}

// Writes 16 bytes per line, each line headed by its address, with a wider gap after the eighth: 20
// bytes give one full line and one of 4.
void InvButton::DumpMem(unsigned char *bytes, int count)
{
    // Leaves before any text is built, so a disabled dump costs one test per reply.
    if (!lcDump().isDebugEnabled())
        return;
    QString text = QString::asprintf("%p: ", static_cast<void *>(bytes));
    for (int i = 0; i < count; ++i) {
        if (i != 0 && i % 8 == 0)
            text += QLatin1Char(' ');
        if (i != 0 && i % 16 == 0)
            text += QString::asprintf("\n%p: ", static_cast<void *>(bytes + i));
        text += QString::asprintf("%02X ", bytes[i]);
    }
    // Without noquote() the line breaks would appear as escapes inside a quoted string.
    qCDebug(lcDump).noquote() << text;
}

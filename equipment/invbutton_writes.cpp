// Writes to the equipment: command blocks (one block, or one register at a
// time on the old register map), apply and result, the configuration
// read-back for the commands dialog, the clock and the update trigger.

#include "equipment/invbutton.h"

#include <QDebug>
#include <QLabel>
#include <QMutexLocker>

#include "dialogs/dialogcommparams.h"
#include "plant/logcategories.h"

// Re-reads of a "Working..." result before the cycle goes on.
static const int kWorkingRereads = 10;
// Status texts of a clock write and an update trigger that the equipment
// refused; the next one taken clears its text.
static const char kClockNotSet[] = "Clock not set.";
static const char kUpdateNotStarted[] = "Update not started.";

void InvButton::RelayCommandBlock()
{
    if (!CommandDialogIsOpen() || QueryCycle::isWriteState(theQueryStatus))
        return;
    if (!theDialogCommParams->getTheConfigIsReady())
        return;
    quint16 block[ConfigWriteBlock::Words];
    std::fill(std::begin(block), std::end(block), RegisterMap::Config::NotSent);
    theDialogCommParams->GetTheConfig(block);
    theConfigWriteBlock.fill(block, ConfigWriteBlock::Words);
    StartConfigWrite();
}

void InvButton::HandleWriteReply(bool exception, const quint8 *data, int dataBytes)
{
    const QueryProfile profile = queryProfile();
    const bool dialog = CommandDialogIsOpen();
    switch (theQueryStatus) {
    case QUERY_CONFIG: {
        {
            QMutexLocker lock(&gWriteData);
            RegisterBlocks::copyToHost(ConfigReadBlock, QueryCycle::configRegisters(profile), data,
                                       dataBytes);
            if (dialog)
                theDialogCommParams->UpdateRegisters(ConfigReadBlock);
        }
        theQueryStatus = QUERY_MEASURES;
        return;
    }
    case QUERY_SETCFG:
    case QUERY_SETCFG1:
    case QUERY_APPLY:
    case QUERY_CMDSTAT:
        if (exception && ++theWriteRefusals < QueryCycle::RefusalsBeforeError) {
            // A busy equipment: the same request goes again at the next
            // tick (the commands dialog's block stays ready).
            qCDebug(lcWrites, "Command write refused in state %d, %d times [%s]", theQueryStatus,
                   theWriteRefusals, qPrintable(theInvAddress));
            return;
        }
        if (exception) {
            // Refused again and again: say so and stop sending it.
            qCDebug(lcWrites, "Command write refused in state %d [%s]", theQueryStatus,
                   qPrintable(theInvAddress));
            theWriteRefusals = 0;
            if (dialog) {
                theDialogCommParams->setTheConfigIsReady(false);
                theDialogCommParams->setTheCommandStatus(CommandStatus::Error);
            }
            EndPlantCommand(CommandStatus::Error);
            theWorkingReads = 0;
            theQueryStatus = QUERY_MEASURES;
            return;
        }
        theWriteRefusals = 0;
        if (theQueryStatus == QUERY_SETCFG) {
            if (dialog)
                theDialogCommParams->setTheConfigIsReady(false);
            theQueryStatus = QUERY_APPLY;
        } else if (theQueryStatus == QUERY_SETCFG1) {
            if (dialog)
                theDialogCommParams->setTheConfigIsReady(false);
            ReplyFacts facts;
            facts.configIndex = theConfigIndex;
            theQueryStatus = QueryCycle::nextState(QUERY_SETCFG1, profile, facts);
            ++theConfigIndex;
        } else if (theQueryStatus == QUERY_APPLY) {
            theWorkingReads = 0;
            theQueryStatus = QUERY_CMDSTAT;
        } else {
            const quint16 result = dataBytes >= 2 ? quint16((data[0] << 8) | data[1]) : 0;
            const int status = commandStatusFromResult(result);
            if (dialog && status != CommandStatus::None)
                theDialogCommParams->setTheCommandStatus(status);
            if (status == CommandStatus::Working && theWorkingReads < kWorkingRereads) {
                ++theWorkingReads; // the equipment is still at it: read again
            } else {
                // a value that is no result counts as a failure
                EndPlantCommand(status != CommandStatus::None ? status : CommandStatus::Error);
                theWorkingReads = 0;
                theQueryStatus = QUERY_MEASURES;
            }
        }
        return;
    case QUERY_UPDAV: {
        ShowWriteOutcome(exception, QLatin1String(kUpdateNotStarted));
        ReplyFacts facts;
        theQueryStatus = QueryCycle::nextState(QUERY_UPDAV, profile, facts);
        return;
    }
    case QUERY_CLOCK:
        ShowWriteOutcome(exception, QLatin1String(kClockNotSet));
        theQueryStatus = theSavedQueryStatus;
        return;
    default:
        return;
    }
}

void InvButton::ShowWriteOutcome(bool refused, const QString &refusedText)
{
    if (!refused) {
        if (Disconnected_Label->text() == refusedText)
            setTheStatus(QString());
        return;
    }
    qCDebug(lcWrites) << refusedText << "exception" << theLastExceptionCode << theInvAddress;
    setTheStatus(refusedText);
    WriteToLog(refusedText + QLatin1Char(' ') + ModbusException::describe(theLastExceptionCode));
}

void InvButton::NoteUndeliveredCommand()
{
    if (theInvIsExcluded)
        return; // not polled: a plant command is consumed unsent
    const bool dialogBlock = CommandDialogIsOpen() && theDialogCommParams->getTheConfigIsReady();
    const bool sequence = QueryCycle::isWriteState(theQueryStatus) && theQueryStatus != QUERY_CLOCK
                          && theQueryStatus != QUERY_UPDAV;
    if (!dialogBlock && !sequence && !thePlantCommandPending)
        return;
    // The result register is read once the apply was taken: the command
    // reached the equipment, its outcome did not come back.
    const QString what = thePlantCommandPending ? QStringLiteral("Plant command")
                                                : QStringLiteral("Command");
    theUndeliveredCommandText = what
        + (theQueryStatus == QUERY_CMDSTAT ? QStringLiteral(" without result (TIMEOUT).")
                                           : QStringLiteral(" not delivered (TIMEOUT)."));
    qCDebug(lcWrites) << theUndeliveredCommandText << "in state" << theQueryStatus << theInvAddress;
    WriteToLog(theUndeliveredCommandText);
    if (CommandDialogIsOpen())
        theDialogCommParams->setTheCommandStatus(CommandStatus::Error);
}

void InvButton::EndPlantCommand(int status, bool linkLost)
{
    if (!thePlantCommandPending || (!linkLost && !thePlantCommandWriting))
        return;
    thePlantCommandPending = false;
    thePlantCommandWriting = false;
    thePlantCommandResult = status;
}

void InvButton::SetPwConfig(unsigned short *block)
{
    theConfigWriteBlock.fill(block, QueryCycle::configRegisters(queryProfile()));
}

void InvButton::setTheSendConfigAsSoonAsPossible(bool send)
{
    theSendConfigAsSoonAsPossible = send;
    if (send) {
        thePlantCommandPending = true;
        thePlantCommandWriting = false;
        thePlantCommandResult = CommandStatus::Sending;
    }
}

void InvButton::SyncWanted()
{
    // The state saved here is the one the clock reply resumes: never the
    // clock write itself.
    if (theInvIsTVO || theIsStringBox || theQueryStatus == QUERY_CLOCK)
        return;
    if (theRequests.waiting() != 0) {
        // The reply to the request under way is taken first; the clock
        // write goes out at the next tick that sends.
        theClockIsWanted = true;
        return;
    }
    StartClockWrite();
}

void InvButton::StartClockWrite()
{
    theClockIsWanted = false;
    if (theQueryStatus == QUERY_CLOCK)
        return;
    theSavedQueryStatus = theQueryStatus;
    theQueryStatus = QUERY_CLOCK;
}

void InvButton::CloseCommandWindow()
{
    if (!CommandDialogIsOpen())
        return;
    theDialogCommParams->close();
    delete theDialogCommParams;
    theDialogCommParams = nullptr;
    Disconnected_Label->setText(QStringLiteral("Ready."));
    SetEnabledButtons(true);
}

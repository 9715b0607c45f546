/*
 * Gives tests a thin view onto one InvButton: inside() wraps a panel, given as an object, a
 * pointer or a smart pointer, in a small struct that holds a reference to it. The struct's
 * accessors hand back the panel's own members by reference, and its step functions forward
 * straight to the panel's functions of the same name. No state is kept here, so whatever a test
 * seeds is what the panel's code sees at its next step, and several views of one panel agree. A
 * view does not keep its panel alive and must not be used after the panel is destroyed.
 */
#ifndef INVBUTTONACCESS_H
#define INVBUTTONACCESS_H

// Lets a test read and seed an equipment panel's private members and call
// its private slots, as the panel's own code does:
//     inside(panel).theQueryStatus() = QUERY_MEAS;
//     inside(panel).SendQuery();

#include <QPointer>
#include <QVector>

#include "equipment/invbutton.h"

// The inner parentheses in each accessor matter: decltype(auto) on (p.x) yields a reference to the
// member, while on plain p.x it yields the member's declared type, usually a copy, and a test's
// assignment would no longer reach the panel. Return types follow the panel's declarations, so a
// changed member type needs no edit here. A renamed or removed member does, because the struct is
// no template and every accessor is compiled wherever the header is included. Private access
// requires the panel to name this struct as a friend.
struct InvButtonTestAccess
{
    // References returned by the accessors refer to the panel, not to this struct, so one taken
    // from a temporary view, as in auto &s = inside(panel).theQueryStatus(), stays usable after
    // that statement. Written with plain auto, s would be a copy and changes to it would not reach
    // the panel.
    InvButton &p;

    // Members, in the order the panel declares them.

    // Identity and configuration
    decltype(auto) theInvAddress() { return (p.theInvAddress); }
    decltype(auto) theInvKey() { return (p.theInvKey); }
    decltype(auto) theInvName() { return (p.theInvName); }
    decltype(auto) theInvType() { return (p.theInvType); }
    decltype(auto) thePlant() { return (p.thePlant); }
    decltype(auto) thePort() { return (p.thePort); }
    decltype(auto) theFtpPort() { return (p.theFtpPort); }
    decltype(auto) theInvIsLocal() { return (p.theInvIsLocal); }
    decltype(auto) theHostAddress() { return (p.theHostAddress); }
    decltype(auto) theSettings() { return (p.theSettings); }
    decltype(auto) theLastSync() { return (p.theLastSync); }
    decltype(auto) theIsStringBox() { return (p.theIsStringBox); }
    decltype(auto) theInvIsIXO() { return (p.theInvIsIXO); }
    decltype(auto) theInvIsTVO() { return (p.theInvIsTVO); }
    decltype(auto) theInvIsExcluded() { return (p.theInvIsExcluded); }
    decltype(auto) theInverterHasOldModbus() { return (p.theInverterHasOldModbus); }

    // Storage
    decltype(auto) theInvFolder() { return (p.theInvFolder); }
    decltype(auto) theHisRamFolder() { return (p.theHisRamFolder); }

    // Link
    decltype(auto) theSocket() { return (p.theSocket); }
    // This is a member of its own beside theSocket: seeding it neither opens nor closes a
    // connection, so a test that needs the two to agree arranges both.
    decltype(auto) theServerIsConnected() { return (p.theServerIsConnected); }
    // Not part of timers(), so a test that handles the panel's timers through that list has to
    // deal with this one separately.
    decltype(auto) theReconnectTimer() { return (p.theReconnectTimer); }
    decltype(auto) theWaitCounter() { return (p.theWaitCounter); }
    decltype(auto) theLastSeen() { return (p.theLastSeen); }
    // Held apart from theLastSeen; seeding a time there leaves this flag as it was.
    decltype(auto) theLastSeenIsValid() { return (p.theLastSeenIsValid); }
    decltype(auto) theReconnectBackoff() { return (p.theReconnectBackoff); }

    // Poller
    decltype(auto) theQueryTimer() { return (p.theQueryTimer); }
    decltype(auto) theQueryStatus() { return (p.theQueryStatus); }
    // Seeding theQueryStatus does not update this member, since an accessor writes one member and
    // runs none of the panel's code. A test that starts in the middle of a sequence sets each
    // member the step depends on.
    decltype(auto) theSavedQueryStatus() { return (p.theSavedQueryStatus); }
    decltype(auto) theTimeoutCounter() { return (p.theTimeoutCounter); }
    decltype(auto) theDotsCounter() { return (p.theDotsCounter); }
    decltype(auto) theTickCounter() { return (p.theTickCounter); }
    decltype(auto) theGroupCounter() { return (p.theGroupCounter); }
    decltype(auto) theDayPowerReadIsDue() { return (p.theDayPowerReadIsDue); }
    decltype(auto) theQueryInterval() { return (p.theQueryInterval); }
    decltype(auto) theSendConfigAsSoonAsPossible() { return (p.theSendConfigAsSoonAsPossible); }
    decltype(auto) thePlantCommandPending() { return (p.thePlantCommandPending); }
    decltype(auto) thePlantCommandResult() { return (p.thePlantCommandResult); }
    decltype(auto) theVersion() { return (p.theVersion); }
    decltype(auto) theVersionText() { return (p.theVersionText); }
    decltype(auto) theGates() { return (p.theGates); }
    decltype(auto) theConfigWriteBlock() { return (p.theConfigWriteBlock); }
    decltype(auto) theSendRule() { return (p.theSendRule); }
    decltype(auto) theRequests() { return (p.theRequests); }
    decltype(auto) theSkippedReads() { return (p.theSkippedReads); }
    decltype(auto) theReplyTime() { return (p.theReplyTime); }
    decltype(auto) theQueryIntervalFloor() { return (p.theQueryIntervalFloor); }
    decltype(auto) theRequestIsOutstanding() { return (p.theRequestIsOutstanding); }
    decltype(auto) theWorkingReads() { return (p.theWorkingReads); }
    decltype(auto) theLinkTally() { return (p.theLinkTally); }

    // Register blocks
    decltype(auto) MeasuresBlock() { return (p.MeasuresBlock); }
    decltype(auto) IdentBlock() { return (p.IdentBlock); }
    decltype(auto) StatusBlock() { return (p.StatusBlock); }
    decltype(auto) AutocBlock() { return (p.AutocBlock); }
    decltype(auto) AlarmsBlock() { return (p.AlarmsBlock); }
    decltype(auto) DayPowBlock() { return (p.DayPowBlock); }
    decltype(auto) InvTypBlock() { return (p.InvTypBlock); }
    decltype(auto) SbCurrentsBlock() { return (p.SbCurrentsBlock); }
    // The Tvo blocks are separate members from AlarmsBlock, MeasuresBlock and StatusBlock, so
    // filling one of a pair leaves the other untouched.
    decltype(auto) TvoAlarmsBlock() { return (p.TvoAlarmsBlock); }
    decltype(auto) TvoMeasuresBlock() { return (p.TvoMeasuresBlock); }
    decltype(auto) TvoStatusBlock() { return (p.TvoStatusBlock); }
    decltype(auto) theProbeNames() { return (p.theProbeNames); }
    decltype(auto) theProbeUnits() { return (p.theProbeUnits); }
    decltype(auto) theProbeMask() { return (p.theProbeMask); }
    decltype(auto) theInvTypeCode() { return (p.theInvTypeCode); }
    decltype(auto) theIdentsSent() { return (p.theIdentsSent); }

    // Display
    decltype(auto) theNominalPower() { return (p.theNominalPower); }
    decltype(auto) theLastPower() { return (p.theLastPower); }
    decltype(auto) theDailyEnergy() { return (p.theDailyEnergy); }
    decltype(auto) theTotalEnergy() { return (p.theTotalEnergy); }
    decltype(auto) theKVPAC() { return (p.theKVPAC); }
    decltype(auto) theMeasuresAreValid() { return (p.theMeasuresAreValid); }
    decltype(auto) theMeasuresSinceConnect() { return (p.theMeasuresSinceConnect); }
    decltype(auto) theAlarmFlag() { return (p.theAlarmFlag); }
    decltype(auto) theVncIsConnected() { return (p.theVncIsConnected); }
    decltype(auto) theInvGetsCommands() { return (p.theInvGetsCommands); }
    decltype(auto) theEnabledButtonsFlag() { return (p.theEnabledButtonsFlag); }
    decltype(auto) theAutoconsumo() { return (p.theAutoconsumo); }
    decltype(auto) theAcIsInFault() { return (p.theAcIsInFault); }
    decltype(auto) theDayPowerIsFresh() { return (p.theDayPowerIsFresh); }
    decltype(auto) theLocalLogIsBusy() { return (p.theLocalLogIsBusy); }
    // The plot series are separate members and nothing here keeps their lengths in step; a test
    // that seeds one sets the others to match where that matters.
    decltype(auto) theMiniPlotDataX() { return (p.theMiniPlotDataX); }
    decltype(auto) theMiniPlotDataY() { return (p.theMiniPlotDataY); }
    decltype(auto) theMiniPlotDataYExtra() { return (p.theMiniPlotDataYExtra); }
    decltype(auto) theMonthlyEnergyYear() { return (p.theMonthlyEnergyYear); }
    decltype(auto) theChosenProbe() { return (p.theChosenProbe); }
    decltype(auto) theProbeChangeRequest() { return (p.theProbeChangeRequest); }

    // Child windows
    decltype(auto) theMeasures() { return (p.theMeasures); }
    decltype(auto) theDialogCommParams() { return (p.theDialogCommParams); }
    decltype(auto) theDialogAlarms() { return (p.theDialogAlarms); }
    decltype(auto) theDialogTVOMeasures() { return (p.theDialogTVOMeasures); }
    decltype(auto) theDialogGraph() { return (p.theDialogGraph); }
    decltype(auto) theProbesChoose() { return (p.theProbesChoose); }

    // FTP activities
    decltype(auto) theFtp() { return (p.theFtp); }
    decltype(auto) theFtpActivityKind() { return (p.theFtpActivityKind); }
    decltype(auto) theFtpFile() { return (p.theFtpFile); }
    decltype(auto) theFtpSync() { return (p.theFtpSync); }
    // Returns the timer member, whereas ftpActivityTimer(), without the prefix, runs the panel's
    // function of that name. Like theReconnectTimer, it is left out of timers().
    decltype(auto) theFtpActivityTimer() { return (p.theFtpActivityTimer); }
    decltype(auto) theFtpTimeoutFlag() { return (p.theFtpTimeoutFlag); }
    decltype(auto) theUpdateIsActive() { return (p.theUpdateIsActive); }
    decltype(auto) theUpdateIsComplete() { return (p.theUpdateIsComplete); }

    // TVO synoptic
    decltype(auto) tvoWidgetsCreated() { return (p.tvoWidgetsCreated); }
    decltype(auto) tvoDataValid() { return (p.tvoDataValid); }
    decltype(auto) synopticDrawn() { return (p.synopticDrawn); }
    decltype(auto) arrowBlinkOn() { return (p.arrowBlinkOn); }
    decltype(auto) theTvoLook() { return (p.theTvoLook); }
    decltype(auto) Raddr() { return (p.Raddr); }
    decltype(auto) Inv() { return (p.Inv); }
    decltype(auto) Batt() { return (p.Batt); }
    decltype(auto) lri() { return (p.lri); }
    decltype(auto) lri_2() { return (p.lri_2); }
    decltype(auto) inr() { return (p.inr); }
    decltype(auto) Byp_1() { return (p.Byp_1); }
    decltype(auto) Byp_c() { return (p.Byp_c); }
    decltype(auto) Byp_2() { return (p.Byp_2); }
    decltype(auto) Iout_1() { return (p.Iout_1); }
    decltype(auto) Byp_c_2() { return (p.Byp_c_2); }
    decltype(auto) Iout_2() { return (p.Iout_2); }
    decltype(auto) inr_4() { return (p.inr_4); }
    // Not to be confused with ButtonMeasures(), which returns a different member.
    decltype(auto) ButtonMeas() { return (p.ButtonMeas); }
    decltype(auto) InAmpsPerc() { return (p.InAmpsPerc); }
    decltype(auto) BattPerc() { return (p.BattPerc); }
    decltype(auto) OutWPerc() { return (p.OutWPerc); }
    decltype(auto) PN() { return (p.PN); }
    decltype(auto) Byp_1a() { return (p.Byp_1a); }
    decltype(auto) Arrow() { return (p.Arrow); }
    decltype(auto) Byp() { return (p.Byp); }

    // Widgets
    decltype(auto) line() { return (p.line); }
    decltype(auto) theIcon() { return (p.theIcon); }
    decltype(auto) Stamp() { return (p.Stamp); }
    decltype(auto) thePowerBar() { return (p.thePowerBar); }
    decltype(auto) theValueOfBar() { return (p.theValueOfBar); }
    decltype(auto) theInstantPower() { return (p.theInstantPower); }
    decltype(auto) theInstantEnergy() { return (p.theInstantEnergy); }
    decltype(auto) theVnc() { return (p.theVnc); }
    decltype(auto) theGraphsButton() { return (p.theGraphsButton); }
    decltype(auto) theButtonAlarms() { return (p.theButtonAlarms); }
    decltype(auto) ButtonProbes() { return (p.ButtonProbes); }
    decltype(auto) ButtonMeasures() { return (p.ButtonMeasures); }
    decltype(auto) ButtonUpdate() { return (p.ButtonUpdate); }
    decltype(auto) ButtonExclude() { return (p.ButtonExclude); }
    decltype(auto) Disconnected_Label() { return (p.Disconnected_Label); }
    decltype(auto) ButtonCancel() { return (p.ButtonCancel); }
    decltype(auto) Nominal() { return (p.Nominal); }
    decltype(auto) InvTemp() { return (p.InvTemp); }
    decltype(auto) theSnapshot() { return (p.theSnapshot); }
    decltype(auto) theSBBar() { return (p.theSBBar); }
    decltype(auto) theSBLabel() { return (p.theSBLabel); }
    decltype(auto) theWaitLabel() { return (p.theWaitLabel); }

    // Timers
    decltype(auto) theTwoSecondTimer() { return (p.theTwoSecondTimer); }
    decltype(auto) theHalfSecondTimer() { return (p.theHalfSecondTimer); }
    decltype(auto) thePollTimer() { return (p.thePollTimer); }
    // Differs from TheSlowTimer() only in the case of its first letter: this one returns the
    // timer, the other runs a step.
    decltype(auto) theSlowTimer() { return (p.theSlowTimer); }
    // The query, two-second, half-second, poll and slow timers.
    QVector<PanelTimer *> timers()
    {
        // The list is built anew at each call and holds copies of the pointers. Changing the list
        // does not alter the panel, but acting on an entry acts on the panel's own timer. An entry
        // is null if the panel's member is null at that moment, and a list kept by the test does
        // not follow a member that is later replaced.
        return {p.theQueryTimer, p.theTwoSecondTimer, p.theHalfSecondTimer, p.thePollTimer, p.theSlowTimer};
    }

    // Slots and steps.
    void SendQuery() { p.SendQuery(); }
    // A direct call: the step runs in the caller's thread and has returned before the test's next
    // line, without waiting for a timer to fire. That lets a test advance the panel a known number
    // of steps and look at the members between them.
    void OneSecondActivity() { p.OneSecondActivity(); }
    void HalfSecondActivity() { p.HalfSecondActivity(); }
    // Runs the panel's function, while ButtonExclude() returns the member. UpdateButton() and
    // ButtonUpdate() differ in the same way, as do GraphsButton() and theGraphsButton().
    void ExcludeButton() { p.ExcludeButton(); }
    void DeleteButton() { p.DeleteButton(); }
    void GraphsButton() { p.GraphsButton(); }
    void AlarmsButton() { p.AlarmsButton(); }
    void UpdateButton() { p.UpdateButton(); }
    void TheSlowTimer() { p.TheSlowTimer(); }
    void ftpActivityTimer() { p.ftpActivityTimer(); }
    void ProbesClicked() { p.ProbesClicked(); }
    void MeasuresClicked() { p.MeasuresClicked(); }
    void TVOMeasuresClicked() { p.TVOMeasuresClicked(); }
    void PollEvents() { p.PollEvents(); }
    void SetTheInvAsUnreachable() { p.SetTheInvAsUnreachable(); }
    void RunTimeoutBranch() { p.RunTimeoutBranch(); }
    void SetLogo(const QString &resource) { p.SetLogo(resource); }
    void SetPanelTitle(const QString &title) { p.SetPanelTitle(title); }
};

// Wins over the template below for a plain InvButton object, because a non-template is preferred
// when both match equally well. Being inline, it can be defined in a header that several test
// sources include without clashing at link time.
inline InvButtonTestAccess inside(InvButton &panel)
{
    // The braces initialise the struct as an aggregate, binding p to the caller's panel; the panel
    // itself is not copied.
    return {panel};
}

inline InvButtonTestAccess inside(InvButton *panel)
{
    // Dereferenced without a check, so the pointer must not be null.
    return {*panel};
}

// A panel held by a smart or guarded pointer.
template <typename Pointer>
InvButtonTestAccess inside(const Pointer &panel)
{
    // Works for whatever type has a unary * giving an InvButton lvalue. A raw pointer to a class
    // derived from InvButton also arrives here, as the template matches it exactly while the
    // overload above would need a conversion. The pointer must be set: a QPointer becomes null
    // once its panel is destroyed, so a test that may have deleted the panel checks it first.
    return {*panel};
}

#endif

#ifndef INVBUTTONACCESS_H
#define INVBUTTONACCESS_H

// Lets a test read and seed an equipment panel's private members and call
// its private slots, as the panel's own code does:
//     inside(panel).theQueryStatus() = QUERY_MEAS;
//     inside(panel).SendQuery();

#include <QPointer>

#include "invbutton.h"

struct InvButtonTestAccess
{
    InvButton &p;

    // Members, in the order the panel declares them.
    decltype(auto) theIdentsSent() { return (p.theIdentsSent); }
    decltype(auto) theAutoconsumo() { return (p.theAutoconsumo); }
    decltype(auto) theMeasures() { return (p.theMeasures); }
    decltype(auto) theDialogAlarms() { return (p.theDialogAlarms); }
    decltype(auto) theSlowTimer() { return (p.theSlowTimer); }

    // Slots and steps.
    void SendQuery() { p.SendQuery(); }
    void OneSecondActivity() { p.OneSecondActivity(); }
    void HalfSecondActivity() { p.HalfSecondActivity(); }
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
};

inline InvButtonTestAccess inside(InvButton &panel)
{
    return {panel};
}

inline InvButtonTestAccess inside(InvButton *panel)
{
    return {*panel};
}

#endif

#ifndef COMMANDSTATUS_H
#define COMMANDSTATUS_H

// The command status: the code that the panels, the main window and the
// commands dialog pass around for a command's progress and result, and the
// text the dialog shows for it.

#include <QString>

namespace CommandStatus {
enum Code {
    None = -1, // nothing to show yet; no result (a register 116 value outside the table)
    Verifying = 0,
    Error = 1,
    Ok = 2,
    Sending = 3,
    LocalMode = 4,
    NotManaged = 5,
    Working = 6,
    OkForcedLocally = 7
};
// The text shown for a status code; "---" for any code outside 0 to 7.
QString text(int code);
} // namespace CommandStatus

#endif

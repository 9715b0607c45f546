/*
 * Maps a command status code to its fixed display text in one stateless switch.
 */
#include "equipment/commandstatus.h"

namespace CommandStatus {

QString text(int code)
{
    // The code is a plain int, so a new enum value without a case here gets no compiler warning
    // and shows as "---".
    switch (code) {
    case Verifying: return QStringLiteral("Verifying...");
    case Error: return QStringLiteral("Error");
    case Ok: return QStringLiteral("Command Ok.");
    case Sending: return QStringLiteral("Sending...");
    case LocalMode: return QStringLiteral("Inverter is in local mode.");
    case NotManaged: return QStringLiteral("Command not managed.");
    case Working: return QStringLiteral("Working...");
    case OkForcedLocally: return QStringLiteral("Command ok, but some parameters forced locally.");
    default: return QStringLiteral("---");
    }
}

} // namespace CommandStatus

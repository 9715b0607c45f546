/*
 * Sorts command results into one counter per kind and derives both the status and the text from
 * those counters. The order of the kinds doubles as their severity, mildest first, and both tables
 * here are indexed by it, so a new kind needs the same position in the enum and in each table.
 */
#include "plant/plantcommandtally.h"

#include <QStringList>

#include "equipment/commandstatus.h"

void PlantCommandTally::add(int status)
{
    switch (status) {
    case CommandStatus::Ok: ++counts[Ok]; break;
    case CommandStatus::OkForcedLocally: ++counts[Forced]; break;
    case CommandStatus::Working: ++counts[Working]; break;
    case CommandStatus::NotManaged: ++counts[NotManaged]; break;
    case CommandStatus::LocalMode: ++counts[LocalMode]; break;
    default: ++counts[Error]; break;
    }
}

int PlantCommandTally::count() const
{
    int n = 0;
    for (int c : counts)
        n += c;
    return n;
}

int PlantCommandTally::status() const
{
    // from the worst down
    static const int codes[KindCount] = {CommandStatus::Ok, CommandStatus::OkForcedLocally,
                                         CommandStatus::Working, CommandStatus::NotManaged,
                                         CommandStatus::LocalMode, CommandStatus::Error};
    if (count() == 0)
        return CommandStatus::Error;
    // The highest kind with a count decides: five Ok, one Working and one LocalMode give
    // LocalMode.
    for (int k = KindCount - 1; k >= 0; --k) {
        if (counts[k] > 0)
            return codes[k];
    }
    return CommandStatus::Error;
}

QString PlantCommandTally::countText() const
{
    // An empty tally passes this test by, yet its text is empty too, as no part is added below.
    if (count() == counts[Ok] && count() > 0)
        return QString();
    static const char *const words[KindCount] = {"ok", "forced", "working", "not managed", "local", "error"};
    QStringList parts;
    for (int k = 0; k < KindCount; ++k) {
        if (counts[k] > 0)
            parts << QString::number(counts[k]) + QLatin1Char(' ') + QLatin1String(words[k]);
    }
    return parts.join(QStringLiteral(", "));
}

/*
 * Prepares the command and clock blocks in wire order for writing, and translates the equipment's
 * answer into a status code.
 */
#include "equipment/commandwrite.h"

void ConfigWriteBlock::fill(const quint16 *wire, int count)
{
    // A count of zero or less marks every word as not sent and never reads the source.
    count = qBound(0, count, Words);
    for (int i = 0; i < Words; ++i)
        words[i] = i < count ? wire[i] : RegisterMap::Config::NotSent;
}

bool ClockBlock::set(const QDateTime &localTime)
{
    const QDate date = localTime.date();
    const QTime time = localTime.time();
    // The year goes out as an offset, 2255 giving 255. A refusal leaves the block unchanged.
    if (!date.isValid() || !time.isValid() || date.year() < 2000 || date.year() > 2255)
        return false;
    const int values[Words] = {date.year() - 2000, date.month(), date.day(),
                               time.hour(), time.minute(), time.second()};
    for (int i = 0; i < Words; ++i)
        words[i] = toWireWord(quint16(values[i]));
    return true;
}

int commandStatusFromResult(quint16 reg116)
{
    using namespace CommandStatus;
    // Expects the value in host order.
    switch (reg116) {
    case 0x0032: return Working;
    case 0x0132: return Error;
    case 0x0232: return NotManaged;
    case 0x0432: return OkForcedLocally;
    case 0x0F32: return Ok;
    case 0x8032: return LocalMode;
    default: return None;
    }
}

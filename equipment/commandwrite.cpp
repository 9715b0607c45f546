#include "commandwrite.h"

void ConfigWriteBlock::fill(const quint16 *wire, int count)
{
    count = qBound(0, count, Words);
    for (int i = 0; i < Words; ++i)
        words[i] = i < count ? wire[i] : quint16(0xFFFF);
}

bool ClockBlock::set(const QDateTime &localTime)
{
    const QDate date = localTime.date();
    const QTime time = localTime.time();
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
    switch (reg116) {
    case 0x0032: return CommandWorking;
    case 0x0132: return CommandError;
    case 0x0232: return CommandNotManaged;
    case 0x0432: return CommandOkForced;
    case 0x0F32: return CommandOk;
    case 0x8032: return CommandLocalMode;
    default: return -1;
    }
}

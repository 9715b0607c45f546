/*
 * Counts ticks in one variable that starts at 1; the twelfth returns true and restarts it.
 */
#include "logs/clocksettingcounter.h"

namespace {
int counter = 1;
}

bool ClockSettingCounter::tick()
{
    const int read = counter++;
    if (read < 12)
        return false;
    counter = 1;
    return true;
}

void ClockSettingCounter::reset()
{
    counter = 1;
}

int ClockSettingCounter::value()
{
    return counter;
}

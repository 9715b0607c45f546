#ifndef CLOCKSETTINGCOUNTER_H
#define CLOCKSETTINGCOUNTER_H

// The slow-tick count shared by every panel of equipment known by IP
// address: the panel whose tick is the twelfth since the last clock setting
// has its clock set.
class ClockSettingCounter
{
public:
    // Counts one tick; true when this tick is the one that sets a clock.
    static bool tick();
    // Back to the start value (1), as at program start.
    static void reset();
    static int value();
};

#endif

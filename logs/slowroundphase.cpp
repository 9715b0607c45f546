/*
 * Spreads panels over the round by turning an index into a delay.
 */
#include "logs/slowroundphase.h"

int SlowRoundPhase::delayMs(int index)
{
    constexpr int StepsInRound = RoundMs / StepMs;
    // Index 6001 wraps to step 1, so 50 ms.
    return index < 0 ? 0 : (index % StepsInRound) * StepMs;
}

#include "equipment/linkrecovery.h"

#include "equipment/paneltimings.h"

int ReconnectBackoff::waitMs()
{
    if (theAttemptOpen) {
        theAttemptOpen = false;
        if (!theAnswered)
            ++theFailures;
    }
    return waitAfter(theFailures);
}

int ReconnectBackoff::waitAfter(int failures)
{
    int wait = PanelTimings::ReconnectMs;
    for (int n = FailuresAtShortestWait; n < failures && wait < MaxWaitMs; ++n)
        wait *= 2;
    return qMin(wait, MaxWaitMs);
}

bool SilentLinkRule::isDead(bool timeoutShown, qint64 nowMs)
{
    if (!timeoutShown) {
        theTimeoutSinceMs = -1;
        return false;
    }
    if (theTimeoutSinceMs < 0)
        theTimeoutSinceMs = nowMs;
    return nowMs - qMax(theTimeoutSinceMs, theLastByteMs) >= GiveUpAfterMs;
}

/*
 * Folds measured round trips into a running mean and deviation, from which the answer time
 * follows.
 */
#include "equipment/replytime.h"

void ReplyTime::sample(qint64 ms)
{
    ms = qMax<qint64>(0, ms);
    if (samples == 0) {
        srttMs = ms;
        rttvarMs = ms / 2;
    } else {
        // Needs the old srttMs, so it must come before the update below.
        rttvarMs = (3 * rttvarMs + qAbs(srttMs - ms)) / 4;
        srttMs = (7 * srttMs + ms) / 8;
    }
    ++samples;
}

qint64 ReplyTime::answerTimeMs() const
{
    if (!measured())
        return FloorMs;
    return qBound(FloorMs, srttMs + qMax(JitterMs, 4 * rttvarMs), CeilingMs);
}

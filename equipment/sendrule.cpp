#include "equipment/sendrule.h"

#include "equipment/outstandingrequests.h"

SendRule::Decision SendRule::atTick(OutstandingRequests &waiting, qint64 nowMs) const
{
    waiting.forgetSentBefore(nowMs - lostAfterMs + 1); // waiting that long or longer
    if (waiting.waiting() == 0)
        return Decision::Send;
    if (waiting.waiting() >= MaxWaiting)
        return Decision::Hold;
    // The newest request waiting is the one that may still be answered
    // first; once it is overdue, so are the older ones.
    return nowMs - waiting.newestSentAt() < answerTimeMs ? Decision::Hold : Decision::Send;
}

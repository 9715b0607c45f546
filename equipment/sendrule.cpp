#include "equipment/sendrule.h"

#include "equipment/outstandingrequests.h"

SendRule::Decision SendRule::atTick(OutstandingRequests &waiting, qint64 nowMs, bool write) const
{
    waiting.forgetSentBefore(nowMs - deviceLostAfterMs() + 1); // waiting that long or longer
    if (waiting.waiting() == 0)
        return Decision::Send;
    if (write || waiting.writeIsWaiting() || waiting.waiting() >= MaxWaiting)
        return Decision::Hold;
    // The newest request waiting is the one that may still be answered
    // first; once it is overdue, so are the older ones.
    return nowMs - waiting.newestSentAt() < deviceAnswerTimeMs() ? Decision::Hold : Decision::Send;
}

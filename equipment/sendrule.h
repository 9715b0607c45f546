#ifndef SENDRULE_H
#define SENDRULE_H

#include <QtGlobal>

class OutstandingRequests;

// Whether a query tick may put a new request on the Modbus link.
//
// Many small devices serve one request at a time and keep the others in a
// queue; behind a slow radio or GPRS link a reply takes longer than a tick.
// Requests sent at every tick would then pile up at the device, each one
// answered later than the one before, the replies ever staler. So a tick
// sends nothing new while a request of the connection is still within its
// time to answer. A request not answered in that time may be lost (some
// devices drop what arrives while they are busy): a second one may then go
// out next to it, but never more than MaxWaiting wait at once. A request
// unanswered for LostAfterMs is given up, so that a device that lost its
// requests (or was silent for a while) is polled again within seconds; a
// device slower than that would hold one request more. Silence still leads
// to the timeout, which counts ticks, not requests.
//
// A plain class: the panel hands it the requests waiting and its clock.
class SendRule
{
public:
    // Requests waiting for their reply at most.
    static constexpr int MaxWaiting = 2;
    // Time a request is given to be answered: the slowest devices served
    // take up to 3 s per reply.
    static constexpr qint64 AnswerTimeMs = 4000;
    // Time after which a request is no longer waited for.
    static constexpr qint64 LostAfterMs = 10000;

    qint64 answerTimeMs = AnswerTimeMs;
    qint64 lostAfterMs = LostAfterMs;

    enum class Decision {
        Send, // a new request goes out at this tick
        Hold, // the device is still answering: nothing new
    };

    // Gives up the requests waiting for longer than LostAfterMs, then decides.
    Decision atTick(OutstandingRequests &waiting, qint64 nowMs) const;
};

#endif

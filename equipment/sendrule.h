#ifndef SENDRULE_H
#define SENDRULE_H

#include <QtGlobal>

#include "equipment/replytime.h"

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
// requests (or was silent for a while) is polled again within seconds.
// Silence still leads to the timeout, which counts ticks, not requests.
//
// Those times are a prompt device's; the panel adds to them what its device
// takes longer (ReplyTime), so that nothing is sent again or given up
// while the device may still be serving it. A write (command block, apply,
// clock, update trigger) never goes next to another request: it leaves
// when nothing waits, and while it waits nothing else goes, so that it
// reaches the device once and at the time it was built.
//
// A plain class: the panel hands it the requests waiting and its clock.
class SendRule
{
public:
    // Requests waiting for their reply at most.
    static constexpr int MaxWaiting = 2;
    // Time a request of a prompt device is given to be answered.
    static constexpr qint64 AnswerTimeMs = ReplyTime::FloorMs;
    // Time after which a request is no longer waited for.
    static constexpr qint64 LostAfterMs = 10000;

    qint64 answerTimeMs = AnswerTimeMs;
    qint64 lostAfterMs = LostAfterMs;
    // What the device takes longer to answer than a prompt one (its time
    // to answer above ReplyTime::FloorMs).
    qint64 slowerByMs = 0;
    // A request is not given up sooner than this (a device not yet
    // measured may be a slow one).
    qint64 keptAtLeastMs = 0;

    // Silence for which a device is waited for beyond a prompt one: the
    // same multiple of what it takes longer as a prompt device's lost-after
    // time is of its time to answer. Its query ticks count towards the
    // timeout only after it.
    qint64 extraSilenceMs() const { return slowerByMs * LostAfterMs / AnswerTimeMs; }
    // The times with the device's own added.
    qint64 deviceAnswerTimeMs() const { return answerTimeMs + slowerByMs; }
    qint64 deviceLostAfterMs() const { return qMax(keptAtLeastMs, lostAfterMs + extraSilenceMs()); }

    enum class Decision {
        Send, // a new request goes out at this tick
        Hold, // the device is still answering: nothing new
    };

    // Gives up the requests waiting for longer than the device's lost-after
    // time, then decides for a request that is a write or a read.
    Decision atTick(OutstandingRequests &waiting, qint64 nowMs, bool write = false) const;
};

#endif

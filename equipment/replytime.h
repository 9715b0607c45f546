#ifndef REPLYTIME_H
#define REPLYTIME_H

#include <QtGlobal>

// How long one device takes to answer, and so the time a request of its
// link is given to be answered.
//
// Behind GPRS, a satellite or a busy serial gateway a device serving one
// request at a time takes from a fraction of a second to 15 s per reply.
// A fixed time to answer either sends a second copy of every request to
// such a device (and a write twice) or leaves a lost request unnoticed for
// long on a prompt one. The time follows the device instead, the way a
// TCP retransmission timer follows its path: a smoothed round trip and its
// mean deviation (gains 1/8 and 1/4), the time to answer being the
// smoothed round trip plus four deviations (at least JitterMs), never
// under FloorMs nor over CeilingMs.
//
// Only the replies that say how long the device took are measured: the
// panel hands in the reply to a request that was alone at the device (a
// request sent while another waits also waits for that one), and that
// came on its own (a reply that comes in one segment with the next one
// was held back on the way, not by the device).
//
// The measure stays for the panel's life: a new connection goes to the
// same device the same way. Before the first reply there is nothing to
// follow: the time to answer is the floor (a read may be asked again once),
// but nothing is given up nor counted as silent before the slowest device
// served would have answered (FirstReplyMs).
//
// A plain class: the panel hands it each round trip measured.
class ReplyTime
{
public:
    // The time to answer at least: a prompt device, and the seconds a lost
    // request is waited for before another goes.
    static constexpr qint64 FloorMs = 4000;
    // ... at most: the slowest devices served take 15 s per reply, and a
    // request may have one other before it at the device.
    static constexpr qint64 CeilingMs = 30000;
    // Margin over four deviations: the event loops of a busy plant and the
    // links themselves jitter by up to a second, and a time to answer just
    // at the round trip would send the reads of a steady slow device twice.
    static constexpr qint64 JitterMs = 1000;
    // Silence waited for before a device not yet measured counts as
    // silent: the first reply of the slowest device served.
    static constexpr qint64 FirstReplyMs = 15000;
    // A figure is live for LiveFactor replies plus LiveMarginMs after its
    // own: the cycle reads the measures every third request, and a write
    // or a forced read may come between.
    static constexpr qint64 LiveFactor = 4;
    static constexpr qint64 LiveMarginMs = 2000;

    // A reply came `ms` after its request.
    void sample(qint64 ms);

    bool measured() const { return samples > 0; }
    qint64 smoothedMs() const { return srttMs; }
    qint64 deviationMs() const { return rttvarMs; }
    // The time a request of this device is given to be answered.
    qint64 answerTimeMs() const;
    // What a reply takes, deviation included: the measure of the figures' age.
    qint64 perReplyMs() const { return srttMs + rttvarMs; }
    // Before the first reply a request is not given up sooner than the
    // first reply of the slowest device and the copy sent behind it take:
    // a request given up while the device still holds it would be
    // followed by another, and they would pile up at a slow device.
    qint64 keptAtLeastMs() const { return measured() ? 0 : 2 * FirstReplyMs; }
    // The silence a device is waited for beyond a prompt one.
    qint64 silenceWaitedMs(qint64 promptExtraMs) const
    {
        return measured() ? promptExtraMs : FirstReplyMs;
    }

private:
    qint64 srttMs = 0;
    qint64 rttvarMs = 0;
    int samples = 0;
};

#endif

#include "outstandingrequests.h"

void OutstandingRequests::clear()
{
    count = 0;
    last = 0;
}

quint16 OutstandingRequests::nextId() const
{
    return last == 0xFFFF ? 1 : quint16(last + 1);
}

void OutstandingRequests::sent(quint16 id, int state, int expectedSize, qint64 sentAtMs)
{
    const int known = find(id);
    if (known >= 0)
        forget(known); // an id come round again replaces its old request
    if (count == Capacity)
        forget(0);
    requests[count++] = Request{id, state, expectedSize, sentAtMs};
    last = id;
}

int OutstandingRequests::find(quint16 id) const
{
    for (int i = 0; i < count; ++i)
        if (requests[i].id == id)
            return i;
    return -1;
}

bool OutstandingRequests::isWaiting(quint16 id) const
{
    return id != 0 && find(id) >= 0;
}

void OutstandingRequests::forgetSentBefore(qint64 ms)
{
    while (count > 0 && requests[0].sentAtMs < ms)
        forget(0);
}

void OutstandingRequests::forget(int index)
{
    for (int i = index + 1; i < count; ++i)
        requests[i - 1] = requests[i];
    --count;
}

ReplyJudgement OutstandingRequests::judge(const quint8 *frame, int size, int currentState,
                                          int currentExpected)
{
    ReplyJudgement j;
    j.requestState = currentState;
    j.expectedSize = currentExpected;
    const bool exception = size >= 8 && (frame[7] & 0x80) != 0;
    const quint16 id = size >= 2 ? quint16((frame[0] << 8) | frame[1]) : 0;

    const int at = id != 0 ? find(id) : -1;
    if (at >= 0) {
        const Request r = requests[at];
        forget(at);
        j.matched = true;
        j.requestState = r.state;
        j.expectedSize = r.expectedSize;
        if (r.state != currentState)
            j.verdict = ReplyVerdict::OtherState;
        else if (exception)
            j.verdict = ReplyVerdict::Exception;
        else
            j.verdict = size == r.expectedSize ? ReplyVerdict::Accepted : ReplyVerdict::WrongSize;
        return j;
    }

    if (exception)
        j.verdict = ReplyVerdict::Exception;
    else
        j.verdict = size == currentExpected ? ReplyVerdict::Accepted : ReplyVerdict::WrongSize;
    if (j.verdict != ReplyVerdict::WrongSize) {
        // The peer does not echo the id: it answered the oldest request of
        // this state still waiting.
        for (int i = 0; i < count; ++i) {
            if (requests[i].state == currentState) {
                forget(i);
                break;
            }
        }
    }
    return j;
}

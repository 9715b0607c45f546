#include "equipment/outstandingrequests.h"

#include "equipment/registermap.h"

void OutstandingRequests::clear()
{
    count = 0;
    last = 0;
    echoes = false;
    matchedAny = false;
    lastMatchedId = 0;
    lastReplyId = -1;
}

// 0 is skipped on wrap-around (65535 is followed by 1) because isWaiting and judge treat it as no
// id.
quint16 OutstandingRequests::nextId() const
{
    return last == 0xFFFF ? 1 : quint16(last + 1);
}

void OutstandingRequests::sent(quint16 id, int state, int expectedSize, qint64 sentAtMs,
                               quint8 function)
{
    const int known = find(id);
    if (known >= 0)
        forget(known); // an id come round again replaces its old request
    if (count == Capacity)
        forget(0);
    requests[count] = Request{id, state, expectedSize, sentAtMs, function, count == 0};
    ++count;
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

bool OutstandingRequests::writeIsWaiting() const
{
    for (int i = 0; i < count; ++i)
        if (requests[i].function == 6 || requests[i].function == 16)
            return true;
    return false;
}

void OutstandingRequests::forgetSentBefore(qint64 ms)
{
    while (count > 0 && requests[0].sentAtMs < ms)
        forget(0);
}

// Closes the gap by shifting, which keeps index 0 the oldest, as sent and forgetSentBefore rely
// on.
void OutstandingRequests::forget(int index)
{
    for (int i = index + 1; i < count; ++i)
        requests[i - 1] = requests[i];
    --count;
}

bool OutstandingRequests::fits(const Request &r, const quint8 *frame, int size)
{
    constexpr int header = RegisterMap::ReplyHeaderBytes;
    // Function 0 switches the check off for that request.
    if (r.function == 0 || size < header)
        return true;
    if (frame[7] != r.function)
        return false;
    // A read reply counts its data bytes; a write reply echoes its request.
    return r.function != 3 || frame[8] == quint8((size - header) & 0xFF);
}

bool OutstandingRequests::ownIdReply(const quint8 *frame, int size, int currentState) const
{
    if (echoes || matchedAny || count != 1 || requests[0].state != currentState)
        return false;
    const Request &r = requests[0];
    if ((frame[7] & 0x80) != 0)
        return size == ExceptionReplyBytes && (r.function == 0 || (frame[7] & 0x7F) == r.function);
    return size == r.expectedSize && fits(r, frame, size);
}

ReplyJudgement OutstandingRequests::judge(const quint8 *frame, int size, int currentState,
                                          int currentExpected)
{
    ReplyJudgement j;
    j.requestState = currentState;
    j.expectedSize = currentExpected;
    const bool exception = size >= 8 && (frame[7] & 0x80) != 0;
    const quint16 id = size >= 2 ? quint16((frame[0] << 8) | frame[1]) : 0;

    if (size < 8)
        return j; // no reply: too short for a function code
    const int at = id != 0 ? find(id) : -1;
    const int previousId = lastReplyId;
    lastReplyId = id;
    if (at >= 0) {
        const Request r = requests[at];
        forget(at);
        if (lastMatchedId != 0 && lastMatchedId != id)
            echoes = true;
        lastMatchedId = id;
        matchedAny = true;
        j.matched = true;
        j.requestState = r.state;
        j.expectedSize = r.expectedSize;
        j.sentAtMs = r.sentAtMs;
        j.sentAlone = r.alone;
        if (r.state != currentState)
            j.verdict = ReplyVerdict::OtherState;
        else if (exception)
            j.verdict = ReplyVerdict::Exception;
        else
            j.verdict = size == r.expectedSize && fits(r, frame, size) ? ReplyVerdict::Accepted
                                                                       : ReplyVerdict::WrongSize;
        return j;
    }
    lastMatchedId = 0;
    const bool sameId = previousId < 0 || previousId == id;
    if (echoes || (!sameId && !ownIdReply(frame, size, currentState))) {
        j.verdict = ReplyVerdict::Unknown;
        return j;
    }

    // The peer does not echo the id: it answered the oldest request of this
    // state still waiting.
    int oldest = -1;
    for (int i = 0; i < count && oldest < 0; ++i) {
        if (requests[i].state == currentState)
            oldest = i;
    }
    if (exception)
        j.verdict = ReplyVerdict::Exception;
    else if (size == currentExpected && (oldest < 0 || fits(requests[oldest], frame, size)))
        j.verdict = ReplyVerdict::Accepted;
    else
        j.verdict = ReplyVerdict::WrongSize;
    if (j.verdict != ReplyVerdict::WrongSize && oldest >= 0) {
        j.sentAtMs = requests[oldest].sentAtMs;
        j.sentAlone = requests[oldest].alone;
        forget(oldest);
    }
    return j;
}

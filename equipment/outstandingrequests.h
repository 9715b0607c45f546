#ifndef OUTSTANDINGREQUESTS_H
#define OUTSTANDINGREQUESTS_H

#include <QtGlobal>

// What becomes of one reply of the Modbus link.
enum class ReplyVerdict {
    Accepted,   // the reply of the current state: store it and move on
    Exception,  // a Modbus exception reply to the current state's request
    WrongSize,  // neither: the poller slows down
    OtherState, // answers a request of another state: never stored
    Unknown,    // the peer echoes ids, and this one names no waiting request
};

struct ReplyJudgement
{
    ReplyVerdict verdict = ReplyVerdict::WrongSize;
    bool matched = false;  // its transaction id named a request still waiting
    int requestState = 0;  // state of that request (the current state when not matched)
    int expectedSize = 0;  // the size the reply was judged against
    // The request it answers (matched, or counted as answered): when it
    // was sent, and whether nothing else waited then. -1 for none.
    qint64 sentAtMs = -1;
    bool sentAlone = false;
};

// The requests of one Modbus TCP connection that still wait for their
// reply, and the judging of each reply against them.
//
// The poller sends at most one request per tick and never waits, so on a
// link whose round trip is longer than the tick interval several requests
// are under way at once, and their replies come back after the cycle has
// moved on. Each request carries its own transaction id (1 for the first
// one of a connection) and is remembered here with its state and the size
// of the reply it expects. A reply whose id names a waiting request answers
// that request: it is taken when that request belongs to the current state
// (whichever of the current state's requests it answers) and dropped when
// it belongs to another state, even when it has the size of the current
// state's reply. Equipment that answers every request with the same id (1
// or 0) gives replies whose id names no waiting request: such a reply is
// judged by its size against the current state alone, when it carries the
// same id as the reply before it (or is the first of the connection). Any
// other reply whose id names no waiting request answers a request given
// up, or is no reply at all, and is dropped; so are all such replies once
// the peer has shown that it echoes the ids (two replies in a row matched
// requests of different ids). The one exception is a peer that numbers its
// replies itself (neither echoed nor constant): while no reply of the
// connection has named a request and exactly one request waits, of the
// current state, a reply that is exactly that request's answer (its size,
// function code and byte count, or a 9-byte exception to its function)
// answers it. A peer that echoes the ids names a request with its first
// reply, and from then on a frame with an id of its own is never taken.
//
// A reply taken as the answer to a request must also have that request's
// function code and, for a read, the byte count of its registers (the low
// 8 bits of twice their number): a frame of the expected size with another
// function or count is no reply to it.
//
// A plain class: no socket, no timer; the panel hands it every request it
// writes and every whole frame that the stream framer cuts out.
class OutstandingRequests
{
public:
    // Requests remembered at most; older ones are forgotten first.
    static constexpr int Capacity = 16;

    // A new connection: nothing waits and the next id is 1.
    void clear();

    // Transaction id of the next request: one more than the last (1 after
    // clear), never 0.
    quint16 nextId() const;
    // Id of the last request sent; 0 before the first.
    quint16 lastId() const { return last; }

    // A request written to the socket at `sentAtMs` (any monotonic clock
    // in milliseconds; the panel's link clock) with function code
    // `function` (3 read, 6 or 16 write; 0 leaves the reply's function
    // code and byte count unchecked).
    void sent(quint16 id, int state, int expectedSize, qint64 sentAtMs = 0, quint8 function = 0);
    // Whether the peer has shown that it echoes the transaction ids.
    bool peerEchoes() const { return echoes; }

    bool isWaiting(quint16 id) const;
    // Whether the last request sent still waits for its reply.
    bool lastIsWaiting() const { return last != 0 && isWaiting(last); }
    int waiting() const { return count; }
    // Send time of the newest request still waiting (0 when none waits).
    qint64 newestSentAt() const { return count ? requests[count - 1].sentAtMs : 0; }
    // Whether a write (function 6 or 16) still waits for its reply.
    bool writeIsWaiting() const;
    // Gives up the requests sent before `ms`: they are not waited for
    // any more, and a late reply to one of them names no waiting request.
    void forgetSentBefore(qint64 ms);

    // Judges one whole reply frame (MBAP header included) arriving while
    // the poller is in `currentState`, whose reply has `currentExpected`
    // bytes; a request that the reply answers stops waiting. The rule:
    //  - its id names a waiting request of another state: OtherState;
    //  - its id names a waiting request of the current state: an
    //    exception reply (function code with bit 7 set) is Exception, a
    //    reply of the size that request expects is Accepted, any other
    //    size WrongSize;
    //  - its id names no waiting request: Unknown once the peer echoes ids
    //    or when the id is not that of the reply before (unless it is the
    //    answer of a peer with ids of its own, above); else Exception,
    //    Accepted (size equal to `currentExpected`; the oldest waiting
    //    request of the current state counts as answered) or WrongSize;
    //  - a reply of the right size with the wrong function code or byte
    //    count is WrongSize.
    ReplyJudgement judge(const quint8 *frame, int size, int currentState, int currentExpected);

private:
    struct Request
    {
        quint16 id = 0;
        int state = 0;
        int expectedSize = 0;
        qint64 sentAtMs = 0;
        quint8 function = 0;
        bool alone = false; // nothing else waited when it was sent
    };
    static bool fits(const Request &r, const quint8 *frame, int size);
    // Whether an unmatched reply with a new id is the answer of a peer that
    // numbers its replies itself.
    bool ownIdReply(const quint8 *frame, int size, int currentState) const;
    static constexpr int ExceptionReplyBytes = 9;
    int find(quint16 id) const;
    void forget(int index);

    Request requests[Capacity];  // oldest first
    int count = 0;
    quint16 last = 0;
    bool echoes = false;
    bool matchedAny = false;   // a reply of this connection named a waiting request
    quint16 lastMatchedId = 0; // id of the previous reply when it matched, else 0
    int lastReplyId = -1;      // id of the previous reply, -1 before the first
};

#endif

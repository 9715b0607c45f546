// The Modbus TCP reply path without a socket. The input is a byte that seeds
// the cut points, a byte giving the number of requests under way and the
// state each belongs to, then the received stream. The stream is fed to the
// framer whole and in pieces cut at pseudo-random points; every frame it
// yields is judged against the requests under way as the panel judges a
// reply, the current state moving on as the bytes of the script say.
//
// The same input then plays rounds of hostile frames (random, or half-right:
// of an expected size, with the right function and byte count, or an honest
// reply with bytes changed), each followed by 60 ticks of the inverter
// cycle against an honest peer, with the panel's send rule and judging; at
// the end every block the cycle stored (those read once per connection
// too) holds the honest peer's registers. Hostile frames come between
// ticks and, once the peer has echoed an id, also while a request waits
// for its reply. A hostile frame that names a request still waiting, or
// carries the id of the reply before it, is made to name none: a peer that
// echoes the ids cannot be told from one that forges them. The same rounds
// are played against an honest peer that numbers its replies itself, with
// hostile frames between ticks only (while its one request waits, a frame
// that is exactly the answer cannot be told from it).

#include "fuzztarget.h"

#include <QHash>
#include <QVector>

#include "equipment/modbusframe.h"
#include "equipment/outstandingrequests.h"
#include "equipment/querycycle.h"
#include "equipment/sendrule.h"

namespace {

struct Run
{
    QVector<QByteArray> frames;
    bool garbled = false;
    qint64 framed = 0;
    int pending = 0;
};

quint16 wordAt(const QByteArray &b, int at)
{
    return quint16((quint8(b[at]) << 8) | quint8(b[at + 1]));
}

void checkFrame(const QByteArray &frame, const QByteArray &stream, bool inStep)
{
    // Never longer than its length field allows, never a header that cannot start a frame.
    FUZZ_CHECK(frame.size() >= 8);
    FUZZ_CHECK(wordAt(frame, 2) == 0);
    const int length = wordAt(frame, 4);
    FUZZ_CHECK(length >= 2 && length <= MbapStreamFramer::MaxLength);
    FUZZ_CHECK(frame.size() == 6 + length);
    FUZZ_CHECK(frame.size() <= MbapStreamFramer::MaxBuffered);
    FUZZ_CHECK(MbapStreamFramer::transactionOf(frame) == wordAt(frame, 0));
    // Until bytes were thrown away, every frame lies in the stream as it
    // came. (After the framer dropped the bytes beyond its buffer, what
    // follows is out of step with the frames.)
    if (inStep)
        FUZZ_CHECK(stream.contains(frame));
}

Run feed(const QByteArray &stream, uint8_t cutSeed, bool whole)
{
    Run run;
    MbapStreamFramer framer;
    quint32 state = cutSeed * 2654435761u + 1;
    int at = 0;
    while (at < stream.size()) {
        int n = stream.size() - at;
        if (!whole) {
            state = state * 1103515245u + 12345u;
            n = qMin(n, 1 + int((state >> 16) % 300));
        }
        framer.append(stream.constData() + at, n);
        at += n;
        FUZZ_CHECK(framer.pending() <= MbapStreamFramer::MaxBuffered);
        run.garbled = framer.takeGarbled() || run.garbled; // bytes beyond the buffer
        QByteArray frame;
        while (framer.takeFrame(&frame)) {
            checkFrame(frame, stream, !run.garbled);
            run.framed += frame.size();
            run.frames.append(frame);
        }
        // What stays is no whole frame.
        FUZZ_CHECK(framer.pending() < MbapStreamFramer::MaxBuffered);
        run.garbled = framer.takeGarbled() || run.garbled;
        FUZZ_CHECK(!framer.takeGarbled());
    }
    run.pending = framer.pending();
    // Nothing is made up: frames and what waits come from the stream.
    FUZZ_CHECK(run.framed + run.pending <= stream.size());
    if (!run.garbled)
        FUZZ_CHECK(run.framed + run.pending == stream.size());
    framer.clear();
    FUZZ_CHECK(framer.pending() == 0 && !framer.takeGarbled());
    return run;
}

// Reply sizes of the reads of eight states (identity, version, measures,
// status, configuration, command status, day power, type block).
const int ReplySizes[8] = {73, 11, 105, 15, 25, 11, 417, 151};

// Replies judged against the requests under way. `script` gives the states of
// the requests, then one byte per frame for the current state.
void judge(const QVector<QByteArray> &frames, kdcfuzz::Input &script)
{
    OutstandingRequests requests;
    requests.clear();
    FUZZ_CHECK(requests.waiting() == 0 && requests.nextId() == 1 && requests.lastId() == 0);
    // The script: the number of requests sent before the stream (at most
    // Capacity + 2, so that old ones are forgotten), then the state of each.
    const int sent = script.byte() % (OutstandingRequests::Capacity + 3);
    bool matchedAny = false;
    int previousId = -1;
    for (int i = 0; i < sent; ++i) {
        const int state = script.byte() % 8;
        const quint16 id = requests.nextId();
        FUZZ_CHECK(id != 0);
        // The size a read of that state expects, as the poller asks it.
        requests.sent(id, state, ReplySizes[state]);
        FUZZ_CHECK(requests.lastId() == id && requests.isWaiting(id) && requests.lastIsWaiting());
        FUZZ_CHECK(requests.waiting() <= OutstandingRequests::Capacity);
    }
    for (const QByteArray &frame : frames) {
        const int current = script.byte() % 8;
        const int expected = ReplySizes[current];
        const quint16 id = MbapStreamFramer::transactionOf(frame);
        const bool wasWaiting = requests.isWaiting(id);
        const int waitingBefore = requests.waiting();
        const quint8 *bytes = reinterpret_cast<const quint8 *>(frame.constData());
        const ReplyJudgement j = requests.judge(bytes, frame.size(), current, expected);
        const bool exception = frame.size() >= 8 && (bytes[7] & 0x80);
        // A reply with a new id that names no request is taken only as the
        // answer of a peer with ids of its own: none of its replies named
        // a request, and it answers the one request waiting.
        if (frame.size() >= 8 && !j.matched && previousId >= 0 && id != previousId
            && (j.verdict == ReplyVerdict::Accepted || j.verdict == ReplyVerdict::Exception))
            FUZZ_CHECK(!matchedAny && waitingBefore == 1);
        if (frame.size() >= 8) {
            matchedAny = matchedAny || j.matched;
            previousId = id;
        }
        FUZZ_CHECK(j.matched == wasWaiting);
        FUZZ_CHECK(requests.waiting() == waitingBefore || requests.waiting() == waitingBefore - 1);
        if (j.matched)
            FUZZ_CHECK(!requests.isWaiting(id) && requests.waiting() == waitingBefore - 1);
        // The request named as answered (its round trip measured) is one
        // that stopped waiting now, and only such a one.
        FUZZ_CHECK((j.sentAtMs >= 0) == (requests.waiting() == waitingBefore - 1));
        FUZZ_CHECK(!j.sentAlone || j.sentAtMs >= 0);
        switch (j.verdict) {
        case ReplyVerdict::Accepted:
            // Stored only as the block of the state that asked for it, and
            // only at the size that state's read gives.
            FUZZ_CHECK(!exception);
            FUZZ_CHECK(frame.size() == j.expectedSize);
            FUZZ_CHECK(!j.matched || j.requestState == current);
            if (!j.matched)
                FUZZ_CHECK(frame.size() == expected);
            break;
        case ReplyVerdict::Exception:
            FUZZ_CHECK(exception);
            FUZZ_CHECK(!j.matched || j.requestState == current);
            break;
        case ReplyVerdict::OtherState:
            FUZZ_CHECK(j.matched && j.requestState != current);
            break;
        case ReplyVerdict::Unknown:
            FUZZ_CHECK(!j.matched);
            break;
        case ReplyVerdict::WrongSize:
            FUZZ_CHECK(!exception);
            FUZZ_CHECK(frame.size() != j.expectedSize);
            FUZZ_CHECK(!j.matched || j.requestState == current);
            break;
        }
    }
}

// The honest peer: a 1.5.0 inverter of 5000 W whose registers never change.
quint16 honestRegister(int reg)
{
    static const char power[] = "005000";
    if (reg >= 80 && reg <= 82)
        return quint16((power[2 * (reg - 80)] << 8) | power[2 * (reg - 80) + 1]);
    if (reg == 8)
        return 0x0040; // takes commands; no type re-read, no self-consumption
    if (reg == 128)
        return 150;
    return quint16(reg * 40503u + 0x1234u);
}

QByteArray honestReply(const QByteArray &request)
{
    const quint16 first = wordAt(request, 8);
    QByteArray r = request.left(8);
    if (quint8(request[7]) == ModbusQueryFrame::ReadHolding) {
        const int n = wordAt(request, 10);
        r[4] = char((3 + 2 * n) >> 8);
        r[5] = char((3 + 2 * n) & 0xFF);
        r.append(char((2 * n) & 0xFF));
        for (int i = 0; i < n; ++i) {
            const quint16 v = honestRegister(first + i);
            r.append(char(v >> 8)).append(char(v & 0xFF));
        }
        return r;
    }
    r = request.left(12); // a write is echoed: register and value or count
    r[4] = 0;
    r[5] = 6;
    return r;
}

struct Cycle;
QByteArray hostileFrame(kdcfuzz::Input &in, const Cycle &c);

// The inverter cycle of a panel on one connection, as the tick and the reply
// handler run it, storing each accepted block under its state.
struct Cycle
{
    QueryProfile profile;
    int state = QUERY_IDENT;
    OutstandingRequests requests;
    MbapStreamFramer framer;
    SendRule rule;
    QHash<int, QByteArray> blocks;     // data bytes of the last accepted reply
    QHash<int, QByteArray> honest;     // what the honest peer answers each state's request
    qint64 now = 0;
    quint16 lastReplyId = 0;
    bool ownIds = false;      // the peer numbers its replies itself
    quint16 peerId = 30001;

    explicit Cycle(bool own = false) : ownIds(own)
    {
        profile.gates.oldModbus = false;
        profile.gates.store(150);
        requests.clear();
    }

    void take(const QByteArray &frame)
    {
        lastReplyId = MbapStreamFramer::transactionOf(frame);
        const int expected = QueryCycle::expectedReplySize(state, profile);
        const ReplyJudgement j = requests.judge(reinterpret_cast<const quint8 *>(frame.constData()),
                                                frame.size(), state, expected);
        if (j.verdict != ReplyVerdict::Accepted)
            return;
        FUZZ_CHECK(frame.size() == expected);
        // Only ever the honest peer's block (checked at once: a block read
        // again later would hide garbage stored in between).
        FUZZ_CHECK(honest.contains(state) && frame.mid(9) == honest.value(state));
        blocks.insert(state, frame.mid(9));
        ReplyFacts facts;
        facts.nominalPowerKnown = true;
        facts.statusRegister8 = honestRegister(8);
        state = QueryCycle::nextState(state, profile, facts);
    }

    void feed(const QByteArray &bytes)
    {
        framer.append(bytes.constData(), bytes.size());
        framer.takeGarbled();
        QByteArray frame;
        while (framer.takeFrame(&frame))
            take(frame);
    }

    // One query tick of 300 ms, answered at once by the honest peer; with
    // `in`, that many hostile frames from it arrive before its reply.
    void tick(kdcfuzz::Input *in = nullptr, int hostile = 0)
    {
        now += 300;
        if (rule.atTick(requests, now) == SendRule::Decision::Hold)
            return;
        static const quint16 none[8] = {};
        ModbusQueryFrame q;
        const quint16 id = requests.nextId();
        if (!QueryCycle::buildRequest(state, profile, none, 0, none, id, &q))
            return;
        requests.sent(id, state, QueryCycle::expectedReplySize(state, profile), now, quint8(q.data()[7]));
        QByteArray reply = honestReply(q.toByteArray());
        if (ownIds) {
            reply[0] = char(peerId >> 8);
            reply[1] = char(peerId & 0xFF);
            peerId = peerId == 0xFFFF ? 1 : quint16(peerId + 1);
        }
        honest.insert(state, reply.mid(9));
        for (int i = 0; in && i < hostile; ++i) {
            // Only a frame that the framer takes whole (bytes it
            // resynchronises on could name the request waiting, which no
            // judging of ids can tell from its reply).
            const QByteArray f = hostileFrame(*in, *this);
            if (f.size() >= 8 && f.size() - 6 <= MbapStreamFramer::MaxLength && quint8(f[2]) == 0
                && quint8(f[3]) == 0)
                feed(f);
        }
        feed(reply);
    }

    // An id that names no waiting request and is not the last reply's.
    quint16 forged(quint16 id) const
    {
        while (requests.isWaiting(id) || id == lastReplyId || id == 0)
            id = quint16(id * 31 + 0x8001);
        return id;
    }
};

// One hostile frame from the input.
QByteArray hostileFrame(kdcfuzz::Input &in, const Cycle &c)
{
    const quint8 kind = in.byte() % 4;
    if (kind == 0) {
        // Garbage: a header no frame starts with, then random bytes.
        QByteArray b = in.bytes(in.byte() % 40);
        return QByteArray("\0\0\xFF\xFF", 4) + b;
    }
    QByteArray f;
    if (kind == 1) {
        // Random data in a frame of a size the cycle expects, with a
        // function and byte count that fit it or not.
        static const int sizes[] = {9, 11, 12, 15, 25, 29, 73, 93, 151, 417};
        const int size = sizes[in.byte() % 10];
        f = in.bytes(size_t(size));
        f.append(QByteArray(size - f.size(), '\x5A'));
        if (in.byte() & 1) {
            f[7] = 3;
            f[8] = char((size - 9) & 0xFF);
        }
    } else if (kind == 2) {
        // The honest reply of the current state's request, bytes changed.
        ModbusQueryFrame q;
        static const quint16 none[8] = {};
        if (!QueryCycle::buildRequest(c.state, c.profile, none, 0, none, 1, &q))
            return QByteArray();
        f = honestReply(q.toByteArray());
        const int changes = 1 + in.byte() % 4;
        for (int i = 0; i < changes; ++i) {
            const int at = 9 + in.byte() % qMax(1, f.size() - 9);
            if (at < f.size())
                f[at] = char(f[at] ^ (in.byte() | 1));
        }
    } else {
        f = QByteArray("\0\0\0\0\0\x03\xFF\x83\x04", 9);
        f[8] = char(in.byte());
    }
    if (f.size() < 8)
        return f;
    const quint16 id = c.forged(in.u16());
    f[0] = char(id >> 8);
    f[1] = char(id & 0xFF);
    f[2] = 0;
    f[3] = 0;
    f[4] = char((f.size() - 6) >> 8);
    f[5] = char((f.size() - 6) & 0xFF);
    return f;
}

void hostileRounds(kdcfuzz::Input &in, bool ownIds)
{
    Cycle c(ownIds);
    c.tick(); // the connection's first reply is the peer's
    // Sixty ticks read every block of the cycle again (at 3 to 5 requests a
    // round) and give a request lost to the hostile frames time to be tried
    // again.
    const int rounds = 1 + in.byte() % 2;
    for (int r = 0; r < rounds; ++r) {
        const int frames = in.byte() % 24;
        for (int i = 0; i < frames; ++i)
            c.feed(hostileFrame(in, c));
        // Whatever garbage still waits in the framer cannot join the
        // honest replies: it is what the hostile peer left of a frame.
        c.framer.clear();
        for (int t = 0; t < 60; ++t)
            c.tick();
    }
    for (auto it = c.blocks.constBegin(); it != c.blocks.constEnd(); ++it) {
        FUZZ_CHECK(c.honest.contains(it.key()));
        FUZZ_CHECK(it.value() == c.honest.value(it.key()));
    }
    // The cycle got past the blocks read once per connection.
    FUZZ_CHECK(c.blocks.contains(QUERY_IDENT) && c.blocks.contains(QUERY_MEASURES));
    if (ownIds)
        return;

    // Hostile frames while a request waits: once the peer echoes ids ...
    const int waitingTicks = in.byte() % 8;
    for (int t = 0; t < waitingTicks; ++t)
        c.tick(&in, in.byte() % 4);
    // ... and right after the connection's first reply, which named its
    // request (the peer has not yet shown that it echoes the ids).
    Cycle fresh;
    fresh.tick();
    fresh.tick(&in, 1 + in.byte() % 3);
    for (int t = 0; t < 20; ++t)
        fresh.tick();
    FUZZ_CHECK(fresh.blocks.contains(QUERY_IDENT) && fresh.blocks.contains(QUERY_MEASURES));
}

} // namespace

void fuzzInit()
{
    kdcfuzz::setBudget(5000, 20);
}

void fuzzOne(const uint8_t *data, size_t size)
{
    kdcfuzz::Input in(data, size);
    const uint8_t cutSeed = in.byte();
    const QByteArray script = in.bytes(in.byte() % 64);
    const QByteArray stream = in.rest();

    const Run whole = feed(stream, cutSeed, true);
    const Run pieces = feed(stream, cutSeed, false);
    // Where the stream keeps to frames, the cut points do not matter.
    if (!whole.garbled && !pieces.garbled) {
        FUZZ_CHECK(whole.frames == pieces.frames);
        FUZZ_CHECK(whole.pending == pieces.pending);
    }
    kdcfuzz::Input states(reinterpret_cast<const uint8_t *>(script.constData()), size_t(script.size()));
    judge(pieces.frames, states);

    kdcfuzz::Input hostile(data, size);
    hostileRounds(hostile, false);
    kdcfuzz::Input ownIds(data, size);
    hostileRounds(ownIds, true);
}

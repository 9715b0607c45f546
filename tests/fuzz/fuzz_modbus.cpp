// The Modbus TCP reply path without a socket. The input is a byte that seeds
// the cut points, a byte giving the number of requests under way and the
// state each belongs to, then the received stream. The stream is fed to the
// framer whole and in pieces cut at pseudo-random points; every frame it
// yields is judged against the requests under way as the panel judges a
// reply, the current state moving on as the bytes of the script say.

#include "fuzztarget.h"

#include <QVector>

#include "modbusframe.h"
#include "outstandingrequests.h"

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
        FUZZ_CHECK(j.matched == wasWaiting);
        FUZZ_CHECK(requests.waiting() == waitingBefore || requests.waiting() == waitingBefore - 1);
        if (j.matched)
            FUZZ_CHECK(!requests.isWaiting(id) && requests.waiting() == waitingBefore - 1);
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
            // Only once the peer has shown that it echoes the ids.
            FUZZ_CHECK(!j.matched && requests.peerEchoes());
            break;
        case ReplyVerdict::WrongSize:
            FUZZ_CHECK(!exception);
            FUZZ_CHECK(frame.size() != j.expectedSize);
            FUZZ_CHECK(!j.matched || j.requestState == current);
            break;
        }
    }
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
}

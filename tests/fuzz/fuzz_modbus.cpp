// The Modbus TCP reply path without a socket. The input is a byte that seeds
// the cut points, then the received stream. The stream is fed to the framer
// whole and in pieces cut at pseudo-random points; every frame it yields is
// judged as the panel judges a reply.

#include "fuzztarget.h"

#include <QVector>

#include "modbusframe.h"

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

} // namespace

void fuzzInit()
{
    kdcfuzz::setBudget(5000, 20);
}

void fuzzOne(const uint8_t *data, size_t size)
{
    kdcfuzz::Input in(data, size);
    const uint8_t cutSeed = in.byte();
    const QByteArray stream = in.rest();

    const Run whole = feed(stream, cutSeed, true);
    const Run pieces = feed(stream, cutSeed, false);
    // Where the stream keeps to frames, the cut points do not matter.
    if (!whole.garbled && !pieces.garbled) {
        FUZZ_CHECK(whole.frames == pieces.frames);
        FUZZ_CHECK(whole.pending == pieces.pending);
    }
}

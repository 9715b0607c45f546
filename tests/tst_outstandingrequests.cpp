// Matching of Modbus replies to the requests still under way on a link:
// which reply is taken, which is dropped as another state's, and how
// equipment that does not echo the transaction id is judged.

#include "testmain.h"

#include "equipment/outstandingrequests.h"
#include "equipment/querycycle.h"

Q_DECLARE_METATYPE(ReplyVerdict)

namespace {

// Expected reply sizes of the states these cases use (1.2.6 inverter).
int sizeOf(int state)
{
    switch (state) {
    case QUERY_IDENT: return 73;
    case QUERY_VERSION: return 11;
    case QUERY_MEASURES: return 89;
    case QUERY_STATUS: return 15;
    case QUERY_CMDSTAT: return 11;
    case QUERY_AUTOC: return 15;
    default: return 12;
    }
}

// A reply frame of `size` bytes carrying transaction `id`.
QByteArray reply(quint16 id, int size, bool exception = false)
{
    QByteArray b(size, '\0');
    if (size >= 2) {
        b[0] = char(id >> 8);
        b[1] = char(id & 0xFF);
    }
    if (size >= 8)
        b[7] = char(exception ? 0x83 : 0x03);
    return b;
}

ReplyJudgement judge(OutstandingRequests &r, const QByteArray &frame, int state)
{
    return r.judge(reinterpret_cast<const quint8 *>(frame.constData()), frame.size(), state,
                   sizeOf(state));
}

// Sends one request per state of `states`, ids 1, 2, ...
void sendAll(OutstandingRequests &r, const QList<int> &states)
{
    for (int s : states)
        r.sent(r.nextId(), s, sizeOf(s));
}

} // namespace

class TestOutstandingRequests : public QObject
{
    Q_OBJECT

private slots:
    void verdicts_data();
    void verdicts();
    void slowLinkTakesTheFirstReplyOfEachState();
    void constantIdPeerRunsOnSize_data();
    void constantIdPeerRunsOnSize();
    void idsCountFromOneAndSkipZero();
    void oldestRequestsAreForgotten();
    void shortFramesAreJudgedBySize();
    void echoingPeerDropsRepliesNoRequestWaitsFor();
    void functionAndByteCountMustFit_data();
    void functionAndByteCountMustFit();
    void ownIdPeer_data();
    void ownIdPeer();
};

// Once two replies in a row matched requests of different ids, a reply
// whose id names no waiting request is no answer of this link: a frame of
// the expected size with a made-up id is no longer stored.
void TestOutstandingRequests::echoingPeerDropsRepliesNoRequestWaitsFor()
{
    OutstandingRequests r;
    sendAll(r, {QUERY_IDENT});
    QCOMPARE(judge(r, reply(77, 73), QUERY_IDENT).verdict, ReplyVerdict::Accepted); // not known yet
    sendAll(r, {QUERY_IDENT, QUERY_VERSION});
    QCOMPARE(judge(r, reply(2, 73), QUERY_IDENT).verdict, ReplyVerdict::Accepted);
    QVERIFY(!r.peerEchoes());
    QCOMPARE(judge(r, reply(3, 11), QUERY_VERSION).verdict, ReplyVerdict::Accepted);
    QVERIFY(r.peerEchoes());
    sendAll(r, {QUERY_MEASURES});
    for (quint16 id : {quint16(0), quint16(1), quint16(99)}) {
        const ReplyJudgement j = judge(r, reply(id, 89), QUERY_MEASURES);
        QCOMPARE(j.verdict, ReplyVerdict::Unknown);
        QVERIFY(!j.matched);
    }
    QVERIFY(r.lastIsWaiting()); // the request still waits for its own reply
    QCOMPARE(judge(r, reply(4, 89), QUERY_MEASURES).verdict, ReplyVerdict::Accepted);
    r.clear();
    QVERIFY(!r.peerEchoes()); // a new connection may be another peer
}

void TestOutstandingRequests::functionAndByteCountMustFit_data()
{
    QTest::addColumn<int>("function"); // of the request
    QTest::addColumn<QByteArray>("head"); // bytes 7 and 8 of the reply
    QTest::addColumn<int>("size");
    QTest::addColumn<ReplyVerdict>("verdict");
    QTest::newRow("read, right") << 3 << QByteArray("\x03\x50", 2) << 89 << ReplyVerdict::Accepted;
    QTest::newRow("read, wrong function") << 3 << QByteArray("\x04\x50", 2) << 89 << ReplyVerdict::WrongSize;
    QTest::newRow("read, wrong count") << 3 << QByteArray("\x03\x4E", 2) << 89 << ReplyVerdict::WrongSize;
    QTest::newRow("day power, count of 408 in 8 bits") << 3 << QByteArray("\x03\x98", 2) << 417
                                                        << ReplyVerdict::Accepted;
    QTest::newRow("write, echoed") << 16 << QByteArray("\x10\x00", 2) << 12 << ReplyVerdict::Accepted;
    QTest::newRow("write, answered as a read") << 16 << QByteArray("\x03\x00", 2) << 12
                                               << ReplyVerdict::WrongSize;
    QTest::newRow("exception") << 16 << QByteArray("\x90\x06", 2) << 9 << ReplyVerdict::Exception;
}

void TestOutstandingRequests::functionAndByteCountMustFit()
{
    QFETCH(int, function);
    QFETCH(QByteArray, head);
    QFETCH(int, size);
    for (const quint16 id : {quint16(1), quint16(0)}) { // matched, and from a peer not echoing
        OutstandingRequests r;
        r.sent(r.nextId(), QUERY_MEASURES, size == 9 ? 12 : size, 0, quint8(function));
        QByteArray frame = reply(id, size, head.at(0) & 0x80);
        frame[7] = head.at(0);
        frame[8] = head.at(1);
        const ReplyJudgement j = r.judge(reinterpret_cast<const quint8 *>(frame.constData()), frame.size(),
                                         QUERY_MEASURES, size == 9 ? 12 : size);
        QTEST(j.verdict, "verdict");
    }
}

void TestOutstandingRequests::verdicts_data()
{
    QTest::addColumn<QList<int>>("sentStates"); // ids 1, 2, ... in this order
    QTest::addColumn<int>("replyId");
    QTest::addColumn<int>("replySize");
    QTest::addColumn<bool>("exception");
    QTest::addColumn<int>("currentState");
    QTest::addColumn<ReplyVerdict>("verdict");
    QTest::addColumn<bool>("matched");
    QTest::addColumn<int>("waitingAfter");

    const int I = QUERY_IDENT, V = QUERY_VERSION, M = QUERY_MEASURES, S = QUERY_STATUS,
              C = QUERY_CMDSTAT, A = QUERY_AUTOC;
    QTest::newRow("reply to the last request")
        << QList<int>{I} << 1 << 73 << false << I << ReplyVerdict::Accepted << true << 0;
    QTest::newRow("reply to an earlier request of the same state")
        << QList<int>{M, M, M} << 1 << 89 << false << M << ReplyVerdict::Accepted << true << 2;
    QTest::newRow("reply to a request of the state before")
        << QList<int>{M, M, S} << 2 << 89 << false << S << ReplyVerdict::OtherState << true << 2;
    QTest::newRow("same-size reply of another state")
        << QList<int>{V, C} << 1 << 11 << false << C << ReplyVerdict::OtherState << true << 1;
    QTest::newRow("same-size reply, status after self-consumption")
        << QList<int>{A, S} << 1 << 15 << false << S << ReplyVerdict::OtherState << true << 1;
    QTest::newRow("matched reply of the wrong size")
        << QList<int>{M} << 1 << 91 << false << M << ReplyVerdict::WrongSize << true << 0;
    QTest::newRow("exception to the current request")
        << QList<int>{M} << 1 << 9 << true << M << ReplyVerdict::Exception << true << 0;
    QTest::newRow("exception to another state's request")
        << QList<int>{M, S} << 1 << 9 << true << S << ReplyVerdict::OtherState << true << 1;
    QTest::newRow("id 0, right size")
        << QList<int>{I, I} << 0 << 73 << false << I << ReplyVerdict::Accepted << false << 1;
    QTest::newRow("id 0, wrong size")
        << QList<int>{I} << 0 << 11 << false << I << ReplyVerdict::WrongSize << false << 1;
    QTest::newRow("unknown id, exception")
        << QList<int>{I} << 77 << 9 << true << I << ReplyVerdict::Exception << false << 0;
    QTest::newRow("id of a request answered already, right size")
        << QList<int>{V} << 9 << 11 << false << V << ReplyVerdict::Accepted << false << 0;
}

void TestOutstandingRequests::verdicts()
{
    QFETCH(QList<int>, sentStates);
    QFETCH(int, replyId);
    QFETCH(int, replySize);
    QFETCH(bool, exception);
    QFETCH(int, currentState);

    OutstandingRequests r;
    sendAll(r, sentStates);
    const ReplyJudgement j = judge(r, reply(quint16(replyId), replySize, exception), currentState);
    QTEST(j.verdict, "verdict");
    QTEST(j.matched, "matched");
    QTEST(r.waiting(), "waitingAfter");
    if (j.matched)
        QCOMPARE(j.requestState, sentStates.at(replyId - 1));
}

void TestOutstandingRequests::slowLinkTakesTheFirstReplyOfEachState()
{
    // A round trip of three ticks: a reply comes in the tick after the
    // fourth request, so every state is asked four times before its first
    // answer is taken; the answers to the three repeats then come in the
    // next state and are dropped, and no answer is taken for another state.
    OutstandingRequests r;
    const QList<int> cycle{QUERY_IDENT, QUERY_VERSION, QUERY_MEASURES, QUERY_STATUS};
    int state = 0;
    QList<int> sentState; // by id
    sentState << 0;
    QList<int> taken;
    int dropped = 0;
    for (int tick = 0; tick < 40 && state < cycle.size(); ++tick) {
        const quint16 id = r.nextId();
        r.sent(id, cycle[state], sizeOf(cycle[state]));
        sentState << cycle[state];
        if (id <= 3)
            continue;
        const quint16 answered = quint16(id - 3);
        const ReplyJudgement j =
            judge(r, reply(answered, sizeOf(sentState[answered])), cycle[state]);
        if (j.verdict == ReplyVerdict::Accepted) {
            taken << cycle[state];
            ++state;
        } else {
            QCOMPARE(j.verdict, ReplyVerdict::OtherState);
            ++dropped;
        }
    }
    QCOMPARE(taken, cycle);
    QCOMPARE(dropped, 3 * (cycle.size() - 1));
}

void TestOutstandingRequests::constantIdPeerRunsOnSize_data()
{
    QTest::addColumn<int>("id");
    QTest::newRow("always 1") << 1;
    QTest::newRow("always 0") << 0;
}

void TestOutstandingRequests::constantIdPeerRunsOnSize()
{
    QFETCH(int, id);
    OutstandingRequests r;
    const QList<int> cycle{QUERY_IDENT, QUERY_VERSION, QUERY_MEASURES, QUERY_STATUS,
                           QUERY_MEASURES, QUERY_STATUS};
    for (int state : cycle) {
        r.sent(r.nextId(), state, sizeOf(state));
        const ReplyJudgement j = judge(r, reply(quint16(id), sizeOf(state)), state);
        QCOMPARE(j.verdict, ReplyVerdict::Accepted);
        QVERIFY(!r.lastIsWaiting());
    }
    // A reply of another size is still refused by its size.
    r.sent(r.nextId(), QUERY_STATUS, sizeOf(QUERY_STATUS));
    QCOMPARE(judge(r, reply(quint16(id), 89), QUERY_STATUS).verdict, ReplyVerdict::WrongSize);
    QVERIFY(r.lastIsWaiting());
}

void TestOutstandingRequests::idsCountFromOneAndSkipZero()
{
    OutstandingRequests r;
    QCOMPARE(r.nextId(), quint16(1));
    QVERIFY(!r.lastIsWaiting());
    r.sent(0xFFFE, QUERY_MEASURES, 89);
    r.sent(r.nextId(), QUERY_MEASURES, 89);
    QCOMPARE(r.lastId(), quint16(0xFFFF));
    QCOMPARE(r.nextId(), quint16(1));
    r.clear();
    QCOMPARE(r.nextId(), quint16(1));
    QCOMPARE(r.waiting(), 0);
}

void TestOutstandingRequests::oldestRequestsAreForgotten()
{
    OutstandingRequests r;
    for (int i = 0; i < OutstandingRequests::Capacity + 1; ++i)
        r.sent(r.nextId(), QUERY_MEASURES, 89);
    QCOMPARE(r.waiting(), OutstandingRequests::Capacity);
    QVERIFY(!r.isWaiting(1));
    QVERIFY(r.isWaiting(2));
    // The forgotten request's reply is judged by its size alone.
    const ReplyJudgement j = judge(r, reply(1, 89), QUERY_MEASURES);
    QVERIFY(!j.matched);
    QCOMPARE(j.verdict, ReplyVerdict::Accepted);
}

void TestOutstandingRequests::shortFramesAreJudgedBySize()
{
    OutstandingRequests r;
    r.sent(r.nextId(), QUERY_IDENT, 73);
    for (int size : {0, 1, 2, 7}) {
        const QByteArray b(size, '\x01');
        const ReplyJudgement j =
            r.judge(reinterpret_cast<const quint8 *>(b.constData()), size, QUERY_IDENT, 73);
        QCOMPARE(j.verdict, ReplyVerdict::WrongSize);
    }
    QVERIFY(r.lastIsWaiting());
}

// A read reply of `registers` registers with its function code and byte
// count, or an exception to a read.
QByteArray readReply(quint16 id, int registers, bool exception = false)
{
    QByteArray b = reply(id, exception ? 9 : 9 + 2 * registers, exception);
    b[8] = exception ? char(6) : char((2 * registers) & 0xFF);
    return b;
}

void TestOutstandingRequests::ownIdPeer_data()
{
    QTest::addColumn<bool>("echoedBefore");  // a reply of the connection named its request
    QTest::addColumn<QList<int>>("waiting"); // states of the requests waiting
    QTest::addColumn<QByteArray>("frame");   // the reply, with an id of its own
    QTest::addColumn<ReplyVerdict>("verdict");

    const QList<int> measures{QUERY_MEASURES};
    QTest::newRow("its answer") << false << measures << readReply(30002, 40) << ReplyVerdict::Accepted;
    QTest::newRow("an exception to it") << false << measures << readReply(30002, 0, true)
                                        << ReplyVerdict::Exception;
    QTest::newRow("another size") << false << measures << readReply(30002, 3) << ReplyVerdict::Unknown;
    QByteArray otherFunction = readReply(30002, 40);
    otherFunction[7] = 4;
    QTest::newRow("another function") << false << measures << otherFunction << ReplyVerdict::Unknown;
    QByteArray otherCount = readReply(30002, 40);
    otherCount[8] = 78;
    QTest::newRow("another byte count") << false << measures << otherCount << ReplyVerdict::Unknown;
    QTest::newRow("two requests waiting") << false << QList<int>{QUERY_MEASURES, QUERY_MEASURES}
                                          << readReply(30002, 40) << ReplyVerdict::Unknown;
    QTest::newRow("the request waiting is another state's") << false << QList<int>{QUERY_STATUS}
                                                            << readReply(30002, 40) << ReplyVerdict::Unknown;
    QTest::newRow("a peer that echoed an id before") << true << measures << readReply(30002, 40)
                                                     << ReplyVerdict::Unknown;
}

// A peer that numbers its replies itself answers each request in order:
// while none of its replies has named a request, exactly one request
// waits and the reply is exactly that request's answer, it is taken.
// Anything less, or a peer that has echoed an id, and it is dropped.
void TestOutstandingRequests::ownIdPeer()
{
    QFETCH(bool, echoedBefore);
    QFETCH(QList<int>, waiting);
    QFETCH(QByteArray, frame);
    QFETCH(ReplyVerdict, verdict);

    OutstandingRequests r;
    // The first reply of the connection, judged by its size.
    r.sent(r.nextId(), QUERY_IDENT, sizeOf(QUERY_IDENT), 0, 3);
    QByteArray first = readReply(echoedBefore ? 1 : 30001, 32);
    QCOMPARE(judge(r, first, QUERY_IDENT).verdict, ReplyVerdict::Accepted);
    QCOMPARE(r.waiting(), 0);
    for (int state : waiting)
        r.sent(r.nextId(), state, sizeOf(state), 0, 3);
    const ReplyJudgement j = judge(r, frame, QUERY_MEASURES);
    QCOMPARE(j.verdict, verdict);
    QVERIFY(!j.matched);
    QCOMPARE(r.waiting(), verdict == ReplyVerdict::Unknown ? waiting.size() : 0);
    if (verdict != ReplyVerdict::Accepted)
        return;
    // And so on, each reply with the peer's next id.
    for (quint16 id = 30003; id < 30008; ++id) {
        r.sent(r.nextId(), QUERY_MEASURES, sizeOf(QUERY_MEASURES), 0, 3);
        QCOMPARE(judge(r, readReply(id, 40), QUERY_MEASURES).verdict, ReplyVerdict::Accepted);
    }
    QVERIFY(!r.peerEchoes());
}

KDC_GUILESS_TEST_MAIN(TestOutstandingRequests)
#include "tst_outstandingrequests.moc"

// The panel's Modbus TCP link and query cycle against a loopback peer:
// the cycle of every kind and firmware, reconnection, timeout, exclusion,
// and the stream faults (split, coalesced, late, refused, wrong size).

#include "testmain.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpSocket>

#include "invbuttonaccess.h"
#include "modbuspeer.h"
#include "panelrig.h"

using panelrig::makePanel;
using panelrig::tick;

namespace {

// Drives an InvButton by hand, one query tick at a time, against a ModbusPeer, and compares the
// requests that reached the peer with the panel's state afterwards. Most tests get their panel
// from connectedPanel(), which returns once both ends are connected or three seconds have passed.
// Faults are switched on in the peer (silent, held, split or oversized replies), while inside()
// gives the tests the panel's private state to read and to overwrite. The registers must be filled
// before the tick that asks for them.
struct Profile
{
    QString type;
    int version;
    bool ixo;
    bool tvo;
    quint16 register8;
};

// Returns null only if the peer can't listen. A connection that doesn't come within three seconds
// still gives a panel, so callers check both the pointer and theServerIsConnected().
std::unique_ptr<InvButton> connectedPanel(ModbusPeer &peer, const QString &type, const QString &plant,
                                          bool ixo = false, bool tvo = false)
{
    if (!peer.hasClient() && !peer.listen())
        return nullptr;
    // The settings key contains the peer's port, so this has to come after listen(), and before
    // makePanel() so that the settings exist when the panel is made.
    panelrig::presetSettings(panelrig::keyOf(QStringLiteral("127.0.0.1"), peer.port(), plant), ixo, tvo);
    auto p = makePanel(peer.port(), type, plant);
    QElapsedTimer t;
    t.start();
    // The panel's side is connected before the peer has taken the
    // connection from its queue: wait for both, as the checks that follow
    // talk through the peer's side.
    while ((!inside(p).theServerIsConnected() || !peer.hasClient()) && t.elapsed() < 3000)
        QTest::qWait(5);
    return p;
}

// Register 128 holds the firmware version as a plain number, 126 for 1.2.6. Register 8 holds bits
// that add reads to the cycle: with 0x100 the profiles expect 3:200:3, with 0x4 they expect
// 3:800:111 and 3:500:204 a second time.
void fillInverter(ModbusPeer &peer, int version, quint16 register8)
{
    peer.setNominalPower("005000");
    peer.registers[128] = quint16(version);
    peer.registers[8] = register8;
}

// The counter lives as long as the process, so each call gives a new name (CYC1, CYC2 and so on).
// As the plant is part of the settings key, no test picks up the settings of another, even if a
// port number comes back.
QString uniquePlant()
{
    static int n = 0;
    return QStringLiteral("CYC%1").arg(++n);
}

// A 1.2.6 inverter of 5000 W, connected.
std::unique_ptr<InvButton> inverter126(ModbusPeer &peer)
{
    fillInverter(peer, 126, 0);
    return connectedPanel(peer, QStringLiteral("1.2.6"), uniquePlant());
}

} // namespace

class TestInvButtonCycle : public QObject
{
    Q_OBJECT

private slots:
    void cycleOfEachProfile_data();
    void cycleOfEachProfile();
    void dotsRiseAndFall();
    void refusedConnectionIsRetriedAfterThreeSeconds();
    void closedConnectionIsReopened();
    void socketErrorTexts_data();
    void socketErrorTexts();
    void tenSilentTicksGiveTimeout();
    void excludedEquipmentIsNotPolled();
    void splitRepliesAreJoined();
    void coalescedRepliesAreTakenApart();
    void burstBeyondTheBufferIsTakenWhole();
    void lateReplyIsNotStoredAsAnotherState();
    void refusedReadIsSkippedAfterThreeExceptions();
    void wrongSizeRaisesTheIntervalUpToOneSecond();
    void forcedDayPowerReadComesEvery600Ticks();
};

// A request is written as function:first register:count, so 3:79:32 reads 32 registers from 79
// with function 3. The lists are in the order of sending and go far enough to show where the cycle
// starts over.
void TestInvButtonCycle::cycleOfEachProfile_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("ixo");
    QTest::addColumn<bool>("tvo");
    QTest::addColumn<int>("register8");
    QTest::addColumn<QStringList>("requests");

    const QString ident = "3:79:32", version = "3:128:1", day = "3:500:204";
    // The old map has no type or day-power read, and its status read 3:6:2 stops at register 7, so
    // the bits of register 8 are not seen here.
    QTest::newRow("old map 1.2.0") << "1.2.0" << 120 << false << false << 0
                                   << QStringList{ident, version, "3:10:31", "3:6:2", "3:10:31", "3:6:2"};
    QTest::newRow("1.2.3") << "1.2.3" << 123 << false << false << 0
                           << QStringList{ident, version, "3:800:111", day, "3:10:40", "3:6:3", "3:10:40"};
    QTest::newRow("1.2.6") << "1.2.6" << 126 << false << false << 0
                           << QStringList{ident, version, "3:800:111", day, "3:10:40", "3:6:3", "3:1000:8", "3:10:40"};
    QTest::newRow("1.3.0") << "1.3.0" << 130 << false << false << 0
                           << QStringList{ident, version, "3:800:111", day, "3:10:42", "3:6:3", "3:1000:8", "3:10:42"};
    // The status read 3:6:3 covers registers 6 to 8, so the panel learns of bit 0x100 only from
    // that reply. The meter read 3:200:3 therefore appears after the next measures and not in the
    // first round.
    QTest::newRow("1.3.3 with meter")
        << "1.3.3" << 133 << false << false << 0x100
        << QStringList{ident, version, "3:800:111", day, "3:10:42", "3:6:3", "3:1000:10", "3:10:42", "3:200:3", "3:6:3"};
    // Bit 0x4 arrives with the first status reply, and the cycle then goes back to the type and
    // day-power reads before it takes the measures again.
    QTest::newRow("1.5.0 type again")
        << "1.5.0" << 150 << false << false << 0x4
        << QStringList{ident, version, "3:800:111", day, "3:10:42", "3:6:3", "3:800:111", day, "3:10:42"};
    QTest::newRow("IXO old map") << "1.0.0" << 100 << true << false << 0
                                 << QStringList{ident, version, "3:800:71", day, "3:10:31", "3:6:2", "3:10:31"};
    // Both IXO rows put 100 in register 128, yet this one reads 111 registers from 800 and the
    // other 71: the type text, not the register, selects the map.
    QTest::newRow("IXO new map with meter")
        << "1.0.4" << 100 << true << false << 0x100
        << QStringList{ident, version, "3:800:111", day, "3:10:40", "3:6:3", "3:10:40", "3:200:3", "3:6:3"};
    QTest::newRow("string box") << "SB_1.0.3" << 0 << false << false << 0
                                << QStringList{"3:20:8", "3:20:8", "3:20:8"};
    // The type is 1.0.0 as in the first IXO row; it is the preset flag that leads to this entirely
    // different cycle of three reads.
    QTest::newRow("TVO") << "1.0.0" << 0 << false << true << 0
                         << QStringList{"3:0:4", "3:11:75", "3:120:9", "3:0:4", "3:11:75"};
}

void TestInvButtonCycle::cycleOfEachProfile()
{
    QFETCH(QString, type);
    QFETCH(int, version);
    QFETCH(bool, ixo);
    QFETCH(bool, tvo);
    QFETCH(int, register8);
    QFETCH(QStringList, requests);

    ModbusPeer peer;
    fillInverter(peer, version, quint16(register8));
    auto p = connectedPanel(peer, type, uniquePlant(), ixo, tvo);
    QVERIFY(p && inside(p).theServerIsConnected());
    QCOMPARE(inside(p).Disconnected_Label()->text(), QStringLiteral("Ready."));
    for (int i = 0; i < requests.size(); ++i)
        QVERIFY2(tick(p.get()), qPrintable(QStringLiteral("no reply at tick %1").arg(i)));
    // Each tick is expected to send one request, so as many ticks as entries must give exactly
    // this list; a surplus or repeated request would show up here.
    QCOMPARE(peer.keys(), requests);
    QCOMPARE(inside(p).theQueryInterval(), 300);
    QCOMPARE(inside(p).theTimeoutCounter(), 0);
    // The first frame after a connection has transaction id 1.
    QCOMPARE(peer.requests.first().bytes.left(7).toHex(' '), QByteArray("00 01 00 00 00 06 ff"));
}

// No peer is needed: an unconnected panel only animates its label. Its timers are stopped so that
// the fourteen direct calls are the only ones to move the counter, which climbs to 6, falls to 0
// and turns again.
void TestInvButtonCycle::dotsRiseAndFall()
{
    InvButton p;
    panelrig::stopTimers(&p);
    QList<int> dots;
    for (int i = 0; i < 14; ++i) {
        QMetaObject::invokeMethod(&p, "SendQuery");
        dots << inside(p).theDotsCounter();
    }
    QCOMPARE(dots, (QList<int>{1, 2, 3, 4, 5, 6, 5, 4, 3, 2, 1, 0, 1, 2}));
    // The last count was 2, hence two dots.
    QCOMPARE(inside(p).Disconnected_Label()->text(), QStringLiteral("Connecting.."));
}

void TestInvButtonCycle::refusedConnectionIsRetriedAfterThreeSeconds()
{
    ModbusPeer peer;
    QVERIFY(peer.listen());
    // Listening once and stopping yields a port number that nobody answers on, and the same number
    // is used again when the peer comes back.
    const quint16 port = peer.port();
    peer.stopListening();

    auto p = makePanel(port, QStringLiteral("1.2.6"), uniquePlant());
    QTRY_COMPARE_WITH_TIMEOUT(inside(p).Disconnected_Label()->text(), QStringLiteral("Starting..."), 3000);
    QElapsedTimer since;
    since.start();
    QCOMPARE(inside(p).theWaitCounter(), 10);
    QVERIFY(inside(p).theReconnectTimer() && inside(p).theReconnectTimer()->isActive());
    QVERIFY(!p->getTheServerIsConnected());

    // The peer is back at once, but the panel must sit out its reconnect timer. The lower bound is
    // 2500 ms and not 3000 because the clock starts only after the polling macro has noticed the
    // label.
    QVERIFY(peer.listen(port));
    QTRY_VERIFY_WITH_TIMEOUT(inside(p).theServerIsConnected(), 6000);
    QVERIFY2(since.elapsed() >= 2500, qPrintable(QString::number(since.elapsed())));
    QCOMPARE(inside(p).Disconnected_Label()->text(), QStringLiteral("Ready."));
    QVERIFY(!inside(p).theReconnectTimer());
}

void TestInvButtonCycle::closedConnectionIsReopened()
{
    ModbusPeer peer;
    auto p = inverter126(peer);
    QVERIFY(p && inside(p).theServerIsConnected());
    QVERIFY(tick(p.get()));
    // One answered tick takes the cycle past the identity, so that the fall back to QUERY_IDENT
    // after the closure can be seen.
    QCOMPARE(inside(p).theQueryStatus(), int(QUERY_VERSION));

    peer.closeClient();
    QTRY_COMPARE_WITH_TIMEOUT(inside(p).Disconnected_Label()->text(), QStringLiteral("Disconnected."), 3000);
    QElapsedTimer since;
    since.start();
    QVERIFY(!inside(p).theServerIsConnected());
    QCOMPARE(inside(p).theQueryStatus(), int(QUERY_IDENT));
    // The stored identity is wiped along with the state, so nothing read from the earlier
    // connection stands in for a new reading.
    QCOMPARE(inside(p).IdentBlock()[1], quint16(0));

    QTRY_VERIFY_WITH_TIMEOUT(inside(p).theServerIsConnected(), 6000);
    QVERIFY2(since.elapsed() >= 2500, qPrintable(QString::number(since.elapsed())));
    // Clearing the list leaves just the first request after the reconnection to compare: the cycle
    // begins again with the identity.
    peer.requests.clear();
    QVERIFY(tick(p.get()));
    QCOMPARE(peer.keys(), QStringList{"3:79:32"});
}

void TestInvButtonCycle::socketErrorTexts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("seen");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("wait");
    // The equipment counts as seen in this row too, yet the label doesn't show the date: a refusal
    // is decided before the last-seen time is looked at, and it has the shorter wait.
    QTest::newRow("refused") << int(QAbstractSocket::ConnectionRefusedError) << true << "Starting..." << 10;
    QTest::newRow("never seen") << int(QAbstractSocket::NetworkError) << false
                                << "Equipment disconnected or faulty connection." << 20;
    QTest::newRow("seen before") << int(QAbstractSocket::RemoteHostClosedError) << true
                                 << "Last seen: 05-03-2024 14:07:09" << 20;
}

// Calls the error slot directly on a panel without a peer. The connected flag is set first, so
// that finding it false afterwards proves that the slot cleared it.
void TestInvButtonCycle::socketErrorTexts()
{
    QFETCH(int, code);
    QFETCH(bool, seen);
    QFETCH(QString, text);
    QFETCH(int, wait);

    InvButton p;
    panelrig::stopTimers(&p);
    inside(p).theLastSeenIsValid() = seen;
    inside(p).theLastSeen() = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9));
    inside(p).theServerIsConnected() = true;
    QMetaObject::invokeMethod(&p, "SocketError", Q_ARG(QAbstractSocket::SocketError,
                                                       QAbstractSocket::SocketError(code)));
    QCOMPARE(inside(p).Disconnected_Label()->text(), text);
    QCOMPARE(inside(p).theWaitCounter(), wait);
    QVERIFY(!inside(p).theServerIsConnected());
    QVERIFY(inside(p).theReconnectTimer() && inside(p).theReconnectTimer()->isActive());
    QCOMPARE(inside(p).theReconnectTimer()->interval(), 3000);

    // The error text stays while the wait runs, then the dots come back.
    for (int i = 0; i < wait; ++i)
        QMetaObject::invokeMethod(&p, "SendQuery");
    // With a wait of 10 the text must survive the tenth call and give way at the eleventh; this
    // check and the next pin that edge from both sides.
    QCOMPARE(inside(p).Disconnected_Label()->text(), text);
    QMetaObject::invokeMethod(&p, "SendQuery");
    QVERIFY(inside(p).Disconnected_Label()->text().startsWith(QStringLiteral("Connecting")));
}

void TestInvButtonCycle::tenSilentTicksGiveTimeout()
{
    ModbusPeer peer;
    auto p = inverter126(peer);
    QVERIFY(p && inside(p).theServerIsConnected());
    QVERIFY(tick(p.get()));
    QVERIFY(tick(p.get()));
    QVERIFY(tick(p.get()));
    // Identity, version and type have been read, so the silence falls in the middle of the cycle
    // and the return to QUERY_IDENT below is a real change.
    QCOMPARE(inside(p).theQueryStatus(), int(QUERY_DAYPOW));

    peer.silent = true;
    const quint64 sentBefore = inside(p).theLinkTally().sent;
    // Nine unanswered ticks must not show the timeout yet; the tenth, after the loop, must.
    for (int i = 1; i < 10; ++i) {
        tick(p.get(), false);
        QVERIFY(inside(p).Disconnected_Label()->text() != QStringLiteral("TIMEOUT"));
    }
    tick(p.get(), false);
    QCOMPARE(inside(p).Disconnected_Label()->text(), QStringLiteral("TIMEOUT"));
    QCOMPARE(inside(p).theInstantPower()->text(), QStringLiteral("P = ----"));
    QCOMPARE(inside(p).theQueryStatus(), int(QUERY_IDENT));
    QVERIFY(!inside(p).theMeasuresAreValid());
    // The request of the first silent tick was still within its time to
    // answer at the nine others: they sent nothing.
    QCOMPARE(inside(p).theLinkTally().sent, sentBefore + 1);

    // The equipment answers again: once the unanswered request is overdue,
    // the next tick asks for the identity. (The silent request is in before
    // the peer answers again, so that it is not answered.)
    QTRY_COMPARE_WITH_TIMEOUT(quint64(peer.requests.size()), inside(p).theLinkTally().sent, 3000);
    peer.silent = false;
    // The list may be emptied only after the wait above, which compares its size with the number
    // of requests sent.
    peer.requests.clear();
    QTest::qWait(int(SendRule::AnswerTimeMs));
    QVERIFY(tick(p.get()));
    QCOMPARE(peer.keys(), QStringList{"3:79:32"});
    QCOMPARE(inside(p).theQueryStatus(), int(QUERY_VERSION));
}

void TestInvButtonCycle::excludedEquipmentIsNotPolled()
{
    ModbusPeer peer;
    // The connection is set up by hand here because connectedPanel() has no parameter for the
    // exclusion, the last argument of presetSettings().
    QVERIFY(peer.listen());
    fillInverter(peer, 126, 0);
    const QString plant = uniquePlant();
    panelrig::presetSettings(panelrig::keyOf(QStringLiteral("127.0.0.1"), peer.port(), plant), false,
                             false, true);
    auto p = makePanel(peer.port(), QStringLiteral("1.2.6"), plant);
    QTRY_VERIFY_WITH_TIMEOUT(inside(p).theServerIsConnected(), 3000);
    QCOMPARE(inside(p).Disconnected_Label()->text(), QStringLiteral("Ready."));
    QVERIFY(!p->getTheEnabledButtonsFlag());
    // The link itself is up, as checked above, but the public getter reports an excluded panel as
    // not connected.
    QVERIFY(!p->getTheServerIsConnected());

    // A plant command reaching it is consumed, not written.
    quint16 block[8];
    std::fill(std::begin(block), std::end(block), quint16(0xFFFF));
    p->SetPwConfig(block);
    p->setTheSendConfigAsSoonAsPossible(true);
    for (int i = 0; i < 5; ++i)
        tick(p.get(), false);
    // Gives a request that was wrongly sent time to reach the peer; without the pause the empty
    // list would prove little.
    QTest::qWait(50);
    QVERIFY(peer.requests.isEmpty());
    QCOMPARE(inside(p).Disconnected_Label()->text(), QStringLiteral("EXCLUDED"));
    QVERIFY(!inside(p).theSendConfigAsSoonAsPossible());
}

void TestInvButtonCycle::splitRepliesAreJoined()
{
    ModbusPeer peer;
    peer.splitReplies = true;
    auto p = inverter126(peer);
    QVERIFY(p && inside(p).theServerIsConnected());
    for (int i = 0; i < 4; ++i)
        QVERIFY(tick(p.get()));
    QCOMPARE(peer.keys(), (QStringList{"3:79:32", "3:128:1", "3:800:111", "3:500:204"}));
    QCOMPARE(inside(p).theQueryStatus(), int(QUERY_MEASURES));
    QCOMPARE(inside(p).theQueryInterval(), 300);
    // The power comes from the text "005000" in the identity reply, so the right number shows that
    // the pieces were joined in order.
    QCOMPARE(inside(p).theNominalPower(), 5000.0);
}

void TestInvButtonCycle::coalescedRepliesAreTakenApart()
{
    ModbusPeer peer;
    peer.holdReplies = true;
    auto p = inverter126(peer);
    QVERIFY(p && inside(p).theServerIsConnected());
    // Two identity requests (the first given no time to answer); both
    // replies come in one segment. The first is taken; the second answers
    // a request of the identity state, which the cycle has left by then,
    // and is dropped.
    inside(p).theSendRule().answerTimeMs = 0;
    // No reply is expected yet: the peer holds it back until the second request is in.
    tick(p.get(), false);
    // With an answer time of zero, a short pause is enough to make the first request overdue;
    // otherwise the next tick would send nothing and there would be no second reply.
    QTest::qWait(20);
    QVERIFY(tick(p.get()));
    QCOMPARE(peer.requests.size(), 2);
    QCOMPARE(inside(p).theQueryStatus(), int(QUERY_VERSION));
    QCOMPARE(inside(p).theNominalPower(), 5000.0);
    QCOMPARE(inside(p).theTimeoutCounter(), 0);
}

void TestInvButtonCycle::burstBeyondTheBufferIsTakenWhole()
{
    ModbusPeer peer;
    auto p = inverter126(peer);
    QVERIFY(p && inside(p).theServerIsConnected());
    QVERIFY(peer.hasClient());
    // Fifteen identity replies (73 bytes each) arrive in one segment, more
    // than the stream buffer holds: every one is framed, none is garbled.
    peer.silent = true;
    // The first request on a new connection has transaction id 1, the id that the hand-made
    // replies carry.
    tick(p.get(), false);
    QByteArray burst;
    for (int i = 0; i < 15; ++i) {
        // The length field 0x43 is 67: unit, function and byte count, then 64 data bytes for 32
        // registers. With the six bytes before it a frame has 73 bytes, and fifteen make 1095.
        QByteArray r = QByteArray::fromHex("000100000043FF0340");
        r.append(QByteArray(64, '\0'));
        burst += r;
    }
    // Guards the premise: if the buffer limit were raised above the burst, the test would no
    // longer exercise an overflow.
    QVERIFY(burst.size() > MbapStreamFramer::MaxBuffered);
    peer.sendRaw(burst);
    // This must stay a reference, as the polling below has to see the counters move.
    const InvButton::LinkTally &tally = inside(p).theLinkTally();
    // How many replies count as accepted or late is left open; what matters is that fifteen whole
    // frames were counted.
    QTRY_COMPARE_WITH_TIMEOUT(tally.accepted + tally.wrongSize + tally.late, quint64(15), 3000);
    QCOMPARE(inside(p).theLinkTally().garbled, quint64(0));
}

void TestInvButtonCycle::lateReplyIsNotStoredAsAnotherState()
{
    ModbusPeer peer;
    auto p = inverter126(peer);
    QVERIFY(p && inside(p).theServerIsConnected());
    QVERIFY(tick(p.get()));
    QCOMPARE(inside(p).theQueryStatus(), int(QUERY_VERSION));

    // The version request goes unanswered for a tick (and is given no time
    // to answer); meanwhile the cycle has moved to a state whose reply has
    // the same size (one register).
    inside(p).theSendRule().answerTimeMs = 0;
    peer.holdReplies = true;
    tick(p.get(), false);
    QTest::qWait(20);
    // The accessor returns a reference, so this moves the panel's own state while the version
    // request is still open.
    inside(p).theQueryStatus() = QUERY_CMDSTAT;
    peer.registers[116] = 0x0F32;
    // This tick's request releases both replies. The older one must be dropped and the newer one
    // taken, which moves the cycle on to the measures.
    QVERIFY(tick(p.get()));
    QCOMPARE(inside(p).theVersion(), quint16(0)); // register 128's reply was not taken
    QCOMPARE(inside(p).theQueryStatus(), int(QUERY_MEASURES));
    // The interval has gone up by one step, from 300 to 400, although the second reply was
    // accepted.
    QCOMPARE(inside(p).theQueryInterval(), 400);
}

void TestInvButtonCycle::refusedReadIsSkippedAfterThreeExceptions()
{
    ModbusPeer peer;
    peer.refusedFirstRegisters.insert(500);
    // Declared outside the block because the panel is destroyed at its end, before the log in its
    // folder is opened.
    QString folder;
    {
        auto p = inverter126(peer);
        QVERIFY(p && inside(p).theServerIsConnected());
        folder = p->getTheInvFolder();
        // Exception 2 to the whole day-power read: the device may take no
        // read that long, so the registers are asked in two parts; the
        // first part refused three times, the cycle goes on without it.
        for (int i = 0; i < 8; ++i)
            QVERIFY(tick(p.get()));
        // Of the 204 registers the first part asks for 125, the most that one Modbus read of this
        // kind may carry. Three opening reads, the refused whole, three refused parts and the
        // measures make up the eight ticks.
        QCOMPARE(peer.keys(), (QStringList{"3:79:32", "3:128:1", "3:800:111", "3:500:204", "3:500:125",
                                           "3:500:125", "3:500:125", "3:10:40"}));
        // An exception is still an answer: it neither counts towards the timeout nor slows the
        // polling.
        QCOMPARE(inside(p).theTimeoutCounter(), 0);
        QCOMPARE(inside(p).theQueryInterval(), 300);
    }
    QFile log(folder + QStringLiteral("/Inv.Log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // Four refusals leave two entries in the log, since repeats are gathered into one entry with
    // their number.
    QCOMPARE(text.count(QStringLiteral("Error MODBUS TCP!")), 2);
    QVERIFY(text.contains(QStringLiteral("Error MODBUS TCP! (repeated 3 times)")));
}

// Each reply is one register longer than asked for, so none is accepted. The interval grows by 100
// a round from 300, reaches 1000 in the seventh and stays there.
void TestInvButtonCycle::wrongSizeRaisesTheIntervalUpToOneSecond()
{
    ModbusPeer peer;
    peer.extraRegisters = 1;
    auto p = inverter126(peer);
    QVERIFY(p && inside(p).theServerIsConnected());
    QList<int> intervals;
    for (int i = 0; i < 9; ++i) {
        const int before = inside(p).theQueryInterval();
        QMetaObject::invokeMethod(p.get(), "SendQuery");
        // The query timer is stopped here and after each wait below, so that no tick of its own
        // slips in between the rounds and raises the interval twice.
        inside(p).theQueryTimer()->stop();
        QElapsedTimer t;
        t.start();
        // Once the interval is at 1000 it can't change any more, so this loop is skipped and the
        // round relies on the short wait after it.
        while (inside(p).theQueryInterval() == before && before < 1000 && t.elapsed() < 2000) {
            QTest::qWait(2);
            inside(p).theQueryTimer()->stop();
        }
        QTest::qWait(5);
        inside(p).theQueryTimer()->stop();
        intervals << inside(p).theQueryInterval();
    }
    QCOMPARE(intervals, (QList<int>{400, 500, 600, 700, 800, 900, 1000, 1000, 1000}));
    // The cycle has not moved: a reply of the wrong size never counts as the identity.
    QCOMPARE(inside(p).theQueryStatus(), int(QUERY_IDENT));
    QVERIFY(inside(p).theTimeoutCounter() >= 9);
}

void TestInvButtonCycle::forcedDayPowerReadComesEvery600Ticks()
{
    ModbusPeer peer;
    auto p = inverter126(peer);
    QVERIFY(p && inside(p).theServerIsConnected());
    for (int i = 0; i < 5; ++i)
        QVERIFY(tick(p.get()));
    // The status read would be next, so the day-power request below can only come from the
    // counters.
    QCOMPARE(inside(p).theQueryStatus(), int(QUERY_STATUS));
    // Sets the counters to the brink instead of running 600 ticks: 120 groups of five, with four
    // ticks of the last one gone.
    inside(p).theGroupCounter() = 120;
    inside(p).theTickCounter() = 4;
    peer.requests.clear();
    QVERIFY(tick(p.get()));
    QCOMPARE(peer.keys(), QStringList{"3:500:204"});
    // The forced read starts the count over at 1, not 0.
    QCOMPARE(inside(p).theGroupCounter(), 1);
    QVERIFY(inside(p).theDayPowerIsFresh());
}

KDC_TEST_MAIN(TestInvButtonCycle)
#include "tst_invbutton_cycle.moc"

// Panels against Modbus TCP servers written elsewhere (pymodbus, libmodbus),
// serving one simulated inverter's registers on loopback: the panel runs
// its query cycle on its own timer and shows the inverter ready with its
// figures, a clock write lands with the PC's time, and a power reduction
// from the commands dialog lands with its block and its apply. A Modbus
// client written elsewhere (mbpoll) reads the simulator as the panel does.
//
// Under CI (CI=true) a missing peer fails the test; elsewhere it skips.

#include "testmain.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

#include "equipment/registermap.h"
#include "invbuttonaccess.h"
#include "modbuspeers.h"
#include "panelrig.h"
#include "powerlimitcommand.h"
#include "simprocess.h"

using namespace modbuspeers;

namespace {

constexpr int kReadyMs = 15000;
constexpr int kWriteMs = 10000;
constexpr int kCommandMs = 20000;

// The local time that a clock write's six registers hold.
QDateTime clockOf(const QList<int> &v)
{
    if (v.size() != 6)
        return QDateTime();
    return QDateTime(QDate(2000 + v[0], v[1], v[2]), QTime(v[3], v[4], v[5]));
}

template <typename Done>
bool waitFor(Done done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QTest::qWait(20);
    return done();
}

} // namespace

class TestRealModbus : public QObject
{
    Q_OBJECT

private slots:
    void panelAgainstPeer_data();
    void panelAgainstPeer();
    void slowPeers();
    void realClientReadsSimulator();
};

void TestRealModbus::panelAgainstPeer_data()
{
    QTest::addColumn<QString>("peer");
    QTest::newRow("pymodbus") << "pymodbus";
    QTest::newRow("libmodbus") << "libmodbus";
}

void TestRealModbus::panelAgainstPeer()
{
    QFETCH(QString, peer);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString image = dir.filePath(QStringLiteral("registers.txt"));
    QVERIFY2(writeImage(image), "the simulator's register image was not written");

    PeerProcess server;
    if (peer == QLatin1String("pymodbus")) {
        REQUIRE_PEER(pythonHas(QStringLiteral("pymodbus.server")),
                     QStringLiteral("pymodbus (python3-pymodbus) is not installed"));
        QVERIFY2(server.start(QStringLiteral(KDC_PYTHON), {kPyServer, QStringLiteral("--image"), image}),
                 "the pymodbus server did not start");
    } else {
        const QString program = QStringLiteral(KDC_LIBMODBUS_SERVER);
        REQUIRE_PEER(!program.isEmpty(), QStringLiteral("libmodbus (libmodbus-dev) was not found"));
        QVERIFY2(server.start(program, {image}), "the libmodbus server did not start");
    }

    QElapsedTimer clock;
    clock.start();
    const QString plant = QStringLiteral("REAL") + peer.toUpper();
    panelrig::presetSettings(panelrig::keyOf(QStringLiteral("127.0.0.1"), server.port, plant), false, false);
    std::unique_ptr<InvButton> p = panelrig::makePanel(server.port, QStringLiteral("1.5.0"), plant);
    inside(p).theQueryTimer()->blockSignals(false);
    inside(p).theQueryTimer()->start(inside(p).theQueryInterval());

    // The whole cycle: identity, measures, status, alarms.
    QTRY_COMPARE_WITH_TIMEOUT(inside(p).theInstantPower()->text(), QStringLiteral("6.0 KW"), kReadyMs);
    QTRY_COMPARE_WITH_TIMEOUT(inside(p).theInstantEnergy()->text(), QStringLiteral("12.3 KWh"), kReadyMs);
    // 6 kW of a nominal 6000 W (registers 80-82 of the identity).
    QTRY_COMPARE_WITH_TIMEOUT(inside(p).theValueOfBar()->text(), QStringLiteral("100.0%"), kReadyMs);
    QVERIFY(p->getTheServerIsConnected());
    QVERIFY(!inside(p).Stamp()->isHidden());
    QVERIFY(!p->theInvIsInAlarm());
    QCOMPARE(inside(p).theLinkTally().wrongSize, quint64(0));
    // The day curve: both peers refuse the 204-register read (more than
    // the Modbus limit) and answer it in two parts.
    const int last = RegisterMap::DayPow::Words - 1;
    QTRY_COMPARE_WITH_TIMEOUT(inside(p).DayPowBlock()[last], daySample(last), kReadyMs);
    for (int i = 0; i < RegisterMap::DayPow::Words; ++i)
        QCOMPARE(inside(p).DayPowBlock()[i], daySample(i));
    const qint64 readyMs = clock.elapsed();

    // The clock: one write of six registers holding the time it was taken at.
    p->SyncWanted();
    QVERIFY2(waitFor([&] { return !server.writesTo(16, 160).isEmpty(); }, kWriteMs), "no clock write");
    QTest::qWait(500);
    const QList<Write> clocks = server.writesTo(16, 160);
    QCOMPARE(clocks.size(), 1);
    const QDateTime held = clockOf(clocks.first().values);
    QVERIFY2(held.isValid(), "the clock write holds no valid time");
    const qint64 off = held.msecsTo(clocks.first().taken);
    QVERIFY2(qAbs(off) <= 2000, qPrintable(QStringLiteral("clock written %1 ms off").arg(off)));
    const qint64 clockMs = clock.elapsed();

    // A power reduction to 50 % from the commands dialog.
    DialogSetup *commands = powerlimit::apply(*p, 50);
    QVERIFY(commands);
    quint16 expected[8];
    commands->GetTheConfig(expected);
    QVERIFY2(waitFor([&] { return powerlimit::ended(commands); }, kCommandMs), "the command did not end");
    QCOMPARE(commands->getTheCommandStatus(), int(CommandStatus::Ok));
    const QList<Write> blocks = server.writesTo(16, 140);
    QCOMPARE(blocks.size(), 1);
    QCOMPARE(blocks.first().values.size(), 8);
    for (int i = 0; i < 8; ++i)
        QCOMPARE(blocks.first().values[i], int(expected[i]));
    QVERIFY(blocks.first().values[0] & 0x0001); // the power limit is given
    QCOMPARE(blocks.first().values[1], 50);
    const QList<Write> applies = server.writesTo(6, 112);
    QCOMPARE(applies.size(), 1);
    QCOMPARE(applies.first().values, QList<int>{50});
    QCOMPARE(server.writes().size(), 3);
    QVERIFY(inside(p).Disconnected_Label()->text() != QStringLiteral("TIMEOUT"));
    qInfo("%s: ready after %lld ms, clock written after %lld ms, command done after %lld ms, "
          "%llu requests, %llu exception replies",
          qPrintable(peer), readyMs, clockMs - readyMs, clock.elapsed() - clockMs,
          inside(p).theLinkTally().sent, inside(p).theLinkTally().exceptions);
}

// Both peers taking 5 s over each reply, one request at a time, each
// with its own panel on its own timer: the clock asked for at once is
// written once with the time it was taken at, a command given once the
// firmware is known ends "Command Ok." with its block and its apply
// written once, never more than two requests wait, and TIMEOUT never
// shows. Bounded to 90 s.
void TestRealModbus::slowPeers()
{
    constexpr int kDelayMs = 5000;
    constexpr qint64 kRunMs = 90000;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString image = dir.filePath(QStringLiteral("registers.txt"));
    QVERIFY2(writeImage(image), "the simulator's register image was not written");
    REQUIRE_PEER(pythonHas(QStringLiteral("pymodbus.server")),
                 QStringLiteral("pymodbus (python3-pymodbus) is not installed"));
    const QString program = QStringLiteral(KDC_LIBMODBUS_SERVER);
    REQUIRE_PEER(!program.isEmpty(), QStringLiteral("libmodbus (libmodbus-dev) was not found"));

    struct Slow
    {
        QString name;
        PeerProcess server;
        std::unique_ptr<InvButton> panel;
        DialogSetup *commands = nullptr;
        qint64 appliedAt = -1, doneAfter = -1;
        int maxWaiting = 0;
        bool timedOut = false;
    };
    Slow slow[2];
    slow[0].name = QStringLiteral("pymodbus");
    QVERIFY2(slow[0].server.start(QStringLiteral(KDC_PYTHON),
                                  {kPyServer, QStringLiteral("--image"), image,
                                   QStringLiteral("--delay-ms"), QString::number(kDelayMs)}),
             "the pymodbus server did not start");
    slow[1].name = QStringLiteral("libmodbus");
    QVERIFY2(slow[1].server.start(program, {image, QString::number(kDelayMs)}),
             "the libmodbus server did not start");
    for (Slow &s : slow) {
        const QString plant = QStringLiteral("SLOWREAL") + s.name.toUpper();
        panelrig::presetSettings(panelrig::keyOf(QStringLiteral("127.0.0.1"), s.server.port, plant),
                                 false, false);
        s.panel = panelrig::makePanel(s.server.port, QStringLiteral("1.5.0"), plant);
        inside(s.panel).theQueryTimer()->blockSignals(false);
        inside(s.panel).theQueryTimer()->start(inside(s.panel).theQueryInterval());
    }

    QElapsedTimer clock;
    clock.start();
    bool clockAsked = false;
    while (clock.elapsed() < kRunMs) {
        QTest::qWait(50);
        const qint64 now = clock.elapsed();
        if (!clockAsked && now >= 1000) {
            clockAsked = true;
            for (Slow &s : slow)
                s.panel->SyncWanted();
        }
        bool allDone = true;
        for (Slow &s : slow) {
            InvButton &p = *s.panel;
            s.maxWaiting = qMax(s.maxWaiting, inside(p).theRequests().waiting());
            s.timedOut = s.timedOut || inside(p).Disconnected_Label()->text() == QStringLiteral("TIMEOUT");
            if (!s.commands && clockAsked && inside(p).theVersion() == 150) {
                s.commands = powerlimit::apply(p, 50);
                QVERIFY(s.commands);
                s.appliedAt = now;
            }
            if (s.commands && s.doneAfter < 0 && powerlimit::ended(s.commands))
                s.doneAfter = now - s.appliedAt;
            allDone = allDone && s.doneAfter >= 0;
        }
        if (allDone)
            break;
    }

    QStringList problems;
    for (Slow &s : slow) {
        auto check = [&](bool ok, const QString &what) {
            if (!ok)
                problems << s.name + QStringLiteral(": ") + what;
        };
        const QList<Write> clocks = s.server.writesTo(16, 160);
        const qint64 off = clocks.isEmpty() ? 0 : clockOf(clocks.first().values).msecsTo(clocks.first().taken);
        const int status = s.commands ? s.commands->getTheCommandStatus() : -1;
        qInfo("%s at %d ms per reply: at most %d waiting, clock written %d times %lld ms off, command "
              "status %d after %lld ms, measured %lld ms, %s",
              qPrintable(s.name), kDelayMs, s.maxWaiting, int(clocks.size()), off, status, s.doneAfter,
              inside(s.panel).theReplyTime().smoothedMs(), s.timedOut ? "TIMEOUT seen" : "no TIMEOUT");
        check(s.maxWaiting <= SendRule::MaxWaiting, QStringLiteral("%1 requests waiting").arg(s.maxWaiting));
        check(!s.timedOut, QStringLiteral("TIMEOUT"));
        check(clocks.size() == 1, QStringLiteral("%1 clock writes").arg(clocks.size()));
        check(qAbs(off) <= 2000, QStringLiteral("clock written %1 ms off").arg(off));
        check(s.doneAfter >= 0 && s.doneAfter <= 6 * kDelayMs + 5000,
              QStringLiteral("command ended after %1 ms").arg(s.doneAfter));
        check(status == CommandStatus::Ok, QStringLiteral("command status %1").arg(status));
        check(s.server.writesTo(16, 140).size() == 1, QStringLiteral("block written %1 times")
                                                          .arg(s.server.writesTo(16, 140).size()));
        check(s.server.writesTo(6, 112).size() == 1, QStringLiteral("apply written %1 times")
                                                         .arg(s.server.writesTo(6, 112).size()));
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

// mbpoll reading blocks of the simulator's inverter: the kind and nominal
// power, measures set through the control interface, the firmware version,
// the command block as it stands before any command.
void TestRealModbus::realClientReadsSimulator()
{
    const QString mbpoll = QStandardPaths::findExecutable(QStringLiteral("mbpoll"));
    REQUIRE_PEER(!mbpoll.isEmpty(), QStringLiteral("mbpoll is not installed"));
    SimProcess sim;
    QVERIFY2(sim.start(R"({"equipment": [{"id": "inv", "version": 150, "ftp": false}]})"),
             "the simulator did not start");
    QVERIFY(sim.command("set inv 24 100 200 300").startsWith("OK"));
    const quint16 port = sim.equipment.value(QStringLiteral("inv")).modbus;
    struct Block
    {
        int first;
        QList<int> values;
    };
    const QList<Block> blocks{
        {79, {0x0033, 0x3030, 0x3530, 0x3030}},              // three phases, "005000" W
        {24, {100, 200, 300}},
        {128, {150}},
        {140, {0x0000, 100, 100, 200, 2, 0xFFFF, 0xFFFF, 100}},
    };
    const QRegularExpression row(QStringLiteral("^\\[(\\d+)\\]:\\s+(-?\\d+)"));
    for (const Block &b : blocks) {
        QProcess client;
        client.setProcessChannelMode(QProcess::MergedChannels);
        client.start(mbpoll, {QStringLiteral("-m"), QStringLiteral("tcp"), QStringLiteral("-a"),
                              QStringLiteral("255"), QStringLiteral("-0"), QStringLiteral("-1"),
                              QStringLiteral("-r"), QString::number(b.first), QStringLiteral("-c"),
                              QString::number(b.values.size()), QStringLiteral("-p"),
                              QString::number(port), QStringLiteral("127.0.0.1")});
        QVERIFY(client.waitForFinished(10000));
        const QString out = QString::fromLatin1(client.readAll());
        QVERIFY2(client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0, qPrintable(out));
        // "[register]: value" lines, values signed.
        QList<int> read;
        for (const QString &line : out.split(QLatin1Char('\n'))) {
            const QRegularExpressionMatch m = row.match(line.trimmed());
            if (m.hasMatch() && m.captured(1).toInt() == b.first + read.size())
                read << (m.captured(2).toInt() & 0xFFFF);
        }
        QVERIFY2(read == b.values, qPrintable(QStringLiteral("from %1: ").arg(b.first) + out));
    }
}

KDC_TEST_MAIN(TestRealModbus)
#include "tst_realmodbus.moc"

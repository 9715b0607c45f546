// How often a panel opens its connection again against devices that drop
// every connection at accept (refuse it, reset it, close it, send garbage
// and close it): listeners of the test's own, the simulator, and libmodbus
// and pymodbus servers. And that a connection gone silent (a half-open path,
// a device that accepts and never answers) is replaced, while a slow device
// that still answers keeps its connection.
//
// The panels run on their own timers; each test watches several devices at
// once for a bounded time.

#include "testmain.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTemporaryDir>

#include <memory>

#include "droppinglistener.h"
#include "equipment/linkrecovery.h"
#include "equipment/paneltimings.h"
#include "invbuttonaccess.h"
#include "modbuspeers.h"
#include "panelrig.h"
#include "simprocess.h"

using namespace modbuspeers;

namespace {

// Long enough for the shortest waits and the first longer one.
constexpr int kWatchMs = 17000;
// A single-shot timer may run up to a twentieth of its interval early.
constexpr double kTimerSlack = 0.94;

std::unique_ptr<InvButton> panelOn(quint16 port, const QString &plant, bool polling = false)
{
    panelrig::presetSettings(panelrig::keyOf(QStringLiteral("127.0.0.1"), port, plant), false, false);
    std::unique_ptr<InvButton> p = panelrig::makePanel(port, QStringLiteral("1.5.0"), plant);
    if (polling) {
        inside(p).theQueryTimer()->blockSignals(false);
        inside(p).theQueryTimer()->start(inside(p).theQueryInterval());
    }
    return p;
}

// What a device saw of a panel's attempts while dropping every one of them:
// their number within kWatchMs, and the shortest waits, the longer one
// after repeated failures.
QString judgeAttempts(const QList<qint64> &at)
{
    const int first = PanelTimings::ReconnectMs;
    // At 0, 3, 6 and 9 s, then 6 s later at 15 s; the next at 27 s.
    const QList<int> waits{first, first, first, 2 * first};
    if (at.size() < 4 || at.size() > 5)
        return QStringLiteral("%1 attempts in %2 ms").arg(at.size()).arg(kWatchMs);
    for (int i = 1; i < at.size(); ++i) {
        const qint64 gap = at[i] - at[i - 1];
        if (gap < kTimerSlack * waits[i - 1])
            return QStringLiteral("attempt %1 came %2 ms after the one before").arg(i + 1).arg(gap);
    }
    return QString();
}

int connectionsOf(SimProcess &sim, const QString &id)
{
    const QByteArray answer = sim.command("state " + id.toUtf8());
    return QJsonDocument::fromJson(answer.mid(3)).object().value(QStringLiteral("connections")).toInt(-1);
}

const char kPlant[] = R"({"clock": "2024-06-12T13:00:00", "equipment": [
    {"id": "resets", "version": 150, "ftp": false, "faults": {"reset_accept": true}},
    {"id": "halfopen", "version": 150, "ftp": false},
    {"id": "slow", "version": 150, "ftp": false, "faults": {"serial": 12000}}
]})";

} // namespace

class TestReconnection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void devicesDroppingEveryConnection();
    void realPeersDroppingEveryConnection();
    void silentConnectionReplaced();

private:
    SimProcess sim;
};

void TestReconnection::initTestCase()
{
    QVERIFY2(sim.start(kPlant), "the simulator did not start");
}

void TestReconnection::devicesDroppingEveryConnection()
{
    struct Device
    {
        const char *name;
        DroppingListener::Mode mode;
        std::unique_ptr<DroppingListener> listener;
        std::unique_ptr<InvButton> panel;
        QList<qint64> failedAt; // refused attempts, seen from the panel
    };
    Device devices[] = {{"refuses", DroppingListener::Refuse, {}, {}, {}},
                        {"resets at accept", DroppingListener::Reset, {}, {}, {}},
                        {"closes at accept", DroppingListener::Close, {}, {}, {}},
                        {"sends garbage and closes", DroppingListener::Garbage, {}, {}, {}}};
    for (Device &d : devices) {
        d.listener = std::make_unique<DroppingListener>(d.mode);
        QVERIFY(d.listener->port);
        d.panel = panelOn(d.listener->port, QStringLiteral("DROP%1").arg(int(d.mode)));
    }
    const SimProcess::Equipment resets = sim.equipment.value(QStringLiteral("resets"));
    const int simBefore = connectionsOf(sim, QStringLiteral("resets"));
    auto simPanel = panelOn(resets.modbus, QStringLiteral("DROPSIM"));

    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < kWatchMs) {
        QTest::qWait(10);
        Device &refused = devices[0];
        if (inside(refused.panel).theReconnectBackoff().failures() > refused.failedAt.size())
            refused.failedAt << refused.listener->clock.elapsed();
    }
    for (Device &d : devices) {
        const QList<qint64> &at = d.mode == DroppingListener::Refuse ? d.failedAt : d.listener->accepts;
        const QString verdict = judgeAttempts(at);
        QVERIFY2(verdict.isEmpty(), qPrintable(QLatin1String(d.name) + QLatin1String(": ") + verdict));
        QVERIFY(!inside(d.panel).theServerIsConnected());
    }
    const int simAttempts = connectionsOf(sim, QStringLiteral("resets")) - simBefore;
    QVERIFY2(simAttempts >= 4 && simAttempts <= 5, qPrintable(QString::number(simAttempts)));
}

void TestReconnection::realPeersDroppingEveryConnection()
{
    const QString libmodbus = QStringLiteral(KDC_LIBMODBUS_SERVER);
    REQUIRE_PEER(!libmodbus.isEmpty(), QStringLiteral("libmodbus (libmodbus-dev) was not found"));
    REQUIRE_PEER(pythonHas(QStringLiteral("pymodbus.server")),
                 QStringLiteral("pymodbus (python3-pymodbus) is not installed"));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString image = dir.filePath(QStringLiteral("registers.txt"));
    QVERIFY2(writeImage(image), "the simulator's register image was not written");

    struct Peer
    {
        QString name;
        QString program;
        QStringList args;
        PeerProcess process;
        std::unique_ptr<InvButton> panel;
    };
    Peer peers[] = {
        {"libmodbus, reset at accept", libmodbus, {image, "reset"}, {}, {}},
        {"libmodbus, closed at accept", libmodbus, {image, "close"}, {}, {}},
        {"pymodbus, reset at accept", KDC_PYTHON, {kPyServer, "--image", image, "--drop", "reset"}, {}, {}},
        {"pymodbus, closed at accept", KDC_PYTHON, {kPyServer, "--image", image, "--drop", "close"}, {}, {}},
    };
    int n = 0;
    for (Peer &peer : peers) {
        QVERIFY2(peer.process.start(peer.program, peer.args), qPrintable(peer.name));
        peer.panel = panelOn(peer.process.port, QStringLiteral("PEER%1").arg(n++));
    }
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < kWatchMs) {
        QTest::qWait(10);
        for (Peer &peer : peers)
            peer.process.accepts(); // noted when seen
    }
    for (Peer &peer : peers) {
        QList<qint64> at = peer.process.accepts();
        // Times from each process's own start: from the first attempt on.
        for (qint64 &t : at)
            t -= at.value(0);
        const QString verdict = judgeAttempts(at);
        QVERIFY2(verdict.isEmpty(), qPrintable(peer.name + QLatin1String(": ") + verdict));
    }
}

void TestReconnection::silentConnectionReplaced()
{
    SimProcess::Equipment halfOpen = sim.equipment.value(QStringLiteral("halfopen"));
    auto live = panelOn(halfOpen.modbus, QStringLiteral("HALFOPEN"), true);
    auto slow = panelOn(sim.equipment.value(QStringLiteral("slow")).modbus, QStringLiteral("SLOW"), true);
    DroppingListener mute(DroppingListener::Mute);
    auto unanswered = panelOn(mute.port, QStringLiteral("MUTE"), true);

    QTRY_VERIFY_WITH_TIMEOUT(inside(live).theMeasuresAreValid(), 10000);
    QCOMPARE(connectionsOf(sim, QStringLiteral("halfopen")), 1);
    // The path drops: the device neither answers nor closes; that
    // connection stays dead when the device is reachable again.
    QVERIFY(sim.command("fault halfopen half_open on").startsWith("OK"));
    QElapsedTimer clock;
    clock.start();
    QTRY_COMPARE_WITH_TIMEOUT(inside(live).Disconnected_Label()->text(), QStringLiteral("TIMEOUT"), 10000);
    const qint64 timeoutAt = clock.elapsed();
    QTest::qWait(2000);
    QVERIFY(sim.command("fault halfopen half_open off").startsWith("OK"));

    // Kept while TIMEOUT has lasted less than its time ...
    while (clock.elapsed() < timeoutAt + SilentLinkRule::GiveUpAfterMs - 1000) {
        QTest::qWait(100);
        QVERIFY(inside(live).theServerIsConnected());
    }
    QCOMPARE(connectionsOf(sim, QStringLiteral("halfopen")), 1);
    // ... then closed, and opened again after the reconnection wait.
    QTRY_COMPARE_WITH_TIMEOUT(connectionsOf(sim, QStringLiteral("halfopen")), 2,
                              10000);
    QVERIFY(clock.elapsed() >= timeoutAt + SilentLinkRule::GiveUpAfterMs + kTimerSlack * PanelTimings::ReconnectMs);
    QTRY_VERIFY_WITH_TIMEOUT(inside(live).theMeasuresAreValid(), 10000);
    QVERIFY(inside(live).Disconnected_Label()->text() != QStringLiteral("TIMEOUT"));

    // A device that accepts and never says a word: replaced likewise, once
    // TIMEOUT has shown (later than on a device measured prompt: a first
    // reply is waited for longer) and lasted its time.
    QTRY_COMPARE_WITH_TIMEOUT(mute.accepts.size(), 2, 30000);
    QVERIFY(mute.accepts[1] - mute.accepts[0] >= SilentLinkRule::GiveUpAfterMs);
    // A device taking 12 s per reply still sends: its connection stays.
    QCOMPARE(connectionsOf(sim, QStringLiteral("slow")), 1);
    QVERIFY(inside(slow).theServerIsConnected());
    const auto &tally = inside(slow).theLinkTally();
    QVERIFY(tally.accepted + tally.late + tally.exceptions > 0);
}

KDC_TEST_MAIN(TestReconnection)
#include "tst_reconnection.moc"

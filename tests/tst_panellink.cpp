// The panel's Modbus link against peers that a plain fast equipment does
// not show: replies that take longer than the query interval (several
// requests under way at once), equipment that answers every request with
// the same transaction id, a late reply of another state that has the size
// of the current state's reply. Each peer runs against its own panel, all
// at once, on the panel's own query timer.

#include "testmain.h"

#include <QElapsedTimer>
#include <QLabel>

#include <memory>

#include "invbuttonaccess.h"
#include "modbuspeer.h"
#include "panelrig.h"
#include "simprocess.h"

namespace {

// Marker values of the first register of each block, so that a block
// stored from another state's reply shows.
constexpr quint16 kStatusMark = 0x0404;   // register 6
constexpr quint16 kMeasuresMark = 0x0111; // register 10
constexpr quint16 kAutocMark = 0x0C0C;    // register 200
constexpr quint16 kDayPowMark = 0x0505;   // register 500
constexpr quint16 kInvTypMark = 0x0008;   // register 800
constexpr quint16 kAlarmsMark = 0x0A0A;   // register 1000

const QString kIdent = "3:79:32", kVersion = "3:128:1", kDay = "3:500:204";

struct Spec
{
    const char *name;
    const char *type;
    int version;
    quint16 register8;
    int delayMs;           // each reply on its own, requests overlapping
    QSet<int> delayedOnly; // when not empty, only these requests are delayed
    int replyId;           // -1: echoed
    QStringList cycle;     // requests of the profile, repeats collapsed
    bool retryAtOnce = false; // a second request goes out while the first waits
};

struct Case : Spec
{
    explicit Case(const Spec &s) : Spec(s) {}
    std::unique_ptr<ModbusPeer> peer;
    std::unique_ptr<InvButton> panel;
    QString fault;         // first block found holding another state's data
    bool timedOut = false;
    qint64 doneAfter = -1; // ms until the whole cycle was seen
    quint64 lateWhenDone = 0;
};

QStringList collapsed(const QStringList &keys)
{
    QStringList out;
    for (const QString &k : keys)
        if (out.isEmpty() || out.last() != k)
            out << k;
    return out;
}

// Whether each block holds nothing yet or its own marker.
QString wrongBlock(InvButton &p, int version)
{
    if (inside(p).StatusBlock()[0] != 0 && inside(p).StatusBlock()[0] != kStatusMark)
        return QStringLiteral("status block holds %1").arg(inside(p).StatusBlock()[0], 4, 16);
    if (inside(p).MeasuresBlock()[0] != 0 && inside(p).MeasuresBlock()[0] != kMeasuresMark)
        return QStringLiteral("measures block holds %1").arg(inside(p).MeasuresBlock()[0], 4, 16);
    if (inside(p).AutocBlock()[0] != 0 && inside(p).AutocBlock()[0] != kAutocMark)
        return QStringLiteral("self-consumption block holds %1").arg(inside(p).AutocBlock()[0], 4, 16);
    if (inside(p).DayPowBlock()[0] != 0 && inside(p).DayPowBlock()[0] != kDayPowMark)
        return QStringLiteral("day-power block holds %1").arg(inside(p).DayPowBlock()[0], 4, 16);
    if (inside(p).InvTypBlock()[0] != 0 && inside(p).InvTypBlock()[0] != kInvTypMark)
        return QStringLiteral("type block holds %1").arg(inside(p).InvTypBlock()[0], 4, 16);
    if (inside(p).AlarmsBlock()[0] != 0 && inside(p).AlarmsBlock()[0] != kAlarmsMark)
        return QStringLiteral("alarm block holds %1").arg(inside(p).AlarmsBlock()[0], 4, 16);
    if (inside(p).theVersion() != 0 && inside(p).theVersion() != version)
        return QStringLiteral("version %1").arg(inside(p).theVersion());
    return QString();
}

QStringList gMessages;
QtMessageHandler gPreviousHandler = nullptr;

void keepMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    gMessages << text;
    if (gPreviousHandler)
        gPreviousHandler(type, context, text);
}

QString uniquePlant()
{
    static int n = 0;
    return QStringLiteral("LNK%1").arg(++n);
}

} // namespace

class TestPanelLink : public QObject
{
    Q_OBJECT

private slots:
    void peersOfEveryRoundTrip();
    void simulatedSlowAndPlainEquipment();
};

void TestPanelLink::peersOfEveryRoundTrip()
{
    const QStringList map126{kIdent, kVersion, "3:800:111", kDay, "3:10:40", "3:6:3", "3:1000:8",
                             "3:10:40", "3:6:3"};
    const QStringList map123{kIdent, kVersion, "3:800:111", kDay, "3:10:40", "3:6:3", "3:10:40"};
    const QStringList map120{kIdent, kVersion, "3:10:31", "3:6:2", "3:10:31"};
    // Self-consumption is read from the second measures on, once a status
    // reply has told of the meter.
    const QStringList map133{kIdent,    kVersion,    "3:800:111", kDay,    "3:10:42", "3:6:3",
                             "3:1000:10", "3:10:42", "3:200:3", "3:6:3", "3:1000:10"};

    std::vector<Case> cases;
    cases.emplace_back(Spec{"echoing, fast", "1.2.6", 126, 0, 0, {}, -1, map126});
    cases.emplace_back(Spec{"echoing, 800 ms", "1.2.6", 126, 0, 800, {}, -1, map126});
    cases.emplace_back(Spec{"echoing, 1500 ms", "1.2.3", 123, 0, 1500, {}, -1, map123});
    cases.emplace_back(Spec{"echoing, 2500 ms", "1.2.0", 120, 0, 2500, {}, -1, map120});
    cases.emplace_back(Spec{"constant id 1", "1.2.6", 126, 0, 0, {}, 1, map126});
    cases.emplace_back(Spec{"constant id 0", "1.2.6", 126, 0, 0, {}, 0, map126});
    // The self-consumption and status replies (both 15 bytes) take 700 ms,
    // the others none; the panel gives a request no time before it tries
    // again, so two are under way at once: the self-consumption request
    // goes out twice, and the answer to the second comes while the status
    // request waits.
    cases.emplace_back(Spec{"late same-size reply of another state", "1.3.3", 133, 0x100, 700, {200, 6},
                     -1, map133, true});

    gMessages.clear();
    gPreviousHandler = qInstallMessageHandler(keepMessage);

    for (Case &c : cases) {
        c.peer = std::make_unique<ModbusPeer>();
        ModbusPeer &peer = *c.peer;
        QVERIFY(peer.listen());
        peer.setNominalPower("005000");
        peer.registers[128] = quint16(c.version);
        peer.registers[6] = kStatusMark;
        peer.registers[8] = c.register8;
        peer.registers[10] = kMeasuresMark;
        peer.registers[24] = 100; // 1 kW on phase 1
        peer.registers[200] = kAutocMark;
        peer.registers[500] = kDayPowMark;
        peer.registers[800] = kInvTypMark;
        peer.registers[1000] = kAlarmsMark;
        peer.replyDelayMs = c.delayMs;
        peer.delayedFirstRegisters = c.delayedOnly;
        peer.replyId = c.replyId;
        const QString plant = uniquePlant();
        panelrig::presetSettings(panelrig::keyOf(QStringLiteral("127.0.0.1"), peer.port(), plant),
                                 false, false);
        c.panel = panelrig::makePanel(peer.port(), QString::fromLatin1(c.type), plant);
        if (c.retryAtOnce)
            inside(c.panel).theSendRule().answerTimeMs = 0;
        // The panel runs on its own query timer.
        inside(c.panel).theQueryTimer()->blockSignals(false);
    }

    QElapsedTimer clock;
    clock.start();
    const qint64 limit = 26000;
    bool allDone = false;
    while (!allDone && clock.elapsed() < limit) {
        QTest::qWait(5);
        allDone = true;
        for (Case &c : cases) {
            InvButton &p = *c.panel;
            if (c.fault.isEmpty())
                c.fault = wrongBlock(p, c.version);
            if (inside(p).Disconnected_Label()->text() == QStringLiteral("TIMEOUT"))
                c.timedOut = true;
            if (c.doneAfter < 0) {
                if (collapsed(c.peer->keys()).mid(0, c.cycle.size()) == c.cycle) {
                    c.doneAfter = clock.elapsed();
                    c.lateWhenDone = inside(p).theLinkTally().late;
                }
            }
            allDone = allDone && c.doneAfter >= 0;
        }
    }
    // The late replies still under way arrive; none may be stored.
    QTest::qWait(600);
    qInstallMessageHandler(gPreviousHandler);

    QStringList problems;
    for (Case &c : cases) {
        InvButton &p = *c.panel;
        const QString seen = collapsed(c.peer->keys()).mid(0, c.cycle.size() + 2).join(' ');
        qInfo("%s: whole cycle after %lld ms, interval %d ms, %llu accepted, %llu dropped as "
              "another state's, %llu of the wrong size",
              c.name, c.doneAfter, inside(p).theQueryInterval(), inside(p).theLinkTally().accepted,
              inside(p).theLinkTally().late, inside(p).theLinkTally().wrongSize);
        auto check = [&](bool ok, const QString &what) {
            if (!ok)
                problems << QString::fromLatin1(c.name) + QStringLiteral(": ") + what;
        };
        check(c.doneAfter >= 0, QStringLiteral("cycle stopped; requests: ") + seen);
        check(!c.peer->requests.isEmpty()
                  && c.peer->requests.first().bytes.toHex(' ') == "00 01 00 00 00 06 ff 03 00 4f 00 20",
              QStringLiteral("first frame"));
        check(c.fault.isEmpty(), c.fault);
        check(!c.timedOut, QStringLiteral("TIMEOUT shown"));
        check(inside(p).theLinkTally().wrongSize == 0, QStringLiteral("replies judged of the wrong size"));
        // The figures are live and every block holds its own registers.
        check(inside(p).theMeasuresAreValid() && inside(p).theInstantPower()->text() != QStringLiteral("P = ----"),
              QStringLiteral("no figures"));
        check(inside(p).theNominalPower() == 5000.0, QStringLiteral("nominal power"));
        check(int(inside(p).theVersion()) == c.version, QStringLiteral("version"));
        check(inside(p).MeasuresBlock()[0] == kMeasuresMark, QStringLiteral("measures block"));
        check(inside(p).StatusBlock()[0] == kStatusMark && inside(p).StatusBlock()[2] == c.register8,
              QStringLiteral("status block"));
        if (c.version >= 123) {
            check(inside(p).InvTypBlock()[0] == kInvTypMark, QStringLiteral("type block"));
            check(inside(p).DayPowBlock()[0] == kDayPowMark, QStringLiteral("day-power block"));
        }
        if (c.version >= 126)
            check(inside(p).AlarmsBlock()[0] == kAlarmsMark, QStringLiteral("alarm block"));
        if (c.register8 & 0x100)
            check(inside(p).AutocBlock()[0] == kAutocMark, QStringLiteral("self-consumption block"));
        // A link that answers within the interval loses no reply.
        if (c.delayMs == 0)
            check(inside(p).theLinkTally().late == 0, QStringLiteral("replies dropped"));
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("\n"))));

    // The same-size case did happen: a self-consumption reply came while
    // the status request waited, and was dropped.
    QVERIFY(gMessages.filter(QStringLiteral("Reply to a request of state 15 dropped in state 4")).size() >= 1);
}

void TestPanelLink::simulatedSlowAndPlainEquipment()
{
    // The simulated equipment with its own switches: replies 1300 ms each
    // on their own (pipelined), and replies that always carry id 1.
    SimProcess sim;
    QVERIFY(sim.start(R"({"equipment": [
        {"id": "slow", "version": 123, "ftp": false, "faults": {"lag": 1300}},
        {"id": "plain", "version": 126, "ftp": false, "faults": {"reply_id": 1}}
    ]})"));
    struct Run
    {
        QString id;
        QString type;
        std::unique_ptr<InvButton> panel;
    };
    std::vector<Run> runs;
    runs.push_back({QStringLiteral("slow"), QStringLiteral("1.2.3"), nullptr});
    runs.push_back({QStringLiteral("plain"), QStringLiteral("1.2.6"), nullptr});
    for (Run &r : runs) {
        const quint16 port = sim.equipment.value(r.id).modbus;
        const QString plant = uniquePlant();
        panelrig::presetSettings(panelrig::keyOf(QStringLiteral("127.0.0.1"), port, plant), false, false);
        r.panel = panelrig::makePanel(port, r.type, plant);
        inside(r.panel).theQueryTimer()->blockSignals(false);
    }
    // Done once every state of the cycle has answered: the alarm read
    // (1.2.6) or the second status read (1.2.3) is under way with live
    // measures.
    auto done = [](InvButton &p) {
        return inside(p).theMeasuresAreValid() && inside(p).StatusBlock()[2] != 0
               && inside(p).theLinkTally().accepted >= 7;
    };
    QTRY_VERIFY_WITH_TIMEOUT(done(*runs[0].panel) && done(*runs[1].panel), 20000);
    for (Run &r : runs) {
        InvButton &p = *r.panel;
        qInfo() << r.id << "accepted" << inside(p).theLinkTally().accepted << "dropped" << inside(p).theLinkTally().late
                << "wrong size" << inside(p).theLinkTally().wrongSize << "interval" << inside(p).theQueryInterval();
        QVERIFY(inside(p).Disconnected_Label()->text() != QStringLiteral("TIMEOUT"));
        QCOMPARE(inside(p).theLinkTally().wrongSize, quint64(0));
        QCOMPARE(inside(p).theNominalPower(), 5000.0);
        QVERIFY(inside(p).theInstantPower()->text() != QStringLiteral("P = ----"));
        QCOMPARE(inside(p).theKVPAC(), 100); // the type block was read
    }
    QCOMPARE(int(inside(runs[0].panel).theVersion()), 123);
    QCOMPARE(int(inside(runs[1].panel).theVersion()), 126);
    QCOMPARE(inside(runs[1].panel).theLinkTally().late, quint64(0));
}

KDC_TEST_MAIN(TestPanelLink)
#include "tst_panellink.moc"

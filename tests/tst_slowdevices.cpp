// Panels against simulated devices that serve one request at a time, each
// after a fixed delay (a small device behind a slow radio or GPRS link).
// Every row runs against its own device, all at once, on the panels' own
// query timers: the requests waiting at the device stay bounded, the
// figures shown stay live, a command ends within 20 s with its block and
// its apply written once, and the clock written is the time it left at.
//
// The measured window: 20 s to settle, then 30 s of figures, then the
// command. At 3000 ms per reply one measures read comes every three
// requests (measures, status, alarms), about every 10 s: 30 s hold three
// of them, enough to see a figure grow old; 20 s are the time a command
// is given.

#include "testmain.h"

#include <QCheckBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

#include "dialogs/dialogcommparams.h"
#include "dialogs/dialogsetup.h"
#include "invbuttonaccess.h"
#include "panelrig.h"
#include "powerlimitcommand.h"
#include "simprocess.h"
#include "slowsim.h"

namespace {

using namespace slowsim;

constexpr qint64 kSettleMs = 20000;
constexpr qint64 kFiguresMs = 30000;
constexpr qint64 kCommandMs = 20000;
constexpr qint64 kClockAtMs = 25000;

struct Row
{
    QString id;
    int serviceMs = 0;
    std::unique_ptr<InvButton> panel;
    // figures
    quint64 measuresSeen = 0;
    qint64 measuresAt = -1; // test clock when the last measures reply was taken
    int samples = 0, liveSamples = 0;
    qint64 oldest = 0;      // the oldest figure shown, ms
    // clock and command
    QStringList clockProblems;
    DialogSetup *commands = nullptr;
    qint64 appliedAt = -1, commandDoneAfter = -1;
    int commandStatus = -1;

    qint64 staleAfter() const { return 4 * serviceMs + 2000; }
};

// The clock writes the device took: once, holding the time at which the
// device took it to within 2 s (the time its request left at, not the
// time it was asked for).
QStringList clockWritesOf(const QJsonArray &writes)
{
    QStringList problems;
    int count = 0;
    for (const QJsonValue &w : writes) {
        const QJsonObject o = w.toObject();
        if (o["function"].toInt() != 16 || o["register"].toInt() != ClockBlock::FirstRegister)
            continue;
        ++count;
        const QDateTime held = clockOf(o["values"].toArray());
        const QDateTime taken = QDateTime::fromString(o["time"].toString(), Qt::ISODateWithMs);
        const qint64 off = held.msecsTo(taken);
        if (!held.isValid() || qAbs(off) > 2000)
            problems << QStringLiteral("clock written %1 ms off").arg(off);
    }
    if (count != 1)
        problems << QStringLiteral("%1 clock writes").arg(count);
    return problems;
}

} // namespace

class TestSlowDevices : public QObject
{
    Q_OBJECT

private slots:
    void oneAtATimeDevices();
    void fastAgainIsPolledAsBefore();
};

void TestSlowDevices::oneAtATimeDevices()
{
    const QList<int> delays{300, 800, 1500, 3000};
    SimProcess sim;
    QVERIFY2(sim.start(serialDevices("serial", delays)), "the simulator did not start");

    std::vector<Row> rows;
    for (int ms : delays) {
        Row r;
        r.id = QStringLiteral("serial%1").arg(ms);
        r.serviceMs = ms;
        r.panel = runningPanel(sim, r.id, QStringLiteral("SLOW%1").arg(ms));
        rows.push_back(std::move(r));
    }

    QElapsedTimer clock;
    clock.start();
    bool clockAsked = false, applied = false;
    while (clock.elapsed() < kSettleMs + kFiguresMs + kCommandMs) {
        QTest::qWait(50);
        const qint64 now = clock.elapsed();
        bool allDone = applied;
        for (Row &r : rows) {
            InvButton &p = *r.panel;
            if (inside(p).theLinkTally().measures != r.measuresSeen) {
                r.measuresSeen = inside(p).theLinkTally().measures;
                r.measuresAt = now;
            }
            if (now >= kSettleMs && now < kSettleMs + kFiguresMs) {
                const qint64 age = r.measuresAt < 0 ? now : now - r.measuresAt;
                const bool shown = inside(p).theInstantPower()->text() != QStringLiteral("P = ----");
                ++r.samples;
                if (shown && age <= r.staleAfter())
                    ++r.liveSamples;
                if (shown)
                    r.oldest = qMax(r.oldest, age);
            }
            if (r.commands && r.commandDoneAfter < 0 && powerlimit::ended(r.commands)) {
                r.commandStatus = r.commands->getTheCommandStatus();
                r.commandDoneAfter = now - r.appliedAt;
            }
            allDone = allDone && r.commandDoneAfter >= 0;
        }
        if (!clockAsked && now >= kClockAtMs) {
            clockAsked = true;
            for (Row &r : rows)
                r.panel->SyncWanted();
        }
        if (!applied && now >= kSettleMs + kFiguresMs) {
            applied = true;
            for (Row &r : rows) {
                r.clockProblems = clockWritesOf(simWrites(sim, r.id));
                QVERIFY(simSaysOk(sim, "writes " + r.id + " clear"));
                r.commands = powerlimit::apply(*r.panel, 50);
                QVERIFY(r.commands);
                r.appliedAt = now;
            }
        }
        if (allDone)
            break;
    }

    QStringList problems;
    for (Row &r : rows) {
        const QJsonObject state = simState(sim, r.id);
        const QJsonArray writes = simWrites(sim, r.id);
        int blocks = 0, applies = 0;
        for (const QJsonValue &w : writes) {
            const QJsonObject o = w.toObject();
            blocks += o["function"].toInt() == 16 && o["register"].toInt() == 140;
            applies += o["function"].toInt() == 6 && o["register"].toInt() == 112
                       && o["values"].toArray().first().toInt() == 50;
        }
        const double live = r.samples ? 100.0 * r.liveSamples / r.samples : 0;
        qInfo("%d ms per reply: at most %d requests waiting at the device, %.0f %% live, oldest "
              "figure %lld ms, command status %d after %lld ms (%d block, %d apply writes), "
              "interval %d ms",
              r.serviceMs, state["held_max"].toInt(), live, r.oldest, r.commandStatus,
              r.commandDoneAfter, blocks, applies, inside(r.panel).theQueryInterval());
        auto check = [&](bool ok, const QString &what) {
            if (!ok)
                problems << QStringLiteral("%1 ms: ").arg(r.serviceMs) + what;
        };
        check(state["held_max"].toInt() <= 2, QStringLiteral("requests piled up at the device"));
        check(inside(r.panel).Disconnected_Label()->text() != QStringLiteral("TIMEOUT"), QStringLiteral("TIMEOUT"));
        check(live >= 90.0, QStringLiteral("live figures %1 %").arg(live));
        check(r.oldest <= r.staleAfter(), QStringLiteral("a figure %1 ms old").arg(r.oldest));
        check(r.commandDoneAfter >= 0 && r.commandDoneAfter <= kCommandMs,
              QStringLiteral("command not ended in 20 s"));
        check(r.commandStatus == CommandStatus::Ok,
              QStringLiteral("command status %1").arg(r.commandStatus));
        check(blocks == 1 && applies == 1,
              QStringLiteral("%1 block and %2 apply writes").arg(blocks).arg(applies));
        check(state["power_limit"].toInt() == 50, QStringLiteral("power limit not taken"));
        for (const QString &c : r.clockProblems)
            check(false, c);
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

// A device that was slow for a while (a congested link) and answers at
// once again is polled at the interval it had before: the interval that
// followed its round trip comes back down.
void TestSlowDevices::fastAgainIsPolledAsBefore()
{
    const QJsonArray equipment{QJsonObject{{"id", "slowthenfast"},
                                           {"version", 150},
                                           {"ftp", false},
                                           {"faults", QJsonObject{{"serial", 1500}}}}};
    SimProcess sim;
    QVERIFY2(sim.start(QJsonDocument(QJsonObject{{"equipment", equipment}}).toJson()),
             "the simulator did not start");
    const SimProcess::Equipment e = sim.equipment.value(QStringLiteral("slowthenfast"));
    panelrig::presetSettings(panelrig::keyOf(e.address, e.modbus, "SLOWFAST"), false, false);
    std::unique_ptr<InvButton> panel = panelrig::makePanel(e.modbus, e.type, "SLOWFAST");
    inside(panel).theQueryTimer()->blockSignals(false);
    inside(panel).theQueryTimer()->start(inside(panel).theQueryInterval());

    QTRY_VERIFY_WITH_TIMEOUT(inside(panel).theQueryInterval() >= 800, 15000);
    QVERIFY(simSaysOk(sim, QStringLiteral("fault slowthenfast serial 0")));
    QTRY_COMPARE_WITH_TIMEOUT(inside(panel).theQueryInterval(), 300, 15000);
    const quint64 sent = inside(panel).theLinkTally().sent;
    QTest::qWait(3000);
    QVERIFY2(inside(panel).theLinkTally().sent - sent >= 8,
             qPrintable(QStringLiteral("%1 requests in 3 s").arg(inside(panel).theLinkTally().sent - sent)));
    QCOMPARE(inside(panel).Disconnected_Label()->text() == QStringLiteral("TIMEOUT"), false);
}

KDC_TEST_MAIN(TestSlowDevices)
#include "tst_slowdevices.moc"

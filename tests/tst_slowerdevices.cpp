// Devices slower than a prompt device's time to answer (5 to 15 s per
// reply, one request at a time, a small device behind GPRS, a satellite or
// a busy serial gateway), and a prompt device slow for a while, each on a
// panel running on its own timer against the simulator.

#include "testmain.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>

#include <memory>

#include "equipment/replytime.h"
#include "invbuttonaccess.h"
#include "panelrig.h"
#include "powerlimitcommand.h"
#include "simprocess.h"
#include "slowsim.h"

using namespace slowsim;

namespace {

// One device slower than a prompt one's time to answer, as the test sees it.
struct SlowRow
{
    QString id;
    int serviceMs = 0;
    std::unique_ptr<InvButton> panel;
    quint64 measuresSeen = 0;
    qint64 measuresAt = -1;  // test clock at the last measures reply
    qint64 figuresFrom = -1; // figures watched from then (after the command)
    int samples = 0, liveSamples = 0;
    qint64 oldest = 0;       // the oldest figure shown as live, ms
    qint64 oldestAllowed = 0;
    bool timedOut = false;
    int clockWrites = 0;
    qint64 clockOff = 0;     // device's clock minus the time it took the block, ms
    DialogSetup *commands = nullptr;
    qint64 appliedAt = -1, commandDoneAfter = -1;
    int commandStatus = -1;
};

// The speeds of the devices, ms per reply: KDC_SLOW_SPEEDS ("5000,8000")
// or 5, 8 and 15 s.
QList<int> slowSpeeds()
{
    QList<int> speeds;
    for (const QString &word : qEnvironmentVariable("KDC_SLOW_SPEEDS").split(QLatin1Char(','), Qt::SkipEmptyParts))
        speeds << word.toInt();
    return speeds.isEmpty() ? QList<int>{5000, 8000, 15000} : speeds;
}

} // namespace

class TestSlowerDevices : public QObject
{
    Q_OBJECT

private slots:
    void slowerThanTheFloor();
    void slowForAWhile();
};

// Devices that take 5 to 15 s per reply, one request at a time, each on
// its own panel running on its own timer: the clock is asked for at once,
// a command from the commands dialog once the firmware is known, then the
// figures are watched. No request is asked twice at the device beyond two
// waiting, no write reaches it twice, the clock holds the time it was taken
// at, the command ends "Command Ok." within a bound of its reply time,
// figures shown as live are never older than four replies plus 2 s, and
// TIMEOUT never shows. The run is bounded (KDC_SLOW_RUN_MS, 90 s): a
// device too slow for the command or the figures in that time is checked
// for what it reached. With KDC_SLOW_SPEEDS and a longer KDC_SLOW_RUN_MS it
// measures the table of the speeds (one line per device).
void TestSlowerDevices::slowerThanTheFloor()
{
    const QList<int> speeds = slowSpeeds();
    const qint64 runMs = qEnvironmentVariableIsSet("KDC_SLOW_RUN_MS")
        ? qEnvironmentVariableIntValue("KDC_SLOW_RUN_MS") : 90000;
    SimProcess sim;
    QVERIFY2(sim.start(serialDevices("slow", speeds)), "the simulator did not start");

    std::vector<SlowRow> rows;
    for (int ms : speeds) {
        SlowRow r;
        r.id = QStringLiteral("slow%1").arg(ms);
        r.serviceMs = ms;
        r.panel = runningPanel(sim, r.id, QStringLiteral("SLOWER%1").arg(ms));
        rows.push_back(std::move(r));
    }

    QElapsedTimer clock;
    clock.start();
    bool clockAsked = false;
    while (clock.elapsed() < runMs) {
        QTest::qWait(50);
        const qint64 now = clock.elapsed();
        if (!clockAsked && now >= 1000) {
            clockAsked = true;
            for (SlowRow &r : rows)
                r.panel->SyncWanted();
        }
        for (SlowRow &r : rows) {
            InvButton &p = *r.panel;
            if (inside(p).Disconnected_Label()->text() == QStringLiteral("TIMEOUT"))
                r.timedOut = true;
            if (inside(p).theLinkTally().measures != r.measuresSeen) {
                r.measuresSeen = inside(p).theLinkTally().measures;
                r.measuresAt = now;
            }
            if (!r.commands && clockAsked && inside(p).theVersion() == 150) {
                r.commands = powerlimit::apply(p, 50);
                QVERIFY(r.commands);
                r.appliedAt = now;
            }
            if (r.commands && r.commandDoneAfter < 0 && powerlimit::ended(r.commands)) {
                r.commandStatus = r.commands->getTheCommandStatus();
                r.commandDoneAfter = now - r.appliedAt;
                r.figuresFrom = now;
            }
            if (r.figuresFrom >= 0 && r.measuresAt >= 0) {
                const qint64 age = now - r.measuresAt;
                const bool shown = inside(p).theInstantPower()->text() != QStringLiteral("P = ----");
                const qint64 perReply = qMax<qint64>(inside(p).theReplyTime().perReplyMs(),
                                                     inside(p).theQueryInterval());
                ++r.samples;
                if (shown) {
                    ++r.liveSamples;
                    if (age > r.oldest) {
                        r.oldest = age;
                        r.oldestAllowed = ReplyTime::LiveFactor * perReply + ReplyTime::LiveMarginMs;
                    }
                }
            }
        }
    }

    QStringList problems;
    for (SlowRow &r : rows) {
        const QJsonObject state = simState(sim, r.id);
        const QJsonArray writes = simWrites(sim, r.id);
        int blocks = 0, applies = 0;
        for (const QJsonValue &w : writes) {
            const QJsonObject o = w.toObject();
            blocks += o["function"].toInt() == 16 && o["register"].toInt() == 140;
            applies += o["function"].toInt() == 6 && o["register"].toInt() == 112
                       && o["values"].toArray().first().toInt() == 50;
            if (o["function"].toInt() == 16 && o["register"].toInt() == ClockBlock::FirstRegister) {
                ++r.clockWrites;
                r.clockOff = clockOf(o["values"].toArray())
                                 .msecsTo(QDateTime::fromString(o["time"].toString(), Qt::ISODateWithMs));
            }
        }
        const ReplyTime &t = inside(r.panel).theReplyTime();
        const double live = r.samples ? 100.0 * r.liveSamples / r.samples : -1;
        qInfo("%5d ms per reply: at most %d waiting, %.0f %% live over %d samples, oldest figure "
              "shown %lld ms (allowed %lld), command status %d after %lld ms (%d block, %d apply "
              "writes), %d clock writes %lld ms off, measured %lld+-%lld ms, answer time %lld ms, "
              "%s, interval %d ms",
              r.serviceMs, state["held_max"].toInt(), live, r.samples, r.oldest, r.oldestAllowed,
              r.commandStatus, r.commandDoneAfter, blocks, applies, r.clockWrites, r.clockOff,
              t.smoothedMs(), t.deviationMs(), t.answerTimeMs(), r.timedOut ? "TIMEOUT seen" : "no TIMEOUT",
              inside(r.panel).theQueryInterval());
        auto check = [&](bool ok, const QString &what) {
            if (!ok)
                problems << QStringLiteral("%1 ms: ").arg(r.serviceMs) + what;
        };
        check(state["held_max"].toInt() <= SendRule::MaxWaiting, QStringLiteral("requests piled up at the device"));
        check(!r.timedOut, QStringLiteral("TIMEOUT"));
        check(blocks <= 1 && applies <= 1,
              QStringLiteral("%1 block and %2 apply writes").arg(blocks).arg(applies));
        check(r.clockWrites == 1, QStringLiteral("%1 clock writes").arg(r.clockWrites));
        check(qAbs(r.clockOff) <= 1000 + 1000, QStringLiteral("clock written %1 ms off").arg(r.clockOff));
        check(r.oldest <= r.oldestAllowed + 100, QStringLiteral("a figure %1 ms old shown as live").arg(r.oldest));
        // The command: the request under way, the block, the apply and the
        // result read, each a reply, with room for one more.
        const qint64 commandBound = 6 * qint64(r.serviceMs) + 5000;
        if (r.commandDoneAfter >= 0) {
            check(r.commandDoneAfter <= commandBound,
                  QStringLiteral("command ended after %1 ms").arg(r.commandDoneAfter));
            check(r.commandStatus == CommandStatus::Ok, QStringLiteral("command status %1").arg(r.commandStatus));
            check(blocks == 1 && applies == 1, QStringLiteral("command not written"));
        } else {
            check(r.appliedAt < 0 || runMs - r.appliedAt < commandBound,
                  QStringLiteral("command not ended in %1 ms").arg(runMs - r.appliedAt));
        }
        if (r.samples > 0 && runMs - r.figuresFrom >= 12 * qint64(r.serviceMs))
            check(live >= 60.0, QStringLiteral("live figures %1 %").arg(live));
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

// A prompt device turns slow (5 s per reply, a congested link) for 30 s,
// then prompt again. While it is slow its figures go on being shown only
// as long as they are young enough for the reply time measured, then as
// not available until the next measures reply; the late replies of the
// change raise the interval, never its floor, and once the device is
// prompt again the interval is back at its floor within 40 s; a new
// connection starts from the floor.
void TestSlowerDevices::slowForAWhile()
{
    const QJsonArray equipment{QJsonObject{{"id", "congested"}, {"version", 150}, {"ftp", false}}};
    SimProcess sim;
    QVERIFY2(sim.start(QJsonDocument(QJsonObject{{"equipment", equipment}}).toJson()),
             "the simulator did not start");
    std::unique_ptr<InvButton> panel = runningPanel(sim, QStringLiteral("congested"), QStringLiteral("CONGESTED"));
    InvButton &p = *panel;
    const auto shown = [&] { return inside(p).theInstantPower()->text() != QStringLiteral("P = ----"); };
    QTRY_VERIFY_WITH_TIMEOUT(shown(), 10000);
    QTest::qWait(2000);
    QCOMPARE(inside(p).theQueryInterval(), 300);

    QVERIFY(simSaysOk(sim, QStringLiteral("fault congested serial 5000")));
    QElapsedTimer clock;
    clock.start();
    quint64 measures = inside(p).theLinkTally().measures;
    qint64 measuresAt = 0, oldest = 0, hiddenAt = -1, shownAgainAt = -1;
    int maxInterval = 0;
    while (clock.elapsed() < 30000) {
        QTest::qWait(50);
        const qint64 now = clock.elapsed();
        if (inside(p).theLinkTally().measures != measures) {
            measures = inside(p).theLinkTally().measures;
            measuresAt = now;
        }
        const qint64 perReply = qMax<qint64>(inside(p).theReplyTime().perReplyMs(), inside(p).theQueryInterval());
        if (shown()) {
            oldest = qMax(oldest, now - measuresAt);
            QVERIFY2(now - measuresAt <= ReplyTime::LiveFactor * perReply + ReplyTime::LiveMarginMs + 100,
                     qPrintable(QStringLiteral("a figure %1 ms old shown as live").arg(now - measuresAt)));
            if (hiddenAt >= 0 && shownAgainAt < 0)
                shownAgainAt = now;
        } else if (hiddenAt < 0) {
            hiddenAt = now;
        }
        maxInterval = qMax(maxInterval, inside(p).theQueryInterval());
        QCOMPARE(inside(p).theQueryIntervalFloor(), 300);
        QVERIFY(inside(p).Disconnected_Label()->text() != QStringLiteral("TIMEOUT"));
    }
    qInfo("slow for 30 s: figures not live after %lld ms, live again after %lld ms, oldest shown "
          "%lld ms, interval up to %d ms, %llu late replies",
          hiddenAt, shownAgainAt, oldest, maxInterval, inside(p).theLinkTally().late);
    QVERIFY(hiddenAt >= 0 && hiddenAt <= 5000);
    QVERIFY(shownAgainAt > hiddenAt);
    QVERIFY(maxInterval > 300);

    QVERIFY(simSaysOk(sim, QStringLiteral("fault congested serial 0")));
    clock.restart();
    QTRY_VERIFY_WITH_TIMEOUT(inside(p).theQueryInterval() == 300, 40000);
    qInfo("prompt again: interval at its floor after %lld ms", clock.elapsed());
    QCOMPARE(inside(p).theQueryIntervalFloor(), 300);
    QTRY_VERIFY_WITH_TIMEOUT(shown(), 5000);

    // A connection made again while the interval follows a slow round trip.
    inside(p).theQueryInterval() = 1000;
    inside(p).theQueryTimer()->start(1000);
    p.ForceReconnect();
    QTRY_VERIFY_WITH_TIMEOUT(inside(p).theQueryInterval() == 300, 10000);
}

KDC_TEST_MAIN(TestSlowerDevices)
#include "tst_slowerdevices.moc"

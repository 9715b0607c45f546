// The reconnection wait of an equipment's link (the shortest wait first,
// then growing up to a cap after repeated failures, back to the shortest
// once the equipment answers) and when a silent connection is given up.

#include "testmain.h"

#include "equipment/linkrecovery.h"
#include "equipment/paneltimings.h"

namespace {

// One connection attempt and what came of it.
enum Outcome { Failed, Answered };

} // namespace

class TestLinkRecovery : public QObject
{
    Q_OBJECT

private slots:
    void waits_data();
    void waits();
    void lossReportedTwiceCountsOnce();
    void attemptsPerMinute();
    void silentLink_data();
    void silentLink();
};

void TestLinkRecovery::waits_data()
{
    const int first = PanelTimings::ReconnectMs, cap = ReconnectBackoff::MaxWaitMs;
    QTest::addColumn<QList<int>>("outcomes");
    QTest::addColumn<QList<int>>("waits"); // after each attempt

    QTest::newRow("a few failures: the shortest wait")
        << QList<int>{Failed, Failed, Failed} << QList<int>{first, first, first};
    QTest::newRow("failing for ever: growing to the cap")
        << QList<int>{Failed, Failed, Failed, Failed, Failed, Failed, Failed, Failed, Failed}
        << QList<int>{first, first, first, 2 * first, 4 * first, 8 * first, cap, cap, cap};
    QTest::newRow("an answer: the shortest wait again")
        << QList<int>{Failed, Failed, Failed, Failed, Failed, Answered, Failed}
        << QList<int>{first, first, first, 2 * first, 4 * first, first, first};
    QTest::newRow("answering connections that drop")
        << QList<int>{Answered, Answered, Answered, Answered, Answered}
        << QList<int>{first, first, first, first, first};
}

void TestLinkRecovery::waits()
{
    QFETCH(QList<int>, outcomes);
    QFETCH(QList<int>, waits);
    ReconnectBackoff b;
    QList<int> got;
    for (int o : outcomes) {
        b.attempted();
        if (o == Answered)
            b.answered();
        got << b.waitMs();
    }
    QCOMPARE(got, waits);
}

void TestLinkRecovery::lossReportedTwiceCountsOnce()
{
    // An error and a disconnection of one lost connection ask for the wait
    // twice: the same wait, one failure.
    ReconnectBackoff b;
    for (int i = 0; i < 4; ++i) {
        b.attempted();
        const int wait = b.waitMs();
        QCOMPARE(b.waitMs(), wait);
    }
    QCOMPARE(b.failures(), 4);
    QCOMPARE(b.waitMs(), ReconnectBackoff::waitAfter(4));
}

void TestLinkRecovery::attemptsPerMinute()
{
    // A device failing every attempt at once: never more than 30 attempts
    // in any minute of an hour, and the wait never beyond its cap.
    ReconnectBackoff b;
    QList<qint64> at;
    qint64 now = 0;
    while (now < 3600000) {
        at << now;
        b.attempted();
        const int wait = b.waitMs();
        QVERIFY(wait >= PanelTimings::ReconnectMs && wait <= ReconnectBackoff::MaxWaitMs);
        now += wait;
    }
    int most = 0;
    for (int i = 0, j = 0; i < at.size(); ++i) {
        while (at[i] - at[j] >= 60000)
            ++j;
        most = qMax(most, i - j + 1);
    }
    QVERIFY2(most <= 30, qPrintable(QString::number(most)));
    QVERIFY2(at.size() <= 3600000 / ReconnectBackoff::MaxWaitMs + 10, qPrintable(QString::number(at.size())));
}

void TestLinkRecovery::silentLink_data()
{
    const qint64 give = SilentLinkRule::GiveUpAfterMs;
    // Each tick: time, TIMEOUT shown, a byte received just before it.
    QTest::addColumn<QList<qint64>>("times");
    QTest::addColumn<QList<bool>>("timeout");
    QTest::addColumn<QList<bool>>("byte");
    QTest::addColumn<int>("deadAt"); // index of the first tick that gives up, -1 none

    QTest::newRow("silent: given up after its time")
        << QList<qint64>{1000, 4000, 4000 + give - 1, 4000 + give} << QList<bool>{false, true, true, true}
        << QList<bool>{false, false, false, false} << 3;
    QTest::newRow("a slow device's bytes keep it")
        << QList<qint64>{4000, 20000, 4000 + give, 20000 + give - 1, 20000 + give}
        << QList<bool>{true, true, true, true, true} << QList<bool>{false, true, false, false, false} << 4;
    QTest::newRow("TIMEOUT ends before its time")
        << QList<qint64>{4000, 30000, 31000, 4000 + give, 31000 + give - 1}
        << QList<bool>{true, true, false, true, true} << QList<bool>{false, false, true, false, false} << -1;
    QTest::newRow("never in TIMEOUT") << QList<qint64>{0, give, 3 * give} << QList<bool>{false, false, false}
                                      << QList<bool>{false, false, false} << -1;
}

void TestLinkRecovery::silentLink()
{
    QFETCH(QList<qint64>, times);
    QFETCH(QList<bool>, timeout);
    QFETCH(QList<bool>, byte);
    QFETCH(int, deadAt);
    SilentLinkRule r;
    r.connected(0);
    int dead = -1;
    for (int i = 0; i < times.size() && dead < 0; ++i) {
        if (byte[i])
            r.byteReceived(times[i]);
        if (r.isDead(timeout[i], times[i]))
            dead = i;
    }
    QCOMPARE(dead, deadAt);
}

KDC_GUILESS_TEST_MAIN(TestLinkRecovery)
#include "tst_linkrecovery.moc"

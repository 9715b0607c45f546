// Blocks read once per connection that the cycle skipped after refusals:
// asked again once the retry time has passed, in cycle order, until they
// are answered; other states are never owed.

#include "testmain.h"

#include "equipment/querycycle.h"
#include "equipment/skippedreads.h"

class TestSkippedReads : public QObject
{
    Q_OBJECT

private slots:
    void readOnceStates();
    void retriedUntilAnswered();
    void cycleOrderAndClear();
};

void TestSkippedReads::readOnceStates()
{
    for (int state : {int(QUERY_IDENT), int(QUERY_VERSION), int(QUERY_INVTYP)})
        QVERIFY(SkippedReads::isReadOnce(state));
    for (int state : {int(QUERY_MEASURES), int(QUERY_STATUS), int(QUERY_DAYPOW), int(QUERY_ALARMS),
                      int(QUERY_CLOCK), int(QUERY_TVO_ALARMS), int(QUERY_SB)}) {
        QVERIFY(!SkippedReads::isReadOnce(state));
        SkippedReads s;
        s.skipped(state, 0);
        QVERIFY(s.isEmpty());
        QCOMPARE(s.takeDue(SkippedReads::RetryMs * 10), 0);
    }
}

void TestSkippedReads::retriedUntilAnswered()
{
    constexpr qint64 t0 = 5000;
    constexpr qint64 wait = SkippedReads::RetryMs;
    SkippedReads s;
    s.skipped(QUERY_IDENT, t0);
    QCOMPARE(s.takeDue(t0), 0);
    QCOMPARE(s.takeDue(t0 + wait - 1), 0);
    QCOMPARE(s.takeDue(t0 + wait), int(QUERY_IDENT));
    // Asked: not again before another wait.
    QCOMPARE(s.takeDue(t0 + wait + 1), 0);
    // Refused again, it stays owed from the new skip on.
    s.skipped(QUERY_IDENT, t0 + wait + 100);
    QCOMPARE(s.takeDue(t0 + 2 * wait + 99), 0);
    QCOMPARE(s.takeDue(t0 + 2 * wait + 100), int(QUERY_IDENT));
    QVERIFY(s.answered(QUERY_IDENT));
    QVERIFY(s.isEmpty());
    QVERIFY(!s.answered(QUERY_IDENT));
    QCOMPARE(s.takeDue(t0 + 10 * wait), 0);
}

void TestSkippedReads::cycleOrderAndClear()
{
    SkippedReads s;
    s.skipped(QUERY_INVTYP, 0);
    s.skipped(QUERY_IDENT, 10);
    s.skipped(QUERY_INVTYP, 20); // once owed, not twice
    QCOMPARE(s.takeDue(SkippedReads::RetryMs + 20), int(QUERY_IDENT));
    QCOMPARE(s.takeDue(SkippedReads::RetryMs + 20), int(QUERY_INVTYP));
    QCOMPARE(s.takeDue(SkippedReads::RetryMs + 20), 0);
    QVERIFY(s.answered(QUERY_INVTYP));
    QVERIFY(!s.isEmpty());
    s.clear();
    QVERIFY(s.isEmpty());
    QCOMPARE(s.takeDue(100 * SkippedReads::RetryMs), 0);
}

KDC_GUILESS_TEST_MAIN(TestSkippedReads)
#include "tst_skippedreads.moc"

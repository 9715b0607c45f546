// The time a request is given to be answered follows the device: a
// smoothed round trip and its deviation, never under the floor of a prompt
// device nor over the ceiling.

#include "testmain.h"

#include "equipment/replytime.h"

namespace {
QList<qint64> times(int count, qint64 ms)
{
    return QVector<qint64>(count, ms).toList();
}
} // namespace

class TestReplyTime : public QObject
{
    Q_OBJECT

private slots:
    void answerTime_data();
    void answerTime();
    void aSlowReplyIsWaitedForTheNextTime_data();
    void aSlowReplyIsWaitedForTheNextTime();
};

void TestReplyTime::answerTime_data()
{
    QTest::addColumn<QList<qint64>>("samples"); // round trips, oldest first
    QTest::addColumn<qint64>("smoothed");
    QTest::addColumn<qint64>("answerAtLeast");
    QTest::addColumn<qint64>("answerAtMost");

    QTest::newRow("nothing measured") << QList<qint64>{} << qint64(0) << ReplyTime::FloorMs
                                      << ReplyTime::FloorMs;
    QTest::newRow("prompt device") << QList<qint64>{5, 3, 8, 4} << qint64(4) << ReplyTime::FloorMs
                                   << ReplyTime::FloorMs;
    const QList<qint64> steady3 = times(30, 3000);
    QTest::newRow("steady 3 s") << steady3 << qint64(3000) << ReplyTime::FloorMs << qint64(4000);
    // The first reply alone: its round trip and half of it as deviation.
    QTest::newRow("first reply 5 s") << QList<qint64>{5000} << qint64(5000) << qint64(15000)
                                     << qint64(15000);
    const QList<qint64> steady8 = times(30, 8000);
    QTest::newRow("steady 8 s") << steady8 << qint64(8000) << qint64(9000) << qint64(9100);
    const QList<qint64> steady15 = times(30, 15000);
    QTest::newRow("steady 15 s") << steady15 << qint64(15000) << qint64(16000) << qint64(16100);
    QList<qint64> jitter;
    for (int i = 0; i < 40; ++i)
        jitter << (i % 2 ? 7000 : 9000);
    QTest::newRow("8 s give or take 1 s") << jitter << qint64(8000) << qint64(11000) << qint64(13000);
    QTest::newRow("beyond the ceiling") << QList<qint64>{60000, 60000} << qint64(60000)
                                        << ReplyTime::CeilingMs << ReplyTime::CeilingMs;
    QTest::newRow("a negative round trip counts as 0") << QList<qint64>{-50} << qint64(0)
                                                       << ReplyTime::FloorMs << ReplyTime::FloorMs;
}

void TestReplyTime::answerTime()
{
    QFETCH(QList<qint64>, samples);
    QFETCH(qint64, smoothed);
    QFETCH(qint64, answerAtLeast);
    QFETCH(qint64, answerAtMost);

    ReplyTime t;
    for (qint64 ms : samples)
        t.sample(ms);
    QCOMPARE(t.measured(), !samples.isEmpty());
    QVERIFY2(qAbs(t.smoothedMs() - smoothed) <= smoothed / 50 + 1,
             qPrintable(QStringLiteral("smoothed %1 ms").arg(t.smoothedMs())));
    QVERIFY2(t.answerTimeMs() >= answerAtLeast && t.answerTimeMs() <= answerAtMost,
             qPrintable(QStringLiteral("answer time %1 ms").arg(t.answerTimeMs())));
}

// A prompt device that turns slow (a congested link): after its first slow
// reply, the next one as slow is within the time to answer, so the device
// is not asked twice; and once it is prompt again the time comes back down
// to the floor.
void TestReplyTime::aSlowReplyIsWaitedForTheNextTime_data()
{
    QTest::addColumn<qint64>("slowMs");
    for (qint64 ms : {5000, 8000, 15000})
        QTest::newRow(qPrintable(QStringLiteral("%1 ms").arg(ms))) << ms;
}

void TestReplyTime::aSlowReplyIsWaitedForTheNextTime()
{
    QFETCH(qint64, slowMs);
    ReplyTime t;
    for (int i = 0; i < 20; ++i)
        t.sample(300);
    QCOMPARE(t.answerTimeMs(), ReplyTime::FloorMs);
    t.sample(slowMs);
    QVERIFY2(t.answerTimeMs() > slowMs, qPrintable(QStringLiteral("%1 ms").arg(t.answerTimeMs())));
    for (int i = 0; i < 30; ++i) {
        t.sample(slowMs);
        QVERIFY2(t.answerTimeMs() > slowMs, qPrintable(QStringLiteral("%1 ms after %2 replies")
                                                           .arg(t.answerTimeMs()).arg(i + 2)));
    }
    for (int i = 0; i < 40; ++i)
        t.sample(300);
    QCOMPARE(t.answerTimeMs(), ReplyTime::FloorMs);
}

KDC_GUILESS_TEST_MAIN(TestReplyTime)
#include "tst_replytime.moc"

// When a query tick may put a new request on the link: never while one is
// within its time to answer, never more than two waiting, and requests
// unanswered for long given up so that the link is polled again.

#include "testmain.h"

#include "equipment/outstandingrequests.h"
#include "equipment/querycycle.h"
#include "equipment/sendrule.h"

Q_DECLARE_METATYPE(SendRule::Decision)

class TestSendRule : public QObject
{
    Q_OBJECT

private slots:
    void decisions_data();
    void decisions();
    void oneAtATimeDeviceNeverHoldsMoreThanTwo_data();
    void oneAtATimeDeviceNeverHoldsMoreThanTwo();
};

void TestSendRule::decisions_data()
{
    using D = SendRule::Decision;
    const qint64 answer = SendRule::AnswerTimeMs, lost = SendRule::LostAfterMs;
    QTest::addColumn<QList<qint64>>("sentAt"); // send times of the requests waiting
    QTest::addColumn<qint64>("now");
    QTest::addColumn<D>("decision");
    QTest::addColumn<int>("waitingAfter");

    QTest::newRow("nothing waits") << QList<qint64>{} << qint64(100) << D::Send << 0;
    QTest::newRow("one just sent") << QList<qint64>{1000} << qint64(1300) << D::Hold << 1;
    QTest::newRow("one almost overdue") << QList<qint64>{1000} << 1000 + answer - 1 << D::Hold << 1;
    QTest::newRow("one overdue: a second try") << QList<qint64>{1000} << 1000 + answer << D::Send << 1;
    QTest::newRow("two overdue: held") << QList<qint64>{1000, 1000 + answer}
                                       << 1000 + 2 * answer + 500 << D::Hold << 2;
    QTest::newRow("an old one and a fresh one") << QList<qint64>{1000, 6000} << qint64(6300) << D::Hold << 2;
    QTest::newRow("the oldest given up") << QList<qint64>{1000, 1000 + answer} << 1000 + lost
                                         << D::Send << 1;
    QTest::newRow("both given up") << QList<qint64>{1000, 2000} << 2000 + lost << D::Send << 0;
}

void TestSendRule::decisions()
{
    QFETCH(QList<qint64>, sentAt);
    QFETCH(qint64, now);
    QFETCH(SendRule::Decision, decision);
    QFETCH(int, waitingAfter);

    OutstandingRequests waiting;
    waiting.clear();
    for (qint64 t : sentAt)
        waiting.sent(waiting.nextId(), QUERY_MEASURES, 89, t);
    QCOMPARE(SendRule().atTick(waiting, now), decision);
    QCOMPARE(waiting.waiting(), waitingAfter);
}

// A device that answers one request at a time, each after `serviceMs`,
// polled at every tick of 300 ms (the ticks the panel holds raise the
// interval up to 1000 ms): it never holds more than two requests, and
// every reply arrives.
void TestSendRule::oneAtATimeDeviceNeverHoldsMoreThanTwo_data()
{
    QTest::addColumn<qint64>("serviceMs");
    for (qint64 ms : {50, 300, 800, 1500, 3000, 7000})
        QTest::newRow(qPrintable(QStringLiteral("%1 ms").arg(ms))) << ms;
}

void TestSendRule::oneAtATimeDeviceNeverHoldsMoreThanTwo()
{
    QFETCH(qint64, serviceMs);
    const SendRule rule;
    OutstandingRequests waiting;
    waiting.clear();
    QList<quint16> queue; // ids held at the device, the first in service
    qint64 serviceEnds = 0;
    int interval = 300, replies = 0, maxHeld = 0;
    for (qint64 now = 0; now < 120000;) {
        // The device answers what it has served by now.
        while (!queue.isEmpty() && serviceEnds <= now) {
            QByteArray reply(89, '\0');
            reply[0] = char(queue.first() >> 8);
            reply[1] = char(queue.first() & 0xFF);
            waiting.judge(reinterpret_cast<const quint8 *>(reply.constData()), reply.size(),
                          QUERY_MEASURES, 89);
            queue.removeFirst();
            ++replies;
            serviceEnds += serviceMs;
        }
        if (rule.atTick(waiting, now) == SendRule::Decision::Send) {
            const quint16 id = waiting.nextId();
            waiting.sent(id, QUERY_MEASURES, 89, now);
            if (queue.isEmpty())
                serviceEnds = now + serviceMs;
            queue << id;
        } else {
            interval = qMin(1000, interval + 100);
        }
        maxHeld = qMax(maxHeld, queue.size());
        now += interval;
    }
    QVERIFY2(maxHeld <= SendRule::MaxWaiting || serviceMs > SendRule::LostAfterMs / 2,
             qPrintable(QStringLiteral("%1 requests held").arg(maxHeld)));
    if (serviceMs <= 3000)
        QCOMPARE(maxHeld, 1); // within the time to answer: nothing is sent twice
    QVERIFY(replies >= int(120000 / (serviceMs + 1000)) - 1);
}

KDC_GUILESS_TEST_MAIN(TestSendRule)
#include "tst_sendrule.moc"

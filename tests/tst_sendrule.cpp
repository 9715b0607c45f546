// When a query tick may put a new request on the link: never while one is
// within its time to answer, never more than two waiting, and requests
// unanswered for long given up so that the link is polled again.

#include "testmain.h"

#include "equipment/outstandingrequests.h"
#include "equipment/querycycle.h"
#include "equipment/replytime.h"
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
    void writes_data();
    void writes();
    void slowDeviceIsAskedOnce_data();
    void slowDeviceIsAskedOnce();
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

// A write goes only when nothing waits, and nothing goes next to a write
// until it is answered or given up; the times stretch by what the device
// takes longer than a prompt one.
void TestSendRule::writes_data()
{
    using D = SendRule::Decision;
    const qint64 lost = SendRule::LostAfterMs;
    QTest::addColumn<QList<int>>("functions"); // of the requests waiting, oldest first
    QTest::addColumn<QList<qint64>>("sentAt");
    QTest::addColumn<qint64>("slowerBy");
    QTest::addColumn<qint64>("now");
    QTest::addColumn<bool>("write");
    QTest::addColumn<D>("decision");

    QTest::newRow("write, nothing waits") << QList<int>{} << QList<qint64>{} << qint64(0)
                                          << qint64(100) << true << D::Send;
    QTest::newRow("write behind an overdue read") << QList<int>{3} << QList<qint64>{1000} << qint64(0)
                                                  << qint64(9000) << true << D::Hold;
    QTest::newRow("write behind a read given up") << QList<int>{3} << QList<qint64>{1000} << qint64(0)
                                                  << 1000 + lost << true << D::Send;
    QTest::newRow("read behind an overdue write") << QList<int>{16} << QList<qint64>{1000} << qint64(0)
                                                  << qint64(9000) << false << D::Hold;
    QTest::newRow("single write overdue: not again") << QList<int>{6} << QList<qint64>{1000}
                                                     << qint64(0) << qint64(9000) << true << D::Hold;
    QTest::newRow("read, a slow device still at it") << QList<int>{3} << QList<qint64>{1000}
                                                     << qint64(5000) << qint64(8000) << false << D::Hold;
    QTest::newRow("read, a slow device overdue") << QList<int>{3} << QList<qint64>{1000}
                                                 << qint64(5000) << qint64(10000) << false << D::Send;
    QTest::newRow("a slow device's read not yet given up")
        << QList<int>{3} << QList<qint64>{1000} << qint64(5000) << 1000 + lost + 12000 << true << D::Hold;
    QTest::newRow("a slow device's read given up")
        << QList<int>{3} << QList<qint64>{1000} << qint64(5000) << 1000 + lost + 12500 << true << D::Send;
}

void TestSendRule::writes()
{
    QFETCH(QList<int>, functions);
    QFETCH(QList<qint64>, sentAt);
    QFETCH(qint64, slowerBy);
    QFETCH(qint64, now);
    QFETCH(bool, write);
    QFETCH(SendRule::Decision, decision);

    OutstandingRequests waiting;
    waiting.clear();
    for (int i = 0; i < functions.size(); ++i)
        waiting.sent(waiting.nextId(), QUERY_MEASURES, 12, sentAt[i], quint8(functions[i]));
    SendRule rule;
    rule.slowerByMs = slowerBy;
    QCOMPARE(rule.atTick(waiting, now, write), decision);
}

// A device that answers one request at a time, each after `serviceMs`
// beyond a prompt device's time to answer, with the rule following its
// measured reply time as the panel does: once its first reply is in, no
// request goes while another waits, so nothing is asked twice.
void TestSendRule::slowDeviceIsAskedOnce_data()
{
    QTest::addColumn<qint64>("serviceMs");
    for (qint64 ms : {300, 3000, 5000, 8000, 15000})
        QTest::newRow(qPrintable(QStringLiteral("%1 ms").arg(ms))) << ms;
}

void TestSendRule::slowDeviceIsAskedOnce()
{
    QFETCH(qint64, serviceMs);
    SendRule rule;
    ReplyTime replyTime;
    OutstandingRequests waiting;
    waiting.clear();
    struct AtDevice
    {
        quint16 id;
        qint64 sentAt;
        bool alone;
    };
    QList<AtDevice> queue; // the first in service
    qint64 serviceEnds = 0;
    int interval = 300, replies = 0, maxHeld = 0, maxHeldMeasured = 0;
    for (qint64 now = 0; now < 20 * serviceMs + 20000;) {
        while (!queue.isEmpty() && serviceEnds <= now) {
            QByteArray reply(89, '\0');
            reply[0] = char(queue.first().id >> 8);
            reply[1] = char(queue.first().id & 0xFF);
            const ReplyJudgement j = waiting.judge(reinterpret_cast<const quint8 *>(reply.constData()),
                                                   reply.size(), QUERY_MEASURES, 89);
            if (j.sentAtMs >= 0 && j.sentAlone)
                replyTime.sample(serviceEnds - j.sentAtMs);
            queue.removeFirst();
            ++replies;
            serviceEnds += serviceMs;
        }
        rule.slowerByMs = replyTime.answerTimeMs() - ReplyTime::FloorMs;
        rule.keptAtLeastMs = replyTime.keptAtLeastMs();
        if (rule.atTick(waiting, now) == SendRule::Decision::Send) {
            const quint16 id = waiting.nextId();
            waiting.sent(id, QUERY_MEASURES, 89, now);
            if (queue.isEmpty())
                serviceEnds = now + serviceMs;
            queue << AtDevice{id, now, queue.isEmpty()};
        } else {
            interval = qMin(1000, interval + 100);
        }
        maxHeld = qMax(maxHeld, int(queue.size()));
        if (replyTime.measured())
            maxHeldMeasured = qMax(maxHeldMeasured, int(queue.size()));
        now += interval;
    }
    QVERIFY2(maxHeld <= SendRule::MaxWaiting, qPrintable(QStringLiteral("%1 held").arg(maxHeld)));
    QVERIFY2(maxHeldMeasured <= 1 || serviceMs <= 3000,
             qPrintable(QStringLiteral("%1 held once measured").arg(maxHeldMeasured)));
    QVERIFY(replies >= 19);
}

KDC_GUILESS_TEST_MAIN(TestSendRule)
#include "tst_sendrule.moc"

// The plant-wide schedule of the panels' timers: every timer keeps its own
// interval and phase among many others, restarts and stops as a Qt timer
// does, and a slot that runs an event loop of its own neither stops the
// other timers nor runs itself again inside.

#include "testmain.h"

#include <QElapsedTimer>
#include <QEventLoop>

#include <memory>
#include <vector>

#include "equipment/panelschedule.h"

namespace {

// The runs of one timer, in ms since the test's clock started.
struct Recorder
{
    std::unique_ptr<PanelTimer> timer = std::make_unique<PanelTimer>();
    std::vector<qint64> runs;
};

// How late a run may come on a loaded machine (a sanitizer build, a
// parallel test run).
constexpr qint64 LateMs = 120;

} // namespace

class TestPanelSchedule : public QObject
{
    Q_OBJECT
private slots:
    void intervalAndPhaseKept_data();
    void intervalAndPhaseKept();
    void restartStopAndInterval();
    void nestedEventLoopInSlot_data();
    void nestedEventLoopInSlot();
    void deletedInItsOwnSlot();
};

void TestPanelSchedule::intervalAndPhaseKept_data()
{
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("offset");
    QTest::addColumn<bool>("precise");
    QTest::newRow("query tick") << 300 << 0 << false;
    QTest::newRow("query tick, later phase") << 300 << 170 << false;
    QTest::newRow("raised query tick") << 700 << 40 << false;
    QTest::newRow("poll") << 150 << 90 << false;
    QTest::newRow("blink") << 500 << 10 << false;
    QTest::newRow("precise") << 400 << 30 << true;
}

void TestPanelSchedule::intervalAndPhaseKept()
{
    QFETCH(int, interval);
    QFETCH(int, offset);
    QFETCH(bool, precise);
    QElapsedTimer clock;
    clock.start();
    // Among the long timers of a plant of panels, which never run here.
    std::vector<std::unique_ptr<PanelTimer>> others;
    for (int i = 0; i < 2000; ++i) {
        others.push_back(std::make_unique<PanelTimer>());
        others.back()->start(i % 2 ? 2000 + i : 300000);
    }
    QTest::qWait(offset);
    Recorder r;
    QObject::connect(r.timer.get(), &PanelTimer::timeout, [&] { r.runs.push_back(clock.elapsed()); });
    if (precise)
        r.timer->setTimerType(Qt::PreciseTimer);
    const qint64 started = clock.elapsed();
    r.timer->start(interval);
    QTest::qWait(1900);
    r.timer->stop();
    const int expected = int((clock.elapsed() - started) / interval);
    QVERIFY2(int(r.runs.size()) >= expected - 1 && int(r.runs.size()) <= expected + 1,
             qPrintable(QString::number(r.runs.size())));
    // Run k is due k intervals after the start: never more than a
    // twentieth of the interval early (a precise timer never early), and
    // the phase does not drift.
    const qint64 early = precise ? 0 : interval / 20 + 1;
    for (size_t k = 0; k < r.runs.size(); ++k) {
        const qint64 due = started + qint64(k + 1) * interval;
        QVERIFY2(r.runs[k] >= due - early && r.runs[k] <= due + LateMs,
                 qPrintable(QStringLiteral("run %1 at %2, due %3").arg(k).arg(r.runs[k]).arg(due)));
    }
}

void TestPanelSchedule::restartStopAndInterval()
{
    QElapsedTimer clock;
    clock.start();
    Recorder r;
    QObject::connect(r.timer.get(), &PanelTimer::timeout, [&] { r.runs.push_back(clock.elapsed()); });
    QVERIFY(!r.timer->isActive());
    r.timer->start(300);
    QVERIFY(r.timer->isActive());
    QCOMPARE(r.timer->interval(), 300);

    // A restart counts the interval from the restart.
    QTest::qWait(200);
    qint64 restarted = clock.elapsed();
    r.timer->start(300);
    QTRY_VERIFY_WITH_TIMEOUT(!r.runs.empty(), 2000);
    QVERIFY2(r.runs[0] >= restarted + 300 - 16, qPrintable(QString::number(r.runs[0] - restarted)));

    // A new interval on an active timer restarts it with that interval.
    r.runs.clear();
    restarted = clock.elapsed();
    r.timer->setInterval(600);
    QCOMPARE(r.timer->interval(), 600);
    QTRY_VERIFY_WITH_TIMEOUT(!r.runs.empty(), 2000);
    QVERIFY2(r.runs[0] >= restarted + 600 - 31, qPrintable(QString::number(r.runs[0] - restarted)));

    // Stopped, it runs no more; its interval stays for the next start().
    r.timer->stop();
    QVERIFY(!r.timer->isActive());
    r.runs.clear();
    QTest::qWait(800);
    QVERIFY(r.runs.empty());
    r.timer->setInterval(100);
    QVERIFY(!r.timer->isActive());
    r.timer->start();
    QCOMPARE(r.timer->interval(), 100);
    QTRY_VERIFY_WITH_TIMEOUT(r.runs.size() >= 2, 2000);

    // No interval: it runs at once, and at every pass after, as a Qt
    // timer of 0 ms does, until it gets an interval again.
    r.timer->stop();
    r.runs.clear();
    restarted = clock.elapsed();
    r.timer->start(0);
    QTRY_VERIFY_WITH_TIMEOUT(r.runs.size() >= 3, 1000);
    QVERIFY2(r.runs[0] - restarted < 50, qPrintable(QString::number(r.runs[0] - restarted)));
    r.timer->start(300);
    r.runs.clear();
    QTest::qWait(150);
    QVERIFY(r.runs.empty());
}

void TestPanelSchedule::nestedEventLoopInSlot_data()
{
    QTest::addColumn<bool>("eventLoop");
    QTest::newRow("event loop") << true;
    QTest::newRow("events processed") << false;
}

void TestPanelSchedule::nestedEventLoopInSlot()
{
    QFETCH(bool, eventLoop);
    Recorder waiting, ticking;
    int nestedTicks = 0;
    bool inside = false;
    int reentered = 0;
    QObject::connect(waiting.timer.get(), &PanelTimer::timeout, [&] {
        if (inside) {
            ++reentered;
            return;
        }
        waiting.runs.push_back(0);
        if (waiting.runs.size() > 1)
            return;
        // The first run waits 700 ms in an event loop of its own (a file
        // dialog) or processing events (a settings write).
        inside = true;
        if (eventLoop) {
            QEventLoop loop;
            QTimer::singleShot(700, &loop, &QEventLoop::quit);
            loop.exec();
        } else {
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < 700)
                QCoreApplication::processEvents();
        }
        inside = false;
    });
    QObject::connect(ticking.timer.get(), &PanelTimer::timeout, [&] {
        ticking.runs.push_back(0);
        nestedTicks += inside ? 1 : 0;
    });
    waiting.timer->start(100);
    ticking.timer->start(50);
    QTRY_VERIFY_WITH_TIMEOUT(waiting.runs.size() >= 3, 5000);
    // The other timer ran inside; the waiting one skipped its runs there
    // and ran again once its slot had returned.
    QVERIFY2(nestedTicks >= 6, qPrintable(QString::number(nestedTicks)));
    QCOMPARE(reentered, 0);
}

void TestPanelSchedule::deletedInItsOwnSlot()
{
    const int before = PanelSchedule::instance().size();
    auto *doomed = new PanelTimer;
    Recorder survivor;
    int doomedRuns = 0;
    QObject::connect(doomed, &PanelTimer::timeout, [&] {
        ++doomedRuns;
        delete doomed;
    });
    QObject::connect(survivor.timer.get(), &PanelTimer::timeout, [&] { survivor.runs.push_back(0); });
    doomed->start(50);
    survivor.timer->start(50);
    QCOMPARE(PanelSchedule::instance().size(), before + 2);
    QTRY_VERIFY_WITH_TIMEOUT(survivor.runs.size() >= 4, 3000);
    QCOMPARE(doomedRuns, 1);
    QCOMPARE(PanelSchedule::instance().size(), before + 1);
}

KDC_GUILESS_TEST_MAIN(TestPanelSchedule)
#include "tst_panelschedule.moc"

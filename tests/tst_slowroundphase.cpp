// The panels of a plant restored at start reach their five-minute tick one
// after another, in the order they were made, each keeping its interval:
// not all in one moment, each opening its FTP connections at once.

#include "testmain.h"

#include <QThread>
#include <QTimer>

#include "equipment/invbutton.h"
#include "invbuttonaccess.h"
#include "logs/slowroundphase.h"
#include "plantfixture.h"


class TestSlowRoundPhase : public QObject
{
    Q_OBJECT
private slots:
    void delays_data();
    void delays();
    void ticksKeepOrderAndSpacing_data();
    void ticksKeepOrderAndSpacing();
    void restoredPanelsDelayed();
    void cleanup() { win.close(); }

private:
    PlantWindow win;
};

void TestSlowRoundPhase::delays_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("delayMs");
    QTest::newRow("first panel") << 0 << 0;
    QTest::newRow("second panel") << 1 << SlowRoundPhase::StepMs;
    QTest::newRow("200th panel") << 199 << 199 * SlowRoundPhase::StepMs;
    QTest::newRow("500th panel, inside the round") << 499 << 499 * SlowRoundPhase::StepMs;
    QTest::newRow("last step of the round") << SlowRoundPhase::RoundMs / SlowRoundPhase::StepMs - 1
                                            << SlowRoundPhase::RoundMs - SlowRoundPhase::StepMs;
    QTest::newRow("a whole round on: again at 0") << SlowRoundPhase::RoundMs / SlowRoundPhase::StepMs << 0;
    QTest::newRow("no place") << -1 << 0;
}

void TestSlowRoundPhase::delays()
{
    QFETCH(int, index);
    QFETCH(int, delayMs);
    QCOMPARE(SlowRoundPhase::delayMs(index), delayMs);
}

void TestSlowRoundPhase::ticksKeepOrderAndSpacing_data()
{
    QTest::addColumn<int>("makingMs");
    QTest::newRow("panels made at once") << 0;
    // a busy start: making a panel takes longer than a step
    QTest::newRow("panels made slowly") << 2 * SlowRoundPhase::StepMs;
}

// Panels delayed as the main window delays them, with a round of a few
// hundred milliseconds: once each has had its first tick, the ticks lie a
// step apart (and the time it took to make the next panel), in order.
void TestSlowRoundPhase::ticksKeepOrderAndSpacing()
{
    QFETCH(int, makingMs);
    const int roundMs = 1000;
    const int count = 4;
    std::vector<std::unique_ptr<InvButton>> panels;
    for (int i = 0; i < count; ++i) {
        panels.emplace_back(new InvButton);
        inside(*panels.back()).theSlowTimer()->setInterval(roundMs);
        panels.back()->DelaySlowTicks(SlowRoundPhase::delayMs(i));
        QThread::msleep(ulong(makingMs)); // no events meanwhile
    }
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(panels.begin(), panels.end(),
                                         [](const auto &p) { return inside(*p).theSlowTimer()->isActive(); }),
                             3 * roundMs);
    QVector<int> dueMs;
    for (const auto &p : panels) {
        PanelTimer *t = inside(*p).theSlowTimer();
        QCOMPARE(t->interval(), roundMs);
        dueMs.append(t->remainingTime());
    }
    // (a first tick run late on a loaded machine moves the ticks after it)
    const int lateMs = SlowRoundPhase::StepMs / 2;
    for (int i = 1; i < count; ++i) {
        const int apart = dueMs.at(i) - dueMs.at(i - 1);
        QVERIFY2(apart >= SlowRoundPhase::StepMs + makingMs - lateMs
                     && apart <= SlowRoundPhase::StepMs + makingMs + 100,
                 qPrintable(QStringLiteral("panels %1 and %2 tick %3 ms apart").arg(i - 1).arg(i).arg(apart)));
    }
}

// The plant restored at start: every panel's slow ticks delayed by its place
// (the first a whole round away), none on the second-rounded timer.
void TestSlowRoundPhase::restoredPanelsDelayed()
{
    const int count = 3;
    win.open();
    win.access->settings().updateRegistry([&](EquipmentRegistry &r) {
        for (int i = 0; i < count; ++i)
            r.append(registryEntry(QStringLiteral("127.0.0.%1-502-CAL").arg(i + 1)));
        return true;
    });
    win.restartWithPlant(QStringLiteral("CAL"));
    QCOMPARE(win.access->invButtons().size(), count);
    QTest::qWait(SlowRoundPhase::delayMs(count) + 100);
    for (InvButton *p : win.access->invButtons()) {
        PanelTimer *t = inside(*p).theSlowTimer();
        QVERIFY(!t->isActive()); // its first tick still to come
        QCOMPARE(t->interval(), SlowRoundPhase::RoundMs);
        QCOMPARE(t->timerType(), Qt::PreciseTimer);
    }
}

KDC_TEST_MAIN(TestSlowRoundPhase)
#include "tst_slowroundphase.moc"

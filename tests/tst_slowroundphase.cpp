// The panels of a plant restored at start reach their five-minute tick one
// after another, in the order they were made, each keeping its interval:
// not all in one moment, each opening its FTP connections at once.

#include "testmain.h"

#include <QTimer>

#include "invbutton.h"
#include "plantfixture.h"
#include "slowroundphase.h"

class InvButtonTestAccess
{
public:
    static QTimer *slowTimer(InvButton &p) { return p.theSlowTimer; }
};

class TestSlowRoundPhase : public QObject
{
    Q_OBJECT
private slots:
    void delays_data();
    void delays();
    void restoredPanelsTickInTurn_data();
    void restoredPanelsTickInTurn();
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

void TestSlowRoundPhase::restoredPanelsTickInTurn_data()
{
    QTest::addColumn<int>("panels");
    QTest::newRow("three") << 3;
    QTest::newRow("twelve, more than one per 500 ms") << 12;
}

void TestSlowRoundPhase::restoredPanelsTickInTurn()
{
    QFETCH(int, panels);
    win.open();
    win.access->settings().updateRegistry([&](EquipmentRegistry &r) {
        for (int i = 0; i < panels; ++i)
            r.append(registryEntry(QStringLiteral("127.0.0.%1-502-CAL").arg(i + 1)));
        return true;
    });
    win.close(PlantWindow::KeepSettings);
    win.open();
    win.access->appAddress() = QStringLiteral("127.0.0.1");
    QString plant = QStringLiteral("CAL");
    win.dialog->CreateObjects(plant);
    const QVector<InvButton *> made = win.access->invButtons();
    QCOMPARE(made.size(), panels);

    // Once the last panel's delay is over every slow timer runs again.
    QTest::qWait(SlowRoundPhase::delayMs(panels - 1) + 100);
    QVector<int> dueMs;
    for (InvButton *p : made) {
        QTimer *t = InvButtonTestAccess::slowTimer(*p);
        QVERIFY(t->isActive());
        QCOMPARE(t->interval(), SlowRoundPhase::RoundMs);
        dueMs.append(t->remainingTime());
    }
    // Each tick a step after the one of the panel made before it (and the
    // time the program took to make the next panel).
    const int makingMs = 200;
    for (int i = 1; i < dueMs.size(); ++i) {
        const int apart = dueMs.at(i) - dueMs.at(i - 1);
        QVERIFY2(apart >= SlowRoundPhase::StepMs - 2 && apart <= SlowRoundPhase::StepMs + makingMs,
                 qPrintable(QStringLiteral("panels %1 and %2 tick %3 ms apart").arg(i - 1).arg(i).arg(apart)));
    }
}

KDC_TEST_MAIN(TestSlowRoundPhase)
#include "tst_slowroundphase.moc"

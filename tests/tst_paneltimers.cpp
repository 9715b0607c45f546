// The panel's periodic work runs only while it has something to do, and
// then does what it always did: the parameters dialog's requests are taken
// within 150 ms, a TVO synoptic's battery arrow blinks every 500 ms.

#include "testmain.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>

#include "dialogs/dialogcommparams.h"
#include "equipment/invbutton.h"
#include "invbuttonaccess.h"


class TestPanelTimers : public QObject
{
    Q_OBJECT
private slots:
    void idleTimersStopped_data();
    void idleTimersStopped();
    void dialogRequestsTakenWhileOpen();
    void arrowBlinksOnTvoSynoptic();
};

void TestPanelTimers::idleTimersStopped_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("inverter") << QStringLiteral("inverter");
    QTest::newRow("string box") << QStringLiteral("stringbox");
    QTest::newRow("ixo") << QStringLiteral("ixo");
}

void TestPanelTimers::idleTimersStopped()
{
    QFETCH(QString, kind);
    InvButton p;
    inside(p).theInvAddress() = QStringLiteral("127.0.0.1");
    p.setIsStringBox(kind == QLatin1String("stringbox"));
    inside(p).theInvIsIXO() = kind == QLatin1String("ixo");
    p.Palesati();
    // The timers every panel needs run from the start.
    QVERIFY(inside(p).theQueryTimer()->isActive());
    QVERIFY(inside(p).theTwoSecondTimer()->isActive());
    QVERIFY(inside(p).theSlowTimer()->isActive());
    // The two with nothing to do wait, with their intervals.
    QVERIFY(!inside(p).theHalfSecondTimer()->isActive());
    QVERIFY(!inside(p).thePollTimer()->isActive());
    QCOMPARE(inside(p).theHalfSecondTimer()->interval(), 500);
    QCOMPARE(inside(p).thePollTimer()->interval(), 150);
    QCOMPARE(inside(p).theTwoSecondTimer()->interval(), 2000);
    QCOMPARE(inside(p).theQueryTimer()->interval(), 300);
    QCOMPARE(inside(p).theSlowTimer()->interval(), 300000);
}

void TestPanelTimers::dialogRequestsTakenWhileOpen()
{
    InvButton p;
    inside(p).theInvAddress() = QStringLiteral("127.0.0.1");
    inside(p).theInvName() = QStringLiteral("INV");
    p.Palesati();
    inside(p).theQueryTimer()->stop();
    inside(p).theTwoSecondTimer()->stop();

    for (int round = 0; round < 2; ++round) {
        p.InvClicked();
        QVERIFY(inside(p).theDialogCommParams());
        QVERIFY(inside(p).thePollTimer()->isActive());
        QCOMPARE(inside(p).thePollTimer()->interval(), 150);
        // The close request is taken by the poll, as before: the dialog
        // goes and the status reads "Ready.".
        inside(p).Disconnected_Label()->setText(QStringLiteral("x"));
        inside(p).theDialogCommParams()->setTheDialogCommWantsToClose(true);
        QElapsedTimer t;
        t.start();
        QTRY_VERIFY_WITH_TIMEOUT(!inside(p).theDialogCommParams(), 2000);
        QVERIFY2(t.elapsed() < 1000, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(inside(p).Disconnected_Label()->text(), QStringLiteral("Ready."));
        // With the dialog gone the poll stops at its next run.
        QTRY_VERIFY_WITH_TIMEOUT(!inside(p).thePollTimer()->isActive(), 2000);
    }

    // A dialog deleted elsewhere (the link lost) stops the poll too.
    p.InvClicked();
    delete inside(p).theDialogCommParams().data();
    QTRY_VERIFY_WITH_TIMEOUT(!inside(p).thePollTimer()->isActive(), 2000);
}

void TestPanelTimers::arrowBlinksOnTvoSynoptic()
{
    InvButton p;
    inside(p).theInvAddress() = QStringLiteral("127.0.0.1");
    p.setTheInvIsTVO(true);
    p.Palesati();
    inside(p).theQueryTimer()->stop();
    inside(p).theTwoSecondTimer()->stop();
    QVERIFY(inside(p).theHalfSecondTimer()->isActive());
    QCOMPARE(inside(p).theHalfSecondTimer()->interval(), 500);

    inside(p).theServerIsConnected() = true;
    inside(p).synopticDrawn() = true;
    inside(p).theTvoLook().live = true;
    // Two blinks of the running timer: image on, then off.
    QTRY_VERIFY_WITH_TIMEOUT(inside(p).arrowBlinkOn(), 2000);
    QVERIFY(!inside(p).Arrow()->pixmap(Qt::ReturnByValue).isNull());
    QTRY_VERIFY_WITH_TIMEOUT(!inside(p).arrowBlinkOn(), 2000);
    QVERIFY(inside(p).Arrow()->pixmap(Qt::ReturnByValue).isNull());

    // No longer a TVO unit: no synoptic, no blink.
    p.setTheInvIsTVO(false);
    QVERIFY(!inside(p).theHalfSecondTimer()->isActive());
    // And back.
    p.setTheInvIsTVO(true);
    p.Palesati();
    QVERIFY(inside(p).theHalfSecondTimer()->isActive());
}

KDC_TEST_MAIN(TestPanelTimers)
#include "tst_paneltimers.moc"

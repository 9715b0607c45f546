// The refresh at every query tick and the TVO synoptic every 2000 ms change
// only what changed: a tick after which nothing the panel shows has changed
// is skipped, and the synoptic leaves the parts that already show their
// picture or colour alone. What the panel shows stays what a full refresh
// shows.

#include "testmain.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include "dialogs/measures.h"
#include "equipment/invbutton.h"
#include "equipment/paneltext.h"
#include "equipment/tvosynoptic.h"
#include "invbuttonaccess.h"


namespace {

// A connected equipment without a socket: the tick refreshes the panel, its
// request goes nowhere.
void tick(InvButton &p)
{
    inside(p).theServerIsConnected() = true;
    inside(p).theTimeoutCounter() = 0;
    inside(p).SendQuery();
}

void setMeasure(InvButton &p, int reg, quint16 value)
{
    inside(p).MeasuresBlock()[reg - 10] = value;
}

// An inverter panel with a reply's figures: 3 x 1000 W of 6000 W.
struct Inverter
{
    InvButton p;
    Inverter()
    {
        inside(p).theInvAddress() = QStringLiteral("127.0.0.1");
        p.Palesati();
        for (QTimer *t : p.findChildren<QTimer *>())
            t->stop();
        inside(p).theMeasuresAreValid() = true;
        inside(p).theNominalPower() = 6000;
        inside(p).theKVPAC() = 100;
        for (int r = 24; r < 27; ++r)
            setMeasure(p, r, 100);
        setMeasure(p, 10, 450);
        inside(p).theDailyEnergy() = 12000;
    }
};

// Counts the style changes of a widget's children.
class StyleChanges : public QObject
{
public:
    explicit StyleChanges(QWidget *w)
    {
        for (QWidget *c : w->findChildren<QWidget *>())
            c->installEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::StyleChange)
            ++count;
        return false;
    }
};

} // namespace

class TestPanelRefresh : public QObject
{
    Q_OBJECT
private slots:
    void unchangedTickSkipped();
    void restoredAfter_data();
    void restoredAfter();
    void openWindowFedEveryTick();
    void stringBoxFollowsCurrents();
    void tvoSynopticSetsOnlyChanges();
};

void TestPanelRefresh::unchangedTickSkipped()
{
    Inverter f;
    InvButton &p = f.p;
    tick(p);
    QCOMPARE(inside(p).theInstantPower()->text(), PanelText::power(3000, false));
    QCOMPARE(inside(p).thePowerBar()->value(), 50);
    const quint64 runs = inside(p).theLinkTally().refreshes;

    for (int i = 0; i < 3; ++i)
        tick(p);
    QCOMPARE(inside(p).theLinkTally().refreshes, runs);
    QCOMPARE(inside(p).theLinkTally().refreshesSkipped, quint64(3));

    // Each input of the refresh brings the next tick's refresh.
    setMeasure(p, 24, 200);
    tick(p);
    QCOMPARE(inside(p).theInstantPower()->text(), PanelText::power(4000, false));
    inside(p).theDailyEnergy() = 15000;
    tick(p);
    QCOMPARE(inside(p).theInstantEnergy()->text(), PanelText::dailyEnergy(15000));
    setMeasure(p, 10, 455);
    tick(p);
    QCOMPARE(inside(p).InvTemp()->text(), PanelText::temperature(455));
    inside(p).theNominalPower() = 8000;
    tick(p);
    QCOMPARE(inside(p).thePowerBar()->value(), 50);
    inside(p).theVncIsConnected() = true;
    tick(p);
    QVERIFY(!inside(p).theVnc()->isHidden());
    QCOMPARE(inside(p).theLinkTally().refreshes, runs + 5);
}

void TestPanelRefresh::restoredAfter_data()
{
    QTest::addColumn<int>("step");
    QTest::newRow("buttons disabled and enabled again") << 0;
    QTest::newRow("silent equipment answering again") << 1;
    QTest::newRow("link lost and back") << 2;
}

void TestPanelRefresh::restoredAfter()
{
    // The same figures come back after a step that changed the panel
    // beside the refresh: the tick after it shows them again.
    QFETCH(int, step);
    Inverter f;
    InvButton &p = f.p;
    tick(p);
    tick(p);
    switch (step) {
    case 0:
        p.SetEnabledButtons(false);
        QCOMPARE(inside(p).thePowerBar()->value(), 0);
        p.SetEnabledButtons(true);
        break;
    case 1:
        inside(p).RunTimeoutBranch();
        QCOMPARE(inside(p).theInstantPower()->text(), QStringLiteral("P = ----"));
        tick(p);
        inside(p).theMeasuresAreValid() = true;
        break;
    case 2:
        inside(p).SetTheInvAsUnreachable();
        QCOMPARE(inside(p).InvTemp()->text(), QStringLiteral("----"));
        inside(p).theMeasuresAreValid() = true;
        break;
    }
    tick(p);
    QCOMPARE(inside(p).theInstantPower()->text(), PanelText::power(3000, false));
    QCOMPARE(inside(p).InvTemp()->text(), PanelText::temperature(450));
    QCOMPARE(inside(p).thePowerBar()->value(), 50);
    QVERIFY(!inside(p).InvTemp()->isHidden());
}

void TestPanelRefresh::openWindowFedEveryTick()
{
    Inverter f;
    InvButton &p = f.p;
    tick(p);
    inside(p).theMeasures() = new Measures(&p);
    const quint64 runs = inside(p).theLinkTally().refreshes;
    tick(p);
    tick(p);
    QCOMPARE(inside(p).theLinkTally().refreshes, runs + 2);
    delete inside(p).theMeasures().data();
    tick(p);
    QCOMPARE(inside(p).theLinkTally().refreshes, runs + 2);
    // A fresh day-power block is drawn at the next tick.
    inside(p).DayPowBlock()[0] = 1;
    inside(p).theDayPowerIsFresh() = true;
    tick(p);
    QVERIFY(!inside(p).theDayPowerIsFresh());
}

void TestPanelRefresh::stringBoxFollowsCurrents()
{
    InvButton p;
    inside(p).theInvAddress() = QStringLiteral("127.0.0.1");
    p.setIsStringBox(true);
    p.Palesati();
    for (QTimer *t : p.findChildren<QTimer *>())
        t->stop();
    inside(p).SbCurrentsBlock()[2] = 0x6400;   // 10.0 A, low byte first
    tick(p);
    const QString shown = inside(p).theSBLabel()[2]->text();
    QVERIFY(shown != QStringLiteral("----"));
    const int bar = inside(p).theSBBar()[2]->value();
    tick(p);
    QCOMPARE(inside(p).theSBLabel()[2]->text(), shown);
    QCOMPARE(inside(p).theSBBar()[2]->value(), bar);
    inside(p).SbCurrentsBlock()[2] = 0;
    tick(p);
    QVERIFY(inside(p).theSBLabel()[2]->text() != shown);
}

void TestPanelRefresh::tvoSynopticSetsOnlyChanges()
{
    InvButton p;
    inside(p).theInvAddress() = QStringLiteral("127.0.0.1");
    p.setTheInvIsTVO(true);
    p.Palesati();
    for (QTimer *t : p.findChildren<QTimer *>())
        t->stop();
    inside(p).theServerIsConnected() = true;
    inside(p).tvoDataValid() = true;
    inside(p).TvoMeasuresBlock()[79 - 11] = 1005;
    inside(p).OneSecondActivity();
    const QString lri = inside(p).lri()->styleSheet();
    const qint64 raddr = inside(p).Raddr()->pixmap(Qt::ReturnByValue).cacheKey();

    StyleChanges changes(&p);
    inside(p).OneSecondActivity();
    inside(p).OneSecondActivity();
    QCOMPARE(changes.count, 0);
    QCOMPARE(inside(p).Raddr()->pixmap(Qt::ReturnByValue).cacheKey(), raddr);
    QCOMPARE(inside(p).lri()->styleSheet(), lri);

    // The unit goes offline: the lines turn grey, once.
    inside(p).theServerIsConnected() = false;
    inside(p).OneSecondActivity();
    QCOMPARE(inside(p).lri()->styleSheet(), QLatin1String(TvoSynoptic::Grey));
    const int greyed = changes.count;
    QVERIFY(greyed > 0);
    inside(p).OneSecondActivity();
    QCOMPARE(changes.count, greyed);
    QVERIFY(inside(p).Raddr()->pixmap(Qt::ReturnByValue).cacheKey() != raddr);
}

KDC_TEST_MAIN(TestPanelRefresh)
#include "tst_panelrefresh.moc"

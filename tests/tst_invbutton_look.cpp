// What an inverter, a string-box and a TVO panel look like once they have
// read the simulated equipment: each is grabbed as an image (saved to
// $KDC_SHOT_DIR when set, for a person to look at).

#include "testmain.h"

#include <QProgressBar>

#include "invbuttonaccess.h"
#include "panelrig.h"
#include "simprocess.h"

using panelrig::makePanel;
using panelrig::tick;

// Starts a fresh simulator for each row, lets one panel read it through a run of ticks and grabs
// the panel as an image. The checks cover the size of the image and, for an inverter, that a value
// has replaced the dashes.
class TestInvButtonLook : public QObject
{
    Q_OBJECT

private slots:
    void panelsShowWhatTheyRead_data();
    void panelsShowWhatTheyRead();
};

void TestInvButtonLook::panelsShowWhatTheyRead_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("tvo");
    QTest::newRow("inverter") << "inverter" << "1.5.0" << false;
    QTest::newRow("stringbox") << "stringbox" << "SB_1.0.3" << false;
    QTest::newRow("tvo") << "tvo" << "1.2.3" << true;
}

void TestInvButtonLook::panelsShowWhatTheyRead()
{
    QFETCH(QString, kind);
    QFETCH(QString, type);
    QFETCH(bool, tvo);

    SimProcess sim;
    // The clock is set to a fixed early afternoon, so the time of day in the equipment does not
    // depend on when the test runs.
    QVERIFY(sim.start(QStringLiteral(R"({"clock": "2024-06-12T13:00:00", "equipment": [)"
                                     R"({"id": "e", "kind": "%1", "ftp": false, "name": "Roof"}]})")
                          .arg(kind)
                          .toUtf8()));
    const quint16 port = sim.equipment.value(QStringLiteral("e")).modbus;
    const QString plant = QStringLiteral("LOOK") + kind;
    // The TVO flag reaches the panel through its settings file, which therefore has to be written
    // under the same key before makePanel runs.
    panelrig::presetSettings(panelrig::keyOf(QStringLiteral("127.0.0.1"), port, plant), false, tvo);
    auto p = makePanel(port, type, plant);
    QTRY_VERIFY_WITH_TIMEOUT(inside(p).theServerIsConnected(), 5000);
    for (int i = 0; i < 16; ++i)
        QVERIFY(tick(p.get()));
    // The periodic slots are called once by hand, so that the image shows the values just read
    // without waiting for a timer.
    QMetaObject::invokeMethod(p.get(), "OneSecondActivity");
    QMetaObject::invokeMethod(p.get(), "HalfSecondActivity");

    QVERIFY(p->isVisible());
    const QImage shot = p->grab().toImage();
    QCOMPARE(shot.size(), QSize(350, 170));
    // A string box hides this label, so only the inverter row is checked for a power value.
    if (!tvo && !p->getIsStringBox())
        QVERIFY(inside(p).theInstantPower()->text() != QStringLiteral("P = ----"));
    const QString dir = qEnvironmentVariable("KDC_SHOT_DIR");
    if (!dir.isEmpty())
        QVERIFY(shot.save(dir + QStringLiteral("/panel-") + kind + QStringLiteral(".png")));
}

KDC_TEST_MAIN(TestInvButtonLook)
#include "tst_invbutton_look.moc"

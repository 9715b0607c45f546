// Equipment panels polling the simulated plant over loopback: what each
// kind of panel shows of the values the simulator serves, and how a TVO
// panel follows the unit's status bits, its silence and its absence.

#include "testmain.h"

#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <memory>

#include "equipment/equipmentsettings.h"
#include "equipment/invbutton.h"
#include "equipment/tvosynoptic.h"
#include "invbuttonaccess.h"
#include "simprocess.h"

namespace {

// The ids here are the ones the tests pass to panel(), and initTestCase() counts the entries, so
// adding one means raising that count. Each nominal_power is the divisor behind a load percentage
// expected in inverters_data().
const char kPlant[] = R"({
  "log_days": 2,
  "equipment": [
    {"id": "inv120", "kind": "inverter", "version": 120, "nominal_power": 3000},
    {"id": "inv123", "kind": "inverter", "version": 123, "nominal_power": 5000},
    {"id": "inv126", "kind": "inverter", "version": 126, "nominal_power": 6000},
    {"id": "inv130", "kind": "inverter", "version": 130, "nominal_power": 10000},
    {"id": "inv133", "kind": "inverter", "version": 133, "nominal_power": 20000},
    {"id": "inv150", "kind": "inverter", "version": 150, "nominal_power": 250000},
    {"id": "ixo-old", "kind": "ixo", "version": 100, "type_text": "1.0.0", "nominal_power": 4000},
    {"id": "ixo-new", "kind": "ixo", "version": 150, "nominal_power": 8000},
    {"id": "sb1", "kind": "stringbox", "version": 103},
    {"id": "tvo1", "kind": "tvo", "version": 123, "ftp": false}
  ]
})";

// Names the picture a label shows by comparing its pixels with each bundled candidate. The result
// is the resource path, an empty string for a label without a picture, or "?" for a picture that
// is not in the list; a new status picture has to be added there before a test can expect it.
QString shown(const QLabel *label)
{
    const QImage img = label->pixmap(Qt::ReturnByValue).toImage();
    for (const char *n : {":/inv_nero.png", ":/inv_grigio.png", ":/inv_rosso.png", ":/raddr_nero.png",
                          ":/raddr_grigio.png", ":/raddr_arancio.png", ":/yes.png", ":/no.png", ":/wait.png"})
        if (!img.isNull() && QPixmap(QLatin1String(n)).toImage() == img)
            return QLatin1String(n);
    return img.isNull() ? QString() : QStringLiteral("?");
}

// Sends a control command; true when the simulator answers OK.
bool simSays(SimProcess &sim, const QString &line)
{
    // Just the start of the reply is compared, so text after the OK does no harm, while an empty
    // reply counts as a refusal.
    return sim.command(line.toUtf8()).startsWith("OK");
}

// Does nothing unless KDC_SCREENSHOT_DIR is set. The result of save() is not looked at, so a
// directory that cannot be written does not fail a test.
void saveShot(QWidget *w, const QString &name)
{
    const QString dir = qEnvironmentVariable("KDC_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        w->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

} // namespace

// One simulator serves all the tests, which run in the order of their declaration. Register values
// and faults outlive the panel that read them, so each test takes back what it set: tvo1 is used
// by two tests, and inv150 by inverters() and again by excludeAndDelete().
class TestPanelSim : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void inverters_data();
    void inverters();
    void stringBox();
    void tvoFollowsStatusBits();
    void tvoSilentAndAway();
    void excludeAndDelete();

private:
    std::unique_ptr<InvButton> panel(const QString &id);

    SimProcess sim;
    // Removed with its contents when the test object goes; the panels are locals of the test
    // functions and are gone by then.
    QTemporaryDir storage;
};

// Qt Test runs this before the other slots and skips them all if it fails, so no test waits out
// its timeouts against a simulator that never came up.
void TestPanelSim::initTestCase()
{
    QVERIFY(storage.isValid());
    QVERIFY2(sim.start(kPlant), "the simulator did not start");
    QCOMPARE(sim.equipment.size(), 10);
    // The type_text given in kPlant has to come back as the equipment's type, since panel() hands
    // that text on to SetInvInfo().
    QCOMPARE(sim.equipment.value("ixo-old").type, QStringLiteral("1.0.0"));
}

// A panel configured as the main window configures one restored at start
// (its kind flags already stored in its settings file by an earlier run).
std::unique_ptr<InvButton> TestPanelSim::panel(const QString &id)
{
    const SimProcess::Equipment e = sim.equipment.value(id);
    const bool stringBox = e.kind == QLatin1String("stringbox");
    const int ftp = e.ftp > 0 ? e.ftp : 21;
    {
        // The key is made of the same address, Modbus port and "LOCAL" that SetInvInfo() gets
        // below. The inner scope closes this settings object before the panel is made, so the
        // flags are on disk by then.
        EquipmentSettings stored(e.address + QStringLiteral("-%1-LOCAL").arg(e.modbus));
        // A string box is stored with the IXO flag as well; what sets it apart is setIsStringBox()
        // below.
        stored.write("/inv/IsIXO", e.kind == QLatin1String("ixo") || stringBox);
        stored.write("/inv/IsTVO", e.kind == QLatin1String("tvo"));
        stored.sync();
    }
    auto p = std::make_unique<InvButton>();
    p->setIsStringBox(stringBox);
    p->Palesati();
    p->SetDeletable(false);
    p->setTheHostAddress(QHostAddress::LocalHost);
    p->SetInvInfo(e.address, id, QStringLiteral("NO_DNS_NAME"), e.type, e.modbus, ftp,
                  QStringLiteral("LOCAL"));
    // QTemporaryDir::path() ends without a separator, so one is added here.
    p->setTheStoragePath(storage.path() + QLatin1Char('/'));
    return p;
}

// The phase powers set in inverters() add up to 600 units of 10 W, that is 6000 W, shown as 6.0 KW
// by inverters and 6000.0 W by IXOs. The load is that power over the nominal power in kPlant: 6000
// / 5000 gives 120.0%, 6000 / 250000 gives 2.4%. The two old-map rows expect 0.0 KWh because the
// test sets no energy for them.
void TestPanelSim::inverters_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("power");
    QTest::addColumn<QString>("energy");
    QTest::addColumn<QString>("load");
    QTest::newRow("old map") << "inv120" << "6.0 KW" << "0.0 KWh" << "----";
    QTest::newRow("1.2.3") << "inv123" << "6.0 KW" << "12.3 KWh" << "120.0%";
    QTest::newRow("1.2.6") << "inv126" << "6.0 KW" << "12.3 KWh" << "100.0%";
    QTest::newRow("1.3.0") << "inv130" << "6.0 KW" << "12.3 KWh" << "60.0%";
    QTest::newRow("1.3.3") << "inv133" << "6.0 KW" << "12.3 KWh" << "30.0%";
    QTest::newRow("1.5.0") << "inv150" << "6.0 KW" << "12.3 KWh" << "2.4%";
    QTest::newRow("IXO old map") << "ixo-old" << "6000.0 W" << "0.0 KWh" << "150.0%";
    QTest::newRow("IXO") << "ixo-new" << "6000.0 W" << "12.3 KWh" << "75.0%";
}

// The registers are set before the panel exists, so its first complete reading already holds the
// expected figures and no earlier values have to be waited out.
void TestPanelSim::inverters()
{
    QFETCH(QString, id);
    const bool oldMap = id == QLatin1String("inv120") || id == QLatin1String("ixo-old");
    // Phase powers 100, 200, 300 (10 W), temperature -2.5 degrees, running.
    QVERIFY(simSays(sim, QStringLiteral("set %1 24 100 200 300").arg(id)));
    // 0xFFE7 is -25 as a signed 16-bit word, in tenths of a degree: -2.5.
    QVERIFY(simSays(sim, QStringLiteral("set %1 10 0xFFE7").arg(id)));
    QVERIFY(simSays(sim, QStringLiteral("set %1 34 1").arg(id)));
    if (!oldMap)
        QVERIFY(simSays(sim, QStringLiteral("set %1 48 0 123").arg(id)));

    auto p = panel(id);
    QFETCH(QString, power);
    // Waiting for the power also covers connecting. The energy is then compared at once and so has
    // to be there together with the power, whereas the load gets a wait of its own.
    QTRY_COMPARE_WITH_TIMEOUT(inside(p).theInstantPower()->text(), power, 15000);
    QTEST(inside(p).theInstantEnergy()->text(), "energy");
    QFETCH(QString, load);
    QTRY_COMPARE_WITH_TIMEOUT(inside(p).theValueOfBar()->text(), load, 15000);
    QCOMPARE(inside(p).InvTemp()->text(), QString::fromUtf8("T = -2.5 \u00b0C"));
    QCOMPARE(shown(inside(p).Stamp()), QStringLiteral(":/yes.png"));
    QVERIFY(p->getTheServerIsConnected());

    // An alarm status follows.
    QVERIFY(simSays(sim, QStringLiteral("set %1 34 3").arg(id)));
    // Status 3 is an alarm and 1 is running, as the status table in tst_paneltext.cpp has it; the
    // panel has to notice the change on a later poll, without reconnecting.
    QTRY_VERIFY_WITH_TIMEOUT(p->theInvIsInAlarm(), 10000);
    QCOMPARE(shown(inside(p).Stamp()), QStringLiteral(":/no.png"));
    saveShot(p.get(), QStringLiteral("inverter-") + id);
    QVERIFY(simSays(sim, QStringLiteral("unset %1").arg(id)));
}

void TestPanelSim::stringBox()
{
    // Currents travel least significant byte first: 123 is sent as 7B 00.
    QVERIFY(simSays(sim, QStringLiteral("set sb1 20 0x7B00 0x0100 0x0000 0xC800 0x2C01 0x6400 0x0A00 0x0500"))
                );
    auto p = panel(QStringLiteral("sb1"));
    // After the byte swap 0x2C01 is 0x012C, or 300 tenths: 30.0A. Likewise 0xC800 becomes 200, or
    // 20.0A.
    const QStringList labels{"12.3A", "0.1A", "0.0A", "20.0A", "30.0A", "10.0A", "1.0A", "0.5A"};
    // A bar gets half the tenths, rounded down: 123 gives 61 and 5 gives 2. The fifth current
    // would give 150, so its entry here is not compared.
    const QList<int> bars{61, 0, 0, 100, 0, 50, 5, 2};
    // Once the first label is right the other seven are compared without waiting, so all eight
    // have to be filled in from the same answer.
    QTRY_COMPARE_WITH_TIMEOUT(inside(p).theSBLabel()[0]->text(), labels[0], 15000);
    for (int i = 0; i < 8; ++i) {
        QCOMPARE(inside(p).theSBLabel()[i]->text(), labels[i]);
        if (i != 4)   // 30.0 A is beyond the bar's range: the bar keeps its value
            QCOMPARE(inside(p).theSBBar()[i]->value(), bars[i]);
    }
    QTRY_VERIFY_WITH_TIMEOUT(p->title().endsWith(QLatin1String("[1.0.3]")), 5000);
    saveShot(p.get(), QStringLiteral("stringbox"));
    QVERIFY(simSays(sim, QStringLiteral("unset sb1")));
}

// Walks one panel through a clear state, a manual bypass and a pair of faults, then back to clear.
// Every step changes the registers in the simulator and waits for the drawing to follow.
void TestPanelSim::tvoFollowsStatusBits()
{
    auto p = panel(QStringLiteral("tvo1"));
    QTRY_VERIFY_WITH_TIMEOUT(p->title().endsWith(QLatin1String("[V-01.23]")), 15000);
    QCOMPARE(inside(p).PN()->text(), QStringLiteral("100KVA"));
    QVERIFY(!inside(p).PN()->isHidden());
    QTRY_COMPARE_WITH_TIMEOUT(inside(p).Disconnected_Label()->text(), QStringLiteral("Ready."), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(inside(p).Byp_1()->styleSheet(), QLatin1String(TvoSynoptic::DarkBlue), 5000);
    QCOMPARE(shown(inside(p).Inv()), QStringLiteral(":/inv_nero.png"));
    QCOMPARE(inside(p).Iout_2()->styleSheet(), QLatin1String(TvoSynoptic::LightBlue));
    saveShot(p.get(), QStringLiteral("tvo-clear"));

    // Manual bypass (A1 bit 1: high byte of register 126) with the output on the bypass path.
    QVERIFY(simSays(sim, QStringLiteral("set tvo1 126 0x0200")));
    QVERIFY(simSays(sim, QStringLiteral("set tvo1 0 0x0800")));
    QTRY_COMPARE_WITH_TIMEOUT(inside(p).Byp_1()->styleSheet(), QLatin1String(TvoSynoptic::Red), 8000);
    QCOMPARE(inside(p).Iout_2()->styleSheet(), QLatin1String(TvoSynoptic::Red));
    QCOMPARE(inside(p).Iout_1()->styleSheet(), QLatin1String(TvoSynoptic::Grey));
    saveShot(p.get(), QStringLiteral("tvo-manual-bypass"));

    // Rectifier disabled (R2 bit 7: low byte of register 123), fault on the inverter.
    QVERIFY(simSays(sim, QStringLiteral("unset tvo1")));
    QVERIFY(simSays(sim, QStringLiteral("set tvo1 123 0x0080")));
    QVERIFY(simSays(sim, QStringLiteral("set tvo1 126 0x0008")));   // A2 bit 3
    // The two faults sit in different registers and are set by separate commands, so a poll may
    // fall between them; each picture therefore has its own wait.
    QTRY_COMPARE_WITH_TIMEOUT(shown(inside(p).Raddr()), QStringLiteral(":/raddr_grigio.png"), 8000);
    QTRY_COMPARE_WITH_TIMEOUT(shown(inside(p).Inv()), QStringLiteral(":/inv_rosso.png"), 8000);
    QCOMPARE(inside(p).lri()->styleSheet(), QLatin1String(TvoSynoptic::LightBlue));
    saveShot(p.get(), QStringLiteral("tvo-faults"));
    QVERIFY(simSays(sim, QStringLiteral("unset tvo1")));
    // The red picture has to go once the bits are clear: a fault is not held by the panel.
    QTRY_COMPARE_WITH_TIMEOUT(shown(inside(p).Inv()), QStringLiteral(":/inv_nero.png"), 8000);
}

// Tells two kinds of loss apart. Both turn the inverter picture grey, but a silent unit keeps its
// connection and shows TIMEOUT, while a stopped one also loses the connection.
void TestPanelSim::tvoSilentAndAway()
{
    auto p = panel(QStringLiteral("tvo1"));
    QTRY_VERIFY_WITH_TIMEOUT(p->title().endsWith(QLatin1String("[V-01.23]")), 15000);
    // Fixes the starting picture, so that the grey one below can only come from the silence.
    QCOMPARE(shown(inside(p).Inv()), QStringLiteral(":/inv_nero.png"));

    // The link stays up but the unit answers nothing.
    QVERIFY(simSays(sim, QStringLiteral("fault tvo1 silent on")));
    QTRY_COMPARE_WITH_TIMEOUT(shown(inside(p).Inv()), QStringLiteral(":/inv_grigio.png"), 10000);
    QCOMPARE(inside(p).Disconnected_Label()->text(), QStringLiteral("TIMEOUT"));
    QVERIFY(inside(p).theServerIsConnected());
    saveShot(p.get(), QStringLiteral("tvo-silent"));
    QVERIFY(simSays(sim, QStringLiteral("fault tvo1 silent off")));
    QTRY_COMPARE_WITH_TIMEOUT(shown(inside(p).Inv()), QStringLiteral(":/inv_nero.png"), 10000);
    QCOMPARE(inside(p).Disconnected_Label()->text(), QStringLiteral("Ready."));

    // The unit goes away, then comes back.
    QVERIFY(simSays(sim, QStringLiteral("stop tvo1")));
    QTRY_COMPARE_WITH_TIMEOUT(shown(inside(p).Inv()), QStringLiteral(":/inv_grigio.png"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!inside(p).theServerIsConnected(), 5000);
    QVERIFY(inside(p).Arrow()->isHidden());
    saveShot(p.get(), QStringLiteral("tvo-away"));
    QVERIFY(simSays(sim, QStringLiteral("start tvo1")));
    // Allows more time than the recovery from silence above, as the panel has to connect again
    // first.
    QTRY_COMPARE_WITH_TIMEOUT(shown(inside(p).Inv()), QStringLiteral(":/inv_nero.png"), 15000);
}

// ExcludeButton() acts as a toggle: the first call drops the connection and blanks the figures,
// the second brings the panel back to polling. The slots are called directly rather than through
// mouse clicks, so the test itself waits for the state in which each button is offered.
void TestPanelSim::excludeAndDelete()
{
    auto p = panel(QStringLiteral("inv150"));
    QTRY_VERIFY_WITH_TIMEOUT(p->getTheEnabledButtonsFlag(), 10000);
    inside(*p).ExcludeButton();
    QTRY_COMPARE_WITH_TIMEOUT(inside(p).Disconnected_Label()->text(), QStringLiteral("EXCLUDED"), 5000);
    QCOMPARE(inside(p).theInstantPower()->text(), QStringLiteral("P = ----"));
    QVERIFY(!p->getTheServerIsConnected());
    inside(*p).ExcludeButton();
    // This test sets no registers, so it asks just for some figure in place of the dashes, not for
    // a certain value.
    QTRY_VERIFY_WITH_TIMEOUT(inside(p).theInstantPower()->text() != QLatin1String("P = ----"), 10000);

    // Deletion is offered only while the equipment is away.
    QVERIFY(simSays(sim, QStringLiteral("stop inv150")));
    QTRY_VERIFY_WITH_TIMEOUT(!inside(p).ButtonCancel()->isHidden(), 10000);
    inside(*p).DeleteButton();
    // Deleting only marks the panel and shows its wait label. The object lives on, owned by p,
    // until the test ends.
    QVERIFY(p->theInvIsDeleted);
    QVERIFY(inside(p).theWaitLabel() && !inside(p).theWaitLabel()->isHidden());
    QTest::qWait(1000);   // the panel runs on until the main window deletes it
    saveShot(p.get(), QStringLiteral("deleted"));
    QVERIFY(simSays(sim, QStringLiteral("start inv150")));
}

KDC_TEST_MAIN(TestPanelSim)
#include "tst_panelsim.moc"

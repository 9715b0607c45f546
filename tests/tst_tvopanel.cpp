/*
 * Drives a TVO panel by hand and checks what it shows. The tests write raw unit data into the
 * panel's blocks through inside(), call the one-second and half-second activities themselves
 * instead of waiting for timers, and then read the labels, styles and texts. A one-second tick
 * draws the synoptic and figures when the link is up and the data are marked valid, or greys the
 * panel when the unit is offline; a half-second tick blinks the arrow, and does so only after a
 * first drawing. Status, alarm and measure blocks therefore have to be filled before the tick that
 * should show them.
 */
#include "testmain.h"

#include <QLabel>
#include <QPushButton>
#include <cstring>

#include "dialogs/dialogtvomeasures.h"
#include "equipment/invbutton.h"
#include "equipment/norvelobject.h"
#include "equipment/tvosynoptic.h"
#include "invbuttonaccess.h"


namespace {

// Works by comparing the label's pixels with those of the listed resources, since a pixmap does
// not keep the path it was loaded from. An image missing from the list comes back as "?", so a new
// icon has to be added here before a test can name it.
QString shown(const QLabel *label)
{
    // Names the bundle image a label shows, or "" for none.
    const QImage img = label->pixmap(Qt::ReturnByValue).toImage();
    if (img.isNull())
        return QString();
    static const char *const names[] = {
        ":/raddr_nero.png", ":/raddr_grigio.png", ":/raddr_arancio.png", ":/inv_nero.png", ":/inv_grigio.png",
        ":/inv_arancio.png", ":/inv_rosso.png", ":/batt_nero.png", ":/batt_grigio.png", ":/byp_nero.png",
        ":/byp_grigio.png", ":/L_DOWN.png", ":/L_DOWN_G.png", ":/L_DOWN_R.png", ":/UP_R_B.png", ":/UP_R_R.png",
        ":/SQ_GRAY.png", ":/TriangoloBianco.png", ":/TriangoloGrigio.png", ":/TriangoloAzzurro.png",
        ":/TriangoloBlu.png", ":/TriangoloRosso.png", ":/AU.png", ":/AD.png"};
    for (const char *n : names)
        if (QPixmap(QLatin1String(n)).toImage() == img)
            return QLatin1String(n);
    return QStringLiteral("?");
}

// A TVO panel laid out as the main window lays it out, its link up.
struct TvoPanel
{
    InvButton p;
    TvoPanel()
    {
        inside(p).theInvAddress() = QStringLiteral("127.0.0.1");
        inside(p).theInvName() = QStringLiteral("UPS");
        // The TVO flag is set before the panel is shown; restoredPanelShowsNominalPower() covers
        // the opposite order.
        p.setTheInvIsTVO(true);
        p.Palesati();
        p.SetEnabledButtons(true);
        inside(p).theServerIsConnected() = true;
    }
    // Unit data: measures words by register (11 + word index).
    void measure(int reg, quint16 v) { inside(p).TvoMeasuresBlock()[reg - 11] = v; }
    // Both conditions for drawing: the data are marked valid and the silence counter is at 0.
    // Tests that want the offline state set the counter to 10 afterwards.
    void validData()
    {
        inside(p).tvoDataValid() = true;
        inside(p).theTimeoutCounter() = 0;
    }
};

// Held as QString because QCOMPARE wants the same type on both sides, and styleSheet() returns a
// QString.
const QString grey = QLatin1String(TvoSynoptic::Grey);
const QString light = QLatin1String(TvoSynoptic::LightBlue);
const QString dark = QLatin1String(TvoSynoptic::DarkBlue);
const QString red = QLatin1String(TvoSynoptic::Red);

} // namespace

class TestTvoPanel : public QObject
{
    Q_OBJECT
private slots:
    void layout();
    void restoredPanelShowsNominalPower();
    void synoptic_data();
    void synoptic();
    void figures_data();
    void figures();
    void offlineWhenDisconnected();
    void offlineWhenSilent();
    void excludedUnitKeepsDrawing();
    void noAllClearAfterReconnection();
    void dataNotValidKeepsLastDrawing();
    void arrow();
    void measuresWindow();
    void otherPanelTitles();
};

// Checks the panel as built, before any tick has drawn data. isHidden() reports a widget's own
// state, so these checks do not depend on the panel being on screen.
void TestTvoPanel::layout()
{
    TvoPanel t;
    InvButton &p = t.p;
    QVERIFY(inside(p).tvoWidgetsCreated());
    // These three belong to the ordinary inverter panel and must give way to the TVO widgets.
    QVERIFY(inside(p).theIcon()->isHidden());
    QVERIFY(inside(p).theInstantPower()->isHidden());
    QVERIFY(inside(p).ButtonMeasures()->isHidden());
    QCOMPARE(inside(p).Disconnected_Label()->geometry(), QRect(5, 146, 300, 24));
    QVERIFY(!inside(p).Raddr()->isHidden());
    QVERIFY(!inside(p).ButtonMeas()->isHidden());
    QCOMPARE(inside(p).Raddr()->geometry(), QRect(80, 66, 35, 35));
    QCOMPARE(inside(p).Byp()->geometry(), QRect(180, 28, 35, 35));
    // Without data there is no nominal power text and no arrow image, and the output triangle and
    // DC line start grey.
    QCOMPARE(inside(p).PN()->text(), QString());
    QCOMPARE(shown(inside(p).Arrow()), QString());
    QCOMPARE(shown(inside(p).inr_4()), QStringLiteral(":/TriangoloGrigio.png"));
    QCOMPARE(inside(p).lri()->styleSheet(), grey);
    // Icons lie above the lines they overlap.
    QVERIFY(p.children().indexOf(inside(p).Byp()) > p.children().indexOf(inside(p).Byp_1()));
    // Qt paints later siblings over earlier ones, so a higher index in children() means lying on
    // top.
    QVERIFY(p.children().indexOf(inside(p).Arrow()) > p.children().indexOf(inside(p).lri_2()));
    // A second build does nothing.
    QLabel *raddr = inside(p).Raddr();
    // An unchanged pointer shows that the labels were not created again over the first set.
    p.CreateObjectsForTVO();
    QCOMPARE(inside(p).Raddr(), raddr);
    // The measures button follows the panel's buttons.
    p.SetEnabledButtons(false);
    QVERIFY(!inside(p).ButtonMeas()->isEnabled());
}

void TestTvoPanel::restoredPanelShowsNominalPower()
{
    // At start the panel is shown first, its settings (TVO flag) load after.
    InvButton p;
    p.Palesati();
    // Written straight to the field, as a settings load would leave it, so the widgets come from
    // the two explicit calls below.
    inside(p).theInvIsTVO() = true;
    p.CreateObjectsForTVO();
    p.ShowObjectsForTVO();
    QVERIFY(!inside(p).PN()->isHidden());
    QVERIFY(!inside(p).Raddr()->isHidden());
}

// Each row lists the status bytes that differ from zero, the first alarm word, and the expected
// look of each part. The status bytes are flattened into position and value pairs, so
// {POS_SA_R_BYTE_2, 0x80} sets one byte.
void TestTvoPanel::synoptic_data()
{
    QTest::addColumn<QList<int>>("bytes");   // pairs: position, value
    QTest::addColumn<int>("alarm0");
    QTest::addColumn<QString>("raddr");
    QTest::addColumn<QString>("inv");
    QTest::addColumn<QString>("batt");
    QTest::addColumn<QString>("dcLine");
    QTest::addColumn<QString>("byp1");
    QTest::addColumn<QString>("iout2");
    QTest::addColumn<QString>("junction");
    QTest::addColumn<QString>("output");

    // With every status byte and the alarm word at zero the panel shows normal operation: black
    // icons, light blue DC and output lines, dark blue bypass line and no junction image.
    QTest::newRow("all clear") << QList<int>{} << 0 << ":/raddr_nero.png" << ":/inv_nero.png" << ":/batt_nero.png"
                               << light << dark << light << "" << ":/TriangoloAzzurro.png";
    // The disabled rectifier alone turns grey; the DC line stays light blue.
    QTest::newRow("rectifier disabled") << QList<int>{POS_SA_R_BYTE_2, 0x80} << 0 << ":/raddr_grigio.png"
                                        << ":/inv_nero.png" << ":/batt_nero.png" << light << dark << light << ""
                                        << ":/TriangoloAzzurro.png";
    // Adding the low battery bit 0x40 greys the battery and, with the rectifier also out, the DC
    // line. The inverter icon stays black.
    QTest::newRow("disabled with low battery")
        << QList<int>{POS_SA_R_BYTE_2, 0x80, POS_SA_A_BYTE_1, 0x40} << 0 << ":/raddr_grigio.png" << ":/inv_nero.png"
        << ":/batt_grigio.png" << grey << dark << light << "" << ":/TriangoloAzzurro.png";
    // Both the fault bit 0x20 and the disabled bit 0x80 are set, and the fault wins: orange, not
    // grey.
    QTest::newRow("rectifier fault") << QList<int>{POS_SA_A_BYTE_2, 0x20, POS_SA_R_BYTE_2, 0x80} << 0
                                     << ":/raddr_arancio.png" << ":/inv_nero.png" << ":/batt_nero.png" << light << dark
                                     << light << "" << ":/TriangoloAzzurro.png";
    // The fault bit 0x08 wins over the warning bit 0x01, so the inverter is red. The output line
    // and triangle turn grey.
    QTest::newRow("inverter fault with warning")
        << QList<int>{POS_SA_I_BYTE_1, 0x01, POS_SA_A_BYTE_2, 0x08} << 0 << ":/raddr_nero.png" << ":/inv_rosso.png"
        << ":/batt_nero.png" << light << dark << grey << ":/SQ_GRAY.png" << ":/TriangoloGrigio.png";
    // Alarm bit 0x0800 is set here as in the next row, yet the manual bypass bit 0x02 takes
    // precedence and turns the path red instead of dark blue.
    QTest::newRow("manual bypass") << QList<int>{POS_SA_A_BYTE_1, 0x02} << 0x0800 << ":/raddr_nero.png"
                                   << ":/inv_nero.png" << ":/batt_nero.png" << light << red << red << ":/UP_R_R.png"
                                   << ":/TriangoloRosso.png";
    QTest::newRow("output through bypass") << QList<int>{} << 0x0800 << ":/raddr_nero.png" << ":/inv_nero.png"
                                           << ":/batt_nero.png" << light << dark << dark << ":/UP_R_B.png"
                                           << ":/TriangoloBlu.png";
}

// Fills the blocks from the row, lets one tick draw them, and compares widget by widget with the
// row's columns.
void TestTvoPanel::synoptic()
{
    QFETCH(QList<int>, bytes);
    QFETCH(int, alarm0);
    TvoPanel t;
    InvButton &p = t.p;
    // Takes two entries per step; the i + 1 check keeps an incomplete last pair from being read
    // past the end.
    for (int i = 0; i + 1 < bytes.size(); i += 2)
        inside(p).TvoStatusBlock().bytes[bytes[i]] = quint8(bytes[i + 1]);
    inside(p).TvoAlarmsBlock()[0] = quint16(alarm0);
    t.validData();
    inside(p).OneSecondActivity();
    QVERIFY(inside(p).synopticDrawn());
    QTEST(shown(inside(p).Raddr()), "raddr");
    QTEST(shown(inside(p).Inv()), "inv");
    QTEST(shown(inside(p).Batt()), "batt");
    QTEST(inside(p).lri()->styleSheet(), "dcLine");
    // Both DC line segments must change together, so they share one column.
    QTEST(inside(p).lri_2()->styleSheet(), "dcLine");
    QTEST(inside(p).Byp_1()->styleSheet(), "byp1");
    QTEST(inside(p).Iout_2()->styleSheet(), "iout2");
    QTEST(shown(inside(p).Byp_c_2()), "junction");
    QTEST(shown(inside(p).inr_4()), "output");
    // The status text speaks of the link, not of the unit's health, so it is "Ready." even in the
    // fault rows.
    QCOMPARE(inside(p).Disconnected_Label()->text(), QStringLiteral("Ready."));
}

// Raw register values against the texts they must give. Version, nominal power and currents are
// scaled integers, and the loads are signed.
void TestTvoPanel::figures_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("kva");
    QTest::addColumn<int>("volts");
    QTest::addColumn<QList<int>>("loads");
    QTest::addColumn<QList<int>>("currents");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("pn");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("in");

    // Version 123 reads as 01.23, 1005 tenths of a kVA are cut to 100KVA, and the mean load is (50
    // + 60 - 10) / 3 = 33.3%.
    QTest::newRow("123") << 123 << 1005 << 230 << QList<int>{50, 60, -10} << QList<int>{0, 0, 0}
                         << "127.0.0.1 - UPS [V-01.23]" << "100KVA" << "33.3%" << "0.0%";
    // The mean input current is 145 tenths, or 14.5 A. The nominal current is 10000 / (3 * 230) =
    // 14.49 A, cut to 14 A, and 14.5 / 14 gives 103.6%.
    QTest::newRow("1234") << 1234 << 100 << 230 << QList<int>{100, 100, 100} << QList<int>{140, 145, 150}
                          << "127.0.0.1 - UPS [V-12.34]" << "10KVA" << "100.0%" << "103.6%";
    // A nominal voltage of 0 would mean dividing by zero, so the input figure is dashes. The loads
    // average to -2.0%, which shows that the sign survives.
    QTest::newRow("7, no nominal voltage") << 7 << 100 << 0 << QList<int>{-1, -2, -3} << QList<int>{140, 145, 150}
                                           << "127.0.0.1 - UPS [V-00.07]" << "10KVA" << "-2.0%" << "----";
    // 6 tenths of a kVA at 230 V is about 0.87 A per phase, which cuts to 0 A, so there is again
    // nothing to divide by.
    QTest::newRow("nominal current below one ampere")
        << 7 << 6 << 230 << QList<int>{0, 0, 0} << QList<int>{10, 10, 10} << "127.0.0.1 - UPS [V-00.07]" << "0KVA"
        << "0.0%" << "----";
}

void TestTvoPanel::figures()
{
    QFETCH(int, version);
    QFETCH(int, kva);
    QFETCH(int, volts);
    QFETCH(QList<int>, loads);
    QFETCH(QList<int>, currents);
    TvoPanel t;
    InvButton &p = t.p;
    inside(p).TvoStatusBlock().version = quint16(version);
    // Register 79 holds the nominal power in tenths of a kVA, 77 the nominal voltage, and 51 the
    // battery percentage. With the offset of 11, register 79 is word 68 of the block.
    t.measure(79, quint16(kva));
    t.measure(77, quint16(volts));
    t.measure(51, 87);
    for (int i = 0; i < 3; ++i) {
        // Going through qint16 keeps the two's complement pattern: -10 is stored as 0xFFF6.
        // Registers 37 to 39 carry the three loads, 14 to 16 the three input currents.
        t.measure(37 + i, quint16(qint16(loads[i])));
        t.measure(14 + i, quint16(currents[i]));
    }
    t.validData();
    inside(p).OneSecondActivity();
    QTEST(p.title(), "title");
    QTEST(inside(p).PN()->text(), "pn");
    QTEST(inside(p).OutWPerc()->text(), "out");
    QTEST(inside(p).InAmpsPerc()->text(), "in");
    QCOMPARE(inside(p).BattPerc()->text(), QStringLiteral("87%"));
    // A tick with the link up also records when the unit was last seen.
    QVERIFY(inside(p).theLastSeenIsValid());
    QVERIFY(inside(p).theLastSeen().isValid());
}

// Starts from a drawn panel with a blinking arrow, drops the link, and checks that one tick greys
// the drawing, hides the arrow and clears the data.
void TestTvoPanel::offlineWhenDisconnected()
{
    TvoPanel t;
    InvButton &p = t.p;
    inside(p).TvoStatusBlock().version = 123;
    // Combines 0x0800, output through bypass, with 0x0040, the downward arrow, so that the drawing
    // has something to lose.
    inside(p).TvoAlarmsBlock()[0] = 0x0840;
    t.measure(79, 1005);
    t.validData();
    inside(p).OneSecondActivity();
    inside(p).HalfSecondActivity();
    QVERIFY(!inside(p).Arrow()->isHidden());

    inside(p).theServerIsConnected() = false;
    // Kept to prove further down that the last seen time stands still while the link is down.
    const QDateTime seen = inside(p).theLastSeen();
    inside(p).OneSecondActivity();
    QCOMPARE(shown(inside(p).Raddr()), QStringLiteral(":/raddr_grigio.png"));
    QCOMPARE(shown(inside(p).Inv()), QStringLiteral(":/inv_grigio.png"));
    QCOMPARE(shown(inside(p).Batt()), QStringLiteral(":/batt_grigio.png"));
    QCOMPARE(shown(inside(p).Byp()), QStringLiteral(":/byp_grigio.png"));
    InvButtonTestAccess in = inside(p);
    for (QLabel *l :
         {in.lri(), in.lri_2(), in.inr(), in.Byp_1(), in.Byp_2(), in.Iout_1(), in.Byp_c_2(), in.Iout_2(), in.Byp_1a()})
        QCOMPARE(l->styleSheet(), grey);
    QCOMPARE(shown(inside(p).Byp_c()), QStringLiteral(":/L_DOWN_G.png"));
    // The junction keeps a grey style but loses its image.
    QCOMPARE(shown(inside(p).Byp_c_2()), QString());
    QCOMPARE(shown(inside(p).inr_4()), QStringLiteral(":/TriangoloGrigio.png"));
    QVERIFY(inside(p).Arrow()->isHidden());
    // Title and figures keep their last texts; the blocks are zeroed.
    QCOMPARE(p.title(), QStringLiteral("127.0.0.1 - UPS [V-01.23]"));
    QCOMPARE(inside(p).PN()->text(), QStringLiteral("100KVA"));
    // Zeroing the blocks keeps old readings from being taken for fresh ones after a reconnection;
    // see noAllClearAfterReconnection().
    QCOMPARE(inside(p).TvoStatusBlock().version, quint16(0));
    QCOMPARE(inside(p).TvoAlarmsBlock()[0], quint16(0));
    QCOMPARE(inside(p).TvoMeasuresBlock()[79 - 11], quint16(0));
    QCOMPARE(inside(p).theLastSeen(), seen);
    // No blinking while offline.
    inside(p).HalfSecondActivity();
    QVERIFY(inside(p).Arrow()->isHidden());
}

// Covers a unit that falls silent behind a working link, and its return. Going offline takes one
// tick, but coming back also needs the data to be marked valid again.
void TestTvoPanel::offlineWhenSilent()
{
    TvoPanel t;
    InvButton &p = t.p;
    t.validData();
    inside(p).OneSecondActivity();
    QCOMPARE(shown(inside(p).Inv()), QStringLiteral(":/inv_nero.png"));

    // The link stays up, the unit answers nothing for ten query ticks.
    inside(p).theTimeoutCounter() = 10;
    inside(p).OneSecondActivity();
    QCOMPARE(shown(inside(p).Inv()), QStringLiteral(":/inv_grigio.png"));
    QCOMPARE(inside(p).Disconnected_Label()->text(), QStringLiteral("TIMEOUT"));
    // The timeout withdraws the validity mark, so resetting the counter alone cannot bring the
    // drawing back.
    QVERIFY(!inside(p).tvoDataValid());
    inside(p).HalfSecondActivity();
    QVERIFY(inside(p).Arrow()->isHidden());

    // It answers again: grey until its data are marked valid.
    inside(p).theTimeoutCounter() = 0;
    inside(p).OneSecondActivity();
    QCOMPARE(shown(inside(p).Inv()), QStringLiteral(":/inv_grigio.png"));
    // Stands in for the arrival of a status reply; the tick itself does not set the mark.
    inside(p).tvoDataValid() = true;
    inside(p).OneSecondActivity();
    QCOMPARE(shown(inside(p).Inv()), QStringLiteral(":/inv_nero.png"));
    QCOMPARE(inside(p).Disconnected_Label()->text(), QStringLiteral("Ready."));
}

// A counter of 10 would normally mean TIMEOUT, but an excluded unit is exempt from it and goes on
// being drawn.
void TestTvoPanel::excludedUnitKeepsDrawing()
{
    TvoPanel t;
    InvButton &p = t.p;
    t.validData();
    inside(p).theInvIsExcluded() = true;
    inside(p).theTimeoutCounter() = 10;
    // A new fault set after the timeout value: a red icon proves that the tick really drew, and a
    // merely kept or greyed picture would fail.
    inside(p).TvoStatusBlock().bytes[POS_SA_A_BYTE_2] = 0x08;
    inside(p).OneSecondActivity();
    QCOMPARE(shown(inside(p).Inv()), QStringLiteral(":/inv_rosso.png"));
    inside(p).HalfSecondActivity();
    QVERIFY(!inside(p).Arrow()->isHidden());
}

// Guards against a false picture of health: zeroed blocks look just like the "all clear" row of
// synoptic_data(), so drawing them after a reconnection would hide a standing fault.
void TestTvoPanel::noAllClearAfterReconnection()
{
    TvoPanel t;
    InvButton &p = t.p;
    inside(p).TvoStatusBlock().bytes[POS_SA_A_BYTE_2] = 0x08;   // permanent inverter fault
    inside(p).TvoStatusBlock().version = 123;
    t.validData();
    inside(p).OneSecondActivity();
    QCOMPARE(shown(inside(p).Inv()), QStringLiteral(":/inv_rosso.png"));

    inside(p).theServerIsConnected() = false;
    // This tick, with the link down, is the one that greys the panel and zeroes the blocks, so it
    // must come before the link is restored.
    inside(p).OneSecondActivity();
    // Reconnected; no status reply yet: the zeroed blocks are not drawn.
    inside(p).theServerIsConnected() = true;
    // Several ticks of both kinds, so that a late redraw would be caught too.
    for (int i = 0; i < 3; ++i) {
        inside(p).OneSecondActivity();
        inside(p).HalfSecondActivity();
    }
    QCOMPARE(shown(inside(p).Inv()), QStringLiteral(":/inv_grigio.png"));
    QCOMPARE(inside(p).lri()->styleSheet(), grey);
    QVERIFY(inside(p).Arrow()->isHidden());
    // The title must still carry the old version and not one made from the zeroed block.
    QCOMPARE(p.title(), QStringLiteral("127.0.0.1 - UPS [V-01.23]"));
}

// Data not valid is not the same as offline: with the link up and no timeout the last drawing
// stays, the arrow goes on blinking and the last seen time moves on.
void TestTvoPanel::dataNotValidKeepsLastDrawing()
{
    TvoPanel t;
    InvButton &p = t.p;
    t.measure(79, 1005);
    t.validData();
    inside(p).OneSecondActivity();
    inside(p).tvoDataValid() = false;
    // If these values were drawn, the inverter would turn red and the power would read 50KVA.
    inside(p).TvoStatusBlock().bytes[POS_SA_A_BYTE_2] = 0x08;
    t.measure(79, 500);
    const QDateTime before = inside(p).theLastSeen();
    // The time stamps count in milliseconds; without a pause both could be equal and the strict
    // comparison below would fail.
    QTest::qWait(5);
    inside(p).OneSecondActivity();
    QCOMPARE(shown(inside(p).Inv()), QStringLiteral(":/inv_nero.png"));
    QCOMPARE(inside(p).PN()->text(), QStringLiteral("100KVA"));
    QVERIFY(inside(p).theLastSeen() > before);
    inside(p).HalfSecondActivity();
    QVERIFY(!inside(p).Arrow()->isHidden());
    QCOMPARE(shown(inside(p).Arrow()), QStringLiteral(":/AU.png"));
}

// Steps the blinking by hand. Half-second ticks alternate between an image and none, and bit
// 0x0040 of the first alarm word chooses the downward image over the upward one.
void TestTvoPanel::arrow()
{
    TvoPanel t;
    InvButton &p = t.p;
    // Nothing blinks before the first drawing.
    inside(p).HalfSecondActivity();
    QCOMPARE(shown(inside(p).Arrow()), QString());
    t.validData();
    inside(p).OneSecondActivity();

    QStringList seen;
    // Each state lasts two ticks, one lit and one blank, giving up, blank, down, blank, up, blank.
    const quint16 alarm0[] = {0, 0, 0x0040, 0x0040, 0, 0};
    for (quint16 a : alarm0) {
        inside(p).TvoAlarmsBlock()[0] = a;
        inside(p).HalfSecondActivity();
        // The blank phase removes the image but does not hide the label; hiding is kept for the
        // offline state.
        QVERIFY(!inside(p).Arrow()->isHidden());
        seen << shown(inside(p).Arrow());
    }
    QCOMPARE(seen, (QStringList{":/AU.png", "", ":/AD.png", "", ":/AU.png", ""}));

    // Other panels do nothing.
    InvButton inverter;
    inside(inverter).theServerIsConnected() = true;
    inside(inverter).HalfSecondActivity();
    // A panel that is not a TVO has no arrow label at all, so the tick must not touch one.
    QVERIFY(!inside(inverter).Arrow());
}

// The window is created on the first request and reused afterwards, whichever way it is asked for.
void TestTvoPanel::measuresWindow()
{
    TvoPanel t;
    InvButton &p = t.p;
    // Before any reply: a window of zeros.
    inside(p).TVOMeasuresClicked();
    QVERIFY(inside(p).theDialogTVOMeasures());
    DialogTVOMeasures *first = inside(p).theDialogTVOMeasures();
    QVERIFY(first->isVisible());
    t.measure(51, 77);
    inside(p).TVOMeasuresClicked();
    QCOMPARE(inside(p).theDialogTVOMeasures().data(), first);
    // Counting the children catches a second window that the stored pointer would not reveal.
    QCOMPARE(p.findChildren<DialogTVOMeasures *>().size(), 1);
    // The panel's measures button opens it too.
    first->hide();
    // The window was hidden first, or the check below would pass without the click. The button
    // reacts because TvoPanel enabled the panel's buttons.
    QTest::mouseClick(inside(p).ButtonMeas(), Qt::LeftButton);
    QVERIFY(first->isVisible());
}

// Outside TVO panels the brackets hold a version from another source: the stored gates number for
// an inverter, the type text for a string box.
void TestTvoPanel::otherPanelTitles()
{
    InvButton inverter;
    inside(inverter).theInvAddress() = QStringLiteral("127.0.0.1");
    inside(inverter).theInvName() = QStringLiteral("Roof");
    // Not connected and nothing stored yet: the brackets stay empty and no last seen time is
    // recorded.
    inside(inverter).OneSecondActivity();
    QCOMPARE(inverter.title(), QStringLiteral("127.0.0.1 - Roof []"));
    QVERIFY(!inside(inverter).theLastSeenIsValid());
    // The digits of 133 are shown separated by dots, as 1.3.3.
    inside(inverter).theGates().store(133);
    inside(inverter).theServerIsConnected() = true;
    inside(inverter).OneSecondActivity();
    QCOMPARE(inverter.title(), QStringLiteral("127.0.0.1 - Roof [1.3.3]"));
    QVERIFY(inside(inverter).theLastSeenIsValid());

    InvButton box;
    inside(box).theInvAddress() = QStringLiteral("127.0.0.2");
    inside(box).theInvName() = QStringLiteral("SB");
    inside(box).theInvType() = QStringLiteral("1.0.4");
    // The string box takes its type text as it stands, and its title is complete without a
    // connection.
    box.setIsStringBox(true);
    inside(box).OneSecondActivity();
    QCOMPARE(box.title(), QStringLiteral("127.0.0.2 - SB [1.0.4]"));
}

// Widgets and pixmaps need a full GUI application, so a guiless main would not do here.
KDC_TEST_MAIN(TestTvoPanel)
#include "tst_tvopanel.moc"

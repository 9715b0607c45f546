#include "testmain.h"

#include <QLabel>
#include <QPushButton>
#include <cstring>

#include "dialogtvomeasures.h"
#include "invbutton.h"
#include "invbuttonaccess.h"
#include "norvelobject.h"
#include "tvosynoptic.h"


namespace {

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
        p.theInvAddress = QStringLiteral("127.0.0.1");
        p.theInvName = QStringLiteral("UPS");
        p.setTheInvIsTVO(true);
        p.Palesati();
        p.SetEnabledButtons(true);
        p.theServerIsConnected = true;
    }
    // Unit data: measures words by register (11 + word index).
    void measure(int reg, quint16 v) { p.TvoMeasuresBlock[reg - 11] = v; }
    void validData()
    {
        p.tvoDataValid = true;
        p.theTimeoutCounter = 0;
    }
};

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

void TestTvoPanel::layout()
{
    TvoPanel t;
    InvButton &p = t.p;
    QVERIFY(p.tvoWidgetsCreated);
    QVERIFY(p.theIcon->isHidden());
    QVERIFY(p.theInstantPower->isHidden());
    QVERIFY(p.ButtonMeasures->isHidden());
    QCOMPARE(p.Disconnected_Label->geometry(), QRect(5, 146, 300, 24));
    QVERIFY(!p.Raddr->isHidden());
    QVERIFY(!p.ButtonMeas->isHidden());
    QCOMPARE(p.Raddr->geometry(), QRect(80, 66, 35, 35));
    QCOMPARE(p.Byp->geometry(), QRect(180, 28, 35, 35));
    QCOMPARE(p.PN->text(), QString());
    QCOMPARE(shown(p.Arrow), QString());
    QCOMPARE(shown(p.inr_4), QStringLiteral(":/TriangoloGrigio.png"));
    QCOMPARE(p.lri->styleSheet(), grey);
    // Icons lie above the lines they overlap.
    QVERIFY(p.children().indexOf(p.Byp) > p.children().indexOf(p.Byp_1));
    QVERIFY(p.children().indexOf(p.Arrow) > p.children().indexOf(p.lri_2));
    // A second build does nothing.
    QLabel *raddr = p.Raddr;
    p.CreateObjectsForTVO();
    QCOMPARE(p.Raddr, raddr);
    // The measures button follows the panel's buttons.
    p.SetEnabledButtons(false);
    QVERIFY(!p.ButtonMeas->isEnabled());
}

void TestTvoPanel::restoredPanelShowsNominalPower()
{
    // At start the panel is shown first, its settings (TVO flag) load after.
    InvButton p;
    p.Palesati();
    p.theInvIsTVO = true;
    p.CreateObjectsForTVO();
    p.ShowObjectsForTVO();
    QVERIFY(!p.PN->isHidden());
    QVERIFY(!p.Raddr->isHidden());
}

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

    QTest::newRow("all clear") << QList<int>{} << 0 << ":/raddr_nero.png" << ":/inv_nero.png" << ":/batt_nero.png"
                               << light << dark << light << "" << ":/TriangoloAzzurro.png";
    QTest::newRow("rectifier disabled") << QList<int>{POS_SA_R_BYTE_2, 0x80} << 0 << ":/raddr_grigio.png"
                                        << ":/inv_nero.png" << ":/batt_nero.png" << light << dark << light << ""
                                        << ":/TriangoloAzzurro.png";
    QTest::newRow("disabled with low battery")
        << QList<int>{POS_SA_R_BYTE_2, 0x80, POS_SA_A_BYTE_1, 0x40} << 0 << ":/raddr_grigio.png" << ":/inv_nero.png"
        << ":/batt_grigio.png" << grey << dark << light << "" << ":/TriangoloAzzurro.png";
    QTest::newRow("rectifier fault") << QList<int>{POS_SA_A_BYTE_2, 0x20, POS_SA_R_BYTE_2, 0x80} << 0
                                     << ":/raddr_arancio.png" << ":/inv_nero.png" << ":/batt_nero.png" << light << dark
                                     << light << "" << ":/TriangoloAzzurro.png";
    QTest::newRow("inverter fault with warning")
        << QList<int>{POS_SA_I_BYTE_1, 0x01, POS_SA_A_BYTE_2, 0x08} << 0 << ":/raddr_nero.png" << ":/inv_rosso.png"
        << ":/batt_nero.png" << light << dark << grey << ":/SQ_GRAY.png" << ":/TriangoloGrigio.png";
    QTest::newRow("manual bypass") << QList<int>{POS_SA_A_BYTE_1, 0x02} << 0x0800 << ":/raddr_nero.png"
                                   << ":/inv_nero.png" << ":/batt_nero.png" << light << red << red << ":/UP_R_R.png"
                                   << ":/TriangoloRosso.png";
    QTest::newRow("output through bypass") << QList<int>{} << 0x0800 << ":/raddr_nero.png" << ":/inv_nero.png"
                                           << ":/batt_nero.png" << light << dark << dark << ":/UP_R_B.png"
                                           << ":/TriangoloBlu.png";
}

void TestTvoPanel::synoptic()
{
    QFETCH(QList<int>, bytes);
    QFETCH(int, alarm0);
    TvoPanel t;
    InvButton &p = t.p;
    for (int i = 0; i + 1 < bytes.size(); i += 2)
        p.TvoStatusBlock.bytes[bytes[i]] = quint8(bytes[i + 1]);
    p.TvoAlarmsBlock[0] = quint16(alarm0);
    t.validData();
    inside(p).OneSecondActivity();
    QVERIFY(p.synopticDrawn);
    QTEST(shown(p.Raddr), "raddr");
    QTEST(shown(p.Inv), "inv");
    QTEST(shown(p.Batt), "batt");
    QTEST(p.lri->styleSheet(), "dcLine");
    QTEST(p.lri_2->styleSheet(), "dcLine");
    QTEST(p.Byp_1->styleSheet(), "byp1");
    QTEST(p.Iout_2->styleSheet(), "iout2");
    QTEST(shown(p.Byp_c_2), "junction");
    QTEST(shown(p.inr_4), "output");
    QCOMPARE(p.Disconnected_Label->text(), QStringLiteral("Ready."));
}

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

    QTest::newRow("123") << 123 << 1005 << 230 << QList<int>{50, 60, -10} << QList<int>{0, 0, 0}
                         << "127.0.0.1 - UPS [V-01.23]" << "100KVA" << "33.3%" << "0.0%";
    QTest::newRow("1234") << 1234 << 100 << 230 << QList<int>{100, 100, 100} << QList<int>{140, 145, 150}
                          << "127.0.0.1 - UPS [V-12.34]" << "10KVA" << "100.0%" << "103.6%";
    QTest::newRow("7, no nominal voltage") << 7 << 100 << 0 << QList<int>{-1, -2, -3} << QList<int>{140, 145, 150}
                                           << "127.0.0.1 - UPS [V-00.07]" << "10KVA" << "-2.0%" << "----";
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
    p.TvoStatusBlock.version = quint16(version);
    t.measure(79, quint16(kva));
    t.measure(77, quint16(volts));
    t.measure(51, 87);
    for (int i = 0; i < 3; ++i) {
        t.measure(37 + i, quint16(qint16(loads[i])));
        t.measure(14 + i, quint16(currents[i]));
    }
    t.validData();
    inside(p).OneSecondActivity();
    QTEST(p.title(), "title");
    QTEST(p.PN->text(), "pn");
    QTEST(p.OutWPerc->text(), "out");
    QTEST(p.InAmpsPerc->text(), "in");
    QCOMPARE(p.BattPerc->text(), QStringLiteral("87%"));
    QVERIFY(p.theLastSeenIsValid);
    QVERIFY(p.theLastSeen.isValid());
}

void TestTvoPanel::offlineWhenDisconnected()
{
    TvoPanel t;
    InvButton &p = t.p;
    p.TvoStatusBlock.version = 123;
    p.TvoAlarmsBlock[0] = 0x0840;
    t.measure(79, 1005);
    t.validData();
    inside(p).OneSecondActivity();
    inside(p).HalfSecondActivity();
    QVERIFY(!p.Arrow->isHidden());

    p.theServerIsConnected = false;
    const QDateTime seen = p.theLastSeen;
    inside(p).OneSecondActivity();
    QCOMPARE(shown(p.Raddr), QStringLiteral(":/raddr_grigio.png"));
    QCOMPARE(shown(p.Inv), QStringLiteral(":/inv_grigio.png"));
    QCOMPARE(shown(p.Batt), QStringLiteral(":/batt_grigio.png"));
    QCOMPARE(shown(p.Byp), QStringLiteral(":/byp_grigio.png"));
    for (QLabel *l : {p.lri, p.lri_2, p.inr, p.Byp_1, p.Byp_2, p.Iout_1, p.Byp_c_2, p.Iout_2, p.Byp_1a})
        QCOMPARE(l->styleSheet(), grey);
    QCOMPARE(shown(p.Byp_c), QStringLiteral(":/L_DOWN_G.png"));
    QCOMPARE(shown(p.Byp_c_2), QString());
    QCOMPARE(shown(p.inr_4), QStringLiteral(":/TriangoloGrigio.png"));
    QVERIFY(p.Arrow->isHidden());
    // Title and figures keep their last texts; the blocks are zeroed.
    QCOMPARE(p.title(), QStringLiteral("127.0.0.1 - UPS [V-01.23]"));
    QCOMPARE(p.PN->text(), QStringLiteral("100KVA"));
    QCOMPARE(p.TvoStatusBlock.version, quint16(0));
    QCOMPARE(p.TvoAlarmsBlock[0], quint16(0));
    QCOMPARE(p.TvoMeasuresBlock[79 - 11], quint16(0));
    QCOMPARE(p.theLastSeen, seen);
    // No blinking while offline.
    inside(p).HalfSecondActivity();
    QVERIFY(p.Arrow->isHidden());
}

void TestTvoPanel::offlineWhenSilent()
{
    TvoPanel t;
    InvButton &p = t.p;
    t.validData();
    inside(p).OneSecondActivity();
    QCOMPARE(shown(p.Inv), QStringLiteral(":/inv_nero.png"));

    // The link stays up, the unit answers nothing for ten query ticks.
    p.theTimeoutCounter = 10;
    inside(p).OneSecondActivity();
    QCOMPARE(shown(p.Inv), QStringLiteral(":/inv_grigio.png"));
    QCOMPARE(p.Disconnected_Label->text(), QStringLiteral("TIMEOUT"));
    QVERIFY(!p.tvoDataValid);
    inside(p).HalfSecondActivity();
    QVERIFY(p.Arrow->isHidden());

    // It answers again: grey until its data are marked valid.
    p.theTimeoutCounter = 0;
    inside(p).OneSecondActivity();
    QCOMPARE(shown(p.Inv), QStringLiteral(":/inv_grigio.png"));
    p.tvoDataValid = true;
    inside(p).OneSecondActivity();
    QCOMPARE(shown(p.Inv), QStringLiteral(":/inv_nero.png"));
    QCOMPARE(p.Disconnected_Label->text(), QStringLiteral("Ready."));
}

void TestTvoPanel::excludedUnitKeepsDrawing()
{
    TvoPanel t;
    InvButton &p = t.p;
    t.validData();
    p.theInvIsExcluded = true;
    p.theTimeoutCounter = 10;
    p.TvoStatusBlock.bytes[POS_SA_A_BYTE_2] = 0x08;
    inside(p).OneSecondActivity();
    QCOMPARE(shown(p.Inv), QStringLiteral(":/inv_rosso.png"));
    inside(p).HalfSecondActivity();
    QVERIFY(!p.Arrow->isHidden());
}

void TestTvoPanel::noAllClearAfterReconnection()
{
    TvoPanel t;
    InvButton &p = t.p;
    p.TvoStatusBlock.bytes[POS_SA_A_BYTE_2] = 0x08;   // permanent inverter fault
    p.TvoStatusBlock.version = 123;
    t.validData();
    inside(p).OneSecondActivity();
    QCOMPARE(shown(p.Inv), QStringLiteral(":/inv_rosso.png"));

    p.theServerIsConnected = false;
    inside(p).OneSecondActivity();
    // Reconnected; no status reply yet: the zeroed blocks are not drawn.
    p.theServerIsConnected = true;
    for (int i = 0; i < 3; ++i) {
        inside(p).OneSecondActivity();
        inside(p).HalfSecondActivity();
    }
    QCOMPARE(shown(p.Inv), QStringLiteral(":/inv_grigio.png"));
    QCOMPARE(p.lri->styleSheet(), grey);
    QVERIFY(p.Arrow->isHidden());
    QCOMPARE(p.title(), QStringLiteral("127.0.0.1 - UPS [V-01.23]"));
}

void TestTvoPanel::dataNotValidKeepsLastDrawing()
{
    TvoPanel t;
    InvButton &p = t.p;
    t.measure(79, 1005);
    t.validData();
    inside(p).OneSecondActivity();
    p.tvoDataValid = false;
    p.TvoStatusBlock.bytes[POS_SA_A_BYTE_2] = 0x08;
    t.measure(79, 500);
    const QDateTime before = p.theLastSeen;
    QTest::qWait(5);
    inside(p).OneSecondActivity();
    QCOMPARE(shown(p.Inv), QStringLiteral(":/inv_nero.png"));
    QCOMPARE(p.PN->text(), QStringLiteral("100KVA"));
    QVERIFY(p.theLastSeen > before);
    inside(p).HalfSecondActivity();
    QVERIFY(!p.Arrow->isHidden());
    QCOMPARE(shown(p.Arrow), QStringLiteral(":/AU.png"));
}

void TestTvoPanel::arrow()
{
    TvoPanel t;
    InvButton &p = t.p;
    // Nothing blinks before the first drawing.
    inside(p).HalfSecondActivity();
    QCOMPARE(shown(p.Arrow), QString());
    t.validData();
    inside(p).OneSecondActivity();

    QStringList seen;
    const quint16 alarm0[] = {0, 0, 0x0040, 0x0040, 0, 0};
    for (quint16 a : alarm0) {
        p.TvoAlarmsBlock[0] = a;
        inside(p).HalfSecondActivity();
        QVERIFY(!p.Arrow->isHidden());
        seen << shown(p.Arrow);
    }
    QCOMPARE(seen, (QStringList{":/AU.png", "", ":/AD.png", "", ":/AU.png", ""}));

    // Other panels do nothing.
    InvButton inverter;
    inverter.theServerIsConnected = true;
    inside(inverter).HalfSecondActivity();
    QVERIFY(!inverter.Arrow);
}

void TestTvoPanel::measuresWindow()
{
    TvoPanel t;
    InvButton &p = t.p;
    // Before any reply: a window of zeros.
    inside(p).TVOMeasuresClicked();
    QVERIFY(p.theDialogTVOMeasures);
    DialogTVOMeasures *first = p.theDialogTVOMeasures;
    QVERIFY(first->isVisible());
    t.measure(51, 77);
    inside(p).TVOMeasuresClicked();
    QCOMPARE(p.theDialogTVOMeasures.data(), first);
    QCOMPARE(p.findChildren<DialogTVOMeasures *>().size(), 1);
    // The panel's measures button opens it too.
    first->hide();
    QTest::mouseClick(p.ButtonMeas, Qt::LeftButton);
    QVERIFY(first->isVisible());
}

void TestTvoPanel::otherPanelTitles()
{
    InvButton inverter;
    inverter.theInvAddress = QStringLiteral("127.0.0.1");
    inverter.theInvName = QStringLiteral("Roof");
    inside(inverter).OneSecondActivity();
    QCOMPARE(inverter.title(), QStringLiteral("127.0.0.1 - Roof []"));
    QVERIFY(!inverter.theLastSeenIsValid);
    inverter.theGates.store(133);
    inverter.theServerIsConnected = true;
    inside(inverter).OneSecondActivity();
    QCOMPARE(inverter.title(), QStringLiteral("127.0.0.1 - Roof [1.3.3]"));
    QVERIFY(inverter.theLastSeenIsValid);

    InvButton box;
    box.theInvAddress = QStringLiteral("127.0.0.2");
    box.theInvName = QStringLiteral("SB");
    box.theInvType = QStringLiteral("1.0.4");
    box.setIsStringBox(true);
    inside(box).OneSecondActivity();
    QCOMPARE(box.title(), QStringLiteral("127.0.0.2 - SB [1.0.4]"));
}

KDC_TEST_MAIN(TestTvoPanel)
#include "tst_tvopanel.moc"

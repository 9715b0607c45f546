/*
 * Checks the pictures and line colours of the synoptic drawing as plain strings, without drawing
 * anything. Raw status bytes and an alarm word are packed into Bits and passed to liveLook()
 * together with the look drawn before. Because that earlier look is an input, the result can
 * depend on the order of calls, so some tests chain two looks: a live one into a second live one,
 * or a live one through offlineLook() and back.
 */
#include "testmain.h"

#include "equipment/tvosynoptic.h"

using namespace TvoSynoptic;

namespace {
// The first two arguments of liveLook(). The zero initialisers matter: a row names just the bits
// it raises, and the rest stay clear.
struct Bits
{
    quint8 status[TVO_STATUS_BYTES] = {};
    quint16 alarm0 = 0;
};

// Builds the input from pairs of byte index and mask. An index must be below TVO_STATUS_BYTES,
// since nothing checks it here.
Bits bits(std::initializer_list<std::pair<int, quint8>> bytes, quint16 alarm0 = 0)
{
    Bits b;
    // Masks are ORed in, so two pairs for the same byte add up: 0x02 and 0x04 would give 0x06
    // rather than the last one winning.
    for (const auto &p : bytes)
        b.status[p.first] |= p.second;
    b.alarm0 = alarm0;
    return b;
}

// QCOMPARE needs the same type on both sides, so the colour constants are turned into QString once
// here, to match the fields of the look.
const QString grey = QLatin1String(Grey);
const QString light = QLatin1String(LightBlue);
const QString dark = QLatin1String(DarkBlue);
const QString red = QLatin1String(Red);
} // namespace

// Lets Bits travel through the QVariant based test table. It has to stand outside the unnamed
// namespace and before the first addColumn<Bits>() or QFETCH of that type.
Q_DECLARE_METATYPE(Bits)

class TestTvoSynoptic : public QObject
{
    Q_OBJECT
private slots:
    void live_data();
    void live();
    void bypassFailedKeepsOutputSide_data();
    void bypassFailedKeepsOutputSide();
    void offline();
    void initial();
    void arrow();
};

// Each row: inputs, then the key components of the drawing.
void TestTvoSynoptic::live_data()
{
    // The values of a row are streamed in the order of these columns, so a new column needs a
    // value at the same place in each row. Plain literals are stored as QString by QTestData.
    QTest::addColumn<Bits>("in");
    QTest::addColumn<QString>("raddr");
    QTest::addColumn<QString>("inv");
    QTest::addColumn<QString>("batt");
    QTest::addColumn<QString>("byp");
    QTest::addColumn<QString>("inr");
    // One expected value for two fields: live() compares both lri and lri2 with it.
    QTest::addColumn<QString>("dcLine");
    QTest::addColumn<QString>("byp1");
    // Also the expected value of byp2, so these two stretches must have the same colour in each
    // row.
    QTest::addColumn<QString>("byp1a");
    QTest::addColumn<QString>("iout1");
    QTest::addColumn<QString>("iout2");
    QTest::addColumn<QString>("bypC");
    QTest::addColumn<QString>("bypC2Image");
    QTest::addColumn<QString>("inr4");

    QTest::newRow("all clear")
        << bits({}) << ":/raddr_nero.png" << ":/inv_nero.png" << ":/batt_nero.png" << ":/byp_nero.png"
        << light << light << dark << grey << light << light << ":/L_DOWN_G.png" << "" << ":/TriangoloAzzurro.png";
    QTest::newRow("low input voltage line 2")
        << bits({{POS_SA_R_BYTE_1, 0x10}}) << ":/raddr_nero.png" << ":/inv_nero.png" << ":/batt_nero.png"
        << ":/byp_nero.png" << grey << light << dark << grey << light << light << ":/L_DOWN_G.png" << ""
        << ":/TriangoloAzzurro.png";
    QTest::newRow("rectifier disabled")
        << bits({{POS_SA_R_BYTE_2, 0x80}}) << ":/raddr_grigio.png" << ":/inv_nero.png" << ":/batt_nero.png"
        << ":/byp_nero.png" << light << light << dark << grey << light << light << ":/L_DOWN_G.png" << ""
        << ":/TriangoloAzzurro.png";
    // The DC line goes grey only for this pair of bits; the neighbouring rows raise one of them at
    // a time and the line stays light blue.
    QTest::newRow("rectifier disabled, low battery")
        << bits({{POS_SA_R_BYTE_2, 0x80}, {POS_SA_A_BYTE_1, 0x40}}) << ":/raddr_grigio.png" << ":/inv_nero.png"
        << ":/batt_grigio.png" << ":/byp_nero.png" << light << grey << dark << grey << light << light
        << ":/L_DOWN_G.png" << "" << ":/TriangoloAzzurro.png";
    QTest::newRow("low battery alone keeps DC line")
        << bits({{POS_SA_A_BYTE_1, 0x40}}) << ":/raddr_nero.png" << ":/inv_nero.png" << ":/batt_grigio.png"
        << ":/byp_nero.png" << light << light << dark << grey << light << light << ":/L_DOWN_G.png" << ""
        << ":/TriangoloAzzurro.png";
    // Holds both bits of the disabled and low battery row plus 0x20 in POS_SA_A_BYTE_2. The fault
    // picks the orange picture, and the DC line is light blue again despite the other two bits.
    QTest::newRow("rectifier fault beats disabled")
        << bits({{POS_SA_A_BYTE_2, 0x20}, {POS_SA_R_BYTE_2, 0x80}, {POS_SA_A_BYTE_1, 0x40}}) << ":/raddr_arancio.png"
        << ":/inv_nero.png" << ":/batt_grigio.png" << ":/byp_nero.png" << light << light << dark << grey << light
        << light << ":/L_DOWN_G.png" << "" << ":/TriangoloAzzurro.png";
    QTest::newRow("inverter warning")
        << bits({{POS_SA_I_BYTE_3, 0x80}}) << ":/raddr_nero.png" << ":/inv_arancio.png" << ":/batt_nero.png"
        << ":/byp_nero.png" << light << light << dark << grey << grey << grey << ":/L_DOWN_G.png"
        << ":/SQ_GRAY.png" << ":/TriangoloGrigio.png";
    // The masks leave out the bits that the rows around this one use: 0x64 in POS_SA_I_BYTE_3
    // lacks 0x80, and 0x06 in POS_SA_I_BYTE_2 lacks 0x01. The expected look is therefore that of
    // the all clear row.
    QTest::newRow("untested inverter bits are ignored")
        << bits({{POS_SA_I_BYTE_1, 0xC0}, {POS_SA_I_BYTE_2, 0x06}, {POS_SA_I_BYTE_3, 0x64}}) << ":/raddr_nero.png"
        << ":/inv_nero.png" << ":/batt_nero.png" << ":/byp_nero.png" << light << light << dark << grey << light
        << light << ":/L_DOWN_G.png" << "" << ":/TriangoloAzzurro.png";
    QTest::newRow("inverter warning with permanent fault")
        << bits({{POS_SA_I_BYTE_2, 0x01}, {POS_SA_A_BYTE_2, 0x08}}) << ":/raddr_nero.png" << ":/inv_rosso.png"
        << ":/batt_nero.png" << ":/byp_nero.png" << light << light << dark << grey << grey << grey
        << ":/L_DOWN_G.png" << ":/SQ_GRAY.png" << ":/TriangoloGrigio.png";
    QTest::newRow("bypass line failed, inverter feeding")
        << bits({{POS_SA_A_BYTE_1, 0x04}}) << ":/raddr_nero.png" << ":/inv_nero.png" << ":/batt_nero.png"
        << ":/byp_grigio.png" << light << light << grey << grey << light << light << ":/L_DOWN_G.png" << ""
        << ":/TriangoloAzzurro.png";
    QTest::newRow("manual bypass")
        << bits({{POS_SA_A_BYTE_1, 0x02}}, AlarmBypassPath) << ":/raddr_nero.png" << ":/inv_nero.png"
        << ":/batt_nero.png" << ":/byp_nero.png" << light << light << red << red << grey << red << ":/L_DOWN_R.png"
        << ":/UP_R_R.png" << ":/TriangoloRosso.png";
    // 0x06 is manual bypass (0x02) and line failed (0x04) together. The failure still greys the
    // bypass picture, but the lines keep the red of manual bypass.
    QTest::newRow("manual bypass beats bypass line failed")
        << bits({{POS_SA_A_BYTE_1, 0x06}}, AlarmBypassPath) << ":/raddr_nero.png" << ":/inv_nero.png"
        << ":/batt_nero.png" << ":/byp_grigio.png" << light << light << red << red << grey << red
        << ":/L_DOWN_R.png" << ":/UP_R_R.png" << ":/TriangoloRosso.png";
    // The same alarm bit as in manual bypass, but without 0x02 in the status: the path is drawn
    // dark blue instead of red.
    QTest::newRow("output through bypass")
        << bits({}, AlarmBypassPath) << ":/raddr_nero.png" << ":/inv_nero.png" << ":/batt_nero.png"
        << ":/byp_nero.png" << light << light << dark << dark << grey << dark << ":/L_DOWN.png" << ":/UP_R_B.png"
        << ":/TriangoloBlu.png";
}

void TestTvoSynoptic::live()
{
    QFETCH(Bits, in);
    // Starting from initialLook() gives each row the same known past, which shows in the fields
    // that liveLook() carries over.
    const TvoSynopticLook l = liveLook(in.status, in.alarm0, initialLook());
    QTEST(l.raddr, "raddr");
    QTEST(l.inv, "inv");
    QTEST(l.batt, "batt");
    QTEST(l.byp, "byp");
    QTEST(l.inr, "inr");
    QTEST(l.lri, "dcLine");
    QTEST(l.lri2, "dcLine");
    QTEST(l.byp1, "byp1");
    QTEST(l.byp1a, "byp1a");
    QTEST(l.byp2, "byp1a");
    QTEST(l.iout1, "iout1");
    QTEST(l.iout2, "iout2");
    QTEST(l.bypC, "bypC");
    QTEST(l.bypC2Image, "bypC2Image");
    QTEST(l.inr4, "inr4");

    // The junction's colour: light blue while the inverter feeds, no style on
    // the bypass path, unchanged behind the grey square.
    QFETCH(QString, bypC2Image);
    if (bypC2Image.isEmpty())
        QCOMPARE(l.bypC2Style, light);
    else if (bypC2Image == QLatin1String(":/SQ_GRAY.png"))
        QCOMPARE(l.bypC2Style, initialLook().bypC2Style);
    else
        QCOMPARE(l.bypC2Style, QString());
}

// Pasts that leave the output side in different states; by the rows of live_data(), iout2 is red,
// dark blue and light blue after the first three.
void TestTvoSynoptic::bypassFailedKeepsOutputSide_data()
{
    QTest::addColumn<Bits>("before");
    QTest::newRow("after manual bypass") << bits({{POS_SA_A_BYTE_1, 0x02}}, AlarmBypassPath);
    QTest::newRow("after bypass feeding") << bits({}, AlarmBypassPath);
    QTest::newRow("after inverter feeding") << bits({});
    QTest::newRow("after inverter fault") << bits({{POS_SA_A_BYTE_2, 0x08}});
}

void TestTvoSynoptic::bypassFailedKeepsOutputSide()
{
    QFETCH(Bits, before);
    const TvoSynopticLook previous = liveLook(before.status, before.alarm0, initialLook());
    // Line failed together with the bypass path alarm, and no manual bypass bit. With the alarm
    // word at zero, the same status byte gives a light blue output side in live_data().
    const Bits failed = bits({{POS_SA_A_BYTE_1, 0x04}}, AlarmBypassPath);
    const TvoSynopticLook l = liveLook(failed.status, failed.alarm0, previous);
    QCOMPARE(l.byp1, grey);
    QCOMPARE(l.byp1a, grey);
    QCOMPARE(l.byp2, grey);
    QCOMPARE(l.bypC, QStringLiteral(":/L_DOWN_G.png"));
    QCOMPARE(l.byp, QStringLiteral(":/byp_grigio.png"));
    // From here on the expected values come from the previous look, not from fixed colours, so
    // resetting the output side to any one state would fail for some row.
    QCOMPARE(l.bypC2Image, previous.bypC2Image);
    QCOMPARE(l.bypC2Style, previous.bypC2Style);
    QCOMPARE(l.iout1, previous.iout1);
    QCOMPARE(l.iout2, previous.iout2);
    QCOMPARE(l.inr4, previous.inr4);
}

void TestTvoSynoptic::offline()
{
    const Bits manual = bits({{POS_SA_A_BYTE_1, 0x02}, {POS_SA_A_BYTE_2, 0x20}}, AlarmBypassPath);
    // Starts from red bypass lines and an orange rectifier, so that the greys below must come from
    // offlineLook() and cannot be left over from the input.
    const TvoSynopticLook l = offlineLook(liveLook(manual.status, manual.alarm0, initialLook()));
    QCOMPARE(l.raddr, QStringLiteral(":/raddr_grigio.png"));
    QCOMPARE(l.inv, QStringLiteral(":/inv_grigio.png"));
    QCOMPARE(l.batt, QStringLiteral(":/batt_grigio.png"));
    QCOMPARE(l.byp, QStringLiteral(":/byp_grigio.png"));
    for (const QString &line : {l.inr, l.lri, l.lri2, l.byp1, l.byp1a, l.byp2, l.iout1, l.iout2, l.bypC2Style})
        QCOMPARE(line, grey);
    QCOMPARE(l.bypC, QStringLiteral(":/L_DOWN_G.png"));
    QCOMPARE(l.bypC2Image, QString());
    QCOMPARE(l.inr4, QStringLiteral(":/TriangoloGrigio.png"));

    // The first drawing after the unit is back gives the live look again.
    const Bits clear = bits({});
    // Compares whole looks: with clear inputs, nothing of the offline drawing may survive,
    // whichever look came before.
    QCOMPARE(liveLook(clear.status, clear.alarm0, l), liveLook(clear.status, clear.alarm0, initialLook()));
}

void TestTvoSynoptic::initial()
{
    // The starting look differs from the all clear one: the rectifier and inverter pictures are
    // already black, while the DC line and the triangle are still grey.
    const TvoSynopticLook l = initialLook();
    QCOMPARE(l.raddr, QStringLiteral(":/raddr_nero.png"));
    QCOMPARE(l.inv, QStringLiteral(":/inv_nero.png"));
    QCOMPARE(l.lri, grey);
    QCOMPARE(l.bypC2Image, QString());
    QCOMPARE(l.inr4, QStringLiteral(":/TriangoloGrigio.png"));
}

void TestTvoSynoptic::arrow()
{
    QCOMPARE(arrowImage(0), QStringLiteral(":/AU.png"));
    QCOMPARE(arrowImage(AlarmBatteryDischarging), QStringLiteral(":/AD.png"));
    // The other fifteen bits set at once must not turn the arrow. The mask with 0xFFFF is needed
    // because ~ works on a wider integer and would set bits above the 16 of the alarm word.
    QCOMPARE(arrowImage(0xFFFF & ~AlarmBatteryDischarging), QStringLiteral(":/AU.png"));
}

// The looks are compared as resource paths and colour strings, so no pixmap or widget is created
// here.
KDC_GUILESS_TEST_MAIN(TestTvoSynoptic)
#include "tst_tvosynoptic.moc"

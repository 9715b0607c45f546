/*
 * Turns the status bytes and first alarm word of a TVO unit into the icon paths and style sheets
 * of its diagram. initialLook gives the starting set, liveLook derives the next set from the one
 * last drawn, and offlineLook gives the set for a unit that is offline. No state is kept here: the
 * caller holds the current look and passes it back, because liveLook can leave part of it
 * unchanged. The equality operator compares all fields, live included, so two looks with the same
 * pictures can still differ.
 */
#include "equipment/tvosynoptic.h"

const char *const TvoSynoptic::Grey = "background-color: rgb(208, 208, 208);";
const char *const TvoSynoptic::LightBlue = "background-color: rgb(0, 174, 240);";
const char *const TvoSynoptic::DarkBlue = "background-color: rgb(0, 56, 117);";
const char *const TvoSynoptic::Red = "background-color: rgb(233, 33, 0);";
const char *const TvoSynoptic::NoStyle = "";

bool TvoSynopticLook::operator==(const TvoSynopticLook &o) const
{
    return raddr == o.raddr && inv == o.inv && batt == o.batt && byp == o.byp && inr == o.inr
        && lri == o.lri && lri2 == o.lri2 && byp1 == o.byp1 && byp1a == o.byp1a && byp2 == o.byp2
        && iout1 == o.iout1 && iout2 == o.iout2 && bypC == o.bypC && bypC2Image == o.bypC2Image
        && bypC2Style == o.bypC2Style && inr4 == o.inr4 && live == o.live;
}

namespace {

inline bool bit(quint8 byte, int n)
{
    return (byte >> n) & 1;
}

} // namespace

TvoSynopticLook TvoSynoptic::initialLook()
{
    const QString grey = QLatin1String(Grey);
    TvoSynopticLook l;
    l.raddr = QStringLiteral(":/raddr_nero.png");
    l.inv = QStringLiteral(":/inv_nero.png");
    l.batt = QStringLiteral(":/batt_nero.png");
    l.byp = QStringLiteral(":/byp_nero.png");
    l.inr = l.lri = l.lri2 = l.byp1 = l.byp1a = l.byp2 = l.iout1 = l.iout2 = grey;
    // bypC2Image stays empty and live stays false from their defaults; the icons start black here,
    // while offlineLook makes them grey.
    l.bypC = QStringLiteral(":/L_DOWN_G.png");
    l.bypC2Style = grey;
    l.inr4 = QStringLiteral(":/TriangoloGrigio.png");
    return l;
}

TvoSynopticLook TvoSynoptic::liveLook(const quint8 status[TVO_STATUS_BYTES], quint16 alarmWord0,
                                      const TvoSynopticLook &previous)
{
    const quint8 r1 = status[POS_SA_R_BYTE_1];
    const quint8 r2 = status[POS_SA_R_BYTE_2];
    const quint8 i1 = status[POS_SA_I_BYTE_1];
    const quint8 i2 = status[POS_SA_I_BYTE_2];
    const quint8 i3 = status[POS_SA_I_BYTE_3];
    const quint8 a1 = status[POS_SA_A_BYTE_1];
    const quint8 a2 = status[POS_SA_A_BYTE_2];
    const QString grey = QLatin1String(Grey);
    const QString lightBlue = QLatin1String(LightBlue);
    const QString darkBlue = QLatin1String(DarkBlue);
    const QString red = QLatin1String(Red);

    // Starting from a copy is what lets a branch below keep a component simply by not assigning
    // it.
    TvoSynopticLook l = previous;
    l.live = true;

    // Rectifier: a fault beats "disabled", and a faulted rectifier still feeds the DC line.
    bool rectifierLive = true;
    if (bit(a2, 5)) {
        l.raddr = QStringLiteral(":/raddr_arancio.png");
    } else if (bit(r2, 7)) {
        l.raddr = QStringLiteral(":/raddr_grigio.png");
        rectifierLive = false;
    } else {
        l.raddr = QStringLiteral(":/raddr_nero.png");
    }

    // Inverter: permanent fault (red) beats warnings (orange).
    bool inverterGood = false;
    // The masks pick the bits that count as warnings: i2 = 0x06 alone leaves the inverter good,
    // since 0xF9 skips bits 1 and 2, while i2 = 0x01 turns it orange.
    if (bit(a2, 3))
        l.inv = QStringLiteral(":/inv_rosso.png");
    else if ((i1 & 0x3F) || (i2 & 0xF9) || (i3 & 0x9B))
        l.inv = QStringLiteral(":/inv_arancio.png");
    else {
        l.inv = QStringLiteral(":/inv_nero.png");
        inverterGood = true;
    }

    // The bit is set when the battery is not live, hence the negation.
    const bool batteryLive = !bit(a1, 6);
    l.batt = batteryLive ? QStringLiteral(":/batt_nero.png") : QStringLiteral(":/batt_grigio.png");

    const bool bypassLineFailed = bit(a1, 2);
    const bool manualBypass = bit(a1, 1);
    l.byp = bypassLineFailed ? QStringLiteral(":/byp_grigio.png") : QStringLiteral(":/byp_nero.png");

    l.inr = (r1 & 0x38) ? grey : lightBlue;
    // Either source is enough to feed this line: a disabled rectifier (r2 bit 7, no fault) with a
    // live battery still gives light blue, and grey needs both to be out.
    l.lri = l.lri2 = (rectifierLive || batteryLive) ? lightBlue : grey;

    // The alarm word decides which path feeds the output; the status bits only refine the drawing
    // within that path. A manual bypass bit therefore changes nothing while 0x0800 is clear.
    if (!(alarmWord0 & AlarmBypassPath)) {
        // The inverter feeds the output.
        l.byp1 = bypassLineFailed ? grey : darkBlue;
        l.byp1a = l.byp2 = grey;
        l.bypC = QStringLiteral(":/L_DOWN_G.png");
        if (inverterGood) {
            l.bypC2Image.clear();
            l.bypC2Style = lightBlue;
            l.iout1 = l.iout2 = lightBlue;
            l.inr4 = QStringLiteral(":/TriangoloAzzurro.png");
        } else {
            l.bypC2Image = QStringLiteral(":/SQ_GRAY.png");
            l.iout1 = l.iout2 = grey;
            l.inr4 = QStringLiteral(":/TriangoloGrigio.png");
        }
    } else if (manualBypass) {
        // Manual bypass is tested before the failed line, so a1 = 0x06, with both bits set, draws
        // the path red although the bypass icon above is already grey.
        l.byp1 = l.byp1a = l.byp2 = l.iout2 = red;
        l.bypC = QStringLiteral(":/L_DOWN_R.png");
        l.bypC2Style = QLatin1String(NoStyle);
        l.bypC2Image = QStringLiteral(":/UP_R_R.png");
        l.inr4 = QStringLiteral(":/TriangoloRosso.png");
        l.iout1 = grey;
    } else if (bypassLineFailed) {
        // The output side keeps what the previous drawing showed.
        l.byp1 = l.byp1a = l.byp2 = grey;
        // bypC2Image, bypC2Style, iout1, iout2 and inr4 are deliberately untouched; if the
        // previous look came from offlineLook, the output side stays grey.
        l.bypC = QStringLiteral(":/L_DOWN_G.png");
    } else {
        l.byp1 = l.byp1a = l.byp2 = l.iout2 = darkBlue;
        l.bypC = QStringLiteral(":/L_DOWN.png");
        l.bypC2Image = QStringLiteral(":/UP_R_B.png");
        l.bypC2Style = QLatin1String(NoStyle);
        l.iout1 = grey;
        l.inr4 = QStringLiteral(":/TriangoloBlu.png");
    }
    return l;
}

TvoSynopticLook TvoSynoptic::offlineLook(const TvoSynopticLook &current)
{
    const QString grey = QLatin1String(Grey);
    // Each present field is overwritten below, so the result is the same whatever the current look
    // holds; a field added to the struct would carry over until it is set here too.
    TvoSynopticLook l = current;
    l.live = false;
    l.raddr = QStringLiteral(":/raddr_grigio.png");
    l.batt = QStringLiteral(":/batt_grigio.png");
    l.byp = QStringLiteral(":/byp_grigio.png");
    l.inv = QStringLiteral(":/inv_grigio.png");
    l.lri = l.lri2 = l.inr = l.byp1 = l.byp2 = l.iout1 = l.bypC2Style = l.iout2 = l.byp1a = grey;
    l.bypC = QStringLiteral(":/L_DOWN_G.png");
    l.bypC2Image.clear();
    l.inr4 = QStringLiteral(":/TriangoloGrigio.png");
    return l;
}

QString TvoSynoptic::arrowImage(quint16 alarmWord0)
{
    // Only bit 6 matters: 0x0840 gives AD.png just as 0x0040 does, and 0x0800 gives AU.png.
    return (alarmWord0 & AlarmBatteryDischarging) ? QStringLiteral(":/AD.png") : QStringLiteral(":/AU.png");
}

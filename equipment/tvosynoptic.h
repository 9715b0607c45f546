#ifndef TVOSYNOPTIC_H
#define TVOSYNOPTIC_H

#include <QString>
#include <QtGlobal>

#include "equipment/registermap.h"

// Positions of the 16 status bytes of a TVO unit (registers 120-127, high
// byte first): system, output, bypass, rectifier, inverter and summary alarms.
enum TvoStatusBytePosition {
    POS_SA_S_BYTE_1 = 0,
    POS_SA_S_BYTE_2,
    POS_SA_C_BYTE_1,
    POS_SA_C_BYTE_2,
    POS_SA_B_BYTE_1,
    POS_SA_B_BYTE_2,
    POS_SA_R_BYTE_1,
    POS_SA_R_BYTE_2,
    POS_SA_R_BYTE_3,
    POS_SA_I_BYTE_1,
    POS_SA_I_BYTE_2,
    POS_SA_I_BYTE_3,
    POS_SA_A_BYTE_1,
    POS_SA_A_BYTE_2,
    POS_SA_A_BYTE_3,
    POS_SA_A_BYTE_4,
    TVO_STATUS_BYTES
};
static_assert(TVO_STATUS_BYTES == RegisterMap::TvoStatus::Bytes, "one position per status byte");

// What every component of the one-line diagram of a TVO unit shows: icon
// images for the four icons and the terminals, style sheets for the lines.
struct TvoSynopticLook
{
    // Icons
    QString raddr, inv, batt, byp;
    // Lines (style sheets)
    QString inr, lri, lri2, byp1, byp1a, byp2, iout1, iout2;
    // Bypass corner image, output junction image and style, output terminal image
    QString bypC, bypC2Image, bypC2Style, inr4;
    // Drawn from the unit's data (false as built and while offline).
    bool live = false;

    bool operator==(const TvoSynopticLook &o) const;
};

namespace TvoSynoptic {

// Line colours
extern const char *const Grey;
extern const char *const LightBlue;
extern const char *const DarkBlue;
extern const char *const Red;
extern const char *const NoStyle;

// Bits of TVO alarm word 0
constexpr quint16 AlarmBatteryDischarging = RegisterMap::TvoAlarms::BatteryDischarging;
constexpr quint16 AlarmBypassPath = RegisterMap::TvoAlarms::BypassPath;

// The diagram as built, before any drawing.
TvoSynopticLook initialLook();

// The live look from the 16 status bytes and alarm word 0. A few components
// keep what the previous drawing gave them (bypass line failed), so the
// previous look is the starting point.
TvoSynopticLook liveLook(const quint8 status[TVO_STATUS_BYTES], quint16 alarmWord0,
                         const TvoSynopticLook &previous);

// The look while the unit is offline, starting from the current look (the
// battery arrow is hidden as well).
TvoSynopticLook offlineLook(const TvoSynopticLook &current);

// Battery arrow image while it shows: down while the battery discharges.
QString arrowImage(quint16 alarmWord0);

} // namespace TvoSynoptic

#endif

#include "dialogs/tvomeasuresformat.h"

namespace TvoMeasuresFormat {

// Built at the first call and kept for the rest of the program, so the reference stays valid. The
// numbers have gaps, 6 being followed by 10, so a position in the table cannot stand in for an
// entry's number.
const QVector<Field> &fields()
{
    static const QVector<Field> table = {
        {"inputV_1", 0, Kind::Volts},          {"inputV_2", 1, Kind::Volts},
        {"inputV_3", 2, Kind::Volts},          {"inputA_1", 3, Kind::TenthAmps},
        {"inputA_2", 4, Kind::TenthAmps},      {"inputA_3", 5, Kind::TenthAmps},
        {"inputF", 6, Kind::TenthHertz},       {"inputBV_1", 10, Kind::Volts},
        {"inputBV_2", 11, Kind::Volts},        {"inputBV_3", 12, Kind::Volts},
        {"BypF", 13, Kind::TenthHertz},        {"outputV_1", 14, Kind::Volts},
        {"outputV_2", 15, Kind::Volts},        {"outputV_3", 16, Kind::Volts},
        {"outputA_1", 20, Kind::TenthAmps},    {"outputA_2", 21, Kind::TenthAmps},
        {"outputA_3", 22, Kind::TenthAmps},    {"outputPA_1", 23, Kind::TenthAmps},
        {"outputPA_2", 24, Kind::TenthAmps},   {"outputPA_3", 25, Kind::TenthAmps},
        {"Load_1", 26, Kind::LoadPercent},     {"Load_2", 27, Kind::LoadPercent},
        {"Load_3", 28, Kind::LoadPercent},     {"outputAP_1", 29, Kind::TenthKiloWatts},
        {"outputAP_2", 30, Kind::TenthKiloWatts}, {"outputAP_3", 31, Kind::TenthKiloWatts},
        {"OutF", 32, Kind::TenthHertz},        {"BattV", 36, Kind::TenthVolts},
        {"BattA", 39, Kind::BatteryCurrent},   {"BattC", 40, Kind::Percent},
        {"BattT", 42, Kind::Minutes},          {"UPS_T", 50, Kind::Celsius},
        {"SensT_1", 51, Kind::Celsius},        {"SensT_2", 52, Kind::Celsius},
    };
    return table;
}

QString text(Kind kind, unsigned short word, unsigned short alarmWord0)
{
    const int u = word;
    const int s = static_cast<short>(word);
    switch (kind) {
    case Kind::Volts: return QString::asprintf("%dV", u);
    case Kind::TenthAmps: return QString::asprintf("%.1fA", u / 10.0);
    case Kind::TenthHertz: return QString::asprintf("%.1fHz", u / 10.0);
    case Kind::TenthVolts: return QString::asprintf("%.1fV", u / 10.0);
    case Kind::LoadPercent: return QString::asprintf("(%d%%)", s);
    case Kind::TenthKiloWatts: return QString::asprintf("%.1fKW", s / 10.0);
    case Kind::BatteryCurrent:
        return QString::asprintf((alarmWord0 & BatteryDischarging) ? "-%.1fA" : "%.1fA", u / 10.0);
    case Kind::Percent: return QString::asprintf("%d%%", u);
    case Kind::Minutes: return QString::asprintf("%dMin", u);
    case Kind::Celsius: return QString::number(u) + QStringLiteral("\u00b0C");
    }
    return QString();
}

} // namespace TvoMeasuresFormat

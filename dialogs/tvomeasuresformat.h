#ifndef TVOMEASURESFORMAT_H
#define TVOMEASURESFORMAT_H

// How the TVO measures window shows each of the unit's measure words
// (word i is holding register 11 + i).

#include <QString>
#include <QVector>

#include "equipment/registermap.h"

namespace TvoMeasuresFormat {

constexpr int MeasureWordCount = RegisterMap::TvoMeasures::Words;
constexpr int AlarmWordCount = RegisterMap::TvoAlarms::Words;
constexpr unsigned short BatteryDischarging = RegisterMap::TvoAlarms::BatteryDischarging;

enum class Kind {
    Volts,          // "%dV", unsigned
    TenthAmps,      // "%.1fA", unsigned / 10
    TenthHertz,     // "%.1fHz", unsigned / 10
    TenthVolts,     // "%.1fV", unsigned / 10
    LoadPercent,    // "(%d%%)", signed
    TenthKiloWatts, // "%.1fKW", signed / 10
    BatteryCurrent, // "%.1fA", with "-" while the battery discharges
    Percent,        // "%d%%", unsigned
    Minutes,        // "%dMin", unsigned
    Celsius         // "%d°C", unsigned
};

struct Field
{
    const char *label; // object name of the value label
    int word;
    Kind kind;
};

// Every shown field in ascending word order.
const QVector<Field> &fields();

QString text(Kind kind, unsigned short word, unsigned short alarmWord0);

} // namespace TvoMeasuresFormat

#endif

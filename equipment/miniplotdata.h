#ifndef MINIPLOTDATA_H
#define MINIPLOTDATA_H

#include <QVector>

#include "equipment/registermap.h"

// The day power curve of one inverter: 204 samples of 5 minutes each, the
// first at 05:00, the last at 22:00, built from the day-power registers
// (500 onwards, unsigned, in 0.1 kW).
namespace MiniPlotData {

constexpr int Samples = RegisterMap::DayPow::Words;
constexpr double FirstHour = 5.0;
constexpr double LastHour = 22.0;

// Hour of day of sample i: 5.0 + i * 17 / 203.
double hourOfSample(int index);

// Empties x and y (keeping their storage) and fills them from the
// Samples words of dayPower: y in kW, x in hours.
void rebuild(const unsigned short *dayPower, QVector<double> &x, QVector<double> &y);

} // namespace MiniPlotData

#endif

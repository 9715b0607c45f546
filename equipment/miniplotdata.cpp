/*
 * Turns raw day-power words into the paired hour and power vectors of a curve.
 */
#include "equipment/miniplotdata.h"

// Dividing by Samples - 1 puts index 203 exactly on LastHour.
double MiniPlotData::hourOfSample(int index)
{
    return FirstHour + index * (LastHour - FirstHour) / double(Samples - 1);
}

void MiniPlotData::rebuild(const unsigned short *dayPower, QVector<double> &x, QVector<double> &y)
{
    x.resize(0);
    y.resize(0);
    x.reserve(Samples);
    y.reserve(Samples);
    for (int i = 0; i < Samples; ++i) {
        y.append(dayPower[i] / 10.0);
        x.append(hourOfSample(i));
    }
}

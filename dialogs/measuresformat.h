#ifndef MEASURESFORMAT_H
#define MEASURESFORMAT_H

// Figures and texts of the live measures window, computed from the
// inverter's register words.

#include <QString>

namespace MeasuresFormat {

constexpr unsigned short NoValue = 0xFFFF;

// Line-to-line voltage in volts of two phase voltages 120 degrees apart,
// given in tenths of a volt: sqrt(a^2 + ab + b^2) / 10.
double lineToLine(unsigned short a, unsigned short b);

// "%.1fV" / "%.1fA" of word / 10, or "---" for 0xFFFF.
QString inputVoltageText(unsigned short word);
QString inputCurrentText(unsigned short word);

// One row of the self-consumption block: the caption ("L1 =", "Tot="), a run
// of blanks and "%.1fKW" of tenths, so that every value ends in the same
// column of a monospaced font.
QString selfConsumptionRow(const QString &caption, unsigned int tenths);

// Total energy in kWh from registers 30 (high) and 31 (low), a signed
// 32-bit count of tenths.
double totalEnergy(unsigned short high, unsigned short low);

// Reactive power in kVAR: the three signed phase words in hundredths.
double reactivePower(unsigned short q1, unsigned short q2, unsigned short q3);

// "PF=%.2f" of the power factor, negative for a negative Q; "---" below 5 %
// of the nominal power and while the nominal power is not known (0).
QString powerFactorText(double pKw, double qKvar, double nominalWatts);

// Phase count from the first ident register as received (high byte first):
// the bytes 0x00 '1' give 1, 0x00 '3' give 3, anything else 0 (unknown).
int phasesFromIdent(unsigned char first, unsigned char second);

} // namespace MeasuresFormat

#endif

/*
 * Turns raw 16-bit register words into physical values and display texts, keeping no state between
 * calls. The scale and the signedness are fixed in each function, so callers pass words exactly as
 * stored.
 */
#include "dialogs/measuresformat.h"

#include <cmath>

namespace MeasuresFormat {

namespace {
// The format must hold exactly one floating-point conversion. 2305 with "%.1fV" gives "230.5V".
QString tenthsOrNone(unsigned short word, const char *format)
{
    if (word == NoValue)
        return QStringLiteral("---");
    return QString::asprintf(format, word / 10.0);
}
} // namespace

double lineToLine(unsigned short a, unsigned short b)
{
    const quint64 ua = a;
    const quint64 ub = b;
    // Up to 3 x 65535^2: more than 32 bits hold.
    const quint64 sum = ua * ua + ua * ub + ub * ub;
    return std::sqrt(static_cast<double>(sum)) / 10.0;
}

QString inputVoltageText(unsigned short word) { return tenthsOrNone(word, "%.1fV"); }
QString inputCurrentText(unsigned short word) { return tenthsOrNone(word, "%.1fA"); }

QString selfConsumptionRow(const QString &caption, unsigned int tenths)
{
    const QString value = QString::asprintf("%.1fKW", tenths / 10.0);
    // Blanks and value together fill 11 characters: "12.3KW" has 6 and gets 5 blanks. A value of
    // 11 or more gets none and pushes the row wider.
    const int blanks = value.size() <= 10 ? 11 - value.size() : 0;
    return caption + QString(blanks, QLatin1Char(' ')) + value;
}

double totalEnergy(unsigned short high, unsigned short low)
{
    // Words 1 and 2 make 65538, or 6553.8; 0xFFFF twice is -1, or -0.1.
    const auto raw = static_cast<qint32>((static_cast<quint32>(high) << 16) | low);
    return raw / 10.0;
}

double reactivePower(unsigned short q1, unsigned short q2, unsigned short q3)
{
    // The casts restore the sign: 0xFF9C counts as -100, not 65436.
    const int sum = static_cast<short>(q1) + static_cast<short>(q2) + static_cast<short>(q3);
    return sum / 100.0;
}

QString powerFactorText(double pKw, double qKvar, double nominalWatts)
{
    const double nominalKw = nominalWatts / 1000.0;
    if (!(nominalKw > 0.0))
        return QStringLiteral("---");
    const double p = pKw / nominalKw * 100.0;
    // Written as a negation so that NaN is refused too. It also keeps p away from zero for the
    // division below.
    if (!(p >= 5.0))
        return QStringLiteral("---");
    const double q = qKvar / nominalKw * 100.0;
    // With 100000 W nominal, 40 kW and -30 kVAR, p is 40 and q is -30; the cosine is 0.8 and the
    // text "PF=-0.80".
    double pf = std::cos(std::atan(q / p));
    if (q < 0)
        pf = -pf;
    return QString::asprintf("PF=%.2f", pf);
}

int phasesFromIdent(unsigned char first, unsigned char second)
{
    if (first == 0x00 && second == '1')
        return 1;
    if (first == 0x00 && second == '3')
        return 3;
    return 0;
}

} // namespace MeasuresFormat

#ifndef TOTALSFILE_H
#define TOTALSFILE_H

#include <QByteArray>
#include <QString>
#include <array>

class QIODevice;

// The yearly totals file "TOTALS_<year>.log" that an inverter keeps and the
// FTP activity copies into the equipment folder. One line per day:
//     <year>-<month>-<day>;<energy kWh>[;more fields...]
// Every line adds its energy to the sum of its month.
class TotalsFile
{
public:
    using MonthlySums = std::array<double, 12>;   // index 0 = January

    enum LoadResult { Loaded, Missing, Unreadable };

    // Longest piece read as one line; a longer line is taken in pieces.
    static constexpr int MaxLineLength = 127;

    // "TOTALS_2016.log"
    static QString fileName(int year);

    // Adds one line to its month's sum. Returns false (and adds nothing) for a
    // line without date or energy field, a date without month part, or a month
    // outside 1..12. An energy text that is not a finite number adds 0.
    static bool addLine(const QByteArray &line, MonthlySums &sums);

    // Reads every line of an open device into the sums (which are not cleared).
    static void addAll(QIODevice &device, MonthlySums &sums);

    // Clears the sums, then reads the file at path when it exists.
    static LoadResult load(const QString &path, MonthlySums &sums);
};

#endif

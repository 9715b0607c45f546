#ifndef DAYLOGFILE_H
#define DAYLOGFILE_H

#include <QDate>
#include <QString>
#include <QVector>

// Reader of an inverter's day log "DP_<year>_<mm>_<dd>.log".
//
// The file holds two header lines, then one line per 5 minutes of
// ";"-separated fields: the time of day as hours ":" minutes, followed by 29
// values (30 on the IXO line), field c + 1 holding column c. Each sample
// stands at the time of day its line carries (minutes()), so a gap in the log
// stays a gap; a first line later than 05:05 is preceded by zero samples at
// 05:00, 05:05 and so on up to it. A line whose stamp no time of
// day can have (hours beyond 24, minutes beyond 59, past 24:00, negative) is
// skipped; a part that is no number counts as 0. A day holds at most
// MaxSamples samples (one per 5 minutes of 24 hours): lines beyond are not
// read.
//
// The reader keeps, per model line, the largest and smallest value of every
// column. A load that cannot open its file leaves them as the previous load
// left them.
class DayLogFile
{
public:
    enum {
        ColumnsStandard = 29,
        ColumnsIxo = 30,
        MaxLineBytes = 1023, // a longer line is read in pieces of this size
        MaxSamples = 24 * 60 / 5,
    };

    // Extremes before any sample: maxima start low, minima high.
    static constexpr double NoMaximum = -350000.0;
    static constexpr double NoMinimum = 350000.0;

    DayLogFile();

    // "DP_%d_%02d_%02d.log" of the day.
    static QString fileName(const QDate &day);
    // Equipment folder + "/" + file name; `storagePath` already ends with "/".
    // The folder is the panel's: an address or plant name holding "/" or ".."
    // cannot lead out of the storage root.
    static QString localPath(const QString &storagePath, const QString &address, int modbusPort,
                             const QString &plant, const QString &fileName);
    // Whether a zero sample may become the column's minimum (outside the IXO
    // line the AC voltages 1 to 3 are 0 at night and would hide the range).
    static bool yesConsider(int column);
    static int columnCount(bool ixo) { return ixo ? ColumnsIxo : ColumnsStandard; }

    // Reads the file with the column count of the model line. Returns false
    // when the file cannot be opened: no samples, extremes unchanged.
    bool load(const QString &path, bool ixo);
    // Empties the column vectors (their storage stays reserved).
    void clear();

    bool isIxo() const { return m_ixo; }
    int columnCount() const { return columnCount(m_ixo); }
    int sampleCount() const { return m_samples; }
    const QVector<double> &column(int c) const;
    // The time of day of each sample, in minutes from midnight (0 to 1440).
    const QVector<double> &minutes() const;
    double maximum(int c) const;
    double minimum(int c) const;

private:
    void resetExtremes();
    // Takes one data line; false when it is skipped.
    bool appendLine(const QByteArray &line, bool first);

    bool m_ixo = false;
    int m_samples = 0;
    QVector<double> m_columns[ColumnsIxo];
    QVector<double> m_minutes;
    double m_max[ColumnsStandard];
    double m_min[ColumnsStandard];
    double m_maxIxo[ColumnsIxo];
    double m_minIxo[ColumnsIxo];
};

#endif

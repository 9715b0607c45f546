#include "logs/daylogfile.h"

#include <QDebug>
#include <QFile>
#include <QList>

#include <cmath>

#include "equipment/equipmentsettings.h"
#include "plant/logcategories.h"

namespace {

// Minutes of the first line stamped 05:05.
constexpr int FirstSampleMinutes = 5 * 60 + 5;
constexpr int SampleMinutes = 5; // one line every 5 minutes
// The padding in front of the first line never goes beyond the end of the
// day (24:00).
constexpr int LastMinuteOfDay = 24 * 60;

const QVector<double> emptyColumn;

// One part of a time stamp: a text that is no number counts as 0; a number
// is taken only within [0, limit], so that nothing larger ever enters the
// arithmetic. Returns false for a number outside that range.
bool stampPart(const QByteArray &raw, int limit, int *value)
{
    const QByteArray text = raw.trimmed();
    *value = 0;
    const bool negative = text.startsWith('-');
    const int start = negative || text.startsWith('+') ? 1 : 0;
    if (start == text.size())
        return true; // empty: no number
    for (int i = start; i < text.size(); ++i) {
        if (text.at(i) < '0' || text.at(i) > '9')
            return true; // no number
    }
    int v = 0;
    for (int i = start; i < text.size(); ++i) {
        v = v * 10 + (text.at(i) - '0');
        if (v > limit)
            return false;
    }
    if (negative && v != 0)
        return false;
    *value = v;
    return true;
}

// Minutes of the day of a time stamp "hours:minutes", 0 to 24:00; -1 for a
// stamp that no time of day can have (a part out of range, or past 24:00).
int stampMinutes(const QByteArray &field)
{
    const QList<QByteArray> hm = field.split(':');
    int hours = 0;
    int minutes = 0;
    if (!stampPart(hm.value(0), 24, &hours) || !stampPart(hm.value(1), 59, &minutes))
        return -1;
    const int t = hours * 60 + minutes;
    return t <= LastMinuteOfDay ? t : -1;
}

double value(const QByteArray &text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

QByteArray withoutLineEnd(QByteArray line)
{
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

} // namespace

DayLogFile::DayLogFile()
{
    for (int c = 0; c < ColumnsStandard; ++c) {
        m_max[c] = NoMaximum;
        m_min[c] = NoMinimum;
    }
    for (int c = 0; c < ColumnsIxo; ++c) {
        m_maxIxo[c] = NoMaximum;
        m_minIxo[c] = NoMinimum;
    }
}

QString DayLogFile::fileName(const QDate &day)
{
    return QString::asprintf("DP_%d_%02d_%02d.log", day.year(), day.month(), day.day());
}

QString DayLogFile::localPath(const QString &storagePath, const QString &address, int modbusPort,
                              const QString &plant, const QString &fileName)
{
    // The equipment folder is named after the equipment key, made a safe
    // single folder name the same way the panel makes it.
    const QString key = address + QLatin1Char('-') + QString::number(modbusPort) + QLatin1Char('-') + plant;
    return storagePath + equipmentFileName(key) + QLatin1Char('/') + fileName;
}

bool DayLogFile::yesConsider(int column)
{
    return column < 1 || column > 3;
}

void DayLogFile::clear()
{
    for (QVector<double> &v : m_columns)
        v.resize(0); // keeps the capacity
    m_minutes.resize(0);
    m_samples = 0;
}

const QVector<double> &DayLogFile::column(int c) const
{
    return c >= 0 && c < columnCount() ? m_columns[c] : emptyColumn;
}

const QVector<double> &DayLogFile::minutes() const
{
    return m_minutes;
}

double DayLogFile::maximum(int c) const
{
    if (c < 0 || c >= columnCount())
        return NoMaximum;
    return m_ixo ? m_maxIxo[c] : m_max[c];
}

double DayLogFile::minimum(int c) const
{
    if (c < 0 || c >= columnCount())
        return NoMinimum;
    return m_ixo ? m_minIxo[c] : m_min[c];
}

void DayLogFile::resetExtremes()
{
    double *mx = m_ixo ? m_maxIxo : m_max;
    double *mn = m_ixo ? m_minIxo : m_min;
    for (int c = 0; c < columnCount(); ++c) {
        mx[c] = NoMaximum;
        mn[c] = NoMinimum;
    }
}

bool DayLogFile::appendLine(const QByteArray &line, bool first)
{
    const QList<QByteArray> fields = line.split(';');
    const int n = columnCount();
    int t = stampMinutes(fields.value(0));
    if (t < 0)
        return false; // a garbled stamp: the line is no sample of this day
    if (m_samples >= MaxSamples)
        return false;
    if (first) {
        t = qMin(t, LastMinuteOfDay);
        int padded = t;
        while (padded > FirstSampleMinutes && m_samples < MaxSamples - 1) {
            for (int c = 0; c < n; ++c)
                m_columns[c].append(0.0);
            m_minutes.append(FirstSampleMinutes - SampleMinutes + SampleMinutes * m_samples);
            ++m_samples;
            padded -= SampleMinutes;
        }
    }
    // A short line is completed with zeros.
    for (int c = 0; c < n; ++c)
        m_columns[c].append(c + 1 < fields.size() ? value(fields.at(c + 1)) : 0.0);
    m_minutes.append(t);
    ++m_samples;
    return true;
}

bool DayLogFile::load(const QString &path, bool ixo)
{
    m_ixo = ixo;
    clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(lcGraph) << "ops";
        return false;
    }
    for (int i = 0; i < 2 && !file.atEnd(); ++i)
        file.readLine(MaxLineBytes + 1);

    resetExtremes();
    bool first = true;
    while (!file.atEnd()) {
        if (appendLine(withoutLineEnd(file.readLine(MaxLineBytes + 1)), first))
            first = false;
    }

    double *mx = m_ixo ? m_maxIxo : m_max;
    double *mn = m_ixo ? m_minIxo : m_min;
    for (int c = 0; c < columnCount(); ++c) {
        const bool zeroMayBeMinimum = m_ixo || yesConsider(c);
        for (double v : qAsConst(m_columns[c])) {
            if (v > mx[c])
                mx[c] = v;
            if (v < mn[c] && (zeroMayBeMinimum || v != 0.0))
                mn[c] = v;
        }
    }
    return true;
}

#include "daylogfile.h"

#include <QDebug>
#include <QFile>
#include <QList>

#include <cmath>

#include "equipmentsettings.h"

namespace {

// Minutes of the first line stamped 05:05.
constexpr int FirstSampleMinutes = 5 * 60 + 5;
// A first time stamp later than the end of the day is no real time: the
// padding in front of the first line never goes beyond one day.
constexpr int LastMinuteOfDay = 24 * 60;

const QVector<double> emptyColumn;

int decimal(const QByteArray &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    return ok ? v : 0;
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
    m_samples = 0;
}

const QVector<double> &DayLogFile::column(int c) const
{
    return c >= 0 && c < columnCount() ? m_columns[c] : emptyColumn;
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

void DayLogFile::appendLine(const QByteArray &line, bool first)
{
    const QList<QByteArray> fields = line.split(';');
    const int n = columnCount();
    if (first) {
        const QList<QByteArray> hm = fields.value(0).split(':');
        int t = decimal(hm.value(0)) * 60 + decimal(hm.value(1));
        if (t > LastMinuteOfDay)
            t = LastMinuteOfDay;
        while (t > FirstSampleMinutes) {
            for (int c = 0; c < n; ++c)
                m_columns[c].append(0.0);
            ++m_samples;
            t -= 5;
        }
    }
    // A short line is completed with zeros.
    for (int c = 0; c < n; ++c)
        m_columns[c].append(c + 1 < fields.size() ? value(fields.at(c + 1)) : 0.0);
    ++m_samples;
}

bool DayLogFile::load(const QString &path, bool ixo)
{
    m_ixo = ixo;
    clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "ops";
        return false;
    }
    for (int i = 0; i < 2 && !file.atEnd(); ++i)
        file.readLine(MaxLineBytes + 1);

    resetExtremes();
    bool first = true;
    while (!file.atEnd()) {
        appendLine(withoutLineEnd(file.readLine(MaxLineBytes + 1)), first);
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

/*
 * Sums a year's daily energies by month: load clears the sums and opens the file, addAll cuts it
 * into lines, and addLine adds each usable one.
 */
#include "equipment/totalsfile.h"

#include <QFile>
#include <QIODevice>
#include <QList>
#include <cmath>

QString TotalsFile::fileName(int year)
{
    return QString::asprintf("TOTALS_%d.log", year);
}

bool TotalsFile::addLine(const QByteArray &line, MonthlySums &sums)
{
    const QList<QByteArray> fields = line.split(';');
    if (fields.size() < 2)
        return false;
    const QList<QByteArray> dateParts = fields.at(0).split('-');
    // Year and day are not checked: "2016-3-7;12.5" adds 12.5 to sums[2].
    if (dateParts.size() < 2)
        return false;

    bool ok = false;
    const int month = dateParts.at(1).trimmed().toInt(&ok);
    if (!ok || month < 1 || month > 12)
        return false;

    double energy = fields.at(1).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(energy))
        energy = 0.0;
    sums[size_t(month - 1)] += energy;
    return true;
}

void TotalsFile::addAll(QIODevice &device, MonthlySums &sums)
{
    while (!device.atEnd()) {
        const QByteArray line = device.readLine(MaxLineLength + 1);
        // A failed read returns nothing without reaching the end; without this exit the loop could
        // spin.
        if (line.isEmpty())
            break;
        addLine(line, sums);
    }
}

TotalsFile::LoadResult TotalsFile::load(const QString &path, MonthlySums &sums)
{
    sums.fill(0.0);
    QFile file(path);
    if (!file.exists())
        return Missing;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return Unreadable;
    addAll(file, sums);
    file.close();
    return Loaded;
}

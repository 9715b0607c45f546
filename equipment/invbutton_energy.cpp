// Energy figures that the plant views add up, the monthly sums from the
// yearly totals file, the day power curve and the local day-log pass.

#include "equipment/invbutton.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QList>
#include <QTime>

#include "equipment/miniplotdata.h"
#include "equipment/registermap.h"
#include "equipment/totalsfile.h"
#include "logs/daylogfile.h"
#include "plant/logcategories.h"

namespace {
constexpr int kDayLogLineLength = 1023;
constexpr int kDayLogHeaderLines = 2;
constexpr int kStepsPerDay = 288;
} // namespace

double InvButton::InstantPowerForPlant()
{
    return theMeasuresSinceConnect ? theLastPower : 0.0;
}

double InvButton::getTheTotalEnergy()
{
    theTotalEnergy = RegisterBlocks::signed32(MeasuresBlock[RegisterMap::Measures::TotalEnergyHigh],
                                              MeasuresBlock[RegisterMap::Measures::TotalEnergyLow])
        / 10.0;
    return theTotalEnergy;
}

double InvButton::getMonthlyEnergy(unsigned int year, unsigned int month)
{
    if (month < 1 || month > 12)
        return 0.0;
    FillMonthlyEnergy(int(year));
    return theMonthlyEnergy[month - 1];
}

void InvButton::FillMonthlyEnergy(int year)
{
    if (theMonthlyEnergyYear == year)
        return;
    // The year is noted first: a missing or unreadable file is not tried
    // again until the totals are downloaded anew or another year is asked.
    theMonthlyEnergyYear = year;
    TotalsFile::MonthlySums sums;
    const QString path = theInvFolder + QLatin1Char('/') + TotalsFile::fileName(year);
    if (TotalsFile::load(path, sums) == TotalsFile::Unreadable)
        qCDebug(lcLink, "%s: ops", "FillMonthlyEnergy");
    std::copy(sums.begin(), sums.end(), theMonthlyEnergy);
}

// The curve getters hand out the curve at once. A day-power block that
// arrived since the last panel refresh is turned into the curve here, so no
// caller ever waits for the refresh (no nested event loop).
QVector<double> &InvButton::getTheMiniPlotDataX()
{
    if (theDayPowerIsFresh) {
        MiniPlotData::rebuild(DayPowBlock, theMiniPlotDataX, theMiniPlotDataY);
        theDayPowerIsFresh = false;
    }
    return theMiniPlotDataX;
}

QVector<double> &InvButton::getTheMiniPlotDataY()
{
    getTheMiniPlotDataX();
    return theMiniPlotDataY;
}

QVector<double> &InvButton::getTheMiniPlotDataYExtra()
{
    // The local pass runs without processing events, so it is never busy here.
    return theMiniPlotDataYExtra;
}

void InvButton::UpdateLocalMeasure()
{
    theLocalLogIsBusy = true;
    const QDate today = QDate::currentDate();
    QFile file(theInvFolder + QLatin1Char('/') + DayLogFile::fileName(today));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCDebug(lcLink, "%s: LOG IS NOT THERE", "UpdateLocalMeasure");
        theLocalLogIsBusy = false;
        return;
    }

    for (int i = 0; i < kDayLogHeaderLines && !file.atEnd(); ++i)
        file.readLine(kDayLogLineLength + 1);

    bool located = false;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine(kDayLogLineLength + 1);
        if (line.isEmpty())
            break;
        const QList<QByteArray> fields = line.split(';');
        const QList<QByteArray> clock = fields.at(0).split(':');
        if (located)
            continue;
        located = true;
        // Place the first sample on the 5-minute grid that starts at 05:05.
        const int hours = clock.at(0).trimmed().toInt();
        const int minutes = clock.size() > 1 ? clock.at(1).trimmed().toInt() : 0;
        const QTime lineTime(hours, minutes);
        if (!lineTime.isValid())
            continue;
        // The slot found is not kept: the panel's curves come from the
        // equipment's day-power block, and this pass only walks today's local
        // log (and says when it is missing); storing the slot would give the
        // probe curve a second source that disagrees with the equipment's.
        QTime slot(5, 5);
        for (int step = 0; step < kStepsPerDay && slot < lineTime; ++step)
            slot = slot.addSecs(300);
    }
    file.close();
    theLocalLogIsBusy = false;
}

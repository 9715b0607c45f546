/*
 * Sums the figures of connected panels and turns the sums into a percentage, a text line and the
 * values of the full-screen view. Panels are added first; the results are worked out from the sums
 * at each call. Nothing here resets the sums, so each pass starts from a fresh object.
 */
#include "plant/planttotals.h"

#include <QFontMetrics>
#include <QtNumeric>

#include "plant/fullscreendialog.h"

void PlantTotals::add(const PanelFigures &panel)
{
    if (!panel.connected)
        return;
    m_power += panel.power;
    m_nominal += panel.nominalPower;
    m_daily += double(panel.dailyEnergy);
    m_monthly += panel.monthlyEnergy;
    // Kilowatts times per cent: 5000 W at 110 adds 550.
    m_maxOutput += panel.nominalPower / 1000.0 * panel.kvpac;
    m_total += panel.totalEnergy;
    if (panel.inAlarm)
        m_alarm = true;
}

double PlantTotals::percentOfMaximum() const
{
    if (m_maxOutput == 0.0)
        return qQNaN();
    // The factor 10 joins W to kW (1/1000) with two per cent scales (100 x 100): 2750 W against
    // 550 gives 50.
    return m_power * 10.0 / m_maxOutput;
}

TotalLine PlantTotals::totalLineParts(int equipmentCount, bool unconfiguredPresent) const
{
    TotalLine line;
    // The power part stays empty here, and the note is left out even when unconfiguredPresent is
    // set.
    if (equipmentCount == 0) {
        line.count = QStringLiteral("No inverters. ");
        line.alarm = QStringLiteral("No alarms.");
        return line;
    }
    line.power = QString::asprintf("Total power: %5.1f KW, ", m_power / 1000.0);
    line.count = QString::asprintf("%d equipments. ", equipmentCount);
    line.alarm = m_alarm ? QStringLiteral("At least one equipment is in alarm.") : QStringLiteral("No alarms.");
    if (unconfiguredPresent)
        line.note = QStringLiteral(" [Unconfigured equip. present]");
    return line;
}

QString TotalLine::fitted(const QFontMetrics &metrics, int room) const
{
    const auto width = [&metrics](const QString &text) { return metrics.horizontalAdvance(text); };
    // A part shortened to a few characters says nothing: it goes.
    constexpr int FewestKept = 4; // characters, the ellipsis included
    const auto shortened = [&metrics](const QString &part, int partRoom) {
        const QString s = partRoom > 0 ? metrics.elidedText(part, Qt::ElideRight, partRoom) : QString();
        // Trimmed before counting, since the note starts with a blank: " [U…" has three characters
        // left and is dropped.
        return s.trimmed().size() >= FewestKept ? s : QString();
    };
    const QString all = whole();
    if (width(all) <= room)
        return all;
    const QString withCount = power + count + alarm;
    if (width(withCount) <= room)
        return withCount + shortened(note, room - width(withCount));
    const QString kept = power + alarm;
    if (width(kept) > room)
        return metrics.elidedText(kept, Qt::ElideRight, room);
    const QString blank(QLatin1Char(' '));
    // The count's trailing blank is trimmed so that the ellipsis follows the text; the blank is
    // put back afterwards, so its width is reserved here.
    const QString shortCount = shortened(count.trimmed(), room - width(kept) - width(blank));
    return power + (shortCount.isEmpty() ? QString() : shortCount + blank) + alarm;
}

void PlantTotals::feed(FullScreenDialog &view) const
{
    view.setTheMonthlyEnergyValue(m_monthly);
    view.setThePlantKPVAC(percentOfMaximum());
    view.setThePlantDailyEnergy(m_daily / 10.0);
    view.setThePlantPowerValue(m_power / 1000.0);
    view.setTheAlarmFlag(m_alarm);
    view.setTheTotalPlantEnergyValue(m_total);
}

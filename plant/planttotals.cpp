#include "planttotals.h"

#include <QtNumeric>

#include "fullscreendialog.h"

void PlantTotals::add(const PanelFigures &panel)
{
    if (!panel.connected)
        return;
    m_power += panel.power;
    m_nominal += panel.nominalPower;
    m_daily += double(panel.dailyEnergy);
    m_monthly += panel.monthlyEnergy;
    m_maxOutput += panel.nominalPower / 1000.0 * panel.kvpac;
    m_total += panel.totalEnergy;
    if (panel.inAlarm)
        m_alarm = true;
}

double PlantTotals::percentOfMaximum() const
{
    if (m_maxOutput == 0.0)
        return qQNaN();
    return m_power * 10.0 / m_maxOutput;
}

QString PlantTotals::totalLine(int equipmentCount, bool unconfiguredPresent) const
{
    if (equipmentCount == 0)
        return QStringLiteral("No inverters. No alarms.");
    const QString state = m_alarm
        ? QString::asprintf("%d equipments. At least one equipment is in alarm.", equipmentCount)
        : QString::asprintf("%d equipments. No alarms.", equipmentCount);
    QString line = QString::asprintf("Total power: %5.1f KW, ", m_power / 1000.0) + state;
    if (unconfiguredPresent)
        line += QStringLiteral(" [Unconfigured equip. present]");
    return line;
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

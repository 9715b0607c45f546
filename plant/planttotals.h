#ifndef PLANTTOTALS_H
#define PLANTTOTALS_H

#include <QString>

class FullScreenDialog;
class QFontMetrics;

// The main window's total line in its parts, in their order on the line.
struct TotalLine
{
    QString power; // "Total power: %5.1f KW, "
    QString count; // "%d equipments. "
    QString alarm; // "At least one equipment is in alarm." or "No alarms."
    QString note;  // " [Unconfigured equip. present]", or empty

    QString whole() const { return power + count + alarm + note; }

    // The line as it fits `room` pixels: when the whole line does not fit
    // the note is shortened first, then the equipment count; the power
    // figure and the alarm sentence stay whole (unless they alone do not fit).
    QString fitted(const QFontMetrics &metrics, int room) const;
};

// What one equipment panel contributes to the plant figures.
struct PanelFigures
{
    bool connected = false;   // link up and not excluded
    double power = 0;         // W
    double nominalPower = 0;  // W
    qint64 dailyEnergy = 0;   // tenths of kWh
    double monthlyEnergy = 0; // kWh
    int kvpac = 0;            // maximum output, per cent of the nominal power
    double totalEnergy = 0;   // kWh
    bool inAlarm = false;
};

// The plant sums of one totals pass. String boxes are left out by the caller.
class PlantTotals
{
public:
    // Adds a connected panel's figures; a disconnected one adds nothing,
    // not even its alarm.
    void add(const PanelFigures &panel);

    double power() const { return m_power; }               // W
    double nominalPower() const { return m_nominal; }      // W
    double dailyEnergy() const { return m_daily; }         // tenths of kWh
    double monthlyEnergy() const { return m_monthly; }     // kWh
    double maximumOutput() const { return m_maxOutput; }   // kW x per cent
    double totalEnergy() const { return m_total; }         // kWh
    bool alarm() const { return m_alarm; }

    // Plant power in per cent of its maximum output; not a number when no
    // connected panel reports a maximum output.
    double percentOfMaximum() const;

    // The text of the main window's total line for a plant of `equipmentCount`
    // panels (every kind, connected or not).
    QString totalLine(int equipmentCount, bool unconfiguredPresent) const
    {
        return totalLineParts(equipmentCount, unconfiguredPresent).whole();
    }
    TotalLine totalLineParts(int equipmentCount, bool unconfiguredPresent) const;

    // Hands the figures to the full-screen view: month, per cent and day
    // first, since the power value renders them, then alarm and total energy.
    void feed(FullScreenDialog &view) const;

private:
    double m_power = 0;
    double m_nominal = 0;
    double m_daily = 0;
    double m_monthly = 0;
    double m_maxOutput = 0;
    double m_total = 0;
    bool m_alarm = false;
};

#endif

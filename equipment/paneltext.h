#ifndef PANELTEXT_H
#define PANELTEXT_H

#include <QString>
#include <QtGlobal>

// Texts and figures an equipment panel shows, formed from register values.
// Every ratio whose denominator is zero gives the Placeholder text instead of
// an infinite or undefined number.
namespace PanelText {

extern const char *const Placeholder;   // "----"

// AC power: "3000.0 W" on the IXO line, "3.0 KW" otherwise.
QString power(double watts, bool ixo);
// Today's energy from tenths of kWh: "12.3 KWh".
QString dailyEnergy(qint64 tenthsOfKwh);

// Load in per cent of the maximum output nominal * kvpac / 100. False (and
// percent untouched) when the nominal power or the KVPAC is zero.
bool loadPercent(double watts, double nominalWatts, int kvpac, double *percent);
// "50.0%", or the placeholder when the load cannot be formed.
QString load(double watts, double nominalWatts, int kvpac);

// Equipment temperature from tenths of a degree: "T = 41.5 °C".
QString temperature(qint16 tenthsOfDegree);

// Status word of the measures block: the icon and whether it is an alarm.
QString statusIcon(quint16 statusWord, bool *inAlarm);

// External probe reading (signed tenths): "12.50 ".
QString probeValue(qint16 tenths);
// Style sheet of the probe button for a state (0 none chosen, 1 chosen) and
// the number of configured probes (0 to 4).
QString probeButtonStyle(int state, int count);

// String-box current (0.1 A): "12.3A", and its bar value.
QString stringCurrent(quint16 tenthsOfAmpere);
int stringBar(quint16 tenthsOfAmpere);

// Panel titles: "<address> - <name> [<x>]" for inverters and string boxes,
// "<address> - <name> [V-01.23]" for a TVO unit with version word 123.
QString title(const QString &address, const QString &name, const QString &what);
QString tvoVersion(quint16 versionWord);
QString tvoTitle(const QString &address, const QString &name, quint16 versionWord);

// TVO figures: nominal apparent power (0.1 kVA) "100KVA", battery capacity
// "80%", mean output load of the three (signed) phase loads "33.3%", and the
// mean input current in per cent of the nominal current formed from the
// nominal apparent power (0.1 kVA) and the nominal phase voltage (V).
QString tvoNominalPower(quint16 tenthsOfKva);
QString tvoBattery(quint16 percent);
QString tvoOutputLoad(qint16 load1, qint16 load2, qint16 load3);
QString tvoInputCurrent(const quint16 currents[3], quint16 tenthsOfKva, quint16 phaseVolts);

// Number of inverter modules the graph browser assumes for a nominal power.
int moduleCount(double nominalWatts);

} // namespace PanelText

#endif

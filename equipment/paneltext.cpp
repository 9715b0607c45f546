/*
 * Forms the texts, icon paths, style sheets and bar values of an equipment panel from register
 * values, many of them whole tenths. The functions keep no state between calls. load() and
 * tvoInputCurrent() test their denominators before dividing and fall back to Placeholder, and
 * tvoTitle() is put together from title() and tvoVersion().
 */
#include "equipment/paneltext.h"

#include <QCoreApplication>

const char *const PanelText::Placeholder = "----";

QString PanelText::power(double watts, bool ixo)
{
    return ixo ? QString::asprintf("%2.1f W", watts) : QString::asprintf("%.1f KW", watts / 1000.0);
}

QString PanelText::dailyEnergy(qint64 tenthsOfKwh)
{
    return QString::asprintf("%.1f KWh", tenthsOfKwh / 10.0);
}

bool PanelText::loadPercent(double watts, double nominalWatts, int kvpac, double *percent)
{
    // kvpac counts in hundredths, so this is a hundred times the maximum output in kW, and the
    // factor 10 below makes up for it. With 100000 W nominal and kvpac 100 it is 10000, and 50000
    // W gives 50000 * 10 / 10000 = 50 per cent.
    const double maxKw = (nominalWatts / 1000.0) * kvpac;
    if (maxKw == 0.0)
        return false;
    *percent = watts * 10.0 / maxKw;
    return true;
}

QString PanelText::load(double watts, double nominalWatts, int kvpac)
{
    double percent = 0.0;
    if (!loadPercent(watts, nominalWatts, kvpac, &percent))
        return QLatin1String(Placeholder);
    return QString::asprintf("%.1f%%", percent);
}

QString PanelText::temperature(qint16 tenthsOfDegree)
{
    // Only the unit is looked up, under the context "InvButton"; with no translation there, Qt
    // returns the source text.
    return QString::asprintf("T = %.1f ", tenthsOfDegree / 10.0)
        + QCoreApplication::translate("InvButton", "\u00b0C");
}

// Words other than 1, 3 and 5, zero included, give the waiting icon. inAlarm is written on each
// call, so it must not be null.
QString PanelText::statusIcon(quint16 statusWord, bool *inAlarm)
{
    *inAlarm = statusWord == 3 || statusWord == 5;
    if (*inAlarm)
        return QStringLiteral(":/no.png");
    return statusWord == 1 ? QStringLiteral(":/yes.png") : QStringLiteral(":/wait.png");
}

QString PanelText::probeValue(qint16 tenths)
{
    return QString::asprintf("%.2f ", tenths / 10.0);
}

QString PanelText::probeButtonStyle(int state, int count)
{
    static const char *const bases[] = {"Zero", "Uno", "Due", "Tre", "Quattro"};
    if (count <= 0) {
        // No probe: the button is hidden, and the bundle has no pictures of
        // the "Zero" family; the same flat, transparent button without any.
        return QStringLiteral("QPushButton#ButtonProbes { background-color: transparent; "
                              "background-repeat: no-repeat; border: none; }");
    }
    // More than four probes share the "Quattro" pictures. State 1 with three probes gives
    // Tre1.png, Tre2.png under the mouse and TreD.png when disabled.
    const QString base = QLatin1String(bases[qBound(0, count, 4)]);
    const QString normal = base + QString::asprintf("%d.png", state);
    const QString hover = base + QStringLiteral("2.png");
    const QString disabled = base + QStringLiteral("D.png");
    // The pressed rule must follow the hover rule: a button pressed with the mouse matches both,
    // and the later one wins.
    return QStringLiteral("QPushButton#ButtonProbes { background-color: transparent; "
                          "background-image: url(\":/%1\"); background-repeat: no-repeat; border: none; }\n"
                          "QPushButton#ButtonProbes:hover { background-image: url(\":/%2\"); }\n"
                          "QPushButton#ButtonProbes:pressed { background-image: url(\":/%1\"); }\n"
                          "QPushButton#ButtonProbes:disabled { background-image: url(\":/%3\"); }")
        .arg(normal, hover, disabled);
}

QString PanelText::stringCurrent(quint16 tenthsOfAmpere)
{
    return QString::asprintf("%.1fA", tenthsOfAmpere / 10.0);
}

int PanelText::stringBar(quint16 tenthsOfAmpere)
{
    // Integer division, one bar unit per 0.2 A: 123 (12.3 A) gives 61.
    return tenthsOfAmpere / 2;
}

QString PanelText::title(const QString &address, const QString &name, const QString &what)
{
    return address + QStringLiteral(" - ") + name + QStringLiteral(" [") + what + QStringLiteral("]");
}

QString PanelText::tvoVersion(quint16 versionWord)
{
    return QString::asprintf("%02d.%02d", versionWord / 100, versionWord % 100);
}

QString PanelText::tvoTitle(const QString &address, const QString &name, quint16 versionWord)
{
    return title(address, name, QStringLiteral("V-") + tvoVersion(versionWord));
}

QString PanelText::tvoNominalPower(quint16 tenthsOfKva)
{
    // Tenths are cut off, not rounded: 1009 gives "100KVA".
    return QString::asprintf("%dKVA", tenthsOfKva / 10);
}

QString PanelText::tvoBattery(quint16 percent)
{
    return QString::asprintf("%d%%", int(percent));
}

QString PanelText::tvoOutputLoad(qint16 load1, qint16 load2, qint16 load3)
{
    return QString::asprintf("%.1f%%", (int(load1) + int(load2) + int(load3)) / 3.0);
}

QString PanelText::tvoInputCurrent(const quint16 currents[3], quint16 tenthsOfKva, quint16 phaseVolts)
{
    if (phaseVolts == 0)
        return QLatin1String(Placeholder);
    // Nominal current in whole amperes, truncated.
    const int nominalAmps = int(tenthsOfKva) * 100 / (3 * int(phaseVolts));
    // A small unit can truncate to zero: 6 (0.6 kVA) at 230 V is 600 / 690 = 0. By contrast 1000
    // (100 kVA) gives 100000 / 690 = 144 A, so a mean of 72 A shows "50.0%".
    if (nominalAmps == 0)
        return QLatin1String(Placeholder);
    const double mean = (currents[0] / 10.0 + currents[1] / 10.0 + currents[2] / 10.0) / 3.0;
    return QString::asprintf("%.1f%%", mean / nominalAmps * 100.0);
}

int PanelText::moduleCount(double nominalWatts)
{
    // Both limits are inclusive: 50000 W is still one module and 250000 W still three.
    if (nominalWatts <= 50000.0)
        return 1;
    return nominalWatts <= 250000.0 ? 3 : 6;
}

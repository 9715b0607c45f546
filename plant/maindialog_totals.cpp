// The totals pass of the supervision loop (sums, port and probe changes, the
// total line, the full-screen figures), the full-screen curve refresh and
// the slow timer's hand-back of freed memory.

#include "dialogs/panelwindow.h"
#include "plant/maindialog.h"
#include "ui_maindialog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>

#include "equipment/invbutton.h"
#include "plant/appsettings.h"
#include "plant/equipmentregistry.h"
#include "plant/fullscreendialog.h"
#include "plant/memoryrelease.h"
#include "plant/planttotals.h"

namespace {

constexpr int MaxCurvePoints = 3000;

PanelFigures figuresOf(InvButton &panel, const QDate &today)
{
    PanelFigures f;
    f.connected = panel.getTheServerIsConnected();
    if (!f.connected)
        return f;
    f.power = panel.InstantPowerForPlant();
    f.nominalPower = panel.getTheNominalPower();
    f.dailyEnergy = panel.getTheDailyEnergy();
    f.monthlyEnergy = panel.getMonthlyEnergy(unsigned(today.year()), unsigned(today.month()));
    f.kvpac = panel.getTheKVPAC();
    f.totalEnergy = panel.getTheTotalEnergy();
    f.inAlarm = panel.theInvIsInAlarm();
    return f;
}

bool isProbe(int probe)
{
    return probe >= 1 && probe <= 4;
}

} // namespace

// Stores a port changed in a panel's parameters dialog in that equipment's own
// registry item. The panel keeps its key (and with it its settings file,
// folder and probe choice): the key names the equipment, the port list says
// where it answers now.
void MainDialog::savePortChange(int index, bool modbus)
{
    InvButton *panel = invButtons.at(index);
    const int port = modbus ? panel->getThePort() : panel->getTheFtpPort();
    (modbus ? invPorts : invFtpPorts)[index] = port;
    const QString key = panel->GetIp();
    settings->updateRegistry([&](EquipmentRegistry &registry) {
        const int p = registry.indexOf(key);
        if (p < 0)
            return false; // the next SaveInvList stores it from the vectors
        (modbus ? registry[p].port : registry[p].ftpPort) = QString::number(port);
        return true;
    });
}

void MainDialog::TotalsPass(const QDateTime &now)
{
    if (scanning)
        return;
    PlantTotals totals;
    for (int i = 0; i < invButtons.size(); ++i) {
        InvButton *panel = invButtons.at(i);
        if (!panel || panel->getIsStringBox())
            continue;
        totals.add(figuresOf(*panel, now.date()));

        for (bool modbus : {true, false}) {
            const bool changed = modbus ? panel->theInvWantsToChangeTcpPort() : panel->theInvWantsToChangeFtpPort();
            if (!changed)
                continue;
            // Events run here: the panel may be deleted or moved meanwhile.
            const QPointer<InvButton> guard = panel;
            savePortChange(i, modbus);
            QCoreApplication::processEvents();
            if (!guard || invButtons.value(i) != panel) {
                panel = nullptr;
                break;
            }
            panel->ForceReconnect();
        }
        if (!panel)
            continue;

        if (panel->getTheObjectWantsToChangeChosenProbe()) {
            const QString key = panel->GetIp();
            if (key != probeIp || panel->getTheChosenProbe() != 0) {
                probeIp = key;
                probeProbe = panel->getTheChosenProbe();
            } else {
                probeIp.clear();
                probeProbe = 0;
            }
            settings->setText(QStringLiteral("/app/ProbeIp"), probeIp);
            settings->setInt(QStringLiteral("/app/ProbeProbe"), probeProbe);
            panel->setTheObjectWantsToChangeChosenProbe(false);
        }
    }

    const TotalLine line = totals.totalLineParts(invButtons.isEmpty() ? 0 : int(invKeys.size()), unconfiguredPresent);
    ShowShortened(ui->TotalPower, line.whole(), line.fitted(ui->TotalPower->fontMetrics(), TextRoom(ui->TotalPower)));
    if (invButtons.isEmpty())
        return;
    plantNominalPower = totals.nominalPower();

    if (fullScreenDialog && fullScreenDialog->isVisible())
        totals.feed(*fullScreenDialog);
}

void MainDialog::TheSlowTimer()
{
    if (fullScreenDialog && fullScreenDialog->isVisible())
        RefreshFsData();
    // What the panels' FTP bursts of the last minutes freed goes back to the
    // system, so that the resident size does not creep up over days.
    MemoryRelease::releaseFreePages();
}

void MainDialog::RefreshFsData()
{
    QVector<double> sum(MaxCurvePoints, 0.0);
    QVector<double> timeAxis;
    bool timeAxisTaken = false;
    QVector<double> probeCurve;
    QString probeLabel;
    unsigned short probeMax = 0;
    bool probeFound = false;
    int n = 0;

    for (int i = 0; i < invButtons.size(); ++i) {
        const QPointer<InvButton> panel = invButtons.at(i);
        if (!panel || !panel->getTheServerIsConnected())
            continue;
        const QVector<double> y = panel->getTheMiniPlotDataY();
        if (!panel)
            continue;
        if (!timeAxisTaken && !panel->getIsStringBox()) {
            timeAxis = panel->getTheMiniPlotDataX();
            timeAxisTaken = true;
            if (!panel)
                continue;
        }
        if (isProbe(probeProbe) && panel->GetIp() == probeIp) {
            probeCurve = panel->getTheMiniPlotDataYExtra();
            if (!panel)
                continue;
            probeLabel = panel->GetTheProbeLabel(probeProbe - 1);
            probeMax = panel->getTheProbeMax(probeProbe);
            probeFound = true;
        }
        const int count = qMin(int(y.size()), MaxCurvePoints);
        for (int j = 0; j < count; ++j)
            sum[j] += y.at(j);
        n = qMax(n, count);
    }

    if (!fullScreenDialog || !fullScreenDialog->isVisible() || timeAxis.isEmpty())
        return;
    fullScreenDialog->setTheMiniPlotDataX(timeAxis);
    if (probeFound) {
        fullScreenDialog->setTheMiniPlotDataYExtra(probeCurve);
        fullScreenDialog->setTheProbeMax(probeMax);
        fullScreenDialog->setTheProbeLabel(probeLabel);
    }
    fullScreenDialog->setTheMiniPlotDataY(sum.mid(0, n), plantNominalPower);
}

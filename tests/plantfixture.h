#ifndef PLANTFIXTURE_H
#define PLANTFIXTURE_H

// A main window whose plant is laid out by the test: panels made here with
// the figures a test needs, entered in the window's vectors directly.

#include <QLabel>
#include <QTimer>

#include "appsettings.h"
#include "invbutton.h"
#include "maindialog.h"

struct MainDialogTestAccess
{
    explicit MainDialogTestAccess(MainDialog &dialog) : d(dialog) {}
    MainDialog &d;

    QVector<InvButton *> &panels() { return d.invButtons; }
    QVector<QString> &keys() { return d.invKeys; }
    QVector<QString> &names() { return d.invNames; }
    QVector<int> &ports() { return d.invPorts; }
    QVector<int> &ftpPorts() { return d.invFtpPorts; }
    AppSettings &settings() { return *d.settings; }
    QString &probeIp() { return d.probeIp; }
    int &probeProbe() { return d.probeProbe; }
    double &plantNominalPower() { return d.plantNominalPower; }
    bool &unconfiguredPresent() { return d.unconfiguredPresent; }
    bool &scanning() { return d.scanning; }
    bool &firstUsePending() { return d.firstUsePending; }
    int &scanTick() { return d.scanTick; }
    int &scanRound() { return d.scanRound; }
    QString &appAddress() { return d.appAddress; }
    QString &chosenInterface() { return d.chosenInterface; }
    QString &currentPlant() { return d.currentPlant; }
    bool &tvoPresent() { return d.tvoPresent; }
    QTimer *bgTimer() { return d.bgTimer; }
    QTimer *scanTimer() { return d.scanTimer; }
    QTimer *slowTimer() { return d.slowTimer; }
    DialogSetup *plantCommands() { return d.dialogPlantCommands; }
    DialogAddManually *addManually() { return d.dialogAddManually; }
    FullScreenDialog *fullScreen() { return d.fullScreenDialog; }
    DialogKalmoSetup *boardTool() { return d.dialogKalmoSetup; }
    void boardToolStep() { d.BoardToolStep(); }
    QString statusLine() const { return d.findChild<QLabel *>(QStringLiteral("StatusLine"))->text(); }
    QString totalLine() const { return d.findChild<QLabel *>(QStringLiteral("TotalPower"))->text(); }

    void totalsPass() { d.TotalsPass(QDateTime::currentDateTime()); }
    void plantCommandsStep() { d.PlantCommandsStep(); }
    void refreshFullScreen() { d.RefreshFsData(); }
    void scanTick1s() { d.scanTimerF(); }
    void processDatagram(QByteArray datagram, const QHostAddress &sender) { d.ProcessTheDatagram(datagram, sender); }

    // Stops the window's own timers: the test drives every step itself.
    void stopTimers()
    {
        d.bgTimer->stop();
        d.scanTimer->stop();
        d.slowTimer->stop();
    }

    // Appends a panel as the grid code does, without connecting it anywhere.
    InvButton *addPanel(const QString &key, bool connected = true)
    {
        auto *panel = new InvButton(&d);
        panel->theInvKey = key;
        panel->theServerIsConnected = connected;
        d.invButtons.append(panel);
        d.invKeys.append(key);
        d.invNames.append(QStringLiteral("name"));
        d.invDnsNames.append(QStringLiteral("NO_DNS_NAME"));
        d.invVersions.append(QStringLiteral("---"));
        d.invPorts.append(panel->thePort);
        d.invFtpPorts.append(panel->theFtpPort);
        return panel;
    }
};

#endif

#ifndef MAINDIALOGACCESS_H
#define MAINDIALOGACCESS_H

// Lets a test read and seed the main window's members.

#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QPushButton>
#include <QTimer>

#include "plant/dialogfirstuse.h"
#include "plant/maindialog.h"
#include "plant/netinterfaces.h"

struct MainDialogTestAccess
{
    // Must outlive this object; PlantWindow::close() therefore resets the access before the
    // dialog.
    MainDialog &d;

    // This vector and the six after it run in parallel: addPanel() appends one entry to each, so
    // an index means the same panel in all of them.
    QVector<InvButton *> &invButtons() { return d.invButtons; }
    QVector<QString> &invKeys() { return d.invKeys; }
    QVector<QString> &invNames() { return d.invNames; }
    QVector<QString> &invDnsNames() { return d.invDnsNames; }
    QVector<QString> &invVersions() { return d.invVersions; }
    QVector<int> &invPorts() { return d.invPorts; }
    QVector<int> &invFtpPorts() { return d.invFtpPorts; }
    QStringList &storedKeys() { return d.storedKeys; }
    QStringList &storedNames() { return d.storedNames; }
    QStringList &plantList() { return d.plantList; }
    QString &storedVersion() { return d.storedVersion; }
    QString &currentPlant() { return d.currentPlant; }
    QString &appAddress() { return d.appAddress; }
    QString &chosenInterface() { return d.chosenInterface; }
    QString &probeIp() { return d.probeIp; }
    int &probeProbe() { return d.probeProbe; }
    bool &tvoPresent() { return d.tvoPresent; }
    bool &scanning() { return d.scanning; }
    bool &firstUsePending() { return d.firstUsePending; }
    bool &unconfiguredPresent() { return d.unconfiguredPresent; }
    DialogFirstUse *dialogFirstUse() { return d.dialogFirstUse; }
    // A reference to the pointer itself, so a test can replace it; the other dialog accessors
    // return a copy of theirs.
    DialogAddManually *&dialogAddManually() { return d.dialogAddManually; }
    QGridLayout *grid() { return d.grid; }
    // Returned by value: changing the result leaves the window's folder as it was.
    QString settingsFolder() { return d.settingsFolder; }
    AppSettings &settings() { return *d.settings; }

    void tick() { d.BackgroundActivity(); }

    // Picks the plant in the first-use dialog, applies and lets one tick take it.
    void choose(const QString &plant)
    {
        DialogFirstUse *f = d.dialogFirstUse;
        auto *plants = f->findChild<QComboBox *>(QStringLiteral("ComboInterfacePlant"));
        plants->setCurrentIndex(plants->findText(plant));
        f->findChild<QPushButton *>(QStringLiteral("pushButtonApplyConfig"))->click();
        tick();
    }

    // The panels of the chosen plant are made in slices from the event
    // loop: whether some are still to come, and a wait until they are all
    // there (bounded: false when they are not within the time).
    bool makingPanels() const { return !d.panelsToMake.isEmpty() || (d.panelTimer && d.panelTimer->isActive()); }
    bool waitForPanels(int timeoutMs = 60000)
    {
        QElapsedTimer waited;
        waited.start();
        while (makingPanels() && waited.elapsed() < timeoutMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return !makingPanels();
    }

    // Discovery, totals, plant commands, board tool and full-screen view.
    int &scanTick() { return d.scanTick; }
    double &plantNominalPower() { return d.plantNominalPower; }
    DialogSetup *dialogPlantCommands() { return d.dialogPlantCommands; }
    DialogKalmoSetup *dialogKalmoSetup() { return d.dialogKalmoSetup; }
    FullScreenDialog *fullScreenDialog() { return d.fullScreenDialog; }
    // A stop lasts only until something starts the timer again.
    void stopTimers()
    {
        d.bgTimer->stop();
        d.scanTimer->stop();
        d.slowTimer->stop();
    }
    void scanTimerF() { d.scanTimerF(); }
    // Hands over the bytes and sender directly, so no socket is needed to imitate an answer.
    void processTheDatagram(QByteArray datagram, const QHostAddress &sender) { d.ProcessTheDatagram(datagram, sender); }
    // Uses the real clock, so a test cannot choose the time of the pass.
    void totalsPass() { d.TotalsPass(QDateTime::currentDateTime()); }
    void plantCommandsStep() { d.PlantCommandsStep(); }
    void boardToolStep() { d.BoardToolStep(); }
    void refreshFsData() { d.RefreshFsData(); }
    void slowTick() { d.TheSlowTimer(); }
};

// The machine's interfaces replaced by a fixed list: loopback, and "en1"
// at 127.0.0.2.
inline void useTestInterfaces()
{
    NetInterfaces::setProvider([] {
        NetInterface lo;
        lo.name = lo.humanReadableName = QStringLiteral("lo");
        lo.isLoopback = true;
        lo.addresses << QHostAddress(QStringLiteral("127.0.0.1"));
        NetInterface en;
        en.name = en.humanReadableName = QStringLiteral("en1");
        en.addresses << QHostAddress(QStringLiteral("127.0.0.2"));
        return QList<NetInterface>{lo, en};
    });
}

#endif

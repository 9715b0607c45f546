#ifndef DIALOGCOMMPARAMS_H
#define DIALOGCOMMPARAMS_H

// The parameters and synchronisation dialog of one equipment: ports, clock,
// log and history downloads, and the commands dialog. It acts only through
// its owner panel: port changes and the clock request are direct calls, the
// download, stop and close requests are flags the panel polls. Between the
// commands dialog and the panel's poller it relays the command block (in
// wire order), the command status and the configuration words read back.

#include <QDialog>
#include "dialogs/panelwindow.h"

#include "dialogs/commandblock.h"

class DialogSetup;
class InvButton;
class QTimer;
namespace Ui {
class DialogCommParams;
}

class DialogCommParams : public QDialog
{
    Q_OBJECT

public:
    explicit DialogCommParams(QWidget *parent = nullptr);
    ~DialogCommParams() override;

    void setIsStringBox(bool stringBox) { theIsStringBox = stringBox; }
    bool getIsStringBox() const { return theIsStringBox; }
    bool getTheInvIsIXO() const { return theIsIXO; }
    void SetSnapshotImage(QString path);
    void setTheFtpPort(int port);
    int getTheFtpPort() const { return theFtpPort; }
    void setTheModbusPort(int port);
    int getTheModbusPort() const { return theModbusPort; }
    void setTheInvIsLocal(bool local);
    bool getTheInvIsLocal() const { return theInvIsLocal; }
    void setTheIp(const QString &ip) { theIp = ip; }
    QString getTheIp() const { return theIp; }
    void setTheName(const QString &name);
    QString getTheName() const { return theName; }
    void setTheInverterHasOldModbus(bool old) { theInverterHasOldModbus = old; }
    bool getTheInverterHasOldModbus() const { return theInverterHasOldModbus; }
    void setTheEthCommandsDisabled(bool disabled);
    bool getTheEthCommandsDisabled() const { return theEthCommandsDisabled; }
    void setTheStatus(const QString &text);

    // While the panel cannot reach its equipment only the port fields,
    // Apply and Close are enabled: a wrong port is mended here, and the
    // clock, download and commands buttons wait for the link.
    void setThePortsOnly(bool portsOnly);
    bool getThePortsOnly() const { return thePortsOnly; }

    bool getTheFtpSyncRequest() const { return theFtpSyncRequest; }
    void setTheFtpSyncRequest(bool request) { theFtpSyncRequest = request; }
    bool getTheFtpSyncActive() const { return theFtpSyncActive; }
    void setTheFtpSyncActive(bool active) { theFtpSyncActive = active; }
    bool getTheHisRamRequest() const { return theHisRamRequest; }
    void setTheHisRamRequest(bool request) { theHisRamRequest = request; }
    bool getTheHisRamRequestActive() const { return theHisRamRequestActive; }
    void setTheHisRamRequestActive(bool active) { theHisRamRequestActive = active; }
    bool getTheDialogCommWantsToStopFtp() const { return theDialogCommWantsToStopFtp; }
    void setTheDialogCommWantsToStopFtp(bool stop) { theDialogCommWantsToStopFtp = stop; }
    void setTheFtpActivityIsOver(bool over);
    bool getTheFtpActivityIsOver() const { return theFtpActivityIsOver; }
    bool getTheDialogCommWantsToClose() const { return theDialogCommWantsToClose; }
    void setTheDialogCommWantsToClose(bool close) { theDialogCommWantsToClose = close; }
    bool getTheCommandDialogIsOpen() const { return theCommandDialogIsOpen; }
    void setTheCommandDialogIsOpen(bool open) { theCommandDialogIsOpen = open; }

    // Command relay; each does nothing while no commands dialog is open.
    bool getTheConfigIsReady();
    void GetTheConfig(unsigned short *out) const;
    void setTheConfigIsReady(bool ready);
    void setTheCommandStatus(int status);
    void UpdateRegisters(unsigned short *words);

    // The open commands dialog, or null.
    DialogSetup *commandsDialog() const { return theCommandsDialog; }

protected:
    void reject() override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private slots:
    void DialogPoll();
    void on_pushButtonApply_clicked();
    void on_CloseButton_clicked();
    void on_SyncButton_clicked();
    void on_SyncFtpButton_clicked();
    void on_CommandsButton_clicked();
    void on_HisRamButton_clicked();
    void on_FtpCloseButton_clicked();

private:
    InvButton *owner() const;
    int relayedWordCount() const
    {
        return theIsIXO ? RegisterMap::Config::ShortWords : CommandBlock::WordCount;
    }
    bool commandsWritePermitted() const { return theInverterHasOldModbus || !theEthCommandsDisabled; }
    void startDownloadRequest();
    // Marks each refused port field; the reason for the first, or empty
    // when both are good (their values then go to *ftp and *modbus).
    QString checkPorts(int *ftp = nullptr, int *modbus = nullptr);
    void closeAsClose();
    void refreshEnabledButtons();

    Ui::DialogCommParams *ui;
    bool theIsIXO = false;
    bool theIsStringBox = false;
    bool theIsTVO = false;
    int theModbusPort = 502;
    int theFtpPort = 21;
    QString theIp;
    QString theName;
    bool theInvIsLocal = false;
    bool theInverterHasOldModbus = false;
    bool theEthCommandsDisabled = false;
    bool theCommandDialogIsOpen = false;
    bool theFtpSyncRequest = false;
    bool theFtpSyncActive = false;
    bool theHisRamRequest = false;
    bool theHisRamRequestActive = false;
    bool theDialogCommWantsToStopFtp = false;
    bool theFtpActivityIsOver = false;
    bool theDialogCommWantsToClose = false;
    bool thePortsOnly = false;
    bool theDownloadRequested = false; // from a download click until the activity is over
    unsigned short theRelayedBlock[CommandBlock::WordCount] = {};
    DialogSetup *theCommandsDialog = nullptr;
    QTimer *theTimer = nullptr;
    WindowDrag theDrag{WindowDrag::KeepCornerOnScreen};
};

#endif

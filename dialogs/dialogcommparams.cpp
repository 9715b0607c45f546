#include "dialogs/dialogcommparams.h"
#include "plant/logcategories.h"
#include "ui_dialogcommparams.h"

#include "equipment/invbutton.h"

#include "dialogs/dialogsetup.h"
#include "dialogs/portvalidation.h"

#include "dialogs/panelwindow.h"
#include "equipment/widgetupdate.h"

#include <QDebug>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QTimer>


DialogCommParams::DialogCommParams(QWidget *parent)
    : QDialog(parent), ui(new Ui::DialogCommParams)
{
    ui->setupUi(this);
    MakePanelWindow(this);
    if (InvButton *inv = owner()) {
        theIsIXO = inv->getTheInvIsIXO();
        theIsStringBox = inv->getIsStringBox();
        theIsTVO = inv->getTheInvIsTVO();
    }
    if (theIsIXO)
        ui->HisRamButton->hide();
    ui->FtpCloseButton->hide();

    // A port field takes what is typed; a refused text is marked and the
    // reason shown below the fields (a dropped keystroke would say nothing).
    for (QLineEdit *field : {ui->FtpPortValue, ui->ModbusPortValue})
        connect(field, &QLineEdit::textEdited, this, [this] { checkPorts(); });

    if (theIsTVO) {
        // A TVO unit has no clock write and no log or history download.
        ui->SyncButton->hide();
        ui->SyncFtpButton->hide();
        ui->HisRamButton->hide();
    }
    if (theIsStringBox) {
        ui->SyncButton->hide();
        ui->CommandsButton->hide();
        ui->FtpCloseButton->hide();
        ui->SyncFtpButton->hide();
        ui->SnapShot->hide();
    }


    theTimer = new QTimer(this);
    connect(theTimer, &QTimer::timeout, this, &DialogCommParams::DialogPoll);
    theTimer->start(250);
}

DialogCommParams::~DialogCommParams()
{
    delete ui;
}

InvButton *DialogCommParams::owner() const
{
    return qobject_cast<InvButton *>(parentWidget());
}

void DialogCommParams::SetSnapshotImage(QString path)
{
    const QPixmap image = WidgetUpdate::fetchedPicture(path);
    // A null pixmap removes the earlier picture instead of leaving a stale one; a valid one is
    // stretched to the label, ignoring its proportions.
    if (image.isNull()) {
        ui->SnapShot->clear();
        return;
    }
    ui->SnapShot->setPixmap(image.scaled(ui->SnapShot->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void DialogCommParams::setTheFtpPort(int port)
{
    theFtpPort = port;
    ui->FtpPortValue->setText(QString::asprintf("%d", port));
    checkPorts();
}

void DialogCommParams::setTheModbusPort(int port)
{
    theModbusPort = port;
    ui->ModbusPortValue->setText(QString::asprintf("%d", port));
    checkPorts();
}

void DialogCommParams::setTheInvIsLocal(bool local)
{
    theInvIsLocal = local;
    if (theIsStringBox)
        return;
    ui->SyncButton->setVisible(local && !theIsTVO);
    ui->CommandsButton->setVisible(local);
}

// The title is composed here only, so setTheIp has to come first; a later address change does not
// show until the name is set again.
void DialogCommParams::setTheName(const QString &name)
{
    theName = name;
    ui->ParamsTitle->setText(name + QStringLiteral(" (") + theIp + QStringLiteral(")"));
}

void DialogCommParams::setTheEthCommandsDisabled(bool disabled)
{
    theEthCommandsDisabled = disabled;
    if (theIsStringBox)
        return;
    ui->CommandsButton->setVisible(!disabled);
}

void DialogCommParams::setTheStatus(const QString &text)
{
    ui->Status->setText(text);
}

// Only true affects the buttons: it ends the lock that startDownloadRequest began. False is just
// recorded.
void DialogCommParams::setTheFtpActivityIsOver(bool over)
{
    theFtpActivityIsOver = over;
    if (!over)
        return;
    ui->FtpCloseButton->hide();
    theDownloadRequested = false;
    refreshEnabledButtons();
}

void DialogCommParams::setThePortsOnly(bool portsOnly)
{
    thePortsOnly = portsOnly;
    refreshEnabledButtons();
}

void DialogCommParams::refreshEnabledButtons()
{
    ui->SyncButton->setEnabled(!thePortsOnly);
    ui->SyncFtpButton->setEnabled(!thePortsOnly && !theDownloadRequested);
    ui->HisRamButton->setEnabled(!thePortsOnly && !theDownloadRequested);
    ui->CommandsButton->setEnabled(!thePortsOnly && !theCommandsDialog);
}

// This also fetches: each call that finds a ready block copies it afresh from the commands dialog
// and then puts it into wire order, so a second call does not undo the swap. It has to precede
// GetTheConfig, which only hands out the relayed copy. The ready flag stays up until
// setTheConfigIsReady(false).
bool DialogCommParams::getTheConfigIsReady()
{
    if (!theCommandsDialog || !theCommandsDialog->getTheConfigIsReady())
        return false;
    theCommandsDialog->GetTheConfig(theRelayedBlock);
    SwapBufferBytes(theRelayedBlock, relayedWordCount());
    return true;
}

void DialogCommParams::GetTheConfig(unsigned short *out) const
{
    if (!out)
        return;
    for (int i = 0; i < relayedWordCount(); ++i)
        out[i] = theRelayedBlock[i];
}

void DialogCommParams::setTheConfigIsReady(bool ready)
{
    if (theCommandsDialog)
        theCommandsDialog->setTheConfigIsReady(ready);
}

void DialogCommParams::setTheCommandStatus(int status)
{
    if (theCommandsDialog)
        theCommandsDialog->setTheCommandStatus(status);
}

void DialogCommParams::UpdateRegisters(unsigned short *words)
{
    if (theCommandsDialog && words)
        theCommandsDialog->UpdateRegisters(words);
}

void DialogCommParams::DialogPoll()
{
    if (theIsStringBox || !theCommandsDialog)
        return;
    if (theCommandsDialog->getTheFlagIWantToClose()) {
        theCommandDialogIsOpen = false;
        // The pointer is cleared before the window goes, so the relay methods stop using it at
        // once and refreshEnabledButtons can offer the commands button again. deleteLater puts off
        // the destruction until control is back in the event loop.
        DialogSetup *gone = theCommandsDialog;
        theCommandsDialog = nullptr;
        gone->close();
        gone->deleteLater();
        refreshEnabledButtons();
        return;
    }
    // Repeated on every poll, so that a change of the old-Modbus or commands-disabled setting
    // reaches an open dialog within 250 ms.
    theCommandsDialog->setTheModbusWriteFlag(commandsWritePermitted());
}

QString DialogCommParams::checkPorts(int *ftp, int *modbus)
{
    struct Field
    {
        QLineEdit *edit;
        QLabel *mark;
        QString which;
        int *value;
    };
    QString refusal;
    for (const Field &f : {Field{ui->FtpPortValue, ui->FtpPortValid, QStringLiteral("FTP"), ftp},
                           Field{ui->ModbusPortValue, ui->ModbusPortValid, QStringLiteral("Modbus"), modbus}}) {
        const bool good = PortValidation::parse(f.edit->text(), f.value);
        f.mark->setPixmap(good ? QPixmap() : WidgetUpdate::picture(QStringLiteral(":/no.png")));
        if (!good && refusal.isEmpty())
            refusal = PortValidation::refusal(f.which);
    }
    ui->PortRefusal->setText(refusal);
    return refusal;
}

void DialogCommParams::on_pushButtonApply_clicked()
{
    int ftp = 0;
    int modbus = 0;
    // A refused port (empty, letters, outside 1 to 65535) would name the
    // equipment by one port and connect it on another: nothing is stored,
    // and the dialog stays open saying why.
    if (!checkPorts(&ftp, &modbus).isEmpty()) {
        setTheStatus(tr("Ports not stored."));
        return;
    }
    qCDebug(lcDialogs, "Setting PARAMETERS");
    if (InvButton *inv = owner()) {
        inv->setTheFtpPort(ftp);
        inv->setThePort(modbus);
    }
    closeAsClose();
}

void DialogCommParams::reject()
{
    closeAsClose();
}

// Apply and Escape end the dialog as Close does: the owner deletes it at
// its next poll, instead of a hidden dialog polling on.
void DialogCommParams::closeAsClose()
{
    hide();
    theDialogCommWantsToClose = true;
}

void DialogCommParams::on_CloseButton_clicked()
{
    theDialogCommWantsToClose = true;
}

void DialogCommParams::on_SyncButton_clicked()
{
    if (InvButton *inv = owner())
        inv->SyncWanted();
}

// Both download buttons stay disabled from here until setTheFtpActivityIsOver(true), so a second
// download cannot be requested while one is pending.
void DialogCommParams::startDownloadRequest()
{
    ui->FtpCloseButton->show();
    theDownloadRequested = true;
    refreshEnabledButtons();
}

void DialogCommParams::on_SyncFtpButton_clicked()
{
    startDownloadRequest();
    theFtpSyncRequest = true;
}

void DialogCommParams::on_HisRamButton_clicked()
{
    startDownloadRequest();
    theHisRamRequest = true;
}

void DialogCommParams::on_FtpCloseButton_clicked()
{
    theDialogCommWantsToStopFtp = true;
}

void DialogCommParams::on_CommandsButton_clicked()
{
    // An existing dialog is reused, so there is at most one at a time. It has to be created before
    // refreshEnabledButtons, which disables the commands button because the pointer is set.
    if (!theCommandsDialog)
        theCommandsDialog = new DialogSetup(this);
    refreshEnabledButtons();
    theCommandDialogIsOpen = true;
    theCommandsDialog->setTheWindowTitle(theName + QStringLiteral(" (") + theIp + QStringLiteral(")"));
    theCommandsDialog->show();
    theCommandsDialog->setTheTitle(theIp);
    theCommandsDialog->setTheModbusWriteFlag(commandsWritePermitted());
}

void DialogCommParams::mousePressEvent(QMouseEvent *event)
{
    theDrag.press(event);
}

void DialogCommParams::mouseMoveEvent(QMouseEvent *event)
{
    theDrag.move(this, event);
}

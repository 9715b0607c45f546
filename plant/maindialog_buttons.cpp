// The main-window buttons, the windows they open and the supervision steps
// that serve those windows (plant commands, network-board tool).

#include "plant/maindialog.h"
#include "plant/logcategories.h"
#include "ui_maindialog.h"

#include <QCoreApplication>
#include <QDate>
#include <QDebug>
#include <QPointer>

#include "boardsetup/dialogkalmosetup.h"
#include "dialogs/dialogsetup.h"
#include "equipment/commandstatus.h"
#include "equipment/invbutton.h"
#include "equipment/registerblocks.h"
#include "plant/appsettings.h"
#include "plant/dialogaddmanually.h"
#include "plant/fullscreendialog.h"
#include "plant/netinterfaces.h"
#include "plant/plantcommandtally.h"

void MainDialog::SwapBufferBytes(unsigned short *words, int count)
{
    RegisterBlocks::SwapBufferBytes(words, count);
}

void MainDialog::on_ButtonAdd_clicked()
{
    // Made without a parent and kept for later clicks, so deleteDetachedWindows has to free it.
    if (!dialogAddManually)
        dialogAddManually = new DialogAddManually(nullptr);
    dialogAddManually->setTVOIsAlreadyPresent(tvoPresent);
    dialogAddManually->show();
}

void MainDialog::on_ButtonPlant_clicked()
{
    int enabled = 0;
    int disabled = 0;
    for (int i = 0; i < invButtons.size(); ++i) {
        const QPointer<InvButton> panel = invButtons.at(i);
        if (!panel)
            continue;
        panel->CloseCommandWindow();
        // The panel could be gone after the call above; the QPointer is null then, and the panel
        // is not counted.
        if (!panel)
            continue;
        // String boxes and TVO panels are counted here too, whereas PlantCommandsStep leaves them
        // out, so the two totals can differ.
        if (panel->getTheInvGetsCommands())
            ++enabled;
        else
            ++disabled;
    }
    const QString counts = QString::asprintf("Commands - %d enabled, %d disabled.", enabled, disabled);

    if (!dialogPlantCommands)
        dialogPlantCommands = new DialogSetup(nullptr);
    dialogPlantCommands->setTheTitle(QStringLiteral("Plant commands"));
    dialogPlantCommands->setThePlantCommands(true);
    dialogPlantCommands->setTheWindowTitle(QStringLiteral("Plant: ") + currentPlant);
    dialogPlantCommands->setTheRedTitle(counts);
    dialogPlantCommands->show();
    // A ready flag left up in the reused window would make the next PlantCommandsStep send a
    // block.
    dialogPlantCommands->setTheConfigIsReady(false);
}

void MainDialog::on_ButtonQuit_clicked()
{
    const QDate today = QDate::currentDate();
    // setTheLastSync lets events run: the vector may change under the walk.
    // Today, or earlier for a panel missing a day log its equipment holds.
    for (int i = 0; i < invButtons.size(); ++i) {
        const QPointer<InvButton> panel = invButtons.at(i);
        if (panel && panel->getTheServerIsConnected())
            panel->setTheLastSync(panel->getTheLastSyncAllowed(today));
    }
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    if (!settingsSavedOrLetGo())
        return;
    // the windows without a parent would keep the program running
    deleteDetachedWindows();
    close();
}

void MainDialog::on_ButtonFullScreen_clicked()
{
    // The view is a child of this window and only hides, so one instance serves every later click.
    if (!fullScreenDialog) {
        fullScreenDialog = new FullScreenDialog(this, screenRect);
        if (fullScreenDialog->objectName().isEmpty())
            fullScreenDialog->setObjectName(QStringLiteral("FullScreenDialog"));
    }
    fullScreenDialog->show();
    RefreshFsData();
}

void MainDialog::on_ButtonMinimize_clicked()
{
    setWindowState(Qt::WindowMinimized);
}

void MainDialog::on_ButtonTool_clicked()
{
    // One board window at a time: the supervision loop serves only this one.
    if (dialogKalmoSetup) {
        dialogKalmoSetup->show();
        dialogKalmoSetup->raise();
        dialogKalmoSetup->activateWindow();
        return;
    }
    dialogKalmoSetup = new DialogKalmoSetup(this);
    dialogKalmoSetup->SetAppInterface(chosenInterface);
    dialogKalmoSetup->show();
}

// Polled by the supervision loop: a close request comes first and drops a block that is ready in
// the same tick; without a ready block the tick goes to following the last command.
void MainDialog::PlantCommandsStep()
{
    if (!dialogPlantCommands)
        return;
    if (dialogPlantCommands->getTheFlagIWantToClose()) {
        dialogPlantCommands->close();
        delete dialogPlantCommands;
        dialogPlantCommands = nullptr;
        plantCommandPanels.clear();
        return;
    }
    if (!dialogPlantCommands->getTheConfigIsReady()) {
        followPlantCommand();
        return;
    }

    dialogPlantCommands->GetTheConfig(plantConfig);
    // The swap works in place, 0x1234 becoming 0x3412, so plantConfig must be filled afresh before
    // each swap; a second swap would restore the old order.
    SwapBufferBytes(plantConfig, RegisterMap::Config::Words);
    // Only inverters that answer now get the block: one armed on a panel
    // without link would be written whenever that link comes back.
    int inverters = 0;
    int armed = 0;
    plantCommandPanels.clear();
    for (int i = 0; i < invButtons.size(); ++i) {
        InvButton *panel = invButtons.at(i);
        // String boxes and TVO panels get no plant command and are left out of both numbers in the
        // title.
        if (!panel || panel->getIsStringBox() || panel->getTheInvIsTVO())
            continue;
        ++inverters;
        if (!panel->getTheServerIsConnected())
            continue;
        panel->SetPwConfig(plantConfig);
        panel->setTheSendConfigAsSoonAsPossible(true);
        plantCommandPanels.append(panel);
        ++armed;
    }
    // Lowering the flag keeps the next tick from sending the same block again and lets it follow
    // the answers instead.
    dialogPlantCommands->setTheConfigIsReady(false);
    // the block is on its way, not yet confirmed by any equipment
    dialogPlantCommands->setTheCommandStatus(armed > 0 ? CommandStatus::Sending
                                                       : CommandStatus::Error);
    // With five inverters of which three are connected this reads "sent to 3 of 5"; with none
    // connected the status above is already Error and there is nothing to follow.
    dialogPlantCommands->setTheRedTitle(QString::asprintf("Commands - sent to %d of %d.", armed, inverters));
    qCDebug(lcPlant, "Plant commands handed to %d of %d inverters", armed, inverters);
}

// Called on each tick until all answers are in. The tally is local and starts from zero every
// time, so an early return leaves no half-counted result behind.
void MainDialog::followPlantCommand()
{
    if (plantCommandPanels.isEmpty())
        return;
    PlantCommandTally tally;
    for (const QPointer<InvButton> &panel : qAsConst(plantCommandPanels)) {
        if (!panel) {
            tally.add(CommandStatus::Error); // deleted before it answered
            continue;
        }
        if (panel->getThePlantCommandIsPending())
            return; // not every inverter has answered yet
        tally.add(panel->getThePlantCommandResult());
    }
    // Emptying the list makes the following ticks return at the top, so the outcome is shown once
    // per command.
    plantCommandPanels.clear();
    dialogPlantCommands->setTheCommandStatus(tally.status());
    dialogPlantCommands->setTheCommandCount(tally.countText());
    qCDebug(lcPlant) << "Plant command answered:" << tally.status() << tally.countText();
}

// Serves the board window by polling its flags. A new interface takes effect only if it is found
// and has an IPv4 address; otherwise the stored name, appAddress and the panels stay as they were.
void MainDialog::BoardToolStep()
{
    if (!dialogKalmoSetup)
        return;
    if (dialogKalmoSetup->theUserWantsToClose) {
        dialogKalmoSetup->close();
        delete dialogKalmoSetup;
        dialogKalmoSetup = nullptr;
        return;
    }
    if (!dialogKalmoSetup->IntfHasChanged())
        return;
    // Lowered before the choice is checked, so an unusable interface is tried once and not again
    // on every tick.
    dialogKalmoSetup->SetIntfChangedFlag(false);

    const NetInterface chosen = NetInterfaces::findByName(dialogKalmoSetup->GetChosenInterface().trimmed());
    if (!chosen.isValid())
        return;
    // The panels bind their sockets to the new interface's own address.
    QHostAddress address;
    for (const QHostAddress &a : chosen.addresses) {
        // The first IPv4 address in the list wins; IPv6 entries before it are passed over.
        if (a.protocol() == QAbstractSocket::IPv4Protocol) {
            address = a;
            break;
        }
    }
    if (address.isNull()) {
        qCDebug(lcPlant) << "No IPv4 address on" << chosen.humanReadableName << "- interface kept";
        return;
    }
    chosenInterface = chosen.humanReadableName;
    appAddress = address.toString();
    settings->setText(QStringLiteral("/app/ChosenInterface"), chosenInterface);
    // Events handled here may change invButtons, so the loop below starts afterwards and reads the
    // size anew on each turn.
    QCoreApplication::processEvents();
    for (int i = 0; i < invButtons.size(); ++i) {
        const QPointer<InvButton> panel = invButtons.at(i);
        if (!panel)
            continue;
        // The address is set before the change is flagged, so the flag goes up with the new
        // address already in place.
        panel->setTheHostAddress(address);
        panel->setTheHostAddressHasChanged(true);
    }
}

// Runs on Quit and again in the destructor; nulling the pointers makes the second run harmless, as
// deleting a null pointer does nothing.
void MainDialog::deleteDetachedWindows()
{
    delete dialogAddManually;
    dialogAddManually = nullptr;
    delete dialogPlantCommands;
    dialogPlantCommands = nullptr;
}

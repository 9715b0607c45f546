// The supervision loop: every 250 ms the main window reads the flags of its
// windows and panels and carries out what they ask, in a fixed order.

#include "plant/maindialog.h"
#include "plant/logcategories.h"
#include "ui_maindialog.h"

#include "plant/displaydate.h"

#include <QDateTime>
#include <QDebug>
#include <QTimer>

#include "equipment/invbutton.h"
#include "plant/appsettings.h"
#include "plant/dialogaddmanually.h"
#include "plant/dialogfirstuse.h"
#include "plant/equipmentkey.h"
#include "plant/equipmentregistry.h"

void MainDialog::BackgroundActivity()
{
    const QDateTime now = QDateTime::currentDateTime();
    refreshDateTime(now);
    dropClosedManualAddDialog();
    completeFirstUse();
    if (firstUsePending)
        return;
    settingsSavesStep();
    panelPass();
    if (!scanning)
        TotalsPass(now);
    manualAddStep();
    PlantCommandsStep();
    BoardToolStep();
}

void MainDialog::refreshDateTime(const QDateTime &now)
{
    ui->theDateTime->setText(displayDateTime(now));
}

void MainDialog::dropClosedManualAddDialog()
{
    if (dialogAddManually && dialogAddManually->getTheCloseFlag()) {
        delete dialogAddManually;
        dialogAddManually = nullptr;
    }
}

void MainDialog::completeFirstUse()
{
    if (!dialogFirstUse || !dialogFirstUse->choiceDone)
        return;

    chosenInterface = dialogFirstUse->chosenNetworkInterface.humanReadableName;
    // The dialog hands the address with the blank that stood before the
    // interface name; the panels and the status line take it without.
    appAddress = dialogFirstUse->interfaceAddress.trimmed();
    plantList = dialogFirstUse->getThePlants();
    currentPlant = dialogFirstUse->getTheChosenPlant();
    const QString hyphens(24, QLatin1Char('-'));
    qCDebug(lcPlant).noquote() << hyphens;
    qCDebug(lcPlant).noquote() << appAddress;
    qCDebug(lcPlant).noquote() << hyphens;

    // Plants that another instance added meanwhile stay in the list.
    plantList = settings->mergeList(QStringLiteral("/app/PlantList"), plantList);
    settings->setText(QStringLiteral("/app/ChosenInterface"), chosenInterface);
    settings->setBool(QStringLiteral("/app/FirstUse"), false);
    settings->save();

    firstUsePending = false;
    dialogFirstUse->hide();
    delete dialogFirstUse;
    dialogFirstUse = nullptr;

    UpdateScanningMessage(scanRound);
    // Discovery starts once every stored panel is there: it goes by the
    // panels to tell known equipment from new.
    CreateObjects(currentPlant, [this] {
        if (currentPlant == QLatin1String("LOCAL")) {
            scanning = true;
            scanTick = 30;
            scanTimer->start();
        }
        ui->StatusLine->setText(QStringLiteral("Ready. Plant: ") + currentPlant + QStringLiteral(" (")
                                + appAddress + QStringLiteral(" on interface ") + chosenInterface
                                + QStringLiteral(")"));
        ui->StatusLine->show();
        MainButtonsShow(true);
    });
}

void MainDialog::panelPass()
{
    // Addressed by index, the size read again each time: a deletion shrinks
    // the vectors in the middle of the pass.
    for (int i = 0; i < invButtons.size(); ++i) {
        InvButton *panel = invButtons.at(i);
        if (!panel)
            continue;
        if (!tvoPresent && panel->getTheInvIsTVO()) {
            applyTvoLayout();
            qCDebug(lcPlant).noquote() << QString(58, QLatin1Char('^'));
        }
        // The panel that moves into slot i is looked at in the next tick.
        if (panel->theInvIsDeleted && !scanning)
            deletePanelAt(i);
    }
}

void MainDialog::deletePanelAt(int i)
{
    InvButton *panel = invButtons.at(i);
    const QString key = invKeys.value(i);
    // The n-th panel of a key stands for the n-th stored entry of that key.
    int occurrence = 0;
    for (int j = 0; j < i; ++j) {
        if (invKeys.at(j) == key)
            ++occurrence;
    }

    invKeys.remove(i);
    invNames.remove(i);
    invDnsNames.remove(i);
    invVersions.remove(i);
    invPorts.remove(i);
    invFtpPorts.remove(i);
    invButtons.remove(i);

    bool removed = false;
    const EquipmentRegistry registry = settings->updateRegistry([&](EquipmentRegistry &r) {
        const int j = r.indexOfOccurrence(key, occurrence);
        if (j < 0)
            return false;
        r.removeAt(j);
        removed = true;
        return true;
    });
    if (removed)
        storedKeys = registry.column(EquipmentRegistry::Keys);

    // The panel's own settings file and folder stay on disk.
    panel->hide();
    panel->deleteLater();
    ReBuildObjectsTableFromList();
}

void MainDialog::manualAddStep()
{
    if (!dialogAddManually || !dialogAddManually->getTheSetIsValid())
        return;

    const QString ip = dialogAddManually->getTheIp();
    const int port = dialogAddManually->getThePort();
    const bool byDnsName = dialogAddManually->getTheDnsNameFlag();
    const QString dnsName = dialogAddManually->getTheDnsName();

    // Address and port stored for any plant, or just found by discovery and not
    // stored yet, count as a duplicate.
    QStringList known = storedKeys;
    for (const QString &key : qAsConst(invKeys)) {
        if (!known.contains(key))
            known.append(key);
    }
    const EquipmentKey::Holder holder = EquipmentKey::findHolder(known, ip, port, byDnsName ? dnsName : QString());

    if (!holder.key.isEmpty()) {
        dialogAddManually->setTheRefusal(ManualAddRefusal::alreadyHeld(holder.address, port, holder.plant));
        if (byDnsName) {
            for (int i = 0; i < invButtons.size(); ++i) {
                if (invButtons.at(i) && invButtons.at(i)->GetRealIp() == holder.address)
                    invButtons.at(i)->setTheInvDnsName(dnsName);
            }
        }
    } else {
        // AddEquipment refuses the factory address; the dialog says why.
        dialogAddManually->setTheRefusal(ip == QLatin1String(EquipmentKey::FactoryAddress)
                                             ? ManualAddRefusal::factoryAddress()
                                             : QString());
        QByteArray address = ip.toUtf8();
        QByteArray name = dialogAddManually->getTheName().toUtf8();
        QByteArray version("---");
        QByteArray dns = byDnsName ? dnsName.toUtf8() : QByteArray(EquipmentKey::NoDnsName);
        QByteArray plant = currentPlant.toUtf8();
        AddEquipment(address.data(), name.data(), version.data(), port, dialogAddManually->getTheFtpPort(),
                     dialogAddManually->getTheIsTLFlag(), dialogAddManually->getTheIsSBFlag(),
                     dialogAddManually->getTheIsTVOFlag(), dns.data(), plant.data());
        SaveInvList();
        if (ip != QLatin1String(EquipmentKey::FactoryAddress))
            dialogAddManually->confirmAdded(byDnsName ? dnsName : ip, port, currentPlant);
    }
    dialogAddManually->setTheSetIsValid(false);
}

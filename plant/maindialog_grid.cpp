// Equipment creation and the grid of panels, two a row, a TVO unit first.

#include "plant/maindialog.h"
#include "plant/logcategories.h"
#include "ui_maindialog.h"

#include <QDebug>
#include <QGridLayout>
#include <QHostAddress>
#include <QTimer>

#include "equipment/invbutton.h"
#include "logs/slowroundphase.h"
#include "plant/equipmentkey.h"
#include "plant/plantcapacity.h"

bool MainDialog::CreateObjects(QString &plant, std::function<void()> whenMade)
{
    qCDebug(lcPlant, "NUM = %d", int(storedKeys.size()));
    QVector<PendingPanel> entries;
    for (int i = 0; i < storedKeys.size(); ++i) {
        const QString &key = storedKeys.at(i);
        qCDebug(lcPlant, "LIST = %d", i);
        qCDebug(lcPlant) << key;
        if (!EquipmentKey::belongsTo(key, plant))
            continue;
        entries.append({key, storedNames.value(i), storedDnsNames.value(i), storedVersions.value(i),
                        storedPorts.value(i).toInt(nullptr, 10), storedFtpPorts.value(i).toInt(nullptr, 10)});
    }
    const int limit = PlantCapacity::maxPanels();
    if (entries.size() > limit) {
        // Nothing is made and nothing written: the registry stays as it is.
        const QString text = PlantCapacity::refusedText(plant, int(entries.size()), limit);
        qCWarning(lcPlant).noquote() << text;
        ui->StatusLine->setText(text);
        ui->StatusLine->show();
        return false;
    }

    panelsToMake += entries;
    panelsPlant = plant;
    whenPanelsMade = std::move(whenMade);
    if (!panelTimer) {
        panelTimer = new QTimer(this);
        panelTimer->setSingleShot(true);
        connect(panelTimer, &QTimer::timeout, this, &MainDialog::MakePanelSlice);
    }
    // The first slice now: a plant of a few panels is there at once, as
    // it always was. The timer is armed again at the end of each slice, so
    // a slice whose panels process events while they load their settings
    // never runs inside another.
    MakePanelSlice();
    return true;
}

void MainDialog::MakePanelSlice()
{
    QElapsedTimer slice;
    slice.start();
    // At least one panel a slice, however slow.
    const int first = panelsMade;
    const int shown = invButtons.size();
    while (panelsMade < panelsToMake.size() && (panelsMade == first || slice.elapsed() < PlantCapacity::SliceMs)) {
        MakePanel(panelsToMake.at(panelsMade));
        ++panelsMade;
    }
    // Shown as they come, each slice's panels after the ones before, so
    // that the window's first look at them is spread over the slices too.
    grid->setEnabled(false);
    for (int i = shown; i < invButtons.size(); ++i) {
        if (InvButton *panel = invButtons.at(i)) {
            grid->addWidget(panel, i / 2, i % 2);
            panel->show();
        }
    }
    grid->setEnabled(true);

    if (panelsMade < panelsToMake.size()) {
        ui->StatusLine->setText(PlantCapacity::progressText(panelsPlant, panelsMade, int(panelsToMake.size())));
        ui->StatusLine->show();
        panelTimer->start(0);
        return;
    }
    panelsToMake.clear();
    panelsMade = 0;
    ReBuildObjectsTableFromList();
    if (const std::function<void()> done = std::move(whenPanelsMade))
        done();
}

void MainDialog::MakePanel(const PendingPanel &entry)
{
    // All seven collections grow together before the panel is configured.
    // Made inside the grid's widget: added to the grid later, it is not
    // moved to another parent (and its style sheets applied again).
    auto *panel = new InvButton(grid->parentWidget());
    invKeys.append(entry.key);
    invNames.append(entry.name);
    invDnsNames.append(entry.dnsName);
    invVersions.append(entry.version);
    invPorts.append(entry.port);
    invFtpPorts.append(entry.ftpPort);
    invButtons.append(panel);

    if (entry.version.startsWith(QLatin1String("SB_")))
        panel->setIsStringBox(true);
    panel->Palesati();
    panel->SetDeletable(false);
    panel->hide();
    panel->setTheHostAddress(QHostAddress(bindAddress()));
    // A port changed after the key was made must not change the key, which
    // names the equipment's settings file, folder and probe choice; the
    // first connection already goes to the stored port.
    const int identityPort = EquipmentKey::portOfPlantKey(entry.key, panelsPlant);
    panel->SetInvInfo(EquipmentKey::addressPart(entry.key), entry.name, entry.dnsName, entry.version,
                      entry.port ? entry.port : identityPort, entry.ftpPort, panelsPlant, identityPort);
    panel->setTheStoragePath(settingsFolder);
    panel->DelaySlowTicks(SlowRoundPhase::delayMs(invButtons.size() - 1));
    if (entry.key == probeIp)
        panel->setTheChosenProbe(probeProbe);
}

void MainDialog::AddEquipment(char *address, char *name, char *version, int port, int ftpPort,
                              bool isTransformerless, bool isStringBox, bool isTVO, char *dnsName,
                              char *plant)
{
    const QString addressText = QString::fromUtf8(address);
    if (addressText == QLatin1String(EquipmentKey::FactoryAddress)) {
        unconfiguredPresent = true;
        return;
    }
    const QString nameText = QString::fromUtf8(name);
    const QString versionText = QString::fromUtf8(version);
    const QString dnsText = QString::fromUtf8(dnsName);
    const QString plantText = QString::fromUtf8(plant);
    qCDebug(lcPlant).noquote() << QStringLiteral("ADDING -> ") + addressText + QLatin1Char('-') + nameText
                              + QStringLiteral(" with name ") + dnsText;

    auto *panel = new InvButton(grid->parentWidget());
    invKeys.append(EquipmentKey::make(addressText, dnsText, port, plantText));
    invDnsNames.append(dnsText);
    invNames.append(nameText);
    invVersions.append(versionText);
    invPorts.append(port);
    invFtpPorts.append(ftpPort);
    invButtons.append(panel);

    // Bound to the application's address from its first socket on, like the
    // panels restored at start.
    panel->setTheHostAddress(QHostAddress(bindAddress()));
    panel->SetInvInfo(addressText, nameText, dnsText, versionText, port, ftpPort, plantText);
    panel->setTheStoragePath(settingsFolder);
    panel->DelaySlowTicks(SlowRoundPhase::delayMs(invButtons.size() - 1));
    panel->setTheInvIsIXO(isTransformerless || isStringBox);
    panel->setIsStringBox(isStringBox);
    panel->setTheInvIsTVO(isTVO);
    panel->setTheInvDnsName(dnsText);
    panel->Palesati();
    panel->SetDeletable(false);
    ReBuildObjectsTableFromList();
}

void MainDialog::applyTvoLayout()
{
    tvoPresent = true;
    const QPoint place = ui->ButtonFullScreen->pos();
    ui->ButtonFullScreen->hide();
    ui->ButtonPlant->hide();
    ui->ButtonTool->move(place);
}

void MainDialog::ReBuildObjectsTableFromList()
{
    gridRow = 0;
    gridColumn = 0;
    qCDebug(lcPlant, "%s: EQUIPMENTS = %d", "ReBuildObjectsTableFromList", int(invButtons.size()));

    int tvo = -1;
    for (int i = 0; i < invButtons.size(); ++i) {
        if (invButtons.at(i) && invButtons.at(i)->getTheInvIsTVO()) {
            applyTvoLayout();
            qCDebug(lcPlant, "TVO found @ pos %d", i);
            tvo = i;
        }
    }

    // Showing a panel inside a visible window lays the whole grid out again
    // at once; with the layout switched off while the panels are placed it
    // is laid out once, when the rebuild is done.
    grid->setEnabled(false);
    removeColumn(grid, 0, false);
    removeColumn(grid, 1, false);

    auto place = [this](InvButton *panel) {
        grid->addWidget(panel, gridRow, gridColumn);
        ++gridColumn;
        panel->show();
        if (gridColumn > 1) {
            gridColumn = 0;
            ++gridRow;
        }
    };
    if (tvo >= 0) {
        grid->addWidget(invButtons.at(tvo), 0, 0);
        invButtons.at(tvo)->show();
        gridColumn = 1;
    }
    for (int i = 0; i < invButtons.size(); ++i) {
        if (i == tvo || !invButtons.at(i))
            continue;
        if (tvo >= 0)
            qCDebug(lcPlant, "MANAGING EQUIP %d...[%d;%d]", i, gridRow, gridColumn);
        place(invButtons.at(i));
    }
    grid->setEnabled(true);
    grid->activate();
    dropButtonDefaults();
}

void MainDialog::removeColumn(QGridLayout *layout, int column, bool deleteWidgets)
{
    remove(layout, -1, column, deleteWidgets);
    layout->setColumnMinimumWidth(column, 0);
    layout->setColumnStretch(column, 0);
}

void MainDialog::remove(QGridLayout *layout, int row, int column, bool deleteWidgets)
{
    for (int i = layout->count() - 1; i >= 0; --i) {
        int r, c, rs, cs;
        layout->getItemPosition(i, &r, &c, &rs, &cs);
        if ((r <= row && r + rs - 1 >= row) || (c <= column && c + cs - 1 >= column)) {
            QLayoutItem *item = layout->takeAt(i);
            if (deleteWidgets)
                delete item->widget();
            delete item;
        }
    }
}

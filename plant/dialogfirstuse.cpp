/*
 * Fills one combo box with the IPv4 addresses of the non-loopback interfaces and another with
 * plant names, and turns the user's picks into a result that the owner polls. Picking the plant
 * combo's last item opens a child dialog; no signal of that dialog is connected here, so a 250 ms
 * timer watches its flag and takes the new name over. Applying stores the interface first and sets
 * choiceDone after it.
 */
#include "plant/dialogfirstuse.h"
#include "plant/logcategories.h"
#include "ui_dialogfirstuse.h"

#include <QAbstractSocket>
#include <QDebug>
#include <QTimer>

#include "plant/dialogplantchoose.h"
#include "plant/pixelsize.h"
#include "plant/version.h"

namespace {

// Has to stay the last item of the plant combo, because new names are inserted just before it.
const char *const AddItem = "Add...";

} // namespace

DialogFirstUse::DialogFirstUse(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::DialogFirstUse)
{
    ui->setupUi(this);
    ui->Version->setText(QStringLiteral(KDC_VERSION));
    setPixelSize(ui->ComboInterface, 14);
    setPixelSize(ui->ComboInterfacePlant, 14);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // Return anywhere in the dialog applies the choice.
    ui->pushButtonApplyConfig->setDefault(true);

    const QList<NetInterface> interfaces = NetInterfaces::all();
    for (const NetInterface &ni : interfaces) {
        if (ni.isLoopback)
            continue;
        for (const QHostAddress &address : ni.addresses) {
            if (address.protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            // The item's data holds the interface name alone, so an interface with two IPv4
            // addresses gives two items with the same data.
            ui->ComboInterface->addItem(address.toString() + QStringLiteral(" [") + ni.humanReadableName
                                            + QLatin1Char(']'),
                                        ni.humanReadableName);
        }
    }

    checkTimer = new QTimer(this);
    connect(checkTimer, &QTimer::timeout, this, &DialogFirstUse::ActivityCheck);
    checkTimer->start(250);
}

DialogFirstUse::~DialogFirstUse()
{
    delete ui;
}

void DialogFirstUse::reject()
{
}

void DialogFirstUse::setThePlants(const QStringList &list)
{
    plants = list;
    // The first item put into an empty combo becomes current, which runs the slot below and sets
    // chosenPlant without a click.
    for (const QString &name : list)
        ui->ComboInterfacePlant->addItem(name);
    ui->ComboInterfacePlant->addItem(QLatin1String(AddItem));
}

void DialogFirstUse::on_ComboInterfacePlant_currentIndexChanged(const QString &text)
{
    qCDebug(lcPlant) << text;
    if (text != QLatin1String(AddItem)) {
        chosenPlant = text;
        return;
    }
    // One new-plant dialog at a time: a further "Add..." brings it back.
    if (!plantDialog)
        plantDialog = new DialogPlantChoose(this);
    plantDialog->show();
    plantDialog->raise();
}

void DialogFirstUse::ActivityCheck()
{
    if (!plantDialog)
        return;
    // With a plant listed first, this moves the combo off "Add...": it signals only a change of
    // item, so picking "Add..." again would otherwise do nothing.
    ui->ComboInterfacePlant->setCurrentIndex(0);
    if (!plantDialog->getTheDialogWantsToClose())
        return;

    const QString name = plantDialog->getThePlant();
    qCDebug(lcPlant) << name;
    // A refused name keeps the dialog open; clearing its flag makes the next ticks wait for a new
    // answer.
    if (name == QLatin1String("LOCAL") || name.isEmpty()) {
        plantDialog->setTheWarningMessage(QStringLiteral("Invalid Plant"));
        plantDialog->setTheDialogWantsToClose(false);
        return;
    }
    if (name != QLatin1String("NONE")) {
        // With "A", "B" and "Add...", n is 3: the name goes in at index 2, is selected there, and
        // "Add..." moves to 3.
        const int n = ui->ComboInterfacePlant->count();
        ui->ComboInterfacePlant->insertItem(n - 1, name);
        ui->ComboInterfacePlant->setCurrentIndex(n - 1);
        plants.append(name);
        chosenPlant = name;
    }
    delete plantDialog;
    plantDialog = nullptr;
}

void DialogFirstUse::on_pushButtonApplyConfig_clicked()
{
    const QString plantItem = ui->ComboInterfacePlant->currentText();
    const QString interfaceItem = ui->ComboInterface->currentText();
    interfaceAddress = interfaceItem.split(QLatin1Char('[')).first();
    if (plantItem == QLatin1String(AddItem))
        return;

    // The item names its interface exactly; "en1" never stands for "en10".
    const QString wanted = ui->ComboInterface->currentData().toString();
    // An empty combo has no current data and ends here, with choiceDone left as it was.
    if (wanted.isEmpty())
        return;
    const NetInterface match = NetInterfaces::findByName(wanted);
    if (!match.isValid())
        return;
    chosenNetworkInterface = match;
    choiceDone = true;
    qCDebug(lcPlant) << interfaceItem << interfaceAddress;
}

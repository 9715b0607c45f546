/*
 * Checks a typed plant name and leaves the answer in plant and dialogWantsToClose for an owner to
 * poll; neither button closes the window itself. Check stores the trimmed name once refusalOf()
 * has nothing against it, and Cancel stores "NONE". The owner can hand a name back by clearing the
 * flag and setting a warning, which the next edit of the text hides.
 */
#include "plant/dialogplantchoose.h"
#include "ui_dialogplantchoose.h"

#include <QRegularExpression>

namespace {

const QString MinusExplained = QStringLiteral(
    "An equipment key is address-port-plant, and a plant holds the keys that end in \"-\" and its "
    "name: a plant \"B\" would take the equipment of a plant \"A-B\".");

} // namespace

DialogPlantChoose::DialogPlantChoose(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::DialogPlantChoose)
{
    ui->setupUi(this);
    ui->Warning->hide();
}

DialogPlantChoose::~DialogPlantChoose()
{
    delete ui;
}

bool DialogPlantChoose::isAcceptableName(const QString &name)
{
    return refusalOf(name).isEmpty();
}

QString DialogPlantChoose::refusalOf(const QString &name)
{
    // An equipment key is address-port-plant and a plant's equipment are the
    // keys ending in "-" and its name: a plant "B" would take the equipment
    // of a plant "A-B".
    if (name.contains(QLatin1Char('-')))
        return QStringLiteral("\"-\" splits equipment keys");
    static const QRegularExpression refused(QStringLiteral("[!@#$%^&()_+òàèé*,;.:ùì?^/\\\\]"));
    if (name.contains(refused))
        return QStringLiteral("Invalid plant name");
    // Trimming takes a tab or line break off the ends only; one pasted into the middle of a name
    // is caught here.
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("Invalid plant name");
    }
    return QString();
}

void DialogPlantChoose::setTheWarningMessage(const QString &text)
{
    warningMessage = text;
    ui->Warning->setText(text);
    ui->Warning->show();
}

void DialogPlantChoose::on_ButtonCheck_clicked()
{
    const QString name = nameOf(ui->PlantName->text());
    const QString refusal = refusalOf(name);
    if (!refusal.isEmpty()) {
        ui->Warning->setText(refusal);
        // The empty tooltip clears the long explanation that an earlier refusal may have left.
        ui->Warning->setToolTip(name.contains(QLatin1Char('-')) ? MinusExplained : QString());
        ui->Warning->show();
        return;
    }
    // An empty name gets this far as well, so the owner has to refuse it.
    plant = name;
    dialogWantsToClose = true;
}

void DialogPlantChoose::on_ButtonCancel_clicked()
{
    plant = QStringLiteral("NONE");
    dialogWantsToClose = true;
}

void DialogPlantChoose::reject()
{
    // The answer has to be set as well as the window hidden: otherwise the owner would go on
    // polling a dialog that nobody can see.
    on_ButtonCancel_clicked();
    QDialog::reject();
}

void DialogPlantChoose::on_PlantName_textChanged(const QString &)
{
    ui->Warning->hide();
}

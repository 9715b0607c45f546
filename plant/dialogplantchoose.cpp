#include "dialogplantchoose.h"
#include "ui_dialogplantchoose.h"

#include <QRegularExpression>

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
    static const QRegularExpression refused(QStringLiteral("[!@#$%^&()_+òàèé*,;.:ùì?^/\\\\-]"));
    if (name.contains(refused) || name != name.trimmed())
        return false;
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

void DialogPlantChoose::setTheWarningMessage(const QString &text)
{
    warningMessage = text;
    ui->Warning->setText(text);
    ui->Warning->show();
}

void DialogPlantChoose::on_ButtonCheck_clicked()
{
    const QString name = ui->PlantName->text();
    if (!isAcceptableName(name)) {
        ui->Warning->setText(QStringLiteral("Invalid plant name"));
        ui->Warning->show();
        return;
    }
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
    on_ButtonCancel_clicked();
    QDialog::reject();
}

void DialogPlantChoose::on_PlantName_textChanged(const QString &)
{
    ui->Warning->hide();
}

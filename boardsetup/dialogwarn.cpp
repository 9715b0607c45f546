/*
 * Fills the warning window from its form and hands the shown text back.
 */
#include "boardsetup/dialogwarn.h"
#include "ui_dialogwarn.h"

DialogWarn::DialogWarn(QWidget *parent, QString message)
    : QDialog(parent)
    , ui(new Ui::DialogWarn)
{
    ui->setupUi(this);
    // Set before the text, so markup characters in a message appear literally.
    ui->Message->setTextFormat(Qt::PlainText);
    ui->Message->setText(message);
}

DialogWarn::~DialogWarn()
{
    delete ui;
}

QString DialogWarn::message() const
{
    return ui->Message->text();
}

void DialogWarn::on_ButtonQuit_clicked()
{
    close(); // hidden; deleted with its parent
}

#include "dialogs/dialogsetup.h"
#include "ui_dialogsetup.h"

#include "dialogs/panelwindow.h"

#include <QIntValidator>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QTimer>

DialogSetup::DialogSetup(QWidget *parent)
    : QDialog(parent), ui(new Ui::DialogSetup)
{
    ui->setupUi(this);
    MakePanelWindow(this);

    ui->pushButtonApply->setEnabled(false);

    ui->Power->setValidator(new QIntValidator(0, 100, this));
    ui->ReactivePower->setValidator(new QIntValidator(-100, 100, this));
    ui->BatteryPower->setValidator(new QIntValidator(-100, 100, this));
    ui->Command->setValidator(new QIntValidator(1, 2, this));
    ui->GradUp->setValidator(new QIntValidator(1, 250, this));

    ui->CosphiSB->setMaximum(1.0);
    ui->CosphiSB->setMinimum(-0.99);
    ui->CosphiSB->setDecimals(2);
    ui->CosphiSB->setSingleStep(0.01);
    // Figures on screen have "." as the decimal point whatever the locale,
    // as the read-back beside the box and its range "[0.7;1.0]" do.
    ui->CosphiSB->setLocale(QLocale::c());

    theTimer = new QTimer(this);
    connect(theTimer, &QTimer::timeout, this, &DialogSetup::onTimer);
    theTimer->start(500);

    CheckValues();
}

DialogSetup::~DialogSetup()
{
    delete ui;
}

void DialogSetup::setTheTitle(const QString &title)
{
    setWindowTitle(title);
}

QString DialogSetup::getTheTitle() const
{
    return windowTitle();
}

void DialogSetup::setTheWindowTitle(QString title)
{
    ui->CommandsTitle->setText(title);
}

void DialogSetup::setThePlantCommands(bool plant)
{
    thePlantCommands = plant;
    if (plant)
        ui->label_WHAT->setText(tr("Plant"));
    CheckValues();
}

void DialogSetup::setTheRedTitle(const QString &text)
{
    theRedTitle = text;
    ui->label_COMM->setText(text);
}

// Greys Apply in or out, but cannot bring it back while CheckValues keeps it hidden. The label is
// shared with setTheRedTitle, so the later call is the one that shows.
void DialogSetup::setTheModbusWriteFlag(bool enabled)
{
    theModbusWriteFlag = enabled;
    ui->label_COMM->setText(enabled ? tr("Commands") : tr("Commands (disabled)"));
    ui->pushButtonApply->setEnabled(enabled);
}

void DialogSetup::GetTheConfig(unsigned short *out) const
{
    if (!out)
        return;
    for (int i = 0; i < CommandBlock::WordCount; ++i)
        out[i] = theBlock[i];
}

void DialogSetup::UpdateRegisters(unsigned short *words)
{
    if (!words)
        return;
    for (int i = 0; i < CommandBlock::WordCount; ++i)
        theReadBack[i] = words[i];
    ui->PowerFromInv->setText(CommandReadBack::powerText(words[CommandBlock::PowerLimit]));
    ui->QFromInv->setText(CommandReadBack::reactivePowerText(words[CommandBlock::ReactivePower]));
    ui->CFromInv->setText(CommandReadBack::cosPhiText(words[CommandBlock::CosPhi]));
    if (theFirstReadBack) {
        // What the equipment holds fills the box once, unless the user has
        // chosen already: a slow equipment's first read-back may come long
        // after the dialog opened.
        // A box ticked here goes out with the next command whatever else
        // that command changes: it carries the value the equipment holds,
        // or the command would lift the limit it keeps.
        if (!theUserChosePower) {
            const bool held = words[CommandBlock::EnableMask] & CommandBlock::EnablePower;
            ui->checkBoxP->setChecked(held);
            const QString value = CommandReadBack::heldPowerValue(words[CommandBlock::PowerLimit]);
            if (held && !value.isEmpty())
                ui->Power->setText(value);
        }
        theFirstReadBack = false;
        CheckValues();
    }
}

CommandChoice DialogSetup::currentChoice() const
{
    CommandChoice c;
    c.power = ui->checkBoxP->isChecked();
    c.reactivePower = ui->checkBoxQ->isChecked();
    c.cosPhi = ui->checkBoxCP->isChecked();
    c.onOff = ui->checkBoxC->isChecked();
    c.rampUp = ui->checkBoxGradUp->isChecked();
    c.batteryPower = ui->checkBoxBP->isChecked();
    c.powerText = ui->Power->text();
    c.reactivePowerText = ui->ReactivePower->text();
    c.cosPhiText = ui->CosphiSB->text();
    c.onOffText = ui->Command->text();
    c.rampUpText = ui->GradUp->text();
    c.batteryPowerText = ui->BatteryPower->text();
    return c;
}

void DialogSetup::CheckValues()
{
    const bool visible = CommandBlockBuilder::applyVisible(currentChoice());
    ui->pushButtonApply->setVisible(visible);
    ui->pushButtonApply->setEnabled(visible || thePlantCommands);
}

void DialogSetup::on_pushButtonApply_clicked()
{
    const CommandChoice choice = currentChoice();
    if (!CommandBlockBuilder::applyVisible(choice))
        return; // never send a value outside its range
    theBlock = CommandBlockBuilder::build(choice);
    // Raised only once the block is complete. Nothing in this class lowers it by itself, and a
    // second click before the owner has fetched the block replaces it.
    theConfigIsReady = true;
    // Also clears the result count, so figures from the last command do not stand beside the new
    // status.
    setTheCommandStatus(CommandStatus::Sending);
}

// QDialog answers Escape with reject(), which would hide the window without raising
// theFlagIWantToClose, and the owner would go on treating it as open.
void DialogSetup::keyPressEvent(QKeyEvent *event)
{
    // The owner closes this window; Escape must not.
    if (event->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(event);
}

void DialogSetup::on_pushButtonClose_clicked()
{
    theFlagIWantToClose = true;
}

void DialogSetup::on_Power_textEdited(const QString &) { CheckValues(); }
void DialogSetup::on_ReactivePower_textEdited(const QString &) { CheckValues(); }
void DialogSetup::on_Command_textEdited(const QString &) { CheckValues(); }
void DialogSetup::on_GradUp_textEdited(const QString &) { CheckValues(); }
void DialogSetup::on_CosphiSB_valueChanged(double) { CheckValues(); }
void DialogSetup::on_BatteryPower_textEdited(const QString &) { CheckValues(); }
void DialogSetup::on_checkBoxP_clicked()
{
    theUserChosePower = true;
    CheckValues();
}
void DialogSetup::on_checkBoxGradUp_clicked() { CheckValues(); }
void DialogSetup::on_checkBoxC_clicked() { CheckValues(); }
void DialogSetup::on_checkBoxBP_clicked() { CheckValues(); }

// Reactive power and cos phi exclude each other: ticking one clears the other. setChecked does not
// emit clicked, so the two slots do not call each other, and CheckValues comes last to judge the
// final state.
void DialogSetup::on_checkBoxQ_clicked()
{
    if (ui->checkBoxQ->isChecked())
        ui->checkBoxCP->setChecked(false);
    CheckValues();
}

void DialogSetup::on_checkBoxCP_clicked()
{
    if (ui->checkBoxCP->isChecked())
        ui->checkBoxQ->setChecked(false);
    CheckValues();
}

void DialogSetup::onTimer()
{
    const QString text = CommandStatus::text(theCommandStatus);
    QString shown = text;
    if (!theCommandCount.isEmpty()) {
        const QString withCount = text + QStringLiteral(" (") + theCommandCount + QLatin1Char(')');
        // For example, if the status with its count needs 150 pixels and the label is 120 wide,
        // the label shows the bare status and the full text is left to the tooltip.
        if (ui->Status->fontMetrics().horizontalAdvance(withCount) <= ui->Status->width())
            shown = withCount;
    }
    ui->Status->setText(shown);
    // the count stays readable when the label has no room for it
    ui->Status->setToolTip(theCommandCount.isEmpty() ? QString() : text + QStringLiteral(" (") + theCommandCount + QLatin1Char(')'));
}

void DialogSetup::mousePressEvent(QMouseEvent *event)
{
    theDrag.press(event);
}

void DialogSetup::mouseMoveEvent(QMouseEvent *event)
{
    theDrag.move(this, event);
}

/*
 * Shows up to four probes as rows of radio button, name and value, and passes the selected one to
 * the owner on Apply. Rows count from 0 in the mask and the lists, whereas probes count from 1,
 * with 0 meaning none.
 */
#include "dialogs/probeschoose.h"
#include "ui_probeschoose.h"

#include "equipment/invbutton.h"

#include "dialogs/panelwindow.h"

#include <QMouseEvent>


ProbesChoose::ProbesChoose(QWidget *parent)
    : QDialog(parent), ui(new Ui::ProbesChoose)
{
    ui->setupUi(this);
    MakePanelWindow(this);

    // The three lists run in parallel: entry r is the row of probe r + 1 and of mask bit r.
    theRadios = {ui->Choose_1, ui->Choose_2, ui->Choose_3, ui->Choose_4};
    theNames = {ui->LabMea_1, ui->LabMea_2, ui->LabMea_3, ui->LabMea_4};
    theValues = {ui->Mea_1, ui->Mea_2, ui->Mea_3, ui->Mea_4};
    for (QRadioButton *r : qAsConst(theRadios))
        r->hide();
}

ProbesChoose::~ProbesChoose()
{
    delete ui;
}

// A mask of 0x05 shows rows 0 and 2, which are probes 1 and 3. Bits above the fourth select no row
// but are still kept in theMask.
void ProbesChoose::setTheMask(unsigned char mask)
{
    for (int r = 0; r < ProbeCount; ++r) {
        const bool shown = mask & (1u << r);
        theRadios[r]->setVisible(shown);
        theNames[r]->setVisible(shown);
        theValues[r]->setVisible(shown);
    }
    theMask = mask;
}

// Out-of-range numbers are ignored and leave the earlier choice. A probe whose row is hidden can
// still be checked.
void ProbesChoose::setTheChosen(int probe)
{
    if (probe < 0 || probe > ProbeCount)
        return;
    theChosen = probe;
    if (probe == 0)
        ui->Choose_None->setChecked(true);
    else
        theRadios[probe - 1]->setChecked(true);
}

void ProbesChoose::setTheProbeString(unsigned int row, QString value, QString name, QString unit)
{
    if (row >= static_cast<unsigned int>(ProbeCount))
        return;
    // Names and units come from the equipment: shown as plain text only.
    QString buttonText = name;
    buttonText.replace(QLatin1Char('&'), QLatin1String("&&")); // no mnemonic
    theRadios[row]->setText(buttonText);
    theNames[row]->setText(name);
    theValues[row]->setText(value + QLatin1Char(' ') + unit);
}

int ProbesChoose::checkedProbe() const
{
    if (ui->Choose_None->isChecked())
        return 0;
    for (int r = 0; r < ProbeCount; ++r) {
        if (theRadios[r]->isChecked())
            return r + 1;
    }
    return 0;
}

// setupUi connects this slot by its name, so renaming it or the button breaks the link without a
// compile error. With a parent that is not an InvButton the choice goes nowhere and the window
// just closes.
void ProbesChoose::on_pushButtonApply_clicked()
{
    const int choice = checkedProbe();
    if (InvButton *inv = qobject_cast<InvButton *>(parentWidget()))
        inv->setTheChosenProbe(choice);
    close();
}

// Leaves the owner's probe as it was; the radio buttons are not put back.
void ProbesChoose::on_pushButtonClose_clicked()
{
    close();
}

void ProbesChoose::mousePressEvent(QMouseEvent *event)
{
    theDrag.press(event);
}

void ProbesChoose::mouseMoveEvent(QMouseEvent *event)
{
    theDrag.move(this, event);
}

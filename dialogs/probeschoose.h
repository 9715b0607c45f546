#ifndef PROBESCHOOSE_H
#define PROBESCHOOSE_H

// The probe choice window: the configured external probes of one inverter
// with their live values; Apply hands the chosen probe (or none) to the
// owner panel, which keeps the window and shows it again at later clicks.

#include <QDialog>
#include "dialogs/panelwindow.h"
#include <QVector>

class InvButton;
class QLabel;
class QRadioButton;
namespace Ui {
class ProbesChoose;
}

class ProbesChoose : public QDialog
{
    Q_OBJECT

public:
    static constexpr int ProbeCount = 4;

    explicit ProbesChoose(QWidget *parent = nullptr);
    ~ProbesChoose() override;

    void setTheMask(unsigned char mask);
    unsigned char getTheMask() const { return theMask; }
    void setTheChosen(int probe);
    int getTheChosen() const { return theChosen; }
    void setTheProbeString(unsigned int row, QString value, QString name, QString unit);

    // The probe the form shows as chosen: 0 for "None" or nothing checked,
    // else the first checked of probes 1 to 4 (hidden rows included).
    int checkedProbe() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private slots:
    void on_pushButtonApply_clicked();
    void on_pushButtonClose_clicked();

private:
    Ui::ProbesChoose *ui;
    QVector<QRadioButton *> theRadios;
    QVector<QLabel *> theNames;
    QVector<QLabel *> theValues;
    unsigned char theMask = 0;
    int theChosen = 0;
    WindowDrag theDrag;
};

#endif

#ifndef DIALOGSETUP_H
#define DIALOGSETUP_H

// The commands dialog: the user ticks the commands to send, Apply packs them
// into a CommandBlock and raises the block-ready flag. The owner (the
// parameters dialog for one equipment, the main window for the plant) polls
// the flag, takes the block and feeds back the command status and, for one
// equipment, the configuration words read back from it.

#include <QDialog>
#include "dialogs/panelwindow.h"

#include "dialogs/commandblock.h"

class QTimer;
namespace Ui {
class DialogSetup;
}

class DialogSetup : public QDialog
{
    Q_OBJECT

public:
    explicit DialogSetup(QWidget *parent = nullptr);
    ~DialogSetup() override;

    void setTheTitle(const QString &title);
    QString getTheTitle() const;
    void setTheWindowTitle(QString title);
    void setThePlantCommands(bool plant);
    bool getThePlantCommands() const { return thePlantCommands; }
    void setTheRedTitle(const QString &text);
    QString getTheRedTitle() const { return theRedTitle; }
    void setTheModbusWriteFlag(bool enabled);
    bool getTheModbusWriteFlag() const { return theModbusWriteFlag; }

    bool getTheConfigIsReady() const { return theConfigIsReady; }
    void setTheConfigIsReady(bool ready) { theConfigIsReady = ready; }
    void GetTheConfig(unsigned short *out) const;

    void setTheCommandStatus(int status)
    {
        theCommandStatus = status;
        theCommandCount.clear();
    }
    // A short count of the results behind the status ("2 ok, 1 error"),
    // shown after the status text where the label has room for it.
    void setTheCommandCount(const QString &count) { theCommandCount = count; }
    QString getTheCommandCount() const { return theCommandCount; }
    int getTheCommandStatus() const { return theCommandStatus; }
    void UpdateRegisters(unsigned short *words);

    bool getTheFlagIWantToClose() const { return theFlagIWantToClose; }
    void setTheFlagIWantToClose(bool close) { theFlagIWantToClose = close; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private slots:
    void on_pushButtonApply_clicked();
    void keyPressEvent(QKeyEvent *event) override;
    void on_pushButtonClose_clicked();
    void on_Power_textEdited(const QString &);
    void on_ReactivePower_textEdited(const QString &);
    void on_Command_textEdited(const QString &);
    void on_GradUp_textEdited(const QString &);
    void on_CosphiSB_valueChanged(double);
    void on_checkBoxQ_clicked();
    void on_checkBoxCP_clicked();
    void onTimer();
    void on_checkBoxP_clicked();
    void on_checkBoxGradUp_clicked();
    void on_checkBoxC_clicked();
    void on_BatteryPower_textEdited(const QString &);
    void on_checkBoxBP_clicked();

private:
    CommandChoice currentChoice() const;
    void CheckValues();

    Ui::DialogSetup *ui;
    CommandBlock theBlock;
    unsigned short theReadBack[CommandBlock::WordCount] = {};
    bool theConfigIsReady = false;
    int theCommandStatus = CommandStatus::None;
    bool thePlantCommands = false;
    bool theFlagIWantToClose = false;
    bool theModbusWriteFlag = false;
    bool theFirstReadBack = true;
    bool theUserChosePower = false; // the user clicked the power-reduction box
    QString theRedTitle;
    QString theCommandCount;
    WindowDrag theDrag;
    QTimer *theTimer = nullptr;
};

#endif

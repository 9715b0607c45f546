/*
 * Stores the raw alarm words and decodes them on demand, both for the per-group values given to
 * callers and for the list text, so no second copy has to be kept in step. The accessors therefore
 * reflect new words at once, while the list follows at the next timer tick.
 */
#ifndef DIALOGALARMS_H
#define DIALOGALARMS_H

// The alarm list of one inverter: one line per active alarm bit, rebuilt by
// a 500 ms timer when the alarm words handed over by the panel changed.

#include <QDialog>
#include "dialogs/panelwindow.h"

#include "dialogs/alarmtables.h"

class InvButton;
class QListWidget;
class QTimer;
namespace Ui {
class DialogAlarms;
}

class DialogAlarms : public QDialog
{
    Q_OBJECT

public:
    explicit DialogAlarms(QWidget *parent = nullptr);
    ~DialogAlarms() override;

    void UpdateAlarms(unsigned short *words, int n);
    void setAlarmDialogTitle(const QString &title);

    unsigned short SysAlarms() const { return decoded().sys; }
    unsigned int InvAlarms() const { return decoded().inv; }
    unsigned short CommStaAlarms() const { return decoded().commSta; }
    unsigned short OtherAlarms() const { return decoded().other; }
    unsigned int AnomAlarms() const { return decoded().anom; }
    unsigned int Alarms() const { return decoded().alarms; }

    void AddItemToListAlarms(const QString &text, int bit, char letter);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private slots:
    void RefreshScreen();
    void on_pushButtonClose_clicked();

private:
    AlarmTables::Groups decoded() const { return AlarmTables::decode(theWords); }

    Ui::DialogAlarms *ui;
    QListWidget *theList = nullptr;
    QTimer *theTimer = nullptr;
    WindowDrag theDrag{WindowDrag::KeepCornerOnScreen};
    unsigned short theWords[AlarmTables::WordCount] = {};
    // Groups behind the lines now in the list. RefreshScreen must update this with each rebuild,
    // or the list would be rebuilt on every tick.
    AlarmTables::Groups theShown;
};

#endif

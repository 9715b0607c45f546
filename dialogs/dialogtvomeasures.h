#ifndef DIALOGTVOMEASURES_H
#define DIALOGTVOMEASURES_H

// The measures window of a TVO unit. Its close button only raises the public
// close request; the owner panel destroys the window at its next query tick.

#include <QDialog>
#include "dialogs/panelwindow.h"
#include <QVector>

#include "dialogs/tvomeasuresformat.h"

class QLabel;
class QTimer;
namespace Ui {
class DialogTVOMeasures;
}

class DialogTVOMeasures : public QDialog
{
    Q_OBJECT

public:
    explicit DialogTVOMeasures(QWidget *parent = nullptr);
    ~DialogTVOMeasures() override;

    bool theDialogWantsToClose = false;

    void UpdateMeasures(unsigned short *words);
    void UpdateAlarms(unsigned short *words);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private slots:
    void on_pushButtonClose_clicked();
    void Update();

private:
    Ui::DialogTVOMeasures *ui;
    unsigned short theAlarms[TvoMeasuresFormat::AlarmWordCount] = {};
    unsigned short theMeasures[TvoMeasuresFormat::MeasureWordCount] = {};
    QTimer *theTimer = nullptr;
    WindowDrag theDrag;
    QVector<QLabel *> theValueLabels; // in the order of TvoMeasuresFormat::fields()
};

#endif

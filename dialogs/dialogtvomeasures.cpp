#include "dialogs/dialogtvomeasures.h"
#include "plant/logcategories.h"
#include "ui_dialogtvomeasures.h"

#include "dialogs/panelwindow.h"

#include <QDebug>
#include <QMouseEvent>
#include <QTimer>

namespace {
const char *const GroupStyle =
    "QGroupBox {"
    " border: 1px solid gray; border-style: outset; border-radius: 6px;"
    " background-color: rgb(243, 243, 243);"
    " font: bold 12px \"DejaVu Sans\";"
    "}"
    "QGroupBox::title {"
    " color: rgb(0, 0, 255); subcontrol-origin: margin; subcontrol-position: top center;"
    " background-color: transparent; padding:6 0px;"
    "}";
}

DialogTVOMeasures::DialogTVOMeasures(QWidget *parent)
    : QDialog(parent), ui(new Ui::DialogTVOMeasures)
{
    ui->setupUi(this);
    MakePanelWindow(this);
    // The Temperatures group too: without the style its title stood above
    // its frame, unlike the other four.
    for (QGroupBox *g : {ui->INPUT, ui->BYPASS, ui->OUTPUT, ui->BATTERY, ui->groupBox})
        g->setStyleSheet(QLatin1String(GroupStyle));

    for (const TvoMeasuresFormat::Field &f : TvoMeasuresFormat::fields()) {
        QLabel *label = findChild<QLabel *>(QLatin1String(f.label));
        if (!label)
            qCDebug(lcDialogs, "missing TVO value label %s", f.label);
        // A missing label is stored as null, not skipped, because Update pairs labels with table
        // entries by index. Leaving out entry 3 would move the label of entry 4 to index 3, where
        // it would show the value of entry 3.
        theValueLabels << label;
    }


    theTimer = new QTimer(this);
    connect(theTimer, &QTimer::timeout, this, &DialogTVOMeasures::Update);
    theTimer->start(1000);
    theDialogWantsToClose = false;
}

DialogTVOMeasures::~DialogTVOMeasures()
{
    delete ui;
}

// The array must hold at least MeasureWordCount words, all of which are copied before the redraw.
void DialogTVOMeasures::UpdateMeasures(unsigned short *words)
{
    if (!words)
        return;
    std::copy(words, words + TvoMeasuresFormat::MeasureWordCount, theMeasures);
    Update();
}

void DialogTVOMeasures::UpdateAlarms(unsigned short *words)
{
    if (!words)
        return;
    std::copy(words, words + TvoMeasuresFormat::AlarmWordCount, theAlarms);
}

void DialogTVOMeasures::Update()
{
    const QVector<TvoMeasuresFormat::Field> &table = TvoMeasuresFormat::fields();
    for (int i = 0; i < table.size(); ++i) {
        // Null entries are passed over. Of the alarm words, only the first takes part in the
        // formatting.
        if (QLabel *label = theValueLabels.value(i))
            label->setText(TvoMeasuresFormat::text(table[i].kind, theMeasures[table[i].word], theAlarms[0]));
    }
}

void DialogTVOMeasures::on_pushButtonClose_clicked()
{
    theDialogWantsToClose = true;
}

void DialogTVOMeasures::mousePressEvent(QMouseEvent *event)
{
    theDrag.press(event);
}

void DialogTVOMeasures::mouseMoveEvent(QMouseEvent *event)
{
    theDrag.move(this, event);
}

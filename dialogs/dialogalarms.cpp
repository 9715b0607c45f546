#include "dialogs/dialogalarms.h"
#include "ui_dialogalarms.h"

#include "equipment/invbutton.h"

#include "dialogs/panelwindow.h"
#include "plant/displaydate.h"

#include <QDateTime>
#include <QMouseEvent>
#include <QTimer>


DialogAlarms::DialogAlarms(QWidget *parent)
    : QDialog(parent), ui(new Ui::DialogAlarms)
{
    ui->setupUi(this);
    MakePanelWindow(this);

    theList = ui->listWidget;
    QFont font(QStringLiteral("Courier"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(12);
    theList->setFont(font);
    theList->setObjectName(QStringLiteral("listAlarms"));
    theList->show();
    theList->addItem(AlarmTables::noAlarmsText());

    theTimer = new QTimer(this);
    connect(theTimer, &QTimer::timeout, this, &DialogAlarms::RefreshScreen);
    theTimer->start(500);
}

DialogAlarms::~DialogAlarms()
{
    delete ui;
}

// Copies at most WordCount words. When n is smaller, the remaining words keep their earlier
// values; a null pointer changes nothing.
void DialogAlarms::UpdateAlarms(unsigned short *words, int n)
{
    if (!words)
        return;
    for (int i = 0; i < n && i < AlarmTables::WordCount; ++i)
        theWords[i] = words[i];
}

void DialogAlarms::setAlarmDialogTitle(const QString &title)
{
    ui->AlarmsTitle->setText(title);
}

// A line added here lasts until the next rebuild, which clears the list.
void DialogAlarms::AddItemToListAlarms(const QString &text, int bit, char letter)
{
    theList->addItem(AlarmTables::line(text, bit, letter));
}

void DialogAlarms::RefreshScreen()
{
    ui->theDateTime->setText(displayDateTime(QDateTime::currentDateTime()));

    const AlarmTables::Groups current = decoded();
    if (current == theShown)
        return;
    theList->clear();
    theList->addItems(AlarmTables::lines(current));
    theShown = current;
}

void DialogAlarms::on_pushButtonClose_clicked()
{
    // The panel forgets this window first; it goes once the click is over.
    if (InvButton *inv = qobject_cast<InvButton *>(parentWidget()))
        inv->AlarmsDialogIsClosed();
    close();
    deleteLater();
}

void DialogAlarms::mousePressEvent(QMouseEvent *event)
{
    theDrag.press(event);
}

void DialogAlarms::mouseMoveEvent(QMouseEvent *event)
{
    theDrag.move(this, event);
}

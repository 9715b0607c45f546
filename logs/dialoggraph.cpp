// The graph browser window: construction, owner setters, pages and the
// series choice. Fetching is in dialoggraph_ftp.cpp, plotting in
// dialoggraph_plot.cpp.

#include "logs/dialoggraph.h"
#include "plant/logcategories.h"
#include "ui_dialoggraph.h"

#include <QDebug>
#include <QMouseEvent>
#include <QTimer>

#include <qcustomplot.h>

#include "equipment/invbutton.h"
#include "ftp/qftp.h"
#include "logs/dayaxis.h"
#include "plant/displaydate.h"
#include "plant/pixelsize.h"

namespace {

// Series buttons: column of the day log that each button offers.
const int ButtonColumns[DialogGraph::SeriesButtons] = {0, 14, 4, 1, 9, 8, 10, 19, 25, 28, 7, -1, 15, 16, 17, 18};
// Indexed by button, not by column; -1 marks a button with no column. Here the first 13 entries
// pair one to one with IxoCaptions, so index 11 offers column 19 under the caption "Vdc".
const int ButtonColumnsIxo[DialogGraph::SeriesButtons] = {0, 1, 2, 3, 4, 5, 6, 7, 10, 13, 16, 19, 22, -1, -1, -1};
const char *const IxoCaptions[13] = {"KW", "Var", "KVA", "Ext", "C", "KWh", "Hz", "W", "Var", "Vac", "Iac", "Vdc", "Idc"};

const char *const ApplyForward = ":/apply.png";
const char *const ApplyForwardHover = ":/applyG.png";
const char *const ApplyBack = ":/Left.png";
const char *const ApplyBackHover = ":/LeftG.png";

// The image for the disabled state is derived, not passed in: ":/apply.png" becomes
// ":/applyD.png". An image given here therefore needs a ".png" name and a matching resource with
// the D suffix.
QString imageButtonStyle(const QString &objectName, const QString &image, const QString &hover)
{
    return QStringLiteral("QPushButton#%1 { background-color: transparent; background-image: url(%2); "
                          "background-repeat: none; border: none; }\n"
                          "QPushButton#%1:hover { background-image: url(%3); }\n"
                          "QPushButton#%1:pressed { background-image: url(%2); }\n"
                          "QPushButton#%1:disabled { background-image: url(%4); }")
        .arg(objectName, image, hover, QString(image).replace(QLatin1String(".png"), QLatin1String("D.png")));
}

// A series button's caption keeps this much room beside its 2 px border on
// either side; a longer caption ("Kvar(%)") is written smaller.
constexpr int CaptionBorder = 2;
// With the border this takes 12 px off the width: a 60 px button leaves 48 px for its text.
constexpr int CaptionGap = 4;

// Starts from the button's current font and only steps down, one pixel at a time, until the
// caption fits. It has to run again after every change of text.
void fitCaption(QPushButton *button)
{
    QFont f = pixelSized(button->font());
    const int room = button->width() - 2 * (CaptionBorder + CaptionGap);
    // The lower bound of 1 ends the loop even when the button is too narrow for any size.
    while (f.pixelSize() > 1 && QFontMetrics(f).horizontalAdvance(button->text()) > room)
        f.setPixelSize(f.pixelSize() - 1);
    button->setFont(f);
}

} // namespace

// Builds the window on the calendar page while STATE asks for the synchronisation check. That
// check runs on a tick of the poll timer, so it cannot start before control returns to the event
// loop.
DialogGraph::DialogGraph(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::DialogGraph)
{
    ui->setupUi(this);
    // Null when the parent is no InvButton, which is why every use of theOwner in this class is
    // guarded.
    theOwner = qobject_cast<InvButton *>(parent);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowOpacity(0.95);

    QLabel *ticks[SeriesButtons] = {ui->L_1, ui->L_2,  ui->L_3,  ui->L_4,  ui->L_5,  ui->L_6,  ui->L_7,  ui->L_8,
                                    ui->L_9, ui->L_10, ui->L_11, ui->L_12, ui->L_13, ui->L_14, ui->L_15, ui->L_16};
    QPushButton *buttons[SeriesButtons] = {ui->B_1,  ui->B_2,  ui->B_3,  ui->B_4,  ui->B_5,  ui->B_6,
                                           ui->B_7,  ui->B_8,  ui->B_9,  ui->B_10, ui->B_11, ui->B_12,
                                           ui->B_13, ui->B_14, ui->B_15, ui->B_16};
    // Index i stands for the form's B_(i+1) and L_(i+1) throughout: the clicked slots, theChosen
    // and both column tables rely on this order.
    for (int i = 0; i < SeriesButtons; ++i) {
        theTicks[i] = ticks[i];
        theButtons[i] = buttons[i];
        theButtonColumn[i] = ButtonColumns[i];
        theButtonColumnIxo[i] = ButtonColumnsIxo[i];
        fitCaption(theButtons[i]);
    }

    // Button index 11 has no column on the standard line; setTheInvIsIxo() gives it one.
    ui->B_12->hide();
    ui->pushButtonCalendar->hide();
    thePlot = ui->MyPlot;
    thePlot->hide();
    ShowHidePlusMinusButtons(false);

    theColours = {Qt::blue,     Qt::red,      Qt::green,       Qt::darkRed, Qt::cyan,
                  Qt::magenta,  Qt::darkBlue, Qt::darkMagenta, Qt::black};
    for (int i = 0; i < SeriesButtons; ++i) {
        theTicks[i]->hide();
        theChosen[i] = false;
    }

    thePollTimer = new QTimer(this);
    connect(thePollTimer, &QTimer::timeout, this, &DialogGraph::BtnChk);
    thePollTimer->start(223);

    CreateButtonApply(0);

    // Time axis: today's 05:00 to 22:00. Only hours and minutes are shown,
    // so the same axis serves every day.
    theAxisStart = DayAxis::key(QDate::currentDate(), QTime(5, 0));
    // 61200 seconds are 17 hours, from 05:00 to 22:00.
    theAxisEnd = theAxisStart + 61200.0;

    theShownDateTime = QDateTime::currentDateTime();
    // SetFtpFlagForGraph() measures today's log against this time: less than 300 seconds after it,
    // today is not fetched again. It also bars stepping to a later date.
    theReferenceTime = theShownDateTime;
    STATE = CheckLastSync;
    PageCalendar();
}

DialogGraph::~DialogGraph()
{
    // The client goes before the file it may still be writing into.
    delete ftp.data();
    // True discards a transfer still under way, so the local day log stays as it was.
    releaseDownload(true);
    delete ui;
}

// ---- owner's setters --------------------------------------------------------

void DialogGraph::setTheIp(const QString &address)
{
    theIp = address;
}

void DialogGraph::setThePort(int modbusPort)
{
    thePort = modbusPort;
}

void DialogGraph::setThePlant(const QString &plant)
{
    thePlant = plant;
}

void DialogGraph::setTheStoragePath(const QString &path)
{
    qCDebug(lcGraph) << "DialogGraph::setTheStoragePath: " << path;
    theStoragePath = path;
}

// Read when a connection is made; a connection already open keeps the port it was opened with.
void DialogGraph::setTheFtpPort(int port)
{
    theFtpPort = port;
}

void DialogGraph::setTheInvIsIxo(bool ixo)
{
    theInvIsIxo = ixo;
    if (!ixo)
        return;
    for (int i = 0; i < 13; ++i) {
        theButtons[i]->setText(QString::fromLatin1(IxoCaptions[i]));
        fitCaption(theButtons[i]);
    }
    ui->B_15->hide();
    ui->B_16->hide();
    // On this line B_12 carries "Vdc", column 19, so it must be usable; showSeriesButtons()
    // decides when it is visible.
    ui->B_12->setEnabled(true);
}

void DialogGraph::setTheInvName(const QString &name)
{
    theInvName = name;
}

void DialogGraph::ShowTitle()
{
    // The title is rebuilt from the form's text, so a second click of the
    // panel's graphs button shows the name once.
    ui->InstantPower_Label->setText(tr("Inverter Graph Browser") + QStringLiteral(" - ") + theInvName);
}

// Has to be called before setTheLastSync(), which ignores its date while this flag is false.
void DialogGraph::setTheInvIsConnected(bool connected)
{
    theInvIsConnected = connected;
}

void DialogGraph::SetNumOfModules(int modules)
{
    // Zero or a negative count keeps the previous value, which starts at 1.
    if (modules > 0)
        theModules = modules;
}

void DialogGraph::SetProbeLabels(QString probe1, QString probe2, QString probe3, QString probe4)
{
    theProbeLabels[0] = probe1;
    theProbeLabels[1] = probe2;
    theProbeLabels[2] = probe3;
    theProbeLabels[3] = probe4;
}

void DialogGraph::setTheLastSync(const QString &date)
{
    if (!theInvIsConnected)
        return;
    theLastSync = date;
    // A catch-up already running keeps its connection and its count of days;
    // a second check now would start another one on the same client.
    if (STATE != CatchUpRunning)
        STATE = CheckLastSync;
}

// ---- the poll tick ------------------------------------------------------------

int DialogGraph::GetMaxChosen() const
{
    // Starting at 1 shifts the tests of the callers: below 2 means nothing is chosen, below 3
    // means there is room for another series.
    int n = 1;
    for (bool chosen : theChosen)
        n += chosen ? 1 : 0;
    return n;
}

// Only records the click; BtnChk() toggles the series on its next tick. A second click before that
// tick replaces the first.
void DialogGraph::seriesClicked(int button)
{
    theLastClicked = button;
    theClickedFlag = true;
}

// Each tick does one job: a pending click is handled first, and the synchronisation check waits
// for a later tick.
void DialogGraph::BtnChk()
{
    if (theClickedFlag) {
        const int b = theLastClicked;
        // A chosen series can always be switched off, but another is switched on only while fewer
        // than two are chosen.
        if (b >= 0 && b < SeriesButtons && (theChosen[b] || GetMaxChosen() < 3)) {
            theChosen[b] = !theChosen[b];
            theTicks[b]->setVisible(theChosen[b]);
        }
        theClickedFlag = false;
        return;
    }
    if (STATE != CheckLastSync)
        return;

    theDaysLeft = 0;
    enableApply(false);
    int y = 0, m = 0, d = 0;
    if (!theLastSync.isEmpty()) {
        // Missing or non-numeric parts become 0 and give an invalid date, which leaves theDaysLeft
        // at 0, the same as nothing to catch up.
        const QStringList parts = theLastSync.split(QLatin1Char('-'));
        y = parts.value(0).toInt();
        m = parts.value(1).toInt();
        d = parts.value(2).toInt();
        const QDate last(y, m, d);
        const QDate today = QDate::currentDate();
        // A last synchronisation three days ago gives 3: yesterday, the day before, and the day of
        // that synchronisation itself are fetched. Today or a later date gives 0.
        if (last.isValid() && last < today)
            theDaysLeft = int(last.daysTo(today));
    }
    qCDebug(lcGraph, "Y=%d, m=%d, d=%d DELTA = %d", y, m, d, theDaysLeft);

    if (theDaysLeft == 0) {
        qCDebug(lcGraph, "DELTA IS ZERO!");
        STATE = theShownPage;
        enableApply(true);
    } else if (!theInvIsConnected) {
        // STATE stays CheckLastSync, so the check repeats at every tick and apply stays disabled
        // until the equipment is connected.
        qCDebug(lcGraph, "OTHER ");
    } else {
        // The catch-up runs backwards from yesterday; NextFtpStepForSync() steps theDay down by
        // one for each further day.
        theDay = QDate::currentDate().addDays(-1);
        qCDebug(lcGraph) << "GETTING " << theDay;
        theFileName = DayLogFile::fileName(theDay);
        theDateText = displayDate(theDay);
        theDaysNotSaved = 0;
        // The file name must be set by now, because the login handler requests theFileName. This
        // call also takes the first day off theDaysLeft.
        StartFtpActivity();
        STATE = CatchUpRunning;
    }
}

// ---- buttons and pages --------------------------------------------------------

void DialogGraph::CreateButtonApply(int mode)
{
    if (!theApplyButton) {
        theApplyButton = new QPushButton(this);
        // The style sheet selects the button by this name, so it is set before any style is
        // applied.
        theApplyButton->setObjectName(QStringLiteral("pushButtonApply"));
        theApplyButton->setGeometry(560, 465, 40, 40);
        theApplyButton->setFlat(true);
        theApplyButton->setFocusPolicy(Qt::TabFocus);
        // Push buttons in a dialog are auto-default otherwise, and Enter would press this one.
        theApplyButton->setAutoDefault(false);
        theApplyButton->setDefault(false);
        theApplyButton->setIconSize(QSize(40, 40));
        connect(theApplyButton, &QPushButton::clicked, this, &DialogGraph::ApplyButtonClicked);
    }
    theApplyMode = mode == 0 ? 0 : 1;
    if (theApplyMode == 0)
        theApplyButton->setStyleSheet(imageButtonStyle(theApplyButton->objectName(), QLatin1String(ApplyForward),
                                                       QLatin1String(ApplyForwardHover)));
    else
        theApplyButton->setStyleSheet(imageButtonStyle(theApplyButton->objectName(), QLatin1String(ApplyBack),
                                                       QLatin1String(ApplyBackHover)));
    theApplyButton->show();
    theApplyButton->raise();
}

void DialogGraph::setApplyMode(int mode)
{
    // A new button every time, so that it is connected once. The old one may
    // be the sender of the click being handled: it goes once control is back
    // in the event loop.
    if (theApplyButton) {
        theApplyButton->hide();
        theApplyButton->disconnect(this);
        theApplyButton->deleteLater();
        theApplyButton = nullptr;
    }
    // The new button starts enabled, whatever the old one was. A caller that must keep apply
    // blocked has to disable it again afterwards.
    CreateButtonApply(mode);
}

void DialogGraph::enableApply(bool enabled)
{
    if (theApplyButton)
        theApplyButton->setEnabled(enabled);
}

void DialogGraph::ShowHidePlusMinusButtons(bool visible)
{
    ui->pushButtonDayMinus->setVisible(visible);
    ui->pushButtonDayPlus->setVisible(visible);
}

void DialogGraph::showSeriesButtons(bool visible)
{
    const int last = theInvIsIxo ? 13 : SeriesButtons;
    for (int i = 0; i < SeriesButtons; ++i) {
        // Index 11 is left out on the standard line, where it has no column; on the IXO line the
        // limit of 13 drops the last three.
        const bool offered = visible && i < last && (theInvIsIxo || i != 11);
        theButtons[i]->setVisible(offered);
        theTicks[i]->setVisible(offered && theChosen[i]);
    }
}

void DialogGraph::dropPlot()
{
    delete thePlot;
    thePlot = nullptr;
    // The graph belonged to the plot and was deleted with it, so the pointer must not outlive it.
    theLastGraph = nullptr;
}

// The old samples and plot go first, so PlotGraph() starts with no plot. ftpDone() follows the
// same order when a fetched day arrives.
void DialogGraph::replot()
{
    ui->calendarWidget->hide();
    DeallocValueVectors();
    dropPlot();
    PlotGraph();
}

void DialogGraph::PageCalendar()
{
    qCDebug(lcGraph, "%s *******************************************", "PageCalendar");
    // Page functions set theShownPage but not STATE. A check or catch-up copies it into STATE when
    // it ends, so a page opened meanwhile is the one that becomes active.
    theShownPage = CalendarPage;
    ui->labelState->setText(tr("Choose date:"));
    ui->pushButtonCalendar->hide();
    ui->calendarWidget->show();
    if (thePlot)
        thePlot->hide();
    showSeriesButtons(false);
    ShowHidePlusMinusButtons(false);
    setApplyMode(0);
}

void DialogGraph::PageButtons()
{
    qCDebug(lcGraph, "%s *******************************************", "PageButtons");
    theShownPage = ButtonsPage;
    ui->labelState->setText(tr("Choose data to show:"));
    ui->calendarWidget->hide();
    if (thePlot)
        thePlot->hide();
    showSeriesButtons(true);
    ui->pushButtonCalendar->show();
    ShowHidePlusMinusButtons(false);
    setApplyMode(0);
}

void DialogGraph::PageGraph()
{
    qCDebug(lcGraph, "%s *******************************************", "PageGraph");
    theShownPage = GraphPage;
    showSeriesButtons(false);
    theDay = ui->calendarWidget->selectedDate();
    // Allows three new attempts when the connection drops; ftpstateChangedEvent() counts them
    // down.
    theRetries = 3;
    // A result of 1 needs no branch here: the fetch is under way and ftpDone() draws the plot when
    // it ends.
    const int result = FtpGetForDate(theDay);
    if (result == 0) {
        replot();
    } else if (result < 0) {
        ui->labelState->setText(tr("No data for ") + theDateText);
        qCDebug(lcGraph, "NO DATA");
        if (thePlot)
            thePlot->hide();
    }
    setApplyMode(1);
    ui->pushButtonCalendar->show();
}

void DialogGraph::ApplyButtonClicked()
{
    qCDebug(lcGraph, "%s called with STATE = %d", "ApplyButtonClicked", STATE);
    switch (STATE) {
    case CalendarPage:
        if (ui->calendarWidget->selectedDate() > QDate::currentDate())
            return;
        STATE = ButtonsPage;
        PageButtons();
        break;
    case ButtonsPage:
        // Nothing to draw until a series is chosen.
        if (GetMaxChosen() < 2)
            return;
        // Must come before PageGraph(), because FtpGetForDate() reads the mustDownload flag that
        // this call sets. Step 0 keeps the date.
        SetFtpFlagForGraph(0);
        STATE = GraphPage;
        PageGraph();
        break;
    case GraphPage:
        STATE = ButtonsPage;
        PageButtons();
        break;
    // During the check or the catch-up a click changes nothing.
    default:
        break;
    }
}

void DialogGraph::on_pushButtonCalendar_clicked()
{
    qCDebug(lcGraph, "on_pushButtonCalendar_clicked");
    if (STATE == CheckLastSync || STATE == CatchUpRunning) {
        // The check or catch-up under way ends on the page shown, which is
        // now the calendar; apply waits for it as before.
        PageCalendar();
        // Needed after PageCalendar(), which has just made a fresh, enabled apply button.
        enableApply(false);
        return;
    }
    STATE = CalendarPage;
    PageCalendar();
}

void DialogGraph::on_pushButtonDayPlus_clicked()
{
    SetFtpFlagForGraph(+1);
    // No step while a fetch is running, nor past today, which theTodayFlag marks as the day on
    // show.
    if (ftp || theTodayFlag)
        return;
    ManageChangeOfDay(+1);
}

void DialogGraph::on_pushButtonDayMinus_clicked()
{
    SetFtpFlagForGraph(-1);
    if (ftp)
        return;
    ManageChangeOfDay(-1);
}

// Moves theDay by the given days and shows it from the local copy or through a fetch. A future
// day, or one with neither a copy nor a connection, puts theDay back to where it was.
void DialogGraph::ManageChangeOfDay(int days)
{
    const QDate previous = theDay;
    theDay = theDay.addDays(days);
    if (!theDay.isValid() || theDay > QDate::currentDate()) {
        theDay = previous;
        return;
    }
    theRetries = 3;
    const int result = FtpGetForDate(theDay);
    if (result == 0) {
        qCDebug(lcGraph) << theDay;
        replot();
    } else if (result < 0) {
        ui->labelState->setText(tr("No data for ") + theDateText);
        theDay = previous;
        if (thePlot)
            thePlot->hide();
    }
    // Brings the shown date back in line with theDay, also when the step was undone, since
    // SetFtpFlagForGraph() counts its next step from here.
    theShownDateTime.setDate(theDay);
}

void DialogGraph::on_pushButtonClose_clicked()
{
    // Stops the timeout before the window closes; the client and any partial download are released
    // in the destructor.
    stopWatchdog();
    if (theOwner)
        theOwner->GraphIsClosed();
    close();
    // Deleted once this slot has returned to the event loop.
    deleteLater();
}

// ---- window drag --------------------------------------------------------------

void DialogGraph::mousePressEvent(QMouseEvent *event)
{
    // The window is frameless and has no title bar to drag, so theDrag takes the press here and
    // moves the window in mouseMoveEvent().
    theDrag.press(event);
}

void DialogGraph::mouseMoveEvent(QMouseEvent *event)
{
    theDrag.move(this, event);
}

#ifndef DIALOGGRAPH_H
#define DIALOGGRAPH_H

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QDialog>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QVector>

#include "dialogs/panelwindow.h"
#include "logs/daylogfile.h"

class DownloadFile;
class InvButton;
class QCPGraph;
class QCustomPlot;
class QFtp;
class QLabel;
class QMouseEvent;
class QPushButton;
class QTimer;

namespace Ui {
class DialogGraph;
}

// The day-log graph browser of one inverter.
//
// The panel that owns it hands over the equipment's address, ports, plant,
// storage path, model line, name, connection state, module count, probe labels
// and last-synchronisation date, then shows it. The window leads through three
// pages: a calendar to pick a day, a grid of series buttons to pick at most two
// quantities, and the plot of that day with buttons to step one day back or
// forward. Days missing from the equipment folder are fetched by FTP; when the
// window opens with day logs missing since the last synchronisation, it first
// catches them up on one FTP connection and then tells the panel.
class DialogGraph : public QDialog
{
    Q_OBJECT

public:
    // Pages and phases of the window.
    enum State {
        CheckLastSync = 1,
        CatchUpRunning = 2,
        CalendarPage = 3,
        GraphPage = 5,
        ButtonsPage = 6,
    };
    enum { SeriesButtons = 16, MaxColumnList = 10 };

    // `parent` is the owning panel.
    explicit DialogGraph(QWidget *parent = nullptr);
    ~DialogGraph() override;

    // Set by the owner, in this order, at every click of its graphs button.
    void setTheIp(const QString &address);
    void setThePort(int modbusPort);
    void setThePlant(const QString &plant);
    void setTheStoragePath(const QString &path);
    void setTheFtpPort(int port);
    void setTheInvIsIxo(bool ixo);
    void setTheInvName(const QString &name);
    void ShowTitle();
    void setTheInvIsConnected(bool connected);
    void SetNumOfModules(int modules);
    void SetProbeLabels(QString probe1, QString probe2, QString probe3, QString probe4);
    // Only while connected: stores the date ("%04d-%02d-%02d") and checks
    // again for days to catch up.
    void setTheLastSync(const QString &date);

    QString getTheIp() const { return theIp; }
    int getThePort() const { return thePort; }
    QString getThePlant() const { return thePlant; }
    QString getTheStoragePath() const { return theStoragePath; }
    int getTheFtpPort() const { return theFtpPort; }
    bool getTheInvIsIxo() const { return theInvIsIxo; }
    QString getTheInvName() const { return theInvName; }
    bool getTheInvIsConnected() const { return theInvIsConnected; }
    QString getTheLastSync() const { return theLastSync; }

    int getTheState() const { return STATE; }

    // Number of chosen series buttons plus one.
    int GetMaxChosen() const;

    // Columns of the shown day (filled by the last plot).
    const DayLogFile &dayLog() const { return theDayLog; }

    // Day fetch (results: -1 after today, 0 read the local copy now, 1 a
    // fetch has started that plots the day when it ends, -2 no local copy and
    // the equipment is not connected).
    int FtpGetForDate(QDate day);
    bool TheLogFileExists(int day, int month, int year) const;
    void SetFtpFlagForGraph(int step);
    void StartFtpActivity();
    void NextFtpStepForSync();

    // Reading and plotting.
    void LoadData();
    void DeallocValueVectors();
    static bool YesConsider(int column) { return DayLogFile::yesConsider(column); }
    void PlotGraph();
    int PrepareGraphsToPlotVector();
    int PrepareGraphsToPlotVector_Ixo(bool *twoSeriesGroup);
    // Appends a column to the list of columns to plot, while there is room.
    void AddColumnToPlot(int &count, int column);
    void FirstGraphChosen(int *count) const;
    void FirstGraphChosen_Ixo(int *count) const;
    void PlotSingleSeries(int column, int count);
    void PlotSingleSeries_Ixo(int column, int count);
    void PlotMultipleSeries(int total, int column, int from);
    void PlotMultipleSeries_Ixo(int total, int column, int from);

    // Pages.
    void PageCalendar();
    void PageButtons();
    void PageGraph();
    void ManageChangeOfDay(int days);
    void ShowHidePlusMinusButtons(bool visible);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

public slots:
    void on_pushButtonClose_clicked();

private slots:
    // Connected when the button is made: the form holds no such button, and
    // a name of the on_<object>_<signal> form would be looked for there.
    void ApplyButtonClicked();
    void ftpCommandFinished(int id, bool error);
    void updateDataTransferProgress(qint64 done, qint64 total);
    void ftpstateChangedEvent(int state);
    void ftpDone(bool error);
    void BtnChk();
    void FtpTimingOut();
    void CreateButtonApply(int mode);
    void on_B_1_clicked() { seriesClicked(0); }
    void on_B_2_clicked() { seriesClicked(1); }
    void on_B_3_clicked() { seriesClicked(2); }
    void on_B_4_clicked() { seriesClicked(3); }
    void on_B_5_clicked() { seriesClicked(4); }
    void on_B_6_clicked() { seriesClicked(5); }
    void on_B_7_clicked() { seriesClicked(6); }
    void on_B_8_clicked() { seriesClicked(7); }
    void on_B_9_clicked() { seriesClicked(8); }
    void on_B_10_clicked() { seriesClicked(9); }
    void on_B_11_clicked() { seriesClicked(10); }
    void on_B_12_clicked() { seriesClicked(11); }
    void on_B_13_clicked() { seriesClicked(12); }
    void on_B_14_clicked() { seriesClicked(13); }
    void on_B_15_clicked() { seriesClicked(14); }
    void on_B_16_clicked() { seriesClicked(15); }
    void on_pushButtonDayPlus_clicked();
    void on_pushButtonDayMinus_clicked();
    void on_pushButtonCalendar_clicked();

private:
    void seriesClicked(int button);
    void setApplyMode(int mode);
    void enableApply(bool enabled);
    void showSeriesButtons(bool visible);
    void replot();
    void dropPlot();
    QString curveName(int column) const;
    void addCurve(int entry, bool rightAxis);
    void setValueRange(bool rightAxis, double lower, double upper);
    void setStandardRange(bool rightAxis, int column);
    void drawEntries(int from, int to, bool rightAxis);
    QFtp *newClient();
    void releaseClient();
    bool openDownload(const QString &fileName);
    // True when the download was put in place.
    bool releaseDownload(bool removeFile);
    // The end of a catch-up day: the equipment served its day log (or may
    // have: no local file could be made to ask for it), saved here or not.
    void noteCatchUpDayListed(bool saved);
    void stopWatchdog();
    void stopCatchUp(const QString &text);
    QString localPathOf(const QString &fileName) const;

    Ui::DialogGraph *ui;
    int STATE = CheckLastSync;
    // The page on the screen (CalendarPage, ButtonsPage or GraphPage): a
    // check or catch-up started from any page ends on it.
    int theShownPage = CalendarPage;
    QDate theDay;
    QString theFileName;
    QPointer<QFtp> ftp;
    QString theIp;
    DownloadFile *theDownloadFile = nullptr;
    QString thePlant;
    QCustomPlot *thePlot = nullptr;
    QCPGraph *theLastGraph = nullptr;
    QDateTime theShownDateTime;
    QDateTime theReferenceTime;
    QPushButton *theApplyButton = nullptr;
    bool mustDownload = true;
    int theApplyMode = 0;
    QLabel *theTicks[SeriesButtons] = {};
    QPushButton *theButtons[SeriesButtons] = {};
    int theModules = 1;
    int theWatchdogTicks = 0;
    int theButtonColumn[SeriesButtons] = {};
    int theButtonColumnIxo[SeriesButtons] = {};
    int theColumnList[MaxColumnList] = {};
    int theColumnListLength = 0;
    bool theChosen[SeriesButtons] = {};
    bool theClickedFlag = false;
    bool theTimedOutFlag = false;
    int theRetries = -1;
    int theFtpPort = 21;
    int thePort = 502;
    bool theTodayFlag = false;
    bool theInvIsIxo = false;
    bool theInvIsConnected = false;
    QString theProbeLabels[4];
    QString theDateText;
    QString theStoragePath;
    QString theLastSync;
    QString theInvName;
    int theDaysLeft = 0;
    // Days of the running catch-up that the equipment may hold and that
    // could not be saved here.
    int theDaysNotSaved = 0;
    InvButton *theOwner = nullptr;
    int theLastClicked = -1;
    int theColourIndex = 0;
    double theAxisStart = 0;
    double theAxisEnd = 0;
    DayLogFile theDayLog;
    QVector<double> theTimePoints;
    QVector<QColor> theColours;
    QTimer *thePollTimer = nullptr;
    QTimer *theWatchdog = nullptr;
    QPoint thePressPosition;
    WindowDrag theDrag{WindowDrag::Anywhere, WindowDrag::AnyButton, &thePressPosition};
};

#endif

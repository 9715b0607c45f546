// The graph browser: pages, series choice, plots of a day log, and fetching
// days from a real FTP server on loopback (single days and the catch-up).

#include <QCalendarWidget>
#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>

#include <qcustomplot.h>

#include "equipment/invbutton.h"
#include "fakeftpserver.h"
#include "ftp/qftp.h"
#include "ftpserverprocess.h"
#include "logs/dayaxis.h"
#include "logs/dialoggraph.h"
#include "testmain.h"

namespace {

// Address, ModbusPort and Plant together identify the equipment. open() passes the same three to
// the browser and folderName() joins them, so both sides agree on one folder. The FTP servers of
// the tests must listen on the loopback address given here.
const QString Address = QStringLiteral("127.0.0.1");
const QString Plant = QStringLiteral("LOCAL");
const int ModbusPort = 502;

// Joins address, port and plant with dashes. The browser gets the parts through separate setters
// and builds the folder name itself, so a different order or separator here would put the logs
// where it does not look.
QString folderName()
{
    return Address + QLatin1Char('-') + QString::number(ModbusPort) + QLatin1Char('-') + Plant;
}

// A day log of `lines` samples from 05:05 on; value of column c at sample i
// is base + c + i / 10, column 1 to 3 (the AC voltages) are 0 for the first
// two samples (the night).
QByteArray dayLog(int columns, int lines, double base)
{
    QByteArray text = "DAY LOG\nTIME;VALUES\n";
    for (int i = 0; i < lines; ++i) {
        // Minutes since midnight, one sample in five minutes: i = 0 gives 305, which is 05:05, and
        // i = 203 gives 1320, which is 22:00. Times stay valid up to i = 226 (23:55), so `lines`
        // must not exceed 227.
        const int t = 5 * 60 + 5 + 5 * i;
        QByteArray line = QString::asprintf("%02d:%02d", t / 60, t % 60).toLatin1();
        for (int c = 0; c < columns; ++c) {
            // The zeros test the lower end of a voltage axis: they have to be left out of the
            // minimum, or the axis would start at 0. The first value of column 1 that counts is
            // base + 1 + 0.2.
            const bool night = c >= 1 && c <= 3 && i < 2;
            line += ';' + QByteArray::number(night ? 0.0 : base + c + i / 10.0);
        }
        text += line + '\n';
    }
    return text;
}

void writeFile(const QString &path, const QByteArray &content)
{
    // mkpath makes the missing parent folders, so a caller can write a log into a folder that does
    // not exist yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A failed open aborts the whole run: a QVERIFY would return from this helper alone and leave
    // the test running without its file.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    f.write(content);
}

QByteArray readFile(const QString &path)
{
    // A missing file and an empty one both give an empty array, so tests that care about absence
    // ask QFile::exists() instead.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Expected curve names of the temperature series: one identical name per module, the trailing
// blank included, since the names are compared exactly.
QStringList degrees(int n)
{
    QStringList names;
    for (int i = 0; i < n; ++i)
        names << QStringLiteral("°C ");
    return names;
}

// Zero-padded year-month-day, the form in which the last synchronisation date is passed to the
// browser and read back from the panel. The state texts use day-month-year instead.
QString isoDate(const QDate &d)
{
    return QString::asprintf("%04d-%02d-%02d", d.year(), d.month(), d.day());
}

quint16 closedPort()
{
    // Port 0 lets the system pick a free port. The number has to be read before close(), as a
    // server that is not listening reports 0. A connection to the port is then refused at once
    // instead of timing out.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace

using PairDD = QPair<double, double>;

// Each test opens a browser with open() and drives it by hand: slots are invoked by name and the
// poll tick is called directly, so page changes need no waiting. Such a call runs at once in the
// same thread, but the name is looked up at run time, so a renamed slot still compiles and then
// fails here. Tests that involve the network wait with QTRY macros, which keep the event loop
// running for the transfer.
class TestDialogGraph : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;  // storage root of the equipment folders
    QTemporaryDir m_served; // the equipment's FTP login folder
    // Parent of the browsers, and the object that receives the new synchronisation date after a
    // catch-up. It is made anew for each test and data row.
    InvButton *m_panel = nullptr;

    QString storagePath() const { return m_root.path() + QLatin1Char('/'); }
    // The file name comes from the same DayLogFile function as in servedLog(), so the tests do not
    // fix its format; a day has one name on both sides.
    QString localLog(const QDate &d) const
    {
        return storagePath() + folderName() + QLatin1Char('/') + DayLogFile::fileName(d);
    }
    // Logs to be fetched lie in the applog folder below the login folder.
    QString servedLog(const QDate &d) const
    {
        return m_served.path() + QStringLiteral("/applog/") + DayLogFile::fileName(d);
    }

    // A browser set up the way the panel does it at a graphs click.
    DialogGraph *open(bool connected, quint16 ftpPort = 21, bool ixo = false, const QString &lastSync = QString(),
                      int modules = 3)
    {
        // The panel owns the browser, so no test deletes it. The default port 21 serves tests that
        // open the browser unconnected and contact no server.
        auto *g = new DialogGraph(m_panel);
        QString address = Address;
        g->setTheIp(address);
        g->setThePort(ModbusPort);
        g->setThePlant(Plant);
        g->setTheStoragePath(storagePath());
        g->setTheFtpPort(ftpPort);
        g->setTheInvIsIxo(ixo);
        g->setTheInvName(QStringLiteral("Roof west"));
        // Comes after setTheInvName(), because the title contains the name.
        g->ShowTitle();
        g->setTheInvIsConnected(connected);
        g->SetNumOfModules(modules);
        g->SetProbeLabels("Irradiance", "Tpanel", "Wind", "Tair");
        // Set after the connection flag, as both decide about a catch-up. The browser is then in
        // CheckLastSync, and the first tick() moves it to the calendar page or into a catch-up.
        g->setTheLastSync(lastSync);
        g->show();
        return g;
    }

    static QString state(DialogGraph *g) { return g->findChild<QLabel *>("labelState")->text(); }
    // Runs one poll step. Button clicks and the check of the last synchronisation take effect
    // here, not at the moment they are made.
    static void tick(DialogGraph *g) { QMetaObject::invokeMethod(g, "BtnChk"); }
    static void apply(DialogGraph *g) { QMetaObject::invokeMethod(g, "ApplyButtonClicked"); }
    static QPushButton *applyButton(DialogGraph *g)
    {
        // The object name may belong to several buttons, so the search takes the first that is not
        // hidden. isHidden() looks at the button's own flag, so the result does not depend on the
        // window being on screen.
        for (QPushButton *b : g->findChildren<QPushButton *>("pushButtonApply"))
            if (!b->isHidden())
                return b;
        return nullptr;
    }
    static void choose(DialogGraph *g, const QList<int> &buttons)
    {
        // Button numbers count from 0 in the tests and object names from 1: number 3 is "B_4". The
        // tick after each click is needed, as a second click before it would replace the first.
        for (int b : buttons) {
            g->findChild<QPushButton *>(QStringLiteral("B_%1").arg(b + 1))->click();
            tick(g);
        }
    }
    static QCustomPlot *plot(DialogGraph *g)
    {
        // Hidden plots are passed over, so nullptr means that no plot is shown. Tests use this to
        // assert that nothing was drawn and to wait for a fetched day.
        for (QCustomPlot *p : g->findChildren<QCustomPlot *>("MyPlot"))
            if (!p->isHidden())
                return p;
        return nullptr;
    }

    // Calendar page -> series page -> graph page for `day`.
    static void showDay(DialogGraph *g, const QDate &day, const QList<int> &buttons)
    {
        // Works if no catch-up is due: the tick must lead from CheckLastSync straight to the
        // calendar page. A failing QCOMPARE in here leaves just this helper and the caller goes
        // on, which is why callers check the state or the plot again.
        tick(g);
        QCOMPARE(g->getTheState(), int(DialogGraph::CalendarPage));
        g->findChild<QCalendarWidget *>("calendarWidget")->setSelectedDate(day);
        apply(g);
        QCOMPARE(g->getTheState(), int(DialogGraph::ButtonsPage));
        choose(g, buttons);
        // Draws at once if the day's log is in the equipment folder. Otherwise a connected browser
        // starts a fetch and the caller has to wait for the result.
        apply(g);
    }

private slots:
    void init()
    {
        m_panel = new InvButton;
        // The temporary folders live as long as the test object, so their content is removed
        // before each test and data row. Otherwise a log left by one test would spare the next one
        // its fetch. The paths stay the same and are made again below.
        QDir(m_root.path()).removeRecursively();
        QDir().mkpath(storagePath() + folderName()); // made by the panel
        QDir(m_served.path()).removeRecursively();
        // Exists even if a test serves no day, so that a missing day fails on the file and not on
        // the folder.
        QDir().mkpath(m_served.path() + QStringLiteral("/applog"));
    }

    void cleanup()
    {
        // Also ends transfers that a test left running, as with the silent servers, because the
        // browsers are children of the panel.
        delete m_panel; // the browsers with it
        m_panel = nullptr;
    }

    void titleShowsTheNameOnce()
    {
        // open() has already called ShowTitle(), so the call below is the second one. The name
        // must not be appended again.
        DialogGraph *g = open(false);
        g->ShowTitle();
        QCOMPARE(g->findChild<QLabel *>("InstantPower_Label")->text(),
                 QStringLiteral("Inverter Graph Browser - Roof west"));
    }

    void calendarReadyWithoutCatchUp_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("lastSync");
        // The connected rows give no usable date in the past, so there is nothing to fetch. The
        // last row has an old date but no connection, which rules out a catch-up just as well.
        QTest::newRow("empty") << true << QString();
        QTest::newRow("today") << true << isoDate(QDate::currentDate());
        QTest::newRow("tomorrow") << true << isoDate(QDate::currentDate().addDays(1));
        QTest::newRow("not a date") << true << QStringLiteral("yesterday");
        QTest::newRow("one part") << true << QStringLiteral("2019");
        QTest::newRow("not connected, old date") << false << QStringLiteral("2019-01-01");
    }

    void calendarReadyWithoutCatchUp()
    {
        QFETCH(bool, connected);
        QFETCH(QString, lastSync);
        // Nothing listens on the port, so the calendar has to open without help from a server.
        DialogGraph *g = open(connected, closedPort(), false, lastSync);
        QCOMPARE(g->getTheState(), int(DialogGraph::CheckLastSync));
        // If a catch-up were started, the state after this tick would be CatchUpRunning instead of
        // CalendarPage.
        tick(g);
        QCOMPARE(g->getTheState(), int(DialogGraph::CalendarPage));
        QVERIFY(applyButton(g)->isEnabled());
        QCOMPARE(state(g), QStringLiteral("Choose date:"));
    }

    // Clicks are applied by the poll tick; at most two series are chosen.
    void seriesChoice_data()
    {
        QTest::addColumn<QList<int>>("clicks");
        QTest::addColumn<QList<int>>("chosen");
        QTest::newRow("one") << QList<int>{0} << QList<int>{0};
        // A click on a chosen series takes it back. That also frees its place: 0, 3, 3, 6 ends
        // with 0 and 6, while 0, 3, 6 refuses the 6.
        QTest::newRow("chosen twice") << QList<int>{0, 0} << QList<int>{};
        QTest::newRow("two") << QList<int>{0, 3} << QList<int>{0, 3};
        QTest::newRow("a third is refused") << QList<int>{0, 3, 6} << QList<int>{0, 3};
        QTest::newRow("one of two unchosen") << QList<int>{0, 3, 3} << QList<int>{0};
        QTest::newRow("then another") << QList<int>{0, 3, 3, 6} << QList<int>{0, 6};
    }

    void seriesChoice()
    {
        QFETCH(QList<int>, clicks);
        QFETCH(QList<int>, chosen);
        DialogGraph *g = open(false);
        tick(g);
        apply(g); // to the series page
        choose(g, clicks);
        // The counter is one ahead of the number of chosen series: 1 with none chosen, 3 with two.
        QCOMPARE(g->GetMaxChosen(), chosen.size() + 1);
        // Goes through the unchosen buttons as well, so a label left visible by mistake is found.
        // isVisibleTo(g) asks whether the label would show within the browser, whatever the state
        // of the window itself.
        for (int b = 0; b < DialogGraph::SeriesButtons; ++b)
            QCOMPARE(g->findChild<QLabel *>(QStringLiteral("L_%1").arg(b + 1))->isVisibleTo(g),
                     chosen.contains(b));
    }

    // A click is just noted until the next poll tick, and there is room for one. The click on B_1
    // is therefore lost and B_3 alone becomes chosen.
    void twoClicksInOneTickCountAsTheLast()
    {
        DialogGraph *g = open(false);
        tick(g);
        apply(g);
        g->findChild<QPushButton *>("B_1")->click();
        g->findChild<QPushButton *>("B_3")->click();
        tick(g);
        QVERIFY(!g->findChild<QLabel *>("L_1")->isVisibleTo(g));
        QVERIFY(g->findChild<QLabel *>("L_3")->isVisibleTo(g));
    }

    void seriesButtonsOfTheModelLine_data()
    {
        QTest::addColumn<bool>("ixo");
        // Captions in the order of the button numbers. Hidden buttons are left out, so a place in
        // this list need not equal the number that choose() takes.
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("standard") << false
                                  << QStringList{"KW", "KWh", "Aac", "Vac", "Adc", "Vdc", "Hz", "Tinv",
                                                 "Kvar(%)", "Tsys", "Ext", "1", "2", "3", "4"};
        QTest::newRow("IXO") << true
                             << QStringList{"KW", "Var", "KVA", "Ext", "C", "KWh", "Hz", "W", "Var", "Vac",
                                            "Iac", "Vdc", "Idc"};
    }

    void seriesButtonsOfTheModelLine()
    {
        QFETCH(bool, ixo);
        QFETCH(QStringList, shown);
        DialogGraph *g = open(false, 21, ixo);
        tick(g);
        apply(g);
        QStringList captions;
        // Runs to SeriesButtons inclusive, since the object names start at 1.
        for (int b = 1; b <= DialogGraph::SeriesButtons; ++b) {
            auto *button = g->findChild<QPushButton *>(QStringLiteral("B_%1").arg(b));
            if (button->isVisibleTo(g))
                captions << button->text();
        }
        QCOMPARE(captions, shown);
    }

    // What a choice of series draws: curves, colours, axes and ranges.
    void plots_data()
    {
        // `buttons` holds numbers from 0 in the order of the clicks. The curve lists hold the
        // names per value axis in drawing order, and the pairs are the lower and upper end of an
        // axis.
        QTest::addColumn<bool>("ixo");
        QTest::addColumn<int>("modules");
        QTest::addColumn<QList<int>>("buttons");
        QTest::addColumn<QStringList>("leftCurves");
        QTest::addColumn<QStringList>("rightCurves");
        QTest::addColumn<PairDD>("leftRange");
        QTest::addColumn<PairDD>("rightRange");

        // The fixture day: 30 samples, column c from base 100 + c to 102.9 + c.
        auto peak = [](int c) { return (100.0 + c + 2.9) * 1.1; };
        // peak(c) is the highest value of column c plus a tenth: peak(0) = 102.9 * 1.1 = 113.19.
        // `none` fills the right range of rows without right curves, where plots() does not
        // compare it.
        const PairDD none(0, 0);
        QTest::newRow("KW") << false << 3 << QList<int>{0} << QStringList{"KW "} << QStringList{}
                            << qMakePair(0.0, peak(0)) << none;
        // The voltage axis starts at a tenth below the lowest value that is not a night zero:
        // column 1 at sample 2 is 101.2, which gives 91.08. Its upper end follows column 1, 103.9
        // * 1.1 = 114.29, and still holds column 3 with its 105.9. The Hz axis is fixed at 45 to
        // 55, whatever the log says.
        QTest::newRow("Vac and Hz") << false << 3 << QList<int>{3, 6} << QStringList{"Vr", "Vs", "Vt"}
                                    << QStringList{"Hz "} << qMakePair(101.2 * 0.9, peak(1))
                                    << qMakePair(45.0, 55.0);
        // Tinv is clicked first but still goes to the right axis, with Aac on the left. Six
        // modules give six temperature curves, nine curves in all.
        QTest::newRow("Tinv after Aac, 6 modules")
            << false << 6 << QList<int>{7, 2} << QStringList{"Ar", "As", "At"}
            << degrees(6) << qMakePair(0.0, peak(4)) << qMakePair(-20.0, 100.0);
        // Chosen alone, Tinv takes the left axis, with the same fixed range of -20 to 100. The
        // module count decides the number of curves here too.
        QTest::newRow("Tinv, 1 module") << false << 1 << QList<int>{7} << QStringList{"°C "} << QStringList{}
                                        << qMakePair(-20.0, 100.0) << none;
        QTest::newRow("Tinv, 3 modules") << false << 3 << QList<int>{7} << degrees(3)
                                         << QStringList{} << qMakePair(-20.0, 100.0) << none;
        // The curves are named after the texts that open() gave to SetProbeLabels(). Button 12
        // reads column 15 and button 14 column 17, so the upper ends are 117.9 * 1.1 and 119.9 *
        // 1.1.
        QTest::newRow("probes 1 and 3") << false << 3 << QList<int>{12, 14} << QStringList{"Irradiance"}
                                        << QStringList{"Wind"} << qMakePair(0.0, peak(15))
                                        << qMakePair(0.0, peak(17));
        QTest::newRow("Kvar(%)") << false << 3 << QList<int>{8} << QStringList{"%r", "%s", "%t"} << QStringList{}
                                 << qMakePair(0.0, peak(25)) << none;
        // This range has no margin: it runs from the first sample of column 19, 100 + 19, to the
        // last sample of column 21, 102.9 + 21.
        QTest::newRow("IXO Vdc") << true << 3 << QList<int>{11} << QStringList{"V ", "V "} << QStringList{}
                                 << qMakePair(119.0, 102.9 + 21) << none;
        // Two series of three curves each. W on the left runs without margin from the lowest value
        // of column 7 (107.0) to the highest of column 9 (111.9), while Var on the right starts at
        // 0 and ends at peak(10).
        QTest::newRow("IXO W and Var") << true << 3 << QList<int>{7, 8} << QStringList{"W ", "W ", "W "}
                                       << QStringList{"Var ", "Var ", "Var "} << qMakePair(107.0, 102.9 + 9)
                                       << qMakePair(0.0, peak(10));
        // As the second series, Vac gets the right axis but keeps its own scaling. Its first
        // column here is 13, which has no night zeros in the fixture, so the minimum is the first
        // sample, 113.0, and the axis starts at 101.7.
        QTest::newRow("IXO Vac second") << true << 3 << QList<int>{0, 9} << QStringList{"KW "}
                                        << QStringList{"Vr", "Vs", "Vt"} << qMakePair(0.0, peak(0))
                                        << qMakePair(113.0 * 0.9, peak(13));
    }

    void plots()
    {
        QFETCH(bool, ixo);
        QFETCH(int, modules);
        QFETCH(QList<int>, buttons);
        QFETCH(QStringList, leftCurves);
        QFETCH(QStringList, rightCurves);
        // The alias PairDD is needed here: the comma in QPair<double, double> would split the
        // macro's arguments.
        QFETCH(PairDD, leftRange);
        QFETCH(PairDD, rightRange);

        const QDate day = QDate::currentDate().addDays(-2);
        // The two model lines have different column counts, so the log has to be written for the
        // line being tested.
        writeFile(localLog(day), dayLog(DayLogFile::columnCount(ixo), 30, 100.0));
        DialogGraph *g = open(false, 21, ixo, QString(), modules);
        showDay(g, day, buttons);
        QCOMPARE(g->getTheState(), int(DialogGraph::GraphPage));
        QCustomPlot *p = plot(g);
        QVERIFY(p);
        QCOMPARE(state(g), QStringLiteral("Displaying data (") + QString::asprintf("%02d-%02d-%04d", day.day(), day.month(), day.year()) + QStringLiteral(")"));

        // Colours follow the index of the curve and run on across both axes. The nine entries are
        // just enough for the largest row, three Aac curves and six temperatures; a row with more
        // curves needs a longer list.
        const QList<QColor> colours = {Qt::blue,    Qt::red,      Qt::green,       Qt::darkRed, Qt::cyan,
                                       Qt::magenta, Qt::darkBlue, Qt::darkMagenta, Qt::black};
        QStringList left, right;
        for (int i = 0; i < p->graphCount(); ++i) {
            QCPGraph *graph = p->graph(i);
            QCOMPARE(graph->pen().color(), colours.at(i));
            // All 30 lines become points, the night zeros included; they are left out of the axis
            // range, not of the curve.
            QCOMPARE(graph->data()->size(), 30);
            QCOMPARE(graph->keyAxis(), p->xAxis);
            (graph->valueAxis() == p->yAxis ? left : right) << graph->name();
        }
        QCOMPARE(left, leftCurves);
        QCOMPARE(right, rightCurves);
        // QCOMPARE on doubles allows a tiny relative difference, so products such as 102.9 * 1.1
        // need not match to the last bit. An expected 0 has to be exactly 0.
        QCOMPARE(p->yAxis->range().lower, leftRange.first);
        QCOMPARE(p->yAxis->range().upper, leftRange.second);
        QCOMPARE(p->yAxis2->visible(), !rightCurves.isEmpty());
        if (!rightCurves.isEmpty()) {
            QCOMPARE(p->yAxis2->range().lower, rightRange.first);
            QCOMPARE(p->yAxis2->range().upper, rightRange.second);
            // With several curves on an axis, its label is the name of the last one, for example
            // "Vt" for Vr, Vs, Vt.
            QCOMPARE(p->yAxis2->label(), rightCurves.last());
        }
        QCOMPARE(p->yAxis->label(), leftCurves.last());
        QVERIFY(g->findChild<QPushButton *>("pushButtonDayMinus")->isVisibleTo(g));
    }

    // 05:00 to 22:00 with "HH:mm" labels every two hours, whatever the zone.
    void timeAxis()
    {
        const QDate day = QDate::currentDate().addDays(-1);
        // 204 lines fill the axis up to its end: the last one is at 305 + 203 * 5 = 1320 minutes,
        // which is 22:00.
        writeFile(localLog(day), dayLog(29, 204, 1.0));
        DialogGraph *g = open(false);
        showDay(g, day, {0});
        QCustomPlot *p = plot(g);
        QVERIFY(p);
        const QCPRange r = p->xAxis->range();
        // Keys are built on today's date although the log is yesterday's. Just the time of day is
        // plotted, so the axis is the same for any day shown.
        const QDate today = QDate::currentDate();
        QCOMPARE(r.lower, DayAxis::key(today, QTime(5, 0)));
        QCOMPARE(r.upper, DayAxis::key(today, QTime(22, 0)));
        // the log's lines run from 05:05 to 22:00, and so do the points
        QCOMPARE(p->graph(0)->data()->at(0)->key, DayAxis::key(today, QTime(5, 5)));
        QCOMPARE(p->graph(0)->data()->size(), 204);
        QCOMPARE((p->graph(0)->data()->end() - 1)->key, r.upper);
        p->replot();
        QVector<double> ticks;
        QVector<QString> labels;
        // Asks the ticker directly for the labels of the range. It may also return a tick beyond
        // either end, so those outside are dropped before comparing; 05:00 itself carries no
        // label.
        p->xAxis->ticker()->generate(r, p->locale(), QLatin1Char('g'), 0, ticks, nullptr, &labels);
        QStringList inside;
        for (int i = 0; i < ticks.size(); ++i)
            if (ticks.at(i) >= r.lower && ticks.at(i) <= r.upper)
                inside << labels.at(i);
        QCOMPARE(inside, (QStringList{"06:00", "08:00", "10:00", "12:00", "14:00", "16:00", "18:00", "20:00", "22:00"}));
    }

    // Each point stands at the time its line carries: a gap in the log
    // stays a gap and moves no later point; keys and values go to the plot
    // in equal numbers.
    void pointsAtTheirLinesTimes()
    {
        const QDate day = QDate::currentDate().addDays(-1);
        QByteArray log = "DAY LOG\nTIME;VALUES\n";
        // Two large gaps, 05:10 to 06:00 and 06:05 to 13:30. If points were placed by counting
        // lines, the third would land at 05:15 instead of 06:00.
        const QStringList stamps{"05:05", "05:10", "06:00", "06:05", "13:30", "21:55"};
        for (int i = 0; i < stamps.size(); ++i) {
            QByteArray line = stamps.at(i).toLatin1();
            for (int c = 0; c < 29; ++c)
                line += ';' + QByteArray::number(10 * (i + 1) + c);
            log += line + '\n';
        }
        writeFile(localLog(day), log);
        // Static because the handler below must be a plain function pointer: its lambda can
        // capture nothing and reaches just static storage. Cleared since it would keep its content
        // if the test ran again.
        static QStringList sizeMessages;
        sizeMessages.clear();
        // Listens for the plot library's complaint about key and value lists of unequal length.
        // Other messages are dropped while this handler is in place.
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &text) {
                if (text.contains(QLatin1String("different sizes")))
                    sizeMessages << text;
            });
        DialogGraph *g = open(false);
        showDay(g, day, {0, 2});
        // Restored before the first check of this test, since a failing check returns and would
        // leave the handler installed for later tests.
        qInstallMessageHandler(previous);
        QCustomPlot *p = plot(g);
        QVERIFY(p);
        QVERIFY(p->graphCount() >= 2);
        const QDate today = QDate::currentDate();
        for (int k = 0; k < p->graphCount(); ++k) {
            QSharedPointer<QCPGraphDataContainer> data = p->graph(k)->data();
            QCOMPARE(data->size(), stamps.size());
            for (int i = 0; i < stamps.size(); ++i)
                QCOMPARE(data->at(i)->key, DayAxis::key(today, QTime::fromString(stamps.at(i), "HH:mm")));
        }
        // The 06:00 line has index 2, so its column 0 holds 10 * (2 + 1) + 0 = 30.
        QCOMPARE(p->graph(0)->data()->at(2)->value, 30.0); // the 06:00 line's power
        QVERIFY2(sizeMessages.isEmpty(), qPrintable(sizeMessages.join('\n')));
    }

    void dayWithoutLog_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("text");
        // Results of FtpGetForDate(): -1 for a day after today, -2 for a day with no local log and
        // no connection to fetch it. An empty text means that the state label is not checked.
        QTest::newRow("after today") << 1 << -1 << QString();
        QTest::newRow("missing, not connected") << -3 << -2 << QStringLiteral("No file for ");
    }

    void dayWithoutLog()
    {
        QFETCH(int, offset);
        QFETCH(int, result);
        QFETCH(QString, text);
        const QDate day = QDate::currentDate().addDays(offset);
        DialogGraph *g = open(false);
        QCOMPARE(g->FtpGetForDate(day), result);
        if (!text.isEmpty())
            QCOMPARE(state(g), text + QString::asprintf("%02d-%02d-%04d", day.day(), day.month(), day.year()));
    }

    // The day buttons: a day without log keeps the shown day; no step past today.
    void dayButtons()
    {
        const QDate today = QDate::currentDate();
        const QDate shown = today.addDays(-1);
        // The base values tell the days apart: the first point is 1.0 for yesterday and 50.0 for
        // today.
        writeFile(localLog(shown), dayLog(29, 10, 1.0));
        writeFile(localLog(today), dayLog(29, 10, 50.0));
        DialogGraph *g = open(false);
        showDay(g, shown, {0});
        QCOMPARE(plot(g)->graph(0)->data()->at(0)->value, 1.0);

        QMetaObject::invokeMethod(g, "on_pushButtonDayMinus_clicked");
        const QDate before = shown.addDays(-1);
        QCOMPARE(state(g), QString::asprintf("No data for %02d-%02d-%04d", before.day(), before.month(), before.year()));
        QVERIFY(!plot(g));

        // Leads from yesterday to today, hence 50.0. Had the failed step back moved the shown day,
        // this step would land on yesterday and give 1.0.
        QMetaObject::invokeMethod(g, "on_pushButtonDayPlus_clicked");
        QVERIFY(plot(g));
        QCOMPARE(plot(g)->graph(0)->data()->at(0)->value, 50.0);
        QCOMPARE(state(g), QStringLiteral("Displaying data (") + QString::asprintf("%02d-%02d-%04d", today.day(), today.month(), today.year()) + QStringLiteral(")"));

        QCustomPlot *todays = plot(g);
        QMetaObject::invokeMethod(g, "on_pushButtonDayPlus_clicked"); // past today: nothing
        // The same plot object is still shown, so the refused step has not redrawn anything.
        QCOMPARE(plot(g), todays);
    }

    void applyWithoutSeriesDrawsNothing()
    {
        DialogGraph *g = open(false);
        tick(g);
        apply(g);
        // The first call went from the calendar to the series page. This one finds no series
        // chosen and must stay there.
        apply(g);
        QCOMPARE(g->getTheState(), int(DialogGraph::ButtonsPage));
    }

    // A graphs click while a page is shown starts a new check; once it is
    // over (nothing to catch up, or a catch-up) the calendar button works on
    // every page, and during the check as well.
    void calendarOpensAfterAnotherGraphsClick_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("catchUp"); // days to catch up: the check starts one
        QTest::newRow("graph page") << int(DialogGraph::GraphPage) << false;
        QTest::newRow("series page") << int(DialogGraph::ButtonsPage) << false;
        QTest::newRow("graph page, catch-up") << int(DialogGraph::GraphPage) << true;
    }

    void calendarOpensAfterAnotherGraphsClick()
    {
        QFETCH(int, page);
        QFETCH(bool, catchUp);
        const QDate today = QDate::currentDate();
        const QDate day = today.addDays(-4);
        writeFile(localLog(day), dayLog(29, 12, 1.0));
        // Connections succeed but no FTP greeting follows, so a catch-up started below can neither
        // finish nor fail by itself.
        QTcpServer silent; // a catch-up stays on its connection
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        // The date of today means nothing to catch up at first, so showDay() can reach the
        // calendar. The day's log is local and needs no fetch despite the connection.
        DialogGraph *g = open(true, silent.serverPort(), false, isoDate(today));
        showDay(g, day, {0});
        QCOMPARE(g->getTheState(), int(DialogGraph::GraphPage));
        QVERIFY(plot(g));
        if (page == DialogGraph::ButtonsPage) {
            // From the graph page, apply leads back to the series page.
            apply(g);
            QCOMPARE(g->getTheState(), int(DialogGraph::ButtonsPage));
        }
        auto *calendar = g->findChild<QCalendarWidget *>("calendarWidget");
        QVERIFY(calendar->isHidden());

        // The panel's graphs button again.
        g->setTheInvIsConnected(true);
        // Sets the state back to CheckLastSync from whatever page is shown. Two days ago makes a
        // catch-up due, today does not.
        g->setTheLastSync(isoDate(catchUp ? today.addDays(-2) : today));
        QCOMPARE(g->getTheState(), int(DialogGraph::CheckLastSync));
        tick(g);
        if (catchUp) {
            QCOMPARE(g->getTheState(), int(DialogGraph::CatchUpRunning));
            // Shows the calendar at once but leaves the state alone, so the catch-up goes on
            // behind it.
            QMetaObject::invokeMethod(g, "on_pushButtonCalendar_clicked");
            QVERIFY(!calendar->isHidden());
            QCOMPARE(g->getTheState(), int(DialogGraph::CatchUpRunning));
            // Ten watchdog ticks end the catch-up, which then hands over to the calendar page.
            for (int i = 0; i < 10; ++i)
                QMetaObject::invokeMethod(g, "FtpTimingOut");
            QCOMPARE(g->getTheState(), int(DialogGraph::CalendarPage));
            QVERIFY(applyButton(g)->isEnabled());
            return;
        }
        QCOMPARE(g->getTheState(), page); // the page shown stays, and its buttons work
        QVERIFY(calendar->isHidden());
        QMetaObject::invokeMethod(g, "on_pushButtonCalendar_clicked");
        QCOMPARE(g->getTheState(), int(DialogGraph::CalendarPage));
        QVERIFY(!calendar->isHidden());
        // With the variable set, a picture of the calendar is saved; it has no influence on the
        // result. The page number in the name keeps the two rows that get here apart.
        const QString shots = qEnvironmentVariable("KDC_SCREENSHOT_DIR");
        if (!shots.isEmpty())
            g->grab().save(QDir(shots).filePath(QStringLiteral("graph-calendar-again-%1.png").arg(page)));
        apply(g);
        QCOMPARE(g->getTheState(), int(DialogGraph::ButtonsPage));
    }

    void closeTellsTheOwner()
    {
        // The browser is deleted some time after the click. QPointer turns null at that moment,
        // whereas a plain pointer would dangle, and the event loop has to run until then.
        QPointer<DialogGraph> g = open(false);
        QMetaObject::invokeMethod(g, "on_pushButtonClose_clicked");
        QTRY_VERIFY_WITH_TIMEOUT(g.isNull(), 5000);
    }

    // ---- against a real FTP server ------------------------------------------

    // A past day that is not in the equipment folder is fetched and plotted.
    void fetchesAMissingDay()
    {
        const QDate day = QDate::currentDate().addDays(-4);
        const QByteArray served = dayLog(29, 40, 7.0);
        writeFile(servedLog(day), served);
        FtpServerProcess server;
        // Must come before open(), which needs the port of the started server.
        QVERIFY(server.start(m_served.path()));

        DialogGraph *g = open(true, server.port);
        showDay(g, day, {0});
        QTRY_VERIFY_WITH_TIMEOUT(plot(g) != nullptr, 15000);
        QCOMPARE(plot(g)->graph(0)->data()->size(), 40);
        QCOMPARE(plot(g)->graph(0)->data()->at(0)->value, 7.0);
        // The fetched file stays in the equipment folder, byte for byte as served, besides being
        // plotted.
        QCOMPARE(readFile(localLog(day)), served);
    }

    // The day is not on the server either: no plot, no file left behind.
    void missingOnTheServer()
    {
        const QDate day = QDate::currentDate().addDays(-4);
        FtpServerProcess server;
        QVERIFY(server.start(m_served.path()));
        DialogGraph *g = open(true, server.port);
        showDay(g, day, {0});
        const QString expected = QStringLiteral("No file for ") + QString::asprintf("%02d-%02d-%04d", day.day(), day.month(), day.year());
        QTRY_COMPARE_WITH_TIMEOUT(state(g), expected, 15000);
        QVERIFY(!QFile::exists(localLog(day)));
        QDir folder(storagePath() + folderName());
        // Checks the whole folder and not just the log's own name, so a leftover partial download
        // under another name is found too.
        QCOMPARE(folder.entryList(QDir::Files), QStringList());
    }

    // A server whose download never ends: the fetch stops at the day log's
    // bound, and nothing of it stays.
    void endlessDownloadStopsAtItsBound()
    {
        const QDate day = QDate::currentDate().addDays(-4);
        FakeFtpServer server;
        // Without a size the client cannot refuse the download beforehand; it has to count what
        // arrives.
        server.replies["SIZE"] = "550 Could not get file size\r\n";
        server.endlessRetr = true;
        DialogGraph *g = open(true, server.port());
        showDay(g, day, {0});
        const QString expected = QStringLiteral("No file for ") + QString::asprintf("%02d-%02d-%04d", day.day(), day.month(), day.year());
        QTRY_COMPARE_WITH_TIMEOUT(state(g), expected, 15000);
        // The lower bound shows that data really flowed before the stop. The upper one is generous
        // because the server also counts bytes that still lie in socket buffers.
        QVERIFY(server.endlessSent > 4 * 1024 * 1024 && server.endlessSent < 64 * 1024 * 1024);
        QVERIFY(!plot(g));
        // Waits, since the partial file may disappear a little after the state text has changed.
        QTRY_COMPARE_WITH_TIMEOUT(QDir(storagePath() + folderName()).entryList(QDir::Files), QStringList(), 5000);
    }

    // Nobody listens: three retries, then the client is given up.
    void unreachableServer()
    {
        const QDate day = QDate::currentDate().addDays(-4);
        DialogGraph *g = open(true, closedPort());
        showDay(g, day, {0});
        // Giving up shows in the removal of the QFtp child, which comes after the retries and
        // therefore has to be waited for.
        QTRY_VERIFY_WITH_TIMEOUT(g->findChild<QFtp *>() == nullptr, 15000);
        QVERIFY(!plot(g));
        QCOMPARE(state(g), QStringLiteral("Not connected."));
    }

    // Missing days since the last synchronisation are fetched on one
    // connection; a day the server lacks is skipped, and the local copy of a
    // day that fails keeps its content. The panel learns the new date.
    void catchUp()
    {
        const QDate today = QDate::currentDate();
        // Each log has its own base value, so a file that ends up under the wrong day is noticed
        // when the contents are compared.
        const QByteArray d1 = dayLog(29, 12, 1.0), d3 = dayLog(29, 12, 3.0);
        writeFile(servedLog(today.addDays(-1)), d1);
        writeFile(servedLog(today.addDays(-3)), d3);
        // day -2 is not served, but an older copy of it is here
        const QByteArray kept = dayLog(29, 5, 2.0);
        writeFile(localLog(today.addDays(-2)), kept);
        // day -4 is before the last synchronisation and must not be asked for
        writeFile(servedLog(today.addDays(-4)), dayLog(29, 3, 4.0));
        FtpServerProcess server;
        QVERIFY(server.start(m_served.path()));

        // An old date on the panel, so that the change to today at the end can be seen.
        m_panel->setTheLastSync(QStringLiteral("2000-01-01"));
        // The day of the last synchronisation is itself fetched again: with day -3 as the date,
        // the log of day -3 is expected below.
        DialogGraph *g = open(true, server.port, false, isoDate(today.addDays(-3)));
        tick(g);
        QCOMPARE(g->getTheState(), int(DialogGraph::CatchUpRunning));
        QVERIFY(!applyButton(g)->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(g->getTheState(), int(DialogGraph::CalendarPage), 20000);
        // Reached although day -2 could not be fetched; a missing day does not make the catch-up
        // fail.
        QCOMPARE(state(g), QStringLiteral("In Sync."));
        QVERIFY(applyButton(g)->isEnabled());
        QCOMPARE(readFile(localLog(today.addDays(-1))), d1);
        QCOMPARE(readFile(localLog(today.addDays(-3))), d3);
        QCOMPARE(readFile(localLog(today.addDays(-2))), kept);
        QVERIFY(!QFile::exists(localLog(today.addDays(-4))));
        QCOMPARE(m_panel->getTheLastSync(), isoDate(today));
    }

    // A link planted at a day log's name in the equipment folder: the
    // catch-up puts the fetched day in its place and writes nothing through
    // it, whether it points at a file outside the folder or at nothing.
    void catchUpNeverWritesThroughALink_data()
    {
        QTest::addColumn<bool>("dangling");
        QTest::newRow("link to a file outside") << false;
        QTest::newRow("dangling link") << true;
    }

    void catchUpNeverWritesThroughALink()
    {
        QFETCH(bool, dangling);
        const QDate yesterday = QDate::currentDate().addDays(-1);
        const QByteArray served = dayLog(29, 12, 1.0);
        writeFile(servedLog(yesterday), served);
        QTemporaryDir outside;
        const QString precious = outside.path() + QStringLiteral("/precious");
        writeFile(precious, "not a day log");
        // Both cases point into `outside`. Writing through the link would change "precious" in one
        // case and create "missing" in the other.
        const QString pointed = dangling ? outside.path() + QStringLiteral("/missing") : precious;
        // The first argument is the target, the second the link's own path. The equipment folder
        // must exist already, which init() sees to.
        QVERIFY(QFile::link(pointed, localLog(yesterday)));
        FtpServerProcess server;
        QVERIFY(server.start(m_served.path()));

        DialogGraph *g = open(true, server.port, false, isoDate(yesterday));
        tick(g);
        QCOMPARE(g->getTheState(), int(DialogGraph::CatchUpRunning));
        QTRY_COMPARE_WITH_TIMEOUT(g->getTheState(), int(DialogGraph::CalendarPage), 20000);
        QCOMPARE(state(g), QStringLiteral("In Sync."));
        const QFileInfo local(localLog(yesterday));
        // Both checks are needed: isFile() follows links and would also be true for a link to a
        // regular file.
        QVERIFY(!local.isSymLink() && local.isFile());
        QCOMPARE(readFile(localLog(yesterday)), served);
        QCOMPARE(readFile(precious), QByteArray("not a day log"));
        // Lists the folder with system entries, which include broken links, so anything new beside
        // "precious" shows up.
        QCOMPARE(QDir(outside.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("precious")});
    }

    // The server goes away: the catch-up stops and the date stays.
    void catchUpWithoutServer()
    {
        m_panel->setTheLastSync(QStringLiteral("2000-01-01"));
        // The connection is refused, so the days since the last synchronisation stay unfetched.
        // The panel must keep its date, or they would not be asked for next time.
        DialogGraph *g = open(true, closedPort(), false, isoDate(QDate::currentDate().addDays(-2)));
        tick(g);
        QCOMPARE(g->getTheState(), int(DialogGraph::CatchUpRunning));
        QTRY_COMPARE_WITH_TIMEOUT(g->getTheState(), int(DialogGraph::CalendarPage), 15000);
        QVERIFY(applyButton(g)->isEnabled());
        QCOMPARE(m_panel->getTheLastSync(), QStringLiteral("2000-01-01"));
    }

    // Ten watchdog ticks without a login end the catch-up.
    void catchUpWatchdog()
    {
        QTcpServer silent; // accepts, never greets
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        DialogGraph *g = open(true, silent.serverPort(), false, isoDate(QDate::currentDate().addDays(-2)));
        tick(g);
        QCOMPARE(g->getTheState(), int(DialogGraph::CatchUpRunning));
        // Nine ticks must leave the catch-up running and the tenth ends it. Calling the slot
        // directly spares the test the real waiting time.
        for (int i = 0; i < 9; ++i)
            QMetaObject::invokeMethod(g, "FtpTimingOut");
        QCOMPARE(g->getTheState(), int(DialogGraph::CatchUpRunning));
        QMetaObject::invokeMethod(g, "FtpTimingOut");
        QCOMPARE(g->getTheState(), int(DialogGraph::CalendarPage));
        QCOMPARE(state(g), QStringLiteral("Ftp TIMEOUT"));
        QVERIFY(applyButton(g)->isEnabled());
        // from now on the browser reads only what is here
        QCOMPARE(g->FtpGetForDate(QDate::currentDate().addDays(-5)), 0);
    }

    // A second check while a catch-up runs does not start another one.
    void lastSyncDuringCatchUp()
    {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        DialogGraph *g = open(true, silent.serverPort(), false, isoDate(QDate::currentDate().addDays(-2)));
        tick(g);
        QCOMPARE(g->getTheState(), int(DialogGraph::CatchUpRunning));
        // An older date would call for more days, so a check that ignored the running catch-up
        // would open a second connection.
        g->setTheLastSync(isoDate(QDate::currentDate().addDays(-5)));
        tick(g);
        QCOMPARE(g->getTheState(), int(DialogGraph::CatchUpRunning));
        // The state alone would look the same with two transfers, so the FTP clients are counted.
        QCOMPARE(g->findChildren<QFtp *>().size(), 1);
    }
};

// The class with Q_OBJECT stands in this source file and not in a header, so its moc file has to
// be included after it; without that the meta-object would be missing at link time.
KDC_TEST_MAIN(TestDialogGraph)
#include "tst_dialoggraph.moc"

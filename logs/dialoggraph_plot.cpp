// The graph browser's plot of one day: the chosen series over 05:00 to 22:00,
// the first group against the left axis, the second against the right.

#include "logs/dialoggraph.h"
#include "plant/logcategories.h"
#include "ui_dialoggraph.h"

#include <QDebug>

#include <qcustomplot.h>

#include "logs/dayaxis.h"

namespace {

// Unit texts of the day-log columns; they also name the curves.
const char *const Units[DayLogFile::ColumnsStandard] = {
    "KW", "V",  "V",  "V",  "A",  "A",  "A",  "--", "V",  "A",  "Hz", "KW", "KW", "KW", "KWh",
    "P1", "P2", "P3", "P4", "°C", "°C", "°C", "°C", "°C", "°C", "%",  "%",  "%",  "°C"};
// Indexed by log column like the table above, for a day log loaded with theInvIsIxo set. The text
// is UTF-8 (the degree sign), so curveName converts it with fromUtf8.
const char *const UnitsIxo[DayLogFile::ColumnsIxo] = {
    "KW", "Var", "KVA", "-", "°C", "KWh", "Hz", "W", "W", "W", "Var", "Var", "Var", "V", "V",
    "V",  "I",   "I",   "I", "V",  "V",   "V",  "I", "I", "I", "",    "",    "",    "",  ""};

const double TwoHours = 7200.0;

// Letter of a phase column inside its group of three, or a blank.
QString phaseSuffix(int column, std::initializer_list<int> groups)
{
    // Column 5 with groups {1, 4, 25} fails the group at 1 (5 is not below 4) and matches the one
    // at 4, giving index 1, the letter s.
    for (int first : groups)
        if (column >= first && column < first + 3)
            return QString(QLatin1Char("rst"[column - first]));
    // The blank still becomes part of the name, so an ungrouped power column is called "KW " with
    // a trailing space.
    return QStringLiteral(" ");
}

void setUpTimeAxis(QCPAxis *axis, double from, double to)
{
    DayAxis::setUp(axis, from, to, TwoHours);
    // Ticks at whole multiples of two hours of the axis value.
    if (auto ticker = axis->ticker().dynamicCast<QCPAxisTickerDateTime>())
        ticker->setTickOrigin(0.0);
}

} // namespace

// Drops the loaded columns; theTimePoints keeps its size until the next LoadData resizes it.
void DialogGraph::DeallocValueVectors()
{
    theDayLog.clear();
}

QString DialogGraph::localPathOf(const QString &fileName) const
{
    return DayLogFile::localPath(theStoragePath, theIp, thePort, thePlant, fileName);
}

void DialogGraph::LoadData()
{
    const QString path = localPathOf(theFileName);
    qCDebug(lcGraph) << "File is:" << path;
    theDayLog.load(path, theInvIsIxo);
    // Each point at the time its line carries, on the axis's day.
    const double midnight = DayAxis::key(QDate::currentDate(), QTime(0, 0));
    const QVector<double> &minutes = theDayLog.minutes();
    // One time per log line, so that index i here belongs to sample i of every column; addCurve
    // passes both vectors to the graph side by side.
    theTimePoints.resize(minutes.size());
    // Minutes of the day become seconds on the axis: a line at minute 330 lands 19800 s after
    // midnight, at 05:30.
    for (int i = 0; i < minutes.size(); ++i)
        theTimePoints[i] = midnight + 60.0 * minutes.at(i);
}

// Builds the text used for both the legend entry and the axis label. A column outside the table of
// the current log type gives an empty string, checked before the table is indexed.
QString DialogGraph::curveName(int column) const
{
    if (theInvIsIxo) {
        if (column < 0 || column >= DayLogFile::ColumnsIxo)
            return QString();
        return QString::fromUtf8(UnitsIxo[column]) + phaseSuffix(column, {13, 16});
    }
    if (column < 0 || column >= DayLogFile::ColumnsStandard)
        return QString();
    // The four probe columns take their names from theProbeLabels instead of the table: column 16
    // uses label 1.
    if (column >= 15 && column <= 18)
        return theProbeLabels[column - 15];
    return QString::fromUtf8(Units[column]) + phaseSuffix(column, {1, 4, 25});
}

// count is both the length so far and the next free slot. Once the list is full, further columns
// are dropped without notice, so count never passes MaxColumnList.
void DialogGraph::AddColumnToPlot(int &count, int column)
{
    if (count < MaxColumnList)
        theColumnList[count++] = column;
}

// Expands the chosen buttons, in button order, into a flat column list and returns its length. The
// columns of one button stay adjacent, which PlotGraph needs to find where the second group
// begins: buttons for columns 1 and 10 give 1, 2, 3, 10.
int DialogGraph::PrepareGraphsToPlotVector()
{
    qCDebug(lcGraph, "MODULI = %d", theModules);
    int k = 0;
    auto add = [&](int column) { AddColumnToPlot(k, column); };
    for (int b = 0; b < SeriesButtons; ++b) {
        if (!theChosen[b])
            continue;
        const int c = theButtonColumn[b];
        switch (c) {
        case 0: case 7: case 8: case 9: case 10: case 14: case 15: case 16: case 17: case 18: case 28:
            add(c);
            break;
        case 1: case 4: case 25:
            add(c);
            add(c + 1);
            add(c + 2);
            break;
        case 19:
            // With one module the group is column 20 alone, not 19; FirstGraphChosen therefore
            // accepts either as the start of a temperature group.
            if (theModules == 1) {
                add(20);
            } else {
                // Three modules use columns 19 to 21, any other number above or below uses 19 to
                // 24. FirstGraphChosen repeats this choice as 3 or 6 curves, and the two must
                // change together.
                const int last = theModules == 3 ? 21 : 24;
                for (int col = 19; col <= last; ++col)
                    add(col);
            }
            break;
        default:
            break;
        }
    }
    theColumnListLength = k;
    return k;
}

int DialogGraph::PrepareGraphsToPlotVector_Ixo(bool *twoSeriesGroup)
{
    int k = 0;
    auto add = [&](int column) { AddColumnToPlot(k, column); };
    for (int b = 0; b < SeriesButtons; ++b) {
        if (!theChosen[b])
            continue;
        const int c = theButtonColumnIxo[b];
        if (c >= 0 && c <= 6) {
            add(c);
        } else if (c == 7 || c == 10 || c == 13 || c == 16) {
            add(c);
            add(c + 1);
            add(c + 2);
        } else if (c == 19 || c == 22) {
            // These groups add two columns each, 19 and 20 or 22 and 23, matching the count of 2
            // in FirstGraphChosen_Ixo.
            add(c);
            add(c + 1);
            // The flag is optional and is set but never cleared here, so the caller initialises it
            // to false.
            if (twoSeriesGroup)
                *twoSeriesGroup = true;
        }
    }
    theColumnListLength = k;
    return k;
}

// Tells how many leading entries of theColumnList belong to the first group. A column outside the
// known range leaves count as the caller set it.
void DialogGraph::FirstGraphChosen(int *count) const
{
    const int c = theColumnList[0];
    if (c == 1 || c == 4 || c == 25)
        *count = 3;
    else if (c == 19 || c == 20)
        // as many curves as the temperature group holds (1, 3 or 6)
        *count = theModules == 1 ? 1 : theModules == 3 ? 3 : 6;
    else if (c >= 0 && c < DayLogFile::ColumnsStandard)
        *count = 1;
}

void DialogGraph::FirstGraphChosen_Ixo(int *count) const
{
    const int c = theColumnList[0];
    if (c == 7 || c == 10 || c == 13 || c == 16)
        *count = 3;
    else if (c == 19 || c == 22)
        *count = 2;
    else if (c >= 0 && c < DayLogFile::ColumnsIxo)
        *count = 1;
}

void DialogGraph::setValueRange(bool rightAxis, double lower, double upper)
{
    QCPAxis *axis = rightAxis ? thePlot->yAxis2 : thePlot->yAxis;
    // Handed over as computed; the plot keeps its range for an empty one.
    axis->setRange(lower, upper);
}

void DialogGraph::addCurve(int entry, bool rightAxis)
{
    const int col = theColumnList[entry];
    QCPAxis *valueAxis = rightAxis ? thePlot->yAxis2 : thePlot->yAxis;
    QCPGraph *graph = thePlot->addGraph(thePlot->xAxis, valueAxis);
    const QString name = curveName(col);
    // Each curve overwrites the label, so an axis ends up named after the last curve drawn on it.
    valueAxis->setLabel(name);
    valueAxis->setVisible(true);
    // The index runs on from the left axis to the right, so the second group does not start again
    // at the first colour; the modulo wraps it when curves outnumber colours. The palette must not
    // be empty.
    graph->setPen(QPen(theColours.value(theColourIndex % theColours.size())));
    graph->data()->clear();
    graph->setData(theTimePoints, theDayLog.column(col));
    graph->setLineStyle(QCPGraph::lsLine);
    graph->setName(name);
    theLastGraph = graph;
    ++theColourIndex;
}

// The range comes from column c alone, the first of its group. Voltages get a margin at both ends:
// 220 to 240 becomes 198 to 264. Frequency and temperature have fixed ranges, and the rest start
// at zero.
void DialogGraph::setStandardRange(bool rightAxis, int c)
{
    if (c == 10)
        setValueRange(rightAxis, 45.0, 55.0);
    else if (c >= 1 && c <= 3)
        setValueRange(rightAxis, theDayLog.minimum(c) * 0.9, theDayLog.maximum(c) * 1.1);
    else if (c >= 19 && c <= 24)
        setValueRange(rightAxis, -20.0, 100.0);
    else
        setValueRange(rightAxis, 0.0, theDayLog.maximum(c) * 1.1);
}

void DialogGraph::drawEntries(int from, int to, bool rightAxis)
{
    // The second bound matters when AddColumnToPlot cut the list short: a group of 3 may then have
    // fewer entries left.
    for (int i = from; i < to && i < theColumnListLength; ++i)
        addCurve(i, rightAxis);
}

void DialogGraph::PlotSingleSeries(int column, int count)
{
    setStandardRange(false, column);
    drawEntries(0, count, false);
}

void DialogGraph::PlotSingleSeries_Ixo(int column, int count)
{
    const int c = column;
    if (c == 6) {
        setValueRange(false, 45.0, 55.0);
    } else if (c == 7 || c == 10 || c == 13 || c == 16 || c == 19 || c == 22) {
        // Takes the lowest and highest value over three columns, for c == 7 columns 7, 8 and 9,
        // with no margin added. Unlike the branch below, the lower end may be negative.
        double lower = DayLogFile::NoMinimum;
        double upper = DayLogFile::NoMaximum;
        for (int k = c; k < c + 3; ++k) {
            lower = qMin(lower, theDayLog.minimum(k));
            upper = qMax(upper, theDayLog.maximum(k));
        }
        setValueRange(false, lower, upper);
    } else {
        setValueRange(false, 0.0, theDayLog.maximum(c) * 1.1);
    }
    drawEntries(0, count, false);
}

// Everything from entry "from" to the end goes on the right axis, a third or later group included,
// scaled by the first column of the second group.
void DialogGraph::PlotMultipleSeries(int total, int column, int from)
{
    setStandardRange(true, column);
    drawEntries(from, total, true);
}

void DialogGraph::PlotMultipleSeries_Ixo(int total, int column, int from)
{
    const int c = column;
    if (c == 6)
        setValueRange(true, 45.0, 55.0);
    else if (c >= 13 && c <= 15)
        setValueRange(true, theDayLog.minimum(c) * 0.9, theDayLog.maximum(c) * 1.1);
    else
        setValueRange(true, 0.0, theDayLog.maximum(c) * 1.1);
    drawEntries(from, total, true);
}

void DialogGraph::PlotGraph()
{
    ui->labelState->setText(tr("Displaying data (") + theDateText + QLatin1Char(')'));
    // The plot is created once, as a child of the dialog, and reused by later calls.
    if (!thePlot) {
        thePlot = new QCustomPlot(this);
        thePlot->setObjectName(QStringLiteral("MyPlot"));
        thePlot->setGeometry(56, 140, 491, 291);
        thePlot->raise();
    }

    QCPAxis *x = thePlot->xAxis;
    x->setLabel(QStringLiteral("time"));
    x->setTickLength(0, 5);
    x->setSubTickLength(0, 1);
    thePlot->yAxis->setSubTickLength(0, 1);
    setUpTimeAxis(x, theAxisStart, theAxisEnd);
    setUpTimeAxis(thePlot->xAxis2, theAxisStart, theAxisEnd);
    thePlot->xAxis2->setVisible(false);

    // Figures without a group separator ("20000", not "20,000", which reads
    // as 20 where the comma is the decimal point), whatever the locale.
    thePlot->setLocale(QLocale::c());

    thePlot->legend->setVisible(true);
    QFont legendFont = font();
    legendFont.setPixelSize(11);
    thePlot->legend->setFont(legendFont);
    thePlot->legend->setBrush(QBrush(QColor(255, 255, 255, 230)));
    // Element 0 of the inset layout is the legend, which QCustomPlot places there by default.
    thePlot->axisRect(0)->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignLeft);

    x->setVisible(true);
    ShowHidePlusMinusButtons(true);

    // Must come before the Plot calls below: their ranges and curves are read from theDayLog and
    // theTimePoints.
    LoadData();
    STATE = GraphPage;
    theShownPage = GraphPage;
    for (int i = 0; i < SeriesButtons; ++i) {
        theButtons[i]->hide();
        theTicks[i]->hide();
    }

    bool twoSeriesGroup = false;
    const int k = theInvIsIxo ? PrepareGraphsToPlotVector_Ixo(&twoSeriesGroup) : PrepareGraphsToPlotVector();
    theColourIndex = 0;
    qCDebug(lcGraph, "PLOT WITH k = %d", k);

    // Stays 1 when the functions below do not recognise the column.
    int first = 1;
    if (theInvIsIxo)
        FirstGraphChosen_Ixo(&first);
    else
        FirstGraphChosen(&first);

    // Done before the value ranges are set; after them it would replace the fixed and padded
    // ranges with the bare extent of the data.
    thePlot->rescaleAxes(true);
    const int c = theColumnList[0];
    if (theInvIsIxo)
        PlotSingleSeries_Ixo(c, first);
    else
        PlotSingleSeries(c, first);
    // Entries beyond the first group exist. With the list 1, 2, 3, 10, first is 3 and k is 4, so
    // entry 3, column 10, opens the right axis.
    if (k > first) {
        const int second = theColumnList[first];
        if (theInvIsIxo)
            PlotMultipleSeries_Ixo(k, second, first);
        else
            PlotMultipleSeries(k, second, first);
    }

    thePlot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom | QCP::iSelectPlottables);
    thePlot->replot();
    thePlot->show();
}

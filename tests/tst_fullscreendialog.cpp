// The full-screen plant view: figure texts, geometry and the day curve.

#include <QLabel>
#include <QPushButton>

#include <qcustomplot.h>

#include "logs/dayaxis.h"
#include "plant/fullscreendialog.h"
#include "plant/planttotals.h"
#include "testmain.h"

namespace {

// The value labels in the order the view makes them.
enum LabelIndex { Power = 3, Percent, Energy, Total, Trees = 10, Oil, Co2 };

// Finds a label by its place among the view's direct QLabel children, so labels nested deeper,
// inside the plot for instance, do not shift the count. The places follow the order in which the
// view creates its labels; a label added in between moves the indices behind it, and LabelIndex
// must follow. An index past the end gives nullptr, which the tests would dereference.
QLabel *label(const FullScreenDialog &view, int index)
{
    return view.findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly).value(index);
}

// The plot is looked up by object name and is null until the view has been handed a plant curve,
// so a test must feed one before it uses the result.
QCustomPlot *plot(const FullScreenDialog &view)
{
    return view.findChild<QCustomPlot *>(QStringLiteral("MyPlot"));
}

// Returns nullptr when no graph has the name. The probe test relies on this to show that the probe
// graph is gone.
QCPGraph *graphNamed(QCustomPlot *p, const QString &name)
{
    for (int i = 0; i < p->graphCount(); ++i)
        if (p->graph(i)->name() == name)
            return p->graph(i);
    return nullptr;
}

// The parentheses matter: curve(204, 1) is 204 points of value 1, whereas braces could be taken as
// a list of two values.
QVector<double> curve(int points, double value)
{
    return QVector<double>(points, value);
}

// The pixel values in geometryFullHd hold for this size only.
const QRect FullHd(0, 0, 1920, 1080);

// Hands the view a day's plant curve of a constant power and a probe curve,
// as the main window does.
void feedWithProbe(FullScreenDialog &view, double probe, unsigned short probeMax, const QString &probeLabel,
                   double power, double nominal)
{
    // The plant curve goes last because that call draws the plot: it uses the time axis and the
    // probe curve handed over before it. A plant curve without a probe hand-over before it takes
    // the probe curve away.
    view.setTheMiniPlotDataX(curve(204, 0));
    view.setTheMiniPlotDataYExtra(curve(204, probe));
    view.setTheProbeMax(probeMax);
    view.setTheProbeLabel(probeLabel);
    view.setTheMiniPlotDataY(curve(204, power), nominal);
}

} // namespace

// Each test builds its own view on the stack, so no figure or curve carries over from one test to
// the next.
class TestFullScreenDialog : public QObject
{
    Q_OBJECT

private slots:
    void waitsForFigures()
    {
        FullScreenDialog view(nullptr, FullHd);
        for (int i : {Power, Percent, Energy, Total})
            QCOMPARE(label(view, i)->text(), QStringLiteral("Wait..."));
        for (int i : {Trees, Oil, Co2})
            QCOMPARE(label(view, i)->text(), QStringLiteral("= Wait..."));
        // The plot does not exist before the first curve, so code that looks it up early has to
        // expect null.
        QVERIFY(!plot(view));
    }

    void powerFigures_data()
    {
        QTest::addColumn<double>("power");
        QTest::addColumn<double>("percent");
        QTest::addColumn<double>("day");
        QTest::addColumn<double>("month");
        QTest::addColumn<QString>("powerText");
        QTest::addColumn<QString>("percentText");
        QTest::addColumn<QString>("energyText");

        // Below 100 kW the power has two decimals. The month in brackets includes today: 400.0 +
        // 12.3 = 412.3 kWh.
        QTest::newRow("just below 100 kW") << 99.99 << 51.23 << 12.3 << 400.0 << "99.99 kW" << "51.2 %"
                                           << "12.3 kWh (412.3 kWh this month)";
        // From exactly 100 kW on, the power has one decimal.
        QTest::newRow("100 kW") << 100.0 << 100.0 << 0.0 << 0.0 << "100.0 kW" << "100.0 %"
                                << "0.0 kWh (0.0 kWh this month)";
        QTest::newRow("no power") << 0.0 << 0.0 << 0.0 << 7.0 << "0.00 kW" << "0.0 %"
                                  << "0.0 kWh (7.0 kWh this month)";
        // A percentage that is not a finite number shows as dashes, while the power and energy
        // texts stay as usual.
        QTest::newRow("no maximum output known") << 5.0 << qQNaN() << 1.0 << 1.0 << "5.00 kW" << "--- %"
                                                 << "1.0 kWh (2.0 kWh this month)";
        QTest::newRow("infinite per cent") << 5.0 << qInf() << 1.0 << 1.0 << "5.00 kW" << "--- %"
                                           << "1.0 kWh (2.0 kWh this month)";
    }

    void powerFigures()
    {
        QFETCH(double, power);
        QFETCH(double, percent);
        QFETCH(double, day);
        QFETCH(double, month);
        FullScreenDialog view(nullptr, FullHd);
        // Month, per cent and day come before the power, the same order in which the totals pass
        // feeds the view.
        view.setTheMonthlyEnergyValue(month);
        view.setThePlantKPVAC(percent);
        view.setThePlantDailyEnergy(day);
        view.setThePlantPowerValue(power);
        QTEST(label(view, Power)->text(), "powerText");
        QTEST(label(view, Percent)->text(), "percentText");
        QTEST(label(view, Energy)->text(), "energyText");
        // a second power value without a fresh month does not add today twice
        view.setThePlantPowerValue(power);
        QTEST(label(view, Energy)->text(), "energyText");
    }

    void savings_data()
    {
        QTest::addColumn<double>("total");
        QTest::addColumn<QString>("totalText");
        QTest::addColumn<QString>("trees");
        QTest::addColumn<QString>("oil");
        QTest::addColumn<QString>("co2");

        // The CO2 figure is the energy times 0.65 kg: 1000 kWh give 650.0 kg, and 2000 kWh in the
        // next row give 1300 kg, shown as 1.3 t.
        QTest::newRow("1000 kWh") << 1000.0 << "Total Plant Energy: 1000.0 kWh" << "= 4" << "= 0.6" << "= 650.0 kg";
        QTest::newRow("2000 kWh") << 2000.0 << "Total Plant Energy: 2000.0 kWh" << "= 9" << "= 1.2" << "= 1.3 t";
        // The total is computed so that its CO2 lands on 1000 kg. The unit changes only above that
        // value, so this row still reads in kilograms.
        QTest::newRow("CO2 exactly one tonne") << 1000.0 / 0.65 << "Total Plant Energy: 1538.5 kWh" << "= 7"
                                               << "= 0.9" << "= 1000.0 kg";
        // 1540 x 0.65 = 1001 kg, just past the limit, which rounds to 1.0 t.
        QTest::newRow("CO2 just over a tonne") << 1540.0 << "Total Plant Energy: 1540.0 kWh" << "= 7" << "= 0.9"
                                               << "= 1.0 t";
        QTest::newRow("nothing yet") << 0.0 << "Total Plant Energy: 0.0 kWh" << "= 0" << "= 0.0" << "= 0.0 kg";
    }

    void savings()
    {
        QFETCH(double, total);
        FullScreenDialog view(nullptr, FullHd);
        // One call sets the total and the three savings figures derived from it.
        view.setTheTotalPlantEnergyValue(total);
        QTEST(label(view, Total)->text(), "totalText");
        QTEST(label(view, Trees)->text(), "trees");
        QTEST(label(view, Oil)->text(), "oil");
        QTEST(label(view, Co2)->text(), "co2");
    }

    void geometryFullHd()
    {
        FullScreenDialog view(nullptr, FullHd);
        QCOMPARE(label(view, Power)->geometry(), QRect(96, 2, 1476, 180));
        QCOMPARE(label(view, Power)->font().pixelSize(), 160);
        QCOMPARE(label(view, Energy)->geometry(), QRect(96, 385, 1800, 180));
        QCOMPARE(label(view, Energy)->font().pixelSize(), 48);
        // The button ends at 1900 and 1060, which leaves 20 px to the right and bottom edges.
        QCOMPARE(view.findChild<QPushButton *>(QStringLiteral("ButtonExit"))->geometry(),
                 QRect(1860, 1020, 40, 40));
        // the earth below the total energy line (48 px text at 440), the sun
        // above the figure rows (at 216)
        QCOMPARE(view.findChild<QLabel *>(QStringLiteral("theBackEarth"))->geometry(), QRect(0, 505, 575, 575));
        // The sun ends at y = 208, 8 px above the figure rows.
        QCOMPARE(view.findChild<QLabel *>(QStringLiteral("theBackSun"))->geometry(), QRect(1620, 0, 208, 208));
        // The plot has to be made by a curve before its geometry can be checked.
        view.setTheMiniPlotDataX(curve(204, 0));
        view.setTheMiniPlotDataY(curve(204, 1), 10000);
        QCOMPARE(plot(view)->geometry(), QRect(768, 594, 1066, 415));
    }

    void exitHides()
    {
        FullScreenDialog view(nullptr, FullHd);
        // A widget that was never shown is not visible either, so without this step the last check
        // would prove nothing.
        view.show();
        QVERIFY(view.isVisible());
        view.findChild<QPushButton *>(QStringLiteral("ButtonExit"))->click();
        QVERIFY(!view.isVisible());
    }

    void curveAndAxes()
    {
        FullScreenDialog view(nullptr, FullHd);
        view.show();
        // the hours the panels hand are replaced by five-minute steps from 05:00
        QVector<double> hours;
        // These hours run from 5.0 to 22.0 in 203 steps of about 5.02 minutes, slightly off the
        // five-minute grid, so the key checks below can tell whether the view used them.
        for (int i = 0; i < 204; ++i)
            hours << 5.0 + i * 17.0 / 203;
        view.setTheMiniPlotDataX(hours);
        view.setTheMiniPlotDataY(curve(204, 3.5), 20000);

        QCustomPlot *p = plot(view);
        QVERIFY(p);
        QCPGraph *main = graphNamed(p, QStringLiteral("Graph"));
        QVERIFY(main);
        QCOMPARE(p->graphCount(), 1);
        QCOMPARE(main->data()->size(), 204);
        const double t0 = DayAxis::key(QDate::currentDate(), QTime(5, 0));
        QCOMPARE(main->data()->at(0)->key, t0);
        // The last of the 204 points lies 203 x 300 = 60900 s after 05:00, at 21:55.
        QCOMPARE(main->data()->at(203)->key, t0 + 203 * 300.0);
        QCOMPARE(main->data()->at(100)->value, 3.5);
        QCOMPARE(p->xAxis->range().lower, t0);
        // The axis spans 61200 s, 17 hours, and so ends at 22:00, one step after the last point.
        QCOMPARE(p->xAxis->range().upper, t0 + 61200);
        // The nominal power comes in watts and the axis is in kilowatts with a tenth of headroom:
        // 20000 W give 20 x 1.1 = 22.0.
        QCOMPARE(p->yAxis->range().upper, 22.0);
        QVERIFY(!p->yAxis2->visible());
        // room for the "22:00" label at the right end, also without a probe axis
        const int half = QFontMetrics(p->xAxis->tickLabelFont()).horizontalAdvance(QStringLiteral("22:00")) / 2;
        // The last label is centred on the right end of the axis, so half of its width sticks out
        // beyond the axis rectangle.
        QVERIFY(p->axisRect()->rect().right() + half < p->width());

        // a plant curve longer than the time axis keeps the shorter length
        view.setTheMiniPlotDataX(curve(100, 0));
        // 100 times against 204 values: the surplus values are dropped.
        view.setTheMiniPlotDataY(curve(204, 1), 20000);
        // The graph is looked up again because the pointer from before need not outlive the
        // update. The count of 1 shows that the curve was replaced and not added.
        QCOMPARE(graphNamed(p, QStringLiteral("Graph"))->data()->size(), 100);
        QCOMPARE(p->graphCount(), 1);
    }

    // The plot's tick and axis labels grow with the screen as the big
    // figures do, and the last hour's label still fits at the right end.
    void plotTextsFollowTheScreen_data()
    {
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<int>("tickPixels");
        QTest::addColumn<int>("labelPixels");
        QTest::newRow("1920 x 1200") << QRect(0, 0, 1920, 1200) << 20 << 24;
        // The sizes go by the width: 1280 is two thirds of 1920, so 20 and 24 px become 13 (from
        // 13.3) and 16. The height ratio would give other values.
        QTest::newRow("1280 x 1024") << QRect(0, 0, 1280, 1024) << 13 << 16;
        QTest::newRow("3840 x 2160") << QRect(0, 0, 3840, 2160) << 40 << 48;
    }
    void plotTextsFollowTheScreen()
    {
        QFETCH(QRect, screen);
        FullScreenDialog view(nullptr, screen);
        view.show();
        // The probe is fed too, so that the right axis is in use when its fonts are checked.
        feedWithProbe(view, 2, 100, QStringLiteral("Irraggiamento"), 1, 20000);
        QCustomPlot *p = plot(view);
        QVERIFY(p);
        for (QCPAxis *axis : {p->xAxis, p->yAxis, p->yAxis2}) {
            QTEST(axis->tickLabelFont().pixelSize(), "tickPixels");
            QTEST(axis->labelFont().pixelSize(), "labelPixels");
        }
        const int half = QFontMetrics(p->xAxis->tickLabelFont()).horizontalAdvance(QStringLiteral("22:00")) / 2;
        // The replot lays out the margins for the current fonts; the axis rectangle is read only
        // after it.
        p->replot();
        QVERIFY(p->axisRect()->rect().right() + half < p->width());
    }

    void nominalZeroKeepsRange()
    {
        FullScreenDialog view(nullptr, FullHd);
        view.setTheMiniPlotDataX(curve(204, 0));
        view.setTheMiniPlotDataY(curve(204, 1), 10000);
        QCustomPlot *p = plot(view);
        QCOMPARE(p->yAxis->range().upper, 11.0);
        // A nominal power of 0 would give an axis from 0 to 0, so the view keeps the last range,
        // here 11.0 from 10000 W.
        view.setTheMiniPlotDataY(curve(204, 1), 0);
        QCOMPARE(p->yAxis->range().lower, 0.0);
        QCOMPARE(p->yAxis->range().upper, 11.0);
    }

    void probeCurveComesAndGoes()
    {
        FullScreenDialog view(nullptr, FullHd);
        feedWithProbe(view, 40, 1000, QStringLiteral("Irradiance"), 2, 10000);

        QCustomPlot *p = plot(view);
        QCOMPARE(p->graphCount(), 2);
        QCPGraph *extra = graphNamed(p, QStringLiteral("Graphextra"));
        QVERIFY(extra);
        // The probe has its own scale on the right axis. Its top is the probe maximum plus a
        // tenth: 1000 gives 1100.
        QCOMPARE(extra->valueAxis(), p->yAxis2);
        QCOMPARE(extra->pen().color(), QColor(Qt::yellow));
        QCOMPARE(extra->data()->size(), 204);
        QVERIFY(p->yAxis2->visible());
        QCOMPARE(p->yAxis2->label(), QStringLiteral("Irradiance"));
        QCOMPARE(p->yAxis2->range().upper, 1100.0);
        QVERIFY(!p->xAxis2->visible());

        // the next update without a probe hand-over removes it
        view.setTheMiniPlotDataY(curve(204, 2), 10000);
        QCOMPARE(p->graphCount(), 1);
        QVERIFY(!graphNamed(p, QStringLiteral("Graphextra")));
        QVERIFY(!p->yAxis2->visible());
        QVERIFY(graphNamed(p, QStringLiteral("Graph")));
    }

    // The totals pass hands month, per cent and day before the power value.
    void fedByTotals()
    {
        // The daily energy is in tenths of a kWh (123 is 12.3 kWh), the monthly energy in whole
        // kWh and the power in watts. 5000 W is half of the nominal 10000 W.
        PanelFigures inverter;
        inverter.connected = true;
        inverter.nominalPower = 10000;
        inverter.kvpac = 100;
        inverter.power = 5000;
        inverter.dailyEnergy = 123;
        inverter.monthlyEnergy = 400;
        inverter.totalEnergy = 2000;
        PlantTotals totals;
        totals.add(inverter);

        FullScreenDialog view(nullptr, FullHd);
        totals.feed(view);
        QCOMPARE(label(view, Power)->text(), QStringLiteral("5.00 kW"));
        QCOMPARE(label(view, Percent)->text(), QStringLiteral("50.0 %"));
        QCOMPARE(label(view, Energy)->text(), QStringLiteral("12.3 kWh (412.3 kWh this month)"));
        QCOMPARE(label(view, Co2)->text(), QStringLiteral("= 1.3 t"));

        // Totals without any panel have no nominal power to relate to, so the percentage turns to
        // dashes while the power reads zero. Feeding the same view shows that the old figures are
        // replaced.
        PlantTotals none;
        none.feed(view);
        QCOMPARE(label(view, Percent)->text(), QStringLiteral("--- %"));
        QCOMPARE(label(view, Power)->text(), QStringLiteral("0.00 kW"));
    }
};

// The test class with Q_OBJECT is defined in this .cpp, so its moc output has to be included
// below, after the class.
KDC_TEST_MAIN(TestFullScreenDialog)
#include "tst_fullscreendialog.moc"

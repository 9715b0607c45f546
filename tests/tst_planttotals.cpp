// Plant sums over the panels and the text of the total line.

#include "planttotals.h"
#include "testmain.h"

namespace {

PanelFigures inverter(double powerW, double nominalW, int kvpac, qint64 dayTenths, double month, double total,
                      bool alarm = false, bool connected = true)
{
    PanelFigures f;
    f.connected = connected;
    f.power = powerW;
    f.nominalPower = nominalW;
    f.kvpac = kvpac;
    f.dailyEnergy = dayTenths;
    f.monthlyEnergy = month;
    f.totalEnergy = total;
    f.inAlarm = alarm;
    return f;
}

} // namespace

Q_DECLARE_METATYPE(QVector<PanelFigures>)

class TestPlantTotals : public QObject
{
    Q_OBJECT

private slots:
    void sums_data()
    {
        QTest::addColumn<QVector<PanelFigures>>("panels");
        QTest::addColumn<int>("equipments");
        QTest::addColumn<bool>("unconfigured");
        QTest::addColumn<QString>("line");
        QTest::addColumn<double>("nominal");
        QTest::addColumn<double>("dayTenths");
        QTest::addColumn<double>("percent");

        QTest::newRow("no panels") << QVector<PanelFigures>() << 0 << true << "No inverters. No alarms." << 0.0
                                   << 0.0 << qQNaN();
        QTest::newRow("none connected")
            << QVector<PanelFigures>{inverter(5000, 10000, 100, 10, 1, 1, true, false),
                                     inverter(7000, 10000, 100, 10, 1, 1, false, false)}
            << 2 << false << "Total power:   0.0 KW, 2 equipments. No alarms." << 0.0 << 0.0 << qQNaN();
        QTest::newRow("disconnected panel in alarm")
            << QVector<PanelFigures>{inverter(5000, 10000, 100, 10, 1, 1), inverter(0, 8000, 100, 0, 0, 0, true, false)}
            << 2 << false << "Total power:   5.0 KW, 2 equipments. No alarms." << 10000.0 << 10.0 << 50.0;
        // an excluded panel reports itself not connected; a string box is left out
        // by the caller but counted among the equipments
        QTest::newRow("excluded and string box counted only")
            << QVector<PanelFigures>{inverter(5000, 10000, 100, 123, 400, 1000), inverter(9000, 9000, 100, 9, 9, 9,
                                                                                            true, false)}
            << 3 << false << "Total power:   5.0 KW, 3 equipments. No alarms." << 10000.0 << 123.0 << 50.0;
        QTest::newRow("two connected, one in alarm")
            << QVector<PanelFigures>{inverter(5000, 10000, 100, 123, 400, 1000),
                                     inverter(12345, 20000, 90, 77, 100, 500, true)}
            << 2 << false << "Total power:  17.3 KW, 2 equipments. At least one equipment is in alarm." << 30000.0
            << 200.0 << 17345.0 * 10 / (10 * 100 + 20 * 90);
        QTest::newRow("unconfigured board seen")
            << QVector<PanelFigures>{inverter(123456, 200000, 100, 0, 0, 0)} << 1 << true
            << "Total power: 123.5 KW, 1 equipments. No alarms. [Unconfigured equip. present]" << 200000.0 << 0.0
            << 61.728;
        QTest::newRow("zero maximum output")
            << QVector<PanelFigures>{inverter(500, 0, 100, 0, 0, 0), inverter(500, 10000, 0, 0, 0, 0)} << 2
            << false << "Total power:   1.0 KW, 2 equipments. No alarms." << 10000.0 << 0.0 << qQNaN();
    }

    void sums()
    {
        QFETCH(QVector<PanelFigures>, panels);
        QFETCH(int, equipments);
        QFETCH(bool, unconfigured);
        QFETCH(double, percent);
        PlantTotals totals;
        for (const PanelFigures &p : panels)
            totals.add(p);
        QTEST(totals.totalLine(equipments, unconfigured), "line");
        QTEST(totals.nominalPower(), "nominal");
        QTEST(totals.dailyEnergy(), "dayTenths");
        if (qIsNaN(percent))
            QVERIFY(qIsNaN(totals.percentOfMaximum()));
        else
            QVERIFY(qFuzzyCompare(totals.percentOfMaximum(), percent));
    }
};

KDC_TEST_MAIN(TestPlantTotals)
#include "tst_planttotals.moc"

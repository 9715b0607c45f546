// Plant sums over the panels and the text of the total line.

#include <QFont>
#include <QFontMetrics>

#include "plant/planttotals.h"
#include "testmain.h"

namespace {

// Powers are in W and the day's energy in tenths, as the PanelFigures fields expect. The defaults
// make a connected panel with no alarm.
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

// Lets QVector<PanelFigures> travel through a QVariant, which addColumn() and QFETCH need. The
// macro has to stand at global scope, outside the unnamed namespace.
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

        // With nothing to divide by, the percentage is NaN rather than 0, and the line has a
        // wording of its own without power or count.
        QTest::newRow("no panels") << QVector<PanelFigures>() << 0 << true << "No inverters. No alarms." << 0.0
                                   << 0.0 << qQNaN();
        // An unconnected panel adds nothing, although these two carry 12000 W, an alarm and
        // nominal powers. The 2 in the line comes from the equipments argument, not from the
        // panels added.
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
        // Power is 5000 + 12345 = 17345 W, shown as 17.3, and the day is 123 + 77 = 200. kvpac
        // weighs each nominal power as a percentage: 10000 W at 100 and 20000 W at 90 give a
        // maximum of 28000 W, so 17345 W is about 61.9 %, not the 57.8 % of the plain nominal sum.
        QTest::newRow("two connected, one in alarm")
            << QVector<PanelFigures>{inverter(5000, 10000, 100, 123, 400, 1000),
                                     inverter(12345, 20000, 90, 77, 100, 500, true)}
            << 2 << false << "Total power:  17.3 KW, 2 equipments. At least one equipment is in alarm." << 30000.0
            << 200.0 << 17345.0 * 10 / (10 * 100 + 20 * 90);
        // The power is padded to five characters, which 123.5 fills, so here only one space
        // follows the colon.
        QTest::newRow("unconfigured board seen")
            << QVector<PanelFigures>{inverter(123456, 200000, 100, 0, 0, 0)} << 1 << true
            << "Total power: 123.5 KW, 1 equipments. No alarms. [Unconfigured equip. present]" << 200000.0 << 0.0
            << 61.728;
        // Either factor can make the maximum zero: the first panel has no nominal power, the
        // second a kvpac of 0. The percentage is then NaN, while both powers and the 10000 W
        // nominal still count.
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
        // NaN equals nothing, itself included, so qFuzzyCompare() would fail on the rows that
        // expect it.
        if (qIsNaN(percent))
            QVERIFY(qIsNaN(totals.percentOfMaximum()));
        else
            QVERIFY(qFuzzyCompare(totals.percentOfMaximum(), percent));
    }

    // The total line in a room too small for it: the note goes first, then
    // the equipment count; the power figure and the alarm sentence stay.
    void totalLineFits_data()
    {
        QTest::addColumn<int>("room"); // characters of a monospaced font
        QTest::addColumn<QString>("shape");
        // The parts are 23 characters of power, 15 of count, 35 of alarm and 30 of note, together
        // 103. The rooms below follow from the sums: 73 without the note, 58 without the count as
        // well.
        const int whole = 103; // "Total power:   0.0 KW, 99 equipments. At least ... [Unconfigured equip. present]"
        QTest::newRow("whole") << whole << "whole";
        QTest::newRow("note shortened") << whole - 10 << "note shortened";
        // Two characters more than the 73 needed, too few for even a shortened note.
        QTest::newRow("note gone") << 75 << "count";
        // Leaves 66 - 58 = 8 characters for the count, enough for its start, the ellipsis and a
        // space. At 60 only two are left and the count goes altogether.
        QTest::newRow("count shortened") << 66 << "count shortened";
        QTest::newRow("count gone") << 60 << "power and alarm";
        QTest::newRow("power and alarm elided") << 40 << "elided";
    }
    void totalLineFits()
    {
        QFETCH(int, room);
        QFETCH(QString, shape);
        QFont font(QStringLiteral("Liberation Mono"));
        font.setPixelSize(12);
        const QFontMetrics fm(font);
        // In a monospaced font a run of x is as wide as any text of that length, so a room in
        // characters turns into pixels. A proportional substitute font would upset the thresholds
        // above.
        const int px = fm.horizontalAdvance(QString(room, QLatin1Char('x')));
        PlantTotals totals;
        // The alarm is set to get the longer alarm sentence, which the lengths above assume.
        totals.add(inverter(0, 10000, 100, 0, 0, 0, true));
        const TotalLine parts = totals.totalLineParts(99, true);
        QCOMPARE(parts.whole(), totals.totalLine(99, true));
        // Ties the literal in the data function to the real text: a change of wording fails here
        // first, instead of shifting the rooms unnoticed.
        QCOMPARE(parts.whole().size(), 103);
        const QString line = parts.fitted(fm, px);
        // Holds for every shape, the elided one included: the line never exceeds the room.
        QVERIFY2(fm.horizontalAdvance(line) <= px, qPrintable(line));
        const QString powerAndCount = parts.power + parts.count + parts.alarm;
        if (shape == "whole") {
            QCOMPARE(line, parts.whole());
        } else if (shape == "note shortened") {
            QVERIFY2(line.startsWith(powerAndCount + QStringLiteral(" [Unconfigured")), qPrintable(line));
            QVERIFY(line.endsWith(QChar(0x2026)));
        } else if (shape == "count") {
            QCOMPARE(line, powerAndCount);
        } else if (shape == "count shortened") {
            QVERIFY2(line.startsWith(parts.power + QStringLiteral("99 eq")), qPrintable(line));
            // The ellipsis falls inside the count, and the alarm sentence must follow it uncut
            // after one space.
            QVERIFY2(line.endsWith(QChar(0x2026) + QStringLiteral(" ") + parts.alarm), qPrintable(line));
        } else if (shape == "power and alarm") {
            QCOMPARE(line, parts.power + parts.alarm);
        } else {
            // Below 58 characters even power and alarm are cut; only the start of the line is
            // pinned.
            QVERIFY2(line.startsWith(QStringLiteral("Total power:")), qPrintable(line));
        }
    }
};

KDC_TEST_MAIN(TestPlantTotals)
#include "tst_planttotals.moc"

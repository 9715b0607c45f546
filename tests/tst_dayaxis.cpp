// Clock-time axes: ticks on whole hours with "HH:mm" labels in every time zone.

#include <ctime>

#include "logs/dayaxis.h"
#include "testmain.h"

namespace {

// Sets the time zone of the whole process, builds clock-time axes in it and compares their ticks
// and labels with hours counted by hand. tzset() makes the C library read the changed variable, so
// a zone must be set before any key is computed. It stays in force until the next call, which is
// why the original value is kept at the start and put back at the end. Two cases ask the ticker
// directly, while the one on crowded labels needs a laid out plot, because there the width
// decides.
void setZone(const QByteArray &zone)
{
    qputenv("TZ", zone);
    tzset();
}

} // namespace

class TestDayAxis : public QObject
{
    Q_OBJECT

    QByteArray m_savedZone;

private slots:
    void initTestCase() { m_savedZone = qgetenv("TZ"); }
    void cleanupTestCase()
    {
        // An unset variable gives a null array and one set to nothing an empty array, so the two
        // can be restored differently.
        if (m_savedZone.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", m_savedZone);
        tzset();
    }

    void hourTicks_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDate>("date");
        QTest::newRow("UTC") << QByteArray("UTC") << QDate(2024, 3, 5);
        QTest::newRow("central Europe, summer") << QByteArray("Europe/Rome") << QDate(2024, 7, 1);
        // At five and a half hours from UTC, ticks on whole UTC hours would fall on half past by
        // the local clock.
        QTest::newRow("half-hour zone") << QByteArray("Asia/Kolkata") << QDate(2024, 3, 5);
        QTest::newRow("daylight-saving change day") << QByteArray("Europe/Rome") << QDate(2024, 3, 31);
        // Clocks also change in this zone on that day, in the night before the axis begins.
        QTest::newRow("far west") << QByteArray("America/Los_Angeles") << QDate(2024, 11, 3);
    }

    void hourTicks()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDate, date);
        setZone(zone);

        QCustomPlot plot;
        const double from = DayAxis::key(date, QTime(5, 0));
        // 61200 seconds are 17 hours, so the axis runs from 05:00 to 22:00 and has 18 hourly ticks
        // with both ends counted.
        DayAxis::setUp(plot.xAxis, from, from + 61200);
        QCOMPARE(plot.xAxis->range().lower, from);
        QCOMPARE(plot.xAxis->range().upper, from + 61200);

        QVector<double> ticks;
        QVector<QString> labels;
        plot.xAxis->ticker()->generate(plot.xAxis->range(), QLocale::c(), QLatin1Char('g'), 6, ticks, nullptr,
                                       &labels);
        QStringList expected;
        for (int h = 5; h <= 22; ++h)
            expected << QStringLiteral("%1:00").arg(h, 2, 10, QLatin1Char('0'));
        QCOMPARE(QStringList(labels.toList()), expected);
        for (int i = 0; i < ticks.size(); ++i)
            QCOMPARE(ticks.at(i), from + 3600.0 * i);
    }

    void keysFollowTheClock_data()
    {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<double>("offset");
        QTest::newRow("start") << QTime(5, 0) << 0.0;
        QTest::newRow("five past") << QTime(5, 5) << 300.0;
        QTest::newRow("end") << QTime(22, 0) << 61200.0;
    }

    void keysFollowTheClock()
    {
        QFETCH(QTime, time);
        QFETCH(double, offset);
        setZone("Europe/Rome");
        const QDate springForward(2024, 3, 31);
        // Both times lie after the change at 02:00, so their keys must differ by the plain clock
        // difference, 61200 for 22:00.
        QCOMPARE(DayAxis::key(springForward, time) - DayAxis::key(springForward, QTime(5, 0)), offset);
    }

    void otherStep()
    {
        QCustomPlot plot;
        const double from = DayAxis::key(QDate(2024, 3, 5), QTime(0, 0));
        // A day in steps of four hours gives six intervals and seven ticks. The last is the next
        // midnight, hence the second 00.
        DayAxis::setUp(plot.xAxis, from, from + 86400, 4 * 3600, QStringLiteral("hh"));
        QVector<double> ticks;
        QVector<QString> labels;
        plot.xAxis->ticker()->generate(plot.xAxis->range(), QLocale::c(), QLatin1Char('g'), 6, ticks, nullptr,
                                       &labels);
        QCOMPARE(QStringList(labels.toList()),
                 QStringList({"00", "04", "08", "12", "16", "20", "00"}));
    }

    // On a narrow plot the labels of hourly ticks would run into each other:
    // only every k-th tick, counted from the start, keeps its label; the
    // ticks stay hourly. A wide plot labels them all.
    void crowdedLabelsThinned_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("thinned");
        // 300 pixels for 18 labels leave less than 17 for each, too few for a text like 05:00.
        QTest::newRow("narrow") << 300 << true;
        QTest::newRow("wide") << 1600 << false;
    }
    void crowdedLabelsThinned()
    {
        QFETCH(int, width);
        QFETCH(bool, thinned);
        QCustomPlot plot;
        plot.resize(width, 200);
        plot.setViewport(plot.rect()); // as a resize of the shown widget does
        const double from = DayAxis::key(QDate(2024, 3, 5), QTime(5, 0));
        DayAxis::setUp(plot.xAxis, from, from + 61200);
        plot.replot(); // lays the axis out
        plot.replot();
        const QVector<double> ticks = plot.xAxis->tickVector();
        const QVector<QString> labels = plot.xAxis->tickVectorLabels();
        // Thinning blanks labels but removes no tick, so both vectors keep 18 entries and an index
        // still gives the hour.
        QCOMPARE(ticks.size(), 18);
        QCOMPARE(labels.size(), ticks.size());
        QFontMetrics fm(plot.xAxis->tickLabelFont());
        int shown = 0;
        double lastRight = -1e9;
        for (int i = 0; i < ticks.size(); ++i) {
            QCOMPARE(ticks.at(i), from + 3600.0 * i);
            if (labels.at(i).isEmpty())
                continue;
            ++shown;
            QCOMPARE(labels.at(i), QStringLiteral("%1:00").arg(5 + i, 2, 10, QLatin1Char('0')));
            // A label is centred on its tick and reaches half its width to either side. Its left
            // edge must lie beyond the right edge of the last label shown, with blank ones
            // skipped.
            const double half = fm.horizontalAdvance(labels.at(i)) / 2.0;
            const double centre = plot.xAxis->coordToPixel(ticks.at(i));
            QVERIFY2(centre - half > lastRight, qPrintable(labels.at(i))); // no two labels touch
            lastRight = centre + half;
        }
        QVERIFY(!labels.first().isEmpty()); // the start is labelled
        QCOMPARE(shown < ticks.size(), thinned);
    }
};

KDC_TEST_MAIN(TestDayAxis)
#include "tst_dayaxis.moc"

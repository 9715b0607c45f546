// Which last-synchronisation date may be stored: the date asked for, or the
// day before the first day log the equipment holds that the local folder
// lacks; the day of a day-log name; what the local folder counts as there.

#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "logs/daylogfile.h"
#include "logs/lastsyncdate.h"

namespace {

// A fixed date keeps the expected values the same on whatever day the test runs. Offsets may cross
// a month: -31 gives 19 November 2026.
const QDate Today(2026, 12, 20);

// Days given as offsets from Today.
QSet<QDate> days(const QList<int> &offsets)
{
    // A set drops order and duplicates, so a row may list its offsets in any order.
    QSet<QDate> set;
    for (int d : offsets)
        set.insert(Today.addDays(d));
    return set;
}

} // namespace

// QTest runs the private slots as tests. A slot whose name ends in _data fills the table for the
// slot of the same name without that ending, which then runs once per row.
class TestLastSyncDate : public QObject
{
    Q_OBJECT

private slots:
    void allowed_data()
    {
        QTest::addColumn<int>("wanted"); // offsets from Today
        QTest::addColumn<QList<int>>("listed");
        QTest::addColumn<QList<int>>("local");
        QTest::addColumn<int>("expected");
        QTest::newRow("nothing listed") << 0 << QList<int>() << QList<int>() << 0;
        QTest::newRow("everything here") << 0 << QList<int>{-3, -2, -1, 0} << QList<int>{-3, -2, -1, 0} << 0;
        QTest::newRow("local days the equipment does not list")
            << 0 << QList<int>{-1} << QList<int>{-9, -8, -1} << 0;
        // Of the five listed days only -3 is not held locally, so the result is the day before it,
        // -4.
        QTest::newRow("one missing in the middle") << 0 << QList<int>{-5, -4, -3, -2, -1}
                                                   << QList<int>{-5, -4, -2, -1} << -4;
        // All three listed days are missing. The earliest, -11, sets the limit at -12, and the
        // later gaps at -7 and -3 change nothing.
        QTest::newRow("the first missing decides") << 0 << QList<int>{-11, -7, -3}
                                                   << QList<int>() << -12;
        QTest::newRow("today's own log missing") << 0 << QList<int>{-1, 0} << QList<int>{-1} << -1;
        QTest::newRow("yesterday asked, today missing")
            << -1 << QList<int>{-1, 0} << QList<int>{-1} << -1;
        QTest::newRow("yesterday asked, yesterday missing")
            << -1 << QList<int>{-2, -1} << QList<int>{-2} << -2;
        // Day -2 is missing but lies after the wanted -5, and -6 is held locally, so -5 stands.
        QTest::newRow("a day after the date asked for does not hold it back")
            << -5 << QList<int>{-6, -2} << QList<int>{-6} << -5;
        QTest::newRow("a day in the future (wrong clock) does not hold it back")
            << 0 << QList<int>{-1, 40} << QList<int>{-1} << 0;
        // The boundary case: a missing day equal to the wanted date still counts, so -3 becomes
        // -4.
        QTest::newRow("the date asked for itself missing") << -3 << QList<int>{-3} << QList<int>() << -4;
    }

    void allowed()
    {
        QFETCH(int, wanted);
        QFETCH(QList<int>, listed);
        QFETCH(QList<int>, local);
        QFETCH(int, expected);
        QCOMPARE(LastSyncDate::allowed(Today.addDays(wanted), days(listed), days(local)),
                 Today.addDays(expected));
    }

    void dayOfLogName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QDate>("day");
        QTest::newRow("a day log") << "DP_2026_03_05.log" << QDate(2026, 3, 5);
        QTest::newRow("its own day-log name") << DayLogFile::fileName(Today) << Today;
        QTest::newRow("totals") << "TOTALS_2026.log" << QDate();
        QTest::newRow("history file") << "INV_1.log" << QDate();
        // The digits fit the pattern of a day-log name, but February has no 30th, so the date
        // itself must be checked too.
        QTest::newRow("no such day") << "DP_2026_02_30.log" << QDate();
        QTest::newRow("month unpadded") << "DP_2026_3_05.log" << QDate();
        QTest::newRow("other suffix") << "DP_2026_03_05.log.bak" << QDate();
        QTest::newRow("lower case") << "dp_2026_03_05.log" << QDate();
        QTest::newRow("side file") << "DP_2026_03_05.log.part12-ab" << QDate();
    }

    void dayOfLogName()
    {
        QFETCH(QString, name);
        QFETCH(QDate, day);
        // An empty result becomes an invalid QDate, and two invalid dates compare equal. A row
        // that expects QDate() therefore means that the name gives no day.
        QCOMPARE(LastSyncDate::dayOfLogName(name).value_or(QDate()), day);
    }

    // What lies in the folder decides, live: a regular file of the day log's
    // name is there; a folder of that name or a side file is not.
    void allowedForTheFolder()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString folder = root.path();
        const QDate d1 = Today.addDays(-3), d2 = Today.addDays(-2), d3 = Today.addDays(-1);
        LastSyncDate known;
        // The totals name goes in with the day logs and must yield no day, which is why three
        // dates are expected from four names.
        known.replaceListedNames({DayLogFile::fileName(d1), DayLogFile::fileName(d2),
                                  DayLogFile::fileName(d3), QStringLiteral("TOTALS_2026.log")});
        QCOMPARE(known.listed(), (QSet<QDate>{d1, d2, d3}));
        // The folder is still empty, so d1 is the first missing day and the limit is Today - 4.
        QCOMPARE(known.allowedFor(Today, folder), d1.addDays(-1));

        // Writes a one-byte file under the day's log name. The QFile closes when the lambda
        // returns, so the file is complete before the folder is looked at.
        auto put = [&](const QDate &d) {
            QFile f(folder + QLatin1Char('/') + DayLogFile::fileName(d));
            return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
        };
        QVERIFY(put(d1));
        QVERIFY(QDir(folder).mkdir(DayLogFile::fileName(d2)));
        QFile side(folder + QLatin1Char('/') + DayLogFile::fileName(d3) + QStringLiteral(".part1-x"));
        QVERIFY(side.open(QIODevice::WriteOnly));
        side.close();
        QCOMPARE(known.missingIn(folder), (QSet<QDate>{d2, d3}));
        // d1 is now present and d2 is the first gap, so the limit is d2 - 1, which is d1.
        QCOMPARE(known.allowedFor(Today, folder), d1);

        // The equipment refused d2: it does not hold it any more.
        known.noteNotServed(d2);
        // With d2 no longer expected, d3 is the only gap left and the limit moves up to d3 - 1,
        // which is d2.
        QCOMPARE(known.allowedFor(Today, folder), d2);
        QVERIFY(put(d3));
        QCOMPARE(known.allowedFor(Today, folder), Today);

        // A new listing replaces what was known.
        known.noteListed(Today.addDays(-30));
        // The one added day is older than the others and not in the folder, so it alone sets the
        // limit: -30 gives -31.
        QCOMPARE(known.allowedFor(Today, folder), Today.addDays(-31));
        // The replacement also drops the day at -30. Only d1 remains listed, and its file exists,
        // so nothing holds Today back.
        known.replaceListedNames({DayLogFile::fileName(d1)});
        QCOMPARE(known.allowedFor(Today, folder), Today);
    }
};

KDC_GUILESS_TEST_MAIN(TestLastSyncDate)
#include "tst_lastsyncdate.moc"

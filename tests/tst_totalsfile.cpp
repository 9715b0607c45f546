/*
 * Checks the parsing of daily energy lines into twelve monthly sums, the loading of a totals file
 * from disk, and the rebuilding of a day's power curve for the small plot. Text rows go through an
 * in-memory buffer into TotalsFile::addAll, and the result is compared month by month with an
 * array built by sumsWith. The load test uses a real temporary file, and the curve test touches
 * neither files nor sums.
 */
#include "testmain.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include "equipment/miniplotdata.h"
#include "equipment/totalsfile.h"

using Sums = TotalsFile::MonthlySums;
// Needed before Sums can be a QTest column type, and it has to stand at global scope.
Q_DECLARE_METATYPE(Sums)

namespace {
// Takes calendar months from 1 to 12 and stores them at index month - 1, so {3, 20.0} lands in
// s[2]. Months not listed stay 0.0, and a month of 0 would index out of range.
Sums sumsWith(std::initializer_list<std::pair<int, double>> months)
{
    Sums s;
    s.fill(0.0);
    for (const auto &m : months)
        s[size_t(m.first - 1)] = m.second;
    return s;
}
} // namespace

class TestTotalsFile : public QObject
{
    Q_OBJECT
private slots:
    void lines_data();
    void lines();
    void longLineIsTakenInPieces();
    void load();
    void dayCurve();
};

// Qt Test pairs this with lines() by the _data suffix and runs lines() once per row.
void TestTotalsFile::lines_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<Sums>("expected");

    QTest::newRow("two days of March") << QByteArray("2016-03-15;12.5\n2016-03-16;7.5\n") << sumsWith({{3, 20.0}});
    QTest::newRow("months mixed, out of order")
        << QByteArray("2016-12-01;1.25\n2016-01-31;2\n2016-12-02;3.75\n") << sumsWith({{1, 2.0}, {12, 5.0}});
    QTest::newRow("extra fields ignored") << QByteArray("2016-05-01;4.5;99;abc\n") << sumsWith({{5, 4.5}});
    // The carriage return is dropped by the Text flag lines() opens the buffer with; the blanks
    // reach the parser.
    QTest::newRow("white space around numbers") << QByteArray("2016- 07 -01; 3.5 \r\n") << sumsWith({{7, 3.5}});
    QTest::newRow("month 13 skipped, next line read") << QByteArray("2016-13-01;5\n2016-02-01;1\n") << sumsWith({{2, 1.0}});
    QTest::newRow("month 0 skipped") << QByteArray("2016-00-01;5\n") << sumsWith({});
    // The second line guards against a lenient conversion that would read "4x" as April.
    QTest::newRow("month not a number") << QByteArray("2016-xx-01;5\n2016-4x-01;5\n") << sumsWith({});
    QTest::newRow("no semicolon") << QByteArray("2016-03-01 5\n2016-03-02;1\n") << sumsWith({{3, 1.0}});
    QTest::newRow("date without month part") << QByteArray("20160301;5\n") << sumsWith({});
    QTest::newRow("energy not a number adds nothing") << QByteArray("2016-03-01;abc\n2016-03-02;2\n") << sumsWith({{3, 2.0}});
    QTest::newRow("empty energy field") << QByteArray("2016-03-01;\n") << sumsWith({});
    // One inf or nan added to a sum would spoil it for good, so March must end at exactly the 1 of
    // the last line. 1e999 is beyond the range of a double.
    QTest::newRow("non-finite energy adds nothing") << QByteArray("2016-03-01;inf\n2016-03-02;nan\n2016-03-03;1e999\n2016-03-04;1\n")
                                                   << sumsWith({{3, 1.0}});
    QTest::newRow("empty file") << QByteArray() << sumsWith({});
    QTest::newRow("last line without line feed") << QByteArray("2016-06-01;1\n2016-06-02;2") << sumsWith({{6, 3.0}});
    QTest::newRow("blank and garbage lines") << QByteArray("\n\n;;;\n-;-\n\x01\x02\xff\n2016-08-01;8\n") << sumsWith({{8, 8.0}});
}

void TestTotalsFile::lines()
{
    QFETCH(QByteArray, text);
    QFETCH(Sums, expected);
    QBuffer buffer(&text);
    QVERIFY(buffer.open(QIODevice::ReadOnly | QIODevice::Text));
    Sums sums;
    sums.fill(0.0);
    TotalsFile::addAll(buffer, sums);
    for (int m = 0; m < 12; ++m)
        QCOMPARE(sums[size_t(m)], expected[size_t(m)]);
}

void TestTotalsFile::longLineIsTakenInPieces()
{
    // A 127-character piece of padding, then a line of its own that is read.
    QByteArray text = "2016-02-01;1" + QByteArray(TotalsFile::MaxLineLength - 12, ' ');
    // The text before the padding has 12 characters; if that changed, the piece boundary would
    // move and the test would no longer check it.
    QCOMPARE(text.size(), TotalsFile::MaxLineLength);
    text += "2016-09-01;4\n";
    QBuffer buffer(&text);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    Sums sums;
    sums.fill(0.0);
    TotalsFile::addAll(buffer, sums);
    // No line feed separates the two dates, so September gets its 4 only if reading restarts right
    // after MaxLineLength characters.
    QCOMPARE(sums[1], 1.0);
    QCOMPARE(sums[8], 4.0);
}

void TestTotalsFile::load()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(TotalsFile::fileName(2016));
    QCOMPARE(TotalsFile::fileName(2016), QStringLiteral("TOTALS_2016.log"));

    Sums sums;
    // Stale sevens show that load() clears the sums itself, even when it finds no file.
    sums.fill(7.0);
    QCOMPARE(TotalsFile::load(path, sums), TotalsFile::Missing);
    QCOMPARE(sums, sumsWith({}));

    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("2016-03-15;12.5\n2016-03-16;7.5\n");
    f.close();
    sums.fill(7.0);
    QCOMPARE(TotalsFile::load(path, sums), TotalsFile::Loaded);
    QCOMPARE(sums, sumsWith({{3, 20.0}}));

    // Some systems and privileged users can still open a file without permissions, so the
    // unreadable case runs only where opening really fails.
    if (QFile::setPermissions(path, QFileDevice::Permissions()) && !QFile(path).open(QIODevice::ReadOnly)) {
        sums.fill(7.0);
        QCOMPARE(TotalsFile::load(path, sums), TotalsFile::Unreadable);
        QCOMPARE(sums, sumsWith({}));
    }
}

void TestTotalsFile::dayCurve()
{
    unsigned short dayPower[MiniPlotData::Samples];
    // Index 203 gives 60900, which still fits in 16 bits.
    for (int i = 0; i < MiniPlotData::Samples; ++i)
        dayPower[i] = static_cast<unsigned short>(i * 300);
    dayPower[0] = 25;
    dayPower[100] = 0xFFFF;   // unsigned: 6553.5 kW

    // Unequal, non-empty vectors show that old contents and sizes do not matter.
    QVector<double> x{1.0, 2.0}, y{3.0};
    MiniPlotData::rebuild(dayPower, x, y);
    QCOMPARE(x.size(), MiniPlotData::Samples);
    QCOMPARE(y.size(), MiniPlotData::Samples);
    // Stored values are tenths of a kW: 25 becomes 2.5 and 300 becomes 30.0.
    QCOMPARE(y[0], 2.5);
    QCOMPARE(y[1], 30.0);
    QCOMPARE(y[100], 6553.5);
    QCOMPARE(x[0], 5.0);
    QCOMPARE(x[203], 22.0);
    // The x axis runs from 5 to 22 in 203 equal steps of 17/203, about 0.0837.
    QVERIFY(qAbs(x[1] - 5.08374384236453201) < 1e-12);
    QVERIFY(qAbs(x[102] - (5.0 + 102 * 17.0 / 203.0)) < 1e-12);

    // Rebuilding again replaces, never appends.
    MiniPlotData::rebuild(dayPower, x, y);
    QCOMPARE(x.size(), MiniPlotData::Samples);
    QCOMPARE(y.size(), MiniPlotData::Samples);
}

KDC_GUILESS_TEST_MAIN(TestTotalsFile)
#include "tst_totalsfile.moc"

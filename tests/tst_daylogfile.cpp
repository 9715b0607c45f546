// Reading day logs: sample positions, padding, extremes, bad lines.

#include <QTemporaryDir>

#include "logs/daylogfile.h"
#include "testmain.h"

namespace {

// One data line: time stamp and `n` values, value c = base + c.
QByteArray dataLine(const QString &time, int n, double base, const QByteArray &end = "\n")
{
    // Values count up from the base, so dataLine("05:20", 29, 10) gives 10 in column 0 and 38 in
    // column 28; a test can tell from a value which line and column it came from.
    QByteArray line = time.toLatin1();
    for (int c = 0; c < n; ++c)
        line += ';' + QByteArray::number(base + c);
    return line + end;
}

// Two lines stand ahead of the data. The second names only four columns although the data lines
// carry 29 or more, so no expected value here rests on the column names.
QByteArray header()
{
    return "Date;2019-03-07\nTime;P;Vr;Vs;Vt\n";
}

// A full day from 05:05 to 22:00 (204 lines).
QByteArray fullDay(int n)
{
    // Line i is stamped 5 * i minutes after 05:05 and has i as its base: i = 203 gives 305 + 1015
    // = 1320 minutes, which is 22:00, and column c of that line holds 203 + c.
    QByteArray text = header();
    for (int i = 0; i < 204; ++i) {
        const int t = 5 * 60 + 5 + 5 * i;
        text += dataLine(QString::asprintf("%02d:%02d", t / 60, t % 60), n, i);
    }
    return text;
}

} // namespace

// Qt Test runs each slot ending in _data before the slot of the same name, which is then repeated
// for every row of the table. The temporary folder is the only state the tests share; those that
// load a log build their own DayLogFile.
class TestDayLogFile : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Every call replaces the same file, so a test that needs two contents must load the first
    // before it writes the second. The QFile closes, and so flushes, when the function returns,
    // before the caller's load() opens the path.
    QString write(const QByteArray &content)
    {
        const QString path = m_dir.filePath(QStringLiteral("DP_2019_03_07.log"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write %s", qPrintable(path));
        f.write(content);
        return path;
    }

private slots:
    void namesAndPath()
    {
        QCOMPARE(DayLogFile::fileName(QDate(2019, 3, 7)), QStringLiteral("DP_2019_03_07.log"));
        QCOMPARE(DayLogFile::fileName(QDate(2020, 12, 31)), QStringLiteral("DP_2020_12_31.log"));
        // The folder is named by address, port and plant together, so the same address with
        // another port gets a folder of its own. Dots inside an address stay as they are.
        QCOMPARE(DayLogFile::localPath("/root/", "10.0.0.5", 502, "LOCAL", "DP_2019_03_07.log"),
                 QStringLiteral("/root/10.0.0.5-502-LOCAL/DP_2019_03_07.log"));
        QCOMPARE(DayLogFile::localPath("/root/", "inv.example.com", 1502, "Roof", "DP_2019_03_07.log"),
                 QStringLiteral("/root/inv.example.com-1502-Roof/DP_2019_03_07.log"));
        // a plant or address naming other folders stays one folder below the root
        QCOMPARE(DayLogFile::localPath("/root/", "../x", 502, "a/b", "f.log"),
                 QStringLiteral("/root/%2E.%2Fx-502-a%2Fb/f.log"));
    }

    void fullDayHas204Samples_data()
    {
        QTest::addColumn<bool>("ixo");
        QTest::newRow("standard") << false;
        QTest::newRow("IXO") << true;
    }

    void fullDayHas204Samples()
    {
        QFETCH(bool, ixo);
        // Taking the width from the class lets one body serve both model lines, and the generated
        // lines then have exactly as many values as the reader expects.
        const int n = DayLogFile::columnCount(ixo);
        DayLogFile log;
        QVERIFY(log.load(write(fullDay(n)), ixo));
        QCOMPARE(log.sampleCount(), 204);
        for (int c = 0; c < n; ++c)
            QCOMPARE(log.column(c).size(), 204);
        QCOMPARE(log.column(0).at(0), 0.0);
        QCOMPARE(log.column(0).at(203), 203.0); // the 22:00 line
        // The last column shows that no value was shifted or dropped along the line: with 29
        // columns the 22:00 line ends in 203 + 28 = 231.
        QCOMPARE(log.column(n - 1).at(203), 203.0 + n - 1);
        QCOMPARE(log.maximum(0), 203.0);
    }

    // Zero samples in front of a first line later than 05:05.
    void paddingBeforeFirstLine_data()
    {
        QTest::addColumn<QString>("stamp");
        QTest::addColumn<int>("zeros");
        QTest::newRow("05:05") << "05:05" << 0;
        QTest::newRow("earlier") << "04:50" << 0;
        // A started step of 5 minutes counts as a whole one: 05:07 is 2 minutes late and gets one
        // zero, 05:20 is 15 minutes late and gets three.
        QTest::newRow("05:07") << "05:07" << 1;
        QTest::newRow("05:20") << "05:20" << 3;
        QTest::newRow("07:00") << "07:00" << 23;
        QTest::newRow("no leading zero") << "7:00" << 23;
        // A missing minutes part counts as zero, so "07" is 07:00: (420 - 305) / 5 = 23 zeros.
        QTest::newRow("hours only") << "07" << 23;
        // A stamp without any number gets no padding, yet its line still counts as a sample. This
        // differs from a numeric stamp outside the day, whose line is dropped.
        QTest::newRow("not a time") << "xx:yy" << 0;
        // the padding never goes beyond the end of the day
        QTest::newRow("end of the day") << "24:00" << (24 * 60 - 305) / 5;
    }

    void paddingBeforeFirstLine()
    {
        QFETCH(QString, stamp);
        QFETCH(int, zeros);
        DayLogFile log;
        QVERIFY(log.load(write(header() + dataLine(stamp, 29, 10) + dataLine("23:59", 29, 20)), false));
        QCOMPARE(log.sampleCount(), zeros + 2);
        for (int i = 0; i < zeros; ++i)
            QCOMPARE(log.column(0).at(i), 0.0);
        QCOMPARE(log.column(0).at(zeros), 10.0);
        QCOMPARE(log.column(0).at(zeros + 1), 20.0); // later stamps are not checked
        // Padding zeros take part in the minimum of column 0, so it is 10 only where no zero was
        // put in front.
        QCOMPARE(log.minimum(0), zeros > 0 ? 0.0 : 10.0);
    }

    // Each sample keeps the time of its line, gaps and all; the zeros ahead
    // of a late first line stand at 05:00, 05:05 and on up to it.
    void samplesKeepTheirLinesTimes()
    {
        DayLogFile log;
        QVERIFY(log.load(write(header() + dataLine("05:20", 29, 10) + dataLine("05:25", 29, 20)
                               + dataLine("07:00", 29, 30) + dataLine("7:05", 29, 40)),
                         false));
        // The three zeros are counted from 05:05 to 05:20 but placed from 05:00 on, so 315 has no
        // sample. The gap between 05:25 and 07:00 is not filled either: 325 is followed directly
        // by 420.
        QCOMPARE(log.minutes(), (QVector<double>{300, 305, 310, 320, 325, 420, 425}));
        QCOMPARE(log.column(0), (QVector<double>{0, 0, 0, 10, 20, 30, 40}));
        QVERIFY(log.load(write(header()), false));
        QVERIFY(log.minutes().isEmpty());
    }

    // A stamp that no time of day can have is skipped with its line, before
    // any arithmetic on it (99999999 hours overflowed the minutes count); the
    // next line is then the first.
    void impossibleStampIsSkipped_data()
    {
        QTest::addColumn<QString>("stamp");
        // 99999999 * 60 is 5999999940, above the 2147483647 that a 32-bit int can hold.
        QTest::newRow("hours overflow the minutes") << "99999999:00";
        QTest::newRow("hours beyond any int") << "99999999999999999999:00";
        QTest::newRow("far beyond the day") << "99999:00";
        QTest::newRow("25 hours") << "25:00";
        // 24:00 itself is accepted as the end of the day; this is the first 5-minute step after
        // it.
        QTest::newRow("past the end of the day") << "24:05";
        // The minutes need a limit of their own: 7 * 60 + 60 is 480, which would pass as 08:00 if
        // only the sum were checked.
        QTest::newRow("60 minutes") << "07:60";
        QTest::newRow("minutes overflow") << "07:99999999999";
        QTest::newRow("negative hours") << "-99999999:00";
        QTest::newRow("negative minutes") << "07:-5";
    }

    void impossibleStampIsSkipped()
    {
        QFETCH(QString, stamp);
        DayLogFile log;
        // The bad stamp comes once ahead of the first good line and once between good lines. The
        // 23 zeros must be counted from 07:00, and neither 10 nor 30 may appear among the samples.
        const QByteArray text = header() + dataLine(stamp, 29, 10) + dataLine("07:00", 29, 20)
            + dataLine(stamp, 29, 30) + dataLine("07:10", 29, 40);
        QVERIFY(log.load(write(text), false));
        QCOMPARE(log.sampleCount(), 23 + 2);
        QCOMPARE(log.column(0).at(23), 20.0);
        QCOMPARE(log.column(0).at(24), 40.0);
        QCOMPARE(log.maximum(0), 40.0);
    }

    // A day holds one sample per 5 minutes of 24 hours: a longer file gives
    // no more, whatever its stamps.
    void noMoreSamplesThanADayHolds_data()
    {
        QTest::addColumn<QString>("firstStamp");
        QTest::addColumn<int>("lines");
        QTest::newRow("from 05:05") << "05:05" << 1000;
        // The padding counts towards the limit too: 227 zeros and 500 lines would make 727
        // samples.
        QTest::newRow("from the end of the day") << "24:00" << 500;
        // A first stamp before 05:05 adds no zeros, so the lines alone fill the day. The cast
        // matches the int the column was declared with, as Qt Test checks the type of each value.
        QTest::newRow("a day exactly") << "00:05" << int(DayLogFile::MaxSamples);
    }

    void noMoreSamplesThanADayHolds()
    {
        QFETCH(QString, firstStamp);
        QFETCH(int, lines);
        QByteArray text = header() + dataLine(firstStamp, 29, 0);
        for (int i = 1; i < lines; ++i)
            text += dataLine("12:00", 29, i);
        DayLogFile log;
        QVERIFY(log.load(write(text), false));
        QCOMPARE(log.sampleCount(), DayLogFile::MaxSamples);
        QCOMPARE(log.column(28).size(), DayLogFile::MaxSamples);
    }

    // A zero AC voltage is no minimum outside the IXO line.
    void acVoltageMinimum_data()
    {
        QTest::addColumn<bool>("ixo");
        QTest::addColumn<int>("column");
        QTest::addColumn<double>("minimum");
        QTest::newRow("standard Vr") << false << 1 << 228.5;
        QTest::newRow("standard Vt") << false << 3 << 228.5;
        QTest::newRow("standard A") << false << 4 << 0.0;
        QTest::newRow("IXO V column 13") << true << 13 << 0.0;
        QTest::newRow("IXO column 1") << true << 1 << 0.0;
    }

    void acVoltageMinimum()
    {
        QFETCH(bool, ixo);
        QFETCH(int, column);
        QFETCH(double, minimum);
        const int n = DayLogFile::columnCount(ixo);
        QByteArray text = header();
        // The zeros at both ends are real readings, since the first line at 05:05 brings no
        // padding. Where zeros are passed over, the smallest value left is 228.5.
        const double day[] = {0.0, 228.5, 241.0, 233.0, 0.0};
        for (int i = 0; i < 5; ++i) {
            QByteArray line = QString::asprintf("05:%02d", 5 + 5 * i).toLatin1();
            for (int c = 0; c < n; ++c)
                line += ';' + QByteArray::number(day[i]);
            text += line + '\n';
        }
        DayLogFile log;
        QVERIFY(log.load(write(text), ixo));
        QCOMPARE(log.minimum(column), minimum);
        QCOMPARE(log.maximum(column), 241.0);
    }

    void voltageZeroAllDayKeepsNoMinimum()
    {
        QByteArray text = header();
        for (int i = 0; i < 3; ++i)
            text += "05:05" + QByteArray(";0").repeated(29) + '\n';
        DayLogFile log;
        QVERIFY(log.load(write(text), false));
        // With every voltage zero there is nothing to take a minimum from, so the starting value
        // stays; column 0 counts its zeros and gives 0.
        QCOMPARE(log.minimum(1), DayLogFile::NoMinimum);
        QCOMPARE(log.minimum(0), 0.0);
    }

    // Fields that are no numbers, short lines, line ends.
    void badFields_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<double>("col0");
        QTest::addColumn<double>("col1");
        QTest::addColumn<double>("col28");
        QTest::newRow("CRLF") << dataLine("05:05", 29, 1, "\r\n") << 1.0 << 2.0 << 29.0;
        QTest::newRow("trailing blanks") << QByteArray("05:05;1.5  ;2") + QByteArray(";3").repeated(27) + "  \n"
                                         << 1.5 << 2.0 << 3.0;
        QTest::newRow("not a number") << QByteArray("05:05;abc;;7") + QByteArray(";1").repeated(26) + "\n"
                                      << 0.0 << 0.0 << 1.0;
        // "nan" and "inf" can be parsed as floating-point numbers, so they need a check beyond a
        // failed conversion; both are read as 0.
        QTest::newRow("not finite") << QByteArray("05:05;nan;inf") + QByteArray(";1").repeated(27) + "\n"
                                    << 0.0 << 0.0 << 1.0;
        // Columns the line does not reach are filled with 0, which keeps all columns the same
        // length.
        QTest::newRow("short line") << QByteArray("05:05;4;5\n") << 4.0 << 5.0 << 0.0;
        QTest::newRow("time only") << QByteArray("05:05\n") << 0.0 << 0.0 << 0.0;
        QTest::newRow("no line end") << dataLine("05:05", 29, 1, "") << 1.0 << 2.0 << 29.0;
    }

    void badFields()
    {
        QFETCH(QByteArray, line);
        QFETCH(double, col0);
        QFETCH(double, col1);
        QFETCH(double, col28);
        DayLogFile log;
        QVERIFY(log.load(write(header() + line), false));
        QCOMPARE(log.sampleCount(), 1);
        QCOMPARE(log.column(0).at(0), col0);
        QCOMPARE(log.column(1).at(0), col1);
        QCOMPARE(log.column(28).at(0), col28);
    }

    void ixoLogReadAsStandardIgnoresLastValue()
    {
        DayLogFile log;
        QVERIFY(log.load(write(header() + dataLine("05:05", 30, 0)), false));
        QCOMPARE(log.columnCount(), 29);
        QCOMPARE(log.column(28).at(0), 28.0);
        // A column number past the model line's count gives an empty column.
        QVERIFY(log.column(29).isEmpty());
    }

    // A line longer than 1023 bytes is read in pieces, each a line of its own.
    void overlongLineIsSplit()
    {
        // The line is 8 + 1100 + 1 = 1109 bytes. The rest after the cut holds only blanks and the
        // line end, and still counts as a sample, like a line whose stamp is not a time.
        QByteArray longLine = "05:05;1;" + QByteArray(1100, ' ') + "\n";
        DayLogFile log;
        QVERIFY(log.load(write(header() + longLine), false));
        QCOMPARE(log.sampleCount(), 2);
        QCOMPARE(log.column(0).at(0), 1.0);
    }

    // A missing file: no samples, the extremes of the previous load stay.
    void missingFileKeepsPreviousExtremes()
    {
        DayLogFile log;
        QVERIFY(log.load(write(fullDay(29)), false));
        QCOMPARE(log.maximum(0), 203.0);
        // A failed load empties the samples but leaves the extremes, so a caller has to look at
        // the result or the sample count before using them.
        QVERIFY(!log.load(m_dir.filePath("DP_1999_01_01.log"), false));
        QCOMPARE(log.sampleCount(), 0);
        QVERIFY(log.column(0).isEmpty());
        QCOMPARE(log.maximum(0), 203.0);
    }

    void headersOnlyResetExtremes_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("two headers") << header();
        QTest::newRow("one header") << QByteArray("Date\n");
        QTest::newRow("empty") << QByteArray();
    }

    void headersOnlyResetExtremes()
    {
        QFETCH(QByteArray, content);
        DayLogFile log;
        // This first load moves the extremes off their starting values; without it the checks
        // below would pass even if nothing were reset.
        QVERIFY(log.load(write(fullDay(29)), false));
        // A file that opens counts as loaded even when it is empty, and unlike a missing one it
        // resets the extremes.
        QVERIFY(log.load(write(content), false));
        QCOMPARE(log.sampleCount(), 0);
        QCOMPARE(log.maximum(0), DayLogFile::NoMaximum);
        QCOMPARE(log.minimum(0), DayLogFile::NoMinimum);
    }

    // The two model lines keep their own extremes.
    void modelLinesKeepTheirOwnExtremes()
    {
        DayLogFile log;
        QVERIFY(log.load(write(fullDay(29)), false));
        QVERIFY(log.load(write(header() + dataLine("05:05", 30, 1000)), true));
        QCOMPARE(log.maximum(0), 1000.0);
        // Even a failed load selects the model line: the extremes asked for afterwards are the
        // standard ones again, 203 from the first load and not 1000.
        QVERIFY(!log.load(m_dir.filePath("missing.log"), false));
        QCOMPARE(log.maximum(0), 203.0);
    }
};

// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
KDC_GUILESS_TEST_MAIN(TestDayLogFile)
#include "tst_daylogfile.moc"

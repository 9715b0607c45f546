// The listing-line parser on hostile lines: time per line, the dates of
// every layout against literal values, and the same entries as the earlier
// pattern-based reading of the Unix format for every line of a large
// generated set (the earlier reading is kept here as the reference).
#include "testmain.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>

#include "ftp/ftplistingparser.h"
#include "ftp/qurlinfo.h"

namespace {

const QDateTime Now(QDate(2026, 6, 15), QTime(10, 0));

// The dates as the neutral locale reads the six layouts: the parser reads
// the common ones directly, and this cross-checks that reading on every
// generated line. What either reading gives is pinned by literal dates in
// datesAsListed, so a fault shared by both does not pass.
QDateTime referenceDate(const QString &dateText, const QDateTime &now)
{
    QString text = dateText;
    text[0] = text.at(0).toUpper();
    const QLocale c = QLocale::c();
    static const char *const formats[] = {"MMM dd  yyyy", "MMM dd hh:mm", "MMM  d  yyyy",
                                          "MMM  d hh:mm", "MMM  d yyyy",  "MMM dd yyyy"};
    for (const char *format : formats) {
        const QString f = QLatin1String(format);
        const bool timeOnly = f.endsWith(QLatin1String("hh:mm"));
        const QDateTime dt = timeOnly
            ? c.toDateTime(text + QLatin1Char(' ') + QString::number(now.date().year()), f + QLatin1String(" yyyy"))
            : c.toDateTime(text, f);
        if (!dt.isValid())
            continue;
        if (timeOnly && now.secsTo(dt) >= 86401)
            return dt.addYears(-1);
        return dt;
    }
    return QDateTime();
}

// The Unix reading as it was done by a regular expression (which backtracks
// badly on long runs of blanks; only used on short lines here).
bool referenceUnix(const QByteArray &line, QUrlInfo *entry)
{
    const QString text = QString::fromLatin1(line.constData(), int(qstrnlen(line.constData(), size_t(line.size()))))
                             .trimmed();
    static const QRegularExpression unixLine(QStringLiteral(
        "^([\\-dl])([a-zA-Z\\-]{9,9})\\s+\\d+\\s+(\\S*)\\s+(\\S*)\\s+(\\d+)\\s+(\\S+\\s+\\S+\\s+\\S+)\\s+(\\S.*)"));
    const QRegularExpressionMatch m = unixLine.match(text);
    if (!m.hasMatch())
        return false;
    bool sizeOk = false;
    const qint64 size = m.captured(5).toLongLong(&sizeOk);
    if (!sizeOk)
        return false;
    QUrlInfo info;
    const QChar type = m.captured(1).at(0);
    info.setDir(type != QLatin1Char('-'));
    info.setFile(type == QLatin1Char('-'));
    info.setSymLink(type == QLatin1Char('l'));
    QString name = m.captured(7);
    if (info.isSymLink()) {
        const int arrow = name.indexOf(QLatin1String(" ->"));
        if (arrow >= 0)
            name.truncate(arrow);
    }
    info.setName(name);
    info.setOwner(m.captured(3));
    info.setGroup(m.captured(4));
    info.setSize(size);
    const QDateTime modified = referenceDate(m.captured(6), Now);
    if (modified.isValid())
        info.setLastModified(modified);
    static const char letters[] = "rwxrwxrwx";
    const QString mode = m.captured(2);
    int permissions = 0;
    for (int i = 0; i < 9; ++i) {
        if (mode.at(i) == QLatin1Char(letters[i]))
            permissions |= 1 << (8 - i);
    }
    info.setPermissions(permissions);
    const bool isOwner = info.owner().isEmpty();
    info.setReadable((permissions & QUrlInfo::OtherRead) || ((permissions & QUrlInfo::OwnerRead) && isOwner));
    info.setWritable((permissions & QUrlInfo::OtherWrite) || ((permissions & QUrlInfo::OwnerWrite) && isOwner));
    *entry = info;
    return true;
}

QString describe(const QUrlInfo &e)
{
    if (!e.isValid())
        return QStringLiteral("invalid");
    return QStringLiteral("name[%1] owner[%2]%3 group[%4]%5 size %6 dir %7 file %8 link %9 perm %10 r %11 w %12 t %13")
        .arg(e.name(), e.owner())
        .arg(e.owner().isNull() ? QStringLiteral("null") : QString())
        .arg(e.group())
        .arg(e.group().isNull() ? QStringLiteral("null") : QString())
        .arg(e.size())
        .arg(e.isDir())
        .arg(e.isFile())
        .arg(e.isSymLink())
        .arg(e.permissions(), 0, 16)
        .arg(e.isReadable())
        .arg(e.isWritable())
        .arg(e.lastModified().toString(Qt::ISODate));
}

// A line built from pieces that sit at the edges of the format: blanks of
// every kind and length, empty-looking fields, digits and words, line feeds
// and Latin-1 characters that are no blanks.
QByteArray randomLine(QRandomGenerator &rng)
{
    static const QList<QByteArray> modes{"-rw-r--r--", "drwxr-xr-x", "lrwxrwxrwx", "-rwsr-xr-t", "-rw-r--",
                                         "xrw-r--r--", "-rw-r--r-1", "d---------", "-RWXrwxrwx"};
    static const QList<QByteArray> blanks{" ", "  ", "   ", "\t", " \t ", "    ", "\x0b", "\xa0", " \n ", "\r"};
    static const QList<QByteArray> words{"1",   "12",  "0",      "ftp",   "root", "1234", "99999999999999999999",
                                         "Aug", "10",  "2004",   "12:30", "Jun",  "14",   "09:30",
                                         "x",   "a.log", "->",   "dir/x", "\x85", "7x", "Feb", "29", "<DIR>",
                                         "08-15-19", "03:21PM"};
    QByteArray line = modes.at(int(rng.bounded(modes.size())));
    const int parts = int(rng.bounded(12));
    for (int i = 0; i < parts; ++i) {
        line += blanks.at(int(rng.bounded(blanks.size())));
        line += words.at(int(rng.bounded(words.size())));
    }
    if (rng.bounded(4) == 0)
        line += blanks.at(int(rng.bounded(blanks.size())));
    line += "\r\n";
    return line;
}

} // namespace

class TestFtpListingLines : public QObject
{
    Q_OBJECT

private slots:
    void longBlankRunsParseFast_data();
    void longBlankRunsParseFast();
    void datesAsListed_data();
    void datesAsListed();
    void sameEntriesAsBefore();
};

void TestFtpListingLines::longBlankRunsParseFast_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("parsed");
    const QByteArray blanks(4000, ' ');
    QTest::newRow("blanks after the link count") << QByteArray("-rwxrwxrwx 1" + blanks + "x") << false;
    QTest::newRow("blanks between every field")
        << QByteArray("-rwxrwxrwx" + blanks.left(600) + "1" + blanks.left(600) + "a" + blanks.left(600) + "b"
                      + blanks.left(600) + "7" + blanks.left(600) + "Aug" + blanks.left(600) + "10"
                      + blanks.left(200) + "2004" + blanks.left(200) + "x\r\n")
        << true;
    QTest::newRow("blanks before a missing size") << QByteArray("-rwxrwxrwx 1 a b" + blanks + "Aug 10 2004 x\r\n")
                                                  << false;
    QTest::newRow("tabs and blanks") << QByteArray("drwxrwxrwx 1 " + QByteArray(2000, '\t') + QByteArray(1900, ' ')
                                                   + "y")
                                     << false;
    QTest::newRow("dos with blanks") << QByteArray("08-15-19  03:21PM" + blanks + "x") << false;
}

void TestFtpListingLines::longBlankRunsParseFast()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, parsed);
    QVERIFY(line.size() <= FtpListingParser::MaxLineLength);
    // The fastest of a few rounds: a busy machine (a parallel test run)
    // stretches single rounds, never the fastest one by much.
    constexpr int Rounds = 20;
    bool result = false;
    double usPerLine = 1e12;
    for (int i = 0; i < Rounds; ++i) {
        QElapsedTimer clock;
        clock.start();
        QUrlInfo entry;
        result = FtpListingParser::parseDir(line, QString(), &entry, Now);
        usPerLine = qMin(usPerLine, double(clock.nsecsElapsed()) / 1000.0);
    }
    QCOMPARE(result, parsed);
    // Well under a millisecond per line; the unoptimised sanitizer build
    // runs about six times slower and gets three times the bound. (The
    // backtracking pattern took seconds.)
#if defined(__SANITIZE_ADDRESS__) || !defined(__OPTIMIZE__)
    constexpr double BoundUs = 1500.0;
#else
    constexpr double BoundUs = 500.0;
#endif
    QVERIFY2(usPerLine < BoundUs, qPrintable(QStringLiteral("%1 us per line").arg(usPerLine)));
}

void TestFtpListingLines::datesAsListed_data()
{
    // Each layout a server writes, read on 15 June 2026 at 10:00: dates
    // without a year are this year's unless more than a day ahead.
    QTest::addColumn<QByteArray>("date");
    QTest::addColumn<QString>("expected");
    QTest::newRow("two-digit day, year") << QByteArray("Aug 10  2004") << QStringLiteral("2004-08-10T00:00:00");
    QTest::newRow("two-digit day, one blank") << QByteArray("Aug 10 2004") << QStringLiteral("2004-08-10T00:00:00");
    QTest::newRow("one-digit day, year") << QByteArray("Aug  1  2004") << QStringLiteral("2004-08-01T00:00:00");
    QTest::newRow("one-digit day, one blank") << QByteArray("Jan  5 2027") << QStringLiteral("2027-01-05T00:00:00");
    QTest::newRow("time, yesterday") << QByteArray("Jun 14 09:30") << QStringLiteral("2026-06-14T09:30:00");
    QTest::newRow("time, under a day ahead") << QByteArray("Jun 16 09:30") << QStringLiteral("2026-06-16T09:30:00");
    QTest::newRow("time, two days ahead: last year")
        << QByteArray("Jun 17 09:30") << QStringLiteral("2025-06-17T09:30:00");
    QTest::newRow("time, one-digit day ahead: last year")
        << QByteArray("Aug  1 12:30") << QStringLiteral("2025-08-01T12:30:00");
    QTest::newRow("time, January") << QByteArray("Jan  2 23:59") << QStringLiteral("2026-01-02T23:59:00");
    QTest::newRow("leap day with year") << QByteArray("Feb 29  2004") << QStringLiteral("2004-02-29T00:00:00");
    QTest::newRow("leap day of a common year") << QByteArray("Feb 29  2005") << QString();
    QTest::newRow("leap day without year, common year") << QByteArray("Feb 29 12:30") << QString();
    QTest::newRow("month in small letters") << QByteArray("dec 24  2019") << QStringLiteral("2019-12-24T00:00:00");
    QTest::newRow("day 32") << QByteArray("Aug 32  2004") << QString();
    QTest::newRow("day 0") << QByteArray("Aug  0  2004") << QString();
    QTest::newRow("no month") << QByteArray("Foo 10  2004") << QString();
    QTest::newRow("hour 24") << QByteArray("Jun 14 24:30") << QString();
    // Other spacings are read by the neutral locale, which takes a month in
    // capitals and two digits where the layout has one, and nothing else.
    QTest::newRow("capital month") << QByteArray("AUG 10  2004") << QStringLiteral("2004-08-10T00:00:00");
    QTest::newRow("two digits after two blanks")
        << QByteArray("Aug  10 12:30") << QStringLiteral("2025-08-10T12:30:00");
    QTest::newRow("two digits after two blanks, under a day ahead")
        << QByteArray("Jun  16 09:30") << QStringLiteral("2026-06-16T09:30:00");
    QTest::newRow("tabs") << QByteArray("Aug\t10\t2004") << QString();
    QTest::newRow("three blanks before the year") << QByteArray("Aug 10   2004") << QString();
    QTest::newRow("one-digit day after one blank") << QByteArray("Aug 1 2004") << QString();
    QTest::newRow("one-digit day after one blank, time") << QByteArray("Jun 1 12:30") << QString();
}

void TestFtpListingLines::datesAsListed()
{
    QFETCH(QByteArray, date);
    QFETCH(QString, expected);
    QUrlInfo entry;
    QVERIFY(FtpListingParser::parseDir("-rw-r--r--   1 ftp ftp 1234 " + date + " DP_2026_06_14.log\r\n", QString(),
                                       &entry, Now));
    QCOMPARE(entry.name(), QStringLiteral("DP_2026_06_14.log"));
    QCOMPARE(entry.size(), qint64(1234));
    QCOMPARE(entry.lastModified().toString(Qt::ISODate), expected);
}

void TestFtpListingLines::sameEntriesAsBefore()
{
    QRandomGenerator rng(20260615);
    int parsedCount = 0;
    for (int n = 0; n < 40000; ++n) {
        const QByteArray line = randomLine(rng);
        QUrlInfo expected;
        QUrlInfo got;
        const bool expectedParsed = referenceUnix(line, &expected);
        const bool gotParsed = FtpListingParser::parseDir(line, QString(), &got, Now);
        // A line that is no Unix line may still be a DOS line; none of the
        // generated lines is.
        QCOMPARE(gotParsed, expectedParsed);
        parsedCount += gotParsed ? 1 : 0;
        if (describe(got) != describe(expected) || !(got == expected)) {
            QFAIL(qPrintable(QStringLiteral("line ") + QString::number(n) + QStringLiteral(": ")
                             + QString::fromLatin1(line.toPercentEncoding(" ")) + QStringLiteral("\n got      ")
                             + describe(got) + QStringLiteral("\n expected ") + describe(expected)));
        }
    }
    // The set holds plenty of lines of either outcome.
    QVERIFY2(parsedCount > 1000, qPrintable(QString::number(parsedCount)));
}

KDC_GUILESS_TEST_MAIN(TestFtpListingLines)
#include "tst_ftp_listing_lines.moc"

// Directory entries and the listing-line parser.
#include "testmain.h"

#include "ftp/ftplistingparser.h"
#include "ftp/qurlinfo.h"

// Feeds single listing lines to FtpListingParser::parseDir and checks the QUrlInfo it fills, then
// exercises QUrlInfo by itself: validity, copying, ordering, equality and construction from a URL.
// Table-driven cases come in pairs: QTest runs the _data slot first, then the slot of the same
// name once per row. The parser takes the current time as an argument, so the tests pass fixed
// times and give the same result on whatever day they run.
class TestFtpListing : public QObject
{
    Q_OBJECT

private slots:
    void parseLine_data();
    void parseLine();
    void timeOnlyDateYear_data();
    void timeOnlyDateYear();
    void dosYear_data();
    void dosYear();

    void newEntrySemantics();
    void copyAndAssign();
    void comparators_data();
    void comparators();
    void equality();
    void fromUrl();
};

namespace {
// Supplies the year for lines that carry only a time of day: "Jun 14 09:30" lies a day before it
// and so becomes 2026.
const QDateTime Now(QDate(2026, 6, 15), QTime(10, 0));
}

void TestFtpListing::parseLine_data()
{
    // Each row must stream its values in the order of these columns, with matching types; a plain
    // string literal is stored as a QString.
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("isDir");
    QTest::addColumn<bool>("isFile");
    QTest::addColumn<bool>("isSymLink");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("permissions");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QDateTime>("modified");

    const QDateTime aug2004(QDate(2004, 8, 10), QTime(0, 0));
    // 0x1A4 is rw-r--r--: 0x100 + 0x80 for the owner, 0x20 for the group, 0x04 for others. Others
    // may read but not write, hence readable without writable.
    QTest::newRow("unix file")
        << QByteArray("-rw-r--r--   1 ftp      ftp          1234 Aug 10  2004 data.log\r\n") << true
        << "data.log" << false << true << false << qint64(1234) << 0x1A4 << true << false << "ftp" << aug2004;
    QTest::newRow("unix folder")
        << QByteArray("drwxrwxrwx   2 root     root         4096 Jun 14 09:30 applog\r\n") << true
        << "applog" << true << false << false << qint64(4096) << 0x1FF << true << true << "root"
        << QDateTime(QDate(2026, 6, 14), QTime(9, 30));
    // A Unix link counts as a folder as well as a link, but not as a file. The name ends before "
    // ->", and the size is the one in the line.
    QTest::newRow("unix link keeps the name only")
        << QByteArray("lrwxrwxrwx   1 ftp ftp 11 Jan  5  2025 latest -> DP_2025_1_5.log\n") << true
        << "latest" << true << false << true << qint64(11) << 0x1FF << true << true << "ftp"
        << QDateTime(QDate(2025, 1, 5), QTime(0, 0));
    // The letters s and t stand where an x would, and only a literal x sets the bit. So 0x40
    // (owner) and 0x01 (others) stay clear, while the group's x still gives 0x08.
    QTest::newRow("setuid and sticky leave execute clear")
        << QByteArray("-rwsr-xr-t   1 ftp ftp 10 Aug 10  2004 tool\r\n") << true
        << "tool" << false << true << false << qint64(10) << (0x100 | 0x80 | 0x20 | 0x08 | 0x04) << true
        << false << "ftp" << aug2004;
    QTest::newRow("owner bits do not count for another owner")
        << QByteArray("-rw-------   1 ftp ftp 5 Aug 10  2004 secret\r\n") << true
        << "secret" << false << true << false << qint64(5) << 0x180 << false << false << "ftp" << aug2004;
    // The name is the rest of the line, so blanks inside it are kept and only the line end is
    // dropped.
    QTest::newRow("name with blanks")
        << QByteArray("-rw-r--r-- 1 a b 7 Aug 10  2004 my file.log\r\n") << true
        << "my file.log" << false << true << false << qint64(7) << 0x1A4 << true << false << "a" << aug2004;
    // The three date words keep their places even when they make no date, so the name is still
    // found and the line is accepted with an invalid time.
    QTest::newRow("unparsable date leaves time unset")
        << QByteArray("-rw-r--r-- 1 a b 7 Foo 99 xx:yy odd.log\r\n") << true
        << "odd.log" << false << true << false << qint64(7) << 0x1A4 << true << false << "a" << QDateTime();
    // A DOS line carries no owner and no mode: the owner is null and the permissions are 0x1B6,
    // read and write for everyone. 03:21PM becomes 15:21.
    QTest::newRow("dos file")
        << QByteArray("08-15-19  03:21PM                 1234 DP_2019_08_15.log\r\n") << true
        << "DP_2019_08_15.log" << false << true << false << qint64(1234) << 0x1B6 << true << true << QString()
        << QDateTime(QDate(2019, 8, 15), QTime(15, 21));
    // <DIR> stands where a size would, so the size is 0. The folder is not writable although its
    // permissions hold the write bits: the flag and the bits are set separately.
    QTest::newRow("dos folder")
        << QByteArray("01-02-21  09:05AM       <DIR>          hisram\r\n") << true
        << "hisram" << true << false << false << qint64(0) << 0x1B6 << true << false << QString()
        << QDateTime(QDate(2021, 1, 2), QTime(9, 5));
    // The .exe ending adds the three execute bits: 0x1B6 | 0x49 = 0x1FF.
    QTest::newRow("dos executable")
        << QByteArray("01-02-21  09:05AM  10 setup.exe\r\n") << true
        << "setup.exe" << false << true << false << qint64(10) << 0x1FF << true << true << QString()
        << QDateTime(QDate(2021, 1, 2), QTime(9, 5));
    // The ending is matched in upper case too. Unlike a Unix link, a DOS shortcut stays a file and
    // keeps its full name.
    QTest::newRow("dos shortcut")
        << QByteArray("01-02-21  09:05AM  10 Start.LNK\r\n") << true
        << "Start.LNK" << false << true << true << qint64(10) << 0x1B6 << true << true << QString()
        << QDateTime(QDate(2021, 1, 2), QTime(9, 5));

    // The values after the parsed column are fillers: a row needs one for each column, but
    // parseLine() returns before it reads them.
    const auto rejected = [](const char *tag, const QByteArray &line) {
        QTest::newRow(tag) << line << false << QString() << false << false << false << qint64(0) << 0
                           << false << false << QString() << QDateTime();
    };
    rejected("empty", QByteArray());
    rejected("blank", QByteArray("   \r\n"));
    rejected("total line", QByteArray("total 12\r\n"));
    rejected("junk", QByteArray("\x01\x02garbage\xff\r\n"));
    rejected("short unix", QByteArray("-rw-r--r-- 1 a b\r\n"));
    // The type letter is followed by six mode letters instead of nine.
    rejected("mode too short", QByteArray("-rw-r-- 1 a b 7 Aug 10  2004 x\r\n"));
    // A qint64 ends at 9223372036854775807, 19 digits. A larger size rejects the whole line
    // instead of yielding a wrong number.
    rejected("size beyond 64 bits",
             QByteArray("-rw-r--r-- 1 a b 99999999999999999999999 Aug 10  2004 x\r\n"));
    // The name alone fills MaxLineLength, so the fields before it push an otherwise well-formed
    // line over the limit.
    rejected("oversized", QByteArray("-rw-r--r-- 1 a b 7 Aug 10  2004 ")
                              + QByteArray(FtpListingParser::MaxLineLength, 'n') + "\r\n");
    rejected("no such file", QByteArray("ls: x: No such file or directory\r\n"));
    // The length is given because the constructor would otherwise stop at the NUL itself. The 34
    // bytes run up to the name x; what stands before the NUL lacks size, date and name.
    rejected("NUL cuts the line", QByteArray("-rw-r--r-- 1 a b\0 7 Aug 10  2004 x\r\n", 34));
}

void TestFtpListing::parseLine()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, parsed);

    QUrlInfo entry;
    QCOMPARE(FtpListingParser::parseDir(line, QString(), &entry, Now), parsed);
    // A rejected line must leave the fresh entry invalid, not half filled.
    QCOMPARE(entry.isValid(), parsed);
    if (!parsed)
        return;
    QTEST(entry.name(), "name");
    QTEST(entry.isDir(), "isDir");
    QTEST(entry.isFile(), "isFile");
    QTEST(entry.isSymLink(), "isSymLink");
    QTEST(entry.size(), "size");
    QTEST(entry.permissions(), "permissions");
    QTEST(entry.isReadable(), "readable");
    QTEST(entry.isWritable(), "writable");
    QTEST(entry.owner(), "owner");
    QTEST(entry.lastModified(), "modified");
}

void TestFtpListing::timeOnlyDateYear_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QByteArray>("date");
    QTest::addColumn<QDateTime>("expected");

    // Read with the year of now, the date would be 28 December 2026, almost a year ahead, so it is
    // moved back to 2025.
    QTest::newRow("december seen in january is last year")
        << QDateTime(QDate(2026, 1, 3), QTime(8, 0)) << QByteArray("Dec 28 12:30")
        << QDateTime(QDate(2025, 12, 28), QTime(12, 30));
    QTest::newRow("today keeps this year")
        << QDateTime(QDate(2026, 1, 3), QTime(8, 0)) << QByteArray("Jan  3 07:59")
        << QDateTime(QDate(2026, 1, 3), QTime(7, 59));
    // Exactly 86400 seconds ahead, the last minute that still counts as this year; the next row,
    // 86460 seconds ahead, falls back a year.
    QTest::newRow("within a day ahead keeps this year")
        << QDateTime(QDate(2026, 1, 3), QTime(8, 0)) << QByteArray("Jan  4 08:00")
        << QDateTime(QDate(2026, 1, 4), QTime(8, 0));
    QTest::newRow("more than a day ahead is last year")
        << QDateTime(QDate(2026, 1, 3), QTime(8, 0)) << QByteArray("Jan  4 08:01")
        << QDateTime(QDate(2025, 1, 4), QTime(8, 1));
    // The day exists only in a leap year, so it has to be read together with the year of now; read
    // against a year such as 1900 it would be invalid.
    QTest::newRow("29 February of a leap year")
        << QDateTime(QDate(2028, 3, 1), QTime(8, 0)) << QByteArray("Feb 29 10:00")
        << QDateTime(QDate(2028, 2, 29), QTime(10, 0));
    QTest::newRow("lower-case month")
        << QDateTime(QDate(2026, 6, 1), QTime(8, 0)) << QByteArray("may 30 10:00")
        << QDateTime(QDate(2026, 5, 30), QTime(10, 0));
}

void TestFtpListing::timeOnlyDateYear()
{
    QFETCH(QDateTime, now);
    QFETCH(QByteArray, date);
    QUrlInfo entry;
    QVERIFY(FtpListingParser::parseDir("-rw-r--r-- 1 a b 7 " + date + " f\r\n", QString(), &entry, now));
    QTEST(entry.lastModified(), "expected");
}

void TestFtpListing::dosYear_data()
{
    QTest::addColumn<QByteArray>("date");
    QTest::addColumn<int>("year");
    // The century turns between 70 and 71: 70 gives 2000 + 70, while 71 gives 1900 + 71.
    QTest::newRow("70 is 2070") << QByteArray("01-05-70  10:00AM") << 2070;
    QTest::newRow("00 is 2000") << QByteArray("01-05-00  10:00AM") << 2000;
    QTest::newRow("71 is 1971") << QByteArray("01-05-71  10:00AM") << 1971;
    QTest::newRow("99 is 1999") << QByteArray("12-31-99  11:59PM") << 1999;
}

void TestFtpListing::dosYear()
{
    QFETCH(QByteArray, date);
    QUrlInfo entry;
    QVERIFY(FtpListingParser::parseDir(date + "  12 f.log\r\n", QString(), &entry, Now));
    QTEST(entry.lastModified().date().year(), "year");
}

void TestFtpListing::newEntrySemantics()
{
    QUrlInfo entry;
    QVERIFY(!entry.isValid());
    QVERIFY(entry.name().isNull());
    QVERIFY(!entry.isFile());
    QVERIFY(!entry.isReadable());

    // Setting one property turns an invalid entry into a valid one with defaults: a readable,
    // writable file of size 0 with no owner.
    entry.setName(QStringLiteral("a"));
    QVERIFY(entry.isValid());
    QVERIFY(entry.isFile());
    QVERIFY(entry.isReadable());
    QVERIFY(entry.isWritable());
    QVERIFY(!entry.isDir());
    QVERIFY(!entry.isExecutable());
    QCOMPARE(entry.size(), qint64(0));
    QVERIFY(entry.owner().isNull());

    QUrlInfo permsOnly;
    permsOnly.setPermissions(QUrlInfo::OtherExecute);
    QVERIFY(permsOnly.isValid());
    QVERIFY(!permsOnly.isExecutable()); // permissions change no flag
}

void TestFtpListing::copyAndAssign()
{
    const QUrlInfo invalid;
    QVERIFY(!QUrlInfo(invalid).isValid());

    QUrlInfo a;
    a.setName(QStringLiteral("a"));
    QUrlInfo b;
    b = a;
    QVERIFY(b.isValid());
    b.setName(QStringLiteral("b"));
    QCOMPARE(a.name(), QStringLiteral("a")); // own record, not shared

    // Copied before the size changes, so c must still report 0.
    QUrlInfo c(a);
    a.setSize(9);
    QCOMPARE(c.size(), qint64(0));

    b = invalid;
    QVERIFY(!b.isValid());
    // Self-assignment keeps the entry (through a reference: written as
    // `b = b` a compiler warns of it).
    const QUrlInfo &sameB = b;
    b = sameB;
    QVERIFY(!b.isValid());
    const QUrlInfo &sameA = a;
    a = sameA;
    QCOMPARE(a.name(), QStringLiteral("a"));
}

void TestFtpListing::comparators_data()
{
    QTest::addColumn<int>("sortBy");
    QTest::addColumn<bool>("greater");
    QTest::addColumn<bool>("equal");
    QTest::addColumn<bool>("less");
    // a: name "b", newer, smaller; b: name "a", older, bigger
    QTest::newRow("by name") << 0 << true << false << false;
    QTest::newRow("by time") << 1 << true << false << false;
    QTest::newRow("by size") << 2 << false << false << true;
    // An unknown key makes nothing greater or equal, and less, being the negation of greater,
    // comes out true.
    QTest::newRow("other key") << 7 << false << false << true;
}

void TestFtpListing::comparators()
{
    QFETCH(int, sortBy);
    QUrlInfo a;
    a.setName(QStringLiteral("b"));
    a.setLastModified(QDateTime(QDate(2026, 1, 2), QTime(0, 0)));
    a.setSize(1);
    QUrlInfo b;
    b.setName(QStringLiteral("a"));
    b.setLastModified(QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
    b.setSize(2);

    QTEST(QUrlInfo::greaterThan(a, b, sortBy), "greater");
    QTEST(QUrlInfo::equal(a, b, sortBy), "equal");
    QTEST(QUrlInfo::lessThan(a, b, sortBy), "less");
    // An entry is "less than" itself: lessThan is the negation of greaterThan.
    QVERIFY(QUrlInfo::lessThan(a, a, sortBy));
    QVERIFY(!QUrlInfo::greaterThan(a, a, sortBy));
    QCOMPARE(QUrlInfo::equal(a, a, sortBy), sortBy >= 0 && sortBy <= 2);
}

void TestFtpListing::equality()
{
    QVERIFY(QUrlInfo() == QUrlInfo());
    QUrlInfo a;
    a.setName(QStringLiteral("x"));
    // Checked from both sides, since either operand may be the invalid one.
    QVERIFY(!(a == QUrlInfo()));
    QVERIFY(!(QUrlInfo() == a));
    QUrlInfo b(a);
    QVERIFY(a == b);
    b.setReadable(false);
    QVERIFY(!(a == b));
    // Spells out the defaults that setName() gives a, except for the last argument.
    const QUrlInfo full(QStringLiteral("x"), 0, QString(), QString(), 0, QDateTime(), QDateTime(), false,
                        true, false, true, true, true);
    QVERIFY(!(a == full)); // differs only in the executable flag
}

void TestFtpListing::fromUrl()
{
    // The name is the last part of the path with %20 decoded. The owner's write bit in 0x1A4 does
    // not make the entry writable; the flag passed in decides.
    const QUrlInfo file(QUrl(QStringLiteral("ftp://h/applog/DP%202026.log")), 0x1A4, QStringLiteral("o"),
                        QStringLiteral("g"), 3, QDateTime(), QDateTime(), false, true, false, false, true,
                        false);
    QCOMPARE(file.name(), QStringLiteral("DP 2026.log"));
    QCOMPARE(file.permissions(), 0x1A4);
    QVERIFY(!file.isWritable());
    // A path ending in a slash has no last part: the name is empty, yet the entry is valid.
    const QUrlInfo folder(QUrl(QStringLiteral("ftp://h/applog/")), 0, QString(), QString(), 0, QDateTime(),
                          QDateTime(), true, false, false, true, true, false);
    QVERIFY(folder.isValid());
    QCOMPARE(folder.name(), QString());
}

KDC_GUILESS_TEST_MAIN(TestFtpListing)
#include "tst_ftp_listing.moc"

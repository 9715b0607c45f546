// The FTP listing line parser on hostile listings (Unix and DOS forms). The
// input is a listing; every line goes through the parser. An entry it gives
// has a name, a size that is not negative and the type of its line; the
// names the synchronisation keeps (the only ones that become local files)
// never hold "/" or control characters; a refused line leaves the entry as it
// was; and a line takes time in proportion to its length (the time bound of
// the target).

#include "fuzztarget.h"

#include <QDateTime>
#include <QList>

#include "ftp/ftplistingparser.h"
#include "ftp/qurlinfo.h"
#include "logs/daylogfile.h"
#include "logs/ftpfilenames.h"
#include "logs/lastsyncdate.h"

namespace {

const QDateTime gNow(QDate(2026, 12, 26), QTime(12, 0), Qt::UTC);

void checkName(const QString &name)
{
    FUZZ_CHECK(!name.isEmpty());
    FUZZ_CHECK(!name.contains(QChar(0)) && !name.contains(QLatin1Char('\n')));
    // A listed name holds a last-synchronisation date back only as the
    // day log of a real day, named exactly as that day's log.
    if (const std::optional<QDate> day = LastSyncDate::dayOfLogName(name)) {
        FUZZ_CHECK(day->isValid() && DayLogFile::fileName(*day) == name);
        FUZZ_CHECK(FtpFileNames::passesSyncFilter(name));
    }
    if (!FtpFileNames::passesSyncFilter(name))
        return;
    FUZZ_CHECK(!name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')));
    FUZZ_CHECK(!name.contains(QLatin1String("..")));
    for (const QChar c : name)
        FUZZ_CHECK(c.category() != QChar::Other_Control && c.unicode() >= 0x20);
}

void parseLine(const QByteArray &line)
{
    QUrlInfo entry;
    entry.setName(QStringLiteral("untouched"));
    entry.setSize(12345);
    if (!FtpListingParser::parseDir(line, QStringLiteral("ftpuser"), &entry, gNow)) {
        FUZZ_CHECK(entry.name() == QLatin1String("untouched") && entry.size() == 12345);
        return;
    }
    FUZZ_CHECK(line.size() <= FtpListingParser::MaxLineLength);
    checkName(entry.name());
    FUZZ_CHECK(entry.size() >= 0);
    FUZZ_CHECK(entry.isDir() != entry.isFile());
    FUZZ_CHECK(!entry.isSymLink() || entry.isDir() || entry.name().endsWith(QLatin1String(".lnk"), Qt::CaseInsensitive));
}

} // namespace

void fuzzInit()
{
    kdcfuzz::setBudget(5000, 10);
    // The patterns are made at the first line: not part of any input's time.
    parseLine("-rw-r--r--   1 ftpuser  ftpuser      1234 Dec 20 10:00 DP_2026_12_20.log");
    parseLine("12-20-26  10:00AM                 1234 DP_2026_12_20.log");
}

void fuzzOne(const uint8_t *data, size_t size)
{
    const QByteArray listing(reinterpret_cast<const char *>(data), int(size));
    for (QByteArray line : listing.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        parseLine(line);
    }
}

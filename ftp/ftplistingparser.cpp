#include "ftp/ftplistingparser.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include "ftp/qurlinfo.h"

bool FtpListingParser::parseDir(const QByteArray &line, const QString &userName, QUrlInfo *entry,
                                const QDateTime &now)
{
    if (line.isEmpty() || line.size() > MaxLineLength || !entry)
        return false;
    // Up to the first NUL byte, as Latin-1.
    const QString text = QString::fromLatin1(line.constData(), qstrnlen(line.constData(), line.size()))
                             .trimmed();
    if (text.isEmpty())
        return false;
    if (parseUnix(text, userName, entry, now))
        return true;
    return parseDos(text, entry);
}

namespace {
// The three-letter month names of the neutral locale.
int monthNumber(const QString &text, int at)
{
    static const char names[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    for (int m = 0; m < 12; ++m) {
        if (text.at(at) == QLatin1Char(names[3 * m]) && text.at(at + 1) == QLatin1Char(names[3 * m + 1])
            && text.at(at + 2) == QLatin1Char(names[3 * m + 2]))
            return m + 1;
    }
    return 0;
}

// The decimal number of the digits text[at, at + n), -1 when one is none.
int digitsAt(const QString &text, int at, int n)
{
    int value = 0;
    for (int i = at; i < at + n; ++i) {
        const ushort u = text.at(i).unicode();
        if (u < '0' || u > '9')
            return -1;
        value = value * 10 + (u - '0');
    }
    return value;
}

// The time of day "hh:mm" at text[at]; invalid when it is none.
QTime clockAt(const QString &text, int at)
{
    if (text.at(at + 2) != QLatin1Char(':'))
        return QTime();
    const int h = digitsAt(text, at, 2);
    const int m = digitsAt(text, at + 3, 2);
    return h >= 0 && m >= 0 ? QTime(h, m) : QTime();
}

// Seconds from a to b as wall-clock readings, without any time zone.
qint64 wallClockSecs(const QDate &aDate, const QTime &aTime, const QDate &bDate, const QTime &bTime)
{
    return (aDate.daysTo(bDate)) * 86400 + aTime.secsTo(bTime);
}
} // namespace

FtpListingParser::LocalTime FtpListingParser::unixDate(const QString &dateText, const QDateTime &now)
{
    // The six layouts of a listing's date, read directly: the neutral
    // locale's reading (below) converts to local time at every try, which
    // costs system calls. Anything else, and any reading that does not give
    // a valid date, goes to the locale's reading, which decides.
    //   "MMM dd  yyyy", "MMM dd hh:mm", "MMM  d  yyyy", "MMM  d hh:mm",
    //   "MMM  d yyyy", "MMM dd yyyy"
    const int n = dateText.size();
    QString text = dateText;
    if (n == 11 || n == 12) {
        text[0] = text.at(0).toUpper();
        const int month = text.at(3) == QLatin1Char(' ') ? monthNumber(text, 0) : 0;
        const bool twoDigitDay = text.at(4) != QLatin1Char(' ');
        const int day = twoDigitDay ? digitsAt(text, 4, 2) : digitsAt(text, 5, 1);
        const int rest = 6; // day and the blank after it
        int year = -1;
        QTime time;
        if (n == 12 && text.at(rest) == QLatin1Char(' ') && text.at(rest + 1) != QLatin1Char(' ')) {
            time = clockAt(text, rest + 1); // "MMM dd hh:mm", "MMM  d hh:mm"
            if (!time.isValid())
                year = -2;
        } else if (n == 12 && text.at(rest) == QLatin1Char(' ')) {
            year = digitsAt(text, rest + 2, 4); // "MMM dd  yyyy", "MMM  d  yyyy"
        } else if (n == 11 && text.at(rest) == QLatin1Char(' ')) {
            year = digitsAt(text, rest + 1, 4); // "MMM  d yyyy", "MMM dd yyyy"
        } else {
            year = -2;
        }
        if (month == 0 || day < 0)
            year = -2;
        if (time.isValid()) {
            const QDate date(now.date().year(), month, day);
            if (month > 0 && day >= 0 && date.isValid()) {
                // More than a day ahead: last year's. Only near the bound
                // can a change of summer time between the two decide, and
                // only there the exact local times are compared.
                const qint64 ahead = wallClockSecs(now.date(), now.time(), date, time);
                const bool nearBound = qAbs(ahead - 86401) <= 3 * 3600;
                const bool lastYear = nearBound ? now.secsTo(QDateTime(date, time)) >= 86401 : ahead >= 86401;
                return {lastYear ? date.addYears(-1) : date, time};
            }
        } else if (year > 0) {
            const QDate date(year, month, day);
            if (date.isValid())
                return {date, QTime(0, 0)};
        }
    }
    return unixDateByLocale(dateText, now);
}

FtpListingParser::LocalTime FtpListingParser::unixDateByLocale(const QString &dateText, const QDateTime &now)
{
    QString text = dateText;
    text[0] = text.at(0).toUpper();
    const QLocale c = QLocale::c();
    static const char *const formats[] = {"MMM dd  yyyy", "MMM dd hh:mm", "MMM  d  yyyy",
                                          "MMM  d hh:mm", "MMM  d yyyy",  "MMM dd yyyy"};
    for (const char *format : formats) {
        const QString f = QLatin1String(format);
        const bool timeOnly = f.endsWith(QLatin1String("hh:mm"));
        // A date without year belongs to the current year; parse it with that
        // year so that 29 February is taken in a leap year.
        const QDateTime dt = timeOnly
            ? c.toDateTime(text + QLatin1Char(' ') + QString::number(now.date().year()),
                           f + QLatin1String(" yyyy"))
            : c.toDateTime(text, f);
        if (!dt.isValid())
            continue;
        if (timeOnly && now.secsTo(dt) >= 86401)
            return {dt.date().addYears(-1), dt.time()};
        return {dt.date(), dt.time()};
    }
    return {};
}

FtpListingParser::LocalTime FtpListingParser::dosDate(const QString &text)
{
    // "MM-dd-yy  hh:mmAP" (the line's pattern has checked the digits and
    // separators), two-digit years as 19yy. Read directly where the reading
    // is plain (hours 01 to 12, a valid date); otherwise by the neutral
    // locale, which decides.
    const int month = digitsAt(text, 0, 2);
    const int day = digitsAt(text, 3, 2);
    const int year = 1900 + digitsAt(text, 6, 2);
    const int hour = digitsAt(text, 10, 2);
    const int minute = digitsAt(text, 13, 2);
    const bool pm = text.at(15) == QLatin1Char('P');
    const QDate date(year, month, day);
    if (date.isValid() && hour >= 1 && hour <= 12 && minute <= 59)
        return {date, QTime(hour % 12 + (pm ? 12 : 0), minute)};
    const QDateTime dt = QLocale::c().toDateTime(text, QStringLiteral("MM-dd-yy  hh:mmAP"));
    return {dt.date(), dt.time()};
}

namespace {
// The blanks that separate the fields of a listing line.
bool isBlank(QChar c)
{
    const ushort u = c.unicode();
    return u == ' ' || (u >= 9 && u <= 13);
}

bool isDigits(const QString &text, int from, int to)
{
    for (int i = from; i < to; ++i) {
        const ushort u = text.at(i).unicode();
        if (u < '0' || u > '9')
            return false;
    }
    return true;
}

bool isModeLetter(QChar c)
{
    const ushort u = c.unicode();
    return u == '-' || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

// The fields of a Unix long-listing line.
struct UnixFields
{
    QString owner;
    QString group;
    QString size;
    QString date;
    QString name;
};

// Splits a Unix long-listing line into its fields in one pass. A line is
//   type, nine mode letters, blanks, link count, blanks, owner, blanks,
//   group, blanks, size, blanks, three date words, blanks, name
// where owner and group may be missing (empty): a run of two or more blanks
// then stands for a missing field. When a line can be read in more than one
// way the first of these readings that fits is taken: owner and group
// present; owner present, group missing; owner missing, group present; both
// missing. The name runs from its first character to the end of the line or
// to a line feed.
bool splitUnixLine(const QString &text, UnixFields *fields)
{
    const int n = text.size();
    if (n < 11)
        return false;
    const ushort type = text.at(0).unicode();
    if (type != '-' && type != 'd' && type != 'l')
        return false;
    for (int i = 1; i < 10; ++i) {
        if (!isModeLetter(text.at(i)))
            return false;
    }
    if (!isBlank(text.at(10)))
        return false;

    // Words after the mode: start, end and the blanks before each. Only the
    // first few are needed; the name is the rest of the line.
    constexpr int MaxWords = 9;
    int start[MaxWords];
    int end[MaxWords];
    int blanksBefore[MaxWords];
    int words = 0;
    int i = 10;
    while (words < MaxWords && i < n) {
        const int blankStart = i;
        while (i < n && isBlank(text.at(i)))
            ++i;
        if (i == n)
            break;
        start[words] = i;
        blanksBefore[words] = i - blankStart;
        while (i < n && !isBlank(text.at(i)))
            ++i;
        end[words] = i;
        ++words;
    }
    // Word 0 is the link count.
    if (words < 1 || !isDigits(text, start[0], end[0]))
        return false;

    struct Reading
    {
        int ownerWord; // -1: missing
        int groupWord;
        int sizeWord;
        bool possible;
    };
    const Reading readings[] = {
        {1, 2, 3, true},
        {1, -1, 2, words > 2 && blanksBefore[2] >= 2},
        {-1, 1, 2, words > 1 && blanksBefore[1] >= 2},
        {-1, -1, 1, words > 1 && blanksBefore[1] >= 3},
    };
    for (const Reading &r : readings) {
        const int s = r.sizeWord;
        if (!r.possible || s + 4 >= words) // the name is missing
            continue;
        if (!isDigits(text, start[s], end[s]))
            continue;
        const auto word = [&](int w) {
            // A missing field is empty, not null.
            return w < 0 ? QString(QLatin1String("")) : text.mid(start[w], end[w] - start[w]);
        };
        fields->owner = word(r.ownerWord);
        fields->group = word(r.groupWord);
        fields->size = word(s);
        fields->date = text.mid(start[s + 1], end[s + 3] - start[s + 1]);
        const int nameStart = start[s + 4];
        int nameEnd = text.indexOf(QLatin1Char('\n'), nameStart);
        if (nameEnd < 0)
            nameEnd = n;
        fields->name = text.mid(nameStart, nameEnd - nameStart);
        return true;
    }
    return false;
}
} // namespace

bool FtpListingParser::parseUnix(const QString &text, const QString &userName, QUrlInfo *entry,
                                 const QDateTime &now)
{
    UnixFields f;
    if (!splitUnixLine(text, &f))
        return false;
    bool sizeOk = false;
    const qint64 size = f.size.toLongLong(&sizeOk);
    if (!sizeOk)
        return false; // more digits than a 64-bit size holds: garbled

    QUrlInfo info;
    const QChar type = text.at(0);
    if (type == QLatin1Char('-')) {
        info.setDir(false);
        info.setFile(true);
        info.setSymLink(false);
    } else if (type == QLatin1Char('d')) {
        info.setDir(true);
        info.setFile(false);
        info.setSymLink(false);
    } else {
        info.setDir(true);
        info.setFile(false);
        info.setSymLink(true);
    }

    QString name = f.name;
    if (info.isSymLink()) {
        const int arrow = name.indexOf(QLatin1String(" ->"));
        if (arrow >= 0)
            name.truncate(arrow);
    }
    info.setName(name);
    info.setOwner(f.owner);
    info.setGroup(f.group);
    info.setSize(size);

    const LocalTime modified = unixDate(f.date, now);
    if (modified.date.isValid())
        info.setLastModifiedLocal(modified.date, modified.time);

    static const char letters[] = "rwxrwxrwx";
    static const int bits[] = {QUrlInfo::OwnerRead, QUrlInfo::OwnerWrite, QUrlInfo::OwnerExecute,
                               QUrlInfo::GroupRead, QUrlInfo::GroupWrite, QUrlInfo::GroupExecute,
                               QUrlInfo::OtherRead, QUrlInfo::OtherWrite, QUrlInfo::OtherExecute};
    const QString mode = text.mid(1, 9);
    int permissions = 0;
    for (int i = 0; i < 9; ++i) {
        if (mode.at(i) == QLatin1Char(letters[i]))
            permissions |= bits[i];
    }
    info.setPermissions(permissions);

    const bool isOwner = info.owner() == userName;
    info.setReadable((permissions & QUrlInfo::OtherRead) || ((permissions & QUrlInfo::OwnerRead) && isOwner));
    info.setWritable((permissions & QUrlInfo::OtherWrite) || ((permissions & QUrlInfo::OwnerWrite) && isOwner));

    *entry = info;
    return true;
}

bool FtpListingParser::parseDos(const QString &text, QUrlInfo *entry)
{
    static const QRegularExpression dosLine(QStringLiteral(
        "^(\\d\\d-\\d\\d-\\d\\d\\ \\ \\d\\d:\\d\\d[AP]M)\\s+(<DIR>|\\d+)\\s+(\\S.*)$"));
    const QRegularExpressionMatch m = dosLine.match(text);
    if (!m.hasMatch())
        return false;

    qint64 size = 0;
    const bool isDir = m.captured(2) == QLatin1String("<DIR>");
    if (!isDir) {
        bool sizeOk = false;
        size = m.captured(2).toLongLong(&sizeOk);
        if (!sizeOk)
            return false;
    }

    QUrlInfo info;
    const QString name = m.captured(3);
    info.setName(name);
    info.setSymLink(name.toLower().endsWith(QLatin1String(".lnk")));
    if (isDir) {
        info.setFile(false);
        info.setDir(true);
    } else {
        info.setFile(true);
        info.setDir(false);
        info.setSize(size);
    }

    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot >= 0 ? name.mid(dot + 1) : QString();
    const bool executable = ext == QLatin1String("exe") || ext == QLatin1String("bat")
        || ext == QLatin1String("com");
    info.setPermissions(executable ? 0x1FF : 0x1B6);
    info.setReadable(true);
    info.setWritable(info.isFile());

    LocalTime dt = dosDate(m.captured(1));
    if (!dt.date.isValid())
        info.setLastModified(QDateTime()); // no valid date: none
    else
        info.setLastModifiedLocal(dt.date.year() < 1971 ? dt.date.addYears(100) : dt.date, dt.time);

    *entry = info;
    return true;
}

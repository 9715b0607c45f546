#include "logs/ftpfilenames.h"

#include <cstring>

#include "equipment/totalsfile.h"
#include "logs/daylogfile.h"

QString FtpFileNames::dayLogName(const QDate &date)
{
    return DayLogFile::fileName(date);
}

QString FtpFileNames::totalsName(int year)
{
    return TotalsFile::fileName(year);
}

namespace {
// A day log holds one line every 5 minutes from 05:00 on, some 200 lines of
// a few hundred bytes: well under 200 KB.
constexpr qint64 DayLogLimit = 4 * 1024 * 1024;
// The yearly totals hold one line per day: under 100 KB.
constexpr qint64 TotalsLimit = 4 * 1024 * 1024;
// The snapshot is a picture of the equipment's screen: a few hundred KB.
constexpr qint64 SnapshotLimit = 32 * 1024 * 1024;
// History files and the other listed files (INV_...): copies of the
// equipment's history memory, a few MB at most.
constexpr qint64 OtherFileLimit = 64 * 1024 * 1024;
} // namespace

qint64 FtpFileNames::sizeLimit(const QString &name)
{
    if (name == snapshotName())
        return SnapshotLimit;
    if (name.startsWith(QLatin1String("DP")))
        return DayLogLimit;
    if (name.startsWith(QLatin1String("TOTALS")))
        return TotalsLimit;
    return OtherFileLimit;
}

QString FtpFileNames::lastSyncText(const QDate &date)
{
    return QString::asprintf("%04d-%02d-%02d", date.year(), date.month(), date.day());
}

bool FtpFileNames::isSafeRemoteName(const QString &name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name.contains(QLatin1String("..")))
        return false;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

bool FtpFileNames::passesSyncFilter(const QString &name)
{
    const bool wanted = name.startsWith(QLatin1String("DP")) || name.startsWith(QLatin1String("TOTALS"))
        || name.startsWith(QLatin1String("INV_"));
    return wanted && isSafeRemoteName(name);
}

QString FtpFileNames::counterText(int index, int size, qint64 done, qint64 total)
{
    const char *format = done > 9215 ? "[%d/%d] %lldK/%lldK" : "[%d/%d]  %lldK/%lldK";
    return QString::asprintf(format, index, size, static_cast<long long>(done / 1024),
                             static_cast<long long>(total / 1024));
}

QString FtpFileNames::errorMessage(const char *function, int code)
{
    return QString::asprintf("%s: error %d: %s", function, code, std::strerror(code));
}

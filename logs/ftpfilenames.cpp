#include "ftpfilenames.h"

#include "daylogfile.h"
#include "totalsfile.h"

QString FtpFileNames::dayLogName(const QDate &date)
{
    return DayLogFile::fileName(date);
}

QString FtpFileNames::totalsName(int year)
{
    return TotalsFile::fileName(year);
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

// The day-log reader on a hostile file: read with both column counts, never
// more samples than a day holds, every column and the sample times as long as
// the sample count, times within the day,
// finite values, extremes that are those of the samples.

#include "fuzztarget.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cmath>

#include "logs/daylogfile.h"

namespace {

QString gPath;
DayLogFile *gLog = nullptr;

void check(const DayLogFile &log, bool ixo)
{
    const int n = DayLogFile::columnCount(ixo);
    FUZZ_CHECK(log.isIxo() == ixo);
    FUZZ_CHECK(log.columnCount() == n);
    FUZZ_CHECK(log.sampleCount() >= 0);
    FUZZ_CHECK(log.sampleCount() <= DayLogFile::MaxSamples);
    // every sample has its time of day, within the day
    FUZZ_CHECK(log.minutes().size() == log.sampleCount());
    for (double m : log.minutes())
        FUZZ_CHECK(m >= 0 && m <= 24 * 60);
    for (int c = 0; c < n; ++c) {
        const QVector<double> &v = log.column(c);
        FUZZ_CHECK(v.size() == log.sampleCount());
        double mx = DayLogFile::NoMaximum;
        double mn = DayLogFile::NoMinimum;
        const bool zeroMayBeMinimum = ixo || DayLogFile::yesConsider(c);
        for (double x : v) {
            FUZZ_CHECK(std::isfinite(x));
            mx = std::max(mx, x);
            if (zeroMayBeMinimum || x != 0.0)
                mn = std::min(mn, x);
        }
        FUZZ_CHECK(log.maximum(c) == mx);
        FUZZ_CHECK(log.minimum(c) == mn);
    }
    FUZZ_CHECK(log.column(n).isEmpty());
    FUZZ_CHECK(log.column(-1).isEmpty());
}

} // namespace

void fuzzInit()
{
    kdcfuzz::setBudget(20000, 20);
    gPath = QDir::tempPath() + QStringLiteral("/kdc-fuzz-daylog-%1.log").arg(QCoreApplication::applicationPid());
    gLog = new DayLogFile;
}

void fuzzOne(const uint8_t *data, size_t size)
{
    {
        QFile f(gPath);
        FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(f.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size));
    }
    // One reader for every input, as the graph browser keeps one: what a
    // load leaves must not reach into the next.
    for (bool ixo : {false, true}) {
        FUZZ_CHECK(gLog->load(gPath, ixo));
        check(*gLog, ixo);
    }
    QFile::remove(gPath);
}

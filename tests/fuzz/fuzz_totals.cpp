// The yearly-totals reader on a hostile file: a line adds to one month at
// most, a refused line adds nothing, and reading the file whole and line by
// line give the same sums.

#include "fuzztarget.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstring>

#include "equipment/totalsfile.h"

namespace {

QString gPath;

bool sameSums(const TotalsFile::MonthlySums &a, const TotalsFile::MonthlySums &b)
{
    return std::memcmp(a.data(), b.data(), sizeof(double) * a.size()) == 0;
}

} // namespace

void fuzzInit()
{
    kdcfuzz::setBudget(20000, 20);
    gPath = QDir::tempPath() + QStringLiteral("/kdc-fuzz-totals-%1.log").arg(QCoreApplication::applicationPid());
}

void fuzzOne(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    {
        QFile f(gPath);
        FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(f.write(bytes) == bytes.size());
    }

    // Line by line, as the reader cuts them.
    TotalsFile::MonthlySums byLine;
    byLine.fill(0.0);
    {
        QFile file(gPath);
        FUZZ_CHECK(file.open(QIODevice::ReadOnly | QIODevice::Text));
        int lines = 0;
        while (!file.atEnd()) {
            const QByteArray line = file.readLine(TotalsFile::MaxLineLength + 1);
            if (line.isEmpty())
                break;
            FUZZ_CHECK(line.size() <= TotalsFile::MaxLineLength);
            ++lines;
            const TotalsFile::MonthlySums before = byLine;
            const bool taken = TotalsFile::addLine(line, byLine);
            int changed = 0;
            for (size_t m = 0; m < before.size(); ++m)
                changed += std::memcmp(&before[m], &byLine[m], sizeof(double)) != 0;
            FUZZ_CHECK(changed <= 1);
            if (!taken)
                FUZZ_CHECK(changed == 0);
            // A line without its two fields or without a month is refused.
            if (!line.contains(';') || !line.contains('-'))
                FUZZ_CHECK(!taken);
        }
        FUZZ_CHECK(lines <= bytes.size());
    }

    TotalsFile::MonthlySums fromFile;
    fromFile.fill(1.0); // load clears them
    FUZZ_CHECK(TotalsFile::load(gPath, fromFile) == TotalsFile::Loaded);
    FUZZ_CHECK(sameSums(fromFile, byLine));

    // Any device: the same reader, no crash.
    QBuffer buffer;
    buffer.setData(bytes);
    FUZZ_CHECK(buffer.open(QIODevice::ReadOnly));
    TotalsFile::MonthlySums fromBuffer;
    fromBuffer.fill(0.0);
    TotalsFile::addAll(buffer, fromBuffer);
    QFile::remove(gPath);
}

// The FTP client receiving a huge listing from a server of the test's own (a
// separate process streaming as fast as loopback takes it): every entry
// arrives, the event loop never stalls, parsing costs no system call per
// entry and the client's memory stays bounded. KDC_LISTING_ENTRIES sets the
// number of entries (200000 by default) for a measurement by hand; the
// figures are printed.
#include "testmain.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <sys/resource.h>

#include "ftp/qftp.h"
#include "ftpsignallog.h"

namespace {

// Greets, takes any login, and answers LIST with the given number of Unix
// long-listing lines, each with its own name and time.
const char FloodServer[] = R"PY(
import socket, sys
count = int(sys.argv[1])
control = socket.socket(); control.bind(("127.0.0.1", 0)); control.listen(1)
data = socket.socket(); data.bind(("127.0.0.1", 0)); data.listen(1)
print("PORT %d" % control.getsockname()[1], flush=True)
c, _ = control.accept(); c.settimeout(60)
c.sendall(b"220 Flood ready\r\n")
f = c.makefile("rb")
months = [b"Jan", b"Feb", b"Mar", b"Apr", b"May", b"Jun", b"Jul", b"Aug", b"Sep", b"Oct", b"Nov", b"Dec"]
for line in f:
    verb = line.split()[0].upper() if line.split() else b""
    if verb == b"USER": c.sendall(b"331 Go on\r\n")
    elif verb == b"PASS": c.sendall(b"230 In\r\n")
    elif verb == b"TYPE": c.sendall(b"200 Ok\r\n")
    elif verb == b"PASV":
        p = data.getsockname()[1]
        c.sendall(b"227 Entering Passive Mode (127,0,0,1,%d,%d)\r\n" % (p // 256, p % 256))
    elif verb == b"LIST":
        d, _ = data.accept()
        c.sendall(b"150 Here it comes\r\n")
        chunk = []
        for i in range(count):
            chunk.append(b"-rw-r--r-- 1 ftp ftp %d %s %2d %02d:%02d DP_%07d.log\r\n"
                         % (i, months[i % 12], 1 + i % 28, i % 24, i % 60, i))
            if len(chunk) == 4096:
                d.sendall(b"".join(chunk)); chunk = []
        d.sendall(b"".join(chunk)); d.close()
        c.sendall(b"226 Done\r\n")
    elif verb == b"QUIT":
        c.sendall(b"221 Bye\r\n"); break
    else: c.sendall(b"500 ?\r\n")
)PY";

double cpuSeconds(const timeval &t)
{
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

// Peak resident size of this process in KiB, from /proc.
qint64 peakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

} // namespace

class TestFtpListingFlood : public QObject
{
    Q_OBJECT

private slots:
    void hugeListing();
};

void TestFtpListingFlood::hugeListing()
{
    const int count = qEnvironmentVariableIsSet("KDC_LISTING_ENTRIES")
        ? qEnvironmentVariableIntValue("KDC_LISTING_ENTRIES")
        : 200000;
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QStringLiteral(KDC_PYTHON), {QStringLiteral("-c"), QString::fromLatin1(FloodServer),
                                              QString::number(count)});
    QVERIFY(server.waitForStarted(10000));
    QVERIFY(server.waitForReadyRead(10000));
    const QByteArray portLine = server.readLine();
    QVERIFY(portLine.startsWith("PORT "));
    const quint16 port = quint16(portLine.mid(5).trimmed().toUInt());

    QFtp ftp;
    ftp.connectToHost(QStringLiteral("127.0.0.1"), port);
    ftp.login(QStringLiteral("u"), QStringLiteral("p"));
    QSignalSpy loggedIn(&ftp, &QFtp::done);
    QVERIFY(loggedIn.wait(10000));

    int entries = 0;
    bool ordered = true;
    connect(&ftp, &QFtp::listInfo, this, [&](const QUrlInfo &info) {
        ordered = ordered && info.size() == entries;
        ++entries;
    });
    // The longest time the event loop went without running a 5 ms timer.
    qint64 longestGapMs = 0;
    QElapsedTimer sinceTick;
    sinceTick.start();
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&] {
        longestGapMs = qMax(longestGapMs, sinceTick.elapsed());
        sinceTick.restart();
    });
    ticker.start(5);
    QSignalSpy done(&ftp, &QFtp::done);
    const qint64 peakBefore = peakKiB();
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    QElapsedTimer clock;
    clock.start();
    ftp.list();
    QVERIFY(done.wait(300000));
    const qint64 elapsedMs = clock.elapsed();
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    ticker.stop();
    const double user = cpuSeconds(after.ru_utime) - cpuSeconds(before.ru_utime);
    const double system = cpuSeconds(after.ru_stime) - cpuSeconds(before.ru_stime);
    const qint64 peakGrowth = peakKiB() - peakBefore;
    qInfo("%d entries: %lld ms, %.2f s user, %.2f s system CPU, longest event-loop gap %lld ms, "
          "peak memory growth %lld KiB",
          entries, elapsedMs, user, system, longestGapMs, peakGrowth);
    ftp.close();
    QVERIFY(done.wait(10000));
    server.waitForFinished(10000);

    QVERIFY(!done.first().first().toBool());
    QCOMPARE(entries, count);
    QVERIFY(ordered);
    // The unoptimised sanitizer build runs several times slower and keeps
    // freed memory aside for a while: it gets three times the time bound
    // and no memory bound.
#if defined(__SANITIZE_ADDRESS__) || !defined(__OPTIMIZE__)
    constexpr qint64 GapBoundMs = 300;
    constexpr bool MemoryChecked = false;
#else
    constexpr qint64 GapBoundMs = 100;
    constexpr bool MemoryChecked = true;
#endif
    QVERIFY2(longestGapMs < GapBoundMs, qPrintable(QStringLiteral("event loop stalled %1 ms").arg(longestGapMs)));
    // The system's share is the socket's reads: a few microseconds per
    // entry at most (a system call per entry costs more than ten).
    QVERIFY2(system < count * 5e-6 + 0.2, qPrintable(QStringLiteral("%1 s system CPU").arg(system)));
    // The listing is parsed as it arrives: nothing near its size of some
    // 65 bytes per entry is held.
    if (MemoryChecked)
        QVERIFY2(peakGrowth < 16 * 1024, qPrintable(QStringLiteral("peak grew %1 KiB").arg(peakGrowth)));
}

KDC_GUILESS_TEST_MAIN(TestFtpListingFlood)
#include "tst_ftp_listing_flood.moc"

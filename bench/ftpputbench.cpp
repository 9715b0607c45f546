// Times one upload of a file by the program's FTP client (connect, login,
// put of the whole file as a byte array, close) against a server on
// loopback, for bench/ftpput. Prints one line:
//   WALL <seconds> CPU <seconds> BYTES <n> OK|FAILED <error>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <sys/resource.h>

#include "ftp/qftp.h"

namespace {
double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 7) {
        fprintf(stderr, "usage: ftpputbench HOST PORT USER PASSWORD FILE REMOTE-NAME\n");
        return 2;
    }
    QFile file(args.at(5));
    if (!file.open(QIODevice::ReadOnly)) {
        fprintf(stderr, "cannot read %s\n", qPrintable(args.at(5)));
        return 2;
    }
    const QByteArray payload = file.readAll();

    QFtp ftp;
    QElapsedTimer clock;
    double cpuStart = 0;
    int status = 1;
    QObject::connect(&ftp, &QFtp::done, &app, [&](bool error) {
        const double wall = double(clock.nsecsElapsed()) / 1e9;
        const double cpu = cpuSeconds() - cpuStart;
        printf("WALL %.3f CPU %.3f BYTES %lld %s %s\n", wall, cpu, static_cast<long long>(payload.size()),
               error ? "FAILED" : "OK", error ? qPrintable(ftp.errorString().simplified()) : "");
        fflush(stdout);
        status = error ? 1 : 0;
        app.quit();
    });
    QTimer::singleShot(0, &app, [&] {
        clock.start();
        cpuStart = cpuSeconds();
        ftp.connectToHost(args.at(1), quint16(args.at(2).toUInt()));
        ftp.login(args.at(3), args.at(4));
        ftp.put(payload, args.at(6));
        ftp.close();
    });
    app.exec();
    return status;
}

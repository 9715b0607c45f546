#ifndef FTPSERVERPROCESS_H
#define FTPSERVERPROCESS_H

// Starts tests/ftpserver.py (a real FTP server from Debian's packages) on a
// free 127.0.0.1 port, serving a folder, and stops it with the object.

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <QTest>

class FtpServerProcess
{
public:
    FtpServerProcess() = default;
    ~FtpServerProcess() { stop(); }

    // Returns false when the server did not report its port in time.
    bool start(const QString &root, const QString &password = QStringLiteral("pelrang"), int rate = 0)
    {
        QStringList args{QStringLiteral(KDC_SOURCE_DIR "/tests/ftpserver.py"), root,
                         QStringLiteral("--user"), QStringLiteral("ftpuser"),
                         QStringLiteral("--password"), password};
        if (rate > 0)
            args << QStringLiteral("--rate") << QString::number(rate);
        args << extraArgs;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(KDC_PYTHON), args);
        if (!process.waitForStarted(10000))
            return false;
        QElapsedTimer clock;
        clock.start();
        QByteArray out;
        while (clock.elapsed() < 15000) {
            if (!process.waitForReadyRead(500) && process.state() != QProcess::Running)
                return false;
            out += process.readAll();
            const int at = out.indexOf("PORT ");
            const int end = out.indexOf('\n', at);
            if (at >= 0 && end > at) {
                port = quint16(out.mid(at + 5, end - at - 5).trimmed().toUInt());
                return port != 0;
            }
        }
        return false;
    }

    void kill()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    void stop() { kill(); }

    quint16 port = 0;
    QProcess process;
    // Further options of tests/ftpserver.py, e.g. "--max-cons", "1".
    QStringList extraArgs;
};

#endif

#ifndef FTPDAEMONPROCESS_H
#define FTPDAEMONPROCESS_H

// Runs a real FTP server program as an ordinary process of the test (never
// as a service): its files (configuration, logs, user table) in a
// temporary folder of its own, listening on a free 127.0.0.1 port. Ready
// once it takes a connection and greets; stopped with the object.

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

class FtpDaemonProcess
{
public:
    virtual ~FtpDaemonProcess() { stop(); }

    QByteArray log() { return process.readAll(); }

    void stop()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    quint16 port = 0;
    QProcess process;
    QTemporaryDir work;

protected:
    static bool runningAsRoot() { return ::geteuid() == 0; }

    QString workPath(const QString &name) const { return work.path() + QLatin1Char('/') + name; }

    // Takes a free loopback port for the server.
    bool choosePort()
    {
        QTcpServer probe;
        if (!work.isValid() || !probe.listen(QHostAddress::LocalHost, 0))
            return false;
        port = probe.serverPort();
        return true;
    }

    bool writeWorkFile(const QString &name, const QByteArray &bytes, QFile::Permissions permissions)
    {
        QFile f(workPath(name));
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.setPermissions(permissions);
    }

    // Starts program and waits until it greets on port.
    bool run(const QString &program, const QStringList &args)
    {
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, args);
        if (!process.waitForStarted(5000))
            return false;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 10000 && process.state() == QProcess::Running) {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, port);
            if (s.waitForConnected(500) && s.waitForReadyRead(2000) && s.readAll().startsWith("220")) {
                s.abort();
                // Let the server count that session as gone before the
                // test's own sessions come.
                QTest::qWait(100);
                return true;
            }
            QTest::qWait(50);
        }
        return false;
    }
};

#endif

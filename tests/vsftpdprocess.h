#ifndef VSFTPDPROCESS_H
#define VSFTPDPROCESS_H

// Runs Debian's vsftpd as an ordinary process of the test (not a service):
// a configuration file of its own in a temporary folder, listening on a
// free 127.0.0.1 port, anonymous sessions with downloads and uploads in a
// folder of the test, passive data connections to 127.0.0.1 and active ones
// from an unprivileged port. Stopped with the object.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

class VsftpdProcess
{
public:
    static QString program() { return QStringLiteral("/usr/sbin/vsftpd"); }
    static bool available() { return QFileInfo(program()).isExecutable(); }

    ~VsftpdProcess() { stop(); }

    // Serves root. Returns false when vsftpd did not take connections in
    // time (its output is then in log()).
    bool start(const QString &root, int maxClients = 10)
    {
        if (!available() || !work.isValid())
            return false;
        {
            QTcpServer probe;
            if (!probe.listen(QHostAddress::LocalHost, 0))
                return false;
            port = probe.serverPort();
        }
        QDir().mkpath(work.path() + QStringLiteral("/empty"));
        const QString conf = work.path() + QStringLiteral("/vsftpd.conf");
        QFile f(conf);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        const QStringList lines{
            QStringLiteral("listen=YES"), QStringLiteral("listen_ipv6=NO"),
            QStringLiteral("listen_address=127.0.0.1"), QStringLiteral("listen_port=%1").arg(port),
            QStringLiteral("background=NO"), QStringLiteral("run_as_launching_user=YES"),
            QStringLiteral("anonymous_enable=YES"), QStringLiteral("no_anon_password=YES"),
            QStringLiteral("anon_root=") + root, QStringLiteral("local_enable=NO"),
            QStringLiteral("write_enable=YES"), QStringLiteral("anon_upload_enable=YES"),
            QStringLiteral("anon_other_write_enable=YES"), QStringLiteral("anon_world_readable_only=NO"),
            QStringLiteral("pasv_enable=YES"), QStringLiteral("pasv_address=127.0.0.1"),
            QStringLiteral("port_enable=YES"), QStringLiteral("connect_from_port_20=NO"),
            QStringLiteral("max_clients=%1").arg(maxClients), QStringLiteral("max_per_ip=%1").arg(maxClients),
            QStringLiteral("seccomp_sandbox=NO"), QStringLiteral("isolate=NO"),
            QStringLiteral("isolate_network=NO"), QStringLiteral("xferlog_enable=NO"),
            QStringLiteral("syslog_enable=NO"), QStringLiteral("dual_log_enable=NO"),
            QStringLiteral("vsftpd_log_file=") + work.path() + QStringLiteral("/vsftpd.log"),
            QStringLiteral("secure_chroot_dir=") + work.path() + QStringLiteral("/empty"),
            QStringLiteral("idle_session_timeout=60"), QStringLiteral("data_connection_timeout=60"),
        };
        f.write(lines.join(QLatin1Char('\n')).toLatin1() + '\n');
        f.close();
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program(), {conf});
        if (!process.waitForStarted(5000))
            return false;
        // Ready once it takes a connection and greets.
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 10000 && process.state() == QProcess::Running) {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, port);
            if (s.waitForConnected(500) && s.waitForReadyRead(2000) && s.readAll().startsWith("220")) {
                s.abort();
                // Let vsftpd count that session as gone before the test's
                // own sessions come.
                QTest::qWait(100);
                return true;
            }
            QTest::qWait(50);
        }
        return false;
    }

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
};

#endif

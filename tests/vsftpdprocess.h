#ifndef VSFTPDPROCESS_H
#define VSFTPDPROCESS_H

// Debian's vsftpd as an ordinary process of the test: anonymous sessions
// with downloads and uploads in a folder of the test, passive data
// connections to 127.0.0.1 and active ones from an unprivileged port.

#include <QDir>
#include <QFileInfo>

#include "ftpdaemonprocess.h"

class VsftpdProcess : public FtpDaemonProcess
{
public:
    static QString program() { return QStringLiteral("/usr/sbin/vsftpd"); }
    static bool available() { return QFileInfo(program()).isExecutable(); }

    // Serves root. Returns false when vsftpd did not take connections in
    // time (its output is then in log()).
    bool start(const QString &root, int maxClients = 10)
    {
        if (!available() || !choosePort())
            return false;
        QDir().mkpath(workPath(QStringLiteral("empty")));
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
            QStringLiteral("vsftpd_log_file=") + workPath(QStringLiteral("vsftpd.log")),
            QStringLiteral("secure_chroot_dir=") + workPath(QStringLiteral("empty")),
            QStringLiteral("idle_session_timeout=60"), QStringLiteral("data_connection_timeout=60"),
        };
        const QString conf = QStringLiteral("vsftpd.conf");
        if (!writeWorkFile(conf, lines.join(QLatin1Char('\n')).toLatin1() + '\n',
                           QFile::ReadOwner | QFile::WriteOwner))
            return false;
        return run(program(), {workPath(conf)});
    }
};

#endif

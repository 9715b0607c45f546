#ifndef PROFTPDPROCESS_H
#define PROFTPDPROCESS_H

// Debian's ProFTPD, unpacked into the build folder by scripts/ftpservers,
// as an ordinary process of the test: one user "ftpuser" (password
// "pelrang") from a user file of its own, mapped to the user running the
// test, whose home is the served folder; passive data connections on
// 127.0.0.1.

#include <QFileInfo>

#include "ftpdaemonprocess.h"

#include <grp.h>
#include <pwd.h>

#ifndef KDC_FTPSERVERS_ROOT
#define KDC_FTPSERVERS_ROOT ""
#endif

class ProftpdProcess : public FtpDaemonProcess
{
public:
    static QString program() { return QStringLiteral(KDC_FTPSERVERS_ROOT "/usr/sbin/proftpd"); }
    static bool available() { return QFileInfo(program()).isExecutable(); }

    // Configuration lines added to the server's own (a rate limit such as
    // "TransferRate RETR 1.0", for instance).
    QStringList directives;

    // Serves root; at most maxClients sessions at a time, a further one is
    // refused at its login ("Too many users").
    bool start(const QString &root, int maxClients = 10)
    {
        if (!available() || !choosePort())
            return false;
        const passwd *account = ::getpwuid(::getuid());
        const group *accountGroup = ::getgrgid(::getgid());
        if (!account || !accountGroup)
            return false;
        const QByteArray ids = QByteArray::number(::getuid()) + ':' + QByteArray::number(::getgid());
        // "pelrang", SHA-512 crypt.
        const QByteArray hash =
            "$6$kdctestsalt$DXiS3.2TxEzghg7OJYjr0jw8p6Gt6OKbWxJxkCsS/IhRVaRn9v2QKW/CPILkEeQmJ.yBl4bPLOsHhqyP7EHAH0";
        if (!writeWorkFile(QStringLiteral("passwd"), "ftpuser:" + hash + ':' + ids + "::" + root.toUtf8() + ":/bin/false\n",
                           QFile::ReadOwner | QFile::WriteOwner))
            return false;
        const QStringList lines = QStringList{
            QStringLiteral("ServerType standalone"),
            QStringLiteral("DefaultServer on"),
            QStringLiteral("Port %1").arg(port),
            QStringLiteral("DefaultAddress 127.0.0.1"),
            QStringLiteral("SocketBindTight on"),
            QStringLiteral("UseIPv6 off"),
            QStringLiteral("ServerIdent on \"ProFTPD test server ready\""),
            QStringLiteral("ScoreboardFile ") + workPath(QStringLiteral("scoreboard")),
            QStringLiteral("PidFile ") + workPath(QStringLiteral("proftpd.pid")),
            QStringLiteral("SystemLog ") + workPath(QStringLiteral("proftpd.log")),
            QStringLiteral("User ") + QString::fromLocal8Bit(account->pw_name),
            QStringLiteral("Group ") + QString::fromLocal8Bit(accountGroup->gr_name),
            QStringLiteral("WtmpLog off"),
            QStringLiteral("UseReverseDNS off"),
            QStringLiteral("DelayTable none"),
            QStringLiteral("TransferLog none"),
            QStringLiteral("AuthOrder mod_auth_file.c"),
            QStringLiteral("AuthUserFile ") + workPath(QStringLiteral("passwd")),
            QStringLiteral("RequireValidShell off"),
            QStringLiteral("RootLogin on"),
            QStringLiteral("DefaultRoot ~"),
            QStringLiteral("MaxInstances 30"),
            QStringLiteral("MaxClients %1 \"Too many users\"").arg(maxClients),
            QStringLiteral("AllowOverwrite on"),
            QStringLiteral("Umask 022"),
            QStringLiteral("TimeoutIdle 60"),
            QStringLiteral("<Limit ALL>"),
            QStringLiteral("  AllowAll"),
            QStringLiteral("</Limit>"),
        } + directives;
        const QString conf = QStringLiteral("proftpd.conf");
        if (!writeWorkFile(conf, lines.join(QLatin1Char('\n')).toUtf8() + '\n', QFile::ReadOwner | QFile::WriteOwner))
            return false;
        return run(program(), {QStringLiteral("-n"), QStringLiteral("-q"), QStringLiteral("-c"), workPath(conf)});
    }
};

#endif

#ifndef PUREFTPDPROCESS_H
#define PUREFTPDPROCESS_H

// Debian's Pure-FTPd, unpacked into the build folder by scripts/ftpservers,
// as an ordinary process of the test: one virtual user "ftpuser" (password
// "pelrang") from a user database of its own whose home is the served
// folder; no anonymous sessions. Run by root it serves the virtual user as
// "nobody", so the served folder is opened to every user.

#include <QFileInfo>

#include "ftpdaemonprocess.h"

#ifndef KDC_FTPSERVERS_ROOT
#define KDC_FTPSERVERS_ROOT ""
#endif

class PureFtpdProcess : public FtpDaemonProcess
{
public:
    static QString program() { return QStringLiteral(KDC_FTPSERVERS_ROOT "/usr/sbin/pure-ftpd"); }
    static QString passwordTool() { return QStringLiteral(KDC_FTPSERVERS_ROOT "/usr/bin/pure-pw"); }
    static bool available() { return QFileInfo(program()).isExecutable() && QFileInfo(passwordTool()).isExecutable(); }

    // Serves root; at most maxClients sessions at a time, a further one is
    // turned down at once (421).
    bool start(const QString &root, int maxClients = 10)
    {
        if (!available() || !choosePort())
            return false;
        const bool asRoot = runningAsRoot();
        const QByteArray ids = asRoot ? QByteArray("65534:65534")
                                      : QByteArray::number(::getuid()) + ':' + QByteArray::number(::getgid());
        if (asRoot && !QFile::setPermissions(root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                       | QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
                                                       | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther))
            return false;
        // "pelrang", SHA-512 crypt; a home ending in "/./" is a chroot.
        const QByteArray hash =
            "$6$kdctestsalt$DXiS3.2TxEzghg7OJYjr0jw8p6Gt6OKbWxJxkCsS/IhRVaRn9v2QKW/CPILkEeQmJ.yBl4bPLOsHhqyP7EHAH0";
        const QByteArray home = root.toUtf8() + (asRoot ? "/./" : "");
        if (!writeWorkFile(QStringLiteral("pureftpd.passwd"),
                           "ftpuser:" + hash + ':' + ids + "::" + home + "::::::::::::\n",
                           QFile::ReadOwner | QFile::WriteOwner))
            return false;
        QProcess mkdb;
        mkdb.start(passwordTool(), {QStringLiteral("mkdb"), workPath(QStringLiteral("pureftpd.pdb")), QStringLiteral("-f"),
                                    workPath(QStringLiteral("pureftpd.passwd"))});
        if (!mkdb.waitForFinished(10000) || mkdb.exitCode() != 0)
            return false;
        return run(program(), {QStringLiteral("--bind"), QStringLiteral("127.0.0.1,%1").arg(port),
                               QStringLiteral("--login"), QStringLiteral("puredb:") + workPath(QStringLiteral("pureftpd.pdb")),
                               QStringLiteral("--noanonymous"), QStringLiteral("--dontresolve"),
                               QStringLiteral("--ipv4only"), QStringLiteral("--maxidletime"), QStringLiteral("1"),
                               QStringLiteral("--maxclientsnumber"), QString::number(maxClients),
                               QStringLiteral("--maxclientsperip"), QString::number(maxClients),
                               QStringLiteral("--minuid"), QStringLiteral("1"),
                               QStringLiteral("--pidfile"), workPath(QStringLiteral("pure-ftpd.pid"))});
    }
};

#endif

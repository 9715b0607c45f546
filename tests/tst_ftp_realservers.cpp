// The FTP client against two real FTP servers run on loopback as ordinary
// processes of the test (pyftpdlib and vsftpd): a session the server turns
// down, active-mode listings and downloads, a download target that refuses
// writes, and an upload cut short by abort().
#include "testmain.h"

#include <QBuffer>
#include <QTemporaryDir>

#include "ftpserverprocess.h"
#include "ftpsignallog.h"
#include "ftptestdata.h"
#include "qftp.h"
#include "vsftpdprocess.h"

namespace {

using ftptestdata::pattern;
using ftptestdata::writeFile;

// A download target that takes the first bytes and then refuses every
// write, like a disk that has run full.
class RefusingDevice : public QIODevice
{
public:
    explicit RefusingDevice(qint64 limit) : limit(limit) { open(QIODevice::WriteOnly); }
    QByteArray kept;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 len) override
    {
        if (kept.size() + len > limit) {
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        kept.append(data, int(len));
        return len;
    }

private:
    qint64 limit;
};

// One of the two real servers, serving a folder.
struct RealServer
{
    bool start(const QString &kind, const QString &root, int maxSessions = 0)
    {
        vsftpd = kind == QLatin1String("vsftpd");
        if (vsftpd) {
            user = QStringLiteral("anonymous");
            password = QStringLiteral("guest");
            if (!v.start(root, maxSessions > 0 ? maxSessions : 10))
                return false;
            port = v.port;
            return true;
        }
        user = QStringLiteral("ftpuser");
        password = QStringLiteral("pelrang");
        if (maxSessions > 0)
            p.extraArgs << QStringLiteral("--max-cons") << QString::number(maxSessions);
        if (!p.start(root))
            return false;
        port = p.port;
        return true;
    }

    void connectAndLogin(QFtp &ftp) const
    {
        ftp.connectToHost(QStringLiteral("127.0.0.1"), port);
        ftp.login(user, password);
    }

    bool vsftpd = false;
    QString user;
    QString password;
    quint16 port = 0;
    FtpServerProcess p;
    VsftpdProcess v;
};

} // namespace

class TestFtpRealServers : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void secondSessionRefused_data();
    void secondSessionRefused();
    void activeMode_data();
    void activeMode();
    void targetRefusesWrites_data();
    void targetRefusesWrites();
    void abortedUploadFails_data();
    void abortedUploadFails();

private:
    void servers();
    QScopedPointer<QTemporaryDir> root;
    QScopedPointer<RealServer> server;
};

void TestFtpRealServers::init()
{
    root.reset(new QTemporaryDir);
    QVERIFY(root->isValid());
    server.reset(new RealServer);
}

void TestFtpRealServers::cleanup()
{
    server.reset();
    root.reset();
}

void TestFtpRealServers::servers()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("pyftpdlib") << "pyftpdlib";
    if (VsftpdProcess::available())
        QTest::newRow("vsftpd") << "vsftpd";
}

void TestFtpRealServers::secondSessionRefused_data()
{
    servers();
}

void TestFtpRealServers::secondSessionRefused()
{
    QFETCH(QString, kind);
    QVERIFY(server->start(kind, root->path(), 1));
    QFtp first;
    FtpSignalLog firstLog(&first);
    server->connectAndLogin(first);
    QTRY_COMPARE_WITH_TIMEOUT(firstLog.doneCount, 1, 10000);
    QVERIFY2(!firstLog.lastDoneError, qPrintable(first.errorString()));

    QFtp second;
    FtpSignalLog log(&second);
    server->connectAndLogin(second);
    QTRY_COMPARE_WITH_TIMEOUT(log.doneCount, 1, 10000);
    QTest::qWait(100);
    QCOMPARE(log.events, (QStringList{"started", "state 1", "state 2", "state 3", "state 0", "finished error",
                                      "done error"}));
    QVERIFY2(second.errorString().startsWith(QStringLiteral("Connecting to host failed:\n")),
             qPrintable(second.errorString()));
    // The server's own text (both say "too many").
    QVERIFY2(second.errorString().contains(QStringLiteral("oo many")), qPrintable(second.errorString()));
    QCOMPARE(second.state(), QFtp::Unconnected);

    // The first session is untouched; once it has gone, a new one is served.
    first.close();
    QTRY_COMPARE_WITH_TIMEOUT(firstLog.doneCount, 2, 10000);
    QTest::qWait(300);
    server->connectAndLogin(second);
    second.close();
    QTRY_COMPARE_WITH_TIMEOUT(log.doneCount, 2, 10000);
    QVERIFY2(!log.lastDoneError, qPrintable(second.errorString()));
}

void TestFtpRealServers::activeMode_data()
{
    servers();
}

void TestFtpRealServers::activeMode()
{
    QFETCH(QString, kind);
    const QByteArray file = pattern(70000, 7);
    const QByteArray big = pattern(3 * 1024 * 1024 + 17, 8);
    QVERIFY(writeFile(root->path() + "/DP_2026_06_01.log", file));
    QVERIFY(writeFile(root->path() + "/big.bin", big));
    QVERIFY(writeFile(root->path() + "/TOTALS_2026.log", pattern(10, 9)));
    QVERIFY(server->start(kind, root->path()));

    QFtp ftp;
    FtpSignalLog log(&ftp);
    QBuffer target;
    target.open(QIODevice::WriteOnly);
    QBuffer bigTarget;
    bigTarget.open(QIODevice::WriteOnly);
    ftp.setTransferMode(QFtp::Active);
    server->connectAndLogin(ftp);
    ftp.list();
    ftp.get(QStringLiteral("DP_2026_06_01.log"), &target);
    ftp.get(QStringLiteral("big.bin"), &bigTarget);
    ftp.list();
    ftp.close();
    QTRY_COMPARE_WITH_TIMEOUT(log.doneCount, 1, 30000);
    QVERIFY2(!log.lastDoneError, qPrintable(ftp.errorString()));
    QStringList names;
    for (const QUrlInfo &e : qAsConst(log.entries))
        names << e.name();
    names.sort();
    QCOMPARE(names, (QStringList{"DP_2026_06_01.log", "DP_2026_06_01.log", "TOTALS_2026.log", "TOTALS_2026.log",
                                 "big.bin", "big.bin"}));
    QCOMPARE(target.data().size(), file.size());
    QVERIFY(target.data() == file);
    QCOMPARE(bigTarget.data().size(), big.size());
    QVERIFY(bigTarget.data() == big);
    QCOMPARE(log.events.count(QStringLiteral("finished ok")), 8); // the mode, then 7 commands
    QCOMPARE(ftp.state(), QFtp::Unconnected);
}

void TestFtpRealServers::targetRefusesWrites_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("fullDisk");
    QTest::newRow("pyftpdlib, device refusing after 1 MiB") << "pyftpdlib" << false;
    QTest::newRow("pyftpdlib, file on a full disk") << "pyftpdlib" << true;
    if (VsftpdProcess::available()) {
        QTest::newRow("vsftpd, device refusing after 1 MiB") << "vsftpd" << false;
        QTest::newRow("vsftpd, file on a full disk") << "vsftpd" << true;
    }
}

void TestFtpRealServers::targetRefusesWrites()
{
    QFETCH(QString, kind);
    QFETCH(bool, fullDisk);
    const QByteArray big = pattern(8 * 1024 * 1024, 10);
    QVERIFY(writeFile(root->path() + "/big.bin", big));
    QVERIFY(server->start(kind, root->path()));

    RefusingDevice refusing(1024 * 1024);
    // /dev/full takes every write until the data has to reach it.
    QFile full(QStringLiteral("/dev/full"));
    if (fullDisk && !full.open(QIODevice::WriteOnly))
        QSKIP("no /dev/full here");
    QIODevice *target = fullDisk ? static_cast<QIODevice *>(&full) : &refusing;

    QFtp ftp;
    FtpSignalLog log(&ftp);
    server->connectAndLogin(ftp);
    const int get = ftp.get(QStringLiteral("big.bin"), target);
    QList<int> failed;
    connect(&ftp, &QFtp::commandFinished, this, [&](int id, bool error) {
        if (error)
            failed << id;
    });
    QTRY_COMPARE_WITH_TIMEOUT(log.doneCount, 1, 30000);
    QVERIFY(log.lastDoneError);
    QCOMPARE(failed, QList<int>{get});
    QVERIFY2(ftp.errorString().startsWith(
                 QStringLiteral("Downloading file failed:\nWriting the received data failed: ")),
             qPrintable(ftp.errorString()));
    if (!fullDisk)
        QVERIFY(ftp.errorString().endsWith(QStringLiteral("No space left on device")));

    // The transfer was stopped at the server too: the session goes on.
    QBuffer small;
    small.open(QIODevice::WriteOnly);
    QVERIFY(writeFile(root->path() + "/small.bin", pattern(1000, 11)));
    ftp.get(QStringLiteral("small.bin"), &small);
    ftp.close();
    QTRY_COMPARE_WITH_TIMEOUT(log.doneCount, 2, 30000);
    QVERIFY2(!log.lastDoneError, qPrintable(ftp.errorString()));
    QCOMPARE(small.data(), pattern(1000, 11));
}

void TestFtpRealServers::abortedUploadFails_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("fromDevice");
    QTest::newRow("pyftpdlib, bytes") << "pyftpdlib" << false;
    QTest::newRow("pyftpdlib, device") << "pyftpdlib" << true;
    if (VsftpdProcess::available()) {
        QTest::newRow("vsftpd, bytes") << "vsftpd" << false;
        QTest::newRow("vsftpd, device") << "vsftpd" << true;
    }
}

void TestFtpRealServers::abortedUploadFails()
{
    QFETCH(QString, kind);
    QFETCH(bool, fromDevice);
    QVERIFY(server->start(kind, root->path()));
    const QByteArray payload = pattern(96 * 1024 * 1024, 12);
    QBuffer source;
    source.setData(payload);

    QFtp ftp;
    server->connectAndLogin(ftp);
    QSignalSpy loggedIn(&ftp, &QFtp::done);
    QVERIFY(loggedIn.wait(10000));
    FtpSignalLog log(&ftp);
    bool aborted = false;
    connect(&ftp, &QFtp::dataTransferProgress, this, [&](qint64 done, qint64) {
        if (done >= 8 * 1024 * 1024 && !aborted) {
            aborted = true;
            ftp.abort();
        }
    });
    if (fromDevice)
        ftp.put(&source, QStringLiteral("Update.tgz"));
    else
        ftp.put(payload, QStringLiteral("Update.tgz"));
    QTRY_COMPARE_WITH_TIMEOUT(log.doneCount, 1, 60000);
    QVERIFY2(aborted, qPrintable(log.events.join(QLatin1Char(',')) + QLatin1Char(' ') + ftp.errorString()));
    QCOMPARE(log.events.first(), QStringLiteral("started"));
    QCOMPARE(log.events.mid(log.events.size() - 2), (QStringList{"finished error", "done error"}));
    QVERIFY2(ftp.errorString().startsWith(QStringLiteral("Uploading file failed:\n")),
             qPrintable(ftp.errorString()));
    QVERIFY(QFileInfo(root->path() + "/Update.tgz").size() < payload.size());

    // The answers to the upload and to the abort are both used up.
    QBuffer back;
    back.open(QIODevice::WriteOnly);
    QVERIFY(writeFile(root->path() + "/after.bin", pattern(5000, 13)));
    ftp.get(QStringLiteral("after.bin"), &back);
    ftp.close();
    QTRY_COMPARE_WITH_TIMEOUT(log.doneCount, 2, 30000);
    QVERIFY2(!log.lastDoneError, qPrintable(ftp.errorString()));
    QCOMPARE(back.data(), pattern(5000, 13));
}

KDC_TEST_MAIN(TestFtpRealServers)
#include "tst_ftp_realservers.moc"

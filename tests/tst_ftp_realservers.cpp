// The FTP client against real FTP servers run on loopback as ordinary
// processes of the test (pyftpdlib, vsftpd, ProFTPD and Pure-FTPd): lists,
// gets and a put in passive and active mode, a session the server turns
// down, a download target that refuses writes, and an upload cut short by
// abort(), after which the session goes on. A server whose program is
// missing skips its cases, and fails them under CI (CI=true).
#include "testmain.h"

#include <QBuffer>
#include <QTemporaryDir>

#include "ftp/qftp.h"
#include "ftpserverprocess.h"
#include "ftpsignallog.h"
#include "ftptestdata.h"
#include "proftpdprocess.h"
#include "pureftpdprocess.h"
#include "vsftpdprocess.h"

namespace {

using ftptestdata::pattern;
using ftptestdata::writeFile;

// A download target that takes the first bytes and then refuses every
// write, like a disk that has run full.
class RefusingDevice : public QIODevice
{
public:
    // Opens itself, so it can be passed to a download at once. In limit(limit) the outer name is
    // the member and the inner one the parameter.
    explicit RefusingDevice(qint64 limit) : limit(limit) { open(QIODevice::WriteOnly); }
    // The bytes accepted so far, never more than limit.
    QByteArray kept;

protected:
    // QIODevice requires this override; the device is only written to, so reading reports an
    // error.
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 len) override
    {
        // A block that would cross the limit is refused whole, not cut to fit: with a limit of
        // 1048576 and 1040000 bytes kept, a block of 16384 is turned down and kept stays at
        // 1040000.
        if (kept.size() + len > limit) {
            // Set before the failure is returned, because targetRefusesWrites() expects the
            // client's error message to end with this text.
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        kept.append(data, int(len));
        return len;
    }

private:
    qint64 limit;
};

// One of the real servers, serving a folder.
struct RealServer
{
    // The server program of kind is there (pyftpdlib always is: the tests
    // are configured with its interpreter).
    static bool available(const QString &kind)
    {
        if (kind == QLatin1String("vsftpd"))
            return VsftpdProcess::available();
        if (kind == QLatin1String("proftpd"))
            return ProftpdProcess::available();
        if (kind == QLatin1String("pure-ftpd"))
            return PureFtpdProcess::available();
        return true;
    }

    // Starts the server of kind on root and sets the port and login that connectAndLogin() uses. A
    // maxSessions of 0 asks for no particular limit: the daemons then get 10 and pyftpdlib gets no
    // limit argument. A kind that matches none of the names is run as pyftpdlib.
    bool start(const QString &kind, const QString &root, int maxSessions = 0)
    {
        const int sessions = maxSessions > 0 ? maxSessions : 10;
        user = QStringLiteral("ftpuser");
        password = QStringLiteral("pelrang");
        if (kind == QLatin1String("vsftpd")) {
            // This server is used with an anonymous login, so the account set above is replaced.
            user = QStringLiteral("anonymous");
            password = QStringLiteral("guest");
            daemon.reset(new VsftpdProcess);
            // The cast fits because daemon was given this very type on the line before. The &&
            // matters too: the port is read only after a successful start.
            return static_cast<VsftpdProcess &>(*daemon).start(root, sessions) && takePort(daemon->port);
        }
        if (kind == QLatin1String("proftpd")) {
            daemon.reset(new ProftpdProcess);
            return static_cast<ProftpdProcess &>(*daemon).start(root, sessions) && takePort(daemon->port);
        }
        if (kind == QLatin1String("pure-ftpd")) {
            daemon.reset(new PureFtpdProcess);
            return static_cast<PureFtpdProcess &>(*daemon).start(root, sessions) && takePort(daemon->port);
        }
        // Has to come before p.start(), which launches the program with these arguments.
        if (maxSessions > 0)
            p.extraArgs << QStringLiteral("--max-cons") << QString::number(maxSessions);
        return p.start(root) && takePort(p.port);
    }

    // Returns true whatever the port, so that it can end the && chains in start().
    bool takePort(quint16 serverPort)
    {
        port = serverPort;
        return true;
    }

    // Empty for pyftpdlib, which runs in p and leaves daemon null.
    QByteArray log() { return daemon ? daemon->log() : QByteArray(); }

    // Only queues the two commands and returns before a connection exists; callers wait for the
    // done signal and check the error there.
    void connectAndLogin(QFtp &ftp) const
    {
        ftp.connectToHost(QStringLiteral("127.0.0.1"), port);
        ftp.login(user, password);
    }

    QString user;
    QString password;
    quint16 port = 0;
    FtpServerProcess p;
    // Set for the three daemons only; p serves pyftpdlib.
    QScopedPointer<FtpDaemonProcess> daemon;
};

// The servers every case runs against.
const char *const ServerKinds[] = {"pyftpdlib", "vsftpd", "proftpd", "pure-ftpd"};

} // namespace

// Each row of each case gets its own folder and server object from init(), starts the server with
// startServer() and then drives a QFtp against it. Commands are queued in batches, and a batch
// ends with one done signal, so the tests wait for FtpSignalLog's doneCount to reach the number of
// batches queued so far. The log's "state n" entries are the numbers of QFtp::State: 0 is
// Unconnected, 3 is Connected.
class TestFtpRealServers : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls init() before every data row and cleanup() after it, also when the row failed or
    // was skipped.
    void init();
    void cleanup();

    void listGetPut_data();
    void listGetPut();
    void secondSessionRefused_data();
    void secondSessionRefused();
    void targetRefusesWrites_data();
    void targetRefusesWrites();
    void abortedUploadFails_data();
    void abortedUploadFails();

private:
    void servers();
    // Starts the server of kind; *ok false when the test must end (skipped
    // for a missing server, failed under CI or when it does not start).
    void startServer(const QString &kind, int maxSessions, bool *ok);
    // Declared before server, so that it is destroyed after it.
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
    // The server goes first, as it is still serving the folder that the next line removes.
    server.reset();
    root.reset();
}

void TestFtpRealServers::servers()
{
    QTest::addColumn<QString>("kind");
    for (const char *kind : ServerKinds)
        QTest::newRow(kind) << kind;
}

// QFAIL, QSKIP and QVERIFY2 return from this function only, not from the test that called it. So
// *ok starts as false and turns true on the last line, and each caller has to return when it is
// still false.
void TestFtpRealServers::startServer(const QString &kind, int maxSessions, bool *ok)
{
    *ok = false;
    if (!RealServer::available(kind)) {
        // A machine set up by scripts/deps.sh has every server: under CI a
        // missing one is a fault of the set-up, never a pass.
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            QFAIL(qPrintable(kind + QStringLiteral(" is not installed (scripts/deps.sh, scripts/ftpservers)")));
        QSKIP(qPrintable(kind + QStringLiteral(" is not installed")));
    }
    const bool started = server->start(kind, root->path(), maxSessions);
    QVERIFY2(started, server->log().constData());
    *ok = true;
}

void TestFtpRealServers::secondSessionRefused_data()
{
    QTest::addColumn<QString>("kind");
    // Where the server turns the second session down, and a word of its
    // own text.
    QTest::addColumn<bool>("atLogin");
    // "oo many" leaves out the first letter, so both "Too many" and "too many" match.
    QTest::addColumn<QString>("text");
    QTest::newRow("pyftpdlib") << "pyftpdlib" << false << "oo many";
    QTest::newRow("vsftpd") << "vsftpd" << false << "oo many";
    QTest::newRow("proftpd") << "proftpd" << true << "Too many users";
    QTest::newRow("pure-ftpd") << "pure-ftpd" << false << "maximum";
}

void TestFtpRealServers::secondSessionRefused()
{
    QFETCH(QString, kind);
    QFETCH(bool, atLogin);
    QFETCH(QString, text);
    bool ok = false;
    // A limit of one session, so that the second login or connection is one too many.
    startServer(kind, 1, &ok);
    if (!ok)
        return;
    QFtp first;
    FtpSignalLog firstLog(&first);
    server->connectAndLogin(first);
    // The first session must be fully logged in before the second one tries, or the second could
    // take the only place.
    QTRY_COMPARE_WITH_TIMEOUT(firstLog.doneCount, 1, 10000);
    QVERIFY2(!firstLog.lastDoneError, qPrintable(first.errorString()));

    QFtp second;
    FtpSignalLog log(&second);
    server->connectAndLogin(second);
    QTRY_COMPARE_WITH_TIMEOUT(log.doneCount, 1, 10000);
    // Leaves time for stray signals, so that the exact comparison of events below would show them.
    QTest::qWait(100);
    QVERIFY2(second.errorString().contains(text), qPrintable(second.errorString()));
    // Here connecting succeeds and the login is the command that fails. Only the first eight
    // events are compared, because the drop to state 0 follows in its own time and is awaited
    // separately.
    if (atLogin) {
        // The server then closes the connection.
        QCOMPARE(log.events.mid(0, 8), (QStringList{"started", "state 1", "state 2", "state 3", "finished ok",
                                                    "started", "finished error", "done error"}));
        QVERIFY2(second.errorString().startsWith(QStringLiteral("Login failed:\n")), qPrintable(second.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(log.events.contains(QStringLiteral("state 0")), 10000);
    } else {
        // The refusal comes in place of the greeting, so connecting itself fails. There is a
        // single "started": the queued login is dropped and never begins.
        QCOMPARE(log.events, (QStringList{"started", "state 1", "state 2", "state 3", "state 0",
                                          "finished error", "done error"}));
        QVERIFY2(second.errorString().startsWith(QStringLiteral("Connecting to host failed:\n")),
                 qPrintable(second.errorString()));
    }
    QCOMPARE(second.state(), QFtp::Unconnected);
    const int doneBefore = log.doneCount;

    // The first session is untouched; once it has gone, a new one is served.
    first.close();
    // The second done of this client: the first ended the login batch, this one ends close().
    QTRY_COMPARE_WITH_TIMEOUT(firstLog.doneCount, 2, 10000);
    // Gives the server time to notice that the first session has gone and free its place.
    QTest::qWait(300);
    // Reuses the refused client on purpose: a failed session must not keep it from connecting
    // again.
    server->connectAndLogin(second);
    second.close();
    QTRY_COMPARE_WITH_TIMEOUT(log.doneCount, doneBefore + 1, 10000);
    QVERIFY2(!log.lastDoneError, qPrintable(second.errorString()));
}

void TestFtpRealServers::listGetPut_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("active");
    for (const char *kind : ServerKinds) {
        QTest::addRow("%s, passive", kind) << kind << false;
        QTest::addRow("%s, active", kind) << kind << true;
    }
}

void TestFtpRealServers::listGetPut()
{
    QFETCH(QString, kind);
    QFETCH(bool, active);
    const QByteArray file = pattern(70000, 7);
    // 3 MiB + 17 = 3145745 bytes, an odd size that does not end on a round block boundary.
    const QByteArray big = pattern(3 * 1024 * 1024 + 17, 8);
    const QByteArray upload = pattern(300000, 5);
    QVERIFY(writeFile(root->path() + "/DP_2026_06_01.log", file));
    QVERIFY(writeFile(root->path() + "/big.bin", big));
    QVERIFY(writeFile(root->path() + "/TOTALS_2026.log", pattern(10, 9)));
    bool ok = false;
    startServer(kind, 0, &ok);
    if (!ok)
        return;

    QFtp ftp;
    FtpSignalLog log(&ftp);
    QBuffer target;
    target.open(QIODevice::WriteOnly);
    QBuffer bigTarget;
    bigTarget.open(QIODevice::WriteOnly);
    QBuffer back;
    back.open(QIODevice::WriteOnly);
    // Changing the mode is a queued command too, so it adds one to the count of finished commands
    // checked at the end.
    if (active)
        ftp.setTransferMode(QFtp::Active);
    // Everything up to close() is queued at once and runs in this order: the upload is complete
    // before it is fetched back, and only the second list() sees it.
    server->connectAndLogin(ftp);
    ftp.list();
    ftp.get(QStringLiteral("DP_2026_06_01.log"), &target);
    ftp.get(QStringLiteral("big.bin"), &bigTarget);
    ftp.put(upload, QStringLiteral("Update.tgz"));
    ftp.get(QStringLiteral("Update.tgz"), &back);
    ftp.list();
    ftp.close();
    QTRY_COMPARE_WITH_TIMEOUT(log.doneCount, 1, 30000);
    QVERIFY2(!log.lastDoneError, qPrintable(ftp.errorString()));
    QStringList names;
    for (const QUrlInfo &e : qAsConst(log.entries))
        names << e.name();
    // The names of both listings together: the three files written at the start appear twice,
    // Update.tgz once. Sorting puts upper case before lower case, hence big.bin at the end.
    names.sort();
    QCOMPARE(names, (QStringList{"DP_2026_06_01.log", "DP_2026_06_01.log", "TOTALS_2026.log", "TOTALS_2026.log",
                                 "Update.tgz", "big.bin", "big.bin"}));
    QVERIFY(target.data() == file);
    // Compared before the contents, so that a short transfer reports its two sizes.
    QCOMPARE(bigTarget.data().size(), big.size());
    QVERIFY(bigTarget.data() == big);
    QVERIFY(back.data() == upload);
    // The mode, then 9 commands.
    QCOMPARE(log.events.count(QStringLiteral("finished ok")), active ? 10 : 9);
    QCOMPARE(ftp.state(), QFtp::Unconnected);
}

void TestFtpRealServers::targetRefusesWrites_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("fullDisk");
    for (const char *kind : ServerKinds) {
        QTest::addRow("%s, device refusing after 1 MiB", kind) << kind << false;
        QTest::addRow("%s, file on a full disk", kind) << kind << true;
    }
}

void TestFtpRealServers::targetRefusesWrites()
{
    QFETCH(QString, kind);
    QFETCH(bool, fullDisk);
    const QByteArray big = pattern(8 * 1024 * 1024, 10);
    QVERIFY(writeFile(root->path() + "/big.bin", big));
    bool ok = false;
    startServer(kind, 0, &ok);
    if (!ok)
        return;

    // Both targets are declared before ftp and so outlive it, as the client holds a pointer to the
    // one in use. The limit of 1 MiB is reached well within the 8 MiB file.
    RefusingDevice refusing(1024 * 1024);
    // /dev/full takes every write until the data has to reach it.
    QFile full(QStringLiteral("/dev/full"));
    if (fullDisk && !full.open(QIODevice::WriteOnly))
        QSKIP("no /dev/full here");
    // The cast gives both branches a common type; QFile and RefusingDevice are otherwise unrelated
    // pointers.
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
    // Connecting and logging in succeeded; the download is the one command that failed.
    QCOMPARE(failed, QList<int>{get});
    QVERIFY2(ftp.errorString().startsWith(
                 QStringLiteral("Downloading file failed:\nWriting the received data failed: ")),
             qPrintable(ftp.errorString()));
    // Only the test's own device has a known message; the wording for the full disk comes from the
    // system and is left unchecked.
    if (!fullDisk)
        QVERIFY(ftp.errorString().endsWith(QStringLiteral("No space left on device")));

    // The transfer was stopped at the server too: the session goes on.
    QBuffer small;
    small.open(QIODevice::WriteOnly);
    // Written while the server runs: it serves the folder live, so the next get() finds the file.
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
    for (const char *kind : ServerKinds) {
        QTest::addRow("%s, bytes", kind) << kind << false;
        QTest::addRow("%s, device", kind) << kind << true;
    }
}

void TestFtpRealServers::abortedUploadFails()
{
    QFETCH(QString, kind);
    QFETCH(bool, fromDevice);
    bool ok = false;
    startServer(kind, 0, &ok);
    if (!ok)
        return;
    // 96 MiB, so that plenty is still unsent when the upload is aborted after the first 8 MiB.
    const QByteArray payload = pattern(96 * 1024 * 1024, 12);
    QBuffer source;
    source.setData(payload);

    QFtp ftp;
    server->connectAndLogin(ftp);
    QSignalSpy loggedIn(&ftp, &QFtp::done);
    QVERIFY(loggedIn.wait(10000));
    // Attached only after the login is done, so its first event and its first done belong to the
    // upload.
    FtpSignalLog log(&ftp);
    bool aborted = false;
    connect(&ftp, &QFtp::dataTransferProgress, this, [&](qint64 done, qint64) {
        if (done >= 8 * 1024 * 1024 && !aborted) {
            // Progress is reported again and again, so the flag limits abort() to one call. It is
            // set first, in case abort() itself leads to another report.
            aborted = true;
            ftp.abort();
        }
    });
    if (fromDevice)
        ftp.put(&source, QStringLiteral("Update.tgz"));
    else
        ftp.put(payload, QStringLiteral("Update.tgz"));
    QTRY_COMPARE_WITH_TIMEOUT(log.doneCount, 1, 60000);
    // Without this, an upload that failed before reaching 8 MiB could pass for an aborted one.
    QVERIFY2(aborted, qPrintable(log.events.join(QLatin1Char(',')) + QLatin1Char(' ') + ftp.errorString()));
    QCOMPARE(log.events.first(), QStringLiteral("started"));
    QCOMPARE(log.events.mid(log.events.size() - 2), (QStringList{"finished error", "done error"}));
    QVERIFY2(ftp.errorString().startsWith(QStringLiteral("Uploading file failed:\n")),
             qPrintable(ftp.errorString()));
    // Holds for a partial file and also when the server removed it, since the size of a missing
    // file is 0.
    QVERIFY(QFileInfo(root->path() + "/Update.tgz").size() < payload.size());

    // The answers to the upload and to the abort are both used up.
    QBuffer back;
    back.open(QIODevice::WriteOnly);
    QVERIFY(writeFile(root->path() + "/after.bin", pattern(5000, 13)));
    // An answer left over from the aborted upload would be taken for the reply to this command,
    // and the download would fail or get out of step.
    ftp.get(QStringLiteral("after.bin"), &back);
    ftp.close();
    QTRY_COMPARE_WITH_TIMEOUT(log.doneCount, 2, 30000);
    QVERIFY2(!log.lastDoneError, qPrintable(ftp.errorString()));
    QCOMPARE(back.data(), pattern(5000, 13));
}

KDC_GUILESS_TEST_MAIN(TestFtpRealServers)
#include "tst_ftp_realservers.moc"

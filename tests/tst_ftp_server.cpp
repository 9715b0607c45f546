// The FTP client against a real FTP server on loopback: signal order of a
// whole session, large transfers byte for byte, server failures.
#include "testmain.h"

#include <QBuffer>
#include <QTemporaryDir>

#include "ftp/qftp.h"
#include "ftpserverprocess.h"
#include "ftpsignallog.h"
#include "ftptestdata.h"

namespace {

using ftptestdata::pattern;
using ftptestdata::writeFile;

// An unreadable file gives an empty array; the callers compare with non-empty data, so that fails
// the test too.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Runs whole QFtp sessions against a server process on loopback. A test writes its files below
// root, starts the server there, attaches an FtpSignalLog to the client, queues the commands and
// then waits in the event loop for the done signal. The recorded signals, the received buffer and
// the files on the server's side are checked after that. Every test and data row gets a new
// directory and a new server object from init.
class TestFtpServer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void sessionSignalOrder();
    void largeDownloadAndUpload();
    void serverFailures_data();
    void serverFailures();
    void serverKilledMidTransfer_data();
    void serverKilledMidTransfer();

private:
    // Declared ahead of server, so that plain destruction also takes the server down before its
    // directory.
    QScopedPointer<QTemporaryDir> root;
    QScopedPointer<FtpServerProcess> server;
};

// The server is created but not started, because the tests first put their files into the
// directory and choose the start arguments.
void TestFtpServer::init()
{
    root.reset(new QTemporaryDir);
    QVERIFY(root->isValid());
    QVERIFY(QDir(root->path()).mkpath(QStringLiteral("applog")));
    server.reset(new FtpServerProcess);
}

// The server goes first, as it works in the directory that is removed after it. Qt Test calls this
// after a failed test as well.
void TestFtpServer::cleanup()
{
    server.reset();
    root.reset();
}

void TestFtpServer::sessionSignalOrder()
{
    const QByteArray log1 = pattern(3000, 1);
    QVERIFY(writeFile(root->path() + "/applog/DP_2026_06_01.log", log1));
    QVERIFY(writeFile(root->path() + "/applog/TOTALS_2026.log", pattern(10, 2)));
    QVERIFY(server->start(root->path()));

    QFtp ftp;
    FtpSignalLog log(&ftp);
    QBuffer target;
    target.open(QIODevice::WriteOnly);
    const QByteArray upload = pattern(5000, 3);
    // The port is read after start() has succeeded, not before.
    ftp.connectToHost(QStringLiteral("127.0.0.1"), server->port);
    ftp.login(QStringLiteral("ftpuser"), QStringLiteral("pelrang"));
    ftp.cd(QStringLiteral("applog"));
    ftp.list();
    ftp.get(QStringLiteral("DP_2026_06_01.log"), &target);
    ftp.put(upload, QStringLiteral("Update.tgz"));
    ftp.close();
    // The wait runs the event loop that the sockets need. The seven commands above share a single
    // done signal at the very end.
    QTRY_COMPARE_WITH_TIMEOUT(log.doneCount, 1, 20000);

    QStringList events = log.events;
    QStringList entries;
    // The order in which a server lists a folder is not fixed. Names are therefore taken out for a
    // sorted comparison, and a plain "entry" is left in their place, so their position among the
    // other signals is still checked. Taking and inserting at the same index leaves the remaining
    // indexes valid.
    for (int i = events.size() - 1; i >= 0; --i) {
        if (events.at(i).startsWith(QLatin1String("entry "))) {
            entries.prepend(events.takeAt(i));
            events.insert(i, QStringLiteral("entry"));
        }
    }
    entries.sort();
    QCOMPARE(entries, (QStringList{"entry DP_2026_06_01.log", "entry TOTALS_2026.log"}));
    // One row per command: connect, login, cd, list, get, put, close. The states are the
    // QFtp::State values: 1 host lookup, 2 connecting, 3 connected, 4 logged in, 5 closing, 0
    // unconnected.
    QCOMPARE(events, (QStringList{"started", "state 1", "state 2", "state 3", "finished ok",
                                  "started", "state 4", "finished ok",
                                  "started", "finished ok",
                                  "started", "entry", "entry", "finished ok",
                                  "started", "finished ok",
                                  "started", "finished ok",
                                  "started", "state 5", "state 0", "finished ok", "done ok"}));
    QCOMPARE(target.data(), log1);
    QCOMPARE(readFile(root->path() + "/applog/Update.tgz"), upload);
    // Both listed entries are plain files, so it does not matter which one came first.
    const QUrlInfo &e = log.entries.first();
    QVERIFY(e.isFile());
    QVERIFY(e.lastModified().isValid());
}

// Moves 1 MiB, 1048576 bytes, each way over one session, far more than fits into a single network
// read.
void TestFtpServer::largeDownloadAndUpload()
{
    const QByteArray big = pattern(1024 * 1024, 4);
    QVERIFY(writeFile(root->path() + "/big.bin", big));
    QVERIFY(server->start(root->path()));

    QFtp ftp;
    FtpSignalLog log(&ftp);
    QBuffer target;
    target.open(QIODevice::WriteOnly);
    const QByteArray upload = pattern(1024 * 1024, 5);
    ftp.connectToHost(QStringLiteral("127.0.0.1"), server->port);
    ftp.login(QStringLiteral("ftpuser"), QStringLiteral("pelrang"));
    ftp.get(QStringLiteral("big.bin"), &target);
    ftp.put(upload, QStringLiteral("up.bin"));
    ftp.close();
    QTRY_COMPARE_WITH_TIMEOUT(log.doneCount, 1, 30000);
    QVERIFY(!log.lastDoneError);
    // Sizes are compared first, so a short transfer reports two numbers; the contents are then
    // checked without printing a megabyte.
    QCOMPARE(target.data().size(), big.size());
    QVERIFY(target.data() == big);
    const QByteArray stored = readFile(root->path() + "/up.bin");
    QCOMPARE(stored.size(), upload.size());
    QVERIFY(stored == upload);
    // At least one progress report has to show the full size as both done and total.
    QVERIFY(log.progress.contains(qMakePair(qint64(big.size()), qint64(big.size()))));
}

// Each row breaks one step and leaves the steps before it correct. The prefixes end in a line
// break because the text after it is left unchecked.
void TestFtpServer::serverFailures_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("errorPrefix");
    QTest::newRow("wrong password") << "wrong" << "applog" << "x" << "Login failed:\n";
    QTest::newRow("missing folder") << "pelrang" << "nothere" << "x" << "Changing directory failed:\n";
    QTest::newRow("missing file") << "pelrang" << "applog" << "nothere.log" << "Downloading file failed:\n";
}

// No close() is queued here, so the state after the error can be examined.
void TestFtpServer::serverFailures()
{
    QFETCH(QString, password);
    QFETCH(QString, folder);
    QFETCH(QString, file);
    QFETCH(QString, errorPrefix);
    QVERIFY(server->start(root->path()));
    QFtp ftp;
    FtpSignalLog log(&ftp);
    ftp.connectToHost(QStringLiteral("127.0.0.1"), server->port);
    ftp.login(QStringLiteral("ftpuser"), password);
    ftp.cd(folder);
    QBuffer target;
    target.open(QIODevice::WriteOnly);
    ftp.get(file, &target);
    QTRY_COMPARE_WITH_TIMEOUT(log.doneCount, 1, 20000);
    QVERIFY(log.lastDoneError);
    QVERIFY2(ftp.errorString().startsWith(errorPrefix), qPrintable(ftp.errorString()));
    // The error code is the same for all rows; just the text tells the failures apart.
    QCOMPARE(ftp.error(), QFtp::UnknownError);
    // The first failure drops the commands behind it: after a wrong password neither cd nor get
    // may report an error of its own.
    QCOMPARE(log.events.count(QStringLiteral("finished error")), 1);
    // Connected is what a failed login leaves, LoggedIn what a failed cd or get leaves; a refused
    // command does not cut the connection.
    QVERIFY(ftp.state() == QFtp::Connected || ftp.state() == QFtp::LoggedIn);
}

void TestFtpServer::serverKilledMidTransfer_data()
{
    QTest::addColumn<bool>("upload");
    QTest::newRow("download") << false;
    QTest::newRow("upload") << true;
}

void TestFtpServer::serverKilledMidTransfer()
{
    QFETCH(bool, upload);
    const QByteArray big = pattern(4 * 1024 * 1024, 6);
    QVERIFY(writeFile(root->path() + "/big.bin", big));
    QVERIFY(server->start(root->path(), QStringLiteral("pelrang"), 256 * 1024));

    QFtp ftp;
    FtpSignalLog log(&ftp);
    QBuffer target;
    target.open(QIODevice::WriteOnly);
    ftp.connectToHost(QStringLiteral("127.0.0.1"), server->port);
    ftp.login(QStringLiteral("ftpuser"), QStringLiteral("pelrang"));
    if (upload)
        ftp.put(big, QStringLiteral("up.bin"));
    else
        ftp.get(QStringLiteral("big.bin"), &target);
    ftp.close();
    // The kill must hit a running transfer, so the test waits until over 100000 of the 4194304
    // bytes are reported. The isEmpty() check comes first because last() needs a non-empty list.
    QTRY_VERIFY_WITH_TIMEOUT(!log.progress.isEmpty() && log.progress.last().first > 100000, 20000);
    server->kill();
    QTRY_COMPARE_WITH_TIMEOUT(log.doneCount, 1, 20000);
    QVERIFY(log.lastDoneError);
    // The close() still in the queue must not add a second error.
    QCOMPARE(log.events.count(QStringLiteral("finished error")), 1);
    // Unlike after a refused command, the connection is gone, and the client has to notice that by
    // itself.
    QCOMPARE(ftp.state(), QFtp::Unconnected);
    QCOMPARE(ftp.currentCommand(), QFtp::None);
    // A download leaves a partial buffer; an upload has no local target to measure.
    if (!upload)
        QVERIFY(target.size() < big.size());
}

KDC_GUILESS_TEST_MAIN(TestFtpServer)
#include "tst_ftp_server.moc"

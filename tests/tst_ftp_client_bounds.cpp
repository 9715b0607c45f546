// The FTP client's own bounds against a scripted server: each command's
// argument stays within its one command line, a reply line that never ends
// ends the session instead of filling memory, and a data connection that
// ends in a reset never passes for a whole transfer.
#include "testmain.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <functional>

#include "fakeftpserver.h"
#include "ftp/ftpreplyreader.h"
#include "ftp/qftp.h"
#include "ftpsignallog.h"

namespace {

using QueueCommand = std::function<int(QFtp &)>;

// Resident memory of this process, in KiB.
qint64 residentKiB()
{
    // This file exists on Linux. Elsewhere the open fails and the result is -1, which the caller
    // has to check.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // A line such as "VmRSS:   5120 kB" loses its first six characters and the blanks around
        // it, and the first word of "5120 kB" gives 5120.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// The longest pause of the event loop while it runs, as seen by a timer
// ticking every 5 ms, and the highest resident memory sampled meanwhile.
class LoopWatch : public QObject
{
public:
    // Works only while an event loop runs in this thread, since both figures are updated by the
    // timer alone.
    LoopWatch()
    {
        clock.start();
        connect(&tick, &QTimer::timeout, this, [this] {
            // restart() returns the time since the last tick and starts the next measurement in
            // one step. If the loop is blocked for 80 ms, the next tick records a gap of about 80.
            maxGapMs = qMax(maxGapMs, clock.restart());
            // Memory is sampled at the ticks only, so a peak that comes and goes between two of
            // them is not seen.
            peakKiB = qMax(peakKiB, residentKiB());
        });
        tick.start(5);
    }
    qint64 maxGapMs = 0;
    qint64 peakKiB = 0;

private:
    QTimer tick;
    QElapsedTimer clock;
};

} // namespace

// Lets a data column hold a function, so each row brings the command it queues.
Q_DECLARE_METATYPE(QueueCommand)

class TestFtpClientBounds : public QObject
{
    Q_OBJECT

private slots:
    void argumentsCarryOneLine_data();
    void argumentsCarryOneLine();
    void overlongReplyLineEndsSession_data();
    void overlongReplyLineEndsSession();
    void longReplyWithinBoundTaken();
    void resetDataConnectionFailsGet_data();
    void resetDataConnectionFailsGet();
};

void TestFtpClientBounds::argumentsCarryOneLine_data()
{
    QTest::addColumn<QueueCommand>("queue");
    QTest::addColumn<QString>("failure");
    // Owned by the test object and not by this function, because the lambdas copy only the pointer
    // and run after this function has returned.
    QBuffer *sink = new QBuffer(this);
    // The four texts differ in what breaks the line: CR LF, LF alone, CR alone and NUL. Each hides
    // a DELE that must not reach the server as a command.
    const QString crlf = QStringLiteral("DP_x.log\r\nDELE victim.txt");
    const QString lf = QStringLiteral("applog\nDELE victim.txt");
    const QString cr = QStringLiteral("a\rDELE victim.txt");
    // The NUL is joined in as a character, so the string goes on behind it: 8 + 1 + 15 = 24
    // characters.
    const QString nul = QStringLiteral("DP_x.log") + QChar(0) + QStringLiteral("DELE victim.txt");
    QTest::newRow("get, CR LF") << QueueCommand([=](QFtp &f) { return f.get(crlf, sink); }) << "Downloading file failed:";
    QTest::newRow("get, NUL") << QueueCommand([=](QFtp &f) { return f.get(nul); }) << "Downloading file failed:";
    QTest::newRow("put bytes") << QueueCommand([=](QFtp &f) { return f.put(QByteArray("x"), crlf); })
                               << "Uploading file failed:";
    QTest::newRow("put device") << QueueCommand([=](QFtp &f) { return f.put(sink, lf); }) << "Uploading file failed:";
    QTest::newRow("cd") << QueueCommand([=](QFtp &f) { return f.cd(lf); }) << "Changing directory failed:";
    QTest::newRow("list") << QueueCommand([=](QFtp &f) { return f.list(cr); }) << "Listing directory failed:";
    QTest::newRow("remove") << QueueCommand([=](QFtp &f) { return f.remove(nul); }) << "Removing file failed:";
    QTest::newRow("mkdir") << QueueCommand([=](QFtp &f) { return f.mkdir(crlf); }) << "Creating directory failed:";
    QTest::newRow("rmdir") << QueueCommand([=](QFtp &f) { return f.rmdir(lf); }) << "Removing directory failed:";
    QTest::newRow("rename, old name") << QueueCommand([=](QFtp &f) { return f.rename(crlf, QStringLiteral("b")); }) << "";
    // The old name is fine and only the new one is bad. FTP sends the two in separate commands, so
    // both must be checked before the first goes out.
    QTest::newRow("rename, new name") << QueueCommand([=](QFtp &f) { return f.rename(QStringLiteral("a"), cr); }) << "";
    QTest::newRow("raw command") << QueueCommand([](QFtp &f) { return f.rawCommand(QStringLiteral("NOOP\r\nDELE victim.txt")); })
                                 << "";
    QTest::newRow("raw command, NUL") << QueueCommand([=](QFtp &f) { return f.rawCommand(nul); }) << "";
    QTest::newRow("login, user") << QueueCommand([=](QFtp &f) { return f.login(crlf, QStringLiteral("pw")); })
                                 << "Login failed:";
    // The same holds for login: a bad password must stop the user name from being sent as well.
    QTest::newRow("login, password") << QueueCommand([=](QFtp &f) { return f.login(QStringLiteral("ftpuser"), lf); })
                                     << "Login failed:";
}

void TestFtpClientBounds::argumentsCarryOneLine()
{
    QFETCH(QueueCommand, queue);
    QFETCH(QString, failure);
    FakeFtpServer server;
    QFtp ftp;
    FtpSignalLog log(&ftp);
    ftp.connectToHost(QStringLiteral("127.0.0.1"), server.port());
    // The connect is finished on its own first, so the refused command meets an open session and
    // its signals can't mix with those of connecting.
    QTRY_COMPARE_WITH_TIMEOUT(log.doneCount, 1, 5000);
    QVERIFY(!log.lastDoneError);

    // Emptied before the command is queued, so the list compared below holds the signals of this
    // step only.
    log.events.clear();
    const int refused = queue(ftp);
    // Queued behind the refused command: dropped with it, as behind any
    // failed command.
    ftp.cd(QStringLiteral("dropped"));
    QTRY_COMPARE_WITH_TIMEOUT(log.doneCount, 2, 5000);
    // Exactly one command starts and finishes. The cd queued behind it leaves no trace of its own.
    QCOMPARE(log.events, (QStringList{"started", "finished error", "done error"}));
    QVERIFY(ftp.errorString().startsWith(failure));
    QVERIFY2(ftp.errorString().contains(QLatin1String("line end or a NUL")), qPrintable(ftp.errorString()));
    // A refused command still gets a valid id, and the refusal is reported through the signals.
    QVERIFY(refused > 0);

    // Nothing of it went out: the next command's line is the first the
    // server gets after the connect, and the session goes on.
    const int noop = ftp.rawCommand(QStringLiteral("NOOP"));
    bool noopOk = false;
    // Connecting after queueing is early enough, because the reply can arrive only once the event
    // loop runs. The id is compared so that no other command's success counts.
    connect(&ftp, &QFtp::commandFinished, this, [&](int id, bool error) { noopOk = noopOk || (id == noop && !error); });
    QTRY_COMPARE_WITH_TIMEOUT(log.doneCount, 3, 5000);
    QVERIFY(noopOk);
    // The whole list is compared, so neither a hidden DELE nor the harmless first half of a rename
    // or login may have reached the server.
    QCOMPARE(server.received, QStringList{"NOOP"});
    QCOMPARE(ftp.state(), QFtp::Connected);
}

void TestFtpClientBounds::overlongReplyLineEndsSession_data()
{
    QTest::addColumn<bool>("inGreeting");
    QTest::addColumn<qint64>("lineBytes");
    QTest::newRow("greeting of 1 GiB without line end") << true << (qint64(1) << 30);
    QTest::newRow("reply of 512 MiB to USER") << false << (qint64(512) << 20);
    // "220 " and the rest: one byte more than a line may hold.
    QTest::newRow("greeting one byte beyond the bound") << true << qint64(FtpReplyReader::MaxLineLength - 3);
}

void TestFtpClientBounds::overlongReplyLineEndsSession()
{
    QFETCH(bool, inGreeting);
    QFETCH(qint64, lineBytes);
    FakeFtpServer server;
    // The server's own greeting is blanked when the flood is to take its place.
    server.greeting = inGreeting ? QByteArray() : server.greeting;
    // Answers USER with a line that has no end. For the other verbs it returns false and sends
    // nothing itself.
    server.hook = [&](const QByteArray &verb, const QByteArray &) {
        if (verb != "USER")
            return false;
        server.flood("331 ", lineBytes);
        return true;
    };
    QFtp ftp;
    FtpSignalLog log(&ftp);
    bool loggedIn = false;
    // Remembered once seen, because the session ends unconnected and a short logged-in state would
    // not show in the final check.
    connect(&ftp, &QFtp::stateChanged, this, [&](int s) { loggedIn = loggedIn || s == QFtp::LoggedIn; });
    const qint64 before = residentKiB();
    // Where memory can't be read the value is -1. The test stops here instead of comparing with a
    // meaningless start value.
    QVERIFY(before > 0);
    LoopWatch watch;

    ftp.connectToHost(QStringLiteral("127.0.0.1"), server.port());
    // Queued in both cases. With a flooded greeting it must be dropped unsent, together with the
    // failed connect.
    ftp.login(QStringLiteral("ftpuser"), QStringLiteral("pw"));
    if (inGreeting) {
        // The flood needs a connected socket. This wait runs the event loop until the server has
        // accepted the client.
        QTRY_VERIFY_WITH_TIMEOUT(server.client, 5000);
        server.flood("220 ", lineBytes);
    }
    QElapsedTimer clock;
    clock.start();
    QTRY_COMPARE_WITH_TIMEOUT(log.doneCount, 1, 10000);
    const qint64 endedMs = clock.elapsed();
    // The loop keeps running, so watch also catches memory that would grow after the session has
    // ended.
    QTest::qWait(200); // what the server still sends meanwhile goes nowhere

    QVERIFY(log.lastDoneError);
    QVERIFY2(ftp.errorString().contains(QLatin1String("reply line longer than 8192 bytes")),
             qPrintable(ftp.errorString()));
    // The prefix names the command that was under way when the line grew too long: the connect for
    // a greeting, the login for the reply to USER.
    QVERIFY(ftp.errorString().startsWith(inGreeting ? QLatin1String("Connecting to host failed:")
                                                    : QLatin1String("Login failed:")));
    QCOMPARE(ftp.state(), QFtp::Unconnected);
    QVERIFY(!loggedIn);
    // The login must break off after USER, so the password is not sent to this server.
    QCOMPARE(server.count(QStringLiteral("PASS")), 0);
    QVERIFY2(endedMs < 2000, qPrintable(QString::number(endedMs)));
    // The client stopped taking bytes long before the line's end.
    QVERIFY2(server.floodSent < 64 * 1024 * 1024, qPrintable(QString::number(server.floodSent)));
    // The server lives in this same process, so the 8 MiB allowed cover its buffers as well as the
    // client's.
    QVERIFY2(watch.peakKiB - before < 8 * 1024, qPrintable(QStringLiteral("%1 -> %2 KiB").arg(before).arg(watch.peakKiB)));
    // The gap is measured over the whole run, so reading the flood in one long go would show even
    // if the session ended in time.
    QVERIFY2(watch.maxGapMs < 100, qPrintable(QString::number(watch.maxGapMs)));
}

void TestFtpClientBounds::longReplyWithinBoundTaken()
{
    // A reply line of the bound's length, its line end included, is a
    // reply like any other; so is a reply of many lines, far more than
    // the control connection's read buffer holds at a time.
    FakeFtpServer server;
    // The slash makes the path 8192 - 9 + 1 = 8184 bytes long. With five bytes before it, the
    // closing quotation mark and CR LF, the reply comes to 8192.
    const QByteArray path = '/' + QByteArray(FtpReplyReader::MaxLineLength - 9, 'p');
    const QByteArray reply = "257 \"" + path + "\"\r\n";
    QCOMPARE(reply.size(), FtpReplyReader::MaxLineLength);
    server.replies["PWD"] = reply;
    QByteArray features = "211-Features:\r\n";
    // About 289,000 bytes in all, but each line is only some 15 bytes long: the bound applies to a
    // line, not to a whole reply.
    for (int i = 0; i < 20000; ++i)
        features += " FEATURE" + QByteArray::number(i) + "\r\n";
    features += "211 End\r\n";
    server.replies["FEAT"] = features;
    QFtp ftp;
    FtpSignalLog log(&ftp);
    QStringList replies;
    connect(&ftp, &QFtp::rawCommandReply, this, [&](int code, const QString &text) {
        // The cut at path.size() + 2 keeps the path with both its quotation marks, while the long
        // FEAT text is shortened to its beginning.
        replies << QString::number(code) + QLatin1Char(' ') + text.left(path.size() + 2);
    });
    ftp.connectToHost(QStringLiteral("127.0.0.1"), server.port());
    ftp.rawCommand(QStringLiteral("PWD"));
    ftp.rawCommand(QStringLiteral("FEAT"));
    // Asked a second time to show that the reader stands at the start of a fresh reply after the
    // long one.
    ftp.rawCommand(QStringLiteral("PWD"));
    QTRY_COMPARE_WITH_TIMEOUT(log.doneCount, 1, 5000);
    QVERIFY(!log.lastDoneError);
    // The greeting reaches the first raw command's receivers too.
    if (!replies.isEmpty() && replies.first().startsWith(QLatin1String("220 ")))
        replies.removeFirst();
    QCOMPARE(replies.size(), 3);
    QCOMPARE(replies.at(0), QStringLiteral("257 \"") + QString::fromLatin1(path) + QLatin1Char('"'));
    // The code and its dash are taken off the first line, while the lines between keep their
    // leading blank and their line ends.
    QVERIFY(replies.at(1).startsWith(QLatin1String("211 Features:\r\n FEATURE0\r\n")));
    QCOMPARE(replies.at(2), replies.at(0));
}

void TestFtpClientBounds::resetDataConnectionFailsGet_data()
{
    QTest::addColumn<QByteArray>("sizeReply");
    QTest::addColumn<bool>("reset");
    QTest::addColumn<QByteArray>("transferReply");
    // With no size to compare, only the reset can tell that data may be lost, since the 226 claims
    // success.
    QTest::newRow("size refused, reset, 226") << QByteArray("550 Could not get file size\r\n") << true
                                              << QByteArray("226 Transfer complete\r\n");
    QTest::newRow("size without number, reset, 226") << QByteArray("213 \r\n") << true
                                                     << QByteArray("226 Transfer complete\r\n");
    QTest::newRow("size refused, reset, 250") << QByteArray("502 Not implemented\r\n") << true
                                              << QByteArray("250 Okay\r\n");
    // The size matches the six bytes sent, and the transfer still has to fail, because a reset is
    // no proper end of the data.
    QTest::newRow("size confirmed, reset after every byte, 226") << QByteArray("213 6\r\n") << true
                                                                 << QByteArray("226 Transfer complete\r\n");
    // The counterpart: the size is unknown here too, but the connection closes normally and the
    // get succeeds. So it is the reset that fails the other rows, not the refused SIZE.
    QTest::newRow("size refused, clean close, 226") << QByteArray("550 Could not get file size\r\n") << false
                                                    << QByteArray("226 Transfer complete\r\n");
}

void TestFtpClientBounds::resetDataConnectionFailsGet()
{
    QFETCH(QByteArray, sizeReply);
    QFETCH(bool, reset);
    QFETCH(QByteArray, transferReply);
    FakeFtpServer server;
    server.replies["SIZE"] = sizeReply;
    // Two pieces of three bytes, which is the 6 that the "213 6" row reports.
    server.retrChunks = {"abc", "def"};
    server.resetData = reset;
    server.transferReply = transferReply;
    QFtp ftp;
    FtpSignalLog log(&ftp);
    QBuffer target;
    target.open(QIODevice::WriteOnly);
    ftp.connectToHost(QStringLiteral("127.0.0.1"), server.port());
    const int get = ftp.get(QStringLiteral("DP_2026_06_01.log"), &target);
    bool getFailed = false;
    // Other commands finish through the same signal, so only the result with the id of the get is
    // kept.
    connect(&ftp, &QFtp::commandFinished, this, [&](int id, bool error) {
        if (id == get)
            getFailed = error;
    });
    QTRY_COMPARE_WITH_TIMEOUT(log.doneCount, 1, 5000);
    // A refused SIZE must not keep the file from being requested, and a reset must not lead to a
    // second request.
    QCOMPARE(server.count(QStringLiteral("RETR")), 1);
    if (!reset) {
        QVERIFY(!getFailed);
        QCOMPARE(target.data(), QByteArray("abcdef"));
        return;
    }
    QVERIFY(getFailed);
    QVERIFY(log.lastDoneError);
    QCOMPARE(ftp.error(), QFtp::UnknownError);
    // The text goes on with a figure that is left out here, since how much arrives before a reset
    // can differ from run to run.
    QVERIFY2(ftp.errorString().startsWith(QLatin1String("Downloading file failed:\nData connection failed (reset "
                                                         "by the server) after ")),
             qPrintable(ftp.errorString()));
    // The session itself goes on.
    QCOMPARE(ftp.state(), QFtp::Connected);
}

KDC_GUILESS_TEST_MAIN(TestFtpClientBounds)
#include "tst_ftp_client_bounds.moc"

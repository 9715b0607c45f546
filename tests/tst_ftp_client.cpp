// The FTP client against a scripted server on loopback: command queue,
// reply assembly and classification, passive data connections, transfers,
// abort and the failures of either connection.
#include "testmain.h"

#include <QBuffer>
#include <QLoggingCategory>

#include "fakeftpserver.h"
#include "ftp/qftp.h"
#include "ftp/qftppi.h"
#include "ftpsignallog.h"

namespace {

// Collects debug output while it lives.
struct MessageCatcher
{
    // The handler is process-wide, so the one it replaces is kept for the destructor to put back.
    // The list of messages is not emptied here; a test clears it before it makes a catcher.
    MessageCatcher() { previous = qInstallMessageHandler(&MessageCatcher::handler); }
    // Restoring in the destructor also covers a QTRY macro that fails and returns from the middle
    // of the block.
    ~MessageCatcher() { qInstallMessageHandler(previous); }
    static void handler(QtMsgType, const QMessageLogContext &, const QString &msg) { messages() << msg; }
    // One list for the process, because the handler is a plain function without an object. It
    // outlives the catcher, so a test can read the messages after the normal handler is back.
    static QStringList &messages()
    {
        static QStringList list;
        return list;
    }
    QtMessageHandler previous;
};

// Test bytes that reveal a lost, doubled or swapped chunk. The i / 251 term breaks the 256-byte
// period that i * 131 alone would have: byte 0 is 0, byte 1 is 131, and byte 256 is 1 instead of 0
// again. Size 0 gives an empty array.
QByteArray pattern(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + i / 251) & 0xff);
    return bytes;
}

// A loopback port that nothing listens on.
quint16 unusedPort()
{
    // Port 0 lets the system choose a free port. The probe stops listening when it goes out of
    // scope on return, so a later connection to that port is refused. A result of 0 means that
    // listening failed, and callers check for it.
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// Only queues the two commands; they run once the test enters the event loop. Commands added
// straight afterwards join the same queue and share a single done signal. The server then has USER
// and PASS as its first two lines, which is why tests look at received.mid(2).
void connectAndLogin(QFtp &ftp, FakeFtpServer &server)
{
    ftp.connectToHost(QStringLiteral("127.0.0.1"), server.port());
    ftp.login(QStringLiteral("ftpuser"), QStringLiteral("pw"));
}

} // namespace

// Each slot builds its own server and client, so tests share nothing but the process-wide command
// counter, the message list and the logging rules. Qt Test runs the slots in the order of
// declaration, and a slot ending in _data supplies the rows for the slot of the same name without
// the suffix.
class TestFtpClient : public QObject
{
    Q_OBJECT

private slots:
    // Has to stay the first slot: it expects id 1, and a command queued by an earlier test would
    // already have used that number.
    void firstIdAndSharedCounter();
    void queuedCommandsRunInOrderLater();

    void replyAssembly_data();
    void replyAssembly();
    void replyClassification_data();
    void replyClassification();
    void login_data();
    void login();
    void passiveReply_data();
    void passiveReply();

    void listing_data();
    void listing();
    void completionReplyHeldUntilDataClosed_data();
    void completionReplyHeldUntilDataClosed();
    void downloadInChunksWithProgress();
    void downloadWithoutSize();
    void shortDownloadFails();
    void downloadWithoutDevice();
    void upload_data();
    void upload();

    void abortDuringDownload();
    void abortOnEmptyQueueSendsNothing();
    void clearPendingKeepsTransfer();
    void dataConnectionRefusedLetsQuitOut();
    void lostControlConnectionEndsQueue_data();
    void lostControlConnectionEndsQueue();
    void connectRefused();

    void failedCdDropsQueue();
    void commandsWithoutConnection_data();
    void commandsWithoutConnection();
    void currentCommandInSlots();
    void activeModeLine();
    void passwordNeverTraced();
};

// Alternates between two clients to show that ids come from one counter for the process and not
// from one per object. The event loop never runs here, so the commands are numbered but not
// started.
void TestFtpClient::firstIdAndSharedCounter()
{
    QFtp a;
    QFtp b;
    QCOMPARE(a.cd(QStringLiteral("x")), 1); // the process's first command
    const int b1 = b.cd(QStringLiteral("x"));
    const int a2 = a.cd(QStringLiteral("x"));
    const int b2 = b.cd(QStringLiteral("x"));
    QCOMPARE(b1, 2);
    QCOMPARE(a2, 3);
    QCOMPARE(b2, 4);
}

// Checks the full life of a queue: ids, signal order, states and the lines that reach the server.
void TestFtpClient::queuedCommandsRunInOrderLater()
{
    FakeFtpServer server;
    QFtp ftp;
    FtpSignalLog log(&ftp);
    QList<int> started;
    connect(&ftp, &QFtp::commandStarted, this, [&](int id) { started << id; });
    const int c = ftp.connectToHost(QStringLiteral("127.0.0.1"), server.port());
    const int l = ftp.login(QStringLiteral("u"), QStringLiteral("p"));
    const int d = ftp.cd(QStringLiteral("applog"));
    const int q = ftp.close();
    // The head of the queue already counts as the current command although its started signal has
    // not been sent, so currentId and currentCommand are valid before the event loop runs.
    QVERIFY(log.events.isEmpty()); // nothing starts inside the queuing calls
    QCOMPARE(ftp.currentId(), c);
    QCOMPARE(ftp.currentCommand(), QFtp::ConnectToHost);
    QVERIFY(ftp.hasPendingCommands());
    QTRY_COMPARE_WITH_TIMEOUT(log.doneCount, 1, 5000);
    QCOMPARE(started, (QList<int>{c, l, d, q}));
    // The numbers are QFtp::State values: 1 host lookup, 2 connecting, 3 connected, 4 logged in, 5
    // closing, 0 unconnected. State changes come before the finished signal of the command that
    // caused them, and done comes once, after the last command.
    QCOMPARE(log.events, (QStringList{"started", "state 1", "state 2", "state 3", "finished ok",
                                      "started", "state 4", "finished ok",
                                      "started", "finished ok",
                                      "started", "state 5", "state 0", "finished ok", "done ok"}));
    QCOMPARE(server.received, (QStringList{"USER u", "PASS p", "CWD applog", "QUIT"}));
    QCOMPARE(ftp.state(), QFtp::Unconnected);
}

void TestFtpClient::replyAssembly_data()
{
    QTest::addColumn<QList<QByteArray>>("segments");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");

    QTest::newRow("single line") << QList<QByteArray>{"220 Ready\r\n"} << 220 << "Ready";
    // The code and its separator are cut from the first and last line, lines in between are kept
    // whole, and the line end of the last line is dropped.
    QTest::newRow("multi-line")
        << QList<QByteArray>{"220-Welcome\r\nany other text\r\n220 Ready\r\n"} << 220
        << "Welcome\r\nany other text\r\nReady";
    // The cuts fall inside the code, inside a word and before the hyphen. A line that starts with
    // a space before 220 does not end the reply, while a further "220-" line loses its prefix and
    // also continues it.
    QTest::newRow("multi-line across segments")
        << QList<QByteArray>{"22", "0-Wel", "come\r\n220", "-second\r\n 220 inner\r\n220 Re", "ady\r\n"} << 220
        << "Welcome\r\nsecond\r\n 220 inner\r\nReady";
    QTest::newRow("preliminary reply before greeting is ignored")
        << QList<QByteArray>{"120 Soon\r\n", "220 Ready\r\n"} << 220 << "Ready";
    // The dropped lines are one that is too short, one whose first digit is out of range and one
    // without digits. None of them may disturb the greeting that follows.
    QTest::newRow("junk and bad digits are dropped")
        << QList<QByteArray>{"x\r\n620 bad\r\nabc\r\n220 Ready\r\n"} << 220 << "Ready";
    // The length is given explicitly because construction from a plain literal would stop at the
    // NUL. The 12 bytes include the CRLF.
    QTest::newRow("NUL ends the line") << QList<QByteArray>{QByteArray("220 Rea\0dy\r\n", 12)} << 220 << "Rea";
    // A lone LF does end a line, but it is not stripped from the last one, so the expected text
    // keeps its final newline.
    QTest::newRow("bare LF") << QList<QByteArray>{"220-a\n220 b\n"} << 220 << "a\nb\n";
}

// Drives QFtpPI directly, without QFtp on top, and feeds it the greeting piece by piece.
void TestFtpClient::replyAssembly()
{
    QFETCH(QList<QByteArray>, segments);
    FakeFtpServer server;
    // With no greeting of its own the server stays silent after accepting, so the segments are all
    // the client receives.
    server.greeting.clear();
    QFtpPI pi;
    QSignalSpy finished(&pi, &QFtpPI::finished);
    QSignalSpy raw(&pi, &QFtpPI::rawFtpReply);
    pi.connectToHost(QStringLiteral("127.0.0.1"), server.port());
    // The server can send only after it has accepted the connection, so wait for its socket to
    // exist.
    QTRY_VERIFY_WITH_TIMEOUT(server.client, 5000);
    for (const QByteArray &s : segments) {
        server.send(s);
        // The pause lets the client read each segment separately; sent back to back, they could be
        // merged by TCP and the split would go untested.
        QTest::qWait(15);
    }
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 5000);
    // Leaves time for a second finished signal to show up before the count is checked again.
    QTest::qWait(20);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toString(), QStringLiteral("Connected to host 127.0.0.1"));
    // A preliminary reply or a dropped line must not be reported as a raw reply either, so the
    // count is 1 for every row.
    QCOMPARE(raw.count(), 1);
    QTEST(raw.at(0).at(0).toInt(), "code");
    QTEST(raw.at(0).at(1).toString(), "text");
    QCOMPARE(pi.state, QFtpPI::Idle);
}

void TestFtpClient::replyClassification_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("failed");
    QTest::addColumn<QString>("errorString");

    // "Unknown error" is what errorString gives when nothing has failed, so the successful rows
    // expect it too.
    QTest::newRow("250") << QByteArray("250 Okay\r\n") << false << "Unknown error";
    QTest::newRow("preliminary then 250") << QByteArray("150 Wait\r\n250 Okay\r\n") << false << "Unknown error";
    QTest::newRow("multi-line 250") << QByteArray("250-Folder\r\n250 Okay\r\n") << false << "Unknown error";
    // The leading 2 is not enough for success: 202 means the command was not carried out, so the
    // client treats it like a refusal.
    QTest::newRow("202 counts as failure") << QByteArray("202 Superfluous\r\n") << true
                                           << "Changing directory failed:\nSuperfluous";
    QTest::newRow("421") << QByteArray("421 Busy\r\n") << true << "Changing directory failed:\nBusy";
    QTest::newRow("550") << QByteArray("550 No such folder\r\n") << true
                         << "Changing directory failed:\nNo such folder";
    QTest::newRow("multi-line 550") << QByteArray("550-No\r\n550 folder\r\n") << true
                                    << "Changing directory failed:\nNo\r\nfolder";
}

// Uses CWD as the sample command, since its outcome depends on one reply and on no data
// connection. The failed command is the last in the queue, so one done signal arrives in every
// row.
void TestFtpClient::replyClassification()
{
    QFETCH(QByteArray, reply);
    FakeFtpServer server;
    server.replies["CWD"] = reply;
    QFtp ftp;
    FtpSignalLog log(&ftp);
    connectAndLogin(ftp, server);
    ftp.cd(QStringLiteral("applog"));
    QTRY_COMPARE_WITH_TIMEOUT(log.doneCount, 1, 5000);
    QTEST(log.lastDoneError, "failed");
    QTEST(ftp.errorString(), "errorString");
    // Failure replies share one error code whatever their number; only the text tells them apart.
    QCOMPARE(ftp.error(), log.lastDoneError ? QFtp::UnknownError : QFtp::NoError);
}

void TestFtpClient::login_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("userReply");
    QTest::addColumn<QByteArray>("passReply");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("events");

    const QStringList ok{"started", "state 4", "finished ok", "done ok"};
    QTest::newRow("user and password") << "ftpuser" << "pw" << QByteArray("331 Need password\r\n")
                                       << QByteArray("230 Welcome\r\n") << QStringList{"USER ftpuser", "PASS pw"}
                                       << ok;
    // The PASS reply is left empty because the client must not get as far as sending PASS.
    QTest::newRow("230 to USER sends no PASS")
        << "ftpuser" << "pw" << QByteArray("230 No password needed\r\n") << QByteArray() << QStringList{"USER ftpuser"}
        << ok;
    // Null strings are replaced by the client's defaults before the lines are sent.
    QTest::newRow("null user and password")
        << QString() << QString() << QByteArray("331 Need password\r\n") << QByteArray("230 Welcome\r\n")
        << QStringList{"USER anonymous", "PASS guestuser@"} << ok;
    QTest::newRow("empty user is sent as it is")
        << "" << "" << QByteArray("331 Need password\r\n") << QByteArray("230 Welcome\r\n")
        << QStringList{"USER ", "PASS "} << ok;
    // No "state 4" is expected: the state does not change on a refused login.
    QTest::newRow("refused password")
        << "ftpuser" << "bad" << QByteArray("331 Need password\r\n") << QByteArray("530 Login incorrect\r\n")
        << QStringList{"USER ftpuser", "PASS bad"} << QStringList{"started", "finished error", "done error"};
}

void TestFtpClient::login()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    FakeFtpServer server;
    QFETCH(QByteArray, userReply);
    QFETCH(QByteArray, passReply);
    server.replies["USER"] = userReply;
    server.replies["PASS"] = passReply;
    QFtp ftp;
    ftp.connectToHost(QStringLiteral("127.0.0.1"), server.port());
    // Created after connectToHost was called but before the event loop runs, so the done signal of
    // the connection cannot be missed.
    QSignalSpy connected(&ftp, &QFtp::done);
    QVERIFY(connected.wait(5000));
    // The log starts only now, which keeps the events of connecting out of the expected list.
    FtpSignalLog log(&ftp);
    ftp.login(user, password);
    QTRY_COMPARE_WITH_TIMEOUT(log.doneCount, 1, 5000);
    QTEST(log.events, "events");
    QFETCH(QStringList, lines);
    QCOMPARE(server.received, lines);
    if (log.lastDoneError) {
        QCOMPARE(ftp.errorString(), QStringLiteral("Login failed:\nLogin incorrect"));
        QCOMPARE(ftp.state(), QFtp::Connected); // still takes commands
    }
}

// The port is the first byte times 256 plus the second, so each must lie in 0 to 255 and the
// result must not be 0. The override column replaces just these two numbers.
void TestFtpClient::passiveReply_data()
{
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<bool>("parentheses");
    QTest::addColumn<QByteArray>("portOverride");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<bool>("differs");

    QTest::newRow("with parentheses") << QByteArray("127,0,0,1") << true << QByteArray() << true << false;
    QTest::newRow("without parentheses") << QByteArray("127,0,0,1") << false << QByteArray() << true << false;
    QTest::newRow("another host goes to the peer") << QByteArray("127,0,0,2") << true << QByteArray() << true
                                                   << true;
    QTest::newRow("port byte above 255") << QByteArray("127,0,0,1") << true << QByteArray("300,2") << false
                                         << false;
    QTest::newRow("port 0") << QByteArray("127,0,0,1") << true << QByteArray("0,0") << false << false;
    // The number does not fit into 32 bits (the largest signed value is 2147483647), so it must be
    // rejected and not wrapped to some port.
    QTest::newRow("overlong number") << QByteArray("127,0,0,1") << true << QByteArray("99999999999,1") << false
                                     << false;
}

// Runs a listing through each PASV reply and checks the result, the logged message and, where the
// reply is unusable, that no LIST was sent.
void TestFtpClient::passiveReply()
{
    QFETCH(QByteArray, host);
    QFETCH(bool, parentheses);
    QFETCH(QByteArray, portOverride);
    QFETCH(bool, listed);
    QFETCH(bool, differs);

    FakeFtpServer server;
    server.pasv = server.pasvReply(host, parentheses);
    if (!portOverride.isEmpty())
        server.pasv = "227 Entering Passive Mode (" + host + "," + portOverride + ")\r\n";
    server.chunks = {"-rw-r--r-- 1 ftp ftp 3 Aug 10  2004 a.log\r\n"};
    QFtp ftp;
    FtpSignalLog log(&ftp);
    connectAndLogin(ftp, server);
    ftp.list();
    ftp.close();
    // The list is shared by all tests, so messages of an earlier row would spoil the check for the
    // differing host.
    MessageCatcher::messages().clear();
    {
        MessageCatcher catcher;
        // All network traffic happens inside this wait, so the catcher needs to live no longer
        // than this block.
        QTRY_COMPARE_WITH_TIMEOUT(log.doneCount, 1, 5000);
    }
    QCOMPARE(!log.lastDoneError, listed);
    QCOMPARE(log.entries.size(), listed ? 1 : 0);
    // QStringList::contains compares whole entries, so the message must match exactly, including
    // its full stop.
    QCOMPARE(MessageCatcher::messages().contains(QStringLiteral("JX: host address in PASV differ.")), differs);
    if (!listed) {
        QVERIFY(ftp.errorString().startsWith(QStringLiteral("Listing directory failed:\n")));
        QCOMPARE(server.count(QStringLiteral("LIST")), 0);
    }
}

void TestFtpClient::listing_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("failed");

    const QByteArray a = "-rw-r--r-- 1 ftp ftp 10 Aug 10  2004 DP_2026_06_01.log\r\n";
    const QByteArray b = "drwxr-xr-x 2 ftp ftp 0 Aug 10  2004 hisram\r\n";
    QTest::newRow("whole") << QList<QByteArray>{"total 2\r\n" + a + b} << QStringList{"DP_2026_06_01.log", "hisram"}
                           << false;
    // The first line is 56 bytes long. The cuts fall after byte 7, inside the permissions, and
    // after byte 37, just before the name; the third piece also holds the first three bytes of the
    // next line.
    QTest::newRow("split inside lines")
        << QList<QByteArray>{a.left(7), a.mid(7, 30), a.mid(37) + b.left(3), b.mid(3)}
        << QStringList{"DP_2026_06_01.log", "hisram"} << false;
    // The long line has over 29000 characters and spans two chunks. It has to be discarded up to
    // its line end, so that its tail is not taken for a new entry and the line after it is read
    // normally.
    QTest::newRow("blank, junk and oversized lines skipped")
        << QList<QByteArray>{"\r\n\x01\x02\xff junk\r\n" + a,
                             "-rw-r--r-- 1 f f 1 Aug 10  2004 " + QByteArray(20000, 'x'),
                             QByteArray(9000, 'y') + "\r\n" + b}
        << QStringList{"DP_2026_06_01.log", "hisram"} << false;
    // Everything but the closing CRLF of the second entry is sent. The entry is left out and the
    // command still succeeds.
    QTest::newRow("last line without line end is not taken")
        << QList<QByteArray>{a + b.left(b.size() - 2)} << QStringList{"DP_2026_06_01.log"} << false;
    // The error arrives as text on the data connection, not as a reply code, so the client has to
    // recognise it among the listing lines.
    QTest::newRow("no such file fails the listing")
        << QList<QByteArray>{"ls: applog: No such file or directory\r\n"} << QStringList{} << true;
}

void TestFtpClient::listing()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QStringList, names);
    FakeFtpServer server;
    server.chunks = chunks;
    QFtp ftp;
    FtpSignalLog log(&ftp);
    QList<QFtp::Command> atFinish;
    // The current command is read inside the slot, because it has moved on by the time the test
    // continues.
    connect(&ftp, &QFtp::commandFinished, this, [&] { atFinish << ftp.currentCommand(); });
    connectAndLogin(ftp, server);
    ftp.list(QStringLiteral("applog"));
    QTRY_COMPARE_WITH_TIMEOUT(log.doneCount, 1, 5000);
    QStringList got;
    for (const QUrlInfo &e : qAsConst(log.entries))
        got << e.name();
    QCOMPARE(got, names);
    QTEST(log.lastDoneError, "failed");
    QCOMPARE(atFinish.last(), QFtp::List);
    QCOMPARE(server.received.mid(2), (QStringList{"TYPE A", "PASV", "LIST applog"}));
    // The server's text is used unchanged, so the message ends with the CRLF of the listing line.
    if (log.lastDoneError)
        QCOMPARE(ftp.errorString(),
                 QStringLiteral("Listing directory failed:\nls: applog: No such file or directory\r\n"));
}

void TestFtpClient::completionReplyHeldUntilDataClosed_data()
{
    QTest::addColumn<QByteArray>("completion");
    QTest::addColumn<int>("order");
    QTest::newRow("226 after the data") << QByteArray("226 Done\r\n") << int(FakeFtpServer::DataThenReply);
    QTest::newRow("226 before the data") << QByteArray("226 Done\r\n") << int(FakeFtpServer::ReplyThenData);
    QTest::newRow("250 before the data") << QByteArray("250 Done\r\n") << int(FakeFtpServer::ReplyThenData);
}

// The completion reply and the data travel on separate connections and can arrive in either order.
// The command may finish only when both the reply is in and the data connection has closed.
void TestFtpClient::completionReplyHeldUntilDataClosed()
{
    QFETCH(QByteArray, completion);
    QFETCH(int, order);
    const QByteArray file = pattern(50000);
    FakeFtpServer server;
    // The column is an int, which needs no metatype registration for the server's enum, so it is
    // cast back here.
    server.order = FakeFtpServer::Order(order);
    server.transferReply = completion;
    server.replies["SIZE"] = "213 50000\r\n";
    // Chunks of 10000, 30000 and 10000 bytes make up the 50000 announced by SIZE.
    server.chunks = {file.left(10000), file.mid(10000, 30000), file.mid(40000)};
    // The gaps keep data outstanding well after an early reply; without them a client that
    // finished too soon could still pass.
    server.chunkGapMs = 40;
    QFtp ftp;
    FtpSignalLog log(&ftp);
    QBuffer target;
    target.open(QIODevice::WriteOnly);
    qint64 sizeAtFinish = -1;
    // Records how much had been written at the moment the command finished. The final content
    // alone would not show bytes that arrived after the signal.
    connect(&ftp, &QFtp::commandFinished, this, [&] {
        if (ftp.currentCommand() == QFtp::Get)
            sizeAtFinish = target.size();
    });
    connectAndLogin(ftp, server);
    ftp.get(QStringLiteral("DP_2026_06_01.log"), &target);
    QTRY_COMPARE_WITH_TIMEOUT(log.doneCount, 1, 5000);
    QVERIFY(!log.lastDoneError);
    QCOMPARE(sizeAtFinish, qint64(file.size()));
    QCOMPARE(target.data(), file);
}

// Checks the progress reports of a download with a known size and the command lines it takes.
void TestFtpClient::downloadInChunksWithProgress()
{
    const QByteArray file = pattern(30000);
    FakeFtpServer server;
    server.replies["SIZE"] = "213 30000\r\n";
    server.chunks = {file.left(10000), file.mid(10000, 10000), file.mid(20000)};
    server.chunkGapMs = 40;
    QFtp ftp;
    connectAndLogin(ftp, server);
    // Waiting for the login's done signal first gives the download a queue, and so a done signal,
    // of its own.
    QSignalSpy loggedIn(&ftp, &QFtp::done);
    QVERIFY(loggedIn.wait(5000));
    // The second argument also puts progress reports into the event list, so that their place
    // among the other signals can be checked.
    FtpSignalLog log(&ftp, true);
    QBuffer target;
    target.open(QIODevice::WriteOnly);
    ftp.get(QStringLiteral("f.bin"), &target);
    QTRY_COMPARE_WITH_TIMEOUT(log.doneCount, 1, 5000);
    QCOMPARE(target.data(), file);
    QCOMPARE(log.events.first(), QStringLiteral("started"));
    QCOMPARE(log.events.at(1), QStringLiteral("progress 0/30000"));
    QCOMPARE(log.events.mid(log.events.size() - 2), (QStringList{"finished ok", "done ok"}));
    // At least the opening 0, one value on the way and the final 30000. The exact number depends
    // on how the network groups the bytes.
    QVERIFY(log.progress.size() >= 3);
    for (int i = 1; i < log.progress.size(); ++i) {
        // Strictly greater: a report that repeats the previous count would fail here.
        QVERIFY(log.progress.at(i).first > log.progress.at(i - 1).first);
        QCOMPARE(log.progress.at(i).second, qint64(30000));
    }
    QCOMPARE(log.progress.last().first, qint64(30000));
    QCOMPARE(server.received.mid(2), (QStringList{"TYPE I", "SIZE f.bin", "PASV", "RETR f.bin"}));
}

// A refused SIZE does not fail the download. The total is then reported as 0, so progress runs
// from 0/0 to 1000/0.
void TestFtpClient::downloadWithoutSize()
{
    const QByteArray file = pattern(1000);
    FakeFtpServer server;
    server.replies["SIZE"] = "550 Not a plain file\r\n";
    server.chunks = {file};
    QFtp ftp;
    FtpSignalLog log(&ftp);
    QBuffer target;
    target.open(QIODevice::WriteOnly);
    connectAndLogin(ftp, server);
    ftp.get(QStringLiteral("f.bin"), &target);
    QTRY_COMPARE_WITH_TIMEOUT(log.doneCount, 1, 5000);
    QVERIFY(!log.lastDoneError);
    QCOMPARE(target.data(), file);
    QCOMPARE(log.progress.first(), qMakePair(qint64(0), qint64(0)));
    QCOMPARE(log.progress.last(), qMakePair(qint64(1000), qint64(0)));
}

// SIZE announces 5000 bytes but the data connection closes after 3000. The client compares the two
// and fails the command, naming both numbers in the error text.
void TestFtpClient::shortDownloadFails()
{
    FakeFtpServer server;
    server.replies["SIZE"] = "213 5000\r\n";
    server.chunks = {pattern(3000)};
    QFtp ftp;
    FtpSignalLog log(&ftp);
    QBuffer target;
    target.open(QIODevice::WriteOnly);
    connectAndLogin(ftp, server);
    ftp.get(QStringLiteral("f.bin"), &target);
    QTRY_COMPARE_WITH_TIMEOUT(log.doneCount, 1, 5000);
    QVERIFY(log.lastDoneError);
    QVERIFY2(ftp.errorString().contains(QStringLiteral("3000 of 5000")), qPrintable(ftp.errorString()));
}

void TestFtpClient::downloadWithoutDevice()
{
    const QByteArray file = pattern(20000);
    FakeFtpServer server;
    server.replies["SIZE"] = "213 20000\r\n";
    server.chunks = {file.left(5000), file.mid(5000)};
    QFtp ftp;
    FtpSignalLog log(&ftp);
    QByteArray got;
    // Without a device the client holds the bytes itself and announces them with readyRead; they
    // stay there until the test reads them.
    connect(&ftp, &QFtp::readyRead, this, [&] { got += ftp.readAll(); });
    connectAndLogin(ftp, server);
    ftp.get(QStringLiteral("f.bin"));
    QTRY_COMPARE_WITH_TIMEOUT(log.doneCount, 1, 5000);
    QVERIFY(!log.lastDoneError);
    // Picks up whatever was still held when the command finished.
    got += ftp.readAll();
    QCOMPARE(got, file);

    // Bytes nobody read are thrown away when the next command starts.
    server.chunks = {"unread"};
    // With the reader gone, the bytes of the second download stay in the client.
    disconnect(&ftp, &QFtp::readyRead, this, nullptr);
    ftp.get(QStringLiteral("g.bin"));
    QTRY_COMPARE_WITH_TIMEOUT(log.doneCount, 2, 5000);
    ftp.cd(QStringLiteral("x"));
    QTRY_COMPARE_WITH_TIMEOUT(log.doneCount, 3, 5000);
    QCOMPARE(ftp.bytesAvailable(), qint64(0));
}

void TestFtpClient::upload_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QByteArray>("alloReply");
    QTest::newRow("small") << 5 << QByteArray("200 Ok\r\n");
    QTest::newRow("large") << 300000 << QByteArray("200 Ok\r\n");
    QTest::newRow("empty") << 0 << QByteArray("200 Ok\r\n");
    // The same 202 that fails a folder change is passed over for ALLO, and the upload goes on.
    QTest::newRow("ALLO refused") << 100 << QByteArray("202 Not needed\r\n");
}

// Uploads from a byte array, so the size is known from the start and no SIZE is sent. ALLO goes
// out after PASV and before STOR.
void TestFtpClient::upload()
{
    QFETCH(int, size);
    QFETCH(QByteArray, alloReply);
    const QByteArray bytes = pattern(size);
    FakeFtpServer server;
    server.replies["ALLO"] = alloReply;
    QFtp ftp;
    connectAndLogin(ftp, server);
    QSignalSpy loggedIn(&ftp, &QFtp::done);
    QVERIFY(loggedIn.wait(5000));
    FtpSignalLog log(&ftp, true);
    ftp.put(bytes, QStringLiteral("Update.tgz"));
    QTRY_COMPARE_WITH_TIMEOUT(log.doneCount, 1, 5000);
    QVERIFY(!log.lastDoneError);
    // For the empty row the first and the last report are both 0/0, and the file must still be
    // created with STOR.
    QCOMPARE(log.events.mid(0, 2), (QStringList{"started", QStringLiteral("progress 0/%1").arg(size)}));
    QCOMPARE(log.progress.last(), qMakePair(qint64(size), qint64(size)));
    // In stream mode the end of the file is marked by closing the data connection, so the server
    // must have seen it close.
    QVERIFY(server.uploadClosed);
    QCOMPARE(server.uploaded, bytes);
    QCOMPARE(server.received.mid(2),
             (QStringList{"TYPE I", "PASV", QStringLiteral("ALLO %1").arg(size), "STOR Update.tgz"}));
}

void TestFtpClient::abortDuringDownload()
{
    FakeFtpServer server;
    server.replies["SIZE"] = "213 100000\r\n";
    for (int i = 0; i < 10; ++i)
        server.chunks << pattern(10000);
    // Ten chunks at this gap take about a second, which leaves plenty of time to abort in the
    // middle.
    server.chunkGapMs = 100;
    QFtp ftp;
    FtpSignalLog log(&ftp);
    QBuffer target;
    target.open(QIODevice::WriteOnly);
    connectAndLogin(ftp, server);
    ftp.get(QStringLiteral("f.bin"), &target);
    ftp.cd(QStringLiteral("dropped"));
    // Aborting must hit a transfer that is really running, so wait until some bytes have reached
    // the device.
    QTRY_VERIFY_WITH_TIMEOUT(target.size() > 0, 5000);
    ftp.abort();
    // The second call must have no effect of its own: one ABOR is sent and one done signal
    // follows.
    ftp.abort();
    QVERIFY(!ftp.hasPendingCommands());
    QTRY_COMPARE_WITH_TIMEOUT(log.doneCount, 1, 5000);
    QVERIFY(log.lastDoneError);
    QCOMPARE(server.count(QStringLiteral("ABOR")), 1);
    QCOMPARE(server.count(QStringLiteral("CWD")), 0);
    QVERIFY(target.size() < 100000);

    // The answer to ABOR is passed over; the next command runs normally.
    ftp.cd(QStringLiteral("after"));
    QTRY_COMPARE_WITH_TIMEOUT(log.doneCount, 2, 5000);
    QVERIFY(!log.lastDoneError);
}

// With nothing queued there is nothing to stop, so abort must neither emit a signal nor send a
// line that the server would answer.
void TestFtpClient::abortOnEmptyQueueSendsNothing()
{
    FakeFtpServer server;
    QFtp ftp;
    FtpSignalLog log(&ftp);
    connectAndLogin(ftp, server);
    QTRY_COMPARE_WITH_TIMEOUT(log.doneCount, 1, 5000);
    const int before = log.events.size();
    ftp.abort();
    QTest::qWait(50);
    QCOMPARE(log.events.size(), before);
    QCOMPARE(server.count(QStringLiteral("ABOR")), 0);
}

// The counterpart to abort: the waiting cd is dropped, but the running download is left alone and
// completes with all its bytes.
void TestFtpClient::clearPendingKeepsTransfer()
{
    const QByteArray file = pattern(20000);
    FakeFtpServer server;
    server.replies["SIZE"] = "213 20000\r\n";
    server.chunks = {file.left(10000), file.mid(10000)};
    server.chunkGapMs = 50;
    QFtp ftp;
    FtpSignalLog log(&ftp);
    QBuffer target;
    target.open(QIODevice::WriteOnly);
    connectAndLogin(ftp, server);
    ftp.get(QStringLiteral("f.bin"), &target);
    ftp.cd(QStringLiteral("dropped"));
    QTRY_VERIFY_WITH_TIMEOUT(target.size() > 0, 5000);
    ftp.clearPendingCommands();
    QVERIFY(!ftp.hasPendingCommands());
    QTRY_COMPARE_WITH_TIMEOUT(log.doneCount, 1, 5000);
    QVERIFY(!log.lastDoneError);
    QCOMPARE(target.data(), file);
    QCOMPARE(server.count(QStringLiteral("CWD")), 0);
}

// A refused data connection must fail the command without blocking the control connection, so a
// QUIT queued from the done slot still gets through.
void TestFtpClient::dataConnectionRefusedLetsQuitOut()
{
    FakeFtpServer server;
    const quint16 deadPort = unusedPort();
    QVERIFY(deadPort != 0);
    // The port is split into its high and low byte: 50000, for example, becomes 195,80, since 195
    // * 256 + 80 = 50000.
    server.pasv = "227 Entering Passive Mode (127,0,0,1," + QByteArray::number(deadPort / 256) + ","
        + QByteArray::number(deadPort % 256) + ")\r\n";
    QFtp ftp;
    FtpSignalLog log(&ftp);
    connect(&ftp, &QFtp::done, this, [&](bool error) {
        if (error)
            ftp.close();
    });
    connectAndLogin(ftp, server);
    ftp.get(QStringLiteral("f.bin"));
    // The first done signal reports the failed download, the second the close that was queued in
    // response.
    QTRY_COMPARE_WITH_TIMEOUT(log.doneCount, 2, 5000);
    // Looks at the event just before the failure. It has to be "started", so no state change was
    // caused by the lost data connection.
    QCOMPARE(log.events.mid(log.events.indexOf("finished error") - 1, 2),
             (QStringList{"started", "finished error"}));
    QCOMPARE(server.received.last(), QStringLiteral("QUIT"));
    QCOMPARE(server.count(QStringLiteral("RETR")), 0);
    QVERIFY(!log.lastDoneError);
    QCOMPARE(ftp.state(), QFtp::Unconnected);
}

void TestFtpClient::lostControlConnectionEndsQueue_data()
{
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<int>("kind");
    QTest::newRow("download") << QByteArray("RETR") << int(QFtp::Get);
    QTest::newRow("listing") << QByteArray("LIST") << int(QFtp::List);
    QTest::newRow("upload") << QByteArray("STOR") << int(QFtp::Put);
    QTest::newRow("folder change") << QByteArray("CWD") << int(QFtp::Cd);
    QTest::newRow("size of a download") << QByteArray("SIZE") << int(QFtp::Get);
    QTest::newRow("allocation of an upload") << QByteArray("ALLO") << int(QFtp::Put);
}

// Drops the control connection at the row's verb and expects the same ending each time: state 0,
// the running command failed, the queued close discarded and a single done signal.
void TestFtpClient::lostControlConnectionEndsQueue()
{
    QFETCH(QByteArray, verb);
    QFETCH(int, kind);
    FakeFtpServer server;
    server.dropControlOn = verb;
    server.chunks = {pattern(100)};
    server.hook = [&](const QByteArray &v, const QByteArray &) {
        // Transfer lines are dropped by the server itself, after its 150.
        if (v != verb || verb == "RETR" || verb == "LIST" || verb == "STOR")
            return false;
        // For CWD, SIZE and ALLO the connection is closed in place of a reply, so the client is
        // left waiting for an answer that cannot come.
        server.client->disconnectFromHost();
        return true;
    };
    QFtp ftp;
    FtpSignalLog log(&ftp);
    connectAndLogin(ftp, server);
    if (kind == QFtp::Get)
        ftp.get(QStringLiteral("f.bin"));
    else if (kind == QFtp::List)
        ftp.list();
    else if (kind == QFtp::Put)
        ftp.put(pattern(100000), QStringLiteral("Update.tgz"));
    else
        ftp.cd(QStringLiteral("applog"));
    ftp.close();
    QTRY_COMPARE_WITH_TIMEOUT(log.doneCount, 1, 5000);
    QVERIFY(log.lastDoneError);
    QCOMPARE(ftp.state(), QFtp::Unconnected);
    QCOMPARE(log.events.mid(log.events.size() - 3), (QStringList{"state 0", "finished error", "done error"}));
    QCOMPARE(ftp.currentCommand(), QFtp::None);
}

// The numeric address still passes through the lookup state before connecting. The login is
// dropped without being started, so the log holds the events of one command only.
void TestFtpClient::connectRefused()
{
    const quint16 deadPort = unusedPort();
    QVERIFY(deadPort != 0);
    QFtp ftp;
    FtpSignalLog log(&ftp);
    ftp.connectToHost(QStringLiteral("127.0.0.1"), deadPort);
    ftp.login(QStringLiteral("u"), QStringLiteral("p"));
    QTRY_COMPARE_WITH_TIMEOUT(log.doneCount, 1, 5000);
    QCOMPARE(log.events, (QStringList{"started", "state 1", "state 2", "state 0", "finished error", "done error"}));
    QCOMPARE(ftp.error(), QFtp::ConnectionRefused);
    QCOMPARE(ftp.errorString(),
             QStringLiteral("Connecting to host failed:\nConnection refused to host 127.0.0.1"));
}

// A failed command empties the queue: the get that follows must neither emit a started signal nor
// send RETR.
void TestFtpClient::failedCdDropsQueue()
{
    FakeFtpServer server;
    server.replies["CWD"] = "550 No such folder\r\n";
    QFtp ftp;
    connectAndLogin(ftp, server);
    QSignalSpy loggedIn(&ftp, &QFtp::done);
    QVERIFY(loggedIn.wait(5000));
    FtpSignalLog log(&ftp);
    ftp.cd(QStringLiteral("applog"));
    ftp.get(QStringLiteral("f.bin"));
    QTRY_COMPARE_WITH_TIMEOUT(log.doneCount, 1, 5000);
    // Leaves time for a wrongly kept command to start before the events are compared.
    QTest::qWait(50);
    QCOMPARE(log.events, (QStringList{"started", "finished error", "done error"}));
    QCOMPARE(ftp.errorString(), QStringLiteral("Changing directory failed:\nNo such folder"));
    QCOMPARE(server.count(QStringLiteral("RETR")), 0);
}

void TestFtpClient::commandsWithoutConnection_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("errorString");
    QTest::addColumn<int>("stateAfter");
    // The close row ends in Closing, because there is no connection whose end would move the state
    // on to Unconnected. Its error text also lacks the introductory line that the other two have.
    QTest::newRow("close") << int(QFtp::Close) << "Not connected" << int(QFtp::Closing);
    QTest::newRow("get") << int(QFtp::Get) << "Downloading file failed:\nNot connected" << int(QFtp::Unconnected);
    QTest::newRow("list") << int(QFtp::List) << "Listing directory failed:\nNot connected"
                          << int(QFtp::Unconnected);
}

void TestFtpClient::commandsWithoutConnection()
{
    QFETCH(int, kind);
    QFtp ftp;
    FtpSignalLog log(&ftp);
    if (kind == QFtp::Close)
        ftp.close();
    else if (kind == QFtp::Get)
        ftp.get(QStringLiteral("f.bin"));
    else
        ftp.list();
    QTRY_COMPARE_WITH_TIMEOUT(log.doneCount, 1, 5000);
    // Only the last two events are compared, as what comes before them is not the same for every
    // command.
    QCOMPARE(log.events.mid(log.events.size() - 2), (QStringList{"finished error", "done error"}));
    QCOMPARE(ftp.error(), QFtp::NotConnected);
    QTEST(ftp.errorString(), "errorString");
    QTEST(int(ftp.state()), "stateAfter");
}

// Fixes what a slot sees: in commandFinished the finished command is still the current one, while
// in done the queue is already empty and the answer is None.
void TestFtpClient::currentCommandInSlots()
{
    FakeFtpServer server;
    QFtp ftp;
    QList<QFtp::Command> atFinished;
    QList<QFtp::Command> atDone;
    connect(&ftp, &QFtp::commandFinished, this, [&] { atFinished << ftp.currentCommand(); });
    connect(&ftp, &QFtp::done, this, [&] { atDone << ftp.currentCommand(); });
    connectAndLogin(ftp, server);
    ftp.cd(QStringLiteral("applog"));
    QTRY_COMPARE_WITH_TIMEOUT(atDone.size(), 1, 5000);
    QCOMPARE(atFinished, (QList<QFtp::Command>{QFtp::ConnectToHost, QFtp::Login, QFtp::Cd}));
    QCOMPARE(atDone, QList<QFtp::Command>{QFtp::None});

    // Commands queued from a slot of commandFinished start in the same turn.
    int extraStarted = 0;
    connect(&ftp, &QFtp::commandStarted, this, [&] { ++extraStarted; });
    // The slot also runs for the command it queues itself; without the flag it would go on queuing
    // forever.
    bool queued = false;
    connect(&ftp, &QFtp::commandFinished, this, [&] {
        if (!queued) {
            queued = true;
            ftp.cd(QStringLiteral("more"));
        }
    });
    ftp.cd(QStringLiteral("first"));
    // The total is 2, not 3: "more" is queued before the client decides whether the queue is
    // empty, so both commands end in one done signal.
    QTRY_COMPARE_WITH_TIMEOUT(atDone.size(), 2, 5000);
    QCOMPARE(extraStarted, 2);
    QCOMPARE(server.received.mid(server.received.size() - 2), (QStringList{"CWD first", "CWD more"}));
}

// In active mode the client listens and sends its own address in PORT instead of asking with PASV.
// The server refuses the line, so the test needs no connection back to the client.
void TestFtpClient::activeModeLine()
{
    FakeFtpServer server;
    server.replies["PORT"] = "500 Not here\r\n";
    QFtp ftp;
    FtpSignalLog log(&ftp);
    connectAndLogin(ftp, server);
    ftp.setTransferMode(QFtp::Active);
    ftp.get(QStringLiteral("f.bin"));
    QTRY_COMPARE_WITH_TIMEOUT(log.doneCount, 1, 5000);
    QVERIFY(log.lastDoneError);
    QCOMPARE(server.count(QStringLiteral("PASV")), 0);
    // The text stops before the two port numbers, since the port is not known in advance.
    QCOMPARE(server.count(QStringLiteral("PORT 127,0,0,1,")), 1);
}

void TestFtpClient::passwordNeverTraced()
{
    // The trace has to be switched on, otherwise the search for the password would succeed on an
    // empty list.
    QLoggingCategory::setFilterRules(QStringLiteral("kdc.ftp.debug=true"));
    FakeFtpServer server;
    QFtp ftp;
    FtpSignalLog log(&ftp);
    ftp.connectToHost(QStringLiteral("127.0.0.1"), server.port());
    ftp.login(QStringLiteral("ftpuser"), QStringLiteral("s3cr3t-pw"));
    // The commands are only queued so far, so nothing of the login is lost by clearing the list
    // here.
    MessageCatcher::messages().clear();
    {
        MessageCatcher catcher;
        QTRY_COMPARE_WITH_TIMEOUT(log.doneCount, 1, 5000);
    }
    // An empty rule set takes the filter away again, so tests that run later are not traced.
    QLoggingCategory::setFilterRules(QString());
    const QString all = MessageCatcher::messages().join(QLatin1Char('\n'));
    // Finding the USER line proves that the trace was captured, which gives the absence of the
    // password its meaning.
    QVERIFY2(all.contains(QStringLiteral("USER ftpuser")), qPrintable(all));
    QVERIFY(all.contains(QStringLiteral("PASS ****")));
    QVERIFY(!all.contains(QStringLiteral("s3cr3t")));
    QCOMPARE(server.received.at(1), QStringLiteral("PASS s3cr3t-pw")); // the server still gets it
}

KDC_GUILESS_TEST_MAIN(TestFtpClient)
#include "tst_ftp_client.moc"

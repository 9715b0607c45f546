// The FTP client against a scripted server that misbehaves or is cut off:
// every command ends (commandFinished, then done), and no transfer that did
// not take place ends as a success.
#include "testmain.h"

#include <QBuffer>
#include <QRandomGenerator>

#include "fakeftpserver.h"
#include "ftp/qftp.h"
#include "ftp/qftppi.h"
#include "ftpsignallog.h"

namespace {

// Runs the client against a server object in the same process and event loop, so queued commands
// make progress once a test waits. A test sets the server's replies, data chunks and hook, queues
// commands, and waits for the signal log to count the done that ends the queue. The hook sees a
// command before the scripted answer goes out: true means it has dealt with the line, false lets
// that answer follow. File contents come from one generator, so lost, repeated or shifted bytes
// show in a comparison. Further commands on the same client then reveal replies left over from the
// fault.
QByteArray pattern(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The i / 251 term keeps the sequence from repeating every 256 bytes: byte 0 is 0, while byte
    // 256 is (256 * 131 + 1) & 0xff = 1. A block delivered twice or at the wrong offset therefore
    // does not match.
    for (int i = 0; i < size; ++i)
        bytes[i] = char((uint(i) * 131u + uint(i) / 251u) & 0xffu);
    return bytes;
}

// The order matters: everyCommandEnds() logs in beforehand for AbortDuringUploadOfBytes and the
// values after it. A scenario that needs an unconnected client belongs above that one.
enum Scenario {
    Greeting421,
    CloseBeforeGreeting,
    CloseAfterUser,
    AbortWhileConnecting,
    AbortBeforeGreeting,
    AbortDuringUploadOfBytes,
    AbortDuringUploadFromDevice,
    AbortLeftUnanswered,
    AbortBeforeRetr,
    RetrAnswered350,
    RetrCompletedWithoutTransfer,
    StrayReplyAfterCd,
    StrayReplyDuringDownload,
};

} // namespace

// Qt Test runs a slot once for each row that the slot of the same name with _data adds;
// hostileRepliesNeverPassForADownload() has none and runs once.
class TestFtpClientFaults : public QObject
{
    Q_OBJECT

private slots:
    void everyCommandEnds_data();
    void everyCommandEnds();
    void hostileRepliesNeverPassForADownload();
    void completionWaitsForItsData_data();
    void completionWaitsForItsData();
    void abortAnswersNeverShiftReplies_data();
    void abortAnswersNeverShiftReplies();
};

void TestFtpClientFaults::everyCommandEnds_data()
{
    QTest::addColumn<int>("scenario");
    // Signals of the commands in order, up to and including the first done.
    QTest::addColumn<QStringList>("events");
    // QFtp gives "Unknown error" when no error is recorded, so the rows that end in "done ok"
    // expect that text.
    QTest::addColumn<QString>("errorString");
    // After done, a further command on the same client works.
    QTest::addColumn<bool>("usableAfter");

    // The login queued behind the failed connect leaves no events: the error drops it, and one
    // done ends the queue. State 3 still comes first, because the TCP connection is made before
    // the greeting fails.
    const QStringList connectFails{"started", "state 1", "state 2", "state 3", "state 0", "finished error",
                                   "done error"};
    QTest::newRow("greeting 421") << int(Greeting421) << connectFails
                                  << "Connecting to host failed:\nThere are too many connected users" << false;
    QTest::newRow("closed before any greeting")
        << int(CloseBeforeGreeting) << connectFails << "Connecting to host failed:\nConnection closed" << false;
    // Here the greeting is good, so the connect finishes ok and the login starts; the loss of the
    // connection is then charged to the login.
    QTest::newRow("closed after USER")
        << int(CloseAfterUser)
        << QStringList{"started", "state 1", "state 2", "state 3", "finished ok", "started", "state 0",
                       "finished error", "done error"}
        << "Login failed:\nConnection closed" << false;
    // An abort at this stage does not fail the connect. It runs to its normal end, and only the
    // queued login is dropped, which is why a single started and finished pair is expected.
    const QStringList connectOnly{"started", "state 1", "state 2", "state 3", "finished ok", "done ok"};
    QTest::newRow("abort while connecting") << int(AbortWhileConnecting) << connectOnly << "Unknown error" << true;
    QTest::newRow("abort before the greeting") << int(AbortBeforeGreeting) << connectOnly << "Unknown error"
                                               << true;
    QTest::newRow("abort during an upload of bytes, answered 226")
        << int(AbortDuringUploadOfBytes) << QStringList{"started", "finished error", "done error"}
        << "Uploading file failed:\nTransfer aborted" << true;
    QTest::newRow("abort during an upload from a device, answered 226")
        << int(AbortDuringUploadFromDevice) << QStringList{"started", "finished error", "done error"}
        << "Uploading file failed:\nTransfer aborted" << true;
    QTest::newRow("abort during an upload, the abort left unanswered")
        << int(AbortLeftUnanswered) << QStringList{"started", "finished error", "done error"}
        << "Uploading file failed:\nTransfer aborted" << true;
    QTest::newRow("abort of a download before its RETR")
        << int(AbortBeforeRetr) << QStringList{"started", "finished error", "done error"}
        << "Downloading file failed:\nTransfer aborted" << true;
    // The full reply, code included, is part of the expected text here, unlike the 421 greeting,
    // whose code is left out of the message.
    QTest::newRow("RETR answered 350")
        << int(RetrAnswered350) << QStringList{"started", "finished error", "done error"}
        << "Downloading file failed:\nUnexpected reply to RETR: 350 Restarting at 0" << true;
    QTest::newRow("RETR completed without a transfer")
        << int(RetrCompletedWithoutTransfer) << QStringList{"started", "finished error", "done error"}
        << "Downloading file failed:\nNo data transfer took place: 226 Transfer complete" << true;
    QTest::newRow("a stray reply after CWD is dropped")
        << int(StrayReplyAfterCd) << QStringList{"started", "finished ok", "started", "finished ok", "done ok"}
        << "Unknown error" << true;
    QTest::newRow("a stray reply during a download is dropped")
        << int(StrayReplyDuringDownload) << QStringList{"started", "finished ok", "done ok"} << "Unknown error"
        << true;
}

// Works in two switches: the first arms the server and the client for the fault, the second queues
// the commands that run into it. The common part afterwards checks the events, the error text and
// the data, and then whether the client can still be used.
void TestFtpClientFaults::everyCommandEnds()
{
    QFETCH(int, scenario);
    FakeFtpServer server;
    QFtp ftp;
    // The 1000 bytes agree with the "213 1000" given for SIZE in the download scenarios; change
    // both together.
    const QByteArray file = pattern(1000);
    QBuffer target;
    target.open(QIODevice::WriteOnly);
    // 24 MiB leaves much still to send when the abort comes just past 1 MiB, so the server can be
    // shown to have received less than the whole file.
    const QByteArray upload = pattern(24 * 1024 * 1024);
    QBuffer uploadSource;
    uploadSource.setData(upload);
    bool aborted = false;

    const bool startsConnected = scenario >= AbortDuringUploadOfBytes;
    if (startsConnected) {
        ftp.connectToHost(QStringLiteral("127.0.0.1"), server.port());
        ftp.login(QStringLiteral("ftpuser"), QStringLiteral("pw"));
        // The spy can be created after the commands are queued, because their signals come from
        // the event loop, which runs inside wait().
        QSignalSpy loggedIn(&ftp, &QFtp::done);
        QVERIFY(loggedIn.wait(5000));
        QCOMPARE(ftp.state(), QFtp::LoggedIn);
    }
    // Created after the preliminary login, so that the expected lists of the connected scenarios
    // start with the command under test and hold no state changes.
    FtpSignalLog log(&ftp);

    switch (Scenario(scenario)) {
    case Greeting421:
        server.greeting = "421 There are too many connected users\r\n";
        // The connection closes along with the 421, and the expected error still carries the
        // server's text and not the plain "Connection closed" of the next case.
        server.closeOnAccept = true;
        break;
    case CloseBeforeGreeting:
        server.greeting.clear();
        server.closeOnAccept = true;
        break;
    case CloseAfterUser:
        server.hook = [&](const QByteArray &verb, const QByteArray &) {
            if (verb != "USER")
                return false;
            // Returning true after the close leaves USER without any answer, so the client has to
            // end the login on the disconnect alone.
            server.client->disconnectFromHost();
            return true;
        };
        break;
    case AbortWhileConnecting:
        // An embedded server that answers an early ABOR before it greets.
        server.replies["ABOR"] = "530 Please login with USER and PASS\r\n";
        connect(&ftp, &QFtp::stateChanged, this, [&](int s) {
            if (s == QFtp::Connecting && !aborted) {
                // Set before abort() is called, so that signals raised during the abort cannot
                // start a second one.
                aborted = true;
                ftp.abort();
            }
        });
        break;
    case AbortBeforeGreeting:
        server.replies["ABOR"] = "530 Please login with USER and PASS\r\n";
        // With no greeting on accept, the 530 to ABOR can reach the client ahead of the 220, which
        // follows 100 ms after the abort. The connect must still finish ok, so the 530 may not be
        // taken for the greeting.
        server.greeting.clear();
        connect(&ftp, &QFtp::stateChanged, this, [&](int s) {
            if (s == QFtp::Connected && !aborted) {
                aborted = true;
                ftp.abort();
                QTimer::singleShot(100, &server, [&] { server.send("220 Late greeting\r\n"); });
            }
        });
        break;
    case AbortDuringUploadOfBytes:
    case AbortDuringUploadFromDevice:
    case AbortLeftUnanswered:
        // The server takes the closed data connection for the end of the
        // file (226), and has no transfer left to abort.
        server.replies["ABOR"] = scenario == AbortLeftUnanswered ? "" : "225 No transfer to ABOR\r\n";
        // Progress past 1048576 bytes proves that the data connection is open and in use, so the
        // abort lands in the middle of the transfer and not in its setup.
        connect(&ftp, &QFtp::dataTransferProgress, this, [&](qint64 done, qint64) {
            if (done > 1024 * 1024 && !aborted) {
                aborted = true;
                ftp.abort();
            }
        });
        break;
    case AbortBeforeRetr:
        server.replies["ABOR"] = "225 No transfer to ABOR\r\n";
        server.replies["SIZE"] = "213 1000\r\n";
        // The server has the file ready, so the later check for an empty target shows that the
        // abort kept it away, and not that there was nothing to send.
        server.chunks = {file};
        server.hook = [&](const QByteArray &verb, const QByteArray &) {
            if (verb == "PASV" && !aborted) {
                aborted = true;
                ftp.abort(); // the client has sent PASV; its answer is still to come
            }
            // PASV still gets its normal answer, now after the client has aborted. The client has
            // to consume it, along with the 225 to ABOR, without going on to the download.
            return false;
        };
        break;
    case RetrAnswered350:
        server.replies["SIZE"] = "213 1000\r\n";
        server.hook = [&](const QByteArray &verb, const QByteArray &) {
            if (verb != "RETR")
                return false;
            server.send("350 Restarting at 0\r\n");
            return true;
        };
        break;
    case RetrCompletedWithoutTransfer:
        server.replies["SIZE"] = "213 1000\r\n";
        server.hook = [&](const QByteArray &verb, const QByteArray &) {
            if (verb != "RETR")
                return false;
            // A completion code with no data behind it: a client that trusts the 226 alone would
            // report an empty file as a successful download.
            server.send("226 Transfer complete\r\n");
            return true;
        };
        break;
    case StrayReplyAfterCd:
        // Both replies go out for a single CWD. If the second were kept, it would count as the
        // answer to the first line of the download queued after the cd, and later answers would be
        // off by one.
        server.replies["CWD"] = "250 Okay\r\n250 Okay again\r\n";
        server.replies["SIZE"] = "213 1000\r\n";
        server.chunks = {file};
        break;
    case StrayReplyDuringDownload:
        server.replies["TYPE"] = "200 Type set\r\n200 Type set again\r\n";
        // The extra 226 comes before RETR, where it could pass for the end of a transfer that has
        // not begun. The doubled TYPE reply shifts the answers in the same way.
        server.replies["SIZE"] = "213 1000\r\n226 Not now\r\n";
        server.chunks = {file};
        break;
    }

    switch (Scenario(scenario)) {
    case AbortDuringUploadOfBytes:
        ftp.put(upload, QStringLiteral("Update.tgz"));
        break;
    case AbortDuringUploadFromDevice:
    case AbortLeftUnanswered:
        ftp.put(&uploadSource, QStringLiteral("Update.tgz"));
        break;
    case AbortBeforeRetr:
    case RetrAnswered350:
    case RetrCompletedWithoutTransfer:
    case StrayReplyDuringDownload:
        ftp.get(QStringLiteral("DP_2026_06_01.log"), &target);
        break;
    case StrayReplyAfterCd:
        ftp.cd(QStringLiteral("applog"));
        ftp.get(QStringLiteral("DP_2026_06_01.log"), &target);
        break;
    // The scenarios that start unconnected queue the login right behind the connect, which shows
    // what happens to a waiting command when the one ahead fails or is aborted.
    default:
        ftp.connectToHost(QStringLiteral("127.0.0.1"), server.port());
        ftp.login(QStringLiteral("ftpuser"), QStringLiteral("pw"));
        break;
    }

    QTRY_COMPARE_WITH_TIMEOUT(log.doneCount, 1, 10000);
    // Gives late replies and signals another 50 ms to be handled before the client's error text
    // and current command are compared.
    QTest::qWait(50);
    QTEST(log.events, "events");
    QTEST(ftp.errorString(), "errorString");
    QCOMPARE(ftp.currentCommand(), QFtp::None);

    // A download that ended as a success holds exactly the file, and a
    // failed one holds nothing that passes for it.
    if (scenario == StrayReplyAfterCd || scenario == StrayReplyDuringDownload)
        QCOMPARE(target.data(), file);
    else if (scenario == RetrAnswered350 || scenario == RetrCompletedWithoutTransfer || scenario == AbortBeforeRetr)
        QVERIFY(target.data().isEmpty());
    // If the whole file had arrived, the abort would have come too late and the row would have
    // tested an ordinary upload.
    if (scenario == AbortDuringUploadOfBytes || scenario == AbortDuringUploadFromDevice
        || scenario == AbortLeftUnanswered)
        QVERIFY(server.uploaded.size() < upload.size());

    QFETCH(bool, usableAfter);
    if (!usableAfter)
        return;
    // The replies of the failed or aborted command do not shift onto the
    // next ones.
    const int before = log.doneCount;
    // The follow-up commands need plain answers, so the fault has to be disarmed first; the CWD
    // reply is reset as well, since one scenario doubled it.
    server.hook = nullptr;
    server.replies["CWD"] = "250 Okay\r\n";
    // After an aborted connect the login was dropped and the client is merely connected. Logging
    // in here makes the cd valid in both groups.
    if (ftp.state() != QFtp::LoggedIn)
        ftp.login(QStringLiteral("ftpuser"), QStringLiteral("pw"));
    ftp.cd(QStringLiteral("next"));
    ftp.close();
    // Login, cd and close form one queue and bring one done between them, hence before + 1 however
    // many commands were queued.
    QTRY_COMPARE_WITH_TIMEOUT(log.doneCount, before + 1, 10000);
    QVERIFY2(!log.lastDoneError, qPrintable(ftp.errorString()));
    // QUIT as the last line received shows that the close went through the protocol and that the
    // connection was still up until then.
    QCOMPARE(server.received.last(), QStringLiteral("QUIT"));
    QCOMPARE(ftp.state(), QFtp::Unconnected);
}

void TestFtpClientFaults::hostileRepliesNeverPassForADownload()
{
    // Sessions against a server that answers with extra, early, late and
    // wrong replies: each session ends, and a download that ends as a
    // success holds exactly the file.
    const QByteArray file = pattern(3000);
    static const QList<QByteArray> stray{"200 Okay\r\n",     "226 Transfer complete\r\n", "250 Okay\r\n",
                                         "213 5\r\n",        "331 Go on\r\n",           "350 Pending\r\n",
                                         "150 Opening\r\n",  "230 Welcome\r\n",         "227 Passive (127,0,0,1,0,1)\r\n",
                                         "125 Starting\r\n", "202 Superfluous\r\n",     "550 No\r\n"};
    // The fixed seed gives the same sequence of draws in every run. Two numbers are drawn for each
    // command the hook sees, so adding or removing a draw changes all the sessions that follow.
    QRandomGenerator rng(21);
    int successes = 0;
    int failures = 0;
    constexpr int Sessions = 150;
    constexpr int SessionBoundMs = 30000;
    for (int n = 0; n < Sessions; ++n) {
        FakeFtpServer server;
        server.replies["SIZE"] = "213 3000\r\n";
        server.chunks = {file.left(1000), file.mid(1000)};
        server.chunkGapMs = 2;
        server.hook = [&](const QByteArray &verb, const QByteArray &) {
            const QByteArray noise = stray.at(int(rng.bounded(stray.size())));
            // A preliminary reply in place of the answer is a stall, which
            // the callers' own timers end: every answer given is final.
            const QByteArray finalNoise = noise.startsWith('1') ? QByteArray("421 Closing\r\n") : noise;
            // Values 0 to 3 pick a fault and 4 to 9 leave the command alone, so about four in ten
            // of the eligible commands are disturbed and enough sessions still reach a complete
            // download.
            const int choice = int(rng.bounded(10));
            if (verb == "RETR") {
                switch (choice) {
                case 0:
                    server.send(finalNoise); // in place of the transfer
                    return true;
                case 1:
                    server.send("350 Restarting at 0\r\n");
                    return true;
                case 2:
                    // Sends 1000 of the 3000 bytes and then a 426. The target then holds a partial
                    // file, so this download must be reported as failed.
                    server.retrChunks = {file.left(1000)};
                    server.transferReply = "426 Connection closed; transfer aborted\r\n";
                    return false;
                case 3:
                    server.send(noise); // early, then the transfer
                    return false;
                default:
                    return false;
                }
            }
            // PASV and QUIT keep their normal answers, so the client gets a real data port and can
            // end the session.
            if (verb == "PASV" || verb == "QUIT")
                return false;
            switch (choice) {
            case 0: // in place of the answer
                server.send(finalNoise);
                return true;
            case 1: // before the answer
                server.send(noise);
                return false;
            case 2: // just after the answer
                // Answer and noise go out in one send and can reach the client in a single read,
                // so it may find a second reply waiting while it handles the first.
                server.send(server.replies.value(verb, "500 Unknown command\r\n") + noise);
                return true;
            case 3: // a little later
                // The noise is captured by value because the hook has returned when the timer
                // fires; with the server as context, the timer is cancelled if the server goes
                // first.
                QTimer::singleShot(3, &server, [&server, noise] { server.send(noise); });
                return false;
            default:
                return false;
            }
        };
        QFtp ftp;
        FtpSignalLog log(&ftp);
        QBuffer target;
        target.open(QIODevice::WriteOnly);
        bool getOk = false;
        // Queues the whole session and keeps the id of the download, since a login or cd that
        // finishes ok must not count as a successful get.
        const int get = [&] {
            ftp.connectToHost(QStringLiteral("127.0.0.1"), server.port());
            ftp.login(QStringLiteral("ftpuser"), QStringLiteral("pw"));
            ftp.cd(QStringLiteral("applog"));
            return ftp.get(QStringLiteral("DP_2026_06_01.log"), &target);
        }();
        connect(&ftp, &QFtp::commandFinished, this, [&](int id, bool error) {
            if (id == get && !error)
                getOk = true;
        });
        // A session takes milliseconds; the bound only tells one that never
        // ends, and a loaded machine (a parallel sanitizer run) has stretched
        // a session past 5 s.
        QTRY_VERIFY2_WITH_TIMEOUT(log.doneCount == 1,
                                  qPrintable(QStringLiteral("session %1 did not end: events %2, server got %3")
                                                 .arg(n)
                                                 .arg(log.events.join(QLatin1Char(',')))
                                                 .arg(server.received.join(QLatin1Char(',')))),
                                  SessionBoundMs);
        if (getOk) {
            ++successes;
            QVERIFY2(target.data() == file, qPrintable(QStringLiteral("session %1: %2 bytes, events %3")
                                                           .arg(n)
                                                           .arg(target.data().size())
                                                           .arg(log.events.join(QLatin1Char(',')))));
        } else {
            // Includes sessions that broke off at the connect, login or cd, where the download
            // never started.
            ++failures;
        }
        // The client can still be closed, whatever state the session is in.
        ftp.close();
        // Either outcome will do: an open session brings a second done for the close, and a
        // session already cut off may simply be unconnected.
        QTRY_VERIFY_WITH_TIMEOUT(log.doneCount == 2 || ftp.state() == QFtp::Unconnected, SessionBoundMs);
        server.hook = nullptr;
    }
    // Both outcomes occur often.
    QVERIFY2(successes > 10 && failures > 10, qPrintable(QStringLiteral("%1 / %2").arg(successes).arg(failures)));
}

void TestFtpClientFaults::completionWaitsForItsData_data()
{
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QByteArray>("completion");
    QTest::addColumn<int>("order");
    // Four verbs, two completion codes and two orders make 16 rows, with names such as "LIST, 226
    // before the data closes".
    for (const char *verb : {"LIST", "NLST", "RETR", "STOR"}) {
        for (const char *code : {"226", "250"}) {
            QTest::addRow("%s, %s before the data closes", verb, code)
                << QByteArray(verb) << QByteArray(code) + " Done\r\n" << int(FakeFtpServer::ReplyThenData);
            QTest::addRow("%s, %s after the data closed", verb, code)
                << QByteArray(verb) << QByteArray(code) + " Done\r\n" << int(FakeFtpServer::DataThenReply);
        }
    }
}

void TestFtpClientFaults::completionWaitsForItsData()
{
    // A transfer ends only once its data connection has: none of its bytes
    // reach the next command, whichever completion reply the server sends
    // and whenever it sends it.
    QFETCH(QByteArray, verb);
    QFETCH(QByteArray, completion);
    QFETCH(int, order);
    const QByteArray listingLine = "-rw-r--r-- 1 ftp ftp 18377 Jun  1 12:00 DP_2026_06_01.log\r\n";
    const QByteArray listing = listingLine.repeated(6);
    const QByteArray file = pattern(18377);
    FakeFtpServer server;
    server.order = FakeFtpServer::Order(order);
    server.transferReply = completion;
    server.replies["SIZE"] = "213 18377\r\n";
    // A listing line is 59 bytes long, so the cut at 100 falls 41 bytes into the second entry. The
    // client has to join the two parts to report six entries from the 354 bytes.
    server.chunks = {listing.left(100), listing.mid(100)};
    server.retrChunks = {file.left(9000), file.mid(9000)};
    // The gap makes the parts arrive separately, which leaves time for an early completion reply
    // to be handled while data is still outstanding.
    server.chunkGapMs = 30;

    if (verb == "NLST") {
        // No command of the client lists names only: the interpreter runs
        // the lines itself.
        QFtpPI pi;
        QSignalSpy finished(&pi, &QFtpPI::finished);
        QSignalSpy failed(&pi, QOverload<int, const QString &>::of(&QFtpPI::error));
        pi.connectToHost(QStringLiteral("127.0.0.1"), server.port());
        QVERIFY(finished.wait(5000));
        QVERIFY(pi.sendCommands({QStringLiteral("USER u\r\n"), QStringLiteral("PASS p\r\n")}));
        // The greeting gave the first finished and the login batch gives the second. The handlers
        // for the listing are connected after that, so they see only the third.
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 5000);
        QByteArray names;
        connect(&pi.dtp, &QFtpDTP::readyRead, this, [&] { names += pi.dtp.readAll(); });
        // Starts as connected, so the later check fails if the finished handler never runs as well
        // as when it runs with the data connection still open.
        QAbstractSocket::SocketState dataAtFinish = QAbstractSocket::ConnectedState;
        connect(&pi, &QFtpPI::finished, this, [&] {
            dataAtFinish = pi.dtp.state();
            names += pi.dtp.readAll();
        });
        QVERIFY(pi.sendCommands({QStringLiteral("TYPE A\r\n"), QStringLiteral("PASV\r\n"), QStringLiteral("NLST\r\n")}));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 3, 5000);
        QCOMPARE(failed.size(), 0);
        QCOMPARE(dataAtFinish, QAbstractSocket::UnconnectedState);
        QCOMPARE(names, listing);
        return;
    }

    QFtp ftp;
    FtpSignalLog log(&ftp);
    ftp.connectToHost(QStringLiteral("127.0.0.1"), server.port());
    ftp.login(QStringLiteral("ftpuser"), QStringLiteral("pw"));
    QBuffer first;
    first.open(QIODevice::WriteOnly);
    const QByteArray upload = pattern(300000);
    int transfer = 0;
    if (verb == "LIST")
        transfer = ftp.list();
    else if (verb == "RETR")
        transfer = ftp.get(QStringLiteral("DP_2026_06_01.log"), &first);
    else
        transfer = ftp.put(upload, QStringLiteral("Update.tgz"));
    QBuffer next;
    next.open(QIODevice::WriteOnly);
    // Queued directly behind the transfer under test: bytes left over from it would end up in this
    // second download and spoil its size or content.
    ftp.get(QStringLiteral("DP_2026_06_01.log"), &next);
    ftp.close();
    // The -1 tells a transfer that never finished from one that finished with nothing received.
    int entriesAtFinish = -1;
    qint64 bytesAtFinish = -1;
    // Takes the counts at the moment the transfer finishes. Checking them after done would also
    // accept data that arrived late, while a later command was running.
    connect(&ftp, &QFtp::commandFinished, this, [&](int id, bool) {
        if (id != transfer)
            return;
        entriesAtFinish = log.entries.size();
        bytesAtFinish = first.size();
    });
    QTRY_COMPARE_WITH_TIMEOUT(log.doneCount, 1, 10000);
    QVERIFY2(!log.lastDoneError, qPrintable(ftp.errorString()));
    if (verb == "LIST") {
        QCOMPARE(entriesAtFinish, 6);
        QCOMPARE(log.entries.size(), 6);
    } else if (verb == "RETR") {
        QCOMPARE(bytesAtFinish, qint64(file.size()));
        QVERIFY(first.data() == file);
    } else {
        QVERIFY(server.uploaded == upload);
    }
    // Comparing sizes first gives a readable number on failure; the content check that follows
    // reports only true or false.
    QCOMPARE(next.data().size(), file.size());
    QVERIFY(next.data() == file);
}

void TestFtpClientFaults::abortAnswersNeverShiftReplies_data()
{
    // What the server answers once the client aborts an upload: at once,
    // and late (a while later, or just before its answer to the client's
    // next line if that comes first).
    QTest::addColumn<QByteArray>("atOnce");
    QTest::addColumn<QByteArray>("late");
    const QByteArray aborted = "426 Transfer aborted\r\n";
    QTest::newRow("426 then 451") << aborted << QByteArray("451 Transfer aborted\r\n");
    QTest::newRow("426 then 226") << aborted << QByteArray("226 Abort successful\r\n");
    QTest::newRow("426 then 451, at once") << aborted + "451 Transfer aborted\r\n" << QByteArray();
    QTest::newRow("225 alone") << QByteArray() << QByteArray("225 No transfer to ABOR\r\n");
    QTest::newRow("226 alone") << QByteArray() << QByteArray("226 Closing data connection\r\n");
    QTest::newRow("226 alone, at once") << QByteArray("226 Closing data connection\r\n") << QByteArray();
}

void TestFtpClientFaults::abortAnswersNeverShiftReplies()
{
    QFETCH(QByteArray, atOnce);
    QFETCH(QByteArray, late);
    const QByteArray file = pattern(1000);
    FakeFtpServer server;
    server.replies["SIZE"] = "213 1000\r\n";
    server.retrChunks = {file};
    bool latePending = false;
    // Sends the late answer exactly once, either from the timer or ahead of the next line. In "426
    // then 451", a TYPE sent within 150 ms is preceded by the 451, so the client reads 451 and
    // then the answer to TYPE, and must not mix them up.
    server.hook = [&](const QByteArray &verb, const QByteArray &) {
        if (verb == "STOR") {
            // The upload is answered only through the abort.
            server.send("150 Ok to send data\r\n");
            return true;
        }
        if (verb == "ABOR") {
            server.send(atOnce);
            latePending = true;
            QTimer::singleShot(150, &server, [&] {
                // A command that arrived earlier has already sent the answer and cleared the flag;
                // without this test the client would get it twice.
                if (latePending) {
                    latePending = false;
                    server.send(late);
                }
            });
            return true;
        }
        if (latePending) {
            latePending = false;
            server.send(late);
        }
        // The command that released the late answer still gets its own reply afterwards, so the
        // client finds both in this order.
        return false;
    };
    QFtp ftp;
    ftp.connectToHost(QStringLiteral("127.0.0.1"), server.port());
    ftp.login(QStringLiteral("ftpuser"), QStringLiteral("pw"));
    QSignalSpy loggedIn(&ftp, &QFtp::done);
    QVERIFY(loggedIn.wait(5000));
    FtpSignalLog log(&ftp);
    bool aborted = false;
    connect(&ftp, &QFtp::dataTransferProgress, this, [&](qint64 done, qint64) {
        if (done > 1024 * 1024 && !aborted) {
            aborted = true;
            ftp.abort();
        }
    });
    const QByteArray upload = pattern(24 * 1024 * 1024);
    ftp.put(upload, QStringLiteral("Update.tgz"));
    QTRY_COMPARE_WITH_TIMEOUT(log.doneCount, 1, 10000);
    // Guards against an upload that ended some other way before 1 MiB, in which case no abort
    // would have been tested.
    QVERIFY(aborted);
    QCOMPARE(ftp.errorString(), QStringLiteral("Uploading file failed:\nTransfer aborted"));

    // Every line after the abort gets its own answer.
    QBuffer target;
    target.open(QIODevice::WriteOnly);
    // A download, a cd and a close need several answers in a row, so a single shifted reply makes
    // one of them fail or leaves the target wrong.
    ftp.get(QStringLiteral("f.bin"), &target);
    ftp.cd(QStringLiteral("applog"));
    ftp.close();
    QTRY_COMPARE_WITH_TIMEOUT(log.doneCount, 2, 10000);
    QVERIFY2(!log.lastDoneError, qPrintable(ftp.errorString()));
    QVERIFY(target.data() == file);
    QCOMPARE(ftp.state(), QFtp::Unconnected);
}

// The moc output is included after this line because the Q_OBJECT class is declared in a source
// file and not in a header.
KDC_GUILESS_TEST_MAIN(TestFtpClientFaults)
#include "tst_ftp_client_faults.moc"

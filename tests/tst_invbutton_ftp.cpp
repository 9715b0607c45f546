// The equipment panel's FTP activities against a real FTP server (and a
// scripted one where the server has to misbehave): the routine chain, log and
// history-file synchronisation, the update upload, time-outs, requests of the
// parameters dialog, the shared clock-setting count.
#include "testmain.h"

#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include "dialogs/dialogcommparams.h"
#include "equipment/equipmentsettings.h"
#include "equipment/invbutton.h"
#include "fakeftpserver.h"
#include "ftp/ftpcredentials.h"
#include "ftp/qftp.h"
#include "ftppanelfixture.h"
#include "ftpserverprocess.h"
#include "invbuttonaccess.h"
#include "logs/clocksettingcounter.h"
#include "logs/downloadfile.h"
#include "logs/ftpfilenames.h"
#include "logs/updatearchivechooser.h"

namespace {

// Encodes a solid 8 by 6 picture to PNG in memory. The same colour gives the same bytes on each
// call, so tests can compare a fetched file with a fresh call instead of keeping the original.
QByteArray pngBytes(Qt::GlobalColor colour = Qt::red)
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // QImage::save needs an open, writable device. The buffer writes straight into bytes, which
    // must therefore outlive it.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Builds one Unix-style directory line, ended by CR LF as FTP listings are. The default size of 5
// matches the five-byte bodies, such as "12345", that the scripted server hands out together with
// a SIZE reply of "213 5".
QString listingLine(const QString &name, int size = 5)
{
    return QStringLiteral("-rw-r--r-- 1 ftp ftp %1 Aug 10  2004 %2\r\n").arg(size).arg(name);
}

} // namespace

using namespace ftptest;

// Qt Test runs init() and cleanup() around each test function and each data row, so no row sees
// the folders, panels or server of another. Tests act on a panel through its public calls and
// through inside(panel), which reaches its internal state and slots.
class TestInvButtonFtp : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void syncFilter_data();
    void syncFilter();
    void counterText_data();
    void counterText();
    void clockSettingTicks();

    void routineChain();
    void everySnapshotShown();
    void failedFetchKeepsLocalCopy();
    void downloadsBounded_data();
    void downloadsBounded();
    void otherKindsRefused();
    void refusedConnectionTearsDown();
    void logSynchronisation();
    void historySynchronisation();
    void endOfSyncCounts_data();
    void endOfSyncCounts();
    void listingEntriesAreActivity();
    void unsafeListedNamesNeverFetched();
    void retryAfterTimeoutWritesIntoHisRam();
    void dialogRequests();
    void slowTickAgainstRunningActivities();
    void inactivityTimeoutRaisesFlag();
    void updateUpload();
    void updateCancelledOrEmpty();
    void passwordFromSettings();

private:
    // The returned panel stays owned by the panels list. Tests must not delete it.
    InvButton *makePanel(quint16 ftpPort, const QString &address = QStringLiteral("127.0.0.1"));
    QString folderOf(InvButton *panel) const { return inside(panel).theInvFolder(); }

    // Local side: the panels made by makePanel keep their files below this folder.
    QScopedPointer<QTemporaryDir> storage;
    // Remote side: the tree the real FTP server serves. Tests put files here to be fetched and
    // look here for what was uploaded.
    QScopedPointer<QTemporaryDir> serverRoot;
    QScopedPointer<FtpServerProcess> server;
    // Owning raw pointers, freed in cleanup(). The length of the list also numbers the next panel.
    QList<InvButton *> panels;
};

// Makes fresh folders and a server object but does not start the server. Each test that needs it
// calls start() itself, after placing its files or with a password of its own; tests with a
// scripted server leave it unstarted.
void TestInvButtonFtp::init()
{
    storage.reset(new QTemporaryDir);
    serverRoot.reset(new QTemporaryDir);
    QVERIFY(storage->isValid() && serverRoot->isValid());
    QDir root(serverRoot->path());
    // The two server folders the synchronisations read: applog for the logs, hisram for the
    // history files.
    QVERIFY(root.mkpath(QStringLiteral("applog")) && root.mkpath(QStringLiteral("hisram")));
    server.reset(new FtpServerProcess);
    // A chooser set by an earlier test may hold references to that test's locals, as the one in
    // updateUpload does with its path, so it must not survive into the next test.
    UpdateArchiveChooser::setChooser(nullptr);
}

// The order matters: panels go first, while the server and their folders still exist, then the
// server, and only then the folder it was serving.
void TestInvButtonFtp::cleanup()
{
    qDeleteAll(panels);
    // Without this the next cleanup() would delete the same panels twice, and numbering in
    // makePanel would not start at 1 again.
    panels.clear();
    server.reset();
    serverRoot.reset();
    storage.reset();
}

// Gives each panel of a test its own name by counting the panels made so far: the first ends in
// LOCAL-1, the second in LOCAL-2. The number is taken before the panel is appended, hence the plus
// one.
InvButton *TestInvButtonFtp::makePanel(quint16 ftpPort, const QString &address)
{
    InvButton *p = makeFtpPanel(storage->path(), ftpPort,
                                address + QStringLiteral("-502-LOCAL-") + QString::number(panels.size() + 1),
                                address);
    panels << p;
    return p;
}

// Names are judged by a case-sensitive beginning and by their characters. "DPX.txt" shows that DP
// needs no underscore after it, and "INV_OLD" that no extension is needed.
void TestInvButtonFtp::syncFilter_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("taken");
    QTest::newRow("day log") << "DP_2026_06_01.log" << true;
    QTest::newRow("DPX.txt") << "DPX.txt" << true;
    QTest::newRow("totals") << "TOTALS_2025.log" << true;
    QTest::newRow("INV_ folder") << "INV_OLD" << true;
    QTest::newRow("lower case") << "dp_2020_01_01.log" << false;
    QTest::newRow("other") << "snapshot.png" << false;
    QTest::newRow("empty") << "" << false;
    // The refused names from here on all begin with an accepted prefix, so it is their separators,
    // double dots or control characters that must rule them out.
    QTest::newRow("slash") << "DP/../../evil.log" << false;
    QTest::newRow("backslash") << "DP\\..\\evil.log" << false;
    QTest::newRow("dot dot") << "DP_..log" << false;
    QTest::newRow("control character") << QStringLiteral("DP_\x01.log") << false;
    QTest::newRow("line feed") << QStringLiteral("DP_a\n.log") << false;
    QTest::newRow("delete character") << QStringLiteral("DP_\x7f.log") << false;
}

// QTEST compares the result with the "taken" column of the current row.
void TestInvButtonFtp::syncFilter()
{
    QFETCH(QString, name);
    QTEST(FtpFileNames::passesSyncFilter(name), "taken");
}

// Sizes are shown in whole units of 1024 bytes, rounded down: 20000 / 1024 is 19.5 and gives 19K,
// 50000 / 1024 is 48.8 and gives 48K.
void TestInvButtonFtp::counterText_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("size");
    QTest::addColumn<qint64>("done");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("text");
    QTest::newRow("start") << 0 << 3 << qint64(0) << qint64(20000) << "[0/3]  0K/19K";
    QTest::newRow("9000 bytes: two blanks") << 0 << 3 << qint64(9000) << qint64(20000) << "[0/3]  8K/19K";
    // This row and the next pin the point where the padding changes. 9215 bytes are still 8K and
    // get two blanks, 9216 bytes are exactly 9K and get one, although both numbers have a single
    // digit.
    QTest::newRow("9215 bytes: two blanks") << 1 << 3 << qint64(9215) << qint64(20000) << "[1/3]  8K/19K";
    QTest::newRow("9216 bytes: one blank") << 1 << 3 << qint64(9216) << qint64(20000) << "[1/3] 9K/19K";
    QTest::newRow("10000 bytes: one blank") << 2 << 3 << qint64(10000) << qint64(20000) << "[2/3] 9K/19K";
    // A total of zero stands for an unknown size and is printed as 0K.
    QTest::newRow("size unknown") << 0 << 1 << qint64(50000) << qint64(0) << "[0/1] 48K/0K";
    // The first factor is a qint64 so that the product is computed in 64 bits. 5 * 1024 * 1024 *
    // 1024 is 5368709120, too large for an int, and divided by 1024 it gives the 5242880 expected
    // below.
    QTest::newRow("beyond 4 GiB") << 0 << 1 << qint64(5) * 1024 * 1024 * 1024 << qint64(0)
                                  << "[0/1] 5242880K/0K";
}

void TestInvButtonFtp::counterText()
{
    QFETCH(int, index);
    QFETCH(int, size);
    QFETCH(qint64, done);
    QFETCH(qint64, total);
    QTEST(FtpFileNames::counterText(index, size, done, total), "text");
}

// The count of slow ticks is shared by the panels, not kept per panel. The test calls the timer
// slot by hand in a fixed order, so the tick that falls due can be worked out exactly.
void TestInvButtonFtp::clockSettingTicks()
{
    // Three panels of equipment known by IP address, a TVO panel among other
    // inverters, and a string box, none with a Modbus link.
    ClockSettingCounter::reset();
    QList<InvButton *> local;
    for (int i = 0; i < 3; ++i) {
        InvButton *p = makePanel(21);
        inside(p).theServerIsConnected() = false;
        local << p;
    }
    InvButton *box = makePanel(21);
    inside(box).theServerIsConnected() = false;
    inside(box).theIsStringBox() = true;

    QList<int> clockSetOn;
    for (int cycle = 0; cycle < 8; ++cycle) {
        for (int i = 0; i < local.size(); ++i) {
            // Put back before each tick, because a due tick switches the status to QUERY_CLOCK.
            // The old value must then be found in the saved status, so that polling can go on
            // where it was.
            inside(local[i]).theQueryStatus() = QUERY_MEASURES;
            inside(local[i]).TheSlowTimer();
            if (inside(local[i]).theQueryStatus() == QUERY_CLOCK) {
                // Packs cycle and panel index into one number: 32 is cycle 3, panel index 2. With
                // three counted ticks per cycle, tick 12 is cycle 3, index 2, and tick 24 is cycle
                // 7, index 2, which gives 32 and 72.
                clockSetOn << cycle * 10 + i;
                QCOMPARE(inside(local[i]).theSavedQueryStatus(), int(QUERY_MEASURES));
            }
            inside(box).TheSlowTimer(); // never counts
        }
    }
    // Every twelfth tick: always the third panel, every fourth cycle.
    QCOMPARE(clockSetOn, (QList<int>{32, 72}));

    // A tick that falls on a TVO panel sets no clock but restarts the count.
    ClockSettingCounter::reset();
    // Index 2 is the panel on which the twelfth tick falls, so the due tick meets the TVO panel.
    inside(local[2]).theInvIsTVO() = true;
    for (int cycle = 0; cycle < 4; ++cycle)
        for (InvButton *p : local) {
            inside(p).theQueryStatus() = QUERY_MEASURES;
            inside(p).TheSlowTimer();
            QVERIFY(inside(p).theQueryStatus() != QUERY_CLOCK);
        }
    // Four cycles of three panels are twelve ticks. The last one was due, so the count stands at
    // its restart value of 1 and not at a value that had run on.
    QCOMPARE(ClockSettingCounter::value(), 1);
}

// Starts only the day log and expects the totals and the snapshot to follow by themselves, each
// begun by the success of the one before.
void TestInvButtonFtp::routineChain()
{
    const QDate today = QDate::currentDate();
    const QByteArray dayLog = "header 1\r\nheader 2\r\n05:05;1;2;3\r\n";
    const QByteArray totals = "2026-01-01;12.5\r\n";
    const QByteArray snapshot = pngBytes();
    QVERIFY(writeFile(serverRoot->path() + "/applog/" + FtpFileNames::dayLogName(today), dayLog));
    QVERIFY(writeFile(serverRoot->path() + "/applog/" + FtpFileNames::totalsName(today.year()), totals));
    QVERIFY(writeFile(serverRoot->path() + "/snapshot.png", snapshot));
    QVERIFY(server->start(serverRoot->path()));

    InvButton *panel = makePanel(server->port);
    // Set to a real year so that the -1 checked below proves that the arrival of the totals file
    // has invalidated the monthly figures.
    inside(panel).theMonthlyEnergyYear() = 2026;
    panel->StartFtpActivity(FtpActivityKind::TodayLog);
    // Checked before the event loop runs again: the kind and the client must be in place as soon
    // as StartFtpActivity returns.
    QCOMPARE(inside(panel).theFtpActivityKind(), int(FtpActivityKind::TodayLog));
    QVERIFY(inside(panel).theFtp());
    // The picture is the last result of the chain, so waiting for it covers the log and the totals
    // too.
    QTRY_VERIFY_WITH_TIMEOUT(!inside(panel).theSnapshot()->pixmap(Qt::ReturnByValue).isNull(), 20000);

    QCOMPARE(inside(panel).theFtpActivityKind(), int(FtpActivityKind::None));
    // Client, file and timer must all be gone once the chain has ended. One left over would make
    // the panel look busy or let a stale time-out fire.
    QVERIFY(!inside(panel).theFtp());
    QVERIFY(!inside(panel).theFtpFile());
    QVERIFY(!inside(panel).theFtpActivityTimer());
    QCOMPARE(readFile(folderOf(panel) + "/" + FtpFileNames::dayLogName(today)), dayLog);
    QCOMPARE(readFile(folderOf(panel) + "/" + FtpFileNames::totalsName(today.year())), totals);
    QCOMPARE(readFile(folderOf(panel) + "/snapshot.png"), snapshot);
    QCOMPARE(inside(panel).theMonthlyEnergyYear(), -1);
    QCOMPARE(inside(panel).theSnapshot()->pixmap(Qt::ReturnByValue).size(), QSize(8, 6));
    QCOMPARE(inside(panel).Disconnected_Label()->text(), QStringLiteral("Ready."));
    // Side files may disappear a little after the activity ends, so this check waits while the
    // ones above do not.
    QTRY_COMPARE_WITH_TIMEOUT(sideFiles(panel), QStringList(), 5000);
}

// A snapshot of the same size fetched within the same second as the one
// before it is shown, not the one before it.
void TestInvButtonFtp::everySnapshotShown()
{
    QVERIFY(server->start(serverRoot->path()));
    InvButton *panel = makePanel(server->port);
    const QString local = folderOf(panel) + "/snapshot.png";
    // two pictures of one size in bytes
    QVector<Qt::GlobalColor> colours;
    // Looks for a bright and a dark colour whose PNG files have the same length and keeps the
    // first such pair. With equal path, equal length and a time stamp in the same second, a
    // picture cache keyed on these three could not tell the two files apart.
    for (Qt::GlobalColor a : {Qt::red, Qt::green, Qt::blue, Qt::cyan, Qt::magenta, Qt::yellow})
        for (Qt::GlobalColor b : {Qt::darkRed, Qt::darkGreen, Qt::darkBlue, Qt::darkCyan, Qt::darkMagenta, Qt::gray})
            if (colours.isEmpty() && pngBytes(a).size() == pngBytes(b).size())
                colours = {a, b};
    QVERIFY(!colours.isEmpty());
    int sameSecond = 0;
    QDateTime before;
    // The colours alternate, so each round must show something other than the round before. The
    // loop ends early once three fetches have fallen into the same second as their predecessor,
    // and gives up after twelve rounds.
    for (int round = 0; round < 12 && sameSecond < 3; ++round) {
        const Qt::GlobalColor colour = colours[round % 2];
        QVERIFY(writeFile(serverRoot->path() + "/snapshot.png", pngBytes(colour)));
        panel->StartFtpActivity(FtpActivityKind::Snapshot);
        QTRY_COMPARE_WITH_TIMEOUT(inside(panel).theFtpActivityKind(), int(FtpActivityKind::None), 20000);
        QCOMPARE(readFile(local), pngBytes(colour));
        const QDateTime written = QFileInfo(local).lastModified();
        // In the first round there is no earlier time, so nothing is counted.
        if (before.isValid() && written.toSecsSinceEpoch() == before.toSecsSinceEpoch())
            ++sameSecond;
        before = written;
        const QImage shown = inside(panel).theSnapshot()->pixmap(Qt::ReturnByValue).toImage();
        // The picture has a single colour, so one pixel is enough to tell which file is on show.
        QCOMPARE(shown.pixelColor(0, 0), QColor(colour));
    }
    // If no two fetches shared a second, the case was never exercised, and the test fails instead
    // of passing without having shown anything.
    QVERIFY2(sameSecond > 0, "no two snapshots fetched within one second");
}

// The local log is written beforehand and must come through a failed fetch byte for byte. Opening
// it for writing at the start of the transfer would already have emptied it.
void TestInvButtonFtp::failedFetchKeepsLocalCopy()
{
    QVERIFY(server->start(serverRoot->path())); // today's log not on the server yet
    InvButton *panel = makePanel(server->port);
    const QString local = folderOf(panel) + "/" + FtpFileNames::dayLogName(QDate::currentDate());
    QVERIFY(writeFile(local, "copy of five minutes ago"));
    panel->StartFtpActivity(FtpActivityKind::TodayLog);
    QTRY_COMPARE_WITH_TIMEOUT(inside(panel).theFtpActivityKind(), int(FtpActivityKind::None), 20000);
    QVERIFY(!inside(panel).theFtp());
    QCOMPARE(readFile(local), QByteArray("copy of five minutes ago"));
    QVERIFY(!QFile::exists(folderOf(panel) + "/" + FtpFileNames::totalsName(QDate::currentDate().year())));
    const QByteArray log = readFile(folderOf(panel) + "/Inv.Log");
    // The failure must also leave a line in the panel's own log. The log text is printed if it
    // does not.
    QVERIFY2(log.contains("ftpCommandFinished: error "), log.constData());
    QTRY_COMPARE_WITH_TIMEOUT(sideFiles(panel), QStringList(), 5000);
}

// Each row pairs the server's answer to SIZE with a way of misbehaving. A 213 reply announces a
// length, a 550 reply leaves it unknown.
void TestInvButtonFtp::downloadsBounded_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("sizeReply");
    // The server streams without end, or else cuts the transfer this way.
    QTest::addColumn<QString>("cut");
    // What Inv.Log says, and the status line after (empty: not checked).
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("status");
    const QString dayLog = FtpFileNames::dayLogName(QDate::currentDate());
    // The announced 1000 bytes are themselves the bound here: the endless stream must be stopped
    // as soon as it exceeds them, far below the general limit for logs.
    QTest::newRow("day log, more than announced")
        << int(FtpActivityKind::TodayLog) << QByteArray("213 1000\r\n") << QString()
        << "The server sent more data than announced (1000 bytes)" << "Not saved: " + dayLog + " (too large)";
    // Without an announced size the limit depends on the kind of file: 4194304 bytes, which is 4
    // MiB, for the day log.
    QTest::newRow("day log, no size announced")
        << int(FtpActivityKind::TodayLog) << QByteArray("550 Not a plain file\r\n") << QString()
        << "The file is larger than the limit of 4194304 bytes" << "Not saved: " + dayLog + " (too large)";
    // Snapshots may be larger than logs: the limit is 33554432 bytes, or 32 MiB.
    QTest::newRow("snapshot, no size announced")
        << int(FtpActivityKind::Snapshot) << QByteArray("550 Not a plain file\r\n") << QString()
        << "The file is larger than the limit of 33554432 bytes" << "Not saved: snapshot.png (too large)";
    // The connection breaks with at most 60000 of the 100000 announced bytes sent, so this must
    // count as a failure and not as a short file.
    QTest::newRow("server gone in a download")
        << int(FtpActivityKind::TodayLog) << QByteArray("213 100000\r\n") << "control"
        << "error 1: Downloading file failed: Connection closed" << QString();
    // No size is known here, so the amount received cannot reveal the cut. Only the server's final
    // 426 reply does.
    QTest::newRow("stream cut by the server")
        << int(FtpActivityKind::TodayLog) << QByteArray("550 Not a plain file\r\n") << "data"
        << "error 1: Downloading file failed: Connection closed; transfer aborted" << QString();
}

void TestInvButtonFtp::downloadsBounded()
{
    // A download the server never ends, or ends badly: it fails at its
    // bound, the good copy stays, no side file stays, and Inv.Log and the
    // status line tell why.
    QFETCH(int, kind);
    QFETCH(QByteArray, sizeReply);
    QFETCH(QString, cut);
    QFETCH(QString, reason);
    QFETCH(QString, status);
    FakeFtpServer fake;
    fake.replies["SIZE"] = sizeReply;
    // The chunks are 300 ms apart and the control connection is aborted 100 ms after RETR, so the
    // break falls in the middle of the download.
    if (cut == QLatin1String("control")) {
        fake.retrChunks = {QByteArray(30000, 'x'), QByteArray(30000, 'x')};
        fake.chunkGapMs = 300;
        // Returning false lets the server carry on with its normal answer. The hook only adds the
        // delayed abort.
        fake.hook = [&](const QByteArray &verb, const QByteArray &) {
            if (verb == "RETR")
                QTimer::singleShot(100, &fake, [&] { fake.client->abort(); });
            return false;
        };
    } else if (cut == QLatin1String("data")) {
        // The whole body is sent and then declared aborted. Data that arrived must not be taken
        // for a good file before the closing reply is known.
        fake.retrChunks = {QByteArray(300000, 'x')};
        fake.transferReply = "426 Connection closed; transfer aborted\r\n";
    } else {
        fake.endlessRetr = true;
    }
    InvButton *panel = makePanel(fake.port());
    const QString name = kind == FtpActivityKind::Snapshot ? FtpFileNames::snapshotName()
                                                             : FtpFileNames::dayLogName(QDate::currentDate());
    const QString local = folderOf(panel) + "/" + name;
    // Stands for an earlier successful fetch. Its text shows at once whether the failed one
    // touched it.
    QVERIFY(writeFile(local, "good copy"));
    panel->StartFtpActivity(kind);
    QTRY_COMPARE_WITH_TIMEOUT(inside(panel).theFtpActivityKind(), int(FtpActivityKind::None), 20000);
    QCOMPARE(readFile(local), QByteArray("good copy"));
    // The rows that cut the transfer give no status text and skip these checks. For them the side
    // files are only required to go within the wait at the end.
    if (!status.isEmpty()) {
        QCOMPARE(inside(panel).Disconnected_Label()->text(), status);
        QCOMPARE(sideFiles(panel), QStringList()); // at once
        // 64 MiB is twice the largest limit. It leaves room for data already in the socket
        // buffers, yet shows that the client really stopped the endless stream.
        QVERIFY(fake.endlessSent < 64 * 1024 * 1024);
    }
    const QByteArray log = readFile(folderOf(panel) + "/Inv.Log");
    QVERIFY2(log.contains("ftpCommandFinished: ") && log.contains(reason.toUtf8()), log.constData());
    // Code 0 is QFtp's NoError, so a failure logged with it would hide its cause.
    QVERIFY2(!log.contains("error 0"), log.constData());
    QTRY_COMPARE_WITH_TIMEOUT(sideFiles(panel), QStringList(), 5000);
}

// String boxes and TVO panels must not begin these fetches, neither by a direct call nor by the
// slow timer. The absence of a client is checked right after each pair of calls.
void TestInvButtonFtp::otherKindsRefused()
{
    InvButton *box = makePanel(21);
    inside(box).theIsStringBox() = true;
    box->StartFtpActivity(FtpActivityKind::TodayLog);
    inside(box).TheSlowTimer();
    QVERIFY(!inside(box).theFtp());
    InvButton *tvo = makePanel(21);
    inside(tvo).theInvIsTVO() = true;
    tvo->StartFtpActivity(FtpActivityKind::LogSync);
    inside(tvo).TheSlowTimer();
    QVERIFY(!inside(tvo).theFtp());
    QCOMPARE(inside(tvo).theFtpActivityKind(), int(FtpActivityKind::None));
}

// Listening on port 0 lets the system pick a free port. Once the listener is closed, a connection
// to that port is refused quickly, with no need to wait for a time-out.
void TestInvButtonFtp::refusedConnectionTearsDown()
{
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    // Read before close(), since a closed QTcpServer reports port 0.
    const quint16 deadPort = probe.serverPort();
    probe.close();
    InvButton *panel = makePanel(deadPort);
    panel->StartFtpActivity(FtpActivityKind::Snapshot);
    QTRY_COMPARE_WITH_TIMEOUT(inside(panel).theFtpActivityKind(), int(FtpActivityKind::None), 10000);
    QVERIFY(!inside(panel).theFtp() && !inside(panel).theFtpFile() && !inside(panel).theFtpActivityTimer());
    QVERIFY(readFile(folderOf(panel) + "/Inv.Log").contains("ftpCommandFinished: error "));
}

// Drives the synchronisation as the dialog does: a request flag is set, and PollEvents takes it,
// starts the activity and marks it active. The dialog and the panel talk through such flags only.
void TestInvButtonFtp::logSynchronisation()
{
    const QString applog = serverRoot->path() + "/applog/";
    QVERIFY(writeFile(applog + "DP_2026_01_01.log", "server copy 1"));
    QVERIFY(writeFile(applog + "DP_2026_01_02.log", "server copy 2"));
    QVERIFY(writeFile(applog + "TOTALS_2025.log", "totals 2025"));
    QVERIFY(writeFile(applog + "DPX.txt", "dpx"));
    QVERIFY(writeFile(applog + "INV_1.log", "inv 1"));
    // This file and the next do not pass the name filter, so they must be neither counted nor
    // fetched.
    QVERIFY(writeFile(applog + "dp_2020_01_01.log", "lower"));
    QVERIFY(writeFile(applog + "other.txt", "other"));
    const QString totalsNow = FtpFileNames::totalsName(QDate::currentDate().year());
    QVERIFY(writeFile(applog + totalsNow, "totals now"));
    QVERIFY(writeFile(serverRoot->path() + "/snapshot.png", pngBytes()));
    QVERIFY(server->start(serverRoot->path()));

    InvButton *panel = makePanel(server->port);
    const QString folder = folderOf(panel);
    QVERIFY(writeFile(folder + "/DP_2026_01_01.log", "local copy 1")); // present: not fetched again
    auto *dialog = new DialogCommParams(panel);
    inside(panel).theDialogCommParams() = dialog;
    dialog->setTheFtpSyncRequest(true);
    // Attached before the start because the end text is soon replaced by that of the fetch that
    // follows. Polling the label could miss it.
    StatusTexts recorder(panel);
    inside(panel).PollEvents();
    // The request is cleared and the active mark set in the same poll, so a further poll does not
    // start the synchronisation again.
    QVERIFY(!dialog->getTheFtpSyncRequest());
    QVERIFY(dialog->getTheFtpSyncActive());
    QCOMPARE(inside(panel).theFtpActivityKind(), int(FtpActivityKind::LogSync));
    QCOMPARE(inside(panel).Disconnected_Label()->text(), QStringLiteral("Contacting..."));
    QVERIFY(!inside(panel).theEnabledButtonsFlag());

    QTRY_VERIFY_WITH_TIMEOUT(!dialog->getTheFtpSyncActive(), 20000);
    // Six of the eight files in applog pass the filter: two day logs, two totals files, DPX.txt
    // and INV_1.log. The count includes the one already present locally, so it is not the number
    // of downloads.
    QVERIFY(recorder.texts().contains(QStringLiteral("End sync. (6 files)")));
    QCOMPARE(readFile(folder + "/DP_2026_01_01.log"), QByteArray("local copy 1"));
    QCOMPARE(readFile(folder + "/DP_2026_01_02.log"), QByteArray("server copy 2"));
    QCOMPARE(readFile(folder + "/TOTALS_2025.log"), QByteArray("totals 2025"));
    QCOMPARE(readFile(folder + "/DPX.txt"), QByteArray("dpx"));
    QVERIFY(!QFile::exists(folder + "/dp_2020_01_01.log"));
    QVERIFY(!QFile::exists(folder + "/other.txt"));
    // An emptied list means that nothing is carried over into the next synchronisation.
    QVERIFY(inside(panel).theFtpSync().logFiles().isEmpty());
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Norvel"),
                       equipmentFileName(inside(panel).theInvKey()));
    // The date stored is yesterday's, not the day of the run.
    QCOMPARE(settings.value(QStringLiteral("/inv/LastSync")).toString(),
             FtpFileNames::lastSyncText(QDate::currentDate().addDays(-1)));
    // The end of the synchronisation chains the totals fetch and, after it,
    // the snapshot fetch (judged by what arrives: the activities of a fast
    // server may be over before a test could see one running).
    QTRY_COMPARE_WITH_TIMEOUT(inside(panel).theFtpActivityKind(), int(FtpActivityKind::None), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(readFile(folder + "/snapshot.png"), pngBytes(), 20000);
    QCOMPARE(readFile(folder + "/" + totalsNow), QByteArray("totals now"));
    QTRY_COMPARE_WITH_TIMEOUT(sideFiles(panel), QStringList(), 5000);
}

// The end text counts the entries of the list, while "fetched" names what is really requested, in
// that order. The two differ as soon as a file is already present.
void TestInvButtonFtp::endOfSyncCounts_data()
{
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("leftOver"); // list of a synchronisation stopped halfway
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("fetched");
    QTest::addColumn<QString>("endText");
    QTest::newRow("empty listing") << QStringList() << QStringList() << QStringList() << QStringList()
                                   << "End sync. (0 files)";
    QTest::newRow("all present") << QStringList{"DP_a.log", "DP_b.log"} << QStringList()
                                 << QStringList{"DP_a.log", "DP_b.log"} << QStringList() << "End sync. (2 files)";
    // Three entries are counted but only DP_b.log is requested.
    QTest::newRow("one of three missing") << QStringList{"DP_a.log", "DP_b.log", "INV_c"} << QStringList()
                                          << QStringList{"DP_a.log", "INV_c"} << QStringList{"DP_b.log"}
                                          << "End sync. (3 files)";
    // One entry left over plus two listed make three, although DP_a.log occurs twice and is
    // requested only once.
    QTest::newRow("stopped list kept, duplicates fetched once")
        << QStringList{"DP_a.log", "DP_b.log"} << QStringList{"DP_a.log"} << QStringList()
        << QStringList{"DP_a.log", "DP_b.log"} << "End sync. (3 files)";
}

void TestInvButtonFtp::endOfSyncCounts()
{
    QFETCH(QStringList, listed);
    QFETCH(QStringList, leftOver);
    QFETCH(QStringList, present);
    QFETCH(QStringList, fetched);
    FakeFtpServer fake;
    QByteArray listing;
    for (const QString &name : listed)
        listing += listingLine(name).toLatin1();
    // The whole listing goes out as one chunk. With no names it is empty, which must still end the
    // synchronisation normally.
    fake.chunks = {listing};
    // Each download gets these five bytes, the totals and snapshot fetches that follow included.
    // The SIZE reply has to agree with them.
    fake.retrChunks = {"12345"};
    fake.replies["SIZE"] = "213 5\r\n";
    InvButton *panel = makePanel(fake.port());
    for (const QString &name : present)
        QVERIFY(writeFile(folderOf(panel) + "/" + name, "local"));
    // Fills the list before the start, as a synchronisation stopped halfway would have left it.
    // Kept means that the name passed the filter and was entered.
    for (const QString &name : leftOver)
        QVERIFY(inside(panel).theFtpSync().addListed(FtpActivityKind::LogSync, name) == FtpSyncRun::Listed::Kept);
    StatusTexts recorder(panel);
    panel->StartFtpActivity(FtpActivityKind::LogSync);
    // The end text stands while the totals fetch that follows starts.
    QTRY_VERIFY_WITH_TIMEOUT(!recorder.texts().filter(QStringLiteral("End sync.")).isEmpty(), 10000);
    QTEST(recorder.texts().filter(QStringLiteral("End sync.")).first(), "endText");
    QTRY_COMPARE_WITH_TIMEOUT(inside(panel).theFtpActivityKind(), int(FtpActivityKind::None), 10000);
    // Cuts the received commands down to the bare file names, in the order in which they were
    // requested.
    QStringList retrieved = fake.received.filter(QStringLiteral("RETR "));
    retrieved.replaceInStrings(QStringLiteral("RETR "), QString());
    // The fetches that follow.
    retrieved.removeAll(FtpFileNames::totalsName(QDate::currentDate().year()));
    retrieved.removeAll(FtpFileNames::snapshotName());
    // Comparing whole lists catches a missing request, a repeated one, a wrong order and a request
    // for a file already present.
    QCOMPARE(retrieved, fetched);
    for (const QString &name : fetched)
        QCOMPARE(readFile(folderOf(panel) + "/" + name), QByteArray("12345"));
    // Files that were present must keep their old content, so "local" must not have turned into
    // "12345".
    for (const QString &name : present)
        QCOMPARE(readFile(folderOf(panel) + "/" + name), QByteArray("local"));
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Norvel"),
                       equipmentFileName(inside(panel).theInvKey()));
    QCOMPARE(settings.value(QStringLiteral("/inv/LastSync")).toString(),
             FtpFileNames::lastSyncText(QDate::currentDate().addDays(-1)));
}

void TestInvButtonFtp::listingEntriesAreActivity()
{
    // A listing that takes long arrives entry by entry: each one restarts
    // the inactivity timer, so that only silence ends the synchronisation.
    FakeFtpServer fake;
    // Five entries 400 ms apart take about 1600 ms from first to last. The check below asks for
    // 1500 to allow for timer tolerance.
    for (int i = 0; i < 5; ++i)
        fake.chunks << listingLine(QStringLiteral("DP_2026_06_0%1.log").arg(i + 1)).toLatin1();
    fake.chunkGapMs = 400;
    InvButton *panel = makePanel(fake.port());
    panel->StartFtpActivity(FtpActivityKind::LogSync);
    QVERIFY(inside(panel).theFtp());
    QElapsedTimer sinceFirst;
    int lastRemaining = 0;
    // Slots run in the order they were connected. This one comes after those the start has already
    // connected, so it reads the timer as they left it. It records -1 if there is no timer, which
    // fails the check below.
    connect(inside(panel).theFtp(), &QFtp::listInfo, this, [&] {
        if (!sinceFirst.isValid())
            sinceFirst.start();
        lastRemaining = inside(panel).theFtpActivityTimer() ? inside(panel).theFtpActivityTimer()->remainingTime() : -1;
    });
    QTRY_COMPARE_WITH_TIMEOUT(inside(panel).theFtpSync().logFiles().size(), 5, 10000);
    QVERIFY(sinceFirst.elapsed() >= 1500);
    // The timer runs for 20000 ms. Had it not been restarted since the first entry, about 18400
    // would remain at the fifth. More than 19500 is only possible if the last entry restarted it.
    QVERIFY2(lastRemaining > 19500, qPrintable(QString::number(lastRemaining)));
}

// The history files go through the same name filter as the logs but land in a folder of their own,
// and neither totals nor snapshot follow.
void TestInvButtonFtp::historySynchronisation()
{
    const QString hisram = serverRoot->path() + "/hisram/";
    QVERIFY(writeFile(hisram + "INV_H1.bin", QByteArray(20000, 'h')));
    QVERIFY(writeFile(hisram + "DP_H2.bin", "h2"));
    QVERIFY(writeFile(hisram + "junk.bin", "junk"));
    QVERIFY(server->start(serverRoot->path()));

    InvButton *panel = makePanel(server->port);
    auto *dialog = new DialogCommParams(panel);
    inside(panel).theDialogCommParams() = dialog;
    dialog->setTheHisRamRequest(true);
    inside(panel).PollEvents();
    QVERIFY(dialog->getTheHisRamRequestActive());
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->getTheHisRamRequestActive(), 20000);
    // Nothing follows, so the end text stays in the label and can be read directly, with no
    // recorder.
    QCOMPARE(inside(panel).Disconnected_Label()->text(), QStringLiteral("End HisRam sync. (2 files)"));
    QVERIFY(dialog->getTheFtpActivityIsOver());
    QVERIFY(inside(panel).theEnabledButtonsFlag());
    QCOMPARE(inside(panel).theFtpActivityKind(), int(FtpActivityKind::None)); // nothing follows
    QCOMPARE(readFile(inside(panel).theHisRamFolder() + "/INV_H1.bin"), QByteArray(20000, 'h'));
    QCOMPARE(readFile(inside(panel).theHisRamFolder() + "/DP_H2.bin"), QByteArray("h2"));
    // The file must not also turn up in the panel's main folder, where the logs go.
    QVERIFY(!QFile::exists(folderOf(panel) + "/INV_H1.bin"));
    QVERIFY(!QFile::exists(inside(panel).theHisRamFolder() + "/junk.bin"));
}

// Three listed names carry an accepted prefix but would lead out of the folder or contain double
// dots. Only the fourth may be requested, and the bad ones must not keep it from being fetched.
void TestInvButtonFtp::unsafeListedNamesNeverFetched()
{
    FakeFtpServer fake;
    QByteArray listing;
    for (const QString &name : {QStringLiteral("DP/../../../evil.log"), QStringLiteral("DP_..evil"),
                                QStringLiteral("DP\\..\\evil.log"), QStringLiteral("DP_ok.log")})
        listing += listingLine(name).toLatin1();
    fake.chunks = {listing};
    fake.retrChunks = {"fine!"};
    fake.replies["SIZE"] = "213 5\r\n";
    InvButton *panel = makePanel(fake.port());
    panel->StartFtpActivity(FtpActivityKind::LogSync);
    // Both conditions are needed: the good file has arrived and no other entry is still waiting in
    // the list.
    QTRY_VERIFY_WITH_TIMEOUT(
        readFile(folderOf(panel) + "/DP_ok.log") == "fine!" && inside(panel).theFtpSync().logFiles().isEmpty(), 10000);
    // The filter on "RETR DP" leaves out the totals and snapshot requests that follow the
    // synchronisation.
    QCOMPARE(fake.received.filter(QStringLiteral("RETR DP")), QStringList{"RETR DP_ok.log"});
    // Searches the whole storage tree, not just the panel's folder, since a name with separators
    // could have ended up in a neighbouring one.
    QDirIterator it(storage->path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        QVERIFY2(!it.next().contains(QLatin1String("evil")), qPrintable(it.filePath()));
}

// After a time-out the file is requested again. The retry must still write to the history folder,
// and a late answer to the first request must not spoil the result.
void TestInvButtonFtp::retryAfterTimeoutWritesIntoHisRam()
{
    FakeFtpServer fake;
    fake.chunks = {listingLine(QStringLiteral("INV_H1.bin"), 6).toLatin1()};
    fake.retrChunks = {"abc", "def"};
    fake.replies["SIZE"] = "213 6\r\n";
    int retrSeen = 0;
    fake.hook = [&](const QByteArray &verb, const QByteArray &) {
        // True keeps the server silent. The && makes retrSeen count RETR commands only, so just
        // the first one is held back and the second is answered normally.
        return verb == "RETR" && ++retrSeen == 1; // the first request gets no answer for now
    };
    InvButton *panel = makePanel(fake.port());
    panel->StartFtpActivity(FtpActivityKind::HisRam);
    QTRY_COMPARE_WITH_TIMEOUT(retrSeen, 1, 10000);
    QFile *firstAttempt = inside(panel).theFtpFile();
    QVERIFY(firstAttempt);

    // Calls the time-out slot directly instead of waiting out the 20 seconds.
    inside(panel).ftpActivityTimer(); // the server went silent
    QCOMPARE(inside(panel).Disconnected_Label()->text(), QStringLiteral("Transfer failed. Retrying..."));
    // The first file object may be gone by now, so its address is only compared and never
    // followed.
    QVERIFY(inside(panel).theFtpFile() != firstAttempt);
    QVERIFY(inside(panel).theFtpActivityTimer());

    fake.startTransfer("RETR"); // the first request is answered after all
    QTRY_COMPARE_WITH_TIMEOUT(inside(panel).theFtpActivityKind(), int(FtpActivityKind::None), 10000);
    // Still one file: the retry repeats the same entry and does not add to the count.
    QCOMPARE(inside(panel).Disconnected_Label()->text(), QStringLiteral("End HisRam sync. (1 files)"));
    // The two chunks "abc" and "def" must appear exactly once, which would fail if both answers
    // had been written to the same file.
    QCOMPARE(readFile(inside(panel).theHisRamFolder() + "/INV_H1.bin"), QByteArray("abcdef"));
    QVERIFY(!QFile::exists(folderOf(panel) + "/INV_H1.bin"));
    QTRY_COMPARE_WITH_TIMEOUT(sideFiles(panel), QStringList(), 35000);
}

// Goes through the dialog's request flags one poll at a time. LIST is never answered, so the
// synchronisation is certain to be still running when the next flag is set.
void TestInvButtonFtp::dialogRequests()
{
    FakeFtpServer fake;
    fake.hook = [](const QByteArray &verb, const QByteArray &) { return verb == "LIST"; }; // never answered
    InvButton *panel = makePanel(fake.port());
    auto *dialog = new DialogCommParams(panel);
    inside(panel).theDialogCommParams() = dialog;
    dialog->setTheFtpSyncRequest(true);
    inside(panel).PollEvents();
    QTRY_COMPARE_WITH_TIMEOUT(fake.count(QStringLiteral("LIST")), 1, 10000);
    QFtp *running = inside(panel).theFtp();

    // A second request while a synchronisation runs is taken and refused.
    dialog->setTheHisRamRequest(true);
    inside(panel).PollEvents();
    // The flag is taken even though the request is refused. Left set, it would start the history
    // synchronisation later, once the first had ended. The unchanged client shows that the running
    // activity was not disturbed.
    QVERIFY(!dialog->getTheHisRamRequest());
    QCOMPARE(inside(panel).theFtp(), running);
    QCOMPARE(inside(panel).theFtpActivityKind(), int(FtpActivityKind::LogSync));

    // Stop.
    dialog->setTheDialogCommWantsToStopFtp(true);
    inside(panel).PollEvents();
    QCOMPARE(inside(panel).theFtpActivityKind(), int(FtpActivityKind::None));
    // Stopping takes effect within the poll itself. No answer from the server is awaited, and here
    // none would come.
    QVERIFY(!inside(panel).theFtp() && !inside(panel).theFtpActivityTimer());
    QCOMPARE(inside(panel).Disconnected_Label()->text(), QStringLiteral("Ready."));
    QVERIFY(dialog->getTheFtpActivityIsOver());
    QVERIFY(!dialog->getTheDialogCommWantsToStopFtp());
    QVERIFY(inside(panel).theEnabledButtonsFlag());

    // A request while the Modbus link is down is taken, but starts nothing.
    inside(panel).theServerIsConnected() = false;
    dialog->setTheFtpSyncRequest(true);
    inside(panel).PollEvents();
    QVERIFY(!dialog->getTheFtpSyncRequest());
    QVERIFY(!inside(panel).theFtp());

    // Close request: the dialog goes.
    QPointer<DialogCommParams> watch(dialog);
    dialog->setTheDialogCommWantsToClose(true);
    inside(panel).PollEvents();
    QVERIFY(!inside(panel).theDialogCommParams());
    QVERIFY(watch.isNull());
    inside(panel).PollEvents(); // nothing without a dialog

    // A string box takes only the close request.
    InvButton *box = makePanel(fake.port());
    inside(box).theIsStringBox() = true;
    auto *boxDialog = new DialogCommParams(box);
    inside(box).theDialogCommParams() = boxDialog;
    boxDialog->setTheFtpSyncRequest(true);
    inside(box).PollEvents();
    // Still set: for a string box the request is not even taken, unlike the refused ones above.
    QVERIFY(boxDialog->getTheFtpSyncRequest());
    boxDialog->setTheDialogCommWantsToClose(true);
    inside(box).PollEvents();
    QVERIFY(!inside(box).theDialogCommParams());
}

// The slow timer may displace a snapshot fetch but not a synchronisation. The server leaves LIST
// and RETR unanswered, so each activity is still running when the tick comes.
void TestInvButtonFtp::slowTickAgainstRunningActivities()
{
    FakeFtpServer fake;
    fake.hook = [](const QByteArray &verb, const QByteArray &) { return verb == "LIST" || verb == "RETR"; };
    InvButton *panel = makePanel(fake.port());

    panel->StartFtpActivity(FtpActivityKind::LogSync);
    QTRY_COMPARE_WITH_TIMEOUT(fake.count(QStringLiteral("LIST")), 1, 10000);
    QFtp *sync = inside(panel).theFtp();
    inside(panel).TheSlowTimer();
    QCOMPARE(inside(panel).theFtp(), sync);
    QCOMPARE(inside(panel).theFtpActivityKind(), int(FtpActivityKind::LogSync));
    // Ends the synchronisation by hand, timer first, so that no time-out can fire for a client
    // that is being closed.
    panel->StopFtpActivityTimer();
    panel->CloseOpenFileAndFtp();

    panel->StartFtpActivity(FtpActivityKind::Snapshot);
    QTRY_COMPARE_WITH_TIMEOUT(fake.count(QStringLiteral("RETR snapshot.png")), 1, 10000);
    // Held as a QPointer because this client is to delete itself later, and a plain pointer could
    // not show that.
    QPointer<QFtp> snapshot = inside(panel).theFtp();
    inside(panel).TheSlowTimer();
    // The tick starts the routine chain anew with the day log, and the snapshot comes again at its
    // end.
    QCOMPARE(inside(panel).theFtpActivityKind(), int(FtpActivityKind::TodayLog));
    QVERIFY(inside(panel).theFtp() && inside(panel).theFtp() != snapshot);
    // The ended client has no link to the panel any more and goes by itself.
    QTRY_VERIFY_WITH_TIMEOUT(snapshot.isNull(), 35000);
}

void TestInvButtonFtp::inactivityTimeoutRaisesFlag()
{
    FakeFtpServer fake;
    fake.hook = [](const QByteArray &verb, const QByteArray &) { return verb == "RETR"; };
    InvButton *panel = makePanel(fake.port());
    panel->StartFtpActivity(FtpActivityKind::Totals);
    QTRY_COMPARE_WITH_TIMEOUT(fake.count(QStringLiteral("RETR")), 1, 10000);
    QVERIFY(inside(panel).theFtpActivityTimer());
    QCOMPARE(inside(panel).theFtpActivityTimer()->interval(), 20000);
    // Disabled by hand, so that finding the buttons enabled below proves that the time-out
    // released them.
    panel->SetEnabledButtons(false);
    inside(panel).ftpActivityTimer();
    // The flag tells the rest of the panel that the activity ended by silence and not by a reply.
    QVERIFY(inside(panel).theFtpTimeoutFlag());
    QVERIFY(inside(panel).theEnabledButtonsFlag());

    // Without a Modbus link there is no inactivity timer.
    InvButton *offline = makePanel(fake.port());
    inside(offline).theServerIsConnected() = false;
    offline->StartFtpActivity(FtpActivityKind::Totals);
    QVERIFY(!inside(offline).theFtpActivityTimer());
}

void TestInvButtonFtp::updateUpload()
{
    QVERIFY(server->start(serverRoot->path()));
    QTemporaryDir archives;
    const QString path = archives.path() + "/fw.tgz";
    QByteArray archive(300000, Qt::Uninitialized);
    for (int i = 0; i < archive.size(); ++i)
        archive[i] = char(i * 7 + i / 13);
    QVERIFY(writeFile(path, archive));
    // Takes the place of the file dialog, which would block the test. The path is captured by
    // reference and stays valid until the function returns.
    UpdateArchiveChooser::setChooser([&](QWidget *) { return path; });

    InvButton *panel = makePanel(server->port);
    for (int round = 0; round < 2; ++round) { // the same file chosen twice uploads twice
        // Removed before each round, so that the second cannot pass on the file the first one left
        // behind.
        QFile::remove(serverRoot->path() + "/Update.tgz");
        // The first round leaves the status at QUERY_UPDAV, so it is put back for the check after
        // the second to mean anything.
        inside(panel).theQueryStatus() = QUERY_MEASURES;
        inside(panel).UpdateButton();
        QCOMPARE(inside(panel).theFtpActivityKind(), int(FtpActivityKind::Update));
        QVERIFY(inside(panel).theUpdateIsActive());
        // In the second round this shows that a new upload clears the completion mark of the
        // previous one. Otherwise the wait below would end at once.
        QVERIFY(!inside(panel).theUpdateIsComplete());
        QCOMPARE(inside(panel).Disconnected_Label()->text(), QStringLiteral("Contacting..."));
        QTRY_VERIFY_WITH_TIMEOUT(inside(panel).theUpdateIsComplete(), 20000);
        QCOMPARE(inside(panel).theQueryStatus(), int(QUERY_UPDAV));
        QCOMPARE(inside(panel).theFtpActivityKind(), int(FtpActivityKind::None));
        QVERIFY(!inside(panel).theFtp());
        QCOMPARE(inside(panel).Disconnected_Label()->text(), QStringLiteral("Update in progress..."));
        // The archive arrives as Update.tgz whatever it was called locally, here fw.tgz.
        QCOMPARE(readFile(serverRoot->path() + "/Update.tgz"), archive);
    }

    // A string box uploads too.
    InvButton *box = makePanel(server->port);
    inside(box).theIsStringBox() = true;
    inside(box).UpdateButton();
    QTRY_VERIFY_WITH_TIMEOUT(inside(box).theUpdateIsComplete(), 20000);
    QCOMPARE(inside(box).theQueryStatus(), int(QUERY_UPDAV));
}

// A choice that gives nothing to upload must leave the running synchronisation alone. The client
// is compared by address to make sure that it was not quietly replaced.
void TestInvButtonFtp::updateCancelledOrEmpty()
{
    FakeFtpServer fake;
    fake.hook = [](const QByteArray &verb, const QByteArray &) { return verb == "LIST"; };
    InvButton *panel = makePanel(fake.port());
    panel->StartFtpActivity(FtpActivityKind::LogSync);
    QTRY_COMPARE_WITH_TIMEOUT(fake.count(QStringLiteral("LIST")), 1, 10000);
    QFtp *sync = inside(panel).theFtp();

    // An empty path is what a cancelled choice returns. No message is expected for it.
    UpdateArchiveChooser::setChooser([](QWidget *) { return QString(); });
    inside(panel).UpdateButton();
    QCOMPARE(inside(panel).theFtp(), sync);
    QCOMPARE(inside(panel).theFtpActivityKind(), int(FtpActivityKind::LogSync));

    QTemporaryDir archives;
    const QString empty = archives.path() + "/empty.tgz";
    QVERIFY(writeFile(empty, QByteArray()));
    // A file of zero length and a file that does not exist are handled alike, with the same
    // message.
    for (const QString &path : {empty, archives.path() + "/missing.tgz"}) {
        // The path is captured by value, since the loop variable ends with each pass while the
        // chooser stays set.
        UpdateArchiveChooser::setChooser([path](QWidget *) { return path; });
        inside(panel).UpdateButton();
        QCOMPARE(inside(panel).theFtp(), sync);
        QCOMPARE(inside(panel).theFtpActivityKind(), int(FtpActivityKind::LogSync));
        QVERIFY(!inside(panel).theUpdateIsActive());
        QCOMPARE(inside(panel).Disconnected_Label()->text(), QStringLiteral("Update file unreadable or empty."));
    }
    // No upload command may have reached the server so far, not even one with an empty body.
    QCOMPARE(fake.count(QStringLiteral("STOR")), 0);

    // A file chosen during the synchronisation abandons it and is uploaded.
    const QString good = archives.path() + "/good.tgz";
    QVERIFY(writeFile(good, "new firmware"));
    UpdateArchiveChooser::setChooser([good](QWidget *) { return good; });
    QPointer<QFtp> abandoned = sync;
    inside(panel).UpdateButton();
    QCOMPARE(inside(panel).theFtpActivityKind(), int(FtpActivityKind::Update));
    // The old client may already be on its way out, so its plain pointer is only compared here.
    // The QPointer taken before the call is the one used to watch it go.
    QVERIFY(inside(panel).theFtp() && inside(panel).theFtp() != sync);
    QTRY_VERIFY_WITH_TIMEOUT(inside(panel).theUpdateIsComplete(), 10000);
    QCOMPARE(fake.uploaded, QByteArray("new firmware"));
    QCOMPARE(inside(panel).theFtpActivityKind(), int(FtpActivityKind::None)); // the synchronisation is not resumed
    QTRY_VERIFY_WITH_TIMEOUT(abandoned.isNull(), 10000);
}

// Covers both sources of the password: the built-in default when the key is absent, and the stored
// value when it is present.
void TestInvButtonFtp::passwordFromSettings()
{
    QSettings app(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Norvel"),
                  QStringLiteral("KalmoDataControl"));
    // A value left over from elsewhere would hide the default, so the key is removed and the
    // removal written out before the first check.
    app.remove(QStringLiteral("/app/FtpPassword"));
    app.sync();
    QCOMPARE(FtpCredentials::password(), QStringLiteral("pelrang"));
    QCOMPARE(FtpCredentials::userName(), QStringLiteral("ftpuser"));
    app.sync();
    QVERIFY(!readFile(app.fileName()).contains("pelrang")); // read, never written back

    app.setValue(QStringLiteral("/app/FtpPassword"), QStringLiteral("other-secret"));
    app.sync();
    QVERIFY(writeFile(serverRoot->path() + "/snapshot.png", pngBytes()));
    // The server accepts the stored password, not the default, so a successful fetch proves that
    // the panel logged in with the value from the settings.
    QVERIFY(server->start(serverRoot->path(), QStringLiteral("other-secret")));
    InvButton *panel = makePanel(server->port);
    panel->StartFtpActivity(FtpActivityKind::Snapshot);
    QTRY_VERIFY_WITH_TIMEOUT(!inside(panel).theSnapshot()->pixmap(Qt::ReturnByValue).isNull(), 20000);
    // The key is not part of the folders that cleanup() drops, so it is removed here and later
    // logins fall back to the default.
    app.remove(QStringLiteral("/app/FtpPassword"));
}

KDC_TEST_MAIN(TestInvButtonFtp)
#include "tst_invbutton_ftp.moc"

// The equipment panel's FTP activities over a slow link: a transfer whose
// bytes keep flowing at 1 KiB/s for longer than the inactivity time-out
// completes once (against the scripted server's drip and against ProFTPD's
// own rate limit), and a server that falls silent in the middle of a
// transfer still ends the activity after the time-out.
#include "testmain.h"

#include <QDate>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

#include "equipment/invbutton.h"
#include "equipment/paneltimings.h"
#include "fakeftpserver.h"
#include "ftp/qftp.h"
#include "ftppanelfixture.h"
#include "invbuttonaccess.h"
#include "logs/ftpactivitykind.h"
#include "logs/ftpfilenames.h"
#include "proftpdprocess.h"

namespace {

// 1 KiB/s for 40 s: twice the inactivity time-out.
constexpr int SlowRate = 1024;
constexpr int SlowFileSize = 40 * 1024;
constexpr int SlowTransferMs = SlowFileSize / SlowRate * 1000;

QByteArray slowFile()
{
    QByteArray bytes;
    for (int i = 0; bytes.size() < SlowFileSize; ++i)
        bytes += QByteArray::number(i).rightJustified(7, '0') + ";1;2\r\n";
    return bytes.left(SlowFileSize);
}

// The panel's query tick, which ends an activity whose time-out has come.
class QueryTick : public QObject
{
public:
    explicit QueryTick(InvButton *panel)
    {
        connect(&timer, &QTimer::timeout, panel, [panel] { panel->EndTimedOutFtpActivity(); });
        timer.start(500);
    }

private:
    QTimer timer;
};

} // namespace

using namespace ftptest;

class TestInvButtonFtpSlow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void slowDayLogFetchedOnce();
    void silenceInTransferEndsActivity();
    void slowLogSyncAgainstThrottledServer();

private:
    InvButton *makePanel(quint16 ftpPort);
    QByteArray invLog(InvButton *panel) const { return readFile(inside(panel).theInvFolder() + "/Inv.Log"); }

    QScopedPointer<QTemporaryDir> storage;
    QList<InvButton *> panels;
};

void TestInvButtonFtpSlow::init()
{
    storage.reset(new QTemporaryDir);
    QVERIFY(storage->isValid());
}

void TestInvButtonFtpSlow::cleanup()
{
    qDeleteAll(panels);
    panels.clear();
    storage.reset();
}

InvButton *TestInvButtonFtpSlow::makePanel(quint16 ftpPort)
{
    InvButton *p = makeFtpPanel(storage->path(), ftpPort,
                                QStringLiteral("127.0.0.1-502-LOCAL-") + QString::number(panels.size() + 1));
    panels << p;
    return p;
}

void TestInvButtonFtpSlow::slowDayLogFetchedOnce()
{
    const QString name = FtpFileNames::dayLogName(QDate::currentDate());
    const QByteArray body = slowFile();
    FakeFtpServer fake;
    fake.replies["SIZE"] = "213 " + QByteArray::number(body.size()) + "\r\n";
    fake.dripBytesPerSecond = SlowRate;
    fake.retrChunks = {body};
    int requests = 0;
    fake.hook = [&](const QByteArray &verb, const QByteArray &line) {
        if (verb != "RETR")
            return false;
        if (line.endsWith(name.toLatin1())) {
            ++requests;
            return false;
        }
        fake.send("550 No such file\r\n"); // the totals and the snapshot after it
        return true;
    };
    InvButton *panel = makePanel(fake.port());
    QueryTick tick(panel);
    StatusTexts status(panel);
    QElapsedTimer clock;
    clock.start();
    panel->StartFtpActivity(FtpActivityKind::TodayLog);

    const QString local = inside(panel).theInvFolder() + QLatin1Char('/') + name;
    QTRY_VERIFY_WITH_TIMEOUT(readFile(local) == body || inside(panel).theFtpActivityKind() == FtpActivityKind::None,
                             2 * SlowTransferMs);
    const qint64 tookMs = clock.elapsed();
    QCOMPARE(readFile(local).size(), body.size());
    QVERIFY(readFile(local) == body);
    // The transfer outlasted the time-out, which its bytes kept off.
    QVERIFY2(tookMs > PanelTimings::FtpInactivityMs + 10000, qPrintable(QString::number(tookMs)));
    QCOMPARE(requests, 1);
    QTRY_COMPARE_WITH_TIMEOUT(inside(panel).theFtpActivityKind(), int(FtpActivityKind::None), 10000);
    QCOMPARE(requests, 1);
    QVERIFY2(!invLog(panel).contains("ftpActivityTimer"), invLog(panel).constData());
    QVERIFY(!status.shownStartingWith(QStringLiteral("Transfer failed")));
}

void TestInvButtonFtpSlow::silenceInTransferEndsActivity()
{
    // A few bytes at 1 KiB/s, then the server says nothing more, the data
    // connection left open.
    const QString name = FtpFileNames::dayLogName(QDate::currentDate());
    FakeFtpServer fake;
    fake.replies["SIZE"] = "213 40960\r\n";
    fake.dripBytesPerSecond = SlowRate;
    fake.dripStalls = true;
    fake.retrChunks = {QByteArray(4 * SlowRate, 'a')};
    InvButton *panel = makePanel(fake.port());
    const QString local = inside(panel).theInvFolder() + QLatin1Char('/') + name;
    QVERIFY(writeFile(local, "good copy"));
    QueryTick tick(panel);
    QElapsedTimer clock;
    clock.start();
    panel->StartFtpActivity(FtpActivityKind::TodayLog);
    QFtp *ftp = inside(panel).theFtp();
    QVERIFY(ftp);
    qint64 lastBytesMs = -1;
    qint64 lastDone = 0;
    connect(ftp, &QFtp::dataTransferProgress, this, [&](qint64 done, qint64) {
        if (done > lastDone) {
            lastDone = done;
            lastBytesMs = clock.elapsed();
        }
    });

    QTRY_COMPARE_WITH_TIMEOUT(inside(panel).theFtpActivityKind(), int(FtpActivityKind::None),
                              PanelTimings::FtpInactivityMs + 15000);
    const qint64 silenceMs = clock.elapsed() - lastBytesMs;
    QCOMPARE(lastDone, qint64(4 * SlowRate));
    // The timer may fire up to 5 % early (a coarse timer); a timer that the
    // bytes had not restarted would have fired 4 s after the last.
    QVERIFY2(silenceMs >= PanelTimings::FtpInactivityMs * 95 / 100 - 100
                 && silenceMs < PanelTimings::FtpInactivityMs + 3000,
             qPrintable(QString::number(silenceMs)));
    QVERIFY2(invLog(panel).contains("ftpActivityTimer: error 110"), invLog(panel).constData());
    QCOMPARE(readFile(local), QByteArray("good copy"));
    QCOMPARE(fake.count(QStringLiteral("RETR")), 1);
}

void TestInvButtonFtpSlow::slowLogSyncAgainstThrottledServer()
{
    if (!ProftpdProcess::available()) {
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            QFAIL("ProFTPD is not installed (scripts/deps.sh, scripts/ftpservers)");
        QSKIP("ProFTPD is not installed");
    }
    QTemporaryDir root;
    QVERIFY(root.isValid() && QDir(root.path()).mkpath(QStringLiteral("applog")));
    // ProFTPD paces a download in blocks of 16 KiB, 5.4 s apart at this
    // rate, and holds its close 11 s after the last: 80 KiB take 33 s.
    const QByteArray body = slowFile() + slowFile();
    QVERIFY(writeFile(root.path() + "/applog/DP_2026_01_01.log", body));
    ProftpdProcess proftpd;
    // The server's own rate limit for downloads.
    proftpd.directives << QStringLiteral("TransferRate RETR 1.0");
    QVERIFY2(proftpd.start(root.path()), proftpd.log().constData());

    InvButton *panel = makePanel(proftpd.port);
    StatusTexts status(panel);
    QElapsedTimer clock;
    clock.start();
    panel->StartFtpActivity(FtpActivityKind::LogSync);
    QTRY_VERIFY_WITH_TIMEOUT(status.shownStartingWith(QStringLiteral("End sync.")), 2 * SlowTransferMs);
    const qint64 tookMs = clock.elapsed();

    QVERIFY2(status.texts().contains(QStringLiteral("End sync. (1 files)")),
             qPrintable(status.texts().join(QLatin1Char('|'))));
    QVERIFY2(!status.shownStartingWith(QStringLiteral("Transfer failed")),
             qPrintable(status.texts().join(QLatin1Char('|'))));
    QVERIFY(readFile(inside(panel).theInvFolder() + "/DP_2026_01_01.log") == body);
    QVERIFY2(tookMs > PanelTimings::FtpInactivityMs + 10000, qPrintable(QString::number(tookMs)));
    QVERIFY2(!invLog(panel).contains("ftpActivityTimer"), invLog(panel).constData());
}

KDC_TEST_MAIN(TestInvButtonFtpSlow)
#include "tst_invbutton_ftp_slow.moc"

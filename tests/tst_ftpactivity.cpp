// The table of the equipment's FTP activities: every kind has its row, what
// a row needs for its work is there, and the routine chain ends.
#include "testmain.h"

#include <QSet>

#include "logs/ftpactivity.h"
#include "logs/ftpfilenames.h"
#include "logs/ftpsyncrun.h"

// Looks up rows with FtpActivity::of() and checks them against literal values. The data-driven
// test takes six kinds in turn and asks of each row what its work needs: a Fetch row turns a date
// into a file name, while a listing row carries a folder and the texts that FtpSyncRun puts at the
// start of its messages. The other tests follow the next links from row to row and ask for numbers
// that have no row, which must give a null pointer.
class TestFtpActivity : public QObject
{
    Q_OBJECT

private slots:
    void everyKindHasItsRow_data();
    void everyKindHasItsRow();
    void routineChainEnds();
    void noneIsNoActivity();
};

void TestFtpActivity::everyKindHasItsRow_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("work");
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("inactivityMs");
    const QDate day(2027, 1, 5);
    using Work = FtpActivity::Work;
    // The upload is allowed ten minutes without activity (600000 ms), the other rows 20 seconds.
    QTest::newRow("update") << int(FtpActivityKind::Update) << int(Work::Upload) << QString() << 600000;
    QTest::newRow("log sync") << int(FtpActivityKind::LogSync) << int(Work::List) << QString() << 20000;
    QTest::newRow("totals") << int(FtpActivityKind::Totals) << int(Work::Fetch) << QStringLiteral("TOTALS_2027.log")
                            << 20000;
    // The expected name is zero-padded (5 January gives 01_05) and belongs to the literal date
    // that everyKindHasItsRow() passes; change both together.
    QTest::newRow("today's log") << int(FtpActivityKind::TodayLog) << int(Work::Fetch)
                                 << QStringLiteral("DP_2027_01_05.log") << 20000;
    QTest::newRow("history files") << int(FtpActivityKind::HisRam) << int(Work::List) << QString() << 20000;
    QTest::newRow("snapshot") << int(FtpActivityKind::Snapshot) << int(Work::Fetch) << QStringLiteral("snapshot.png")
                              << 20000;
}

void TestFtpActivity::everyKindHasItsRow()
{
    QFETCH(int, kind);
    QFETCH(int, work);
    QFETCH(QString, file);
    QFETCH(int, inactivityMs);
    const FtpActivity *row = FtpActivity::of(kind);
    // QVERIFY leaves the function on failure, so the lines below never dereference a null row.
    QVERIFY(row);
    QCOMPARE(row->kind, kind);
    QCOMPARE(int(row->work), work);
    QCOMPARE(row->inactivityMs, inactivityMs);
    QCOMPARE(FtpSyncRun::isSyncKind(kind), row->lists());
    if (row->work == FtpActivity::Work::Fetch) {
        QVERIFY(row->file);
        QCOMPARE(row->file(QDate(2027, 1, 5)), file);
    } else {
        QVERIFY(!row->file);
    }
    // A synchronisation lists a folder and says how far it is and how it
    // ended; the connection's loss leaves its mark on the status line.
    if (row->lists()) {
        QVERIFY(row->folder && row->progressPrefix && row->endText && row->lostConnectionText);
        FtpSyncRun run;
        QVERIFY(run.progressText(kind, 0, 0).startsWith(QLatin1String(row->progressPrefix)));
        QVERIFY(run.endText(kind).startsWith(QLatin1String(row->endText)));
    }
}

void TestFtpActivity::routineChainEnds()
{
    // today's log, the totals, the snapshot, and nothing after
    QList<int> chain;
    QSet<int> seen;
    // The loop has no step of its own: the row's next link moves it on. Without the set of seen
    // kinds, a chain that came back on itself would run forever.
    for (int kind = FtpActivityKind::TodayLog; kind != FtpActivityKind::None;) {
        QVERIFY2(!seen.contains(kind), "the chain comes back to a kind");
        seen.insert(kind);
        chain << kind;
        const FtpActivity *row = FtpActivity::of(kind);
        QVERIFY(row);
        kind = row->next;
    }
    QCOMPARE(chain, (QList<int>{FtpActivityKind::TodayLog, FtpActivityKind::Totals, FtpActivityKind::Snapshot}));
    // The log synchronisation joins the chain at the totals and so passes over today's log; the
    // history files lead to nothing.
    QCOMPARE(FtpActivity::of(FtpActivityKind::LogSync)->next, int(FtpActivityKind::Totals));
    QCOMPARE(FtpActivity::of(FtpActivityKind::HisRam)->next, int(FtpActivityKind::None));
}

void TestFtpActivity::noneIsNoActivity()
{
    QVERIFY(!FtpActivity::of(FtpActivityKind::None));
    QVERIFY(!FtpActivity::of(7));
    QVERIFY(!FtpActivity::of(-1));
    QVERIFY(!FtpSyncRun::isSyncKind(FtpActivityKind::None));
}

KDC_GUILESS_TEST_MAIN(TestFtpActivity)
#include "tst_ftpactivity.moc"

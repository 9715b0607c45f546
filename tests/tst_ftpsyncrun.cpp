// The rules of a log or history-file synchronisation, without a client:
// which listed names are kept, which entry is fetched next given what lies
// in the local folder, when a silent server is asked again, and the texts of
// the status line.

#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "logs/ftpactivitykind.h"
#include "logs/ftpsyncrun.h"

// Needed for the Listed column of listedNames_data, whose values are stored in a QVariant.
Q_DECLARE_METATYPE(FtpSyncRun::Listed)

namespace {

// The five bytes are never read back; the tests just need a file of that name to exist. A failed
// open ends the expression before the write.
bool writeFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("local") == 5;
}

// Results of addListed are ignored, so the callers pass names that they expect to be kept.
void listAll(FtpSyncRun &run, int kind, const QStringList &names)
{
    for (const QString &name : names)
        run.addListed(kind, name);
}

} // namespace

// Drives FtpSyncRun by hand, with the test in the place of both client and server. A run goes
// through start, the listed names and finishListing; after that nextMissing compares the list with
// the local folder and names the entry to fetch. The test answers by creating the file or by
// ending the entry, and asks again until nothing is missing. Retries after silence and the status
// texts depend on the position that nextMissing has reached.
class TestFtpSyncRun : public QObject
{
    Q_OBJECT

    QTemporaryDir root;
    QString folder; // the local target folder of the run

private slots:
    // The temporary directory lives as long as the test object, and init runs before every data
    // row. The target is therefore emptied each time, or files of one row would count as present
    // in the next.
    void init()
    {
        QVERIFY(root.isValid());
        folder = root.path() + "/target";
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
    }

    void listedNames_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<FtpSyncRun::Listed>("listed");
        QTest::addColumn<bool>("inHistory"); // kept in the history list, else in the log list
        using L = FtpSyncRun::Listed;
        // Stored as int because the column is declared as int and a row has to stream exactly that
        // type; the other kinds are converted in place.
        const int log = FtpActivityKind::LogSync;
        // The log names kept in this table start with DP, TOTALS or INV_; what follows the prefix
        // does not have to look like a log file.
        QTest::newRow("day log") << log << "DP_2026_01_01.log" << L::Kept << false;
        QTest::newRow("totals") << log << "TOTALS_2025.log" << L::Kept << false;
        QTest::newRow("INV_ folder") << log << "INV_OLD" << L::Kept << false;
        QTest::newRow("DP prefix only") << log << "DPX.txt" << L::Kept << false;
        // The prefix is compared with case, so this is skipped as a foreign name.
        QTest::newRow("lower case") << log << "dp_2020_01_01.log" << L::Skipped << false;
        QTest::newRow("other name") << log << "other.txt" << L::Skipped << false;
        // The prefix DP would match, so the check for a path has to win over it. The name is later
        // joined to the local folder, and this one would lead out of it.
        QTest::newRow("path out of the folder") << log << "DP/../../evil.log" << L::Refused << false;
        // A backslash separates folders on Windows, so it is refused like a slash.
        QTest::newRow("backslash path") << log << "DP\\..\\evil.log" << L::Refused << false;
        // There is no separator here; two dots in a row are enough for a refusal.
        QTest::newRow("dot dot in the name") << log << "DP_..evil" << L::Refused << false;
        // Refused rather than skipped: an empty name joined to the folder would be the folder
        // itself.
        QTest::newRow("empty") << log << "" << L::Refused << false;
        // The kind, not the name, decides the list: INV_ would be kept in the log list for a log
        // sync.
        QTest::newRow("history file") << int(FtpActivityKind::HisRam) << "INV_H1.bin" << L::Kept << true;
        // Kinds that never list put what reaches them in the log list.
        QTest::newRow("update") << int(FtpActivityKind::Update) << "DP_a.log" << L::Kept << false;
        QTest::newRow("no activity") << int(FtpActivityKind::None) << "DP_a.log" << L::Kept << false;
    }

    void listedNames()
    {
        QFETCH(int, kind);
        QFETCH(QString, name);
        QFETCH(FtpSyncRun::Listed, listed);
        QFETCH(bool, inHistory);
        FtpSyncRun run;
        run.start();
        QVERIFY(run.addListed(kind, name) == listed);
        // A skipped or refused name must leave both lists empty; a kept one must be in exactly one
        // of them.
        const QVector<QString> kept = listed == FtpSyncRun::Listed::Kept ? QVector<QString>{name}
                                                                         : QVector<QString>();
        QCOMPARE(run.historyFiles(), inHistory ? kept : QVector<QString>());
        QCOMPARE(run.logFiles(), inHistory ? QVector<QString>() : kept);
        // files(kind) has to pick the same list that addListed filled for this kind.
        QCOMPARE(run.files(kind), kept);
    }

    // One run to its end: each entry asked for either arrives (a file of
    // its name appears in the folder), cannot be saved here, or is refused
    // by the server on a connection that stays up.
    void fetchOrder_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QStringList>("presentFiles");
        QTest::addColumn<QStringList>("presentFolders");
        QTest::addColumn<QStringList>("notSavable");
        QTest::addColumn<QStringList>("refused");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<QString>("endText");
        const int log = FtpActivityKind::LogSync;
        const QStringList none;
        QTest::newRow("empty listing") << log << none << none << none << none << none << none
                                       << "End sync. (0 files)";
        // The end text gives the length of the list, not the number of downloads: nothing is
        // fetched, yet it says 2.
        QTest::newRow("every file present")
            << log << QStringList{"DP_a.log", "DP_b.log"} << QStringList{"DP_a.log", "DP_b.log"} << none << none
            << none << none << "End sync. (2 files)";
        QTest::newRow("one of three missing")
            << log << QStringList{"DP_a.log", "DP_b.log", "INV_c"} << QStringList{"DP_a.log", "INV_c"} << none
            << none << none << QStringList{"DP_b.log"} << "End sync. (3 files)";
        // The listing sets the order, without sorting: c is asked for before b, and a is passed
        // over as present.
        QTest::newRow("missing ones in list order")
            << log << QStringList{"DP_c.log", "DP_a.log", "DP_b.log"} << QStringList{"DP_a.log"} << none << none
            << none << QStringList{"DP_c.log", "DP_b.log"} << "End sync. (3 files)";
        // By the time the second DP_a.log is reached, its file has arrived, so it counts as
        // present. It still counts as one of the 3 files.
        QTest::newRow("duplicates fetched once")
            << log << QStringList{"DP_a.log", "DP_b.log", "DP_a.log"} << none << none << none << none
            << QStringList{"DP_a.log", "DP_b.log"} << "End sync. (3 files)";
        // Only a regular file counts as a local copy, so the entry is asked for although a folder
        // has its name. The folder then stands in the way of saving, which the run reports as 1
        // not saved.
        QTest::newRow("a folder of the name is no copy")
            << log << QStringList{"INV_OLD"} << none << QStringList{"INV_OLD"} << QStringList{"INV_OLD"} << none
            << QStringList{"INV_OLD"} << "End sync. (1 files, 1 not saved)";
        // An ended name is remembered, not just its position: the second DP_long is passed over
        // and the count stays at 1, while a and b are still fetched.
        QTest::newRow("not saved: not asked again, later entries are")
            << log << QStringList{"DP_long", "DP_a.log", "DP_long", "DP_b.log"} << none << none
            << QStringList{"DP_long"} << none << QStringList{"DP_long", "DP_a.log", "DP_b.log"}
            << "End sync. (4 files, 1 not saved)";
        // An entry refused by the server is ended by name too, but adds nothing to the "not saved"
        // part of the text.
        QTest::newRow("gone from the server: ended, not counted")
            << log << QStringList{"DP_gone.log", "DP_a.log", "DP_gone.log"} << none << none << none
            << QStringList{"DP_gone.log"} << QStringList{"DP_gone.log", "DP_a.log"} << "End sync. (3 files)";
        // The history list follows the same rules with a different end text; DP_H2.bin is present,
        // so one name is asked for.
        QTest::newRow("history files")
            << int(FtpActivityKind::HisRam) << QStringList{"INV_H1.bin", "DP_H2.bin"} << QStringList{"DP_H2.bin"}
            << none << QStringList{"INV_H1.bin"} << none << QStringList{"INV_H1.bin"}
            << "End HisRam sync. (2 files, 1 not saved)";
    }

    // Plays a whole run. An arriving file needs no call to the run, since the next nextMissing
    // finds it in the folder; the other two outcomes have to be told to it.
    void fetchOrder()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, listed);
        QFETCH(QStringList, presentFiles);
        QFETCH(QStringList, presentFolders);
        QFETCH(QStringList, notSavable);
        QFETCH(QStringList, refused);
        for (const QString &name : presentFiles)
            QVERIFY(writeFile(folder + "/" + name));
        for (const QString &name : presentFolders)
            QVERIFY(QDir().mkpath(folder + "/" + name));

        FtpSyncRun run;
        run.start();
        listAll(run, kind, listed);
        run.finishListing();
        QStringList asked;
        while (const std::optional<QString> name = run.nextMissing(kind, folder)) {
            // Stops the test if an entry is asked for over and over, which would otherwise loop
            // for ever.
            QVERIFY2(asked.size() <= listed.size(), qPrintable(asked.join(' ')));
            asked << *name;
            // The entry stays current until it is there or ended.
            QCOMPARE(run.nextMissing(kind, folder), name);
            if (notSavable.contains(*name)) {
                // No file will appear for this name, so without this call nextMissing would return
                // it again.
                run.endNotSaved(*name);
            } else if (refused.contains(*name)) {
                run.failEntry(*name);
                // Taking the flag also clears it: the first call reports the failure, the second
                // no longer does.
                QVERIFY(run.takeEntryFailed());
                QVERIFY(!run.takeEntryFailed());
            } else {
                QVERIFY(writeFile(folder + "/" + *name));
            }
        }
        QTEST(asked, "asked");
        // The position ends behind the last entry, whatever became of the entries on the way.
        QCOMPARE(run.index(), int(listed.size()));
        QTEST(run.endText(kind), "endText");
        // Holds in both directions: a refusal by the server alone must leave the count at 0.
        QCOMPARE(run.notSaved() > 0, !notSavable.isEmpty());
        // Comes last because the end text takes its number from the list that is emptied here.
        run.clearFiles(kind);
        QVERIFY(run.files(kind).isEmpty());
    }

    // Time-outs ('t') and words from the server ('w') in a row, with the
    // entry asked for again at each time-out ('-' for none: the run ends).
    void retryAfterSilence_data()
    {
        QTest::addColumn<bool>("listingDone");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QString>("events");
        QTest::addColumn<QStringList>("retried");
        const QStringList one{"DP_a.log"};
        // The name is known already, but until finishListing the silence concerns the listing, so
        // there is no entry to repeat.
        QTest::newRow("before the listing is complete") << false << one << QStringList() << "t" << QStringList{"-"};
        QTest::newRow("empty list") << true << QStringList() << QStringList() << "t" << QStringList{"-"};
        // The one file is present, so nextMissing has moved past the end and no entry is current.
        QTest::newRow("list through") << true << one << one << "t" << QStringList{"-"};
        // Three time-outs in a row repeat the entry; the fourth gives up.
        QTest::newRow("given up after three in a row")
            << true << one << QStringList() << "tttt" << QStringList{"DP_a.log", "DP_a.log", "DP_a.log", "-"};
        // Three retries use up the allowance, the word from the server sets the count back to 0,
        // and three more follow: six retries and no "-".
        QTest::newRow("a word from the server counts afresh")
            << true << one << QStringList() << "tttwttt"
            << QStringList{"DP_a.log", "DP_a.log", "DP_a.log", "DP_a.log", "DP_a.log", "DP_a.log"};
        // The retry names the entry where nextMissing stopped, which is the second one here, not
        // the head of the list.
        QTest::newRow("the current entry, past those present")
            << true << QStringList{"DP_a.log", "DP_b.log"} << QStringList{"DP_a.log"} << "t"
            << QStringList{"DP_b.log"};
    }

    void retryAfterSilence()
    {
        QFETCH(bool, listingDone);
        QFETCH(QStringList, listed);
        QFETCH(QStringList, present);
        QFETCH(QString, events);
        for (const QString &name : present)
            QVERIFY(writeFile(folder + "/" + name));
        FtpSyncRun run;
        run.start();
        listAll(run, FtpActivityKind::LogSync, listed);
        if (listingDone) {
            run.finishListing();
            // Called for its effect on the position. entryToRetry is given no folder, so it cannot
            // find out by itself which files are present.
            run.nextMissing(FtpActivityKind::LogSync, folder);
        }
        QStringList retried;
        for (const QChar event : events) {
            if (event == QLatin1Char('w')) {
                run.heardFromServer();
                continue;
            }
            // Each call stands for one time-out and counts as such; an empty result is written as
            // "-".
            retried << run.entryToRetry(FtpActivityKind::LogSync).value_or(QStringLiteral("-"));
        }
        QTEST(retried, "retried");
    }

    // A new activity starts the run afresh but keeps the lists: a run
    // stopped halfway leaves its names, and the next listing comes after
    // them.
    void startKeepsTheLists()
    {
        // The first half leaves a trace in every part of the run: a moved position, an unsaved
        // entry, a failure flag that nobody took and too many time-outs. The second start() has to
        // clear all of these but not the names.
        FtpSyncRun run;
        run.start();
        listAll(run, FtpActivityKind::LogSync, {"DP_a.log", "DP_b.log"});
        listAll(run, FtpActivityKind::HisRam, {"INV_H1.bin"});
        run.finishListing();
        QCOMPARE(run.nextMissing(FtpActivityKind::LogSync, folder), QString("DP_a.log"));
        run.endNotSaved(QStringLiteral("DP_a.log"));
        QCOMPARE(run.nextMissing(FtpActivityKind::LogSync, folder), QString("DP_b.log"));
        run.failEntry(QStringLiteral("DP_b.log"));
        // Asks once more than MaxSilentRetries allows in a row.
        for (int i = 0; i <= FtpSyncRun::MaxSilentRetries; ++i)
            run.entryToRetry(FtpActivityKind::LogSync);

        run.start();
        QCOMPARE(run.index(), 0);
        QVERIFY(!run.listingDone());
        QCOMPARE(run.notSaved(), 0);
        // The failure of DP_b.log was never taken before the restart, so start() itself has to
        // drop it.
        QVERIFY(!run.takeEntryFailed());
        // The number still comes from the two old names, while the "not saved" part is gone.
        QCOMPARE(run.endText(FtpActivityKind::LogSync), QStringLiteral("End sync. (2 files)"));
        QVERIFY(!run.entryToRetry(FtpActivityKind::LogSync)); // no listing yet
        listAll(run, FtpActivityKind::LogSync, {"DP_c.log"});
        // The new name goes behind the old ones, and the history list is untouched by log names.
        QCOMPARE(run.logFiles(), (QVector<QString>{"DP_a.log", "DP_b.log", "DP_c.log"}));
        QCOMPARE(run.historyFiles(), QVector<QString>{"INV_H1.bin"});
        run.finishListing();
        // Entries ended in the run before are asked for again.
        QCOMPARE(run.nextMissing(FtpActivityKind::LogSync, folder), QString("DP_a.log"));
        // A retry is granted again, although the time-outs before the restart had gone past the
        // limit.
        QCOMPARE(run.entryToRetry(FtpActivityKind::LogSync), QString("DP_a.log"));
    }

    // Sizes are whole units of 1024 bytes, rounded down: 9000 gives 8K, 20000 gives 19K and 10000
    // gives 9K. A total of 0 is shown as 0K. The blanks are part of the comparison: 9000 and 0
    // bytes have two in front, 10000 has one.
    void progressText_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("arrived"); // entries already there before the running get
        QTest::addColumn<qint64>("done");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QString>("text");
        QTest::newRow("first log file") << int(FtpActivityKind::LogSync) << 0 << qint64(9000) << qint64(20000)
                                        << "Syncing... [0/3]  8K/19K";
        QTest::newRow("third log file") << int(FtpActivityKind::LogSync) << 2 << qint64(10000) << qint64(0)
                                        << "Syncing... [2/3] 9K/0K";
        QTest::newRow("history file") << int(FtpActivityKind::HisRam) << 1 << qint64(0) << qint64(2048)
                                      << "Downloading... [1/3]  0K/2K";
    }

    void progressText()
    {
        QFETCH(int, kind);
        QFETCH(int, arrived);
        const QStringList names{"DP_a.log", "DP_b.log", "DP_c.log"};
        // The files that are there already become the first number in the brackets: with two of
        // them, nextMissing stops at index 2 and the text says [2/3].
        for (int i = 0; i < arrived; ++i)
            QVERIFY(writeFile(folder + "/" + names.at(i)));
        FtpSyncRun run;
        run.start();
        listAll(run, kind, names);
        run.finishListing();
        // Has to come before progressText, because it moves the position past the present files;
        // without it the text would still say [0/3].
        QVERIFY(run.nextMissing(kind, folder));
        QFETCH(qint64, done);
        QFETCH(qint64, total);
        QTEST(run.progressText(kind, done, total), "text");
    }
};

KDC_GUILESS_TEST_MAIN(TestFtpSyncRun)
#include "tst_ftpsyncrun.moc"

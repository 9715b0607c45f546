// The equipment panel's FTP activities when things go wrong, against the
// simulated equipment: every activity kind under every FTP fault of the
// equipment (refused before the greeting, closed at once, closed in the
// middle of a listing or a transfer, stalled), a local copy that cannot be
// written (a file size limit, a folder in the way) and a day log rotated out
// of the equipment between two synchronisations. Downloads that deliver more
// than announced, or never end, fail at their bound. Each case checks that the
// good local copy stays byte for byte, that the activity ends, and that the
// next activity starts and fetches.
#include "testmain.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>

#include "ftp/qftp.h"
#include "ftppanelfixture.h"
#include "invbuttonaccess.h"
#include "logs/downloadfile.h"
#include "logs/ftpfilenames.h"
#include "logs/updatearchivechooser.h"
#include "simprocess.h"

using namespace ftptest;

namespace {

const QString Equipment = QStringLiteral("inv1");

// Writes of this process beyond a size fail (EFBIG) while the object lives,
// as on a full disk; the signal such a write raises is ignored.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit limit = saved;
        limit.rlim_cur = bytes;
        ok = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved); }
    bool ok = false;

private:
    rlimit saved{};
};

// What a stalled server looks like to the panel: its inactivity time-out
// and the query tick after it, as often as the activity takes them.
void driveTimeOuts(InvButton *panel)
{
    for (int i = 0; i < 10 && inside(panel).theFtpActivityKind() != FtpActivityKind::None; ++i) {
        inside(panel).ftpActivityTimer();
        panel->EndTimedOutFtpActivity();
        QTest::qWait(20);
    }
}

QStringList localFiles(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    names.removeAll(QStringLiteral("Inv.Log"));
    names.removeAll(QStringLiteral("hisram"));
    for (int i = names.size() - 1; i >= 0; --i)
        if (names.at(i).contains(QLatin1String(".part")))
            names.removeAt(i);
    return names;
}

} // namespace

class TestInvButtonFtpFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void everyKindEndsUnderEveryFault_data();
    void everyKindEndsUnderEveryFault();
    void localCopyNotWritable_data();
    void localCopyNotWritable();
    void dayLogRotatedOutBetweenSynchronisations();
    void listedNameRefusedLocally();
    void neverThroughALink_data();
    void neverThroughALink();
    void leftoversGoAtPanelStart();

private:
    InvButton *newPanel();
    QString served(const QString &path) const { return workdir.path() + "/" + Equipment + "/" + path; }
    // The good copy of what an activity of this kind fetches (empty: none).
    QString goodCopy(InvButton *panel, int kind) const;
    void startKind(InvButton *panel, int kind);
    void nextActivityFetches(InvButton *panel);

    SimProcess sim;
    QTemporaryDir workdir;
    QScopedPointer<QTemporaryDir> storage;
    QTemporaryDir archives;
    QString archive;
    QList<InvButton *> panels;
};

void TestInvButtonFtpFaults::initTestCase()
{
    QVERIFY(workdir.isValid() && archives.isValid());
    QVERIFY(sim.start(R"({"log_days": 4, "equipment": [{"id": "inv1", "kind": "inverter", "version": 150}]})",
                      {QStringLiteral("--workdir"), workdir.path()}));
    // Late in the day, so that today's log is long whenever the test runs.
    const QByteArray evening = QDate::currentDate().toString(Qt::ISODate).toLatin1() + "T21:00:00";
    QVERIFY(sim.command("clock " + evening).startsWith("OK"));
    archive = archives.path() + "/update.tgz";
    QVERIFY(writeFile(archive, QByteArray(70000, 'u')));
    UpdateArchiveChooser::setChooser([this](QWidget *) { return archive; });
}

void TestInvButtonFtpFaults::cleanupTestCase()
{
    UpdateArchiveChooser::setChooser(nullptr);
    sim.stop();
}

void TestInvButtonFtpFaults::init()
{
    storage.reset(new QTemporaryDir);
    QVERIFY(storage->isValid());
}

void TestInvButtonFtpFaults::cleanup()
{
    qDeleteAll(panels);
    panels.clear();
    for (const char *fault : {"ftp_busy", "ftp_refuse", "ftp_drop", "ftp_stall", "ftp_drop_list",
                              "ftp_stall_list", "missing_day", "ftp_list_extra"})
        sim.command(QByteArray("fault * ") + fault + " off");
    storage.reset();
}

InvButton *TestInvButtonFtpFaults::newPanel()
{
    const SimProcess::Equipment e = sim.equipment.value(Equipment);
    InvButton *p = makeFtpPanel(storage->path(), e.ftp, e.address + QStringLiteral("-%1-LOCAL").arg(e.modbus),
                                e.address);
    panels << p;
    return p;
}

QString TestInvButtonFtpFaults::goodCopy(InvButton *panel, int kind) const
{
    const QDate today = QDate::currentDate();
    switch (kind) {
    case FtpActivityKind::TodayLog:
        return inside(panel).theInvFolder() + "/" + FtpFileNames::dayLogName(today);
    case FtpActivityKind::Totals:
        return inside(panel).theInvFolder() + "/" + FtpFileNames::totalsName(today.year());
    case FtpActivityKind::Snapshot:
        return inside(panel).theInvFolder() + "/" + FtpFileNames::snapshotName();
    case FtpActivityKind::LogSync:
        return inside(panel).theInvFolder() + "/" + FtpFileNames::dayLogName(today.addDays(-1));
    case FtpActivityKind::HisRam:
        return inside(panel).theHisRamFolder() + "/INV_HIS_001.bin";
    default:
        return QString();
    }
}

void TestInvButtonFtpFaults::startKind(InvButton *panel, int kind)
{
    if (kind == FtpActivityKind::Update)
        inside(panel).UpdateButton();
    else
        panel->StartFtpActivity(kind);
    QCOMPARE(inside(panel).theFtpActivityKind(), kind);
}

// With the fault lifted, the routine fetch of today's log starts and brings
// the equipment's copy.
void TestInvButtonFtpFaults::nextActivityFetches(InvButton *panel)
{
    const QString today = FtpFileNames::dayLogName(QDate::currentDate());
    const QString local = inside(panel).theInvFolder() + "/" + today;
    QFile::remove(local);
    panel->StartFtpActivity(FtpActivityKind::TodayLog);
    QCOMPARE(inside(panel).theFtpActivityKind(), int(FtpActivityKind::TodayLog));
    QVERIFY(inside(panel).theFtp());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(local), 20000);
    const QByteArray fetched = readFile(local);
    QVERIFY(fetched.size() > 1000);
    // The equipment appends to today's log as the day goes on.
    QVERIFY(readFile(served("applog/" + today)).startsWith(fetched));
}

void TestInvButtonFtpFaults::everyKindEndsUnderEveryFault_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("fault");
    QTest::addColumn<bool>("stalls"); // the server goes silent: only the time-outs end it

    const QList<QPair<int, const char *>> kinds{
        {FtpActivityKind::Update, "update"},       {FtpActivityKind::LogSync, "log sync"},
        {FtpActivityKind::Totals, "totals"},       {FtpActivityKind::TodayLog, "today's log"},
        {FtpActivityKind::HisRam, "history sync"}, {FtpActivityKind::Snapshot, "snapshot"}};
    for (const auto &k : kinds) {
        const int kind = k.first;
        const bool lists = kind == FtpActivityKind::LogSync || kind == FtpActivityKind::HisRam;
        QTest::addRow("%s, 421 before the greeting", k.second) << kind << QByteArray("ftp_busy on") << false;
        QTest::addRow("%s, closed at once", k.second) << kind << QByteArray("ftp_refuse on") << false;
        QTest::addRow("%s, closed mid-transfer", k.second) << kind << QByteArray("ftp_drop 10") << false;
        if (lists) {
            QTest::addRow("%s, closed mid-listing", k.second) << kind << QByteArray("ftp_drop_list 10") << false;
            QTest::addRow("%s, stalled mid-listing", k.second) << kind << QByteArray("ftp_stall_list 10") << true;
        }
        if (kind != FtpActivityKind::Update) {
            QTest::addRow("%s, stalled mid-transfer", k.second) << kind << QByteArray("ftp_stall 10") << true;
            QTest::addRow("%s, more than announced", k.second) << kind << QByteArray("ftp_size 10") << false;
            QTest::addRow("%s, a download that never ends", k.second) << kind << QByteArray("ftp_endless on")
                                                                       << false;
        }
    }
}

void TestInvButtonFtpFaults::everyKindEndsUnderEveryFault()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, fault);
    QFETCH(bool, stalls);
    InvButton *panel = newPanel();
    const QString good = goodCopy(panel, kind);
    const QByteArray goodBytes = "the good copy fetched before";
    if (!good.isEmpty())
        QVERIFY(writeFile(good, goodBytes));
    const QStringList before = localFiles(inside(panel).theInvFolder()) + localFiles(inside(panel).theHisRamFolder());

    QVERIFY(sim.command("fault " + Equipment.toLatin1() + " " + fault).startsWith("OK"));
    if (fault.contains("ftp_stall"))
        QVERIFY(sim.command("fault " + Equipment.toLatin1() + " ftp_stall_ms 0").startsWith("OK"));
    startKind(panel, kind);
    if (stalls) {
        if (fault.startsWith("ftp_stall_list")) {
            QTest::qWait(1000);
        } else {
            // Stalled after ten bytes of the first file.
            QTRY_COMPARE_WITH_TIMEOUT(inside(panel).theFtpFile() ? inside(panel).theFtpFile()->size() : -1,
                                      qint64(10), 10000);
            QTest::qWait(200);
        }
        QVERIFY(inside(panel).theFtpActivityKind() != FtpActivityKind::None);
        driveTimeOuts(panel);
    }
    QTRY_COMPARE_WITH_TIMEOUT(inside(panel).theFtpActivityKind(), int(FtpActivityKind::None), 15000);
    QVERIFY(!inside(panel).theFtp());
    QVERIFY(!inside(panel).theFtpFile());
    QVERIFY(!inside(panel).theFtpActivityTimer());
    QVERIFY(!inside(panel).theFtpTimeoutFlag());

    // Nothing replaced, nothing half-fetched left under a real name.
    if (!good.isEmpty())
        QCOMPARE(readFile(good), goodBytes);
    QCOMPARE(localFiles(inside(panel).theInvFolder()) + localFiles(inside(panel).theHisRamFolder()), before);
    const QByteArray log = readFile(inside(panel).theInvFolder() + "/Inv.Log");
    QVERIFY2(log.contains(": error "), log.constData());
    if (kind == FtpActivityKind::Update) {
        const QString shots = qEnvironmentVariable("KDC_SCREENSHOT_DIR");
        if (!shots.isEmpty())
            panel->grab().save(QDir(shots).filePath(QStringLiteral("panel-update-failed.png")));
        QCOMPARE(inside(panel).Disconnected_Label()->text(), QStringLiteral("Update failed."));
        QVERIFY(!inside(panel).theUpdateIsComplete());
        QVERIFY(inside(panel).theQueryStatus() != QUERY_UPDAV);
    }

    QVERIFY(sim.command("fault " + Equipment.toLatin1() + " " + fault.split(' ').first() + " off").startsWith("OK"));
    nextActivityFetches(panel);
}

void TestInvButtonFtpFaults::localCopyNotWritable_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("folderInTheWay"); // else a file size limit below the file's size
    QTest::addColumn<QString>("name");        // what cannot be saved; empty: every day log but the good one
    const QDate today = QDate::currentDate();
    const QString todayLog = FtpFileNames::dayLogName(today);
    QTest::newRow("today's log, size limit") << int(FtpActivityKind::TodayLog) << false << todayLog;
    QTest::newRow("today's log, folder in the way") << int(FtpActivityKind::TodayLog) << true << todayLog;
    QTest::newRow("totals, folder in the way")
        << int(FtpActivityKind::Totals) << true << FtpFileNames::totalsName(today.year());
    QTest::newRow("snapshot, folder in the way")
        << int(FtpActivityKind::Snapshot) << true << FtpFileNames::snapshotName();
    QTest::newRow("log sync, size limit") << int(FtpActivityKind::LogSync) << false << QString();
    QTest::newRow("log sync, folder in the way")
        << int(FtpActivityKind::LogSync) << true << FtpFileNames::dayLogName(today.addDays(-2));
}

void TestInvButtonFtpFaults::localCopyNotWritable()
{
    QFETCH(int, kind);
    QFETCH(bool, folderInTheWay);
    QFETCH(QString, name);
    InvButton *panel = newPanel();
    const QString folder = inside(panel).theInvFolder();
    const QString good = goodCopy(panel, kind);
    const QByteArray goodBytes = "the good copy fetched before";
    if (!folderInTheWay)
        QVERIFY(writeFile(good, goodBytes));
    if (folderInTheWay)
        QVERIFY(QDir().mkpath(folder + "/" + name));

    {
        QScopedPointer<FileSizeLimit> limit;
        if (!folderInTheWay) {
            // Above what the panel writes besides (settings, event log, the
            // small files of the equipment), below a day log.
            limit.reset(new FileSizeLimit(8192));
            QVERIFY(limit->ok);
        }
        startKind(panel, kind);
        QTRY_COMPARE_WITH_TIMEOUT(inside(panel).theFtpActivityKind(), int(FtpActivityKind::None), 20000);
    }
    QVERIFY(!inside(panel).theFtp() && !inside(panel).theFtpFile() && !inside(panel).theFtpActivityTimer());

    if (!folderInTheWay)
        QCOMPARE(readFile(good), goodBytes);
    else
        QVERIFY(QFileInfo(folder + "/" + name).isDir());
    const QByteArray log = readFile(folder + "/Inv.Log");
    QVERIFY2(log.contains("SaveDownload: error "), log.constData());
    const QString status = inside(panel).Disconnected_Label()->text();
    if (kind == FtpActivityKind::LogSync) {
        const int listed =
            QDir(served("applog")).entryList(QDir::Files).filter(QRegularExpression("^(DP|TOTALS|INV_)")).size();
        const int notSaved = name.isEmpty() ? 3 : 1; // today's and two more day logs are above the limit
        QCOMPARE(status, QStringLiteral("End sync. (%1 files, %2 not saved)").arg(listed).arg(notSaved));
        QVERIFY(inside(panel).theEnabledButtonsFlag());
        // Whatever came is whole: the equipment's copy, byte for byte.
        for (const QString &file : localFiles(folder)) {
            if (file == QFileInfo(good).fileName() || file == name)
                continue;
            const QByteArray local = readFile(folder + "/" + file);
            QVERIFY2(!local.isEmpty() && readFile(served("applog/" + file)).startsWith(local), qPrintable(file));
        }
        if (folderInTheWay)
            QCOMPARE(localFiles(folder).filter(QStringLiteral("DP_")).size(), 4);
    } else {
        QCOMPARE(status, QStringLiteral("Not saved: ") + name);
        // The chain stops there.
        QCOMPARE(localFiles(folder), QStringList{name});
    }

    const QString shots = qEnvironmentVariable("KDC_SCREENSHOT_DIR");
    if (!shots.isEmpty())
        panel->grab().save(QDir(shots).filePath(QStringLiteral("panel-not-saved-%1-%2.png").arg(kind).arg(folderInTheWay)));

    if (folderInTheWay)
        QVERIFY(QDir(folder + "/" + name).removeRecursively());
    nextActivityFetches(panel);
}

void TestInvButtonFtpFaults::dayLogRotatedOutBetweenSynchronisations()
{
    InvButton *panel = newPanel();
    const QString folder = inside(panel).theInvFolder();

    // A synchronisation cut in its first transfer keeps its list.
    QVERIFY(sim.command("fault inv1 ftp_drop 10").startsWith("OK"));
    panel->StartFtpActivity(FtpActivityKind::LogSync);
    QTRY_COMPARE_WITH_TIMEOUT(inside(panel).theFtpActivityKind(), int(FtpActivityKind::None), 15000);
    const QVector<QString> kept = inside(panel).theFtpSync().logFiles();
    QStringList keptDays;
    for (const QString &name : kept)
        if (name.startsWith(QLatin1String("DP_")))
            keptDays << name;
    QCOMPARE(keptDays.size(), 4);
    QVERIFY(sim.command("fault inv1 ftp_drop off").startsWith("OK"));

    // The equipment then drops a day log from its folder; the kept list
    // still names it, first of the day logs, and the next list does not.
    const QString gone = keptDays.first();
    const QDate goneDay = QDate::fromString(gone.mid(3, 10), QStringLiteral("yyyy_MM_dd"));
    QVERIFY(goneDay.isValid());
    QVERIFY(sim.command("fault inv1 missing_day " + goneDay.toString(Qt::ISODate).toLatin1()).startsWith("OK"));

    panel->StartFtpActivity(FtpActivityKind::LogSync);
    // The synchronisation ends as one does: the totals and the snapshot
    // fetches follow it.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folder + "/" + FtpFileNames::snapshotName()), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(inside(panel).theFtpActivityKind(), int(FtpActivityKind::None), 20000);
    // Every other file came, whole.
    for (const QString &name : keptDays) {
        if (name == gone) {
            QVERIFY(!QFile::exists(folder + "/" + name));
            continue;
        }
        const QByteArray local = readFile(folder + "/" + name);
        QVERIFY2(!local.isEmpty(), qPrintable(name));
        QVERIFY(readFile(served("applog/" + name)).startsWith(local));
    }
    QVERIFY(QFile::exists(folder + "/INV_EVENTS.log"));
    QVERIFY(inside(panel).theFtpSync().logFiles().isEmpty());
    QVERIFY(readFile(folder + "/Inv.Log").contains("ftpCommandFinished: error "));
}

// A listed name that cannot be a file here (too long for the file system)
// ends as not saved at once; every other entry, those listed after it too,
// is fetched, in this synchronisation and in the next.
void TestInvButtonFtpFaults::listedNameRefusedLocally()
{
    InvButton *panel = newPanel();
    const QString folder = inside(panel).theInvFolder();
    const QByteArray longName = "DP_" + QByteArray(297, 'x');
    QVERIFY(sim.command("fault inv1 ftp_list_extra " + longName).startsWith("OK"));
    QStringList listed;
    for (int round = 0; round < 2; ++round) {
        // the second round has one day log and the totals to fetch again
        if (round == 1) {
            QVERIFY(QFile::remove(folder + "/" + listed.first()));
            QVERIFY(QFile::remove(folder + "/" + listed.last()));
        }
        QElapsedTimer took;
        took.start();
        panel->StartFtpActivity(FtpActivityKind::LogSync);
        QTRY_COMPARE_WITH_TIMEOUT(inside(panel).theFtpActivityKind(), int(FtpActivityKind::None), 15000);
        QVERIFY2(took.elapsed() < 10000, qPrintable(QString::number(took.elapsed())));
        listed = QDir(served("applog")).entryList(QDir::Files).filter(QRegularExpression("^(DP|TOTALS|INV_)"));
        QVERIFY(listed.contains(QStringLiteral("TOTALS_%1.log").arg(QDate::currentDate().year())));
        QCOMPARE(inside(panel).Disconnected_Label()->text(),
                 QStringLiteral("End sync. (%1 files, 1 not saved)").arg(listed.size() + 1));
        for (const QString &name : listed) {
            const QByteArray local = readFile(folder + "/" + name);
            QVERIFY2(!local.isEmpty() && readFile(served("applog/" + name)).startsWith(local), qPrintable(name));
        }
        QCOMPARE(sideFiles(panel), QStringList());
        QVERIFY(inside(panel).theFtpSync().logFiles().isEmpty());
    }
    const QByteArray log = readFile(folder + "/Inv.Log");
    QVERIFY2(log.contains("SaveDownload: error " + QByteArray::number(ENAMETOOLONG)), log.constData());
    QVERIFY(!log.contains("ftpActivityTimer"));
}

void TestInvButtonFtpFaults::neverThroughALink_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("planted"); // "link", "dangling", "side names"
    QTest::addColumn<bool>("fetched");    // the planted name is fetched over
    QTest::newRow("today's log, link") << int(FtpActivityKind::TodayLog) << "link" << true;
    QTest::newRow("today's log, dangling link") << int(FtpActivityKind::TodayLog) << "dangling" << true;
    QTest::newRow("today's log, links at older side-file names")
        << int(FtpActivityKind::TodayLog) << "side names" << true;
    QTest::newRow("snapshot, link") << int(FtpActivityKind::Snapshot) << "link" << true;
    // a link to a file is taken for the local copy, a dangling one is not
    QTest::newRow("log sync, link") << int(FtpActivityKind::LogSync) << "link" << false;
    QTest::newRow("log sync, dangling link") << int(FtpActivityKind::LogSync) << "dangling" << true;
    QTest::newRow("history sync, dangling link") << int(FtpActivityKind::HisRam) << "dangling" << true;
}

// Links planted in the equipment folder at the name of what is fetched, or
// at the side-file names older runs used: no file outside the folder is
// touched, and what is fetched ends as a plain file of its own.
void TestInvButtonFtpFaults::neverThroughALink()
{
    QFETCH(int, kind);
    QFETCH(QString, planted);
    QFETCH(bool, fetched);
    InvButton *panel = newPanel();
    const QString target = goodCopy(panel, kind);
    QTemporaryDir outside;
    const QString precious = outside.path() + "/precious";
    QVERIFY(writeFile(precious, "kept as it was"));
    if (planted == "link")
        QVERIFY(QFile::link(precious, target));
    else if (planted == "dangling")
        QVERIFY(QFile::link(outside.path() + "/missing", target));
    else
        for (int n = 0; n < 100; ++n)
            QVERIFY(QFile::link(precious, target + ".part" + QString::number(QCoreApplication::applicationPid())
                                              + "-" + QString::number(n)));

    StatusTexts status(panel);
    startKind(panel, kind);
    if (kind == FtpActivityKind::LogSync || kind == FtpActivityKind::HisRam)
        QTRY_VERIFY_WITH_TIMEOUT(status.shownStartingWith("End "), 20000);
    else
        QTRY_VERIFY_WITH_TIMEOUT(inside(panel).theFtpActivityKind() != kind, 20000);

    QCOMPARE(readFile(precious), QByteArray("kept as it was"));
    QCOMPARE(QDir(outside.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
             QStringList{"precious"});
    const QFileInfo local(target);
    if (fetched) {
        QVERIFY(!local.isSymLink() && local.isFile());
        const QString remote = kind == FtpActivityKind::Snapshot ? local.fileName()
            : kind == FtpActivityKind::HisRam                    ? "hisram/" + local.fileName()
                                                                 : "applog/" + local.fileName();
        QVERIFY(readFile(served(remote)).startsWith(readFile(target)));
        QVERIFY(!readFile(target).isEmpty());
    } else {
        QVERIFY(local.isSymLink());
    }
}

// A panel that starts removes the side files a killed run left in its
// folders, and none that a running program still writes.
void TestInvButtonFtpFaults::leftoversGoAtPanelStart()
{
    InvButton *first = newPanel();
    const QString folder = inside(first).theInvFolder();
    const QString hisRam = inside(first).theHisRamFolder();
    panels.removeAll(first);
    delete first;

    QProcess ended;
    ended.start("/bin/true", QStringList());
    QVERIFY(ended.waitForStarted());
    const QString deadPid = QString::number(ended.processId());
    QVERIFY(ended.waitForFinished());
    const QStringList leftovers = {folder + "/snapshot.png.part" + deadPid + "-4",
                                   folder + "/DP_2024_03_05.log.part" + deadPid + "-Zq81mB0xT7cL",
                                   hisRam + "/INV_HIS_001.bin.part" + deadPid + "-12"};
    for (const QString &path : leftovers)
        QVERIFY(writeFile(path, "part"));
    DownloadFile running(folder + "/TOTALS_2024.log");
    QVERIFY(running.openForWriting());
    QVERIFY(writeFile(folder + "/notes.part", "not a side file"));

    InvButton *panel = newPanel();
    QCOMPARE(inside(panel).theInvFolder(), folder);
    for (const QString &path : leftovers)
        QVERIFY2(!QFile::exists(path), qPrintable(path));
    QVERIFY(QFile::exists(running.sidePath()));
    QVERIFY(QFile::exists(folder + "/notes.part"));
}

KDC_TEST_MAIN(TestInvButtonFtpFaults)
#include "tst_invbutton_ftp_faults.moc"

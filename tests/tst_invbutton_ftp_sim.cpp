// The equipment panel's FTP activities against the simulated equipment:
// the routine fetches, both synchronisations and the update upload as the
// equipment serves and records them, and the equipment's FTP faults.
#include "testmain.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTemporaryDir>

#include "ftppanelfixture.h"
#include "invbuttonaccess.h"
#include "logs/ftpfilenames.h"
#include "logs/updatearchivechooser.h"
#include "simprocess.h"

using namespace ftptest;

// Drives real panels against one simulator process that serves the whole class, while each test
// row gets a temporary storage folder of its own. A test asks panelFor for a panel, starts an
// activity and lets the QTRY macros run the event loop until the panel shows that it has ended,
// then compares the files on disk or the simulator's own records. As the simulator outlives the
// rows, whatever a row sets in it has to be undone in cleanup.
class TestInvButtonFtpSim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void routineFetches();
    void logAndHistorySynchronisation();
    void updateUploadRecorded_data();
    void updateUploadRecorded();
    void faults_data();
    void faults();

private:
    InvButton *panelFor(const QString &id);

    SimProcess sim;
    // Held by pointer so that init can put a fresh folder here before each row; the reset in
    // cleanup deletes the object and, with it, the folder on disk.
    QScopedPointer<QTemporaryDir> storage;
    // Owns the panels handed out by panelFor. A failed check leaves the test function at once, so
    // the deletion is left to cleanup, which runs in that case too.
    QList<InvButton *> panels;
};

void TestInvButtonFtpSim::initTestCase()
{
    // The two inverters keep the routine fetches and the synchronisation on separate equipment.
    // The 3 in log_days is the number of DP_ files that logAndHistorySynchronisation expects to
    // find.
    QVERIFY(sim.start(R"({"log_days": 3, "equipment": [
        {"id": "inv1", "kind": "inverter", "version": 150},
        {"id": "inv2", "kind": "inverter", "version": 150},
        {"id": "sb1", "kind": "stringbox"}]})"));
    QCOMPARE(sim.command("ping"), QByteArray("OK pong"));
}

void TestInvButtonFtpSim::cleanupTestCase()
{
    sim.stop();
}

void TestInvButtonFtpSim::init()
{
    storage.reset(new QTemporaryDir);
    QVERIFY(storage->isValid());
}

void TestInvButtonFtpSim::cleanup()
{
    // The panels go before the folder they were given. The list must then be cleared, because
    // qDeleteAll leaves the dead pointers in it and the next cleanup would delete them again.
    qDeleteAll(panels);
    panels.clear();
    // Both faults are switched off for all equipment whichever row ran, so cleanup need not know
    // what was set.
    sim.command("fault * ftp_drop off");
    sim.command("fault * missing_day off");
    storage.reset();
}

InvButton *TestInvButtonFtpSim::panelFor(const QString &id)
{
    const SimProcess::Equipment e = sim.equipment.value(id);
    InvButton *p = makeFtpPanel(storage->path(), e.ftp,
                                e.address + QStringLiteral("-%1-LOCAL").arg(e.modbus), e.address);
    panels << p;
    return p;
}

void TestInvButtonFtpSim::routineFetches()
{
    InvButton *panel = panelFor(QStringLiteral("inv1"));
    panel->StartFtpActivity(FtpActivityKind::TodayLog);
    // Only the day log is asked for, but the totals and the snapshot follow from it. The snapshot
    // is what the test waits for, and by then the other two files must be on disk.
    QTRY_VERIFY_WITH_TIMEOUT(!inside(panel).theSnapshot()->pixmap(Qt::ReturnByValue).isNull(), 30000);
    QCOMPARE(inside(panel).theFtpActivityKind(), int(FtpActivityKind::None));

    const QDate today = QDate::currentDate();
    const QList<QByteArray> lines =
        readFile(inside(panel).theInvFolder() + "/" + FtpFileNames::dayLogName(today)).split('\n');
    QVERIFY(lines.size() > 2);
    // Index 2 exists thanks to the check above. It is empty when the log ends after its second
    // line, since splitting at the final line feed yields one empty last element.
    QVERIFY2(lines.at(2).startsWith("05:05;") || lines.at(2).isEmpty(), lines.at(2).constData());
    const QByteArray totals = readFile(inside(panel).theInvFolder() + "/" + FtpFileNames::totalsName(today.year()));
    QVERIFY(totals.startsWith(QString::asprintf("%d-01-01;", today.year()).toLatin1()));
    QVERIFY(sideFiles(panel).isEmpty());
}

void TestInvButtonFtpSim::logAndHistorySynchronisation()
{
    InvButton *panel = panelFor(QStringLiteral("inv2"));
    panel->StartFtpActivity(FtpActivityKind::LogSync);
    // The end of the synchronisation chains the totals and snapshot fetches.
    QTRY_VERIFY_WITH_TIMEOUT(!inside(panel).theSnapshot()->pixmap(Qt::ReturnByValue).isNull(), 30000);
    QStringList local = QDir(inside(panel).theInvFolder()).entryList(QDir::Files);
    local.removeAll(QStringLiteral("Inv.Log"));
    local.removeAll(QStringLiteral("snapshot.png"));
    QStringList dayLogs = local.filter(QStringLiteral("DP_"));
    // One file for each of the log_days set in initTestCase.
    QCOMPARE(dayLogs.size(), 3);
    QVERIFY(local.contains(QStringLiteral("INV_EVENTS.log")));
    QVERIFY(local.contains(QStringLiteral("INV_CONFIG.txt")));
    QVERIFY(!local.contains(QStringLiteral("notes.txt")));
    QVERIFY(local.contains(FtpFileNames::totalsName(QDate::currentDate().year())));

    panel->StartFtpActivity(FtpActivityKind::HisRam);
    // The full text ends with a file count not known yet, so the wait matches the start alone. The
    // whole text is compared below once the folder has been listed: two files must give "End
    // HisRam sync. (2 files)".
    QTRY_VERIFY_WITH_TIMEOUT(inside(panel).Disconnected_Label()->text().startsWith(QLatin1String("End HisRam sync.")),
                             30000);
    const QStringList history = QDir(inside(panel).theHisRamFolder()).entryList(QDir::Files);
    QVERIFY(!history.isEmpty());
    for (const QString &name : history)
        QVERIFY2(name.startsWith(QLatin1String("INV_HIS_")), qPrintable(name));
    QCOMPARE(inside(panel).Disconnected_Label()->text(),
             QStringLiteral("End HisRam sync. (%1 files)").arg(history.size()));
}

void TestInvButtonFtpSim::updateUploadRecorded_data()
{
    QTest::addColumn<QString>("id");
    QTest::newRow("inverter") << "inv1";
    QTest::newRow("string box") << "sb1";
}

void TestInvButtonFtpSim::updateUploadRecorded()
{
    QFETCH(QString, id);
    QTemporaryDir archives;
    const QString path = archives.path() + "/update.tgz";
    // The id makes the archives of the two rows differ, so the hash of one cannot pass for the
    // other. For inv1 the size is 11 + 4 + 70000 = 70015 bytes, more than 64 KiB.
    const QByteArray archive = QByteArray("archive of ") + id.toLatin1() + QByteArray(70000, 'u');
    QVERIFY(writeFile(path, archive));
    // Answers the choice of an archive with the path written above, so UpdateButton goes on
    // without a person.
    UpdateArchiveChooser::setChooser([&](QWidget *) { return path; });
    InvButton *panel = panelFor(id);
    // makeFtpPanel is not told the kind, so the flag is set here through the returned reference,
    // before the button is used.
    inside(panel).theIsStringBox() = id.startsWith(QLatin1String("sb"));
    inside(panel).UpdateButton();
    QTRY_VERIFY_WITH_TIMEOUT(inside(panel).theUpdateIsComplete(), 30000);
    UpdateArchiveChooser::setChooser(nullptr);
    // A finished upload leaves the query cycle at the state whose next query triggers the update
    // in the equipment.
    QCOMPARE(inside(panel).theQueryStatus(), int(QUERY_UPDAV));

    const QByteArray answer = sim.command("uploads " + id.toLatin1());
    QVERIFY2(answer.startsWith("OK "), answer.constData());
    // Skips "OK " to reach the JSON array. The last entry is the upload just made.
    const QJsonArray uploads = QJsonDocument::fromJson(answer.mid(3)).array();
    QVERIFY(!uploads.isEmpty());
    const QJsonObject last = uploads.last().toObject();
    // The local file is update.tgz, yet the equipment must receive Update.tgz: the remote name
    // does not come from the chosen path.
    QCOMPARE(last.value("name").toString(), QStringLiteral("Update.tgz"));
    QCOMPARE(last.value("size").toInt(), archive.size());
    QCOMPARE(last.value("sha256").toString().toLatin1(),
             QCryptographicHash::hash(archive, QCryptographicHash::Sha256).toHex());
}

void TestInvButtonFtpSim::faults_data()
{
    QTest::addColumn<QByteArray>("fault");
    QTest::newRow("connections drop mid-download") << QByteArray("ftp_drop 100");
    QTest::newRow("today's log missing") << QByteArray("missing_day today");
}

void TestInvButtonFtpSim::faults()
{
    QFETCH(QByteArray, fault);
    QVERIFY(sim.command("fault inv1 " + fault).startsWith("OK"));
    InvButton *panel = panelFor(QStringLiteral("inv1"));
    const QString local = inside(panel).theInvFolder() + "/" + FtpFileNames::dayLogName(QDate::currentDate());
    // An earlier copy for the failing fetch to spoil: it must still be there unchanged at the end.
    QVERIFY(writeFile(local, "the copy fetched five minutes ago"));
    panel->StartFtpActivity(FtpActivityKind::TodayLog);
    // A failed fetch brings no snapshot to wait for, so the end is seen by the activity going back
    // to None.
    QTRY_COMPARE_WITH_TIMEOUT(inside(panel).theFtpActivityKind(), int(FtpActivityKind::None), 30000);
    QVERIFY(!inside(panel).theFtp());
    QCOMPARE(readFile(local), QByteArray("the copy fetched five minutes ago"));
    QVERIFY(readFile(inside(panel).theInvFolder() + "/Inv.Log").contains(": error "));
    // The totals normally follow the day log, so their absence shows that the failure ended the
    // chain.
    QVERIFY(!QFile::exists(inside(panel).theInvFolder() + "/" + FtpFileNames::totalsName(QDate::currentDate().year())));
    // Side files may outlast the activity for a while, hence a wait here and not a plain check.
    QTRY_VERIFY_WITH_TIMEOUT(sideFiles(panel).isEmpty(), 35000);
}

KDC_TEST_MAIN(TestInvButtonFtpSim)
#include "tst_invbutton_ftp_sim.moc"

// The local disk under the equipment panel's downloads, against the simulated
// equipment: a disk that fills during a download (a small tmpfs, mounted in a
// mount namespace of this test's own) keeps the good copy, frees the room the
// side file took before the event log is written, and says "(disk full)";
// and files whose names are as long as the folder can hold are saved.
#include "testmain.h"

#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/statvfs.h>

#include "ftppanelfixture.h"
#include "invbuttonaccess.h"
#include "logs/ftpfilenames.h"
#include "mountns.h"
#include "simprocess.h"

using namespace ftptest;

namespace {

const QString Equipment = QStringLiteral("inv1");

qint64 freeBytes(const QString &path)
{
    struct statvfs fs;
    if (::statvfs(QFile::encodeName(path).constData(), &fs) != 0)
        return -1;
    return qint64(fs.f_bavail) * qint64(fs.f_frsize);
}

// Every name in the panel's folders but the event log and the history folder,
// hidden ones included.
QStringList folderNames(const QString &folder)
{
    QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    names.removeAll(QStringLiteral("Inv.Log"));
    names.removeAll(QStringLiteral("hisram"));
    return names;
}

} // namespace

class TestInvButtonFtpLocalDisk : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void diskFullDuringDownload_data();
    void diskFullDuringDownload();
    void longestNamesAreSaved();

private:
    InvButton *newPanel(const QString &storageRoot);
    QString served(const QString &path) const { return workdir.path() + "/" + Equipment + "/" + path; }
    // A small file system of this test's own at a fresh folder.
    QString mountSmallDisk(int kibibytes);

    SimProcess sim;
    QTemporaryDir workdir;
    QScopedPointer<QTemporaryDir> storage;
    QScopedPointer<kdctest::Tmpfs> disk;
    QList<InvButton *> panels;
};

void TestInvButtonFtpLocalDisk::initTestCase()
{
    QVERIFY(workdir.isValid());
    QVERIFY(sim.start(R"({"log_days": 4, "equipment": [{"id": "inv1", "kind": "inverter", "version": 150}]})",
                      {QStringLiteral("--workdir"), workdir.path()}));
    // Late in the day, so that today's log is long whenever the test runs.
    const QByteArray evening = QDate::currentDate().toString(Qt::ISODate).toLatin1() + "T21:00:00";
    QVERIFY(sim.command("clock " + evening).startsWith("OK"));
}

void TestInvButtonFtpLocalDisk::cleanupTestCase()
{
    sim.stop();
}

void TestInvButtonFtpLocalDisk::init()
{
    storage.reset(new QTemporaryDir);
    QVERIFY(storage->isValid());
}

void TestInvButtonFtpLocalDisk::cleanup()
{
    qDeleteAll(panels);
    panels.clear();
    disk.reset();
    storage.reset();
}

QString TestInvButtonFtpLocalDisk::mountSmallDisk(int kibibytes)
{
    disk.reset(new kdctest::Tmpfs);
    const QString path = storage->path() + "/disk";
    const QString failure = disk->mount(path, qint64(kibibytes) * 1024, QStringLiteral("mode=0755"));
    return failure.isEmpty() ? path : QString();
}

InvButton *TestInvButtonFtpLocalDisk::newPanel(const QString &storageRoot)
{
    const SimProcess::Equipment e = sim.equipment.value(Equipment);
    InvButton *p = makeFtpPanel(storageRoot, e.ftp, e.address + QStringLiteral("-%1-LOCAL").arg(e.modbus),
                                e.address);
    panels << p;
    return p;
}

void TestInvButtonFtpLocalDisk::diskFullDuringDownload_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("today's log") << int(FtpActivityKind::TodayLog);
    QTest::newRow("log sync") << int(FtpActivityKind::LogSync);
}

// The disk fills while a file comes in: the good copy stays byte for byte,
// the side file goes and gives its room back, the event log has its line
// and the status says why the file was not saved.
void TestInvButtonFtpLocalDisk::diskFullDuringDownload()
{
    QFETCH(int, kind);
    KDC_REQUIRE_OWN_MOUNTS();
    const QString disk = mountSmallDisk(1024);
    QVERIFY(!disk.isEmpty());
    InvButton *panel = newPanel(disk);
    const QString folder = inside(panel).theInvFolder();
    QVERIFY(folder.startsWith(disk));
    const QDate today = QDate::currentDate();
    const QString name = FtpFileNames::dayLogName(kind == FtpActivityKind::TodayLog ? today : today.addDays(-1));
    const QByteArray goodBytes = "the good copy fetched before";
    QVERIFY(writeFile(folder + "/" + name, goodBytes));

    // Ballast leaves less room than today's log needs (checked below, the
    // equipment writes it at the login), and enough for what the panel
    // writes besides.
    constexpr qint64 Room = 8 * 1024;
    {
        QFile ballast(disk + "/ballast");
        QVERIFY(ballast.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'b');
        while (freeBytes(disk) > Room)
            QVERIFY(ballast.write(block) == block.size() && ballast.flush());
    }
    const qint64 freeBefore = freeBytes(disk);

    StatusTexts status(panel);
    panel->StartFtpActivity(kind);
    QTRY_COMPARE_WITH_TIMEOUT(inside(panel).theFtpActivityKind(), int(FtpActivityKind::None), 20000);

    const qint64 dayLog = QFileInfo(served("applog/" + FtpFileNames::dayLogName(today))).size();
    QVERIFY2(dayLog > 2 * Room, qPrintable(QString::number(dayLog)));
    QCOMPARE(readFile(folder + "/" + name), goodBytes);
    const QString notSaved = "Not saved: " + FtpFileNames::dayLogName(today) + " (disk full)";
    if (kind == FtpActivityKind::TodayLog) {
        QCOMPARE(inside(panel).Disconnected_Label()->text(), notSaved);
        QCOMPARE(folderNames(folder), QStringList{name});
        // the room the side file took is back, but for the event log's line
        QVERIFY2(freeBytes(disk) >= freeBefore - 4096,
                 qPrintable(QStringLiteral("%1 of %2").arg(freeBytes(disk)).arg(freeBefore)));
    } else {
        QVERIFY2(status.texts().contains(notSaved), qPrintable(status.texts().join(" | ")));
        QVERIFY2(status.shownStartingWith("End sync. ("), qPrintable(status.texts().join(" | ")));
        QVERIFY2(QRegularExpression(" [1-9][0-9]* not saved\\)$").match(status.texts().filter("End sync.").last()).hasMatch(),
                 qPrintable(status.texts().join(" | ")));
        for (const QString &local : folderNames(folder))
            QVERIFY2(!local.contains(".part"), qPrintable(local));
    }
    const QByteArray log = readFile(folder + "/Inv.Log");
    QVERIFY2(log.contains("SaveDownload: error " + QByteArray::number(ENOSPC)), log.constData());
}

// Day logs listed with names of 236 to 255 bytes, the longest a folder can
// hold: saved under their names like any other, nothing left beside them.
void TestInvButtonFtpLocalDisk::longestNamesAreSaved()
{
    const QStringList names = {"DP_" + QString(233, 'x'), "DP_" + QString(247, 'y'), "DP_" + QString(252, 'z')};
    for (const QString &name : names)
        QVERIFY(writeFile(served("applog/" + name), "05:05 " + name.toLatin1()));
    InvButton *panel = newPanel(storage->path());
    const QString folder = inside(panel).theInvFolder();

    StatusTexts status(panel);
    panel->StartFtpActivity(FtpActivityKind::LogSync);
    QTRY_VERIFY_WITH_TIMEOUT(status.shownStartingWith("End sync. ("), 20000);
    // The totals are fetched after the end of the synchronisation: their
    // side file may still be there until that fetch is over.
    QTRY_COMPARE_WITH_TIMEOUT(inside(panel).theFtpActivityKind(), int(FtpActivityKind::None), 20000);
    for (const QString &name : names) {
        QFile::remove(served("applog/" + name));
        QCOMPARE(readFile(folder + "/" + name), "05:05 " + name.toLatin1());
    }
    QVERIFY2(status.texts().filter("End sync.").last().endsWith(" files)"), qPrintable(status.texts().join(" | ")));
    for (const QString &local : folderNames(folder))
        QVERIFY2(!local.contains(".part"), qPrintable(local));
    QVERIFY(!readFile(folder + "/Inv.Log").contains("SaveDownload"));
}

KDC_TEST_MAIN(TestInvButtonFtpLocalDisk)
#include "tst_invbutton_ftp_localdisk.moc"

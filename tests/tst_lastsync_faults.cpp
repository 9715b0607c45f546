// The last-synchronisation date when day logs do not arrive: an equipment
// folder that cannot take them (a full tmpfs, a read-only one) under the
// graph browser's catch-up and under the log synchronisation against a real
// FTP server, and a synchronisation cut off after its listing, before any
// file came. The date never passes a day the equipment holds and the folder
// lacks.

#include "testmain.h"

#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>

#include "equipment/equipmentsettings.h"
#include "equipment/invbutton.h"
#include "fakeftpserver.h"
#include "ftppanelfixture.h"
#include "ftpserverprocess.h"
#include "invbuttonaccess.h"
#include "logs/daylogfile.h"
#include "logs/dialoggraph.h"
#include "logs/ftpfilenames.h"
#include "mountedfolder.h"

using namespace ftptest;

Q_DECLARE_METATYPE(kdctest::MountedFolder::Kind)

namespace {

const QString Key = QStringLiteral("127.0.0.1-502-LOCAL");

QString storedLastSync(const QString &key)
{
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Norvel"),
                       equipmentFileName(key));
    return settings.value(QStringLiteral("/inv/LastSync")).toString();
}

QString dayText(int offset)
{
    return FtpFileNames::lastSyncText(QDate::currentDate().addDays(offset));
}

QString listingLine(const QString &name)
{
    return QStringLiteral("-rw-r--r-- 1 ftp ftp 5 Aug 10  2004 %1\r\n").arg(name);
}

} // namespace

class TestLastSyncFaults : public QObject
{
    Q_OBJECT

    QScopedPointer<QTemporaryDir> storage;
    QScopedPointer<QTemporaryDir> served; // the equipment's FTP login folder
    InvButton *panel = nullptr;

    QString servedLog(int offset) const
    {
        return served->path() + QStringLiteral("/applog/")
               + DayLogFile::fileName(QDate::currentDate().addDays(offset));
    }
    QString localLog(int offset) const
    {
        return inside(panel).theInvFolder() + QLatin1Char('/')
               + DayLogFile::fileName(QDate::currentDate().addDays(offset));
    }
    void serveDays(int from, int to)
    {
        QVERIFY(QDir(served->path()).mkpath(QStringLiteral("applog")));
        for (int d = from; d <= to; ++d)
            QVERIFY(writeFile(servedLog(d), "TIME;VALUES\n05:05;1\n"));
    }

private slots:
    void init()
    {
        storage.reset(new QTemporaryDir);
        served.reset(new QTemporaryDir);
        QVERIFY(storage->isValid() && served->isValid());
        panel = makeFtpPanel(storage->path(), 0, Key);
        QVERIFY(QDir().mkpath(inside(panel).theInvFolder()));
    }

    void cleanup()
    {
        delete panel;
        panel = nullptr;
        served.reset();
        storage.reset();
    }

    void cannotTakeFiles_data()
    {
        QTest::addColumn<kdctest::MountedFolder::Kind>("kind");
        QTest::newRow("full") << kdctest::MountedFolder::Full;
        QTest::newRow("read-only") << kdctest::MountedFolder::ReadOnly;
    }

    // Eleven days to catch up, none of them saved: the catch-up says so and
    // the date stays before the oldest of them; once the folder takes files
    // again the next catch-up fetches them all.
    void catchUpIntoFolderThatCannotTakeFiles_data() { cannotTakeFiles_data(); }
    void catchUpIntoFolderThatCannotTakeFiles()
    {
        QFETCH(kdctest::MountedFolder::Kind, kind);
        serveDays(-11, -1);
        FtpServerProcess server;
        QVERIFY(server.start(served->path()));
        panel->setTheLastSync(dayText(-11));

        auto *g = new DialogGraph(panel);
        QString address = QStringLiteral("127.0.0.1");
        g->setTheIp(address);
        g->setThePort(502);
        g->setThePlant(QStringLiteral("LOCAL"));
        g->setTheStoragePath(storage->path() + QLatin1Char('/'));
        g->setTheFtpPort(server.port);
        g->setTheInvIsConnected(true);
        auto state = [g] { return g->findChild<QLabel *>(QStringLiteral("labelState"))->text(); };
        auto catchUp = [&] {
            g->setTheLastSync(panel->getTheLastSync());
            QMetaObject::invokeMethod(g, "BtnChk");
            QCOMPARE(g->getTheState(), int(DialogGraph::CatchUpRunning));
            QTRY_COMPARE_WITH_TIMEOUT(g->getTheState(), int(DialogGraph::CalendarPage), 30000);
        };
        {
            kdctest::MountedFolder folder;
            KDC_REQUIRE_MOUNTED(folder.mount(inside(panel).theInvFolder(), kind));
            catchUp();
            QCOMPARE(state(), QStringLiteral("Not in Sync. (11 days not saved)"));
            QVERIFY(!QFile::exists(localLog(-1)));
        }
        QCOMPARE(panel->getTheLastSync(), dayText(-12));
        QCOMPARE(storedLastSync(Key), dayText(-12));

        // Day -12 is not served: refused, it holds nothing back.
        catchUp();
        QCOMPARE(state(), QStringLiteral("In Sync."));
        for (int d = -11; d <= -1; ++d)
            QVERIFY2(QFile::exists(localLog(d)), qPrintable(localLog(d)));
        QCOMPARE(panel->getTheLastSync(), dayText(0));
        QCOMPARE(storedLastSync(Key), dayText(0));
        delete g;
    }

    // The log synchronisation lists three day logs and saves none: the date
    // stays before the oldest of them, at the listing and at the end.
    void logSyncIntoFolderThatCannotTakeFiles_data() { cannotTakeFiles_data(); }
    void logSyncIntoFolderThatCannotTakeFiles()
    {
        QFETCH(kdctest::MountedFolder::Kind, kind);
        serveDays(-3, -1);
        FtpServerProcess server;
        QVERIFY(server.start(served->path()));
        inside(panel).theFtpPort() = server.port;
        kdctest::MountedFolder folder;
        KDC_REQUIRE_MOUNTED(folder.mount(inside(panel).theInvFolder(), kind));
        StatusTexts recorder(panel);
        panel->StartFtpActivity(FtpActivityKind::LogSync);
        QTRY_VERIFY_WITH_TIMEOUT(recorder.shownStartingWith(QStringLiteral("End sync.")), 20000);
        QCOMPARE(recorder.texts().filter(QStringLiteral("End sync.")).first(),
                 QStringLiteral("End sync. (3 files, 3 not saved)"));
        QCOMPARE(storedLastSync(Key), dayText(-4));
        // Quitting now writes no later date either.
        QCOMPARE(panel->getTheLastSyncAllowed(QDate::currentDate()), dayText(-4));
    }

    // A synchronisation cut off once its listing is complete, before any
    // file came (the server never answers the first get, the program is
    // killed): the date written at the listing is before the first listed
    // day log that is not here, and stays so.
    void listingCompleteFilesNotFetched_data()
    {
        QTest::addColumn<QList<int>>("present"); // day offsets already local
        QTest::addColumn<int>("expected");       // stored date, offset
        QTest::newRow("none here") << QList<int>() << -6;
        QTest::newRow("oldest two here") << QList<int>{-5, -4} << -4;
        QTest::newRow("only the newest missing") << QList<int>{-5, -4, -3, -2} << -2;
        QTest::newRow("all here") << QList<int>{-5, -4, -3, -2, -1} << -1;
    }

    void listingCompleteFilesNotFetched()
    {
        QFETCH(QList<int>, present);
        QFETCH(int, expected);
        FakeFtpServer fake;
        QByteArray listing;
        for (int d = -5; d <= -1; ++d)
            listing += listingLine(DayLogFile::fileName(QDate::currentDate().addDays(d))).toLatin1();
        listing += listingLine(QStringLiteral("TOTALS_2026.log")).toLatin1();
        fake.chunks = {listing};
        fake.replies["SIZE"] = "213 5\r\n";
        bool stalled = false;
        fake.hook = [&stalled](const QByteArray &verb, const QByteArray &line) {
            if (verb != "RETR" || !line.contains("DP_"))
                return false;
            stalled = true; // never answered
            return true;
        };
        for (int d : present)
            QVERIFY(writeFile(localLog(d), "local"));
        inside(panel).theFtpPort() = fake.port();
        panel->StartFtpActivity(FtpActivityKind::LogSync);
        if (present.size() < 5) {
            QTRY_VERIFY_WITH_TIMEOUT(stalled, 10000);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(fake.count(QStringLiteral("RETR")) > 0, 10000);
        }
        QCOMPARE(storedLastSync(Key), dayText(expected));
        // Killed here: nothing more is written, the file says the same.
        delete panel;
        panel = nullptr;
        QCOMPARE(storedLastSync(Key), dayText(expected));
    }
};

KDC_TEST_MAIN(TestLastSyncFaults)
#include "tst_lastsync_faults.moc"

// The local side of a download: links planted at the file's name or at its
// side file's name are never written through, every name the folder can hold
// is saved, a copy whose size the server did not confirm never replaces a
// longer one, and the side files a killed run left behind go when a panel
// starts, never one that a running program (this one or another instance
// sharing the folder) still writes.

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fakeftpserver.h"
#include "ftp/qftp.h"
#include "logs/downloadfile.h"
#include "testmain.h"

namespace {

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// What lies in a folder: every name with its link target or content.
QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> out;
    for (const QFileInfo &i : QDir(folder).entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden
                                                         | QDir::NoDotAndDotDot)) {
        out.insert(i.fileName(), i.isSymLink() ? "-> " + QFile::encodeName(i.symLinkTarget())
                                               : readFile(i.filePath()));
    }
    return out;
}

QString pid() { return QString::number(QCoreApplication::applicationPid()); }

// The pid of a program that has ended.
qint64 endedPid()
{
    QProcess p;
    p.start(QStringLiteral("/bin/true"), QStringList());
    if (!p.waitForStarted())
        qFatal("cannot start /bin/true");
    const qint64 pid = p.processId();
    p.waitForFinished();
    return pid;
}

} // namespace

class TestDownloadFile : public QObject
{
    Q_OBJECT

    QTemporaryDir root;
    QString folder;  // the equipment folder
    QString outside; // beside it: nothing there may change

private slots:
    void init()
    {
        QVERIFY(root.isValid());
        folder = root.path() + "/equipment";
        outside = root.path() + "/outside";
        QDir(folder).removeRecursively();
        QDir(outside).removeRecursively();
        QVERIFY(QDir().mkpath(folder) && QDir().mkpath(outside));
        QVERIFY(writeFile(outside + "/precious", "kept as it was"));
    }

    void cleanup() { DownloadFile::setTokenSource(nullptr); }

    void neverThroughALink_data()
    {
        QTest::addColumn<QString>("atTarget");   // "", "link", "dangling"
        QTest::addColumn<QString>("atSide");     // "", "link", "dangling", "old names"
        QTest::newRow("link at the real name") << "link" << "";
        QTest::newRow("dangling link at the real name") << "dangling" << "";
        QTest::newRow("link at the side file's name") << "" << "link";
        QTest::newRow("dangling link at the side file's name") << "" << "dangling";
        QTest::newRow("links at the side-file names of older runs") << "" << "old names";
        QTest::newRow("links at the real name and the side file's") << "link" << "link";
        QTest::newRow("dangling links at both") << "dangling" << "dangling";
    }

    // Whatever is planted, the download ends as a plain file under the real
    // name, the planted side links stay as they were, and nothing outside
    // the folder changes, whether the download is put in place or dropped.
    void neverThroughALink()
    {
        QFETCH(QString, atTarget);
        QFETCH(QString, atSide);
        const QString target = folder + "/DP_2024_03_05.log";
        const QString precious = outside + "/precious";
        const QString missing = outside + "/missing";
        if (atTarget == "link")
            QVERIFY(QFile::link(precious, target));
        else if (atTarget == "dangling")
            QVERIFY(QFile::link(missing, target));

        const QByteArray planted = "PLANTEDtoken";
        int calls = 0;
        if (atSide == "link" || atSide == "dangling") {
            // the next side file's name is known: something is there already
            DownloadFile::setTokenSource([&] { return calls++ < 2 ? planted : QByteArray("fresh") + QByteArray::number(calls); });
            const QString side = folder + "/download.part" + pid() + "-" + planted;
            QVERIFY(QFile::link(atSide == "link" ? precious : missing, side));
        } else if (atSide == "old names") {
            for (int n = 0; n < 300; ++n)
                QVERIFY(QFile::link(precious, target + ".part" + pid() + "-" + QString::number(n)));
        }
        const QMap<QString, QByteArray> outsideBefore = snapshot(outside);
        QMap<QString, QByteArray> plantedSides = snapshot(folder);
        plantedSides.remove(QFileInfo(target).fileName());

        {
            // dropped: nothing of it stays
            DownloadFile dropped(target);
            QVERIFY(dropped.openForWriting());
            QVERIFY(!QFileInfo(dropped.sidePath()).isSymLink());
            QCOMPARE(dropped.write("half"), qint64(4));
        }
        QCOMPARE(snapshot(outside), outsideBefore);

        DownloadFile file(target);
        QVERIFY(file.openForWriting());
        QVERIFY(DownloadFile::isSideFileName(QFileInfo(file.sidePath()).fileName()));
        QCOMPARE(file.write("the day log"), qint64(11));
        QVERIFY2(file.commit(), qPrintable(file.failureReason()));

        const QFileInfo put(target);
        QVERIFY(!put.isSymLink() && put.isFile());
        QCOMPARE(readFile(target), QByteArray("the day log"));
        QCOMPARE(snapshot(outside), outsideBefore);
        QMap<QString, QByteArray> after = snapshot(folder);
        after.remove(put.fileName());
        QCOMPARE(after, plantedSides);
    }

    // Every side file gets a name of its own, made anew.
    void sideFilesAreDistinct()
    {
        const QString target = folder + "/snapshot.png";
        DownloadFile a(target), b(target);
        QVERIFY(a.openForWriting() && b.openForWriting());
        QVERIFY(a.sidePath() != b.sidePath());
        QCOMPARE(QFileInfo(a.sidePath()).path(), folder);
        QVERIFY(QFileInfo(a.sidePath()).fileName().startsWith("download.part" + pid() + "-"));
        QVERIFY(QFileInfo(a.sidePath()).fileName().size() > QString("download.part" + pid() + "-").size() + 11);
    }

    void everyNameTheFolderHolds_data()
    {
        QTest::addColumn<int>("length"); // of the file name, in bytes
        QTest::newRow("one byte") << 1;
        QTest::newRow("236 bytes") << 236;
        QTest::newRow("250 bytes") << 250;
        QTest::newRow("255 bytes, the longest a name can be") << 255;
    }

    // A name the folder can hold is saved, however long: the side file's
    // name does not grow with it.
    void everyNameTheFolderHolds()
    {
        QFETCH(int, length);
        const QString name = length < 4 ? QString(length, 'D') : "DP_" + QString(length - 3, 'x');
        DownloadFile file(folder + "/" + name);
        QVERIFY2(file.openForWriting(), qPrintable(file.failureReason()));
        QVERIFY(DownloadFile::isSideFileName(QFileInfo(file.sidePath()).fileName()));
        QCOMPARE(file.write("the day log"), qint64(11));
        QVERIFY2(file.commit(), qPrintable(file.failureReason()));
        QCOMPARE(readFile(folder + "/" + name), QByteArray("the day log"));
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{name});
    }

    void unconfirmedSizeNeverShortens_data()
    {
        QTest::addColumn<QByteArray>("local");    // the copy here; null: none
        QTest::addColumn<qint64>("announced");    // by the server; 0: none
        QTest::addColumn<QByteArray>("received");
        QTest::addColumn<bool>("saved");
        const QByteArray good = "05:05 the whole day log of yesterday";
        QTest::newRow("no copy here, no size") << QByteArray() << qint64(0) << QByteArray("05:05 the") << true;
        QTest::newRow("longer copy here, no size") << good << qint64(0) << QByteArray("05:05 the") << false;
        QTest::newRow("longer copy here, nothing received, no size") << good << qint64(0) << QByteArray("") << false;
        QTest::newRow("longer copy here, another size announced")
            << good << qint64(100) << QByteArray("05:05 the") << false;
        QTest::newRow("longer copy here, size confirmed") << good << qint64(9) << QByteArray("05:05 the") << true;
        QTest::newRow("copy here as long, no size") << good << qint64(0) << QByteArray(good.size(), 'n') << true;
        QTest::newRow("shorter copy here, no size") << QByteArray("05:05") << qint64(0) << good << true;
        QTest::newRow("empty copy here, no size") << QByteArray("") << qint64(0) << good << true;
    }

    // Where a cut transfer ends as a whole one would, a file of no confirmed
    // size never takes the place of a longer copy: not saved, the copy stays.
    void unconfirmedSizeNeverShortens()
    {
        QFETCH(QByteArray, local);
        QFETCH(qint64, announced);
        QFETCH(QByteArray, received);
        QFETCH(bool, saved);
        const QString target = folder + "/DP_2024_03_05.log";
        if (!local.isNull())
            QVERIFY(writeFile(target, local));
        DownloadFile file(target);
        file.setAnnouncedSize(announced);
        QVERIFY(file.openForWriting());
        QCOMPARE(file.write(received), qint64(received.size()));
        QCOMPARE(file.commit(), saved);
        QCOMPARE(readFile(target), saved ? received : local);
        QCOMPARE(file.writeFailed(), !saved);
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"DP_2024_03_05.log"});
    }

    void unconfirmedSizeFromTheServer_data()
    {
        QTest::addColumn<QByteArray>("sizeReply");
        QTest::addColumn<bool>("saved");
        QTest::newRow("SIZE refused") << QByteArray("550 Not allowed\r\n") << false;
        QTest::newRow("SIZE without a number") << QByteArray("213 \r\n") << false;
        QTest::newRow("SIZE 0") << QByteArray("213 0\r\n") << false;
        QTest::newRow("SIZE confirms what came") << QByteArray("213 11\r\n") << true;
    }

    // The same through the client: the size comes from its answer to SIZE,
    // and a get that ends as if whole, with fewer bytes than the copy here,
    // is kept from that copy unless the server stood by its size.
    void unconfirmedSizeFromTheServer()
    {
        QFETCH(QByteArray, sizeReply);
        QFETCH(bool, saved);
        const QString name = "DP_2024_03_05.log";
        const QByteArray good = "05:05 the whole day log of yesterday";
        QVERIFY(writeFile(folder + "/" + name, good));
        FakeFtpServer server;
        server.replies["SIZE"] = sizeReply;
        server.retrChunks = {"05:05 the w"};
        QFtp ftp;
        ftp.connectToHost(QStringLiteral("127.0.0.1"), server.port());
        ftp.login(QStringLiteral("ftpuser"), QStringLiteral("pw"));
        QFile *slot = nullptr;
        QVERIFY(DownloadFile::replace(slot, &ftp, folder, name));
        bool failed = true;
        const int get = ftp.get(name, slot, QFtp::Binary);
        bool finished = false;
        connect(&ftp, &QFtp::commandFinished, this, [&](int id, bool error) {
            if (id == get) {
                failed = error;
                finished = true;
            }
        });
        QTRY_VERIFY_WITH_TIMEOUT(finished, 10000);
        QVERIFY2(!failed, qPrintable(ftp.errorString()));
        auto *file = qobject_cast<DownloadFile *>(slot);
        QCOMPARE(file->commit(), saved);
        QCOMPARE(readFile(folder + "/" + name), saved ? QByteArray("05:05 the w") : good);
        DownloadFile::release(slot, &ftp);
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{name});
    }

    // A name the file system refuses is reported as a file not saved.
    void nameRefused()
    {
        DownloadFile file(folder + "/DP_" + QString(297, 'x'));
        QVERIFY(!file.openForWriting());
        QVERIFY(file.writeFailed());
        QCOMPARE(file.failureErrno(), int(ENAMETOOLONG));
        QCOMPARE(snapshot(folder), (QMap<QString, QByteArray>()));
    }

    // At a panel's start the side files nobody writes go; what another
    // running instance writes, this instance's own, and anything that only
    // looks like a side file stay.
    void leftoversOfAKilledRun()
    {
        const QString ended = QString::number(endedPid());
        const QStringList leftovers = {
            "DP_2024_03_05.log.part" + ended + "-Ab3dE5gH9jK1",   // this form
            "snapshot.png.part" + ended + "-17",                // the form of older runs
            "TOTALS_2024.log.part" + ended + "-0",
            "download.part" + ended + "-Zq81mB0xT7cL",                // the short form
        };
        for (const QString &name : leftovers)
            QVERIFY(writeFile(folder + "/" + name, "part"));

        // another instance, running: writes its side file held locked, with
        // its pid in the name, as this program does
        QProcess other;
        other.start(QStringLiteral(KDC_PYTHON),
                    {"-c", "import fcntl, os, sys, time\n"
                           "p = sys.argv[1] + '/DP_2024_03_04.log.part%d-Other0000000' % os.getpid()\n"
                           "fd = os.open(p, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o666)\n"
                           "fcntl.flock(fd, fcntl.LOCK_EX)\n"
                           "print(os.path.basename(p), flush=True)\n"
                           "time.sleep(60)\n",
                     folder});
        QVERIFY(other.waitForReadyRead(10000));
        const QString othersFile = QString::fromUtf8(other.readLine()).trimmed();
        QVERIFY(QFile::exists(folder + "/" + othersFile));

        // the pid in the name has ended, but the file is held: kept (a
        // writer the pid cannot tell, as from another pid namespace)
        const QString held = "DP_2024_03_03.log.part" + ended + "-Held00000000";
        QVERIFY(writeFile(folder + "/" + held, "held"));
        QFile holder(folder + "/" + held);
        QVERIFY(holder.open(QIODevice::ReadOnly));
        QVERIFY(::flock(holder.handle(), LOCK_EX | LOCK_NB) == 0);

        DownloadFile mine(folder + "/DP_2024_03_02.log");
        QVERIFY(mine.openForWriting());

        const QStringList lookAlikes = {"notes.part", "DP_2024_03_01.log.partial", "DP.log.part12",
                                        "INV_EVENTS.log", "DP.log.part-12"};
        for (const QString &name : lookAlikes)
            QVERIFY(writeFile(folder + "/" + name, "not a side file"));
        // side-file names that are links, of a writer that has ended: the
        // links go, never what they point at; one of a writer that runs stays
        const QStringList links = {"DP_2024_02_28.log.part" + ended + "-Link00000000",
                                   "download.part" + ended + "-Dangling0000"};
        QVERIFY(QFile::link(outside + "/precious", folder + "/" + links.first()));
        QVERIFY(QFile::link(outside + "/missing", folder + "/" + links.last()));
        const QString linked = "download.part" + pid() + "-Link00000000";
        QVERIFY(QFile::link(outside + "/precious", folder + "/" + linked));
        // side-file names that are not plain files
        const QString fifo = "DP_2024_02_27.log.part" + ended + "-Fifo00000000";
        QVERIFY(::mkfifo(QFile::encodeName(folder + "/" + fifo).constData(), 0600) == 0);
        const QString dir = "DP_2024_02_26.log.part" + ended + "-Dir000000000";
        QVERIFY(QDir().mkpath(folder + "/" + dir));
        const QMap<QString, QByteArray> outsideBefore = snapshot(outside);

        QCOMPARE(DownloadFile::removeLeftovers(folder), leftovers.size() + links.size());
        QStringList expected = lookAlikes;
        expected << othersFile << held << QFileInfo(mine.sidePath()).fileName() << linked << fifo << dir;
        QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
        expected.sort();
        left.sort();
        QCOMPARE(left, expected);
        QCOMPARE(snapshot(outside), outsideBefore);

        // the other instance is killed, the holder lets go: their files are
        // leftovers now
        other.kill();
        QVERIFY(other.waitForFinished(5000));
        holder.close();
        QCOMPARE(DownloadFile::removeLeftovers(folder), 2);
        QVERIFY(!QFile::exists(folder + "/" + othersFile));
        QVERIFY(!QFile::exists(folder + "/" + held));
        QVERIFY(QFile::exists(mine.sidePath()));
        QVERIFY(mine.commit());
        QCOMPARE(snapshot(outside), outsideBefore);
    }
};

KDC_GUILESS_TEST_MAIN(TestDownloadFile)
#include "tst_downloadfile.moc"

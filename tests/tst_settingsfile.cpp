// Settings files on a disk that refuses: the system's reason of a refused
// save, a refused save kept and made later, a file that cannot be read held,
// a damaged file kept as a copy, the temporary files of interrupted saves.
// The faults are staged on a tmpfs of the test's own (tests/mountns.h).

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QSettings>

#include "equipment/settingsfile.h"
#include "equipment/settingssaves.h"
#include "equipment/settingsstore.h"
#include "settingsfaults.h"
#include "testmain.h"

namespace {

Q_LOGGING_CATEGORY(lcTest, "kdc.test")

using kdctest::fileBytes;
using kdctest::writeBytes;
using kdctest::SaveFault;

const QByteArray registryText("[app]\nInverters\\InvList=\"127.0.0.5-502-LOCAL,127.0.0.6-502-LOCAL,\"\n"
                              "PlantList=\"LOCAL,\"\nVersion=1.2.2\n");

// Counts on through the whole run and is not reset between tests. QSettings objects on one path
// share their state within a process, so a path used twice could bring values of an earlier row
// into a later one.
int fileCounter = 0;

// The lambda holds its own copy of the path, so it may be called after the caller's string is
// gone. The format comes from whoever calls it, and the object made is theirs to delete.
SettingsStore::Maker onFile(const QString &path)
{
    return [path](QSettings::Format format) { return new QSettings(path, format); };
}

// What SettingsSaves says of a file.
QString unsavedLine(const QString &path)
{
    // An entry reads "path: reason", so mid() drops the path and the two characters after it:
    // "/d/s1.ini: Permission denied" gives "Permission denied". An empty result means that nothing
    // is listed for the path.
    for (const QString &line : SettingsSaves::program().unsaved()) {
        if (line.startsWith(path + QLatin1String(": ")))
            return line.mid(path.size() + 2);
    }
    return QString();
}

} // namespace

// Each test that touches files gets a tmpfs mounted by init() and unmounted by cleanup(), which Qt
// Test calls around each data row as well, so a fault staged in one row does not reach the next.
// The list behind SettingsSaves::program() outlives the rows, which is why tests that fill it
// check that it is empty at the end.
class TestSettingsFile : public QObject
{
    Q_OBJECT

    kdctest::Tmpfs disk;
    QString folder;

    // Gives a new name at each call and creates no file, so a test calls it once and keeps the
    // result.
    QString freshFile() { return folder + QStringLiteral("/s%1.ini").arg(++fileCounter); }

private slots:
    void init()
    {
        // the scans of texts and names need no disk
        const QByteArray function = QTest::currentTestFunction();
        // currentTestFunction() gives the name without the row's tag, so one comparison covers all
        // rows. The names are plain text and have to follow a renamed function.
        if (function == "damage" || function == "interruptedWriteNames")
            return;
        KDC_REQUIRE_OWN_MOUNTS();
        folder = kdctest::tempHome().path() + QStringLiteral("/disk");
        // an ordinary user reaches the folder through the test's home
        ::chmod(QFile::encodeName(kdctest::tempHome().path()).constData(), 0755);
        // mount() answers with an error text, empty on success, so a failed mount shows its reason
        // in the test log. User 1000 owns the top folder because a save makes new files beside the
        // settings file, which needs write access to the folder itself.
        QCOMPARE(disk.mount(folder, 256 * 1024, QStringLiteral("mode=0755,uid=1000,gid=1000")), QString());
    }
    // Runs after a failed test too, and after the two tests for which nothing was mounted.
    void cleanup() { disk.unmount(); }

    void damage_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("damage");
        QTest::newRow("sound") << registryText << "";
        QTest::newRow("InvList twice") << QByteArray(registryText + "Inverters\\InvList=\"127.0.0.9-502-LOCAL,\"\n")
                                       << "line 5: key \"Inverters\\InvList\" a second time in [app]";
        QTest::newRow("PlantList twice, spaced") << QByteArray("[app]\nPlantList=LOCAL\n\n  PlantList = \"A,B,\"\n")
                                                 << "line 4: key \"PlantList\" a second time in [app]";
        QTest::newRow("section repeated with the key") << QByteArray("[app]\nVersion=1\n[inv]\nVersion=1\n[app]\nVersion=2\n")
                                                       << "line 6: key \"Version\" a second time in [app]";
        QTest::newRow("broken header") << QByteArray("[app]\nVersion=1.2.2\n[inv\nLastSync=2024-03-05\n")
                                       << "line 3: section header without \"]\"";
        QTest::newRow("same key in two sections") << QByteArray("[app]\nVersion=1\n[inv]\nVersion=1\n") << "";
        // The backslash ending the Text line joins the next line to its value, so "Version=b" is
        // no second key. The "# Version=0" line does not count either.
        QTest::newRow("comments and continued value")
            << QByteArray("; a comment\n[app]\n# Version=0\nVersion=1\nText=a\\\nVersion=b\n") << "";
    }
    void damage()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, damage);
        QCOMPARE(SettingsFile::damageIn(text), damage);
    }

    void interruptedWriteNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("interrupted");
        // What marks such a name is ".ini", a dot and exactly six letters or digits, the form of
        // Qt's temporary file names. The rows below each miss one part of it.
        QTest::newRow("temporary") << "KalmoDataControl.ini.aB3xY9" << true;
        QTest::newRow("equipment's") << "127.0.0.5-502-LOCAL.ini.Qw12Er" << true;
        QTest::newRow("settings file") << "KalmoDataControl.ini" << false;
        QTest::newRow("store's lock") << "KalmoDataControl.ini.lock" << false;
        QTest::newRow("update lock") << "KalmoDataControl.ini.update-lock" << false;
        QTest::newRow("damaged copy") << "KalmoDataControl.ini.damaged-20270105-044512" << false;
        QTest::newRow("seven letters") << "KalmoDataControl.ini.aB3xY9z" << false;
        QTest::newRow("not ini") << "DP_2024_03_05.log.aB3xY9" << false;
    }
    void interruptedWriteNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, interrupted);
        QCOMPARE(SettingsFile::isInterruptedWriteName(name), interrupted);
    }

    // Left by a killed save: removed; one of a save running now (its lock
    // held) and every other file stay.
    void interruptedWritesRemoved()
    {
        const QStringList files{"A.ini", "A.ini.aB3xY9", "A.ini.lock.x", "B.ini.Zz9911", "C.ini.damaged-20270105-044512",
                                "D.ini.Running"};
        for (const QString &f : files)
            QVERIFY(writeBytes(folder + QLatin1Char('/') + f, "x"));
        QLockFile running(folder + QStringLiteral("/D.ini.lock"));
        QVERIFY(running.tryLock(0));
        // The two are A.ini.aB3xY9 and B.ini.Zz9911; the second goes although there is no B.ini
        // beside it.
        QCOMPARE(SettingsFile::removeInterruptedWrites(folder), 2);
        QDir dir(folder);
        // D.ini.lock is in the listing because QLockFile creates that file and keeps it while the
        // lock is held.
        QCOMPARE(dir.entryList(QDir::Files, QDir::Name),
                 (QStringList{"A.ini", "A.ini.lock.x", "C.ini.damaged-20270105-044512", "D.ini.Running", "D.ini.lock"}));
    }

    void damagedCopyName()
    {
        const QString path = freshFile();
        QVERIFY(writeBytes(path, "[app\nx=1\n"));
        const QDateTime when(QDate(2027, 1, 5), QTime(4, 45, 12));
        // The time is passed in, so the name can be foretold: date and time are padded with zeros,
        // and 4:45:12 becomes 044512.
        QCOMPARE(SettingsFile::keepDamagedCopy(path, when), path + QStringLiteral(".damaged-20270105-044512"));
        QCOMPARE(fileBytes(path + QStringLiteral(".damaged-20270105-044512")), QByteArray("[app\nx=1\n"));
    }

    void refusedSaveKeptAndMadeLater_data() { kdctest::addSaveFaultRows(); }
    void refusedSaveKeptAndMadeLater()
    {
        QFETCH(SaveFault, fault);
        QFETCH(QString, reason);
        const QString path = freshFile();
        QVERIFY(writeBytes(path, registryText));
        QVERIFY(kdctest::chownTo(path, 1000, 0644));
        {
            // The order matters: the store is declared after the user, so it is destroyed first,
            // still within the user's scope. The block ends before the file is read back below.
            kdctest::FsUser user(1000);
            // Opened while the disk still works, so the old values are loaded and the fault meets
            // the save alone.
            SettingsStore store(onFile(path), lcTest());
            QVERIFY(store.unreadableReason().isEmpty());
            QVERIFY(kdctest::stageSaveFault(disk, fault, {path}));
            QCOMPARE(SettingsFile::whySaveFails(path), reason);

            store.qsettings().setValue(QStringLiteral("app/Inverters/InvListNames"), QString(3000, 'n'));
            // Has to come before the save that warns. Qt Test also fails the test if the expected
            // message does not arrive.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Settings not saved to")));
            QVERIFY(!store.save());
            QCOMPARE(unsavedLine(path), reason);
            // A refused save must leave the old file whole, neither emptied nor half written.
            QCOMPARE(fileBytes(path), registryText);
            // kept in memory, and the next save's outcome is its own
            QCOMPARE(store.qsettings().value(QStringLiteral("app/Inverters/InvListNames")).toString(), QString(3000, 'n'));

            QVERIFY(kdctest::mendSaveFault(disk, fault, {path}));
            QCOMPARE(SettingsFile::whySaveFails(path), QString());
            // No save() is called here: the retry itself has to reach the store through the entry
            // its refused save left.
            SettingsSaves::program().retry(0);
            QCOMPARE(unsavedLine(path), QString());
            QVERIFY(!SettingsSaves::program().hasUnsaved());
        }
        QSettings back(path, QSettings::IniFormat);
        QCOMPARE(back.value(QStringLiteral("app/Inverters/InvListNames")).toString(), QString(3000, 'n'));
        // A key the test did not change has to survive the late save as well.
        QCOMPARE(back.value(QStringLiteral("app/Inverters/InvList")).toString(),
                 QStringLiteral("127.0.0.5-502-LOCAL,127.0.0.6-502-LOCAL,"));
    }

    // A file of another user that cannot be read: nothing read, and held,
    // nothing written, not even once it could be.
    void unreadableFileHeld()
    {
        const QString path = freshFile();
        QVERIFY(writeBytes(path, registryText));
        // Owner 65534 with mode 0600 leaves user 1000 neither reading nor writing.
        QVERIFY(kdctest::chownTo(path, 65534, 0600));
        {
            kdctest::FsUser user(1000);
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot be read: Permission denied")));
            SettingsStore store(onFile(path), lcTest());
            QCOMPARE(store.unreadableReason(), QStringLiteral("Permission denied"));
            // An expected message is used up by one warning, so recheck() needs its own.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot be read: Permission denied")));
            QVERIFY(!store.recheck());
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("is not written in this run")));
            store.hold();
            QCOMPARE(unsavedLine(path), QStringLiteral("Permission denied at start"));
            store.qsettings().setValue(QStringLiteral("app/PlantList"), QStringLiteral("LOCAL,"));
            QVERIFY(!store.save());
            // made readable and writable meanwhile: still not written in this run
            QVERIFY(kdctest::chownTo(path, 1000, 0644));
            QVERIFY(!store.save());
        }
        // The store's entry goes with the store, so a held file does not stay listed after its
        // owner is gone.
        QVERIFY(!SettingsSaves::program().hasUnsaved());
        QCOMPARE(fileBytes(path), registryText);
    }

    // Damaged: the copy is made before anything is written; where it cannot
    // be made yet (a read-only folder) the save waits for it.
    void damagedFileCopiedBeforeItsRewrite_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("copyAtOnce");
        QTest::newRow("InvList twice") << QByteArray(registryText + "Inverters\\InvList=\"127.0.0.9-502-LOCAL,\"\n")
                                       << true;
        QTest::newRow("broken header") << QByteArray("[app]\nVersion=1.2.2\n[app\nPlantList=\"A,\"\n") << true;
        // The same text as the row above, so the difference in outcome comes from the folder
        // alone.
        QTest::newRow("broken header, read-only folder")
            << QByteArray("[app]\nVersion=1.2.2\n[app\nPlantList=\"A,\"\n") << false;
    }
    void damagedFileCopiedBeforeItsRewrite()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, copyAtOnce);
        const QString path = freshFile();
        QVERIFY(writeBytes(path, text));
        // Comes after the file is written and before the store opens it. A read-only mount refuses
        // root too, which file permissions would not.
        if (!copyAtOnce)
            QVERIFY(disk.setReadOnly(true));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("is damaged: line")));
        if (copyAtOnce)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("was damaged .*: kept as ")));
        else
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^No copy of the damaged")));
        SettingsStore store(onFile(path), lcTest());
        // Taking the notices also empties their list. One is there if the copy was made while the
        // store was opened.
        const QStringList notices = SettingsSaves::program().takeNotices();
        QCOMPARE(notices.size(), copyAtOnce ? 1 : 0);
        store.qsettings().setValue(QStringLiteral("app/Version"), QStringLiteral("1.2.3"));
        if (!copyAtOnce) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Settings not saved to")));
            QVERIFY(!store.save());
            QVERIFY(unsavedLine(path).startsWith(QLatin1String("a copy of the damaged file cannot be made: ")));
            QVERIFY(disk.setReadOnly(false));
            // The copy is now due inside the next save, so its warning is announced here and not
            // before the store was opened.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("was damaged .*: kept as ")));
        }
        QVERIFY(store.save());
        const QStringList copies = QDir(folder).entryList({QFileInfo(path).fileName() + QStringLiteral(".damaged-*")});
        // Saving must not add a second copy to one made at opening.
        QCOMPARE(copies.size(), 1);
        QVERIFY(QRegularExpression(QStringLiteral("\\.damaged-\\d{8}-\\d{6}$")).match(copies.first()).hasMatch());
        // The copy has to hold the damaged bytes as they were, which shows that it was made before
        // the rewrite.
        QCOMPARE(fileBytes(folder + QLatin1Char('/') + copies.first()), text);
        QVERIFY(fileBytes(path).contains("Version=1.2.3"));
        QVERIFY(!SettingsSaves::program().hasUnsaved());
        // Drops the notice of a copy made late, so that it is not counted in a row that follows.
        SettingsSaves::program().takeNotices();
    }
};

KDC_GUILESS_TEST_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"

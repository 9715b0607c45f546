// The rule of refused settings saves: what stays unsaved, when it is tried
// again, what the status line and the quit question say.

#include "equipment/settingssaves.h"
#include "testmain.h"

class TestSettingsSaves : public QObject
{
    Q_OBJECT

private slots:
    void refusedSaveStaysUntilItsOwnerSaves()
    {
        SettingsSaves saves;
        int a = 0, b = 0;
        saves.failed(&a, QStringLiteral("/c/A.ini"), QStringLiteral("No space left on device"), 1000, [] { return false; });
        saves.failed(&b, QStringLiteral("/c/B.ini"), QStringLiteral("Read-only file system"), 1000, [] { return false; });
        QVERIFY(saves.hasUnsaved());
        QCOMPARE(saves.unsaved(), (QStringList{"/c/A.ini: No space left on device", "/c/B.ini: Read-only file system"}));
        QCOMPARE(saves.statusText(),
                 QStringLiteral("Settings not saved: A.ini (No space left on device) and 1 more file(s) - kept, "
                                "saved again as soon as possible"));
        QVERIFY(saves.quitText().contains(QLatin1String("/c/B.ini: Read-only file system")));

        const quint64 before = saves.revision();
        saves.succeeded(&a);
        QVERIFY(saves.revision() > before);
        QCOMPARE(saves.unsaved(), QStringList{"/c/B.ini: Read-only file system"});
        // a refusal of the same reason again changes nothing shown
        const quint64 same = saves.revision();
        saves.failed(&b, QStringLiteral("/c/B.ini"), QStringLiteral("Read-only file system"), 2000, [] { return false; });
        QCOMPARE(saves.revision(), same);
        saves.forget(&b);
        QVERIFY(!saves.hasUnsaved());
        QCOMPARE(saves.statusText(), QString());
    }

    void retryDueAfterTheIntervalOnly()
    {
        SettingsSaves saves;
        int a = 0;
        int tries = 0;
        bool diskHasRoom = false;
        saves.failed(&a, QStringLiteral("/c/A.ini"), QStringLiteral("No space left on device"), 10000, [&] {
            ++tries;
            return diskHasRoom;
        });
        QVERIFY(!saves.retryDue(10000 + SettingsSaves::RetryIntervalMs - 1));
        QVERIFY(saves.retryDue(10000 + SettingsSaves::RetryIntervalMs));
        saves.retry(50000);
        QCOMPARE(tries, 1);
        QVERIFY(saves.hasUnsaved());
        QVERIFY(!saves.retryDue(50000 + SettingsSaves::RetryIntervalMs - 1));
        diskHasRoom = true;
        saves.retry(90000);
        QCOMPARE(tries, 2);
        QVERIFY(!saves.hasUnsaved());
        QVERIFY(!saves.retryDue(1000000));
    }

    // A retry saves, and a save is a save point that retries: the nested
    // retry is not run, every owner is tried once, one dropped meanwhile not.
    void retryRunsEachOwnerOnce()
    {
        SettingsSaves saves;
        int a = 0, b = 0;
        int triesA = 0, triesB = 0;
        saves.failed(&a, QStringLiteral("/c/A.ini"), QStringLiteral("x"), 0, [&] {
            ++triesA;
            saves.retry(1); // the save point inside the save
            saves.forget(&b); // b's panel went meanwhile
            return true;
        });
        saves.failed(&b, QStringLiteral("/c/B.ini"), QStringLiteral("x"), 0, [&] {
            ++triesB;
            return true;
        });
        saves.retry(SettingsSaves::RetryIntervalMs);
        QCOMPARE(triesA, 1);
        QCOMPARE(triesB, 0);
        QVERIFY(!saves.hasUnsaved());
    }

    void heldFileIsNeverRetriedAndAnnouncedOnce()
    {
        SettingsSaves saves;
        int a = 0;
        saves.held(&a, QStringLiteral("/c/A.ini"), QStringLiteral("Permission denied at start"));
        QVERIFY(saves.hasUnsaved());
        QVERIFY(!saves.retryDue(1000000));
        saves.succeeded(&a); // a save of a held file does not reach it
        QVERIFY(saves.hasUnsaved());
        QCOMPARE(saves.statusText(),
                 QStringLiteral("Settings not saved: A.ini (Permission denied at start) - not written in this run"));
        QCOMPARE(saves.takeNewlyHeld(), QStringList{"/c/A.ini: Permission denied at start"});
        QCOMPARE(saves.takeNewlyHeld(), QStringList());
        saves.notice(QStringLiteral("kept"));
        QCOMPARE(saves.takeNotices(), QStringList{"kept"});
        QCOMPARE(saves.takeNotices(), QStringList());
    }
};

KDC_GUILESS_TEST_MAIN(TestSettingsSaves)
#include "tst_settingssaves.moc"

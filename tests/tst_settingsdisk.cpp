// The main window's settings on a disk that refuses: a refused registry or
// equipment save shown in the status line with the system's reason, kept
// and made once the disk takes it; quitting with an unsaved change asks; a
// settings file that cannot be read at start named and left as it is; a
// damaged file kept as a copy before it is written again; the temporary
// files of interrupted saves removed at start. The settings folder is a
// tmpfs of the test's own (tests/mountns.h); the plant is not "LOCAL", so
// that no discovery runs.

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <memory>

#include "equipment/invbutton.h"
#include "equipment/settingssaves.h"
#include "invbuttonaccess.h"
#include "maindialogaccess.h"
#include "settingsfaults.h"
#include "plant/appsettings.h"
#include "plant/dialogaddmanually.h"
#include "plant/maindialog.h"
#include "plant/netinterfaces.h"
#include "testmain.h"

namespace {

int appCounter = 0;

const QString Plant = QStringLiteral("SITE");
const QString StoredKey = QStringLiteral("127.0.0.5-502-SITE");

using kdctest::fileBytes;
using kdctest::writeBytes;
using kdctest::SaveFault;

// The application file with one equipment of the plant stored.
QByteArray registryText(const QByteArray &extra = QByteArray())
{
    return "[app]\nChosenInterface=lo\nFirstUse=false\nInverters\\InvList=127.0.0.5-502-SITE,\n"
           "Inverters\\InvListDnsNames=NO_DNS_NAME,\nInverters\\InvListFtpPorts=21,\nInverters\\InvListNames=Stored,\n"
           "Inverters\\InvListPorts=502,\nInverters\\InvListVers=---,\n"
           + extra + "PlantList=\"LOCAL,SITE,\"\nProbeIp=\nProbeProbe=0\nVersion=1.2.2\n";
}

const QByteArray equipmentText("[inv]\nDnsName=NO_DNS_NAME\nIsExcluded=false\nIsIXO=false\nIsTVO=false\nLastSync=\n");

// Answers the message boxes the program shows while `run` goes, in order:
// each answer sees the box's text and returns the button to click.
using Answer = std::function<QMessageBox::StandardButton(const QString &text)>;
QStringList answerBoxes(const QList<Answer> &answers, const std::function<void()> &run)
{
    QStringList texts;
    int next = 0;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        texts.append(box->text());
        if (next >= answers.size()) {
            box->reject(); // one box more than the test expects: its text tells
            return;
        }
        box->button(answers.at(next++)(box->text()))->click();
    });
    poll.start();
    run();
    return texts;
}

} // namespace

class TestSettingsDisk : public QObject
{
    Q_OBJECT

    kdctest::Tmpfs disk;
    QString folder;
    std::unique_ptr<kdctest::FsUser> user;
    std::unique_ptr<MainDialog> window;
    std::unique_ptr<MainDialogTestAccess> access;

    QString appFile() const { return folder + QLatin1Char('/') + QCoreApplication::applicationName() + ".ini"; }
    QString equipmentFile(const QString &key) const { return folder + QLatin1Char('/') + key + ".ini"; }
    QString status() const { return window->findChild<QLabel *>(QStringLiteral("StatusLine"))->text(); }

    void open()
    {
        window.reset(new MainDialog);
        access.reset(new MainDialogTestAccess{*window});
        access->stopTimers();
        access->firstUsePending() = false;
        access->currentPlant() = Plant;
        access->appAddress() = QStringLiteral("127.0.0.1");
    }
    void openWithPanels()
    {
        open();
        QString plant = Plant;
        window->CreateObjects(plant);
    }

    void addByHand(const QString &address)
    {
        auto *dialog = new DialogAddManually;
        access->dialogAddManually() = dialog;
        dialog->findChild<QLineEdit *>(QStringLiteral("theIp"))->setText(address);
        dialog->findChild<QLineEdit *>(QStringLiteral("thePort"))->setText(QStringLiteral("502"));
        dialog->findChild<QLineEdit *>(QStringLiteral("theFtpPort"))->setText(QStringLiteral("21"));
        dialog->findChild<QLineEdit *>(QStringLiteral("theName"))->setText(QStringLiteral("Hand"));
        QMetaObject::invokeMethod(dialog, "ChkTimeout");
        dialog->findChild<QPushButton *>(QStringLiteral("ButtonAdd"))->click();
        QVERIFY(dialog->getTheSetIsValid());
        access->tick();
        QVERIFY(!dialog->getTheSetIsValid());
    }

    void chownTo(const QString &path, uid_t uid, mode_t mode) { QVERIFY(kdctest::chownTo(path, uid, mode)); }
    QStringList settingsFiles() const { return {appFile(), equipmentFile(StoredKey)}; }
    void stage(SaveFault fault) { QVERIFY(kdctest::stageSaveFault(disk, fault, settingsFiles())); }
    void mend(SaveFault fault) { QVERIFY(kdctest::mendSaveFault(disk, fault, settingsFiles())); }

private slots:
    void initTestCase()
    {
        NetInterfaces::setProvider([] {
            NetInterface lo;
            lo.name = lo.humanReadableName = QStringLiteral("lo");
            lo.isLoopback = true;
            lo.addresses << QHostAddress(QStringLiteral("127.0.0.1"));
            return QList<NetInterface>{lo};
        });
    }

    void init()
    {
        KDC_REQUIRE_OWN_MOUNTS();
        QCoreApplication::setApplicationName(QStringLiteral("tst_settingsdisk_%1").arg(++appCounter));
        folder = QFileInfo(AppSettings(QCoreApplication::applicationName()).fileName()).absolutePath();
        // an ordinary user reaches the folder through the test's home
        for (QString path = folder; path.startsWith(kdctest::tempHome().path()); path = QFileInfo(path).absolutePath())
            ::chmod(QFile::encodeName(path).constData(), 0755);
        QCOMPARE(disk.mount(folder, 512 * 1024, QStringLiteral("mode=0755,uid=1000,gid=1000")), QString());
        QVERIFY(writeBytes(appFile(), registryText()));
        QVERIFY(writeBytes(equipmentFile(StoredKey), equipmentText));
        chownTo(appFile(), 1000, 0644);
        chownTo(equipmentFile(StoredKey), 1000, 0644);
        // the program runs as an ordinary user: as root, no file is another's
        user.reset(new kdctest::FsUser(1000));
    }
    void cleanup()
    {
        access.reset();
        window.reset();
        user.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        disk.unmount();
        SettingsSaves::program().takeNotices();
        QVERIFY(!SettingsSaves::program().hasUnsaved());
    }

    void refusedSavesShownKeptAndMade_data() { kdctest::addSaveFaultRows(); }
    void refusedSavesShownKeptAndMade()
    {
        QFETCH(SaveFault, fault);
        QFETCH(QString, reason);
        openWithPanels();
        QCOMPARE(access->invKeys(), QVector<QString>{StoredKey});
        access->tick();
        const QByteArray appBefore = fileBytes(appFile());
        const QByteArray equipmentBefore = fileBytes(equipmentFile(StoredKey));
        stage(fault);

        // the manual add: in the grid, not in the file, and the status line says why
        addByHand(QStringLiteral("127.0.0.6"));
        QCOMPARE(access->invKeys(), (QVector<QString>{StoredKey, "127.0.0.6-502-SITE"}));
        access->tick();
        // (the new equipment's own file is refused too where no file can be made)
        QVERIFY2(status().startsWith(QStringLiteral("Settings not saved: ")), qPrintable(status()));
        QVERIFY2(status().contains(QStringLiteral(" (") + reason + QStringLiteral(")")), qPrintable(status()));
        QVERIFY(status().endsWith(QLatin1String(" - kept, saved again as soon as possible")));
        QVERIFY(SettingsSaves::program().unsaved().contains(appFile() + ": " + reason));
        QCOMPARE(fileBytes(appFile()), appBefore);

        // an exclusion: shown, not in the file
        InvButton *panel = access->invButtons().first();
        QVERIFY(QMetaObject::invokeMethod(panel, "ExcludeButton"));
        QVERIFY(inside(panel).theInvIsExcluded());
        access->tick();
        QVERIFY2(status().contains(QLatin1String(" more file(s)")), qPrintable(status()));
        QCOMPARE(fileBytes(equipmentFile(StoredKey)), equipmentBefore);
        QVERIFY(SettingsSaves::program().unsaved().contains(equipmentFile(StoredKey) + ": " + reason));
        // a single setting (the probe shown) as well
        access->settings().setText(QStringLiteral("/app/ProbeIp"), StoredKey);
        QCOMPARE(fileBytes(appFile()), appBefore);

        // the disk takes it again: both go out at the next try
        mend(fault);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        QVERIFY(SettingsSaves::program().retryDue(now + SettingsSaves::RetryIntervalMs));
        SettingsSaves::program().retry(now + SettingsSaves::RetryIntervalMs);
        access->tick();
        QCOMPARE(status(), QStringLiteral("Settings saved."));
        QVERIFY(fileBytes(appFile()).contains("InvList=\"127.0.0.5-502-SITE,127.0.0.6-502-SITE,\""));
        QVERIFY(fileBytes(equipmentFile(StoredKey)).contains("IsExcluded=true"));
        QVERIFY(fileBytes(appFile()).contains("ProbeIp=127.0.0.5-502-SITE"));
    }

    // Quitting with an unsaved change asks, naming the file and the reason.
    void quitWithAnUnsavedChangeAsks_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("ends");
        QTest::newRow("stay") << "cancel" << false;
        QTest::newRow("quit anyway") << "quit" << true;
        QTest::newRow("retry once the disk takes it") << "retry" << true;
    }
    void quitWithAnUnsavedChangeAsks()
    {
        QFETCH(QString, answer);
        QFETCH(bool, ends);
        openWithPanels();
        QVERIFY(window->isVisible());
        stage(SaveFault::ReadOnlyFolder);
        addByHand(QStringLiteral("127.0.0.6"));

        const QStringList texts = answerBoxes({[&](const QString &) {
                                                  if (answer == QLatin1String("retry"))
                                                      mend(SaveFault::ReadOnlyFolder);
                                                  return answer == QLatin1String("cancel") ? QMessageBox::Cancel
                                                         : answer == QLatin1String("quit") ? QMessageBox::Discard
                                                                                           : QMessageBox::Retry;
                                              }},
                                              [&] { window->findChild<QPushButton *>("ButtonQuit")->click(); });
        QCOMPARE(texts.size(), 1);
        QVERIFY2(texts.first().contains(appFile() + QStringLiteral(": Read-only file system")), qPrintable(texts.first()));
        QCOMPARE(!window->isVisible(), ends);
        if (answer == QLatin1String("retry"))
            QVERIFY(fileBytes(appFile()).contains("127.0.0.6-502-SITE"));
        if (answer == QLatin1String("cancel")) {
            QVERIFY(SettingsSaves::program().hasUnsaved());
            mend(SaveFault::ReadOnlyFolder);
            SettingsSaves::program().retry(QDateTime::currentMSecsSinceEpoch());
        }
        if (answer == QLatin1String("quit")) {
            // the panels and the settings go with the window: nothing is waited for
            access.reset();
            window.reset();
            QVERIFY(!SettingsSaves::program().hasUnsaved());
            mend(SaveFault::ReadOnlyFolder);
        }
    }

    // The application file cannot be read: the start names it and asks;
    // going on with the defaults leaves the file as it was.
    void unreadableApplicationFileNamed_data()
    {
        QTest::addColumn<bool>("mendAndRetry");
        QTest::newRow("continue with defaults") << false;
        QTest::newRow("made readable, retried") << true;
    }
    void unreadableApplicationFileNamed()
    {
        QFETCH(bool, mendAndRetry);
        chownTo(appFile(), 65534, 0600);
        const QByteArray before = registryText();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot be read: Permission denied")));
        if (!mendAndRetry)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("is not written in this run")));
        const QStringList texts = answerBoxes({[&](const QString &) {
                                                  if (!mendAndRetry)
                                                      return QMessageBox::Ignore;
                                                  chownTo(appFile(), 1000, 0644);
                                                  return QMessageBox::Retry;
                                              }},
                                              [&] { openWithPanels(); });
        QCOMPARE(texts.size(), 1);
        QVERIFY2(texts.first().contains(appFile() + QStringLiteral("\ncannot be read: Permission denied")),
                 qPrintable(texts.first()));
        if (mendAndRetry) {
            QCOMPARE(access->invKeys(), QVector<QString>{StoredKey});
            return;
        }
        QVERIFY(access->invKeys().isEmpty());
        addByHand(QStringLiteral("127.0.0.6"));
        access->tick();
        QVERIFY2(status().endsWith(QLatin1String("(Permission denied at start) - not written in this run")),
                 qPrintable(status()));
        // made readable now: still nothing of this run's defaults goes to it
        chownTo(appFile(), 1000, 0644);
        access->settings().save();
        answerBoxes({[](const QString &) { return QMessageBox::Discard; }},
                    [&] { window->findChild<QPushButton *>("ButtonQuit")->click(); });
        access.reset();
        window.reset();
        QCOMPARE(fileBytes(appFile()), before);
    }

    // An equipment file that cannot be read: named, its panel runs on the
    // defaults, the file is not written.
    void unreadableEquipmentFileNamed()
    {
        QVERIFY(writeBytes(equipmentFile(StoredKey), "[inv]\nIsExcluded=true\n"));
        chownTo(equipmentFile(StoredKey), 65534, 0600);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot be read: Permission denied")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("is not written in this run")));
        openWithPanels();
        access->tick();
        const QList<QMessageBox *> boxes = window->findChildren<QMessageBox *>();
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes.first()->text().contains(equipmentFile(StoredKey) + QStringLiteral(": Permission denied at start")),
                 qPrintable(boxes.first()->text()));
        boxes.first()->accept();
        QVERIFY(status().contains(QLatin1String("not written in this run")));
        InvButton *panel = access->invButtons().first();
        QVERIFY(!inside(panel).theInvIsExcluded());
        QVERIFY(QMetaObject::invokeMethod(panel, "ExcludeButton"));
        access->tick();
        // named once
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(window->findChildren<QMessageBox *>().isEmpty());
        answerBoxes({[](const QString &) { return QMessageBox::Discard; }},
                    [&] { window->findChild<QPushButton *>("ButtonQuit")->click(); });
        access.reset();
        window.reset();
        kdctest::FsUser root(0);
        QCOMPARE(fileBytes(equipmentFile(StoredKey)), QByteArray("[inv]\nIsExcluded=true\n"));
    }

    // A damaged file is kept beside it, as it was, before it is written again.
    void damagedFileKept_data()
    {
        QTest::addColumn<QString>("file"); // "app" or "equipment"
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("InvList twice") << "app" << registryText("Inverters\\InvList=127.0.0.7-502-SITE,\n");
        QTest::newRow("PlantList twice") << "app" << registryText("PlantList=\"LOCAL,\"\n");
        QTest::newRow("broken section header") << "app" << QByteArray(registryText() + "[inv\nLastSync=2024-03-05\n");
        QTest::newRow("equipment key twice") << "equipment" << QByteArray(equipmentText + "IsExcluded=true\n");
    }
    void damagedFileKept()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, text);
        const QString path = file == QLatin1String("app") ? appFile() : equipmentFile(StoredKey);
        QVERIFY(writeBytes(path, text));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("is damaged: line \\d+")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("was damaged \\(line \\d+.*: kept as ")));
        openWithPanels();
        // a start rewrites it
        addByHand(QStringLiteral("127.0.0.6"));
        QVERIFY(QMetaObject::invokeMethod(access->invButtons().first(), "ExcludeButton"));
        access->tick();
        const QStringList copies = QDir(folder).entryList({QFileInfo(path).fileName() + QStringLiteral(".damaged-*")});
        QCOMPARE(copies.size(), 1);
        QVERIFY(QRegularExpression(QStringLiteral("\\.damaged-\\d{8}-\\d{6}$")).match(copies.first()).hasMatch());
        QCOMPARE(fileBytes(folder + QLatin1Char('/') + copies.first()), text);
        QVERIFY2(status().startsWith(QStringLiteral("Settings file ") + path + QStringLiteral(" was damaged")),
                 qPrintable(status()));
        QVERIFY(status().endsWith(copies.first()));
        QVERIFY(fileBytes(path) != text);
    }

    void interruptedSavesRemovedAtStart()
    {
        const QString left = appFile() + QStringLiteral(".aB3xY9");
        const QString equipmentLeft = equipmentFile(StoredKey) + QStringLiteral(".Qw12Er");
        QVERIFY(writeBytes(left, "[app]\n"));
        QVERIFY(writeBytes(equipmentLeft, "[inv]\n"));
        open();
        QVERIFY(!QFileInfo::exists(left));
        QVERIFY(!QFileInfo::exists(equipmentLeft));
        QVERIFY(QFileInfo::exists(appFile()));
        QVERIFY(QFileInfo::exists(equipmentFile(StoredKey)));
    }
};

KDC_TEST_MAIN(TestSettingsDisk)
#include "tst_settingsdisk.moc"

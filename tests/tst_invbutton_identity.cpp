// The panel's identity, kind flags, settings file, storage folder, event
// log and string-box layout.

#include "testmain.h"

#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>

#include "equipment/norvelobject.h"
#include "invbuttonaccess.h"
#include "panelrig.h"

using panelrig::keyOf;
using panelrig::makePanel;
using panelrig::storageRoot;

namespace {

// A loopback port on which nothing listens.
quint16 closedPort()
{
    // Port 0 makes the system choose a free port. The server closes when s goes out of scope,
    // after its port number has been read for the return.
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

QStringList logLines(const QString &folder)
{
    QFile f(folder + QStringLiteral("/Inv.Log"));
    // A log that cannot be opened counts as one without lines, so the caller's check on the number
    // or content of the lines reports it.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    // The line feed after the last entry would otherwise add an empty element: two events would
    // count as three lines.
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool sameImage(const QLabel *label, const char *resource)
{
    const QPixmap shown = label->pixmap(Qt::ReturnByValue);
    // QPixmap has no comparison of its own, so the pixels are compared as QImage. The null check
    // comes first because two null images are equal, and a label without a picture would match a
    // resource that failed to load.
    return !shown.isNull() && shown.toImage() == QPixmap(QLatin1String(resource)).toImage();
}

} // namespace

// Checks panels without any equipment behind them: they are given ports on which nothing listens,
// so what the tests see comes from the constructor, the identity passed in and the settings file.
// Settings and folders are found by a key made of address, port and plant, so tests that store
// something use a plant name of their own to keep out of each other's files. Files that a panel
// should find must be written before it is created.
class TestInvButtonIdentity : public QObject
{
    Q_OBJECT

private slots:
    void constructedPanelIsHidden();
    void identity_data();
    void identity();
    void settingsFileHoldsEveryKey();
    void folderAndLogLines();
    void repeatedLogLinesAreCoalesced();
    void keyCannotLeaveTheStorageRoot_data();
    void keyCannotLeaveTheStorageRoot();
    void stringBoxLayout();
    void exclusionSurvivesRecreation();
    void kindFlagsCanBeUndone();
    void portSettersRaiseChangeOnce();
    void lastSyncIsWrittenAtOnce();
};

void TestInvButtonIdentity::constructedPanelIsHidden()
{
    // No identity and no storage path are given, so this pins the state in which a panel waits:
    // hidden, without a socket, at the first query.
    InvButton p;
    QVERIFY(p.isHidden());
    QCOMPARE(p.size(), QSize(350, 170));
    QCOMPARE(inside(p).Disconnected_Label()->text(), QStringLiteral("Connecting..."));
    QCOMPARE(inside(p).theQueryStatus(), int(QUERY_IDENT));
    // The old map is assumed for as long as no version is known.
    QVERIFY(inside(p).theInverterHasOldModbus());
    QVERIFY(!inside(p).theSocket());
    // The two labels share one object name, so a lookup by name, or a style sheet selector using
    // it, cannot tell them apart.
    QCOMPARE(inside(p).theInstantPower()->objectName(), inside(p).theInstantEnergy()->objectName());
}

// The first five columns are what the panel is given, the last of them through the settings file;
// the other seven are what must come out of it.
void TestInvButtonIdentity::identity_data()
{
    QTest::addColumn<QString>("dns");
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("ftpPort");
    QTest::addColumn<bool>("ixoInFile");
    QTest::addColumn<bool>("stringBox");
    QTest::addColumn<QString>("storedType");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("local");
    QTest::addColumn<int>("connectPort");
    QTest::addColumn<int>("connectFtpPort");
    QTest::addColumn<bool>("oldModbus");

    // The SB_ prefix sets the kind and is cut off: SB_1.0.3 becomes a string box with the stored
    // type 1.0.3.
    QTest::newRow("string box") << "NO_DNS_NAME" << "SB_1.0.3" << 1502 << 21 << false << true << "1.0.3"
                                << "127.0.0.1" << true << 1502 << 21 << true;
    // A port of 0 counts as not given and is replaced by the usual one, 502 for Modbus TCP and 21
    // for FTP.
    QTest::newRow("ports 0") << "NO_DNS_NAME" << "1.2.6" << 0 << 0 << false << false << "1.2.6"
                             << "127.0.0.1" << true << 502 << 21 << true;
    QTest::newRow("dns name") << "localhost" << "1.2.6" << 1502 << 2121 << false << false << "1.2.6"
                              << "localhost" << false << 1502 << 2121 << true;
    // For an IXO the type text decides the map before anything is read: 1.0.0 keeps the old one
    // and 1.0.1 in the next row gets the new one. The plain inverters above stay on the old map
    // even with 1.2.6, as no version has been read from them.
    QTest::newRow("IXO 1.0.0 old map") << "NO_DNS_NAME" << "1.0.0" << 1503 << 21 << true << false << "1.0.0"
                                       << "127.0.0.1" << true << 1503 << 21 << true;
    QTest::newRow("IXO 1.0.1 new map") << "NO_DNS_NAME" << "1.0.1" << 1504 << 21 << true << false << "1.0.1"
                                       << "127.0.0.1" << true << 1504 << 21 << false;
}

void TestInvButtonIdentity::identity()
{
    QFETCH(QString, dns);
    QFETCH(QString, type);
    QFETCH(int, port);
    QFETCH(int, ftpPort);
    QFETCH(bool, ixoInFile);
    QFETCH(bool, stringBox);
    QFETCH(QString, storedType);
    QFETCH(QString, address);
    QFETCH(bool, local);
    QFETCH(int, connectPort);
    QFETCH(int, connectFtpPort);
    QFETCH(bool, oldModbus);

    // The row's tag becomes the plant, so each row has its own settings and folder; "ports 0"
    // gives IDports0.
    const QString plant = QStringLiteral("ID%1").arg(QTest::currentDataTag()).remove(QLatin1Char(' '));
    // The key, the folder and the connection agree on the port.
    const QString key = keyOf(address, connectPort, plant);
    // Written before the panel exists, because SetInvInfo has no argument for the IXO flag and the
    // panel takes it from the file.
    panelrig::presetSettings(key, ixoInFile, false);

    InvButton p;
    // Stopped before the identity is set, so that no periodic work changes the state while it is
    // compared.
    panelrig::stopTimers(&p);
    p.SetInvInfo(QStringLiteral("127.0.0.1"), QStringLiteral("Roof"), dns, type, port, ftpPort, plant);
    p.setTheStoragePath(storageRoot());

    QCOMPARE(p.getIsStringBox(), stringBox);
    QCOMPARE(inside(p).theInvType(), storedType);
    QCOMPARE(p.GetRealIp(), address);
    QCOMPARE(inside(p).theInvIsLocal(), local);
    QCOMPARE(p.getThePort(), connectPort);
    QCOMPARE(p.getTheFtpPort(), connectFtpPort);
    QCOMPARE(p.title(), address + QStringLiteral(" - Roof [") + storedType + QStringLiteral("]"));
    QCOMPARE(p.GetIp(), key);
    // No separator is added, since storageRoot already ends with a slash.
    QCOMPARE(p.getTheInvFolder(), storageRoot() + key);
    QCOMPARE(p.getTheInvIsIXO(), ixoInFile);
    QCOMPARE(inside(p).theInverterHasOldModbus(), oldModbus);
    QVERIFY(inside(p).theSocket());
    // peerName gives the host name the socket was told to connect to, so this holds although
    // nothing answers.
    QCOMPARE(inside(p).theSocket()->peerName(), address);
    QVERIFY(!p.getTheEnabledButtonsFlag());
}

void TestInvButtonIdentity::settingsFileHoldsEveryKey()
{
    auto p = makePanel(closedPort(), QStringLiteral("1.2.6"), QStringLiteral("KEYS"));
    QSettings file(inside(p).theSettings()->fileName(), QSettings::IniFormat);
    const QStringList keys = file.allKeys();
    for (const char *k : {"inv/LastSync", "inv/IsExcluded", "inv/IsIXO", "inv/IsTVO", "inv/DnsName"})
        QVERIFY2(keys.contains(QLatin1String(k)), k);
    QCOMPARE(file.value(QStringLiteral("inv/DnsName")).toString(), QStringLiteral("NO_DNS_NAME"));
    QCOMPARE(file.value(QStringLiteral("inv/IsExcluded")).toBool(), false);
    // The file is named after the key, so panels that differ in address, port or plant do not
    // share settings.
    QVERIFY(inside(p).theSettings()->fileName().endsWith(QStringLiteral("/Norvel/") + p->GetIp()
                                                + QStringLiteral(".ini")));
}

void TestInvButtonIdentity::folderAndLogLines()
{
    auto p = makePanel(closedPort(), QStringLiteral("1.2.6"), QStringLiteral("FOLDER"));
    const QString folder = p->getTheInvFolder();
    QVERIFY(QDir(folder).exists());
    QVERIFY(QDir(folder + QStringLiteral("/hisram")).exists());
    // The folder and its hisram subfolder are made at once, but the log file appears only with the
    // first WriteToLog.
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 0);

    p->WriteToLog(QStringLiteral("first event"));
    p->WriteToLog(QStringLiteral("second event"));
    const QStringList lines = logLines(folder);
    QCOMPARE(lines.size(), 2);
    const QRegularExpression shape(
        QStringLiteral("^[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]?\\d \\d\\d:\\d\\d:\\d\\d \\d{4}-127\\.0\\.0\\.1: (.*)$"));
    QStringList messages;
    for (const QString &l : lines) {
        const auto m = shape.match(l);
        QVERIFY2(m.hasMatch(), qPrintable(l));
        messages << m.captured(1);
    }
    QCOMPARE(messages, (QStringList{"first event", "second event"}));
}

void TestInvButtonIdentity::repeatedLogLinesAreCoalesced()
{
    QString folder;
    {
        auto p = makePanel(closedPort(), QStringLiteral("1.2.6"), QStringLiteral("REPEAT"));
        folder = p->getTheInvFolder();
        // The first message is written as it is and the other 499 are only counted, which gives
        // two lines in place of 500.
        for (int i = 0; i < 500; ++i)
            p->WriteToLog(QStringLiteral("Error MODBUS TCP!"));
        // A different message ends the run before it and brings out its count. No message follows
        // this second run, so the log is read only after the block has destroyed the panel.
        p->WriteToLog(QStringLiteral("Try reconnect WHEN Connected."));
        p->WriteToLog(QStringLiteral("Try reconnect WHEN Connected."));
    }
    QStringList tails;
    for (const QString &l : logLines(folder))
        tails << l.section(QStringLiteral(": "), 1);
    QCOMPARE(tails, (QStringList{"Error MODBUS TCP!", "Error MODBUS TCP! (repeated 499 times)",
                                 "Try reconnect WHEN Connected.",
                                 "Try reconnect WHEN Connected. (repeated 1 times)"}));
}

void TestInvButtonIdentity::keyCannotLeaveTheStorageRoot_data()
{
    QTest::addColumn<QString>("plant");
    QTest::addColumn<QString>("dns");
    QTest::newRow("plant with parent folders") << "../../../escape" << "NO_DNS_NAME";
    QTest::newRow("plant with backslashes") << "..\\..\\escape" << "NO_DNS_NAME";
    QTest::newRow("plant with a line feed") << "two\nlines" << "NO_DNS_NAME";
}

void TestInvButtonIdentity::keyCannotLeaveTheStorageRoot()
{
    QFETCH(QString, plant);
    QFETCH(QString, dns);
    auto p = makePanel(closedPort(), QStringLiteral("1.2.6"), plant, dns);
    const QFileInfo folder(p->getTheInvFolder());
    QVERIFY(folder.isDir());
    // The folder must lie directly under the root. Had the "../" parts been followed, or a slash
    // made a subfolder, its parent would be another directory.
    QCOMPARE(folder.absoluteDir().absolutePath() + QLatin1Char('/'), storageRoot());
    const QFileInfo ini(inside(p).theSettings()->fileName());
    QVERIFY(ini.exists());
    QVERIFY2(ini.absolutePath().endsWith(QStringLiteral("/Norvel")), qPrintable(ini.absoluteFilePath()));
    p->WriteToLog(QStringLiteral("kept inside"));
    QVERIFY(QFileInfo::exists(p->getTheInvFolder() + QStringLiteral("/Inv.Log")));
    // The key still ends with the plant exactly as given, so the awkward characters are handled
    // where file and folder names are formed and not in the key itself.
    QCOMPARE(p->GetIp().right(plant.size()), plant);
}

void TestInvButtonIdentity::stringBoxLayout()
{
    auto p = makePanel(closedPort(), QStringLiteral("SB_1.0.3"), QStringLiteral("SBLAYOUT"));
    // The kind decides where the cycle starts: a string box begins at QUERY_SB, not at
    // QUERY_IDENT.
    QCOMPARE(inside(p).theQueryStatus(), int(QUERY_SB));
    const auto bars = p->findChildren<QProgressBar *>(QStringLiteral("theSBBar"));
    QCOMPARE(bars.size(), 8);
    for (int i = 0; i < 8; ++i) {
        // The bars stand 30 pixels apart from x = 105. The eighth starts at 105 + 30 * 7 = 315 and
        // is 14 wide, which still fits the panel's width of 350.
        QCOMPARE(inside(p).theSBBar()[i]->geometry(), QRect(105 + 30 * i, 40, 14, 80));
        QCOMPARE(inside(p).theSBBar()[i]->orientation(), Qt::Vertical);
        // 28 wide (of the 30 between bars), so that "12.5A" is shown whole
        QCOMPARE(inside(p).theSBLabel()[i]->geometry(), QRect(101 + 30 * i, 122, 28, 14));
        QCOMPARE(inside(p).theSBLabel()[i]->text(), QStringLiteral("----"));
    }
    // isHidden is true only for a widget hidden on its own account, so unlike a test for not
    // visible it does not pass just because the parent is not shown.
    for (QWidget *w : std::initializer_list<QWidget *>{inside(p).thePowerBar(), inside(p).theInstantPower(),
                                                      inside(p).theGraphsButton(), inside(p).ButtonMeasures(),
                                                      inside(p).Nominal()})
        QVERIFY(w->isHidden());
    QVERIFY(!inside(p).ButtonExclude()->isEnabled());
    QCOMPARE(inside(p).Disconnected_Label()->geometry(), QRect(160, 140, 160, 24));
    QCOMPARE(inside(p).theValueOfBar()->text(), QStringLiteral("String Box"));
    QVERIFY(sameImage(inside(p).theIcon(), ":/StringBox_01.png"));

    // Shows the panel. The bars are counted again because showing it must not lay out a second set
    // of eight.
    p->Palesati();
    QCOMPARE(p->findChildren<QProgressBar *>(QStringLiteral("theSBBar")).size(), 8);
    QVERIFY(p->isVisible());
}

void TestInvButtonIdentity::exclusionSurvivesRecreation()
{
    // Taken once for both panels: the port is part of the key, so another port would lead the
    // second panel to another settings file.
    const quint16 port = closedPort();
    {
        auto p = makePanel(port, QStringLiteral("1.2.6"), QStringLiteral("EXCL"));
        QCOMPARE(inside(p).ButtonExclude()->text(), QStringLiteral("E"));
        inside(p).theSettings()->write("/inv/IsExcluded", true);
        // Puts the flag on disk before the first panel goes and the second one reads it.
        inside(p).theSettings()->sync();
    }
    auto again = makePanel(port, QStringLiteral("1.2.6"), QStringLiteral("EXCL"));
    QVERIFY(inside(again).theInvIsExcluded());
    // The button's letter follows the flag: E while the equipment is included, R once it is
    // excluded.
    QCOMPARE(inside(again).ButtonExclude()->text(), QStringLiteral("R"));
    QVERIFY(inside(again).theSocket()); // an excluded equipment still connects
}

void TestInvButtonIdentity::kindFlagsCanBeUndone()
{
    // An address re-added as a plain inverter after it was an IXO or a TVO
    // unit keeps nothing of the old kind.
    const quint16 port = closedPort();
    const QString key = keyOf(QStringLiteral("127.0.0.1"), port, QStringLiteral("UNDO"));
    panelrig::presetSettings(key, true, true);
    auto p = makePanel(port, QStringLiteral("1.2.6"), QStringLiteral("UNDO"));
    QVERIFY(p->getTheInvIsIXO());
    // With the IXO flag the type text 1.2.6 is enough to select the new map, although no version
    // has been read.
    QVERIFY(!inside(p).theInverterHasOldModbus());
    // When both flags are set, the TVO one decides where the cycle starts, while the icon checked
    // next is the IXO one.
    QCOMPARE(inside(p).theQueryStatus(), int(QUERY_TVO_ALARMS));
    QVERIFY(sameImage(inside(p).theIcon(), ":/IXO.png"));

    // Clearing the flags must also take back what followed from them: the register map, the icon
    // and the first query.
    p->setTheInvIsIXO(false);
    p->setTheInvIsTVO(false);
    QVERIFY(!p->getTheInvIsIXO());
    QVERIFY(!p->getTheInvIsTVO());
    QVERIFY(inside(p).theInverterHasOldModbus()); // no version read yet: the old map again
    QVERIFY(sameImage(inside(p).theIcon(), ":/centr.png"));
    QCOMPARE(inside(p).theQueryStatus(), int(QUERY_IDENT));
    QVERIFY(!inside(p).theIcon()->isHidden());

    // The file must lose the flags as well, or the next panel with this key would come up as the
    // old kind again.
    QSettings file(inside(p).theSettings()->fileName(), QSettings::IniFormat);
    QCOMPARE(file.value(QStringLiteral("inv/IsIXO")).toBool(), false);
    QCOMPARE(file.value(QStringLiteral("inv/IsTVO")).toBool(), false);
}

void TestInvButtonIdentity::portSettersRaiseChangeOnce()
{
    InvButton p;
    // Setting 502 and 21 on a new panel must not count as a change; moving on to 1502 and 2121
    // must.
    p.setThePort(502);
    p.setTheFtpPort(21);
    QVERIFY(!p.theInvWantsToChangeTcpPort());
    QVERIFY(!p.theInvWantsToChangeFtpPort());
    p.setThePort(1502);
    p.setTheFtpPort(2121);
    // Asking also clears the flag, which is why each question is put twice: the first answer is
    // true and the second false. A caller has to act on the first answer, as it will not be
    // repeated.
    QVERIFY(p.theInvWantsToChangeTcpPort());
    QVERIFY(!p.theInvWantsToChangeTcpPort());
    QVERIFY(p.theInvWantsToChangeFtpPort());
    QVERIFY(!p.theInvWantsToChangeFtpPort());
}

void TestInvButtonIdentity::lastSyncIsWrittenAtOnce()
{
    auto p = makePanel(closedPort(), QStringLiteral("1.2.6"), QStringLiteral("SYNC"));
    p->setTheLastSync(QStringLiteral("2024-03-05"));
    QSettings file(inside(p).theSettings()->fileName(), QSettings::IniFormat);
    QCOMPARE(file.value(QStringLiteral("inv/LastSync")).toString(), QStringLiteral("2024-03-05"));
    QCOMPARE(p->getTheLastSync(), QStringLiteral("2024-03-05"));
}

KDC_TEST_MAIN(TestInvButtonIdentity)
#include "tst_invbutton_identity.moc"

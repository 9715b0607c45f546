// The application settings as the main window reads and merges them.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTextStream>

#include "maindialogaccess.h"
#include "plant/appsettings.h"
#include "plant/equipmentregistry.h"
#include "plant/maindialog.h"
#include "plant/netinterfaces.h"
#include "testmain.h"

namespace {

// Runs the main window and its settings class against real INI files, then compares what they
// leave on disk or hold in memory with fixed texts. Each case first takes a new application name,
// which picks the file, then fills that file if it needs one, and builds the reading object last,
// because the values are read at construction. Helpers outside the classes under test write and
// read the file, so a mistake in the classes cannot hide itself. The counter is shared by all
// cases and data rows of the process.
int appCounter = 0;

// Gives every case a settings file of its own: the main window names the file
// after the application name it finds at construction.
QString freshAppName()
{
    // The counter goes up before it is used, so the first case gets tst_appsettings_1. Every data
    // row calls this again, and no row meets a file that an earlier row of the same run has
    // changed.
    const QString name = QStringLiteral("tst_appsettings_%1").arg(++appCounter);
    QCoreApplication::setApplicationName(name);
    return name;
}

QString fileText(const QString &path)
{
    QFile f(path);
    // An unreadable file gives an empty text, which then fails the comparison in the test that
    // asked for it. Text mode turns CRLF into a plain line feed, so the expected texts can use \n
    // on every platform.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    return QString::fromUtf8(f.readAll());
}

void writeFile(const QString &path, const QByteArray &text)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The QFile destructor flushes and closes on return, so the bytes are on disk before the
    // caller opens the settings.
    f.write(text);
}

// Seeds the six lists of the file before the main window reads it.
void seedRegistry(const QString &app, const QStringList &texts)
{
    QSettings s(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Norvel"), app);
    // Position in texts is the list number, so callers must keep the enum's order. A shorter list
    // leaves the remaining keys out of the file, and an empty one seeds nothing.
    for (int l = 0; l < texts.size(); ++l)
        s.setValue(QLatin1String(EquipmentRegistry::settingsKey(EquipmentRegistry::List(l))), texts.at(l));
}

// Reads all six lists, a missing key giving an empty text. QSettings returns unquoted comma text
// as a string list, and toString() on a list of several entries is empty, so a match also shows
// that the text was stored as one quoted value.
QStringList storedTexts(const QString &app)
{
    QSettings s(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Norvel"), app);
    QStringList texts;
    for (int l = 0; l < EquipmentRegistry::ListCount; ++l)
        texts << s.value(QLatin1String(EquipmentRegistry::settingsKey(EquipmentRegistry::List(l)))).toString();
    return texts;
}

// One device of the current plant, with one member for each of the window's six parallel lists.
// The data rows fill it by position, so reordering the members would silently change what they
// mean.
struct CurrentEntry
{
    QString key, name, dnsName, version;
    int port, ftpPort;
};

} // namespace

// Lets QTest carry the list as a column type. The macro has to stand at global scope, after the
// anonymous namespace is closed.
Q_DECLARE_METATYPE(QList<CurrentEntry>)

class TestAppSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // With no network interfaces reported, the results do not depend on the machine. The empty
        // ChosenInterface expected on a first start relies on this being set before any window is
        // built.
        NetInterfaces::setProvider([] { return QList<NetInterface>(); });
    }

    // Values the file already holds, written again as a start writes them,
    // leave the file as it is (a comment in it stays); a changed value, or a
    // list held without quotes, rewrites it.
    void unchangedValuesRewriteNoFile_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("interface");
        QTest::addColumn<bool>("rewritten");
        // The quotes matter: they make the comma text one string for QSettings, while without them
        // it is read as a list. The last row has the same entries unquoted and must therefore be
        // rewritten.
        const QByteArray quoted = "[app]\nChosenInterface=eth0\nFirstUse=false\nPlantList=\"LOCAL,P1,\"\n";
        QTest::newRow("same values") << quoted << "eth0" << false;
        QTest::newRow("interface changed") << quoted << "eth1" << true;
        QTest::newRow("list without quotes")
            << QByteArray("[app]\nChosenInterface=eth0\nFirstUse=false\nPlantList=LOCAL,P1,\n") << "eth0" << true;
    }
    void unchangedValuesRewriteNoFile()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, interface);
        QFETCH(bool, rewritten);
        const QString app = freshAppName();
        QString path;
        {
            // Asks QSettings for the platform's path. Nothing is set, and the object is gone
            // before the file is written by hand.
            QSettings s(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Norvel"), app);
            path = s.fileName();
        }
        // QFile does not create missing folders, so the path must exist before writeFile() opens
        // the file.
        QDir().mkpath(QFileInfo(path).absolutePath());
        // QSettings does not keep comment lines when it writes an INI file, so this line survives
        // only if nothing was rewritten.
        writeFile(path, file + "; left by the test\n");
        {
            AppSettings settings(app);
            // P1 is already stored, so the merge adds no second one, and the empty piece after the
            // last comma is not returned as a plant.
            QCOMPARE(settings.mergeList(QStringLiteral("/app/PlantList"), {QStringLiteral("P1")}),
                     QStringList({QStringLiteral("LOCAL"), QStringLiteral("P1")}));
            settings.setText(QStringLiteral("/app/ChosenInterface"), interface);
            settings.setBool(QStringLiteral("/app/FirstUse"), false);
            settings.raw().sync();
        }
        QCOMPARE(!fileText(path).contains(QLatin1String("; left by the test")), rewritten);
        QSettings back(path, QSettings::IniFormat);
        QCOMPARE(back.value("app/ChosenInterface").toString(), interface);
        // Works for both forms: a quoted value becomes a list of one entry, which join() leaves
        // unchanged, and an unquoted one is put together again with its commas.
        QCOMPARE(back.value("app/PlantList").toStringList().join(','), QStringLiteral("LOCAL,P1,"));
    }

    void firstStartWritesEveryKey()
    {
        const QString app = freshAppName();
        MainDialog w;
        MainDialogTestAccess a{w};
        // No event loop runs between construction and this read, so the constructor itself must
        // have brought the values to disk. The keys come in sorted order, and the backslash is how
        // the INI format writes the slash of a subgroup.
        QCOMPARE(fileText(a.settings().fileName()),
                 QStringLiteral("[app]\n"
                                "ChosenInterface=\n"
                                "Inverters\\InvList=\n"
                                "Inverters\\InvListDnsNames=\n"
                                "Inverters\\InvListFtpPorts=\n"
                                "Inverters\\InvListNames=\n"
                                "Inverters\\InvListPorts=\n"
                                "Inverters\\InvListVers=\n"
                                "PlantList=LOCAL\n"
                                "ProbeIp=\n"
                                "ProbeProbe=0\n"
                                "Version=1.2.2\n"));
        QCOMPARE(a.plantList(), QStringList{"LOCAL"});
        // The stored version is the one found before the start wrote its own: a file without the
        // key counts as 1.1.0, although it now holds 1.2.2.
        QCOMPARE(a.storedVersion(), QStringLiteral("1.1.0"));
        QVERIFY(a.settings().fileName().endsWith(QStringLiteral("/Norvel/") + app + QStringLiteral(".ini")));
        QCOMPARE(a.settingsFolder() + app + QStringLiteral(".ini"), a.settings().fileName());
    }

    void storedValuesAreRead_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("storedVersion");
        QTest::addColumn<QStringList>("plants");
        QTest::addColumn<QString>("probeIp");
        QTest::addColumn<int>("probe");
        QTest::newRow("older version")
            << QByteArray("[app]\nVersion=1.0.7\nPlantList=LOCAL,North,\nProbeIp=127.0.0.2-502-LOCAL\nProbeProbe=3\n")
            << "1.0.7" << QStringList{"LOCAL", "North"} << "127.0.0.2-502-LOCAL" << 3;
        // A stored list without LOCAL is taken as it is. LOCAL is only the default when the key is
        // missing, as in the last row.
        QTest::newRow("current version") << QByteArray("[app]\nVersion=1.2.2\nPlantList=\"North,\"\n") << "1.2.2"
                                         << QStringList{"North"} << "" << 0;
        QTest::newRow("empty plant names dropped") << QByteArray("[app]\nVersion=9\nPlantList=\",North,,\"\n") << "9"
                                                   << QStringList{"North"} << "" << 0;
        // Text that is no number reads as 0, and the keys missing from this file fall back to
        // their defaults.
        QTest::newRow("bad probe number") << QByteArray("[app]\nProbeProbe=two\n") << "1.1.0"
                                          << QStringList{"LOCAL"} << "" << 0;
    }
    void storedValuesAreRead()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, storedVersion);
        QFETCH(QStringList, plants);
        QFETCH(QString, probeIp);
        QFETCH(int, probe);
        const QString app = freshAppName();
        const QString path = AppSettings(app).fileName();
        writeFile(path, file);

        MainDialog w;
        MainDialogTestAccess a{w};
        QCOMPARE(a.storedVersion(), storedVersion);
        QCOMPARE(a.plantList(), plants);
        QCOMPARE(a.probeIp(), probeIp);
        QCOMPARE(a.probeProbe(), probe);
        QSettings s(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Norvel"), app);
        // The start writes its own version whatever was there, even over the higher looking 9.
        QCOMPARE(s.value("/app/Version").toString(), QStringLiteral("1.2.2"));
        QCOMPARE(s.value("/app/ProbeProbe").toInt(), probe);
    }

    // The registry merge of the current plant's equipment into the stored lists.
    void saveInvList_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QList<CurrentEntry>>("current");
        QTest::addColumn<QStringList>("expected");

        const QStringList twoPlants{"127.0.0.5-502-North,127.0.0.2-502-LOCAL,127.0.0.6-502-North,",
                                    "N1,L1,N2,",
                                    "NO_DNS_NAME,NO_DNS_NAME,NO_DNS_NAME,",
                                    "1.0.0,1.2.0,SB_1.0.3,",
                                    "502,502,1502,",
                                    "21,21,2121,"};
        QTest::newRow("new key goes to the end")
            << twoPlants << QList<CurrentEntry>{{"127.0.0.3-502-LOCAL", "L2", "NO_DNS_NAME", "---", 502, 21}}
            << QStringList{twoPlants.at(0) + "127.0.0.3-502-LOCAL,", twoPlants.at(1) + "L2,",
                           twoPlants.at(2) + "NO_DNS_NAME,", twoPlants.at(3) + "---,", twoPlants.at(4) + "502,",
                           twoPlants.at(5) + "21,"};
        // Only the key decides. The new name and the ports 503 and 22 do not replace the stored
        // ones.
        QTest::newRow("known key with a new name appends nothing")
            << twoPlants << QList<CurrentEntry>{{"127.0.0.2-502-LOCAL", "Renamed", "NO_DNS_NAME", "1.2.0", 503, 22}}
            << twoPlants;
        // The first entry wins, so name A is stored and B is dropped.
        QTest::newRow("key twice in the current plant is stored once")
            << QStringList() << QList<CurrentEntry>{{"127.0.0.3-502-LOCAL", "A", "NO_DNS_NAME", "---", 502, 21},
                                                   {"127.0.0.3-502-LOCAL", "B", "NO_DNS_NAME", "---", 502, 21}}
            << QStringList{"127.0.0.3-502-LOCAL,", "A,", "NO_DNS_NAME,", "---,", "502,", "21,"};
        QTest::newRow("nothing current rewrites with trailing commas")
            << QStringList{"127.0.0.2-502-LOCAL", "L1", "NO_DNS_NAME", "1.2.0", "502", "21"}
            << QList<CurrentEntry>()
            << QStringList{"127.0.0.2-502-LOCAL,", "L1,", "NO_DNS_NAME,", "1.2.0,", "502,", "21,"};
        // The two stored keys set the length before the new device is added. The names are one
        // short and get an empty entry, giving L1,,L2, while the third version, x, has no key and
        // is cut off.
        QTest::newRow("unequal stored lengths come out aligned")
            << QStringList{"127.0.0.2-502-LOCAL,127.0.0.5-502-North,", "L1,", "NO_DNS_NAME,NO_DNS_NAME,",
                           "1.2.0,1.0.0,x,", "502,502,", "21,21,"}
            << QList<CurrentEntry>{{"127.0.0.3-502-LOCAL", "L2", "NO_DNS_NAME", "---", 502, 21}}
            << QStringList{"127.0.0.2-502-LOCAL,127.0.0.5-502-North,127.0.0.3-502-LOCAL,", "L1,,L2,",
                           "NO_DNS_NAME,NO_DNS_NAME,NO_DNS_NAME,", "1.2.0,1.0.0,---,", "502,502,502,",
                           "21,21,21,"};
        // A comma inside a value is written as %2C, otherwise "Roof, east" would split into two
        // entries and shift every later name against its key.
        QTest::newRow("comma in a discovered name")
            << QStringList() << QList<CurrentEntry>{{"127.0.0.3-502-LOCAL", "Roof, east", "NO_DNS_NAME", "1,2", 502, 21}}
            << QStringList{"127.0.0.3-502-LOCAL,", "Roof%2C east,", "NO_DNS_NAME,", "1%2C2,", "502,", "21,"};
    }
    void saveInvList()
    {
        QFETCH(QStringList, stored);
        QFETCH(QList<CurrentEntry>, current);
        QFETCH(QStringList, expected);
        const QString app = freshAppName();
        seedRegistry(app, stored);

        MainDialog w;
        MainDialogTestAccess a{w};
        // Each device adds one entry to all six lists, since an index must mean the same device in
        // each.
        for (const CurrentEntry &e : current) {
            a.invKeys() << e.key;
            a.invNames() << e.name;
            a.invDnsNames() << e.dnsName;
            a.invVersions() << e.version;
            a.invPorts() << e.port;
            a.invFtpPorts() << e.ftpPort;
        }
        w.SaveInvList();
        QCOMPARE(storedTexts(app), expected);
        // The window's own copy of the keys must follow the file, not keep the state read at
        // construction.
        QCOMPARE(a.storedKeys(), ListText::parse(expected.value(0)));
    }
};

KDC_TEST_MAIN(TestAppSettings)
#include "tst_appsettings.moc"

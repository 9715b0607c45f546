// The list text of the registry and the locked read-modify-write of the six lists.

#include <QFile>
#include <QSettings>

#include "plant/appsettings.h"
#include "plant/equipmentkey.h"
#include "plant/equipmentregistry.h"
#include "testmain.h"

namespace {

// Checks, with data tables and with real settings files, that six parallel comma-ended texts can
// be parsed, joined and stored without one list shifting against the others. The table tests call
// ListText, EquipmentRegistry and EquipmentKey directly. The storage tests change the registry
// inside an updateRegistry callback and then read it through a newly built AppSettings, so what
// they compare has been through the stored texts. They depend on init() for a settings name of
// their own, and on this helper for entries that differ only in the arguments passed.
RegistryEntry entry(const QString &key, const QString &name, const QString &version = QStringLiteral("1.2.0"),
                    const QString &port = QStringLiteral("502"))
{
    RegistryEntry e;
    e.key = key;
    e.name = name;
    e.dnsName = QStringLiteral("NO_DNS_NAME");
    e.version = version;
    e.port = port;
    e.ftpPort = QStringLiteral("21");
    return e;
}

// Walks the List values as numbers from 0 up to ListCount, so the enumerators must stay contiguous
// and start at 0.
QStringList listKeys()
{
    QStringList keys;
    for (int l = 0; l < EquipmentRegistry::ListCount; ++l)
        keys << QLatin1String(EquipmentRegistry::settingsKey(EquipmentRegistry::List(l)));
    return keys;
}

// Every one of the six stored lists read back with the same length.
void verifyAligned(AppSettings &s, int expected)
{
    // A failing QCOMPARE returns from this helper only: the failure is recorded, but the calling
    // test goes on with its next line.
    for (const QString &key : listKeys())
        QCOMPARE(ListText::parse(s.listText(key)).size(), expected);
}

// Lives outside the test object and only counts up, so no settings name comes twice in one run.
int appCounter = 0;

} // namespace

class TestRegistry : public QObject
{
    Q_OBJECT

    QString appName;

private slots:
    // Qt Test calls init() before each test function and again before each data row, so every row
    // starts on a settings name no earlier row has written to: tst_registry_1, tst_registry_2 and
    // so on.
    void init() { appName = QStringLiteral("tst_registry_%1").arg(++appCounter); }

    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("empty") << QString() << QStringList();
        // The comma ends an item rather than separating two, so the text after the last comma adds
        // no third, empty item.
        QTest::newRow("trailing comma") << "a,b," << QStringList{"a", "b"};
        QTest::newRow("no trailing comma") << "a,b" << QStringList{"a", "b"};
        QTest::newRow("one plant") << "LOCAL" << QStringList{"LOCAL"};
        QTest::newRow("empty item keeps its place") << "a,,b," << QStringList{"a", "", "b"};
        QTest::newRow("leading empty item") << ",b," << QStringList{"", "b"};
        // One comma is one empty item, while the empty text above is no item at all. The two must
        // stay distinct, or a single equipment with an empty name would lose its place.
        QTest::newRow("single empty item") << "," << QStringList{""};
        // The text has to be split before the escapes are decoded; decoding first would give
        // "x,y,z," and three items.
        QTest::newRow("escaped comma") << "x%2Cy,z," << QStringList{"x,y", "z"};
        QTest::newRow("escaped comma lower case") << "x%2cy," << QStringList{"x,y"};
        QTest::newRow("escaped percent") << "50%25," << QStringList{"50%"};
        // A percent sign that does not begin a complete escape is kept as it stands.
        QTest::newRow("stray percent of an older file") << "50%,7%2," << QStringList{"50%", "7%2"};
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, items);
        QCOMPARE(ListText::parse(text), items);
    }

    void join_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << QStringList() << QString();
        QTest::newRow("one plant") << QStringList{"LOCAL"} << "LOCAL,";
        QTest::newRow("two") << QStringList{"LOCAL", "North"} << "LOCAL,North,";
        QTest::newRow("comma in a name") << QStringList{"Roof, east", "b"} << "Roof%2C east,b,";
        // The percent sign has to be escaped before the comma. The other way round, "5%,6" would
        // first become "5%%2C6" and then "5%25%252C6", which no longer reads back as the same
        // item.
        QTest::newRow("percent and comma") << QStringList{"5%,6"} << "5%25%2C6,";
        QTest::newRow("empty item") << QStringList{"a", "", "c"} << "a,,c,";
        QTest::newRow("only an empty item") << QStringList{""} << ",";
    }
    void join()
    {
        QFETCH(QStringList, items);
        QFETCH(QString, text);
        QCOMPARE(ListText::join(items), text);
        // The same row also runs backwards, so what join() writes is proved to be what parse()
        // reads.
        QCOMPARE(ListText::parse(text), items);
    }

    // Lists of unequal stored length come out aligned on the key list.
    void unequalLengths_data()
    {
        // The texts stand in the order of the List values: keys first, names second, ports fifth.
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("ports");
        // Three keys but two names: the missing third name is filled with an empty text.
        QTest::newRow("names short") << QStringList{"a-502-P,b-502-P,c-502-P,", "A,B,", "", "", "1,2,3,", ""}
                                     << QStringList{"A", "B", ""} << QStringList{"1", "2", "3"};
        // One key but three names: B and C have no key to belong to and are dropped.
        QTest::newRow("names long") << QStringList{"a-502-P,", "A,B,C,", "", "", "1,2,", ""}
                                    << QStringList{"A"} << QStringList{"1"};
        QTest::newRow("no keys") << QStringList{"", "A,B,", "", "", "1,", ""} << QStringList() << QStringList();
        // Lists absent from the end count as empty ones, so the single key still gets an empty
        // name and port.
        QTest::newRow("fewer than six texts") << QStringList{"a-502-P,"} << QStringList{""} << QStringList{""};
    }
    void unequalLengths()
    {
        QFETCH(QStringList, texts);
        QFETCH(QStringList, names);
        QFETCH(QStringList, ports);
        const EquipmentRegistry r = EquipmentRegistry::fromListTexts(texts);
        QCOMPARE(r.column(EquipmentRegistry::Names), names);
        QCOMPARE(r.column(EquipmentRegistry::Ports), ports);
        // Writing back gives all six texts the length of the key list, even where the input text
        // was empty.
        const QStringList out = r.toListTexts();
        QCOMPARE(out.size(), int(EquipmentRegistry::ListCount));
        for (const QString &t : out)
            QCOMPARE(ListText::parse(t).size(), names.size());
    }

    // Texts from equipment replies and typed names reach the file as they come
    // and must not shift one list against the others.
    void awkwardItemsStayAligned_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("version");
        QTest::newRow("comma in name") << "Roof, east" << "1.2.0";
        QTest::newRow("empty name") << "" << "1.2.0";
        QTest::newRow("empty version") << "Inv" << "";
        QTest::newRow("commas everywhere") << ",,," << "a,b";
        QTest::newRow("percent texts") << "%2C" << "%";
    }
    void awkwardItemsStayAligned()
    {
        QFETCH(QString, name);
        QFETCH(QString, version);
        {
            // The inner block ends this instance before the next one is built, so the checks do
            // not read the object that made the change.
            AppSettings s(appName);
            s.updateRegistry([&](EquipmentRegistry &r) {
                r.merge(entry("127.0.0.2-502-LOCAL", name, version));
                r.merge(entry("127.0.0.3-502-LOCAL", "after", "1.0.0", "503"));
                return true;
            });
        }
        AppSettings s(appName);
        verifyAligned(s, 2);
        const EquipmentRegistry r = s.registry();
        QCOMPARE(r.at(0).name, name);
        QCOMPARE(r.at(0).version, version);
        // The second entry shows a shift. If "Roof, east" were stored unescaped it would read as
        // two names and "after" would move to place 2; if an empty name were dropped, "after"
        // would move to place 0.
        QCOMPARE(r.at(1).key, QStringLiteral("127.0.0.3-502-LOCAL"));
        QCOMPARE(r.at(1).name, QStringLiteral("after"));
        QCOMPARE(r.at(1).portNumber(), 503);
    }

    // A list written by hand without quotes reads as a list of texts; it must
    // not read as empty and wipe the registry at the next write.
    void unquotedListValue()
    {
        AppSettings probe(appName);
        const QString file = probe.fileName();
        {
            // The block closes the file, which flushes it, before the AppSettings below reads it.
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // QSettings reads an INI value with unquoted commas as a string list, and
            // QVariant::toString() gives an empty text for a list of several items.
            f.write("[app]\n"
                    "Inverters\\InvList=127.0.0.2-502-LOCAL,127.0.0.3-502-North,\n"
                    "Inverters\\InvListNames=One,Two,\n"
                    "Inverters\\InvListDnsNames=NO_DNS_NAME,NO_DNS_NAME,\n"
                    "Inverters\\InvListVers=1.2.0,SB_1.0.3,\n"
                    "Inverters\\InvListPorts=502,502,\n"
                    "Inverters\\InvListFtpPorts=21,21,\n");
        }
        AppSettings s(appName);
        // The extra parentheses keep the macro from taking the comma inside the braces as an
        // argument separator.
        QCOMPARE(s.registry().column(EquipmentRegistry::Names), (QStringList{"One", "Two"}));
        s.updateRegistry([](EquipmentRegistry &r) { return r.merge(entry("127.0.0.4-502-LOCAL", "Three")); });
        AppSettings again(appName);
        QCOMPARE(again.registry().column(EquipmentRegistry::Keys),
                 (QStringList{"127.0.0.2-502-LOCAL", "127.0.0.3-502-North", "127.0.0.4-502-LOCAL"}));
        QCOMPARE(again.registry().at(1).version, QStringLiteral("SB_1.0.3"));
    }

    // Two instances on one file, each adding its own equipment: both entries stay.
    void twoInstancesAdd()
    {
        AppSettings a(appName);
        AppSettings b(appName);
        // Both instances read the still empty registry before either one writes. If b later wrote
        // from this early reading, the entry added by a would be lost.
        a.registry();
        b.registry();
        a.updateRegistry([](EquipmentRegistry &r) { return r.merge(entry("127.0.0.2-502-LOCAL", "A")); });
        b.updateRegistry([](EquipmentRegistry &r) { return r.merge(entry("127.0.0.3-502-North", "B")); });
        AppSettings c(appName);
        QCOMPARE(c.registry().column(EquipmentRegistry::Keys),
                 (QStringList{"127.0.0.2-502-LOCAL", "127.0.0.3-502-North"}));
        verifyAligned(c, 2);
    }

    // Another program instance (another process) rewrote the file after this
    // one read it: the next change starts from the file, not from the stale copy.
    void otherProcessWroteMeanwhile()
    {
        AppSettings a(appName);
        a.updateRegistry([](EquipmentRegistry &r) { return r.merge(entry("127.0.0.2-502-LOCAL", "A")); });
        {
            QFile f(a.fileName());
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("[app]\n"
                    "Inverters\\InvList=\"127.0.0.2-502-LOCAL,127.0.0.9-502-LOCAL,\"\n"
                    "Inverters\\InvListNames=\"A,Other,\"\n"
                    "Inverters\\InvListDnsNames=\"NO_DNS_NAME,NO_DNS_NAME,\"\n"
                    "Inverters\\InvListVers=\"1.2.0,1.2.0,\"\n"
                    "Inverters\\InvListPorts=\"502,502,\"\n"
                    "Inverters\\InvListFtpPorts=\"21,21,\"\n"
                    "Version=1.2.2\n");
        }
        // The file now holds .2 and .9, while this instance last wrote only .2. Starting from the
        // file, the merge puts .3 behind them; starting from the old copy, it would erase .9.
        a.updateRegistry([](EquipmentRegistry &r) { return r.merge(entry("127.0.0.3-502-LOCAL", "B")); });
        AppSettings c(appName);
        QCOMPARE(c.registry().column(EquipmentRegistry::Keys),
                 (QStringList{"127.0.0.2-502-LOCAL", "127.0.0.9-502-LOCAL", "127.0.0.3-502-LOCAL"}));
        QCOMPARE(c.registry().column(EquipmentRegistry::Names), (QStringList{"A", "Other", "B"}));
    }

    // append() accepts a key that is already there, and occurrences are counted from 0: "k" stands
    // at places 0 and 2, so occurrence 1 is place 2 and occurrence 2 gives -1.
    void occurrence()
    {
        EquipmentRegistry r;
        r.append(entry("k", "first"));
        r.append(entry("x", "other"));
        r.append(entry("k", "second"));
        QCOMPARE(r.indexOfOccurrence("k", 0), 0);
        QCOMPARE(r.indexOfOccurrence("k", 1), 2);
        QCOMPARE(r.indexOfOccurrence("k", 2), -1);
        QCOMPARE(r.indexOf("missing"), -1);
    }

    void key_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("dnsName");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("plant");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("addressPart");
        QTest::addColumn<int>("portPart");
        // NO_DNS_NAME marks equipment without a DNS name, so the key is built from the address;
        // with any other name in this table, the name takes the place of the address.
        QTest::newRow("by address") << "127.0.0.2" << "NO_DNS_NAME" << 502 << "LOCAL" << "127.0.0.2-502-LOCAL"
                                    << "127.0.0.2" << 502;
        QTest::newRow("by DNS name") << "127.0.0.2" << "inv.kalmo.example" << 1502 << "North"
                                     << "inv.kalmo.example-1502-North" << "inv.kalmo.example" << 1502;
        // addressPart() and portPart() cut at the first minus signs. From "roof-east-502-North"
        // they take "roof" and "east", and "east" is no number, so the port is 0.
        QTest::newRow("DNS name with minus") << "127.0.0.2" << "roof-east" << 502 << "North"
                                             << "roof-east-502-North" << "roof" << 0;
    }
    void key()
    {
        QFETCH(QString, address);
        QFETCH(QString, dnsName);
        QFETCH(int, port);
        QFETCH(QString, plant);
        QFETCH(QString, key);
        QFETCH(QString, addressPart);
        QFETCH(int, portPart);
        QCOMPARE(EquipmentKey::make(address, dnsName, port, plant), key);
        QCOMPARE(EquipmentKey::addressPart(key), addressPart);
        QCOMPARE(EquipmentKey::portPart(key), portPart);
        // Membership is still found for the DNS name with a minus, where the two part functions
        // above are misled.
        QVERIFY(EquipmentKey::belongsTo(key, plant));
    }

    // Knowing the plant lets the port be found from the end of the key: without "-North",
    // "roof-east-503-North" leaves 503 behind the last minus. A result of 0 means that no port was
    // found.
    void portOfPlantKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("plant");
        QTest::addColumn<int>("port");
        QTest::newRow("by address") << "127.0.0.2-1502-LOCAL" << "LOCAL" << 1502;
        QTest::newRow("DNS name with minus") << "roof-east-503-North" << "North" << 503;
        // The plant has to be matched as a whole; cutting at the last minus would leave "A" where
        // the port is expected.
        QTest::newRow("plant with minus") << "127.0.0.2-502-A-B" << "A-B" << 502;
        QTest::newRow("no number") << "127.0.0.2-abc-LOCAL" << "LOCAL" << 0;
        QTest::newRow("other plant") << "127.0.0.2-502-LOCAL" << "North" << 0;
        QTest::newRow("no port part") << "LOCAL" << "LOCAL" << 0;
    }
    void portOfPlantKey()
    {
        QFETCH(QString, key);
        QFETCH(QString, plant);
        QFETCH(int, port);
        QCOMPARE(EquipmentKey::portOfPlantKey(key, plant), port);
    }

    void plantMembership_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("plant");
        QTest::addColumn<bool>("member");
        QTest::newRow("own plant") << "127.0.0.5-502-LOCAL" << "LOCAL" << true;
        QTest::newRow("ending of another plant") << "127.0.0.6-502-CAL" << "LOCAL" << false;
        // "LOCAL" ends in "CAL", so comparing endings alone would match; the minus before the
        // plant has to match too.
        QTest::newRow("plant that is an ending") << "127.0.0.5-502-LOCAL" << "CAL" << false;
        QTest::newRow("case matters") << "127.0.0.5-502-local" << "LOCAL" << false;
        // An empty plant owns no key, although every text ends with an empty one.
        QTest::newRow("empty plant") << "127.0.0.5-502-LOCAL" << "" << false;
        QTest::newRow("plant holding minus") << "127.0.0.5-502-A-B" << "A-B" << true;
    }
    void plantMembership()
    {
        QFETCH(QString, key);
        QFETCH(QString, plant);
        QFETCH(bool, member);
        QCOMPARE(EquipmentKey::belongsTo(key, plant), member);
    }
};

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// here, after the class.
KDC_GUILESS_TEST_MAIN(TestRegistry)
#include "tst_registry.moc"

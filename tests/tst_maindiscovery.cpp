// What the main window makes of discovery replies: new equipment, renames,
// the factory address and replies that do not come from the address they name.

#include "discoveryreply.h"
#include "invbuttonaccess.h"
#include "plant/equipmentregistry.h"
#include "plantfixture.h"
#include "testmain.h"

namespace {

} // namespace

// Hands made-up discovery datagrams straight to processTheDatagram() with the sender address as a
// parameter, so no real network traffic is needed. The checks then read three places that must
// agree: the panels, the key and port vectors that run parallel to them, and the stored registry.
class TestMainDiscovery : public QObject
{
    Q_OBJECT

    PlantWindow win;

private slots:
    // Qt Test calls this before each data row, not just once per test function. newEquipment()
    // depends on that: it expects exactly one key, so panels from an earlier row must be gone.
    void init() { win.open(); }

    void cleanup() { win.close(); }

    void newEquipment_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("key"); // empty: nothing added
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("stringBox");
        QTest::addColumn<bool>("ixo");
        QTest::addColumn<bool>("unconfigured");

        QTest::newRow("inverter") << makeDiscoveryReply("1.3.4", "127.0.0.5", "Roof") << "127.0.0.5"
                                  << "127.0.0.5-502-LOCAL" << "Roof" << false << false << false;
        // The last argument, type 3, is the only difference from the row above, and it alone turns
        // the IXO flag on.
        QTest::newRow("IXO line") << makeDiscoveryReply("1.3.4", "127.0.0.5", "Roof", 3) << "127.0.0.5"
                                  << "127.0.0.5-502-LOCAL" << "Roof" << false << true << false;
        // A version text that starts with SB_ makes the panel a string box. It then counts as IXO
        // too, although no type 3 is given.
        QTest::newRow("string box") << makeDiscoveryReply("SB_1.0.3", "127.0.0.6", "Strings") << "127.0.0.6"
                                    << "127.0.0.6-502-LOCAL" << "Strings" << true << true << false;
        QTest::newRow("no name") << makeDiscoveryReply("1.3.4", "127.0.0.7", "") << "127.0.0.7"
                                 << "127.0.0.7-502-LOCAL" << "????" << false << false << false;
        QTest::newRow("factory address: note only")
            << makeDiscoveryReply("1.3.4", "192.168.1.100", "New") << "192.168.1.100" << "" << "" << false << false
            << true;
        QTest::newRow("sender is another host")
            << makeDiscoveryReply("1.3.4", "127.0.0.5", "Roof") << "127.0.0.66" << "" << "" << false << false
            << false;
        QTest::newRow("factory address from another host")
            << makeDiscoveryReply("1.3.4", "192.168.1.100", "New") << "127.0.0.5" << "" << "" << false << false
            << false;
        QTest::newRow("type 4") << makeDiscoveryReply("1.3.4", "127.0.0.5", "Roof", 4) << "127.0.0.5" << ""
                                << "" << false << false << false;
        // Sender and address match here, so the length of 263 bytes is the only reason for the
        // reply to be ignored.
        QTest::newRow("short") << makeDiscoveryReply("1.3.4", "127.0.0.5", "Roof").left(263) << "127.0.0.5" << ""
                               << "" << false << false << false;
    }

    void newEquipment()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(QString, sender);
        QFETCH(QString, key);
        win.access->processTheDatagram(datagram, QHostAddress(sender));
        QTEST(win.access->unconfiguredPresent(), "unconfigured");
        if (key.isEmpty()) {
            QVERIFY(win.access->invKeys().isEmpty());
            QVERIFY(win.access->invButtons().isEmpty());
            return;
        }
        QCOMPARE(win.access->invKeys(), QVector<QString>{key});
        InvButton *panel = win.access->invButtons().value(0);
        QVERIFY(panel);
        QCOMPARE(panel->GetIp(), key);
        QCOMPARE(win.access->invPorts().value(0), 502);
        QCOMPARE(win.access->invFtpPorts().value(0), 21);
        QTEST(panel->getTheInvName(), "name");
        QTEST(panel->getIsStringBox(), "stringBox");
        QTEST(panel->getTheInvIsIXO(), "ixo");
        // the registry gets it only at the end of the cycle
        QVERIFY(win.access->settings().registry().indexOf(key) < 0);
    }

    void knownAddress_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<QString>("panelName");
        QTest::addColumn<QStringList>("storedNames");

        QTest::newRow("new name") << makeDiscoveryReply("1.3.4", "127.0.0.5", "East") << "East"
                                  << QStringList{"Other", "East", "Third"};
        QTest::newRow("same name") << makeDiscoveryReply("1.3.4", "127.0.0.5", "Roof") << "Roof"
                                   << QStringList{"Other", "Roof", "Third"};
        QTest::newRow("no name keeps the name") << makeDiscoveryReply("1.3.4", "127.0.0.5", "") << "Roof"
                                                << QStringList{"Other", "Roof", "Third"};
        QTest::newRow("other version and type") << makeDiscoveryReply("SB_9", "127.0.0.5", "Roof", 3) << "Roof"
                                                << QStringList{"Other", "Roof", "Third"};
    }

    // A reply carries an address but no key, so the window has to find the panel by address within
    // its own plant. The panel here has port 1502 in its key and must still be found, and only the
    // second registry entry may take the new name; "Other" shares the address but belongs to plant
    // CAL.
    void knownAddress()
    {
        QFETCH(QByteArray, datagram);
        // the same address in another plant, and this plant's entry keyed with another port
        win.access->settings().updateRegistry([](EquipmentRegistry &r) {
            r.append(registryEntry("127.0.0.5-502-CAL", "Other"));
            r.append(registryEntry("127.0.0.5-1502-LOCAL", "Roof"));
            r.append(registryEntry("127.0.0.8-502-LOCAL", "Third"));
            return true;
        });
        InvButton *panel = addPanel(*win.access, QStringLiteral("127.0.0.5-1502-LOCAL"));
        inside(panel).theInvName() = QStringLiteral("Roof");
        win.access->processTheDatagram(datagram, QHostAddress(QStringLiteral("127.0.0.5")));

        QCOMPARE(win.access->invButtons().size(), 1); // never added again
        QTEST(panel->getTheInvName(), "panelName");
        const EquipmentRegistry r = win.access->settings().registry();
        QTEST(r.column(EquipmentRegistry::Names), "storedNames");
        QCOMPARE(r.column(EquipmentRegistry::Keys),
                 QStringList({"127.0.0.5-502-CAL", "127.0.0.5-1502-LOCAL", "127.0.0.8-502-LOCAL"}));
    }

    // Equipment found in this cycle has no registry entry yet, so there is nothing stored to
    // rename. The second reply must neither add a second panel nor change the name on the first
    // one.
    void renameOfUnsavedEquipmentWaits()
    {
        win.access->processTheDatagram(makeDiscoveryReply("1.3.4", "127.0.0.5", "First"), QHostAddress("127.0.0.5"));
        win.access->processTheDatagram(makeDiscoveryReply("1.3.4", "127.0.0.5", "Second"), QHostAddress("127.0.0.5"));
        QCOMPARE(win.access->invButtons().size(), 1);
        QCOMPARE(win.access->invButtons().at(0)->getTheInvName(), QStringLiteral("First"));
    }
};

// The Q_OBJECT class is defined in a .cpp file, so its moc output has to be included by name,
// after the class.
KDC_TEST_MAIN(TestMainDiscovery)
#include "tst_maindiscovery.moc"

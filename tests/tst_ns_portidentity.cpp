// A Modbus port changed in a panel is saved without changing the equipment's
// key: after a restart the panel has its old key (settings file, folder,
// probe choice) and the new port. Runs inside a network namespace of its
// own, since an equipment known by DNS name is looked up when it connects.

#include "plant/equipmentregistry.h"
#include "plantfixture.h"
#include "testmain.h"

class TestNsPortIdentity : public QObject
{
    Q_OBJECT

    PlantWindow win;

private slots:
    void initTestCase()
    {
        if (qgetenv("KDC_IN_NETNS") != "1")
            QSKIP("runs only inside the network namespace of tests/netns-run");
    }

    void init() { win.open(); }

    void cleanup() { win.close(); }

    // After a restart the panel keeps the key it had, and answers on the new port.
    void portChangeKeepsIdentity_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("dnsName");
        QTest::newRow("known by address") << "127.0.0.5-502-LOCAL" << "NO_DNS_NAME";
        QTest::newRow("DNS name with dashes") << "my-box.lan-502-LOCAL" << "my-box.lan";
    }

    void portChangeKeepsIdentity()
    {
        QFETCH(QString, key);
        QFETCH(QString, dnsName);
        win.access->settings().updateRegistry([&](EquipmentRegistry &r) {
            RegistryEntry e = registryEntry(key);
            e.dnsName = dnsName;
            r.append(e);
            return true;
        });
        InvButton *before = addPanel(*win.access, key);
        before->setThePort(1502);
        win.access->totalsPass();
        QCOMPARE(win.access->settings().registry().column(EquipmentRegistry::Ports), QStringList{"1502"});

        // restart
        win.access->settings().setText("/app/ProbeIp", key);
        win.access->settings().setInt("/app/ProbeProbe", 2);
        win.close(PlantWindow::KeepSettings);
        win.open();
        QString plant = QStringLiteral("LOCAL");
        win.dialog->CreateObjects(plant);
        QVERIFY(win.access->waitForPanels());
        QCOMPARE(win.access->invButtons().size(), 1);
        InvButton *after = win.access->invButtons().at(0);
        QCOMPARE(after->GetIp(), key);
        QCOMPARE(after->getThePort(), 1502);
        QCOMPARE(win.access->invPorts().at(0), 1502);
        QCOMPARE(after->getTheChosenProbe(), 2);
        QVERIFY(after->getTheInvFolder().endsWith(key));
        win.access->totalsPass();
        QCOMPARE(win.access->settings().registry().column(EquipmentRegistry::Ports), QStringList{"1502"});
        QCOMPARE(win.access->settings().registry().column(EquipmentRegistry::Keys), QStringList{key});
    }

};

KDC_TEST_MAIN(TestNsPortIdentity)
#include "tst_ns_portidentity.moc"

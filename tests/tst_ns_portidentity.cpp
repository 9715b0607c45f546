// A Modbus port changed in a panel is saved without changing the equipment's
// key: after a restart the panel has its old key (settings file, folder,
// probe choice) and the new port. Runs inside a network namespace of its
// own, since an equipment known by DNS name is looked up when it connects.

#include "equipmentregistry.h"
#include "plantfixture.h"
#include "testmain.h"

namespace {

RegistryEntry entry(const QString &key, const QString &port, const QString &ftpPort)
{
    RegistryEntry e;
    e.key = key;
    e.name = QStringLiteral("n");
    e.dnsName = QStringLiteral("NO_DNS_NAME");
    e.version = QStringLiteral("---");
    e.port = port;
    e.ftpPort = ftpPort;
    return e;
}

} // namespace

class TestNsPortIdentity : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainDialog> dialog;
    std::unique_ptr<MainDialogTestAccess> access;

    void open()
    {
        dialog.reset(new MainDialog);
        access.reset(new MainDialogTestAccess(*dialog));
        access->stopTimers();
        access->firstUsePending() = false;
        access->currentPlant() = QStringLiteral("LOCAL");
    }

private slots:
    void initTestCase()
    {
        if (qgetenv("KDC_IN_NETNS") != "1")
            QSKIP("runs only inside the network namespace of tests/netns-run");
    }

    void init() { open(); }

    void cleanup()
    {
        access.reset();
        dialog.reset();
        QSettings(QSettings::IniFormat, QSettings::UserScope, "Norvel", QCoreApplication::applicationName()).clear();
    }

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
        access->settings().updateRegistry([&](EquipmentRegistry &r) {
            RegistryEntry e = entry(key, "502", "21");
            e.dnsName = dnsName;
            r.append(e);
            return true;
        });
        InvButton *before = access->addPanel(key);
        before->setThePort(1502);
        access->totalsPass();
        QCOMPARE(access->settings().registry().column(EquipmentRegistry::Ports), QStringList{"1502"});

        // restart
        access->settings().setText("/app/ProbeIp", key);
        access->settings().setInt("/app/ProbeProbe", 2);
        access.reset();
        dialog.reset();
        open();
        QString plant = QStringLiteral("LOCAL");
        dialog->CreateObjects(plant);
        QCOMPARE(access->panels().size(), 1);
        InvButton *after = access->panels().at(0);
        QCOMPARE(after->GetIp(), key);
        QCOMPARE(after->getThePort(), 1502);
        QCOMPARE(access->ports().at(0), 1502);
        QCOMPARE(after->getTheChosenProbe(), 2);
        QVERIFY(after->getTheInvFolder().endsWith(key));
        access->totalsPass();
        QCOMPARE(access->settings().registry().column(EquipmentRegistry::Ports), QStringList{"1502"});
        QCOMPARE(access->settings().registry().column(EquipmentRegistry::Keys), QStringList{key});
    }

};

KDC_TEST_MAIN(TestNsPortIdentity)
#include "tst_ns_portidentity.moc"

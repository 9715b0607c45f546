// The plant "LOCAL" found by broadcast on a network of its own (this test
// runs inside a fresh network namespace): the simulated equipment answers
// from its own addresses, the program lays out a panel per answer, stores
// them, and the panels connect to the equipment they found.

#include <QProcess>
#include <QSet>

#include "plant/equipmentregistry.h"
#include "plantfixture.h"
#include "simprocess.h"
#include "testmain.h"

namespace {

bool ip(const QStringList &args)
{
    return QProcess::execute(QStringLiteral("ip"), args) == 0;
}

const QByteArray plant = R"({
  "equipment": [
    {"id": "inv", "kind": "inverter", "version": 150, "name": "Roof", "address": "10.77.0.2",
     "modbus_port": 502, "ftp_port": 21},
    {"id": "ixo", "kind": "ixo", "version": 150, "name": "Garage", "address": "10.77.0.3",
     "modbus_port": 502, "ftp_port": 21},
    {"id": "sb", "kind": "stringbox", "version": 103, "name": "Strings", "address": "10.77.0.4",
     "modbus_port": 502, "ftp_port": 21},
    {"id": "ups", "kind": "tvo", "name": "UPS", "address": "10.77.0.5", "modbus_port": 502, "ftp": false}
  ]
})";

} // namespace

class TestNsSimDiscovery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (qgetenv("KDC_IN_NETNS") != "1")
            QSKIP("runs only inside the network namespace of tests/netns-run");
        for (const char *a : {"10.77.0.3/24", "10.77.0.4/24", "10.77.0.5/24"})
            QVERIFY(ip({"addr", "add", a, "dev", "kdc1"}));
    }

    void plantFoundByBroadcast()
    {
        SimProcess sim;
        QVERIFY(sim.start(plant, {QStringLiteral("--discovery"), QStringLiteral("0.0.0.0")}));

        MainDialog dialog;
        MainDialogTestAccess a{dialog};
        a.stopTimers();
        a.firstUsePending() = false;
        a.currentPlant() = "LOCAL";
        a.appAddress() = "10.77.0.1";
        a.chosenInterface() = "kdc0";
        a.scanning() = true;
        a.scanTick() = 30;

        for (int round = 1; round <= 6; ++round) {
            a.scanTimerF();
            if (round == 1)
                QTRY_COMPARE_WITH_TIMEOUT(a.invKeys().size(), 3, 5000);
        }
        QVERIFY(!a.scanning());

        // one panel per answer; the TVO unit has no responder
        const QSet<QString> expected{"10.77.0.2-502-LOCAL", "10.77.0.3-502-LOCAL", "10.77.0.4-502-LOCAL"};
        QCOMPARE(QSet<QString>(a.invKeys().begin(), a.invKeys().end()), expected);
        for (int i = 0; i < a.invButtons().size(); ++i) {
            InvButton *b = a.invButtons().at(i);
            const QString key = a.invKeys().at(i);
            QCOMPARE(b->getIsStringBox(), key.startsWith("10.77.0.4-"));
            // a string box is of the transformerless line too; the IXO answered type 3
            QCOMPARE(b->getTheInvIsIXO(), !key.startsWith("10.77.0.2-"));
        }

        // stored at the end of the cycle, the six lists in step
        const EquipmentRegistry r = a.settings().registry();
        const QStringList keys = r.column(EquipmentRegistry::Keys);
        QCOMPARE(QSet<QString>(keys.begin(), keys.end()), expected);
        for (int i = 0; i < keys.size(); ++i) {
            const QString version = r.column(EquipmentRegistry::Versions).at(i);
            QCOMPARE(version, keys.at(i).startsWith("10.77.0.4-") ? QStringLiteral("SB_1.0.3") : QStringLiteral("1.5.0"));
            QCOMPARE(r.column(EquipmentRegistry::Ports).at(i), QStringLiteral("502"));
            QCOMPARE(r.column(EquipmentRegistry::FtpPorts).at(i), QStringLiteral("21"));
        }

        // the panels reach the equipment they found, from the application's address
        for (InvButton *b : a.invButtons())
            QTRY_VERIFY_WITH_TIMEOUT(b->getTheServerIsConnected(), 10000);
    }
};

KDC_TEST_MAIN(TestNsSimDiscovery)
#include "tst_ns_simdiscovery.moc"

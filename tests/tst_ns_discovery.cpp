// One whole discovery cycle on a network of its own (this test runs inside a
// fresh network namespace): two equipment answer the broadcast, a third host
// lies about its address, and a request that cannot be sent is reported.

#include <QProcess>
#include <QUdpSocket>

#include "discovery.h"
#include "discoveryreply.h"
#include "equipmentregistry.h"
#include "plantfixture.h"
#include "testmain.h"

namespace {

bool ip(const QStringList &args)
{
    return QProcess::execute(QStringLiteral("ip"), args) == 0;
}

// Equipment on the namespace's network: answers every request from its own address.
class Responder : public QObject
{
public:
    Responder()
    {
        listener.bind(QHostAddress::AnyIPv4, DiscoveryReply::EquipmentPort, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint);
        connect(&listener, &QUdpSocket::readyRead, this, [this] {
            while (listener.hasPendingDatagrams()) {
                QByteArray request(int(listener.pendingDatagramSize()), '\0');
                QHostAddress from;
                quint16 port = 0;
                listener.readDatagram(request.data(), request.size(), &from, &port);
                requests.append(request);
                for (Equipment &e : equipment)
                    e.socket->writeDatagram(e.reply, from, port);
            }
        });
    }
    void add(const QString &ownAddress, const QByteArray &reply)
    {
        Equipment e{new QUdpSocket(this), reply};
        e.socket->bind(QHostAddress(ownAddress), 0);
        equipment.append(e);
    }

    struct Equipment
    {
        QUdpSocket *socket;
        QByteArray reply;
    };
    QUdpSocket listener;
    QVector<Equipment> equipment;
    QList<QByteArray> requests;
};

} // namespace

class TestNsDiscovery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (qgetenv("KDC_IN_NETNS") != "1")
            QSKIP("runs only inside the network namespace of tests/netns-run");
        QVERIFY(ip({"addr", "add", "10.77.0.3/24", "dev", "kdc1"}));
    }

    void wholeCycle()
    {
        Responder network;
        QVERIFY(network.listener.state() == QAbstractSocket::BoundState);
        network.add("10.77.0.2", makeDiscoveryReply("1.3.4", "10.77.0.2", "Roof"));
        network.add("10.77.0.3", makeDiscoveryReply("SB_1.0.3", "10.77.0.3", "Strings"));
        network.add("10.77.0.2", makeDiscoveryReply("1.3.4", "10.77.0.9", "Liar"));

        MainDialog dialog;
        MainDialogTestAccess a{dialog};
        a.stopTimers();
        a.firstUsePending() = false;
        a.currentPlant() = "LOCAL";
        a.appAddress() = "10.77.0.1 ";
        a.chosenInterface() = "kdc0";
        a.scanning() = true;
        a.scanTick() = 30;

        for (int round = 1; round <= 6; ++round) {
            a.scanTimerF();
            if (round < 6) {
                QCOMPARE(statusLine(dialog), QStringLiteral("Scanning... [%1]").arg(round));
                QVERIFY(a.scanning());
            }
            QTRY_VERIFY_WITH_TIMEOUT(network.requests.size() >= round, 3000);
            QTRY_COMPARE_WITH_TIMEOUT(a.invKeys().size(), 2, 3000);
        }
        QCOMPARE(statusLine(dialog), QStringLiteral("Ready. Plant: LOCAL (10.77.0.1  on interface kdc0)"));
        QVERIFY(!a.scanning());
        for (const QByteArray &r : network.requests)
            QCOMPARE(r.toHex(), DiscoveryRequest::build(0x0010).toHex());

        QCOMPARE(a.invKeys(), QVector<QString>({"10.77.0.2-502-LOCAL", "10.77.0.3-502-LOCAL"}));
        QCOMPARE(a.invButtons().size(), 2);
        QVERIFY(a.invButtons().at(1)->getIsStringBox());
        // merged into the registry at the end of the cycle
        const EquipmentRegistry r = a.settings().registry();
        QCOMPARE(r.column(EquipmentRegistry::Keys), QStringList({"10.77.0.2-502-LOCAL", "10.77.0.3-502-LOCAL"}));
        QCOMPARE(r.column(EquipmentRegistry::Versions), QStringList({"1.3.4", "SB_1.0.3"}));
        QCOMPARE(r.column(EquipmentRegistry::Ports), QStringList({"502", "502"}));

        // the cycle's ticks are counted: nothing is sent until the 29th tick after its start
        const int sent = network.requests.size();
        for (int tick = 7; tick <= 29; ++tick)
            a.scanTimerF();
        QTest::qWait(200);
        QCOMPARE(network.requests.size(), sent);
        QCOMPARE(statusLine(dialog), QStringLiteral("Ready. Plant: LOCAL (10.77.0.1  on interface kdc0)"));

        // the interface loses its address: the program reports it and goes on
        QVERIFY(ip({"addr", "del", "10.77.0.1/24", "dev", "kdc0"}));
        for (int round = 1; round <= 6; ++round)
            a.scanTimerF();
        QVERIFY(!a.scanning());
        QVERIFY2(statusLine(dialog).startsWith("Discovery request not sent: "), qPrintable(statusLine(dialog)));
        QVERIFY(ip({"addr", "add", "10.77.0.1/24", "broadcast", "10.77.0.255", "dev", "kdc0"}));
        QVERIFY(ip({"route", "replace", "255.255.255.255/32", "dev", "kdc0"}));

        // and at the next cycle it is sent again
        const int before = network.requests.size();
        for (int tick = 7; tick <= 30; ++tick)
            a.scanTimerF();
        QTRY_VERIFY_WITH_TIMEOUT(network.requests.size() > before, 3000);
        QCOMPARE(statusLine(dialog), QStringLiteral("Scanning... [1]"));
    }
};

KDC_TEST_MAIN(TestNsDiscovery)
#include "tst_ns_discovery.moc"

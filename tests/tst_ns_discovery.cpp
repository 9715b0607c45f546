// Discovery on a network of its own (this test runs inside a fresh network
// namespace): one whole cycle, in which two equipment answer the broadcast,
// a third host lies about its address and a request that cannot be sent is
// reported; and a flood of 10^5 replies of known equipment in 4 s with a few
// replies of a new equipment among them, through which the window stays
// responsive and still takes the new equipment.

#include <QProcess>
#include <QTimer>
#include <QUdpSocket>

#include <atomic>
#include <chrono>
#include <thread>

#include "discoveryreply.h"
#include "plant/discovery.h"
#include "plant/equipmentregistry.h"
#include "plantfixture.h"
#include "eventloopgap.h"
#include "testmain.h"
#include "udpsender.h"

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

// A plain socket of the flooding thread, bound to one of the namespace's
// addresses and aimed at the window's discovery port.
class Sender : public UdpSender
{
public:
    explicit Sender(const char *ownAddress) : UdpSender(ownAddress, "10.77.0.1", DiscoveryReply::LocalPort) {}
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

    // A burst larger than one read takes: what is left is read at the next
    // turn of the event loop, with nothing more arriving.
    void burstLargerThanOneRead()
    {
        PlantWindow win;
        win.open();
        win.close();
        win.open();
        MainDialogTestAccess &a = *win.access;
        addPanel(a, QStringLiteral("10.77.0.2-502-LOCAL"), false);
        a.invNames()[0] = QStringLiteral("Roof");
        a.appAddress() = QStringLiteral("10.77.0.1");
        a.scanning() = true;
        a.scanTick() = 30;
        a.scanTimerF();

        const Sender known("10.77.0.2");
        const Sender fresh("10.77.0.3");
        QVERIFY(known.bound && fresh.bound);
        for (int i = 0; i < 150; ++i)
            QVERIFY(known.send(makeDiscoveryReply("1.3.4", "10.77.0.2", "Roof")));
        QVERIFY(fresh.send(makeDiscoveryReply("1.3.4", "10.77.0.3", "New")));
        QTRY_COMPARE_WITH_TIMEOUT(a.invKeys().size(), 2, 3000);
        win.close();
    }

    void floodOfKnownReplies_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QByteArray>("name"); // the name the flood carries
        QTest::newRow("stored equipment, its own name") << true << QByteArray("Roof");
        // found in this cycle: not in the registry yet, so not renamed
        QTest::newRow("equipment found in this cycle, another name") << false << QByteArray("Other");
    }

    void floodOfKnownReplies()
    {
        QFETCH(bool, stored);
        QFETCH(QByteArray, name);
        PlantWindow win;
        win.open();
        win.close(); // a registry of this test's own
        win.open();
        MainDialogTestAccess &a = *win.access;
        const QString known = QStringLiteral("10.77.0.2-502-LOCAL");
        if (stored) {
            a.settings().updateRegistry([&](EquipmentRegistry &r) {
                r.append(registryEntry(known, QStringLiteral("Roof")));
                return true;
            });
        }
        addPanel(a, known, false);
        a.invNames()[0] = QStringLiteral("Roof");
        a.appAddress() = QStringLiteral("10.77.0.1 ");
        a.chosenInterface() = QStringLiteral("kdc0");
        a.scanning() = true;
        a.scanTick() = 30;
        a.scanTimerF(); // binds the discovery socket

        const QByteArray same = makeDiscoveryReply("1.3.4", "10.77.0.2", name);
        const QByteArray fresh = makeDiscoveryReply("1.3.4", "10.77.0.3", "New");
        constexpr int Replies = 100000;
        constexpr int Millis = 4000;
        constexpr int PerMilli = Replies / Millis;
        std::atomic<int> sent{0};
        std::atomic<bool> finished{false};
        bool sendersBound = false;
        std::thread flood([&] {
            const Sender knownSender("10.77.0.2");
            const Sender newSender("10.77.0.3");
            sendersBound = knownSender.bound && newSender.bound;
            const auto start = std::chrono::steady_clock::now();
            for (int ms = 0; ms < Millis; ++ms) {
                std::this_thread::sleep_until(start + std::chrono::milliseconds(ms));
                for (int i = 0; i < PerMilli; ++i)
                    if (knownSender.send(same))
                        ++sent;
                // a new equipment answers now and then amid the flood
                if (ms % 400 == 200)
                    newSender.send(fresh);
            }
            finished = true;
        });

        EventLoopGap gap;
        while (!finished)
            QTest::qWait(20);
        flood.join();
        QTest::qWait(300);
        gap.stop();
        const qint64 longestGap = gap.longestMs();

        QVERIFY(sendersBound);
        qInfo("%d replies sent in %d ms; longest event-loop gap %lld ms", int(sent), Millis, longestGap);
        QVERIFY2(sent > Replies * 9 / 10, qPrintable(QString::number(sent)));
        QVERIFY2(longestGap <= 100, qPrintable(QStringLiteral("gap %1 ms").arg(longestGap)));
        QTRY_COMPARE_WITH_TIMEOUT(a.invKeys().size(), 2, 3000);
        QCOMPARE(a.invKeys().at(1), QStringLiteral("10.77.0.3-502-LOCAL"));
        QCOMPARE(a.invNames().at(0), QStringLiteral("Roof"));
        QCOMPARE(a.settings().registry().column(EquipmentRegistry::Names),
                 stored ? QStringList{"Roof"} : QStringList());
        win.close();
    }
};

KDC_TEST_MAIN(TestNsDiscovery)
#include "tst_ns_discovery.moc"

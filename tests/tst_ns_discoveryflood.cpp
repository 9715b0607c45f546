// A flood of discovery replies on a network of its own (this test runs inside
// a fresh network namespace): 10^5 replies of known equipment in 4 s, with a
// few replies of a new equipment among them. The window must stay
// responsive all along and still take the new equipment.

#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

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

// A plain socket of the flooding thread, bound to one of the namespace's
// addresses and aimed at the window's discovery port.
class Sender
{
public:
    explicit Sender(const char *ownAddress)
    {
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in own{};
        own.sin_family = AF_INET;
        ::inet_pton(AF_INET, ownAddress, &own.sin_addr);
        bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&own), sizeof own) == 0;
        to.sin_family = AF_INET;
        to.sin_port = htons(DiscoveryReply::LocalPort);
        ::inet_pton(AF_INET, "10.77.0.1", &to.sin_addr);
    }
    ~Sender()
    {
        if (fd >= 0)
            ::close(fd);
    }
    bool send(const QByteArray &d) const
    {
        return ::sendto(fd, d.constData(), size_t(d.size()), 0, reinterpret_cast<const sockaddr *>(&to), sizeof to)
            == d.size();
    }
    bool bound = false;

private:
    int fd = -1;
    sockaddr_in to{};
};

} // namespace

class TestNsDiscoveryFlood : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (qgetenv("KDC_IN_NETNS") != "1")
            QSKIP("runs only inside the network namespace of tests/netns-run");
        QVERIFY(ip({"addr", "add", "10.77.0.3/24", "dev", "kdc1"}));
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

        // the longest time the event loop went without running a timer
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        qint64 longestGap = 0;
        QTimer beat;
        beat.setInterval(5);
        connect(&beat, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            longestGap = qMax(longestGap, now - last);
            last = now;
        });
        beat.start();
        while (!finished)
            QTest::qWait(20);
        flood.join();
        QTest::qWait(300);
        beat.stop();

        QVERIFY(sendersBound);
        qInfo("%d replies sent in %d ms; longest event-loop gap %lld ms", int(sent), Millis, longestGap);
        QVERIFY2(sent > Replies * 9 / 10, qPrintable(QString::number(sent)));
        QVERIFY2(longestGap <= 100, qPrintable(QStringLiteral("gap %1 ms").arg(longestGap)));
        QTRY_COMPARE_WITH_TIMEOUT(a.invKeys().size(), 2, 3000);
        QCOMPARE(a.invKeys().at(1), QStringLiteral("10.77.0.3-502-LOCAL"));
        QCOMPARE(a.invNames().at(0), QStringLiteral("Roof"));
        win.close();
    }
};

KDC_TEST_MAIN(TestNsDiscoveryFlood)
#include "tst_ns_discoveryflood.moc"

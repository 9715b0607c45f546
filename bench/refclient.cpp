// Reference Modbus TCP client for the polling benchmark.
//
// Polls every target from one Qt thread with Qt's own QModbusTcpClient, one
// read per tick per target, cycling through the blocks that a polling panel
// reads in its steady state. Prints one JSON line with the request and reply
// counts and the process CPU time, so that the benchmark can compare CPU per
// request with the program's own polling path.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QModbusDataUnit>
#include <QModbusReply>
#include <QModbusTcpClient>
#include <QTimer>
#include <QVariant>
#include <QVector>

#include <sys/resource.h>

#include <cstdio>

namespace {

struct Block {
    int start;
    int count;
};

// Steady-state blocks of a recent inverter: measures, self-consumption,
// status, alarms.
const Block kCycle[] = {{10, 42}, {200, 3}, {6, 3}, {1000, 10}};

struct Counters {
    qint64 sent = 0;
    qint64 replies = 0;
    qint64 errors = 0;
};

double cpuSeconds()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

class Poller : public QObject
{
public:
    Poller(const QString &host, int port, int intervalMs, Counters *counters, QObject *parent)
        : QObject(parent), m_counters(counters)
    {
        m_client.setConnectionParameter(QModbusDevice::NetworkAddressParameter, host);
        m_client.setConnectionParameter(QModbusDevice::NetworkPortParameter, port);
        m_client.setTimeout(1000);
        m_client.setNumberOfRetries(0);
        m_timer.setInterval(intervalMs);
        connect(&m_timer, &QTimer::timeout, this, &Poller::tick);
    }

    void start()
    {
        m_client.connectDevice();
        m_timer.start();
    }

    void stop() { m_timer.stop(); }

private:
    void tick()
    {
        if (m_client.state() != QModbusDevice::ConnectedState)
            return;
        const Block &b = kCycle[m_index];
        m_index = (m_index + 1) % int(sizeof kCycle / sizeof kCycle[0]);
        QModbusReply *reply = m_client.sendReadRequest(
            QModbusDataUnit(QModbusDataUnit::HoldingRegisters, b.start, quint16(b.count)), 0xFF);
        ++m_counters->sent;
        if (!reply) {
            ++m_counters->errors;
            return;
        }
        Counters *c = m_counters;
        connect(reply, &QModbusReply::finished, reply, [reply, c]() {
            if (reply->error() == QModbusDevice::NoError)
                ++c->replies;
            else
                ++c->errors;
            reply->deleteLater();
        });
    }

    QModbusTcpClient m_client;
    QTimer m_timer;
    Counters *m_counters;
    int m_index = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({"targets", "File with one \"host port\" line per equipment.", "file"});
    parser.addOption({"ticks", "Query ticks per target.", "n", "200"});
    parser.addOption({"interval", "Tick interval in ms.", "ms", "300"});
    parser.process(app);

    QFile f(parser.value("targets"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "refclient: cannot read targets file\n");
        return 2;
    }
    const int interval = parser.value("interval").toInt();
    const int ticks = parser.value("ticks").toInt();

    Counters counters;
    QVector<Poller *> pollers;
    while (!f.atEnd()) {
        const QList<QByteArray> parts = f.readLine().trimmed().split(' ');
        if (parts.size() != 2)
            continue;
        pollers.append(new Poller(QString::fromLatin1(parts[0]), parts[1].toInt(), interval, &counters, &app));
    }

    // Connect everyone first, then measure only the polling phase.
    for (Poller *p : pollers)
        p->start();
    double cpuStart = 0;
    QElapsedTimer wall;
    QTimer::singleShot(1000, &app, [&]() {
        counters = Counters();
        cpuStart = cpuSeconds();
        wall.start();
        QTimer::singleShot(interval * ticks, &app, [&]() {
            for (Poller *p : pollers)
                p->stop();
            // let the last replies arrive
            QTimer::singleShot(1500, &app, [&]() {
                const double cpu = cpuSeconds() - cpuStart;
                std::printf("{\"client\":\"reference\",\"targets\":%d,\"ticks\":%d,\"sent\":%lld,"
                            "\"replies\":%lld,\"errors\":%lld,\"cpu_s\":%.4f,\"wall_s\":%.3f}\n",
                            int(pollers.size()), ticks, counters.sent, counters.replies,
                            counters.errors, cpu, wall.elapsed() / 1000.0);
                std::fflush(stdout);
                app.quit();
            });
        });
    });
    return app.exec();
}

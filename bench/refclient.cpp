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

// What a panel reads of one equipment in its steady state, by kind and
// firmware: measures, self-consumption (when register 8 says so), status
// and alarms; the three TVO blocks; the string currents.
struct Profile {
    bool tvo = false;
    bool stringBox = false;
    bool oldMap = false;
    int measures = 42;
    int alarms = 10;       // 0: not read
    bool autocGate = false; // self-consumption read when register 8 bit 8 is set
};

Profile profileOf(const QString &kind, const QString &typeText, int version)
{
    Profile p;
    const bool ixo = kind == QLatin1String("ixo");
    p.tvo = kind == QLatin1String("tvo");
    p.stringBox = kind == QLatin1String("stringbox");
    p.oldMap = ixo ? typeText == QLatin1String("1.0.0") && version < 123 : version < 123;
    p.measures = p.oldMap ? 31 : version >= 130 ? 42 : 40;
    p.alarms = p.oldMap || version < 126 ? 0 : version >= 133 ? 10 : 8;
    p.autocGate = ixo || version >= 133;
    return p;
}

QVector<Block> cycleOf(const Profile &p, bool autoc)
{
    if (p.tvo)
        return {{0, 4}, {11, 75}, {120, 9}};
    if (p.stringBox)
        return {{20, 8}};
    QVector<Block> c{{10, p.measures}};
    if (autoc && p.autocGate && !p.oldMap)
        c.append({200, 3});
    c.append({6, p.oldMap ? 2 : 3});
    if (p.alarms)
        c.append({1000, p.alarms});
    return c;
}

struct Counters {
    qint64 total = 0;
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
    Poller(const QString &host, int port, const Profile &profile, int intervalMs, Counters *counters,
           QObject *parent)
        : QObject(parent), m_counters(counters), m_profile(profile), m_cycle(cycleOf(profile, false))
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
        m_index %= m_cycle.size();
        const Block b = m_cycle[m_index++];
        QModbusReply *reply = m_client.sendReadRequest(
            QModbusDataUnit(QModbusDataUnit::HoldingRegisters, b.start, quint16(b.count)), 0xFF);
        ++m_counters->sent;
        ++m_counters->total;
        if (!reply) {
            ++m_counters->errors;
            return;
        }
        const bool status = b.start == 6 && b.count == 3;
        connect(reply, &QModbusReply::finished, this, [this, reply, status]() {
            if (reply->error() == QModbusDevice::NoError) {
                ++m_counters->replies;
                // Register 8, bit 8: the self-consumption meter is there.
                if (status)
                    setAutoc((reply->result().value(2) & 0x0100) != 0);
            } else {
                ++m_counters->errors;
            }
            reply->deleteLater();
        });
    }

    void setAutoc(bool autoc)
    {
        if (autoc == m_autoc)
            return;
        m_autoc = autoc;
        m_cycle = cycleOf(m_profile, autoc);
    }

    QModbusTcpClient m_client;
    QTimer m_timer;
    Counters *m_counters;
    Profile m_profile;
    QVector<Block> m_cycle;
    bool m_autoc = false;
    int m_index = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({"targets", "File with one \"id kind type address port version\" line per equipment.",
                      "file"});
    parser.addOption({"ticks", "Query ticks per target.", "n", "200"});
    parser.addOption({"interval", "Tick interval in ms.", "ms", "300"});
    parser.addOption({"warmup", "Ticks after connecting, before measuring.", "n", "30"});
    parser.process(app);

    QFile f(parser.value("targets"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "refclient: cannot read targets file\n");
        return 2;
    }
    const int interval = parser.value("interval").toInt();
    const int ticks = parser.value("ticks").toInt();
    const int warmup = parser.value("warmup").toInt();

    Counters counters;
    QVector<Poller *> pollers;
    while (!f.atEnd()) {
        const QList<QByteArray> w = f.readLine().simplified().split(' ');
        if (w.size() < 6)
            continue;
        const Profile profile = profileOf(QString::fromLatin1(w[1]), QString::fromLatin1(w[2]), w[5].toInt());
        pollers.append(new Poller(QString::fromLatin1(w[3]), w[4].toInt(), profile, interval, &counters, &app));
    }

    // Connect everyone and let the cycles settle, as the program's panels
    // do, then measure the same number of ticks; replies arriving after the
    // window are not counted, as in the program's measure.
    for (Poller *p : pollers)
        p->start();
    double cpuStart = 0;
    QElapsedTimer wall;
    QTimer::singleShot(interval * warmup, &app, [&]() {
        const qint64 total = counters.total;
        counters = Counters();
        counters.total = total;
        cpuStart = cpuSeconds();
        wall.start();
        QTimer::singleShot(interval * ticks, &app, [&]() {
            const double cpu = cpuSeconds() - cpuStart;
            const double wallS = wall.nsecsElapsed() / 1e9;
            for (Poller *p : pollers)
                p->stop();
            std::printf("{\"client\":\"reference\",\"targets\":%d,\"ticks\":%d,\"sent\":%lld,"
                        "\"replies\":%lld,\"errors\":%lld,\"cpu_s\":%.4f,\"wall_s\":%.3f,\"sent_total\":%lld}\n",
                        int(pollers.size()), ticks, counters.sent, counters.replies, counters.errors, cpu, wallS,
                        counters.total);
            std::fflush(stdout);
            app.quit();
        });
    });
    return app.exec();
}

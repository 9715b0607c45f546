#ifndef MODBUSPEERS_H
#define MODBUSPEERS_H

// Modbus TCP servers written elsewhere (pymodbus, libmodbus; see
// tests/pymodbusserver.py and tests/libmodbusserver.c), run as ordinary
// processes on loopback for tests of the panel against them.

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QString>
#include <QtTest>

#include "equipment/registermap.h"

namespace modbuspeers {

inline const QString kPyServer = QStringLiteral(KDC_SOURCE_DIR "/tests/pymodbusserver.py");

inline bool underCi()
{
    return qEnvironmentVariable("CI") == QLatin1String("true");
}

inline bool pythonHas(const QString &module)
{
    QProcess p;
    p.start(QStringLiteral(KDC_PYTHON), {QStringLiteral("-c"), QStringLiteral("import ") + module});
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

struct Write
{
    int function = 0;
    int first = 0;
    QList<int> values;
    QDateTime taken; // the peer's clock when it took the write
};

// A peer server as an ordinary process: its "PORT n" line, then one
// "WRITE function first values... time" line for each write it takes (or,
// dropping every connection at accept, one "ACCEPT" line for each).
class PeerProcess
{
public:
    ~PeerProcess()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.closeWriteChannel();
        if (process.waitForFinished(2000))
            return;
        process.terminate();
        if (!process.waitForFinished(3000)) {
            process.kill();
            process.waitForFinished(3000);
        }
    }

    bool start(const QString &program, const QStringList &args)
    {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(program, args);
        if (!process.waitForStarted(10000))
            return false;
        clock.start();
        while (port == 0 && clock.elapsed() < 10000) {
            if (!process.canReadLine() && !process.waitForReadyRead(200)
                && process.state() != QProcess::Running)
                return false;
            while (port == 0 && process.canReadLine()) {
                const QList<QByteArray> words = process.readLine().trimmed().split(' ');
                if (words.size() == 2 && words[0] == "PORT")
                    port = quint16(words[1].toUInt());
            }
        }
        return port != 0;
    }

    // The writes taken so far (reads what the peer printed since last time).
    QList<Write> writes()
    {
        readLines();
        return taken;
    }

    QList<Write> writesTo(int function, int first)
    {
        QList<Write> found;
        for (const Write &w : writes())
            if (w.function == function && w.first == first)
                found << w;
        return found;
    }

    // When each connection dropped at accept was reported, ms from the
    // start of the process.
    QList<qint64> accepts()
    {
        readLines();
        return accepted;
    }

    quint16 port = 0;
    QProcess process;

private:
    void readLines()
    {
        while (process.canReadLine()) {
            const QList<QByteArray> words = process.readLine().trimmed().split(' ');
            if (words.size() == 1 && words[0] == "ACCEPT")
                accepted << clock.elapsed();
            if (words.size() < 5 || words[0] != "WRITE")
                continue;
            Write w;
            w.function = words[1].toInt();
            w.first = words[2].toInt();
            for (int i = 3; i + 1 < words.size(); ++i)
                w.values << words[i].toInt();
            w.taken = QDateTime::fromString(QString::fromLatin1(words.last()), Qt::ISODateWithMs);
            taken << w;
        }
    }

    QElapsedTimer clock;
    QList<Write> taken;
    QList<qint64> accepted;
};

// One simulated inverter's registers, as the simulator builds them, with
// the figures the test reads back fixed: phase powers 100, 200, 300 (10 W),
// day energy 12.3 kWh, running, and a day curve of known samples.
inline quint16 daySample(int i)
{
    return quint16(2000 + 7 * i);
}

inline bool writeImage(const QString &path)
{
    QProcess dump;
    dump.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    dump.start(QStringLiteral(KDC_PYTHON), {kPyServer, QStringLiteral("--dump"), path});
    if (!dump.waitForFinished(20000) || dump.exitCode() != 0)
        return false;
    QFile f(path);
    if (!f.open(QIODevice::Append))
        return false;
    f.write("24 100\n25 200\n26 300\n34 1\n48 0\n49 123\n");
    for (int i = 0; i < RegisterMap::DayPow::Words; ++i)
        f.write(QByteArray::number(RegisterMap::DayPow::First + i) + ' '
                + QByteArray::number(daySample(i)) + '\n');
    return true;
}

} // namespace modbuspeers

// A missing peer: a failure under CI, a skip elsewhere.
#define REQUIRE_PEER(ok, what)                                    \
    do {                                                          \
        if (!(ok)) {                                              \
            if (underCi())                                        \
                QFAIL(qPrintable(QStringLiteral("CI: ") + (what))); \
            QSKIP(qPrintable(what));                              \
        }                                                         \
    } while (0)

#endif

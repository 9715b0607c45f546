#ifndef SIMPROCESS_H
#define SIMPROCESS_H

// Runs the simulated equipment (tools/sim/kdcsim.py) on loopback for a test:
// starts it on a plant description, reads its ready lines and talks to its
// control interface. Stopped with the object.

#include <QElapsedTimer>
#include <QHash>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>

class SimProcess
{
public:
    struct Equipment
    {
        QString kind;
        QString address;
        QString type;   // the version text of the discovery reply
        quint16 modbus = 0;
        quint16 ftp = 0;
    };

    ~SimProcess() { stop(); }

    bool start(const QByteArray &plantJson, const QStringList &extraArgs = {})
    {
        if (!dir.isValid())
            return false;
        QFile plant(dir.path() + "/plant.json");
        if (!plant.open(QIODevice::WriteOnly) || plant.write(plantJson) != plantJson.size())
            return false;
        plant.close();
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QStringList args = QStringList{QStringLiteral(KDC_SOURCE_DIR "/tools/sim/kdcsim.py"),
                                             QStringLiteral("--plant"), plant.fileName(),
                                             QStringLiteral("--exit-on-stdin-eof")}
                                 + extraArgs;
        process.start(QStringLiteral(KDC_PYTHON), args);
        if (!process.waitForStarted(10000))
            return false;
        QElapsedTimer clock;
        clock.start();
        QByteArray &out = readyText;
        while (clock.elapsed() < 30000 && !out.contains("\nEND")) {
            if (!process.waitForReadyRead(500) && process.state() != QProcess::Running)
                return false;
            out += process.readAll();
        }
        for (const QByteArray &line : out.split('\n')) {
            const QList<QByteArray> words = line.trimmed().split(' ');
            QHash<QByteArray, QByteArray> fields;
            for (const QByteArray &w : words) {
                const int eq = w.indexOf('=');
                if (eq > 0)
                    fields.insert(w.left(eq), w.mid(eq + 1));
            }
            if (words.first() == "READY")
                controlPort = quint16(fields.value("control").split(':').last().toUInt());
            if (words.first() == "EQUIP") {
                Equipment e;
                e.kind = QString::fromLatin1(fields.value("kind"));
                e.address = QString::fromLatin1(fields.value("address"));
                e.type = QString::fromLatin1(fields.value("type"));
                e.modbus = quint16(fields.value("modbus").toUInt());
                e.ftp = quint16(fields.value("ftp").toUInt());
                equipment.insert(QString::fromLatin1(fields.value("id")), e);
            }
        }
        return controlPort != 0 && !equipment.isEmpty();
    }

    // One control command; the answer line without its line end.
    QByteArray command(const QByteArray &line)
    {
        if (!send(line))
            return QByteArray();
        return answer();
    }

    // Sends a command whose answer is read later by answer() (a restart is
    // answered only once the equipment is back).
    bool send(const QByteArray &line)
    {
        if (control.state() != QAbstractSocket::ConnectedState) {
            control.connectToHost(QStringLiteral("127.0.0.1"), controlPort);
            if (!control.waitForConnected(5000))
                return false;
        }
        control.write(line + "\n");
        return true;
    }

    // The next answer line of the control interface.
    QByteArray answer()
    {
        QElapsedTimer clock;
        clock.start();
        while (!control.canReadLine() && clock.elapsed() < 10000)
            control.waitForReadyRead(200);
        return control.readLine().trimmed();
    }

    void stop()
    {
        if (process.state() != QProcess::NotRunning) {
            // The end of its standard input ends the simulator by itself.
            process.closeWriteChannel();
            if (process.waitForFinished(5000))
                return;
            process.terminate();
            if (!process.waitForFinished(5000)) {
                process.kill();
                process.waitForFinished(5000);
            }
        }
    }

    // The plant description the simulator runs on.
    QString plantFile() const { return dir.path() + "/plant.json"; }

    QHash<QString, Equipment> equipment;
    quint16 controlPort = 0;
    QByteArray readyText; // the READY, EQUIP and END lines
    QProcess process;

private:
    QTemporaryDir dir;
    QTcpSocket control;
};

#endif

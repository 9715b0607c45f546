#ifndef SIMPLANT_H
#define SIMPLANT_H

// Runs the simulated equipment of tools/sim (a separate Python process) for a
// test: starts it on a plant file, reads the servers it opened, and talks to
// its control interface on loopback. Waiting for an answer keeps the event
// loop running, so the program under test goes on working meanwhile.

#include <QElapsedTimer>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTcpSocket>
#include <QTest>

class SimPlant
{
public:
    struct Equipment
    {
        QString id, kind, address;
        int modbusPort = 0;
    };

    ~SimPlant() { stop(); }

    // Starts the simulator; false (with the reason in error) when it did not
    // report its servers within the time.
    bool start(const QString &plantFile, const QString &workdir)
    {
        process.setProgram(QStringLiteral(KDC_PYTHON));
        process.setArguments({QStringLiteral(KDC_SOURCE_DIR "/tools/sim/kdcsim.py"), QStringLiteral("--plant"),
                              plantFile, QStringLiteral("--workdir"), workdir});
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start();
        if (!process.waitForStarted(10000)) {
            error = process.errorString();
            return false;
        }
        QElapsedTimer clock;
        clock.start();
        while (!readyText.contains("\nEND\n") && clock.elapsed() < 20000) {
            if (!process.waitForReadyRead(200) && process.state() != QProcess::Running) {
                error = QStringLiteral("the simulator ended: ") + QString::fromUtf8(readyText);
                return false;
            }
            readyText += process.readAllStandardOutput();
        }
        if (!readyText.contains("\nEND\n")) {
            error = QStringLiteral("no END line from the simulator");
            return false;
        }
        for (const QByteArray &line : readyText.split('\n')) {
            const QList<QByteArray> words = line.split(' ');
            QHash<QString, QString> f;
            for (const QByteArray &w : words.mid(1)) {
                const int eq = w.indexOf('=');
                if (eq > 0)
                    f.insert(QString::fromUtf8(w.left(eq)), QString::fromUtf8(w.mid(eq + 1)));
            }
            if (words.first() == "READY")
                controlPort = quint16(f.value(QStringLiteral("control")).section(QLatin1Char(':'), 1).toUInt());
            if (words.first() == "EQUIP") {
                Equipment e{f.value(QStringLiteral("id")), f.value(QStringLiteral("kind")),
                            f.value(QStringLiteral("address")), f.value(QStringLiteral("modbus")).toInt()};
                equipment.insert(e.id, e);
            }
        }
        control.connectToHost(QStringLiteral("127.0.0.1"), controlPort);
        if (!control.waitForConnected(5000)) {
            error = QStringLiteral("control interface: ") + control.errorString();
            return false;
        }
        return true;
    }

    // Sends one control command and returns its answer line ("OK ...",
    // "ERR ..."), or an empty text when none came within the time.
    QString ask(const QString &command, int timeoutMs = 15000)
    {
        send(command);
        return answer(timeoutMs);
    }

    // Sends a command whose answer is read later with answer().
    void send(const QString &command) { control.write(command.toUtf8() + '\n'); }

    QString answer(int timeoutMs = 15000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!control.canReadLine() && clock.elapsed() < timeoutMs
               && control.state() == QAbstractSocket::ConnectedState)
            QTest::qWait(10);
        if (!control.canReadLine())
            return QString();
        return QString::fromUtf8(control.readLine()).trimmed();
    }

    // The JSON of an answer "OK {...}".
    QJsonObject askObject(const QString &command)
    {
        const QString answer = ask(command);
        if (!answer.startsWith(QLatin1String("OK ")))
            return QJsonObject();
        return QJsonDocument::fromJson(answer.mid(3).toUtf8()).object();
    }

    // Requests the equipment has received so far.
    int requests(const QString &id) { return askObject(QStringLiteral("state ") + id).value(QLatin1String("requests")).toInt(); }

    void stop()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        if (control.state() == QAbstractSocket::ConnectedState)
            ask(QStringLiteral("quit"), 3000);
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    QProcess process;
    QByteArray readyText; // the READY, EQUIP and END lines
    QHash<QString, Equipment> equipment;
    quint16 controlPort = 0;
    QString error;

private:
    QTcpSocket control;
};

#endif

#ifndef MODBUSPEER_H
#define MODBUSPEER_H

// A small Modbus TCP server on loopback for the panel tests: a map of
// holding registers, functions 3, 6 and 16, the transaction id echoed, and
// switches for the faults a real equipment shows (silence, exception
// replies for chosen registers, replies split over two writes, replies held
// back and sent together with the next one, each reply delayed on its own
// as over a slow link, a constant transaction id in every reply).

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

class ModbusPeer : public QObject
{
public:
    struct Request
    {
        int function = 0;
        int first = 0;
        int count = 0; // registers read or written; 1 for function 6
        QByteArray bytes;
        QString key() const { return QStringLiteral("%1:%2:%3").arg(function).arg(first).arg(count); }
    };

    QHash<int, quint16> registers;
    QList<Request> requests;
    QSet<int> refusedFirstRegisters; // exception code 2 for requests starting there
    bool silent = false;
    bool splitReplies = false;
    bool holdReplies = false; // send each reply together with the next one
    int extraRegisters = 0;   // read replies carry this many registers too many
    int replyDelayMs = 0;     // each reply sent this long after its request, requests overlapping
    QSet<int> delayedFirstRegisters; // when not empty, only requests starting there are delayed
    int replyId = -1;         // 0 or more: every reply carries this transaction id
    // Register 116 after an apply command.
    quint16 resultAfterApply = 0x0F32;

    explicit ModbusPeer(QObject *parent = nullptr) : QObject(parent)
    {
        connect(&server, &QTcpServer::newConnection, this, [this] { accept(); });
    }

    bool listen(quint16 port = 0) { return server.listen(QHostAddress::LocalHost, port); }
    quint16 port() const { return server.serverPort(); }
    void stopListening() { server.close(); }
    bool hasClient() const { return client && client->state() == QAbstractSocket::ConnectedState; }
    // Bytes written to the connected client as they are, in one write.
    void sendRaw(const QByteArray &bytes)
    {
        if (client) {
            client->write(bytes);
            client->flush();
        }
    }
    void closeClient()
    {
        if (client)
            client->disconnectFromHost();
    }

    // Text of six characters into registers 80-82, two per register.
    void setNominalPower(const char six[7])
    {
        for (int i = 0; i < 3; ++i)
            registers[80 + i] = quint16((quint8(six[2 * i]) << 8) | quint8(six[2 * i + 1]));
    }

    QStringList keys() const
    {
        QStringList k;
        for (const Request &r : requests)
            k << r.key();
        return k;
    }

private:
    void accept()
    {
        while (QTcpSocket *s = server.nextPendingConnection()) {
            if (client)
                client->deleteLater();
            client = s;
            buffer.clear();
            connect(s, &QTcpSocket::readyRead, this, [this] { read(); });
        }
    }

    void read()
    {
        buffer += client->readAll();
        while (buffer.size() >= 6) {
            const int length = (quint8(buffer[4]) << 8) | quint8(buffer[5]);
            if (buffer.size() < 6 + length)
                return;
            const QByteArray adu = buffer.left(6 + length);
            buffer.remove(0, 6 + length);
            answer(adu);
        }
    }

    static quint16 word(const QByteArray &b, int at)
    {
        return quint16((quint8(b[at]) << 8) | quint8(b[at + 1]));
    }
    static void putWord(QByteArray &b, quint16 v)
    {
        b.append(char(v >> 8));
        b.append(char(v & 0xFF));
    }

    void answer(const QByteArray &adu)
    {
        Request r;
        r.bytes = adu;
        r.function = quint8(adu[7]);
        r.first = word(adu, 8);
        r.count = r.function == 6 ? 1 : word(adu, 10);
        requests << r;
        if (silent)
            return;

        QByteArray pdu;
        if (refusedFirstRegisters.contains(r.first)) {
            pdu.append(char(r.function | 0x80));
            pdu.append(char(2));
        } else if (r.function == 3) {
            pdu.append(char(3));
            pdu.append(char(2 * (r.count + extraRegisters)));
            for (int i = 0; i < r.count + extraRegisters; ++i)
                putWord(pdu, registers.value(r.first + i));
        } else if (r.function == 6) {
            const quint16 value = word(adu, 10);
            registers[r.first] = value;
            if (r.first == 112 && value == 50)
                registers[116] = resultAfterApply;
            pdu = adu.mid(7, 5);
        } else if (r.function == 16) {
            for (int i = 0; i < r.count; ++i)
                registers[r.first + i] = word(adu, 13 + 2 * i);
            pdu = adu.mid(7, 5);
        }
        QByteArray reply;
        if (replyId >= 0)
            putWord(reply, quint16(replyId));
        else
            reply = adu.left(2);
        reply += adu.mid(2, 2);
        putWord(reply, quint16(pdu.size() + 1));
        reply.append(adu[6]);
        reply += pdu;
        if (replyDelayMs > 0
            && (delayedFirstRegisters.isEmpty() || delayedFirstRegisters.contains(r.first))) {
            QPointer<QTcpSocket> to = client;
            QTimer::singleShot(replyDelayMs, Qt::PreciseTimer, this, [this, to, reply] {
                if (to && to == client)
                    send(reply);
            });
            return;
        }
        send(reply);
    }

    void send(const QByteArray &reply)
    {
        if (holdReplies) {
            held += reply;
            if (held.size() > reply.size()) {
                client->write(held);
                held.clear();
            }
            return;
        }
        if (splitReplies) {
            client->write(reply.left(5));
            client->flush();
            QPointer<QTcpSocket> to = client;
            const QByteArray rest = reply.mid(5);
            QTimer::singleShot(30, this, [to, rest] {
                if (to)
                    to->write(rest);
            });
            return;
        }
        client->write(reply);
    }

    QTcpServer server;
    QPointer<QTcpSocket> client;
    QByteArray buffer;
    QByteArray held;
};

#endif

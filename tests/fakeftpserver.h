#ifndef FAKEFTPSERVER_H
#define FAKEFTPSERVER_H

// A scripted FTP server on loopback for the client tests: it answers every
// command line from a table of replies (verb -> raw reply bytes), opens a
// passive data listener on 127.0.0.1 and serves listings and files in
// separate chunks, with the completion reply before or after the data.

#include <QByteArray>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>

#include <sys/socket.h>

class FakeFtpServer : public QObject
{

public:
    enum Order { DataThenReply, ReplyThenData };

    FakeFtpServer()
    {
        control.listen(QHostAddress::LocalHost, 0);
        connect(&control, &QTcpServer::newConnection, this, &FakeFtpServer::accept);
        connect(&data, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *socket = data.nextPendingConnection();
            dataConn = socket;
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { uploaded += socket->readAll(); });
            connect(dataConn, &QTcpSocket::disconnected, this, &FakeFtpServer::dataClosed);
            if (pendingTransfer) {
                auto t = pendingTransfer;
                pendingTransfer = nullptr;
                t();
            }
        });
        replies = {
            {"USER", "331 Password required\r\n"},
            {"PASS", "230 Logged in\r\n"},
            {"CWD", "250 Okay\r\n"},
            {"TYPE", "200 Type set\r\n"},
            {"SIZE", "213 0\r\n"},
            {"ALLO", "200 Ok\r\n"},
            {"QUIT", "221 Bye\r\n"},
            {"NOOP", "200 Zzz\r\n"},
            {"ABOR", "426 Aborted\r\n226 Abort done\r\n"},
            {"DELE", "250 Deleted\r\n"},
        };
    }

    ~FakeFtpServer() override
    {
        // The sockets go with the listeners, after this object's own part:
        // nothing they report on the way may reach it.
        for (QTcpSocket *s : control.findChildren<QTcpSocket *>())
            s->disconnect(this);
        for (QTcpSocket *s : data.findChildren<QTcpSocket *>())
            s->disconnect(this);
    }

    quint16 port() const { return control.serverPort(); }

    // The 227 reply that names our data listener, as "h1,h2,h3,h4" + port.
    QByteArray pasvReply(const QByteArray &host = "127,0,0,1", bool parentheses = true)
    {
        if (!data.isListening())
            data.listen(QHostAddress::LocalHost, 0);
        const quint16 p = data.serverPort();
        const QByteArray numbers = host + ',' + QByteArray::number(p / 256) + ',' + QByteArray::number(p % 256);
        return parentheses ? "227 Entering Passive Mode (" + numbers + ").\r\n"
                           : "227 Entering Passive Mode " + numbers + "\r\n";
    }

    void send(const QByteArray &bytes)
    {
        if (client) {
            client->write(bytes);
            client->flush();
        }
    }

    // Lines received, without line end.
    QStringList received;
    // Replies by verb; a verb without entry gets "500 Unknown".
    QHash<QByteArray, QByteArray> replies;
    QByteArray greeting = "220 Fake server ready\r\n";
    // Close each new connection right after the greeting (if any).
    bool closeOnAccept = false;
    // Sent on PASV; empty means pasvReply().
    QByteArray pasv;
    // What LIST, NLST and RETR send on the data connection, chunk by chunk;
    // retrChunks, when set, is what RETR sends instead.
    QList<QByteArray> chunks;
    QList<QByteArray> retrChunks;
    int chunkGapMs = 20;
    // RETR streams data that never ends (up to endlessBytes, so that the
    // test ends by itself) instead of sending retrChunks; the stream stops
    // when the client closes the data connection.
    bool endlessRetr = false;
    qint64 endlessBytes = 512LL * 1024 * 1024;
    qint64 endlessSent = 0;
    // RETR sends retrChunks (joined) at this many bytes per second, a
    // tenth of it every 100 ms: a slow link whose bytes never stop flowing.
    int dripBytesPerSecond = 0;
    // The data connection of a LIST or RETR ends with a reset instead of a
    // clean close once its chunks are sent.
    bool resetData = false;
    // A dripping RETR keeps its data connection open, silent, once its
    // bytes are sent: a server that stalls in the middle of a transfer.
    bool dripStalls = false;
    qint64 floodSent = 0;
    Order order = DataThenReply;
    QByteArray transferReply = "226 Transfer complete\r\n";
    // Close the control connection after this verb's preliminary reply.
    QByteArray dropControlOn;
    // Called for every line before the table; returns true when it answered.
    std::function<bool(const QByteArray &verb, const QByteArray &line)> hook;

    QByteArray uploaded;
    bool uploadClosed = false;
    QPointer<QTcpSocket> client;
    QPointer<QTcpSocket> dataConn;

    int count(const QString &prefix) const
    {
        int n = 0;
        for (const QString &l : received)
            n += l.startsWith(prefix) ? 1 : 0;
        return n;
    }

    // Sends prefix, then bytes of 'x' without any line end, as fast as the
    // client takes them (at most 1 MiB waiting in the socket), until bytes
    // are sent or the client has gone; floodSent counts them.
    void flood(const QByteArray &prefix, qint64 bytes)
    {
        floodSent = 0;
        send(prefix);
        floodOn(client, bytes);
    }

    // Answers a LIST or RETR line (a hook may hold one back and call this
    // later).
    void startTransfer(const QByteArray &verb)
    {
        transferVerb = verb;
        send("150 Opening data connection\r\n");
        if (dropControlOn == verb) {
            client->disconnectFromHost();
            return;
        }
        if (order == ReplyThenData)
            send(transferReply);
        auto run = [this] {
            if (endlessRetr && transferVerb == "RETR")
                streamEndlessly();
            else if (dripBytesPerSecond > 0 && transferVerb == "RETR")
                drip(retrChunks.join());
            else
                sendChunk(0);
        };
        if (dataConn)
            run();
        else
            pendingTransfer = run;
    }

private:
    void accept()
    {
        QTcpSocket *socket = control.nextPendingConnection();
        client = socket;
        // Every session is answered; the newest one gets the transfers.
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            QPointer<QTcpSocket> newest = client;
            client = socket;
            readLines();
            if (newest && newest != socket)
                client = newest;
        });
        if (!greeting.isEmpty())
            send(greeting);
        if (closeOnAccept)
            socket->disconnectFromHost();
    }

    void readLines()
    {
        while (client && client->canReadLine()) {
            QByteArray line = client->readLine();
            line.chop(line.endsWith("\r\n") ? 2 : 1);
            received << QString::fromLatin1(line);
            const QByteArray verb = line.split(' ').first().toUpper();
            if (hook && hook(verb, line))
                continue;
            if (verb == "PASV") {
                send(pasv.isEmpty() ? pasvReply() : pasv);
            } else if (verb == "LIST" || verb == "NLST" || verb == "RETR") {
                startTransfer(verb);
            } else if (verb == "STOR") {
                uploaded.clear();
                uploadClosed = false;
                storOpen = true;
                send("150 Ok to send data\r\n");
                if (dropControlOn == verb)
                    client->disconnectFromHost();
                if (order == ReplyThenData) {
                    // The completion before the upload's data has closed.
                    storOpen = false;
                    send(transferReply);
                }
            } else if (verb == "QUIT") {
                send(replies.value(verb));
                client->disconnectFromHost();
            } else {
                send(replies.value(verb, "500 Unknown command\r\n"));
            }
        }
    }

    void sendChunk(int i)
    {
        if (!dataConn)
            return;
        const QList<QByteArray> &parts = transferVerb == "RETR" && !retrChunks.isEmpty() ? retrChunks : chunks;
        if (i >= parts.size()) {
            endData();
            return;
        }
        dataConn->write(parts.at(i));
        dataConn->flush();
        QTimer::singleShot(chunkGapMs, this, [this, i] { sendChunk(i + 1); });
    }

    void endData()
    {
        if (resetData) {
            // No lingering: the close sends a reset.
            const linger noLinger{1, 0};
            ::setsockopt(int(dataConn->socketDescriptor()), SOL_SOCKET, SO_LINGER, &noLinger, sizeof noLinger);
            dataConn->abort();
        } else {
            dataConn->disconnectFromHost();
        }
        if (order == DataThenReply)
            QTimer::singleShot(chunkGapMs, this, [this] { send(transferReply); });
    }

    void drip(const QByteArray &rest)
    {
        if (!dataConn)
            return;
        if (rest.isEmpty()) {
            if (!dripStalls)
                endData();
            return;
        }
        const int step = qMax(1, dripBytesPerSecond / 10);
        dataConn->write(rest.left(step));
        dataConn->flush();
        QTimer::singleShot(100, this, [this, rest, step] { drip(rest.mid(step)); });
    }

    void floodOn(QPointer<QTcpSocket> socket, qint64 bytes)
    {
        static const QByteArray block(256 * 1024, 'x');
        if (!socket || socket->state() != QAbstractSocket::ConnectedState)
            return;
        while (socket->bytesToWrite() < 1024 * 1024 && floodSent < bytes) {
            const QByteArray part = block.left(int(qMin<qint64>(block.size(), bytes - floodSent)));
            socket->write(part);
            floodSent += part.size();
        }
        if (floodSent < bytes)
            QTimer::singleShot(1, this, [this, socket, bytes] { floodOn(socket, bytes); });
    }

    void streamEndlessly()
    {
        static const QByteArray block(256 * 1024, 'x');
        if (!dataConn || dataConn->state() != QAbstractSocket::ConnectedState || endlessSent >= endlessBytes)
            return;
        while (dataConn->bytesToWrite() < 1024 * 1024 && endlessSent < endlessBytes) {
            dataConn->write(block);
            endlessSent += block.size();
        }
        QTimer::singleShot(1, this, [this] { streamEndlessly(); });
    }

    void dataClosed()
    {
        if (dataConn) {
            if (dataConn->isOpen())
                uploaded += dataConn->readAll();
            dataConn->deleteLater();
            dataConn = nullptr;
        }
        uploadClosed = true;
        // An upload ends with the close of its data connection, whatever
        // came on the control connection meanwhile.
        if (storOpen) {
            storOpen = false;
            send(transferReply);
        }
    }

private:
    QTcpServer control;
    QTcpServer data;
    std::function<void()> pendingTransfer;
    bool storOpen = false;
    QByteArray transferVerb;
};

#endif

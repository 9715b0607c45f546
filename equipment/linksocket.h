#ifndef LINKSOCKET_H
#define LINKSOCKET_H

#include <QHostAddress>
#include <QHostInfo>
#include <QList>
#include <QTcpSocket>
#include <QTimer>

class QSocketNotifier;

// A TCP socket whose connection attempt is one attempt, whatever the peer
// does at accept.
//
// QTcpSocket learns the outcome of a non-blocking connection by calling
// connect() again when the socket becomes writable. A device that resets
// every connection at accept makes that call fail with "connection reset",
// an outcome the socket does not take for an error: it stays connecting,
// the socket is writable again at once, and the next call on a socket that
// is closed by then opens a new connection, which the device resets in
// turn: thousands of connections a second, with neither connected() nor
// an error ever reported. Here the connection is opened on a descriptor of
// our own, its outcome read from the socket's pending error, and only a
// connected descriptor is handed to the QTcpSocket. Refused, reset and
// unreachable attempts end in errorOccurred() as they do with QTcpSocket;
// a connected one in connected().
//
// Names are looked up first; the addresses are tried in turn, each from
// the local address set (when it is of that protocol).
class LinkSocket : public QTcpSocket
{
    Q_OBJECT

public:
    // An attempt the peer neither takes nor refuses ends after so long, as
    // QTcpSocket's own do.
    static constexpr int ConnectTimeoutMs = 30000;

    explicit LinkSocket(QObject *parent = nullptr);
    ~LinkSocket() override;

    // The local address the next connections leave from; a null address
    // leaves the choice to the system.
    void setLocalAddressForConnect(const QHostAddress &address) { theLocal = address; }

    void connectToHost(const QString &hostName, quint16 port, OpenMode mode = ReadWrite,
                       NetworkLayerProtocol protocol = AnyIPProtocol) override;
    using QTcpSocket::connectToHost;
    void disconnectFromHost() override;
    void close() override;

signals:
    // An attempt's descriptor was bound to the local address set (or not).
    void localBound(bool ok);

private slots:
    // Named, not a functor: an aborted lookup would keep a functor's slot
    // object for ever.
    void hostLookedUp(const QHostInfo &info);

private:
    void lookedUp(const QList<QHostAddress> &addresses, const QString &error);
    void connectNext();
    void checkConnection();
    void fail(SocketError code, const QString &text);
    void dropAttempt();

    QHostAddress theLocal;
    QList<QHostAddress> theAddresses;
    quint16 thePeerPort = 0;
    OpenMode theMode = ReadWrite;
    NetworkLayerProtocol theProtocol = AnyIPProtocol;
    quint64 theAttempt = 0; // counts the attempts given up
    int theLookupId = -1;
    int theFd = -1;
    QSocketNotifier *theWritable = nullptr;
    QTimer theTimeout;
    SocketError theLastError = UnknownSocketError;
    QString theLastErrorText;
};

#endif

#include "equipment/linksocket.h"

#include <QHostInfo>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The socket address of `a` on `port`; its length, 0 for an address of
// neither protocol.
socklen_t toSockaddr(const QHostAddress &a, quint16 port, sockaddr_storage *out)
{
    std::memset(out, 0, sizeof *out);
    if (a.protocol() == QAbstractSocket::IPv4Protocol) {
        auto *in = reinterpret_cast<sockaddr_in *>(out);
        in->sin_family = AF_INET;
        in->sin_port = htons(port);
        in->sin_addr.s_addr = htonl(a.toIPv4Address());
        return sizeof *in;
    }
    if (a.protocol() == QAbstractSocket::IPv6Protocol) {
        auto *in6 = reinterpret_cast<sockaddr_in6 *>(out);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = a.toIPv6Address();
        std::memcpy(&in6->sin6_addr, bytes.c, sizeof bytes.c);
        // A link-local address names its interface or gives its index.
        bool isIndex = false;
        const uint index = a.scopeId().toUInt(&isIndex);
        in6->sin6_scope_id = isIndex ? index : ::if_nametoindex(a.scopeId().toLatin1().constData());
        return sizeof *in6;
    }
    return 0;
}

QAbstractSocket::SocketError errorOf(int code)
{
    switch (code) {
    case ECONNREFUSED:
        return QAbstractSocket::ConnectionRefusedError;
    case ECONNRESET:
    case ECONNABORTED:
    case EPIPE:
        return QAbstractSocket::RemoteHostClosedError;
    case ETIMEDOUT:
        return QAbstractSocket::SocketTimeoutError;
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENETDOWN:
        return QAbstractSocket::NetworkError;
    case EACCES:
    case EPERM:
        return QAbstractSocket::SocketAccessError;
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
        return QAbstractSocket::SocketResourceError;
    default:
        return QAbstractSocket::UnknownSocketError;
    }
}

} // namespace

LinkSocket::LinkSocket(QObject *parent) : QTcpSocket(parent)
{
    theTimeout.setSingleShot(true);
    connect(&theTimeout, &QTimer::timeout, this, [this] {
        fail(SocketTimeoutError, QStringLiteral("Connection timed out"));
    });
}

LinkSocket::~LinkSocket()
{
    dropAttempt();
    if (state() == HostLookupState || state() == ConnectingState)
        setSocketState(UnconnectedState); // nothing of QTcpSocket's own to end
}

void LinkSocket::connectToHost(const QString &hostName, quint16 port, OpenMode mode,
                               NetworkLayerProtocol protocol)
{
    if (state() != UnconnectedState)
        return; // as QTcpSocket: one connection at a time
    dropAttempt();
    thePeerPort = port;
    theMode = mode;
    theProtocol = protocol;
    theLastError = HostNotFoundError;
    theLastErrorText = QStringLiteral("Host not found");
    setPeerName(hostName);
    setPeerPort(port);
    const QHostAddress literal(hostName);
    if (!literal.isNull()) {
        setSocketState(ConnectingState);
        // The outcome is reported from the event loop, as QTcpSocket does.
        QMetaObject::invokeMethod(
            this,
            [this, literal, attempt = theAttempt] {
                if (attempt == theAttempt) // not given up meanwhile
                    lookedUp({literal}, QString());
            },
            Qt::QueuedConnection);
        return;
    }
    setSocketState(HostLookupState);
    theLookupId = QHostInfo::lookupHost(hostName, this, SLOT(hostLookedUp(QHostInfo)));
}

void LinkSocket::hostLookedUp(const QHostInfo &info)
{
    if (info.lookupId() != theLookupId)
        return; // an answer that its abort came too late for
    theLookupId = -1;
    lookedUp(info.addresses(), info.error() == QHostInfo::NoError ? QString() : info.errorString());
}

void LinkSocket::lookedUp(const QList<QHostAddress> &addresses, const QString &error)
{
    theAddresses.clear();
    for (const QHostAddress &a : addresses)
        if (theProtocol == AnyIPProtocol || a.protocol() == theProtocol)
            theAddresses.append(a);
    if (theAddresses.isEmpty()) {
        fail(HostNotFoundError, error.isEmpty() ? QStringLiteral("Host not found") : error);
        return;
    }
    setSocketState(ConnectingState);
    connectNext();
}

void LinkSocket::connectNext()
{
    while (!theAddresses.isEmpty()) {
        const QHostAddress peer = theAddresses.takeFirst();
        sockaddr_storage to;
        const socklen_t toLength = toSockaddr(peer, thePeerPort, &to);
        if (toLength == 0)
            continue;
        theFd = ::socket(to.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (theFd < 0) {
            theLastError = errorOf(errno);
            theLastErrorText = QString::fromLocal8Bit(std::strerror(errno));
            continue;
        }
        // A failed bind does not stop the attempt: it leaves from any address.
        const QHostAddress local = !theLocal.isNull() ? theLocal
                                   : to.ss_family == AF_INET ? QHostAddress(QHostAddress::AnyIPv4)
                                                              : QHostAddress(QHostAddress::AnyIPv6);
        sockaddr_storage from;
        const socklen_t fromLength = toSockaddr(local, 0, &from);
        emit localBound(fromLength != 0 && from.ss_family == to.ss_family
                        && ::bind(theFd, reinterpret_cast<sockaddr *>(&from), fromLength) == 0);
        if (::connect(theFd, reinterpret_cast<sockaddr *>(&to), toLength) == 0 || errno == EINPROGRESS) {
            theWritable = new QSocketNotifier(theFd, QSocketNotifier::Write, this);
            connect(theWritable, &QSocketNotifier::activated, this, &LinkSocket::checkConnection);
            theTimeout.start(ConnectTimeoutMs);
            return;
        }
        theLastError = errorOf(errno);
        theLastErrorText = QString::fromLocal8Bit(std::strerror(errno));
        ::close(theFd);
        theFd = -1;
    }
    fail(theLastError, theLastErrorText);
}

void LinkSocket::checkConnection()
{
    // Writable: the attempt is over. Its outcome is the socket's pending
    // error, read once; connect() is not called again.
    int code = 0;
    socklen_t length = sizeof code;
    if (::getsockopt(theFd, SOL_SOCKET, SO_ERROR, &code, &length) != 0)
        code = errno;
    const int fd = theFd;
    delete theWritable;
    theWritable = nullptr;
    theTimeout.stop();
    if (code != 0) {
        theLastError = errorOf(code);
        theLastErrorText = QString::fromLocal8Bit(std::strerror(code));
        ::close(fd);
        theFd = -1;
        connectNext();
        return;
    }
    theFd = -1;
    const QString name = peerName();
    if (!setSocketDescriptor(fd, ConnectedState, theMode)) {
        ::close(fd);
        fail(error(), errorString());
        return;
    }
    setPeerName(name);
    emit connected();
}

void LinkSocket::fail(SocketError code, const QString &text)
{
    dropAttempt();
    theAddresses.clear();
    setSocketState(UnconnectedState);
    setSocketError(code);
    setErrorString(text);
    emit errorOccurred(code);
}

void LinkSocket::dropAttempt()
{
    ++theAttempt;
    if (theLookupId >= 0) {
        QHostInfo::abortHostLookup(theLookupId);
        theLookupId = -1;
    }
    delete theWritable;
    theWritable = nullptr;
    theTimeout.stop();
    if (theFd >= 0) {
        ::close(theFd);
        theFd = -1;
    }
}

void LinkSocket::disconnectFromHost()
{
    if (state() == HostLookupState || state() == ConnectingState) {
        dropAttempt();
        theAddresses.clear();
        setSocketState(UnconnectedState);
        return;
    }
    QTcpSocket::disconnectFromHost();
}

void LinkSocket::close()
{
    if (state() == HostLookupState || state() == ConnectingState) {
        disconnectFromHost();
        return;
    }
    QTcpSocket::close();
}

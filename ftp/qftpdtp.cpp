#include "ftp/qftpdtp.h"

#include <QCoreApplication>
#include <QFileDevice>
#include <QIODevice>

#include "ftp/ftplistingparser.h"
#include "ftp/qftppi.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
constexpr qint64 UploadBlockSize = 16384;
// An upload from a byte array: written in blocks of this size, refilled
// while less than the window waits in the socket.
constexpr qint64 ByteArrayBlockSize = 128 * 1024;
constexpr qint64 ByteArrayWindow = 256 * 1024;
const char NoSuchFile[] = "No such file or directory\r\n";
constexpr qint64 ListingReadAhead = 64 * 1024;
const char NetworkSessionProperty[] = "_q_networksession";
} // namespace

QFtpDTP::QFtpDTP(QFtpPI *interpreter, QObject *parent)
    : QObject(parent), listener(this), interpreter(interpreter)
{
    payload.bytes = nullptr;
    listener.setObjectName(QStringLiteral("QFtpDTP active state server"));
    connect(&listener, &QTcpServer::newConnection, this, &QFtpDTP::setupSocket);
}

QFtpDTP::~QFtpDTP()
{
    if (dataSocket) {
        dataSocket->disconnect(this);
        dataSocket->abort();
    }
    releaseWatch();
}

void QFtpDTP::watchDownload()
{
    releaseWatch();
    // Passive mode: the data connection is up before the RETR line goes
    // out; active mode: the server connects after it.
    const auto download = [](const QString &line) { return line.startsWith(QLatin1String("RETR ")); };
    if (dataSocket && dataSocket->socketDescriptor() >= 0
        && (download(interpreter->currentLine) || download(interpreter->pendingLines.value(0))))
        watchDescriptor = ::fcntl(int(dataSocket->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
}

void QFtpDTP::releaseWatch()
{
    if (watchDescriptor >= 0)
        ::close(watchDescriptor);
    watchDescriptor = -1;
}

bool QFtpDTP::watchedConnectionReset() const
{
    if (watchDescriptor < 0)
        return false;
    tcp_info info{};
    socklen_t size = sizeof info;
    // After the server's close the connection waits for ours; after a reset
    // it is closed already.
    return ::getsockopt(watchDescriptor, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 && info.tcpi_state == TCP_CLOSE;
}

void QFtpDTP::setData(QByteArray *data)
{
    payload.bytes = data;
    payloadIsBytes = true;
    bytesHandedOver = 0;
    uploadingBytes = true;
}

void QFtpDTP::setDevice(QIODevice *device)
{
    payload.device = device;
    payloadIsBytes = false;
    uploadingBytes = false;
}

void QFtpDTP::setBytesTotal(qint64 bytes)
{
    bytesTotal = bytes;
    bytesDone = 0;
    emit dataTransferProgress(0, bytesTotal);
}

void QFtpDTP::clearData()
{
    payload.bytes = nullptr;
    payloadIsBytes = false;
}

void QFtpDTP::releaseDevice()
{
    if (!payloadIsBytes) {
        writePending = false;
        clearData();
    }
}

void QFtpDTP::setByteLimit(qint64 bytes)
{
    byteLimit = bytes;
    tooLarge = false;
}

bool QFtpDTP::exceedsBound(qint64 chunkSize)
{
    // The bytes beyond a bound never reach the device: the download stops
    // at once instead of filling the disk.
    const qint64 after = bytesDone + chunkSize;
    QString reason;
    if (interpreter->isBinaryTransfer() && bytesTotal > 0 && after > bytesTotal)
        reason = QCoreApplication::translate("QFtp", "The server sent more data than announced (%1 bytes)")
                     .arg(bytesTotal);
    else if (byteLimit > 0 && after > byteLimit)
        reason = QCoreApplication::translate("QFtp", "The file is larger than the limit of %1 bytes").arg(byteLimit);
    if (reason.isEmpty())
        return false;
    tooLarge = true;
    releaseDevice();
    interpreter->dataWriteFailed(reason);
    return true;
}

void QFtpDTP::attachSocket(QTcpSocket *socket)
{
    dataSocket = socket;
    lostConnection = false;
    lossReason.clear();
    skippingLongLine = false;
    connect(socket, &QTcpSocket::connected, this, &QFtpDTP::socketConnected);
    connect(socket, &QTcpSocket::readyRead, this, &QFtpDTP::socketReadyRead);
    connect(socket, &QAbstractSocket::errorOccurred, this, &QFtpDTP::socketError);
    connect(socket, &QTcpSocket::disconnected, this, &QFtpDTP::socketConnectionClosed);
    connect(socket, &QTcpSocket::bytesWritten, this, &QFtpDTP::socketBytesWritten);
}

void QFtpDTP::connectToHost(const QString &host, quint16 port)
{
    unreadBytes.clear();
    opened = false;
    if (dataSocket) {
        dataSocket->disconnect(this);
        dataSocket->abort();
        delete dataSocket;
        dataSocket = nullptr;
    }
    releaseWatch();
    auto *socket = new QTcpSocket(this);
    socket->setProperty(NetworkSessionProperty, property(NetworkSessionProperty));
    socket->setObjectName(QStringLiteral("QFtpDTP Passive state socket"));
    // A listing is parsed as it arrives: the socket takes in no more than
    // this ahead of the parsing (the server waits meanwhile), which bounds
    // both the memory a huge listing holds and the work of one read.
    if (FtpReplyReader::isListingLine(interpreter->pendingLines.value(0)))
        socket->setReadBufferSize(ListingReadAhead);
    attachSocket(socket);
    socket->connectToHost(host, port);
}

int QFtpDTP::setupListener(const QHostAddress &address)
{
    listener.setProperty(NetworkSessionProperty, property(NetworkSessionProperty));
    // A new transfer: the connection of the last one does not count for it.
    opened = false;
    lostConnection = false;
    if (!listener.isListening() && !listener.listen(address, 0))
        return -1;
    return listener.serverPort();
}

void QFtpDTP::waitForConnection()
{
    if (listener.isListening())
        listener.waitForNewConnection(0);
}

void QFtpDTP::setupSocket()
{
    QTcpSocket *socket = listener.nextPendingConnection();
    if (!socket)
        return;
    if (dataSocket) {
        dataSocket->disconnect(this);
        dataSocket->deleteLater();
    }
    releaseWatch();
    socket->setParent(this);
    socket->setObjectName(QStringLiteral("QFtpDTP Active state socket"));
    if (FtpReplyReader::isListingLine(interpreter->currentLine))
        socket->setReadBufferSize(ListingReadAhead);
    attachSocket(socket);
    listener.close();
    // The connection is already up when it is handed over.
    socketConnected();
}

QTcpSocket::SocketState QFtpDTP::state() const
{
    return dataSocket ? dataSocket->state() : QAbstractSocket::UnconnectedState;
}

qint64 QFtpDTP::bytesAvailable() const
{
    if (dataSocket && dataSocket->state() == QAbstractSocket::ConnectedState)
        return dataSocket->bytesAvailable();
    return unreadBytes.size();
}

qint64 QFtpDTP::read(char *data, qint64 maxlen)
{
    qint64 n = 0;
    if (dataSocket && dataSocket->state() == QAbstractSocket::ConnectedState) {
        n = dataSocket->read(data, maxlen);
    } else {
        n = qMin<qint64>(maxlen, unreadBytes.size());
        if (n > 0) {
            memcpy(data, unreadBytes.constData(), size_t(n));
            unreadBytes.remove(0, int(n));
        }
    }
    if (n > 0)
        bytesDone += n;
    return n;
}

QByteArray QFtpDTP::readAll()
{
    QByteArray all;
    if (dataSocket && dataSocket->state() == QAbstractSocket::ConnectedState) {
        all = dataSocket->readAll();
    } else {
        all = unreadBytes;
        unreadBytes.clear();
    }
    bytesDone += all.size();
    return all;
}

void QFtpDTP::abortConnection()
{
    writePending = false;
    uploadingBytes = false;
    clearData();
    if (dataSocket)
        dataSocket->abort();
    releaseWatch();
}

bool QFtpDTP::parseDir(const QByteArray &buffer, const QString &userName, QUrlInfo *info)
{
    return FtpListingParser::parseDir(buffer, userName, info);
}

void QFtpDTP::socketConnected()
{
    bytesDone = 0;
    opened = true;
    watchDownload();
    emit connectState(DtpConnected);
}

void QFtpDTP::readListing()
{
    // One reference time for the lines read now: taking the time costs
    // system calls.
    const QDateTime now = QDateTime::currentDateTime();
    while (dataSocket) {
        if (!dataSocket->canReadLine()) {
            // No line end in sight: a line this long is no listing line.
            if (dataSocket->bytesAvailable() > FtpListingParser::MaxLineLength) {
                dataSocket->read(dataSocket->bytesAvailable());
                skippingLongLine = true;
            }
            return;
        }
        const QByteArray line = dataSocket->readLine(FtpListingParser::MaxLineLength + 2);
        const bool complete = line.endsWith('\n');
        if (skippingLongLine || !complete) {
            // The tail (or a middle part) of an oversized line.
            skippingLongLine = !complete;
            continue;
        }
        QUrlInfo entry;
        if (FtpListingParser::parseDir(line, QString(), &entry, now))
            emit listInfo(entry);
        else if (line.endsWith(NoSuchFile))
            errorText = QString::fromLatin1(line.constData(), qstrnlen(line.constData(), line.size()));
    }
}

void QFtpDTP::deliverToDevice()
{
    while (dataSocket && !payloadIsBytes && payload.device && dataSocket->bytesAvailable() > 0) {
        const QByteArray chunk = dataSocket->read(dataSocket->bytesAvailable());
        if (chunk.isEmpty() || exceedsBound(chunk.size()))
            return;
        QIODevice *target = payload.device;
        const qint64 written = target->write(chunk);
        if (written != chunk.size()) {
            failWrite(target);
            return;
        }
        bytesDone += chunk.size();
        emit dataTransferProgress(bytesDone, bytesTotal);
    }
}

void QFtpDTP::socketReadyRead()
{
    if (!dataSocket)
        return;
    if (!FtpReplyReader::isTransferLine(interpreter->currentLine)) {
        // No transfer runs: these bytes belong to none of the lines (the
        // tail of an earlier transfer, or a server sending unasked), and
        // never reach the device of the command that runs now.
        dataSocket->close();
        releaseWatch();
        emit connectState(DtpClosed);
        return;
    }
    if (interpreter->abortState == QFtpPI::AbortSent) {
        dataSocket->readAll();
        return;
    }
    if (interpreter->currentLine.startsWith(QLatin1String("LIST"))) {
        readListing();
        return;
    }
    if (!payloadIsBytes && payload.device) {
        deliverToDevice();
        return;
    }
    emit dataTransferProgress(bytesDone + dataSocket->bytesAvailable(), bytesTotal);
    emit readyRead();
}

void QFtpDTP::socketError(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        emit connectState(DtpConnectionRefused);
        break;
    case QAbstractSocket::HostNotFoundError:
        emit connectState(DtpHostNotFound);
        break;
    case QAbstractSocket::RemoteHostClosedError:
        // The server's normal end of a transfer, unless it reset the
        // connection.
        if (watchedConnectionReset()) {
            lostConnection = true;
            lossReason = QCoreApplication::translate("QFtp", "reset by the server");
        }
        break;
    default:
        lostConnection = true;
        lossReason = dataSocket ? dataSocket->errorString() : QString();
        break;
    }
}

void QFtpDTP::socketConnectionClosed()
{
    // The last bytes may still wait on the socket when it reports the close:
    // they belong to the listing or the download and are taken first.
    if (dataSocket && dataSocket->isOpen() && interpreter->abortState != QFtpPI::AbortSent) {
        if (interpreter->currentLine.startsWith(QLatin1String("LIST"))) {
            readListing();
        } else if (!payloadIsBytes && payload.device) {
            deliverToDevice();
            // A file's buffered bytes must reach it too (a full disk shows
            // only here).
            auto *file = qobject_cast<QFileDevice *>(!payloadIsBytes ? payload.device : nullptr);
            if (file && !file->flush())
                failWrite(file);
        }
    }
    releaseDevice();
    releaseWatch();
    if (dataSocket && dataSocket->isOpen())
        unreadBytes = dataSocket->readAll();
    emit connectState(DtpClosed);
}

void QFtpDTP::failWrite(QIODevice *target)
{
    const QString reason = target->errorString();
    releaseDevice();
    interpreter->dataWriteFailed(
        QCoreApplication::translate("QFtp", "Writing the received data failed: %1").arg(reason));
}

void QFtpDTP::reportUploadProgress()
{
    const qint64 done = bytesHandedOver - (dataSocket ? dataSocket->bytesToWrite() : 0);
    if (done > bytesDone) {
        bytesDone = done;
        emit dataTransferProgress(bytesDone, bytesTotal);
    }
}

void QFtpDTP::socketBytesWritten(qint64 bytes)
{
    if (uploadingBytes) {
        // Counted from what left the socket: bytes the socket writes while
        // a block is being handed over are not reported one by one.
        if (writePending)
            writeData();
        reportUploadProgress();
        return;
    }
    bytesDone += bytes;
    emit dataTransferProgress(bytesDone, bytesTotal);
    if (writePending)
        writeData();
}

void QFtpDTP::dataReadyRead()
{
    writeData();
}

void QFtpDTP::writeData()
{
    if (!dataSocket)
        return;
    if (payloadIsBytes) {
        writePending = false;
        const qint64 size = payload.bytes ? payload.bytes->size() : 0;
        if (size == 0)
            emit dataTransferProgress(0, bytesTotal);
        // The bytes go out block by block from the command's own copy,
        // written through to the connection at once, with only a few blocks
        // waiting in the socket: the socket never holds a second copy of the
        // whole payload.
        while (bytesHandedOver < size && dataSocket->bytesToWrite() < ByteArrayWindow) {
            const qint64 n = qMin(ByteArrayBlockSize, size - bytesHandedOver);
            if (dataSocket->write(payload.bytes->constData() + bytesHandedOver, n) != n)
                break; // the connection failed: its close ends the upload
            bytesHandedOver += n;
            dataSocket->flush();
            if (!payloadIsBytes || !payload.bytes)
                return; // the flush reported a failure that ended the transfer
            reportUploadProgress();
            if (!payloadIsBytes || !payload.bytes)
                return; // a receiver of the progress aborted the transfer
        }
        if (bytesHandedOver >= size || dataSocket->state() != QAbstractSocket::ConnectedState) {
            dataSocket->disconnectFromHost();
            clearData();
        } else {
            writePending = true;
        }
        return;
    }
    if (!payload.device)
        return;
    writePending = false;
    QIODevice *device = payload.device;
    char buffer[UploadBlockSize];
    const qint64 n = device->read(buffer, UploadBlockSize);
    if (n > 0) {
        dataSocket->write(buffer, n);
    } else if (n < 0 || (!device->isSequential() && device->atEnd())) {
        if (bytesDone == 0 && dataSocket->bytesToWrite() == 0)
            emit dataTransferProgress(0, bytesTotal);
        dataSocket->disconnectFromHost();
        clearData();
    }
    writePending = payload.device != nullptr;
}

#include "qftppi.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHostAddress>
#include <QLoggingCategory>

#include "qftp.h"

// Traces of the control connection: off unless "kdc.ftp.debug=true" is set in
// the logging rules.
Q_LOGGING_CATEGORY(lcFtpControl, "kdc.ftp", QtWarningMsg)

namespace {
const char NetworkSessionProperty[] = "_q_networksession";

QString ftpText(const char *text)
{
    return QCoreApplication::translate("QFtp", text);
}
} // namespace

QFtpPI::QFtpPI(QObject *parent)
    : QObject(parent), dtp(this)
{
    controlSocket.setObjectName(QStringLiteral("QFtpPI_socket"));
    connect(&controlSocket, &QTcpSocket::hostFound, this, &QFtpPI::hostFound);
    connect(&controlSocket, &QTcpSocket::connected, this, &QFtpPI::connected);
    connect(&controlSocket, &QTcpSocket::disconnected, this, &QFtpPI::connectionClosed);
    connect(&controlSocket, &QTcpSocket::readyRead, this, &QFtpPI::readyRead);
    connect(&controlSocket, &QAbstractSocket::errorOccurred, this,
            QOverload<QAbstractSocket::SocketError>::of(&QFtpPI::error));
    connect(&dtp, &QFtpDTP::connectState, this, &QFtpPI::dtpConnectState);
}

QFtpPI::~QFtpPI()
{
    // The control socket reports its own end while it is destroyed, after
    // the members declared behind it: nothing of that may reach this object.
    controlSocket.disconnect(this);
    dtp.disconnect(this);
    controlSocket.abort();
}

QString QFtpPI::traceText(const QString &line)
{
    if (line.startsWith(QLatin1String("PASS "), Qt::CaseInsensitive))
        return QStringLiteral("PASS ****");
    return line.trimmed();
}

void QFtpPI::connectToHost(const QString &host, quint16 port)
{
    emit connectState(QFtp::HostLookup);
    const QVariant session = property(NetworkSessionProperty);
    controlSocket.setProperty(NetworkSessionProperty, session);
    dtp.setProperty(NetworkSessionProperty, session);
    controlSocket.connectToHost(host, port);
}

bool QFtpPI::sendCommands(const QStringList &cmds)
{
    if (!pendingLines.isEmpty())
        return false;
    if (controlSocket.state() != QAbstractSocket::ConnectedState || state != Idle) {
        emit error(QFtp::NotConnected, ftpText("Not connected"));
        return true;
    }
    pendingLines = cmds;
    commandRunning = true;
    startNextCmd();
    return true;
}

void QFtpPI::clearPendingCommands()
{
    pendingLines.clear();
    dtp.abortConnection();
    currentLine.clear();
    state = Idle;
    commandRunning = false;
    // The data connection that a line waited for will not come.
    waitForDataConnect = false;
}

void QFtpPI::abort()
{
    pendingLines.clear();
    if (abortState != NoAbort)
        return;
    abortState = AbortSent;
    qCDebug(lcFtpControl) << "->" << "ABOR";
    if (controlSocket.state() == QAbstractSocket::ConnectedState)
        controlSocket.write("ABOR\r\n", 6);
    if (currentLine.startsWith(QLatin1String("STOR ")))
        dtp.abortConnection();
    else
        dtp.releaseDevice(); // nothing is written to the caller's device any more
}

void QFtpPI::hostFound()
{
    emit connectState(QFtp::Connecting);
}

void QFtpPI::connected()
{
    state = AwaitingGreeting;
    replyText.clear();
    reader.reset();
    controlSocket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    emit connectState(QFtp::Connected);
}

void QFtpPI::failRunningCommand(const QString &text)
{
    // No line is running any more: the failure cannot pass for a refused
    // SIZE or ALLO line, which the client tolerates.
    currentLine.clear();
    pendingLines.clear();
    waitForDataConnect = false;
    waitForDataClose = false;
    commandRunning = false;
    emit error(QFtp::UnknownError, text);
}

void QFtpPI::connectionClosed()
{
    controlSocket.close();
    emit connectState(QFtp::Unconnected);
    if (!commandRunning)
        return;
    if (currentLine.startsWith(QLatin1String("QUIT"))) {
        // The server closed instead of answering QUIT: the close is done.
        currentLine.clear();
        pendingLines.clear();
        commandRunning = false;
        emit finished(QStringLiteral("Connection closed"));
        return;
    }
    // The running command can no longer end by a reply.
    failRunningCommand(ftpText("Connection closed"));
}

void QFtpPI::delayedCloseFinished()
{
    emit connectState(QFtp::Unconnected);
}

void QFtpPI::error(QAbstractSocket::SocketError e)
{
    const QString peer = controlSocket.peerName();
    switch (e) {
    case QAbstractSocket::HostNotFoundError:
        emit connectState(QFtp::Unconnected);
        emit error(QFtp::HostNotFound, ftpText("Host %1 not found").arg(peer));
        break;
    case QAbstractSocket::ConnectionRefusedError:
        emit connectState(QFtp::Unconnected);
        emit error(QFtp::ConnectionRefused, ftpText("Connection refused to host %1").arg(peer));
        break;
    case QAbstractSocket::SocketTimeoutError:
        emit connectState(QFtp::Unconnected);
        emit error(QFtp::ConnectionRefused, ftpText("Connection timed out to host %1").arg(peer));
        break;
    default:
        // A connection that is up reports its loss through disconnected();
        // a connect that fails otherwise must still end the connect command.
        if (controlSocket.state() != QAbstractSocket::ConnectedState
            && controlSocket.state() != QAbstractSocket::ClosingState && state == AwaitingGreeting) {
            emit connectState(QFtp::Unconnected);
            emit error(QFtp::ConnectionRefused, ftpText("Connection refused to host %1").arg(peer));
        }
        break;
    }
}

void QFtpPI::readyRead()
{
    if (waitForDataClose || readingReplies)
        return;
    readingReplies = true;
    readReplies();
    readingReplies = false;
}

void QFtpPI::readReplies()
{
    while (controlSocket.canReadLine()) {
        if (!reader.addLine(controlSocket.readLine()))
            continue;
        replyText = reader.text();
        for (int i = 0; i < 3; ++i)
            replyCode[i] = char(reader.digit(i));
        if (!processReply())
            return; // held until the data connection has closed
        replyText.clear();
    }
}

bool QFtpPI::downloadIsShort() const
{
    // Only a binary transfer has to match the size the server announced.
    const qint64 total = dtp.expectedBytes();
    return binaryTransfer && total > 0 && dtp.transferredBytes() + dtp.bytesAvailable() < total;
}

bool QFtpPI::processReply()
{
    const int code = replyCode[0] * 100 + replyCode[1] * 10 + replyCode[2];
    qCDebug(lcFtpControl) << "<-" << code << replyText;

    if ((code == 226 || (code == 250 && currentLine.startsWith(QLatin1String("RETR"))))
        && dtp.state() != QAbstractSocket::UnconnectedState) {
        waitForDataClose = true;
        return false;
    }

    if (abortState == AbortAnswered) {
        abortState = NoAbort;
        return true;
    }
    if (abortState == AbortSent)
        abortState = AbortAnswered;

    switch (state) {
    case Waiting: {
        static const State byDigit[] = {Failure, Waiting, Success, Idle, Failure, Failure};
        state = code == 202 ? Failure : byDigit[int(replyCode[0])];
        break;
    }
    case AwaitingGreeting:
        if (replyCode[0] == 2) {
            state = Idle;
            emit finished(ftpText("Connected to host %1").arg(controlSocket.peerName()));
            break;
        }
        return true;
    default:
        return true;
    }

    emit rawFtpReply(code, replyText);

    QString failureText = replyText;
    if (rawMode) {
        rawMode = false;
    } else if (code == 213) {
        if (currentLine.startsWith(QLatin1String("SIZE ")))
            dtp.setBytesTotal(replyText.simplified().toLongLong());
    } else if (code == 227) {
        if (!handlePasv()) {
            state = Failure;
            failureText = ftpText("Passive port out of range: %1").arg(replyText);
        }
    } else if (code == 229) {
        if (!handleEpsv()) {
            state = Failure;
            failureText = ftpText("Passive port out of range: %1").arg(replyText);
        }
    } else if (code == 230) {
        if (currentLine.startsWith(QLatin1String("USER ")) && !pendingLines.isEmpty()
            && pendingLines.first().startsWith(QLatin1String("PASS ")))
            pendingLines.removeFirst();
        emit connectState(QFtp::LoggedIn);
    } else if (replyCode[0] == 1 && currentLine.startsWith(QLatin1String("STOR "))) {
        dtp.waitForConnection();
        dtp.writeData();
    }

    // A success reply to a download counts only when every byte came over a
    // data connection that closed cleanly.
    if (state == Success && replyCode[0] == 2 && currentLine.startsWith(QLatin1String("RETR "))
        && (dtp.closedWithError() || downloadIsShort())) {
        state = Failure;
        failureText = ftpText("Data connection closed before the whole file arrived (%1 of %2 bytes)")
                          .arg(dtp.transferredBytes() + dtp.bytesAvailable())
                          .arg(dtp.expectedBytes());
    }

    switch (state) {
    case Success:
        state = Idle;
        Q_FALLTHROUGH();
    case Idle:
        if (!dtp.errorText.isNull()) {
            const QString text = dtp.errorText;
            dtp.errorText = QString();
            emit error(QFtp::UnknownError, text);
        }
        if (state != Waiting)
            startNextCmd();
        break;
    case Failure:
        if (currentLine.startsWith(QLatin1String("EPSV"))) {
            extendedDataCommands = false;
            pendingLines.prepend(QStringLiteral("PASV\r\n"));
        } else if (currentLine.startsWith(QLatin1String("EPRT"))) {
            extendedDataCommands = false;
            pendingLines.prepend(QStringLiteral("PORT\r\n"));
        } else {
            emit error(QFtp::UnknownError, failureText);
        }
        if (state != Waiting) {
            state = Idle;
            startNextCmd();
        }
        break;
    default:
        break;
    }
    return true;
}

void QFtpPI::openPassive(const QString &host, quint16 port)
{
    waitForDataConnect = true;
    dtp.connectToHost(host, port);
}

bool QFtpPI::handlePasv()
{
    const FtpReplyReader::PassiveAddress address = FtpReplyReader::parsePasv(replyText);
    if (address.result == FtpReplyReader::PassiveAddress::NotFound)
        return true; // no data connection; the server's answer to the next line decides
    if (address.result == FtpReplyReader::PassiveAddress::OutOfRange)
        return false;
    const QString peer = controlSocket.peerAddress().toString();
    if (address.host != peer)
        qDebug() << "JX: host address in PASV differ.";
    // The data connection always goes to the server the control connection
    // reached; the announced address is never used.
    openPassive(peer, address.port);
    return true;
}

bool QFtpPI::handleEpsv()
{
    const FtpReplyReader::PassiveAddress address = FtpReplyReader::parseEpsv(replyText);
    if (address.result == FtpReplyReader::PassiveAddress::NotFound)
        return true;
    if (address.result == FtpReplyReader::PassiveAddress::OutOfRange)
        return false;
    openPassive(controlSocket.peerAddress().toString(), address.port);
    return true;
}

bool QFtpPI::startNextCmd()
{
    if (waitForDataConnect)
        return true;
    if (pendingLines.isEmpty()) {
        currentLine.clear();
        if (commandRunning) {
            commandRunning = false;
            emit finished(replyText);
        }
        return false;
    }
    currentLine = pendingLines.first();
    const QHostAddress local = controlSocket.localAddress();
    const bool ipv6 = local.protocol() == QAbstractSocket::IPv6Protocol;
    if (currentLine.startsWith(QLatin1String("PORT"))) {
        if (ipv6 && extendedDataCommands) {
            const int port = dtp.setupListener(local);
            if (port < 0) {
                failRunningCommand(ftpText("Cannot listen for the data connection"));
                return false;
            }
            currentLine = QStringLiteral("EPRT |2|%1|%2|\r\n").arg(local.toString()).arg(port);
        } else if (local.protocol() == QAbstractSocket::IPv4Protocol) {
            const int port = dtp.setupListener(local);
            if (port < 0) {
                failRunningCommand(ftpText("Cannot listen for the data connection"));
                return false;
            }
            const quint32 a = local.toIPv4Address();
            currentLine = QStringLiteral("PORT %1,%2,%3,%4,%5,%6\r\n")
                              .arg((a >> 24) & 0xff).arg((a >> 16) & 0xff)
                              .arg((a >> 8) & 0xff).arg(a & 0xff)
                              .arg((port / 256) % 256).arg(port % 256);
        } else {
            return false;
        }
    } else if (currentLine.startsWith(QLatin1String("PASV")) && ipv6 && extendedDataCommands) {
        currentLine = QStringLiteral("EPSV\r\n");
    }
    if (currentLine.startsWith(QLatin1String("TYPE ")))
        binaryTransfer = currentLine.startsWith(QLatin1String("TYPE I"));
    pendingLines.removeFirst();
    state = Waiting;
    qCDebug(lcFtpControl) << "->" << traceText(currentLine);
    controlSocket.write(currentLine.toLatin1());
    return true;
}

void QFtpPI::dtpConnectState(int s)
{
    switch (s) {
    case QFtpDTP::DtpConnected:
        waitForDataConnect = false;
        startNextCmd();
        break;
    case QFtpDTP::DtpClosed:
        if (waitForDataClose) {
            if (!processReply())
                return;
            replyText.clear();
        }
        waitForDataClose = false;
        readyRead();
        break;
    case QFtpDTP::DtpHostNotFound:
    case QFtpDTP::DtpConnectionRefused:
        waitForDataConnect = false;
        emit error(QFtp::ConnectionRefused, ftpText("Connection refused for data connection"));
        break;
    default:
        break;
    }
}

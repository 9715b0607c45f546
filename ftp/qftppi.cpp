#include "ftp/qftppi.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHostAddress>
#include <QTimer>

#include "ftp/qftp.h"
#include "plant/logcategories.h"

namespace {
const char NetworkSessionProperty[] = "_q_networksession";
// The control connection's read buffer: a few reply lines of the longest
// kind. What the server sends beyond it waits in the network until the lines
// before it are taken, so that no server can fill the client's memory.
constexpr qint64 ControlReadAhead = 8 * FtpReplyReader::MaxLineLength;

QString ftpText(const char *text)
{
    return QCoreApplication::translate("QFtp", text);
}
} // namespace

QFtpPI::QFtpPI(QObject *parent)
    : QObject(parent), dtp(this)
{
    controlSocket.setObjectName(QStringLiteral("QFtpPI_socket"));
    controlSocket.setReadBufferSize(ControlReadAhead);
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
    connecting = true;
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
    transferDropped = false;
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
    cutText = QString();
    transferDropped = false;
}

bool QFtpPI::transferCompleted() const
{
    return dtp.wasOpened() && dtp.state() == QAbstractSocket::UnconnectedState && !dtp.closedWithError();
}

void QFtpPI::sendAbort()
{
    abortState = AbortSent;
    qCDebug(lcFtpControl) << "->" << "ABOR";
    controlSocket.write("ABOR\r\n", 6);
}

bool QFtpPI::endsAbort(int code)
{
    // The NOOP's answer: a success that no server gives to ABOR nor to a
    // transfer.
    return code / 100 == 2 && code != 225 && code != 226 && code != 250;
}

void QFtpPI::abort()
{
    // A command whose transfer line has not gone out yet cannot succeed any
    // more, whatever the answer to the line that runs.
    for (const QString &line : qAsConst(pendingLines)) {
        if (FtpReplyReader::isTransferLine(line))
            transferDropped = true;
    }
    pendingLines.clear();
    const bool lineAtServer = state == Waiting && !currentLine.isEmpty()
        && controlSocket.state() == QAbstractSocket::ConnectedState;
    if (abortState != NoAbort || !lineAtServer) {
        // Nothing of this command runs at the server (or an abort is under
        // way already): a connect ends with the greeting as it would have
        // (the commands behind it are dropped by the client); a command
        // waiting for its data connection, or for the end of an earlier
        // abort, is cut here, once the caller's call has returned.
        if (commandRunning && !lineAtServer && (waitForDataConnect || abortState != NoAbort)) {
            transferDropped = true;
            waitForDataConnect = false;
            dtp.abortConnection();
            const quint64 line = linesSent;
            QTimer::singleShot(0, this, [this, line] {
                if (commandRunning && linesSent == line)
                    failRunningCommand(ftpText("Transfer aborted"));
            });
        }
        return;
    }
    sendAbort();
    // A transfer cut short never ends as a success, whatever the server
    // answers (a server may well take the closed data connection for the
    // end of an upload).
    if (FtpReplyReader::isTransferLine(currentLine) && !transferCompleted())
        cutText = ftpText("Transfer aborted");
    if (currentLine.startsWith(QLatin1String("STOR ")))
        dtp.abortConnection();
    else
        dtp.releaseDevice(); // nothing is written to the caller's device any more
}

void QFtpPI::dataWriteFailed(const QString &text)
{
    // The download cannot complete: it is stopped, and the command fails
    // with this text once the server has answered.
    cutText = text;
    cutOverridesFailure = true;
    const bool transferring = dtp.state() != QAbstractSocket::UnconnectedState;
    dtp.abortConnection();
    if (transferring && abortState == NoAbort && state == Waiting
        && controlSocket.state() == QAbstractSocket::ConnectedState)
        sendAbort();
}

void QFtpPI::hostFound()
{
    emit connectState(QFtp::Connecting);
}

void QFtpPI::connected()
{
    state = AwaitingGreeting;
    abortState = NoAbort; // what a lost connection left unanswered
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
    closeReported = true;
    emit connectState(QFtp::Unconnected);
    if (connecting) {
        // Closed before any greeting: the connect fails like a connection
        // lost later.
        connecting = false;
        emit error(QFtp::UnknownError, ftpText("Connection closed"));
        return;
    }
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

void QFtpPI::refuseConnection(const QString &text)
{
    // The server turned the session down instead of greeting (421 too many
    // users, for instance): the connection is dropped and the connect fails
    // with the server's text.
    connecting = false;
    closeReported = false;
    controlSocket.abort();
    if (!closeReported)
        emit connectState(QFtp::Unconnected);
    emit error(QFtp::UnknownError, text);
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
        connecting = false;
        emit connectState(QFtp::Unconnected);
        emit error(QFtp::HostNotFound, ftpText("Host %1 not found").arg(peer));
        break;
    case QAbstractSocket::ConnectionRefusedError:
        connecting = false;
        emit connectState(QFtp::Unconnected);
        emit error(QFtp::ConnectionRefused, ftpText("Connection refused to host %1").arg(peer));
        break;
    case QAbstractSocket::SocketTimeoutError:
        connecting = false;
        emit connectState(QFtp::Unconnected);
        emit error(QFtp::ConnectionRefused, ftpText("Connection timed out to host %1").arg(peer));
        break;
    default:
        // A connection that is up reports its loss through disconnected();
        // a connect that fails otherwise must still end the connect command.
        if (controlSocket.state() != QAbstractSocket::ConnectedState
            && controlSocket.state() != QAbstractSocket::ClosingState && connecting) {
            connecting = false;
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
        const QByteArray line = controlSocket.readLine(FtpReplyReader::MaxLineLength + 2);
        const bool staleLine = staleBytes > 0;
        staleBytes = qMax<qint64>(0, staleBytes - line.size());
        if (!reader.inReply())
            replyStale = staleLine;
        if (!reader.addLine(line)) {
            if (reader.overrun()) {
                endOverrunSession();
                return;
            }
            continue;
        }
        if (replyStale && state == Waiting) {
            // Sent by the server before it had the line now running: this
            // reply answers no command of ours (an abort's answer aside) and
            // is dropped, so that it cannot pass for the answer to the line.
            qCDebug(lcFtpControl) << "<- (dropped)" << reader.code() << reader.text();
            continue;
        }
        replyText = reader.text();
        for (int i = 0; i < 3; ++i)
            replyCode[i] = char(reader.digit(i));
        if (!processReply())
            return; // held until the data connection has closed
        replyText.clear();
    }
    if (reader.checkUnterminated(controlSocket.bytesAvailable()))
        endOverrunSession();
}

void QFtpPI::endOverrunSession()
{
    const QString text = ftpText("The server sent a reply line longer than %1 bytes: the session is ended")
                             .arg(FtpReplyReader::MaxLineLength);
    qCDebug(lcFtpControl).noquote() << "<- (overlong line)" << text;
    dtp.abortConnection();
    if (connecting) {
        refuseConnection(text);
        return;
    }
    // The running command fails with this text, not by the lost connection.
    const bool running = commandRunning;
    commandRunning = false;
    closeReported = false;
    controlSocket.abort();
    if (!closeReported)
        emit connectState(QFtp::Unconnected);
    if (running)
        failRunningCommand(text);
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

    const bool answersLine = state == Waiting;
    const bool transferLine = answersLine && FtpReplyReader::isTransferLine(currentLine);
    // Active mode: the server's data connection may still wait to be taken
    // when its completion reply arrives.
    if (transferLine && replyCode[0] == 2 && !dtp.wasOpened())
        dtp.waitForConnection();

    // A completion reply (226, or 250 to a line that opened a data
    // connection) waits for the data it completes, so that none of the
    // transfer's bytes can reach the next command; one that comes before
    // any transfer started is no completion (and nothing would end the
    // wait).
    const bool completion = code == 226 || (code == 250 && FtpReplyReader::isTransferLine(currentLine));
    if (completion && dtp.state() != QAbstractSocket::UnconnectedState && (!transferLine || preliminaryReply)) {
        waitForDataClose = true;
        return false;
    }

    // Of the replies after an abort, the first final one answers the line
    // that ran; those after it answer the abort and are passed over, up to
    // and including the answer to the NOOP sent after the first. Then the
    // lines held meanwhile go out.
    if (abortState == AbortAnswered) {
        if (!endsAbort(code))
            return true;
        abortState = NoAbort;
        if (commandRunning && state != Waiting)
            startNextCmd();
        return true;
    }
    if (abortState == AbortSent && replyCode[0] != 1) {
        // Servers answer an abort with one reply or with two (426 for the
        // transfer, then 226, 225 or even 451 for the abort), and a second
        // one may come late. A NOOP, sent now that the line is answered
        // (a server may discard what it read with the abort), marks the end
        // of those answers: its reply is the first that cannot belong to
        // them, and no further line goes out before it.
        abortState = AbortAnswered;
        qCDebug(lcFtpControl) << "->" << "NOOP";
        controlSocket.write("NOOP\r\n", 6);
    }

    switch (state) {
    case Waiting: {
        static const State byDigit[] = {Failure, Waiting, Success, Idle, Failure, Failure};
        state = code == 202 ? Failure : byDigit[int(replyCode[0])];
        break;
    }
    case AwaitingGreeting:
        if (!connecting)
            return true;
        if (replyCode[0] == 2) {
            state = Idle;
            connecting = false;
            emit finished(ftpText("Connected to host %1").arg(controlSocket.peerName()));
            break;
        }
        if (replyCode[0] != 1)
            refuseConnection(replyText);
        return true;
    default:
        return true; // a reply that answers no line
    }

    emit rawFtpReply(code, replyText);

    QString failureText = replyText;
    bool unexpected = false;
    if (rawMode) {
        rawMode = false;
    } else if (answersLine && !FtpReplyReader::fitsLine(currentLine, code)) {
        // Not an answer to this line (a reply meant for another one, or a
        // stray): the command fails rather than end on a wrong reply.
        unexpected = true;
        state = Failure;
        if (transferLine && !cutText.isNull())
            failureText = cutText;
        else
            failureText = ftpText("Unexpected reply to %1: %2 %3")
                              .arg(QFtpPI::traceText(currentLine).section(QLatin1Char(' '), 0, 0))
                              .arg(code)
                              .arg(replyText);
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
    } else if (replyCode[0] == 1 && transferLine) {
        preliminaryReply = true;
        if (currentLine.startsWith(QLatin1String("STOR "))) {
            if (dtp.wasOpened())
                dtp.writeData();
            else
                dtp.waitForConnection(); // active mode: the upload starts once the server connected
        }
    }

    if (transferLine && !unexpected && state == Failure && cutOverridesFailure && !cutText.isNull())
        failureText = cutText; // the server's 426 says less than the client's own failure
    // A transfer succeeds only when its data connection was opened after a
    // preliminary reply and closed cleanly, with every byte announced, and
    // the client did not cut it short.
    if (transferLine && !unexpected && state == Success) {
        unexpected = true;
        state = Failure;
        if (!cutText.isNull()) {
            failureText = cutText;
        } else if (!preliminaryReply || !dtp.wasOpened()) {
            failureText = ftpText("No data transfer took place: %1 %2").arg(code).arg(replyText);
        } else if (dtp.closedWithError()) {
            // Whatever the server says: a reset may cut a transfer at any
            // byte, and without an announced size nothing else would show.
            failureText = ftpText("Data connection failed (%1) after %2 bytes")
                              .arg(dtp.lossText())
                              .arg(dtp.transferredBytes() + dtp.bytesAvailable());
        } else if (currentLine.startsWith(QLatin1String("RETR ")) && downloadIsShort()) {
            failureText = ftpText("Data connection closed before the whole file arrived (%1 of %2 bytes)")
                              .arg(dtp.transferredBytes() + dtp.bytesAvailable())
                              .arg(dtp.expectedBytes());
        } else {
            unexpected = false;
            state = Success;
        }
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
        } else if (unexpected) {
            failRunningCommand(failureText);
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
        qCDebug(lcFtp) << "JX: host address in PASV differ.";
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
    // A line waits for its data connection, or for the last answer to an
    // abort.
    if (waitForDataConnect || abortState == AbortAnswered)
        return true;
    if (pendingLines.isEmpty()) {
        if (commandRunning && transferDropped) {
            transferDropped = false;
            failRunningCommand(ftpText("Transfer aborted"));
            return false;
        }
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
    preliminaryReply = false;
    cutText = QString();
    cutOverridesFailure = false;
    ++linesSent;
    // What the server sent before it has this line cannot answer it.
    staleBytes = controlSocket.bytesAvailable();
    if (reader.inReply())
        replyStale = true;
    qCDebug(lcFtpControl) << "->" << traceText(currentLine);
    controlSocket.write(currentLine.toLatin1());
    return true;
}

void QFtpPI::dtpConnectState(int s)
{
    switch (s) {
    case QFtpDTP::DtpConnected:
        if (waitForDataConnect) {
            // Passive mode: the line that needs the data connection goes out.
            waitForDataConnect = false;
            startNextCmd();
        } else if (preliminaryReply && currentLine.startsWith(QLatin1String("STOR "))) {
            // Active mode: the server connected after accepting the upload.
            dtp.writeData();
        }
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

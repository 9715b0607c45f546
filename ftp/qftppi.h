#ifndef QFTPPI_H
#define QFTPPI_H

#include <QObject>
#include <QStringList>
#include <QTcpSocket>

#include "ftp/ftpreplyreader.h"
#include "ftp/qftpdtp.h"

// Protocol interpreter of one FTP client: owns the control connection and the
// data connection, sends a command's lines one by one (each after the final
// reply to the one before), assembles and classifies the replies and opens
// the data connection, always towards the control connection's peer.
class QFtpPI : public QObject
{
    Q_OBJECT

public:
    enum State {
        AwaitingGreeting,
        Idle,
        Waiting,
        Success,
        Failure
    };
    Q_ENUM(State)

    enum AbortState {
        NoAbort,
        AbortSent,
        AbortAnswered
    };
    Q_ENUM(AbortState)

    explicit QFtpPI(QObject *parent = nullptr);
    ~QFtpPI() override;

    void connectToHost(const QString &host, quint16 port);

    bool sendCommands(const QStringList &cmds);

    void clearPendingCommands();
    void abort();
    // Writing received bytes to the download's target failed: the transfer
    // is stopped and the command fails with text.
    void dataWriteFailed(const QString &text);

    // The last TYPE line asked for binary transfers.
    bool isBinaryTransfer() const { return binaryTransfer; }

    // The line as it may appear in a trace: the password of a PASS line is
    // masked.
    static QString traceText(const QString &line);

    bool rawMode = false;
    bool extendedDataCommands = true;
    QFtpDTP dtp;
    QTcpSocket controlSocket;
    QString replyText;
    signed char replyCode[3] = {0, 0, 0};
    State state = AwaitingGreeting;
    AbortState abortState = NoAbort;
    QStringList pendingLines;
    QString currentLine;
    bool waitForDataConnect = false;
    bool waitForDataClose = false;

signals:
    void connectState(int state);
    void finished(const QString &text);
    void error(int code, const QString &text);
    void rawFtpReply(int code, const QString &text);

private slots:
    void hostFound();
    void connected();
    void connectionClosed();
    void delayedCloseFinished();
    void readyRead();
    void error(QAbstractSocket::SocketError e);
    void dtpConnectState(int s);

private:
    void readReplies();
    bool processReply();
    bool startNextCmd();
    void openPassive(const QString &host, quint16 port);
    bool handlePasv();
    bool handleEpsv();
    void failRunningCommand(const QString &text);
    void refuseConnection(const QString &text);
    // The server sent a reply line beyond the bound: the connection is
    // dropped and the running command (or the connect) fails.
    void endOverrunSession();
    void sendAbort();
    bool transferCompleted() const;
    // The reply ends the answers to an abort.
    static bool endsAbort(int code);
    bool downloadIsShort() const;

    // A command handed over by sendCommands is running: its lines are being
    // sent or their replies awaited. Cleared when it finishes or is dropped,
    // so that no finished() is reported for a command that already failed.
    bool commandRunning = false;
    // Assembles the lines of the control connection into replies.
    FtpReplyReader reader;
    // readyRead() is running: a call from within the processing of a reply
    // (a data connection closing during a signal) leaves the reading to it.
    bool readingReplies = false;
    // The last TYPE line sent asked for binary transfers.
    bool binaryTransfer = false;
    // A connect runs and no greeting has come yet.
    bool connecting = false;
    // connectionClosed() has reported the connection down.
    bool closeReported = false;
    // The line that runs got a preliminary (1yz) reply.
    bool preliminaryReply = false;
    // Not null: the client cut the running transfer short (abort, a failed
    // write); it fails with this text even when the server reports success,
    // and also in place of a failure reply's text when cutOverridesFailure.
    QString cutText;
    bool cutOverridesFailure = false;
    // abort() dropped the transfer line of the running command.
    bool transferDropped = false;
    // Lines written so far.
    quint64 linesSent = 0;
    // Bytes already received when the running line was written, not yet
    // read; the replies they hold answer no line of ours.
    qint64 staleBytes = 0;
    bool replyStale = false;
};

#endif

#ifndef QFTPPI_H
#define QFTPPI_H

#include <QObject>
#include <QStringList>
#include <QTcpSocket>

#include "ftpreplyreader.h"
#include "qftpdtp.h"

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
};

#endif

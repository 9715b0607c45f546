#ifndef QFTP_H
#define QFTP_H

#include <QObject>
#include <QScopedPointer>
#include <QString>

#include "ftp/qurlinfo.h"

class QIODevice;
class QFtpPrivate;

// Queued FTP client. Every operation only queues a command and returns its id
// at once; the commands run one at a time in the order they were queued and
// report through the signals below. A failed command drops every command
// queued behind it and the queue ends with done(true). The client never
// retries by itself. A command whose argument (a name, a path, the user,
// the password, a raw command) holds a CR, LF or NUL fails at its turn
// without sending anything: each argument stays within its command line.
class QFtp : public QObject
{
    Q_OBJECT

public:
    explicit QFtp(QObject *parent = nullptr);
    ~QFtp() override;

    enum State {
        Unconnected,
        HostLookup,
        Connecting,
        Connected,
        LoggedIn,
        Closing
    };
    Q_ENUM(State)

    enum Error {
        NoError,
        UnknownError,
        HostNotFound,
        ConnectionRefused,
        NotConnected
    };
    Q_ENUM(Error)

    enum Command {
        None,
        SetTransferMode,
        SetProxy,
        ConnectToHost,
        Login,
        Close,
        List,
        Cd,
        Get,
        Put,
        Remove,
        Mkdir,
        Rmdir,
        Rename,
        RawCommand
    };
    Q_ENUM(Command)

    enum TransferMode {
        Active,
        Passive
    };
    Q_ENUM(TransferMode)

    enum TransferType {
        Binary,
        Ascii
    };
    Q_ENUM(TransferType)

    int setProxy(const QString &host, quint16 port);
    int connectToHost(const QString &host, quint16 port = 21);
    int login(const QString &user = QString(), const QString &password = QString());
    int close();
    int setTransferMode(TransferMode mode);
    int list(const QString &dir = QString());
    int cd(const QString &dir);
    // A get into a device fails as soon as the server sends more than it
    // announced for the file (binary transfers), or more than maxBytes when
    // maxBytes is above 0.
    int get(const QString &file, QIODevice *dev = nullptr, TransferType type = Binary, qint64 maxBytes = 0);
    int put(const QByteArray &data, const QString &file, TransferType type = Binary);
    int put(QIODevice *dev, const QString &file, TransferType type = Binary);
    int remove(const QString &file);
    int mkdir(const QString &dir);
    int rmdir(const QString &dir);
    int rename(const QString &oldname, const QString &newname);
    int rawCommand(const QString &command);

    qint64 bytesAvailable() const;
    qint64 read(char *data, qint64 maxlen);
    QByteArray readAll();

    int currentId() const;
    QIODevice *currentDevice() const;
    Command currentCommand() const;
    bool hasPendingCommands() const;
    void clearPendingCommands();

    State state() const;
    Error error() const;
    QString errorString() const;
    // The last get failed because the server sent more than announced or
    // than the get's limit.
    bool downloadTooLarge() const;

public slots:
    void abort();

signals:
    void stateChanged(int state);
    void listInfo(const QUrlInfo &info);
    void readyRead();
    void dataTransferProgress(qint64 done, qint64 total);
    void rawCommandReply(int replyCode, const QString &detail);
    void commandStarted(int id);
    void commandFinished(int id, bool error);
    void done(bool error);

private slots:
    void _q_startNextCommand();
    void _q_piFinished(const QString &text);
    void _q_piError(int errorCode, const QString &text);
    void _q_piConnectState(int connectState);
    void _q_piFtpReply(int code, const QString &text);

private:
    Q_DISABLE_COPY(QFtp)
    friend class QFtpPrivate;
    QScopedPointer<QFtpPrivate> d;
};

#endif

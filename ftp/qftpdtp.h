#ifndef QFTPDTP_H
#define QFTPDTP_H

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

#include "ftp/qurlinfo.h"

class QFtpPI;
class QIODevice;

// Data connection of one FTP client: carries listings, downloads and uploads.
// Owned by the protocol interpreter, which opens it when the server names a
// passive port.
class QFtpDTP : public QObject
{
    Q_OBJECT

public:
    enum ConnectState {
        DtpConnected = 1,
        DtpClosed,
        DtpHostNotFound,
        DtpConnectionRefused
    };
    Q_ENUM(ConnectState)

    explicit QFtpDTP(QFtpPI *interpreter, QObject *parent = nullptr);
    ~QFtpDTP() override;

    int setupListener(const QHostAddress &address);
    void waitForConnection();

    QTcpSocket::SocketState state() const;
    qint64 bytesAvailable() const;
    qint64 read(char *data, qint64 maxlen);
    QByteArray readAll();

    void abortConnection();

    static bool parseDir(const QByteArray &buffer, const QString &userName, QUrlInfo *info);

    void setData(QByteArray *data);
    void setDevice(QIODevice *device);
    void setBytesTotal(qint64 bytes);
    void clearData();
    // Lets a device payload go (a byte-array payload stays).
    void releaseDevice();
    // The download that starts takes at most bytes (0: no limit) besides
    // the size announced for it.
    void setByteLimit(qint64 bytes);
    // The last download was stopped for delivering more than announced or
    // than its limit.
    bool overran() const { return tooLarge; }

    void connectToHost(const QString &host, quint16 port);

    void writeData();

    // Error text found in a listing; null when there is none.
    QString errorText;

    // Bytes moved and expected in the current transfer.
    qint64 transferredBytes() const { return bytesDone; }
    qint64 expectedBytes() const { return bytesTotal; }
    // The last data connection ended by an error (a reset by the server,
    // for instance) rather than a clean close; lossText() says which.
    bool closedWithError() const { return lostConnection; }
    const QString &lossText() const { return lossReason; }
    // A data connection was set up for the current transfer (connected in
    // passive mode, taken from the server in active mode).
    bool wasOpened() const { return opened; }

signals:
    void listInfo(const QUrlInfo &info);
    void readyRead();
    void dataTransferProgress(qint64 done, qint64 total);
    void connectState(int state);

private slots:
    void socketConnected();
    void socketReadyRead();
    void socketError(QAbstractSocket::SocketError error);
    void socketConnectionClosed();
    void socketBytesWritten(qint64 bytes);
    void setupSocket();

public slots:
    void dataReadyRead();

private:
    void attachSocket(QTcpSocket *socket);
    void readListing();
    void deliverToDevice();
    void failWrite(QIODevice *target);
    bool exceedsBound(qint64 chunkSize);
    void reportUploadProgress();
    void watchDownload();
    void releaseWatch();
    bool watchedConnectionReset() const;

    QTcpSocket *dataSocket = nullptr;
    QTcpServer listener;
    QFtpPI *interpreter;
    qint64 bytesDone = 0;
    qint64 bytesTotal = 0;
    bool writePending = false;
    union {
        QByteArray *bytes;
        QIODevice *device;
    } payload;
    bool payloadIsBytes = false;
    // Bytes of a byte-array payload written to the socket so far.
    qint64 bytesHandedOver = 0;
    // The running transfer is an upload from a byte array.
    bool uploadingBytes = false;
    QByteArray unreadBytes;
    // A listing line longer than the parser takes is being skipped.
    bool skippingLongLine = false;
    bool lostConnection = false;
    QString lossReason;
    // A second descriptor of a download's connection: it keeps the
    // connection's state readable once the socket has closed its own, and
    // that state tells a reset (the connection gone at once) from the
    // server's clean close, which the socket reports alike.
    int watchDescriptor = -1;
    bool opened = false;
    qint64 byteLimit = 0;
    bool tooLarge = false;
};

#endif

#ifndef QFTPCOMMAND_H
#define QFTPCOMMAND_H

#include <QAtomicInt>
#include <QByteArray>
#include <QStringList>

#include "ftp/qftp.h"

class QIODevice;

// One queued command of a QFtp client: its id, kind, the text lines to send
// and its payload (an owned copy of upload bytes, or a borrowed device).
class QFtpCommand
{
public:
    QFtpCommand(QFtp::Command kind, const QStringList &lines, const QByteArray &bytes);
    QFtpCommand(QFtp::Command kind, const QStringList &lines, QIODevice *device = nullptr);
    ~QFtpCommand();

    QByteArray *bytes() const { return payloadIsBytes ? payload.bytes : nullptr; }
    QIODevice *device() const { return payloadIsBytes ? nullptr : payload.device; }

    int id;
    QFtp::Command kind;
    QStringList lines;
    union {
        QByteArray *bytes;
        QIODevice *device;
    } payload;
    bool payloadIsBytes;
    // A get takes at most this many bytes (0: no limit).
    qint64 maxBytes = 0;
    // Not null: the command is refused when it comes to run, before any of
    // its lines is sent.
    QString refusal;

    // An argument becomes part of one command line: a CR, LF or NUL in it
    // would end that line early and make the rest a command line of its
    // own.
    static bool fitsOneLine(const QString &argument);

    // One counter for the whole process, shared by every client.
    static QAtomicInt idCounter;

private:
    Q_DISABLE_COPY(QFtpCommand)
};

#endif

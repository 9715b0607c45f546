/*
 * Subscribes in the constructor and appends to the public lists as the signals arrive, so signals
 * emitted before the log was made are missing from it. Since the log is the context object of
 * every connection, the connections end when it is destroyed.
 */
#ifndef FTPSIGNALLOG_H
#define FTPSIGNALLOG_H

// Records the signals of one FTP client in arrival order as short texts
// ("started", "state 3", "finished error", "done ok", "progress 0/10",
// "entry name"), so a test can compare whole sequences.

#include <QStringList>

#include "ftp/qftp.h"

class FtpSignalLog : public QObject
{

public:
    explicit FtpSignalLog(QFtp *ftp, bool withProgress = false)
    {
        connect(ftp, &QFtp::commandStarted, this, [this](int) { events << QStringLiteral("started"); });
        connect(ftp, &QFtp::commandFinished, this, [this](int, bool error) {
            events << (error ? QStringLiteral("finished error") : QStringLiteral("finished ok"));
        });
        connect(ftp, &QFtp::done, this, [this](bool error) {
            events << (error ? QStringLiteral("done error") : QStringLiteral("done ok"));
            ++doneCount;
            lastDoneError = error;
        });
        connect(ftp, &QFtp::stateChanged, this, [this](int s) { events << QStringLiteral("state %1").arg(s); });
        connect(ftp, &QFtp::listInfo, this, [this](const QUrlInfo &i) {
            events << QStringLiteral("entry ") + i.name();
            entries << i;
        });
        // The pair is kept in progress either way; the text joins events only when withProgress is
        // set, so a plain sequence comparison isn't disturbed by progress.
        connect(ftp, &QFtp::dataTransferProgress, this, [this, withProgress](qint64 done, qint64 total) {
            progress << qMakePair(done, total);
            if (withProgress)
                events << QStringLiteral("progress %1/%2").arg(done).arg(total);
        });
    }

    QStringList events;
    QList<QUrlInfo> entries;
    QList<QPair<qint64, qint64>> progress;
    int doneCount = 0;
    // False before the first done signal too, so read it together with doneCount.
    bool lastDoneError = false;
};

#endif

#ifndef DOWNLOADFILE_H
#define DOWNLOADFILE_H

#include <QFile>

class QFtp;

// The local file a download goes to. The bytes are written to a side file
// beside the target and put in place by commit() once the server has sent
// the whole file, so a failed or interrupted download never truncates or
// replaces the copy already there, and leaves nothing that a later
// synchronisation would take for a complete file. A side file that was not
// committed is removed with the object.
class DownloadFile : public QFile
{
    Q_OBJECT

public:
    explicit DownloadFile(const QString &targetPath);
    ~DownloadFile() override;

    // Opens the side file write-only with truncation, unbuffered, so that a
    // write the system refuses (disk full, file size limit) is seen by the
    // write itself.
    bool openForWriting();
    // Puts the received file in place of the target: only a file whose
    // every write succeeded, flushed to the disk, in one rename over the
    // target. False when any of it failed; the target is then as it was and
    // the side file is gone.
    bool commit();

    QString targetPath() const { return target; }
    // The server's name of the file: the target's file name.
    QString remoteName() const;
    // Why the file could not be written or put in place (empty while
    // nothing failed), and the system's error number (0 when unknown).
    bool writeFailed() const { return failureCode != 0 || !failureText.isEmpty(); }
    int failureErrno() const { return failureCode; }
    QString failureReason() const { return failureText; }

    // Makes slot a new download file for folder + "/" + name, opened for
    // writing, after releasing the one it held; false when the file cannot
    // be opened (slot then holds the unopened file).
    static bool replace(QFile *&slot, QFtp *client, const QString &folder, const QString &name);
    // Lets go the file in slot. A file whose get has not finished may still
    // be written by the client: it then stays open and goes with the client
    // (an aborted client writes nothing more); any other file goes at once.
    static void release(QFile *&slot, QFtp *client);
    bool isCommitted() const { return committed; }

protected:
    qint64 writeData(const char *data, qint64 len) override;

private:
    bool fail(int code, const QString &text);

    QString target;
    bool committed = false;
    int failureCode = 0;
    QString failureText;
};

#endif

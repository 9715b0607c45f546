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

    // Opens the side file write-only with truncation.
    bool openForWriting();
    // Puts the received file in place of the target; true on success.
    bool commit();

    QString targetPath() const { return target; }

    // Makes slot a new download file for folder + "/" + name, opened for
    // writing, after releasing the one it held; false when the file cannot
    // be opened (slot then holds the unopened file).
    static bool replace(QFile *&slot, QFtp *client, const QString &folder, const QString &name);
    // Lets go the file in slot. A file whose get has not finished may still
    // be written by the client: it then stays open and goes with the client
    // (an aborted client writes nothing more); any other file goes at once.
    static void release(QFile *&slot, QFtp *client);
    // Puts the file of a finished get in place.
    static void commitDevice(QIODevice *device);
    bool isCommitted() const { return committed; }

private:
    QString target;
    bool committed = false;
};

#endif

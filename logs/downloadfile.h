#ifndef DOWNLOADFILE_H
#define DOWNLOADFILE_H

#include <QFile>

#include <functional>

class QFtp;

// The local file a download goes to. The bytes are written to a side file
// beside the target and put in place by commit() once the server has sent
// the whole file, so a failed or interrupted download never truncates or
// replaces the copy already there, and leaves nothing that a later
// synchronisation would take for a complete file. A side file that was not
// committed is removed with the object.
//
// The side file is "download.part<pid>-<token>" in the target's folder, the
// token random: a name of its own length, so that every name the folder can
// hold can be downloaded (the target's name with a suffix would not fit
// beside the longest ones). It is made anew, never an existing file and
// never through a link, and held locked while it is written, so that a panel
// starting in this or another instance of the program knows it from one left
// by a run that was killed (removeLeftovers). The rename over the target
// replaces whatever has the target's name, a link included, and writes
// through nothing.
//
// Where the data connection's end cannot tell a cut transfer from a whole
// one, only the size the server announced can: a file received without a
// size the server stood by never replaces a longer local copy.
class DownloadFile : public QFile
{
    Q_OBJECT

public:
    explicit DownloadFile(const QString &targetPath);
    ~DownloadFile() override;

    // Creates the side file and opens it write-only, unbuffered, so that a
    // write the system refuses (disk full, file size limit) is seen by the
    // write itself. False when no side file can be made: the reason is
    // then kept as for a failed write.
    bool openForWriting();
    // Puts the received file in place of the target: only a file whose
    // every write succeeded, flushed to the disk, in one rename over the
    // target. False when any of it failed; the target is then as it was and
    // the side file is gone. A file whose size the server did not confirm
    // (no announced size, or another one than received) is not put in place
    // of a longer plain file at the target.
    bool commit();
    // The size the server announced for the file; 0 or less is none.
    void setAnnouncedSize(qint64 bytes) { announced = bytes; }
    // Takes the size that client announces for its get into this file.
    void takeAnnouncedSizeFrom(QFtp *client);

    // Drops what was received, at once: the side file goes and its room on
    // the disk is free again; the target stays as it was.
    void discard();

    QString targetPath() const { return target; }
    // The side file being written; empty until openForWriting succeeded.
    QString sidePath() const { return side; }
    // The server's name of the file: the target's file name.
    QString remoteName() const;
    // Why the file could not be made, written or put in place (empty while
    // nothing failed), and the system's error number (0 when unknown).
    bool writeFailed() const { return failureCode != 0 || !failureText.isEmpty(); }
    int failureErrno() const { return failureCode; }
    // The failure was the disk (or the user's quota on it) running full.
    bool diskFull() const;
    QString failureReason() const { return failureText; }

    // Makes slot a new download file for folder + "/" + name, opened for
    // writing, after releasing the one it held; false when the file cannot
    // be opened (slot then holds the unopened file, with the reason).
    static bool replace(QFile *&slot, QFtp *client, const QString &folder, const QString &name);
    // Lets go the file in slot. A file whose get has not finished may still
    // be written by the client: it then stays open and goes with the client
    // (an aborted client writes nothing more); any other file goes at once.
    static void release(QFile *&slot, QFtp *client);
    bool isCommitted() const { return committed; }

    // Whether a file name has the form of a side file (of this or an older
    // run: older runs named it "<target name>.part<pid>-<token>").
    static bool isSideFileName(const QString &name);
    // Removes the side files in folder that no running program still
    // writes: plain files and links (the link itself) of the side-file form
    // only, none held locked by its writer and none whose writer (the pid in
    // the name) still runs. Returns how many went.
    static int removeLeftovers(const QString &folder);
    // Where the random part of the next side-file names comes from; null
    // (the default) is the system's random source. For tests that plant
    // something at a side file's name.
    static void setTokenSource(std::function<QByteArray()> source);

protected:
    qint64 writeData(const char *data, qint64 len) override;

private:
    bool fail(int code, const QString &text);
    void removeSide();
    bool shorterThanTarget() const;

    QString target;
    QString side;
    bool committed = false;
    qint64 received = 0;
    qint64 announced = 0;
    int failureCode = 0;
    QString failureText;
};

#endif

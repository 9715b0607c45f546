#ifndef FTPSYNCRUN_H
#define FTPSYNCRUN_H

#include <QSet>
#include <QString>
#include <QVector>

#include <optional>

// The rules of an equipment's log and history-file synchronisations, apart
// from the client that carries them out: the kept lists of listed names,
// the position in the running list, and what the run has learnt so far
// (listing complete, entries ended without a local copy, files not saved,
// time-outs in a row). From them it says which entry comes next given what
// lies in the local folder, whether a silent server is asked again, and
// what the status line shows during and at the end of the run.
//
// Activities are told by their FtpActivityKind: a history-file
// synchronisation keeps its names in the history list, every other kind in
// the log list.
class FtpSyncRun
{
public:
    // Time-outs in a row, each followed by a new request of the same entry,
    // before a server that stays silent is given up.
    static constexpr int MaxSilentRetries = 3;

    // Whether an activity of this kind is a synchronisation (log or history
    // files).
    static bool isSyncKind(int kind);

    // A new activity of the panel: back to the first entry, the listing not
    // done, nothing ended or counted yet. The lists stay as they are: a
    // synchronisation stopped halfway keeps its list, and the next listing
    // is appended after it.
    void start();

    // What became of a listed name.
    enum class Listed {
        Kept,    // appended to the list of the kind
        Skipped, // not a name that a synchronisation takes
        Refused, // not even a name that could be a local file's
    };
    Listed addListed(int kind, const QString &name);

    // The listing is complete: from now on there are entries to ask for.
    void finishListing() { m_listingDone = true; }
    bool listingDone() const { return m_listingDone; }

    const QVector<QString> &files(int kind) const;
    const QVector<QString> &logFiles() const { return m_logFiles; }
    const QVector<QString> &historyFiles() const { return m_historyFiles; }
    int index() const { return m_index; }

    // The entry to fetch next into folder, or nothing once the list is
    // through. The position moves past every entry that is there as a
    // regular file and every entry ended in this run; it stays on the entry
    // returned until that one is there or ended.
    std::optional<QString> nextMissing(int kind, const QString &folder);

    // An entry ended without a new local copy (gone from the server since it
    // was listed, refused by it): not asked for again in this run; the next
    // synchronisation tries it again.
    void endEntry(const QString &name) { m_endedEntries.insert(name); }
    // A file that could not be saved here, counted in the end text.
    void countNotSaved() { ++m_notSaved; }
    // An entry ended because its local copy could not be made or saved.
    void endNotSaved(const QString &name);
    int notSaved() const { return m_notSaved; }

    // A get refused on a connection that stays up: the entry ends, and the
    // end of the client's queue that follows goes on with the next entry
    // instead of failing the run.
    void failEntry(const QString &name);
    // Whether the end of the queue follows such a refusal (asked once).
    bool takeEntryFailed();

    // A word from the server: the time-outs in a row count from nought.
    void heardFromServer() { m_silentTimeouts = 0; }
    // After a time-out: the entry to ask for again, or nothing when asking
    // again cannot help (no complete listing yet, no current entry, or a
    // server silent through every new request).
    std::optional<QString> entryToRetry(int kind);

    // The status text of a running get: "Syncing... " or "Downloading... "
    // and the counter of the list.
    QString progressText(int kind, qint64 done, qint64 total) const;
    // "End sync. (n files)" or "End HisRam sync. (n files)", with the files
    // not saved when there are any.
    QString endText(int kind) const;
    // The run reached its end: its list is emptied.
    void clearFiles(int kind) { list(kind).clear(); }

private:
    QVector<QString> &list(int kind);
    // Whether a regular file of that name lies in folder.
    static bool isPresent(const QString &folder, const QString &name);

    QVector<QString> m_logFiles;
    QVector<QString> m_historyFiles;
    int m_index = 0;
    bool m_listingDone = false;
    QSet<QString> m_endedEntries;
    int m_notSaved = 0;
    bool m_entryFailed = false;
    int m_silentTimeouts = 0;
};

#endif

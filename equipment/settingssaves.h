#ifndef SETTINGSSAVES_H
#define SETTINGSSAVES_H

// The saves of the program's settings files (the application's own and
// every equipment's), as far as the user must know of them.
//
// A save the system refuses (a full disk, a read-only folder, a file of
// another user) loses nothing at once: the settings object keeps the change
// in memory and writes it with its next save. So a refused save is kept
// here, with the file, the system's reason and a way to try it again, until
// a save of the same object succeeds; every save point of the program tries
// the refused saves again (retry), the supervision loop does so every
// RetryIntervalMs besides, so that a change reaches the file soon after the
// disk has room again without the user changing anything else. While any
// save is refused the main window's status line says so (statusText), and
// quitting asks first (quitText): what is not saved then is lost.
//
// A file that exists but cannot be read at start is held: its owner
// writes nothing to it in this run (what it would write are defaults over
// entries it could not read), every change to it stays unsaved, and it is
// never tried again. Notices (a damaged file kept as a copy, a file held)
// are kept for the main window to show once.
//
// A plain class: owners report to it, the main window reads it.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class SettingsSaves
{
public:
    // Time between two tries of a refused save while nothing else saves.
    static constexpr qint64 RetryIntervalMs = 30000;

    // Tries the owner's save again; true once it is written.
    using Retry = std::function<bool()>;

    // The program's one instance.
    static SettingsSaves &program();

    // The outcome of a save of owner's file.
    void succeeded(const void *owner);
    // Returns true when this is news: a save refused for the first time or
    // for another reason.
    bool failed(const void *owner, const QString &file, const QString &reason, qint64 nowMs,
                const Retry &retry);
    // Owner writes nothing to file in this run: it could not be read.
    void held(const void *owner, const QString &file, const QString &reason);
    // Owner goes: what it did not save is no longer waited for.
    void forget(const void *owner);

    // Something the user is told once (in the status line and the log).
    void notice(const QString &text);
    // The notices not taken yet; taking them empties the list.
    QStringList takeNotices();

    bool hasUnsaved() const { return !refused.isEmpty(); }
    // The files with an unsaved change, each with its reason ("path: reason").
    QStringList unsaved() const;
    // The held files not announced yet, as unsaved() gives them; taking them
    // marks them announced.
    QStringList takeNewlyHeld();

    // Whether the refused saves are due to be tried again at nowMs.
    bool retryDue(qint64 nowMs) const;
    // Tries every refused save that may succeed (not the held ones) again.
    void retry(qint64 nowMs);

    // The status line's text while a save is refused; empty when all is saved.
    QString statusText() const;
    // The question at quitting while a change is unsaved.
    QString quitText() const;
    // Grows at every change of what is unsaved.
    quint64 revision() const { return changes; }

private:
    struct Refusal
    {
        const void *owner = nullptr;
        QString file;
        QString reason;
        Retry retry;     // empty for a held file
        bool announced = false;
    };
    int find(const void *owner) const;

    QVector<Refusal> refused;
    QStringList notices;
    qint64 lastTryMs = 0;
    quint64 changes = 0;
    bool retrying = false;
};

#endif

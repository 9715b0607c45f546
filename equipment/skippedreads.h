#ifndef SKIPPEDREADS_H
#define SKIPPEDREADS_H

#include <QtGlobal>

// The blocks read once per connection (identity, firmware version, type
// block) that the equipment refused so often that the cycle went on
// without them.
//
// A device busy right after a reconnection may refuse the identity read a
// few times and answer it a minute later; a block read once would then stay
// empty for the whole connection (a measures window without the number of
// phases, a panel without its nominal power). So a skipped block is owed:
// RetryMs after it was skipped, the cycle asks it again at its next
// measures reply, and from there goes on as after a new connection (the
// identity is followed by the version and the type block). Refused again,
// it is owed again; answered, it is no longer owed. A new connection owes
// nothing: its cycle starts with these blocks.
//
// A plain class: the panel hands it its link clock (milliseconds).
class SkippedReads
{
public:
    // Time between a skip (or a retry) and the next retry.
    static constexpr qint64 RetryMs = 30000;
    qint64 retryMs = RetryMs;

    // Whether `state` reads a block that the cycle reads once per connection.
    static bool isReadOnce(int state);

    void clear();
    // The cycle went on without `state`'s block at `nowMs`; nothing for a
    // state that is not read once.
    void skipped(int state, qint64 nowMs);
    // `state`'s block came in; true when it was owed.
    bool answered(int state);
    // The owed block to ask now, first in cycle order (0 when none is due);
    // its next retry is retryMs later.
    int takeDue(qint64 nowMs);
    bool isEmpty() const { return count == 0; }

private:
    struct Owed
    {
        int state = 0;
        qint64 dueMs = 0;
    };
    int find(int state) const;

    static constexpr int Capacity = 3;
    Owed owed[Capacity];
    int count = 0;
};

#endif

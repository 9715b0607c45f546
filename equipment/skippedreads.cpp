#include "equipment/skippedreads.h"

#include "equipment/querycycle.h"

namespace {
// The blocks read once, in the order the cycle reads them.
constexpr int kReadOnce[] = {QUERY_IDENT, QUERY_VERSION, QUERY_INVTYP};
} // namespace

bool SkippedReads::isReadOnce(int state)
{
    for (int s : kReadOnce)
        if (s == state)
            return true;
    return false;
}

void SkippedReads::clear()
{
    count = 0;
}

int SkippedReads::find(int state) const
{
    for (int i = 0; i < count; ++i)
        if (owed[i].state == state)
            return i;
    return -1;
}

void SkippedReads::skipped(int state, qint64 nowMs)
{
    if (!isReadOnce(state))
        return;
    const int at = find(state);
    if (at >= 0) {
        owed[at].dueMs = nowMs + retryMs;
        return;
    }
    if (count < Capacity)
        owed[count++] = Owed{state, nowMs + retryMs};
}

bool SkippedReads::answered(int state)
{
    const int at = find(state);
    if (at < 0)
        return false;
    owed[at] = owed[--count];
    return true;
}

int SkippedReads::takeDue(qint64 nowMs)
{
    for (int state : kReadOnce) {
        const int at = find(state);
        if (at >= 0 && owed[at].dueMs <= nowMs) {
            owed[at].dueMs = nowMs + retryMs;
            return state;
        }
    }
    return 0;
}

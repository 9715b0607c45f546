#ifndef LINKRECOVERY_H
#define LINKRECOVERY_H

#include <QtGlobal>

// The wait before a lost or refused connection to an equipment is opened
// again.
//
// After a connection on which the equipment answered, and after the first
// failures in a row, the wait is PanelTimings::ReconnectMs: a device that
// restarts or drops one connection is back within seconds. A device that
// keeps failing (refuses, resets or closes every connection at accept,
// answers garbage, or never answers on it) waits twice as long at each
// further failure, up to MaxWaitMs. Every attempt is followed by a wait of
// ReconnectMs at least, so an equipment gets at most 60000 / ReconnectMs
// attempts a minute (20), whatever it does at accept; only the user's own
// reconnection (a changed port or local address) opens one at once.
//
// A plain class: the panel tells it of each attempt and of each reply, and
// asks it for the wait when a connection has ended or failed.
class ReconnectBackoff
{
public:
    // Failures in a row that are still followed by the shortest wait.
    static constexpr int FailuresAtShortestWait = 3;
    // The longest wait: an equipment that has been away for hours is found
    // again within half a minute of its return, and a plant of hundreds of
    // absent equipment costs two attempts a minute each.
    static constexpr int MaxWaitMs = 30000;

    // A connection attempt starts.
    void attempted() { theAttemptOpen = true; theAnswered = false; }
    // The equipment answered on the connection: it works.
    void answered() { theAnswered = true; theFailures = 0; }
    // The attempt or its connection has ended: the wait before the next
    // attempt. An attempt is counted once, however many times it is asked
    // (a loss reports both an error and a disconnection).
    int waitMs();

    int failures() const { return theFailures; }

    // The wait after that many failures in a row.
    static int waitAfter(int failures);

private:
    int theFailures = 0;
    bool theAttemptOpen = false;
    bool theAnswered = false;
};

// Whether a connection on which the equipment has gone silent is given up.
//
// A device rebooted behind a NAT router, or a cellular path that dropped,
// leaves a connection that nothing closes: the requests vanish and no reply
// nor reset ever comes back. Once the panel has shown TIMEOUT for
// GiveUpAfterMs with no byte at all from the device, the connection is
// closed and opened again (through the reconnection wait). A device that is
// merely slow still sends bytes and keeps its connection.
//
// A plain class: the panel tells it of every byte received and asks it at
// every query tick whether TIMEOUT is shown.
class SilentLinkRule
{
public:
    static constexpr qint64 GiveUpAfterMs = 30000;

    // A new connection.
    void connected(qint64 nowMs) { theLastByteMs = nowMs; theTimeoutSinceMs = -1; }
    void byteReceived(qint64 nowMs) { theLastByteMs = nowMs; }
    // At a query tick: whether the connection is to be given up.
    bool isDead(bool timeoutShown, qint64 nowMs);

private:
    qint64 theLastByteMs = 0;
    qint64 theTimeoutSinceMs = -1;
};

#endif

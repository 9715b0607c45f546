#ifndef SOCKETWRITE_H
#define SOCKETWRITE_H

#include <QtGlobal>

class QAbstractSocket;

// Writes `size` bytes to a connected TCP socket. When nothing waits in the
// socket's own buffer, the bytes go straight to the kernel; only what the
// kernel does not take at once (its buffer full), or a write that fails,
// goes through the socket's write(), whose write notification sends the
// rest and reports a failure as before.
//
// A write() followed by flush() sends at once too, but switches the
// socket's write notification on and off for every request: in the event
// loop each switch adds and removes the socket among all the sockets it
// watches, and wakes the loop once more.
void writeAtOnce(QAbstractSocket &socket, const char *data, qint64 size);

#endif

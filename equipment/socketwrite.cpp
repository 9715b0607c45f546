#include "equipment/socketwrite.h"

#include <QAbstractSocket>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <sys/types.h>
#endif

void writeAtOnce(QAbstractSocket &socket, const char *data, qint64 size)
{
    qint64 sent = 0;
#ifdef Q_OS_UNIX
    // The socket's buffer is empty, so these bytes keep their place in
    // the stream.
    if (socket.bytesToWrite() == 0 && socket.socketDescriptor() >= 0) {
        const ssize_t n = ::send(int(socket.socketDescriptor()), data, size_t(size), MSG_DONTWAIT | MSG_NOSIGNAL);
        sent = n > 0 ? qint64(n) : 0;
    }
#endif
    if (sent == size)
        return;
    socket.write(data + sent, size - sent);
    socket.flush();
}

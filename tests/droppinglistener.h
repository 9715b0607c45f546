#ifndef DROPPINGLISTENER_H
#define DROPPINGLISTENER_H

// A loopback port that stages what a faulty device does at accept.

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QSocketNotifier>

#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A loopback port of the test's own that does one thing with every
// connection, and notes when each one came.
class DroppingListener
{
public:
    enum Mode {
        Refuse,  // bound, not listening: every attempt is refused
        Reset,   // accepted, then reset (no lingering: RST)
        Close,   // accepted, then closed
        Garbage, // accepted, sent bytes that frame no reply, then closed
        Mute,    // accepted, then neither answered nor closed
    };

    explicit DroppingListener(Mode mode) : theMode(mode)
    {
        theFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        if (::bind(theFd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0
            || ::getsockname(theFd, reinterpret_cast<sockaddr *>(&a), &length) != 0)
            return;
        port = ntohs(a.sin_port);
        clock.start();
        if (mode == Refuse || ::listen(theFd, 16) != 0)
            return;
        theNotifier = std::make_unique<QSocketNotifier>(theFd, QSocketNotifier::Read);
        QObject::connect(theNotifier.get(), &QSocketNotifier::activated, [this] { take(); });
    }

    ~DroppingListener()
    {
        theNotifier.reset();
        for (int c : theKept)
            ::close(c);
        ::close(theFd);
    }

    quint16 port = 0;
    QElapsedTimer clock;
    QList<qint64> accepts; // ms on the clock

private:
    void take()
    {
        const int c = ::accept(theFd, nullptr, nullptr);
        if (c < 0)
            return;
        accepts << clock.elapsed();
        if (theMode == Reset) {
            const linger now{1, 0};
            ::setsockopt(c, SOL_SOCKET, SO_LINGER, &now, sizeof now);
        } else if (theMode == Garbage) {
            const char junk[] = "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff";
            [[maybe_unused]] const ssize_t sent = ::send(c, junk, sizeof junk - 1, MSG_NOSIGNAL);
        } else if (theMode == Mute) {
            theKept << c;
            return;
        }
        ::close(c);
    }

    Mode theMode;
    int theFd = -1;
    std::unique_ptr<QSocketNotifier> theNotifier;
    QList<int> theKept;
};

#endif

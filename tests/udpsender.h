#ifndef UDPSENDER_H
#define UDPSENDER_H

// A plain UDP socket for a test's sending thread (no Qt object, so it may
// live on any thread), bound to one of the test network namespace's own
// addresses and aimed at one address and port in it.

#include <QByteArray>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

class UdpSender
{
public:
    UdpSender(const char *ownAddress, const char *toAddress, quint16 toPort)
    {
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in own{};
        own.sin_family = AF_INET;
        ::inet_pton(AF_INET, ownAddress, &own.sin_addr);
        bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&own), sizeof own) == 0;
        to.sin_family = AF_INET;
        to.sin_port = htons(toPort);
        ::inet_pton(AF_INET, toAddress, &to.sin_addr);
    }
    ~UdpSender()
    {
        if (fd >= 0)
            ::close(fd);
    }
    UdpSender(const UdpSender &) = delete;
    UdpSender &operator=(const UdpSender &) = delete;

    bool send(const QByteArray &d) const
    {
        return ::sendto(fd, d.constData(), size_t(d.size()), 0, reinterpret_cast<const sockaddr *>(&to), sizeof to)
            == d.size();
    }
    bool bound = false;

private:
    int fd = -1;
    sockaddr_in to{};
};

#endif

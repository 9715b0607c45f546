#ifndef DISCOVERY_H
#define DISCOVERY_H

#include <QByteArray>
#include <QHostAddress>
#include <QString>

#include <functional>

class QUdpSocket;

// The UDP discovery exchange: a 22-byte request broadcast by the program and
// the 264-byte reply of each equipment. The network-board tool sends the same
// request with its own type word.
class DiscoveryRequest
{
public:
    static constexpr quint16 EquipmentType = 0x0010; // equipment discovery
    static constexpr quint16 BoardType = 0x0011;     // network-board discovery
    static constexpr int Size = 22;

    // The request bytes: type word (little endian), 01 00 00 00 01 00,
    // the length 22 as a 64-bit little-endian number, then "**0100".
    static QByteArray build(quint16 type);
};

class DiscoveryReply
{
public:
    static constexpr int Size = 264;
    static constexpr quint16 LocalPort = 43034;     // our side of the exchange
    static constexpr quint16 EquipmentPort = 33000; // where equipment listens

    // Reads a datagram. Returns false, leaving `reply` alone, when the
    // datagram is not a reply: wrong size, a header field other than 248 at 8,
    // 0 at 12 and 1 at 14, a type byte other than 2 or 3, or an address field
    // that is not a plain dotted IPv4 address.
    static bool parse(const QByteArray &datagram, DiscoveryReply *reply);

    // parse() and, on top, the reply must come from the address it names:
    // otherwise any host could register any address as equipment.
    static bool accept(const QByteArray &datagram, const QHostAddress &sender, DiscoveryReply *reply);

    bool isTransformerless() const { return type == 3; }
    bool isStringBox() const { return version.startsWith(QLatin1String("SB_")); }

    // Texts as they may enter the registry lists: printable, no ",", not
    // empty ("---" for a missing version, "????" for a missing name).
    QString version;
    QString address;
    QString name;
    quint8 type = 0;
    // false when the name field held no usable text (name is then "????")
    bool nameGiven = false;
};

// How a window reads its UDP socket: at most PerPass datagrams in one go.
// Under a flood the rest waits for the next turn of the event loop (the
// socket reports them again), so that the window keeps running meanwhile.
class DatagramReader
{
public:
    static constexpr int PerPass = 64;

    // Reads up to PerPass pending datagrams of socket and hands each, with
    // its sender, to take. Stops early when take returns false, when the
    // socket goes meanwhile or a read fails. Returns false on a failed read.
    static bool readPass(QUdpSocket *socket, const std::function<bool(QByteArray &, const QHostAddress &)> &take);
};

#endif

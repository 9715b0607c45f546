/*
 * Builds the discovery request, turns reply datagrams into registry-ready texts and reads a socket
 * in bounded passes. A window's take callback can hand each datagram to accept(), which runs
 * parse() for the layout and then compares the sender. Both fill the caller's reply only after
 * their checks have passed.
 */
#include "plant/discovery.h"

#include <QPointer>
#include <QUdpSocket>
#include <QtEndian>

#include <cstring>

#include "plant/ipaddresstext.h"

namespace {

constexpr int VersionOffset = 16;
constexpr int VersionLength = 104;
constexpr int AddressOffset = 120;
constexpr int AddressLength = 20;
constexpr int NameOffset = 140;
constexpr int NameLength = 20;
constexpr int TypeOffset = 160;

// The text of a fixed field: up to its first NUL or the end of the field.
QByteArray fieldText(const QByteArray &datagram, int offset, int length)
{
    // A field without a NUL is taken whole, so a 20-byte name may use all 20 bytes.
    QByteArray field = datagram.mid(offset, length);
    const int nul = field.indexOf('\0');
    if (nul >= 0)
        field.truncate(nul);
    return field;
}

// Keeps the printable characters other than "," (the registry's separator)
// and trims blanks at both ends.
QString cleanText(const QByteArray &field)
{
    QString text;
    text.reserve(field.size());
    // Each byte becomes one Latin-1 character; "Roof, 2" comes out as "Roof 2", and a field of
    // commas or control bytes as an empty text.
    for (const char byte : field) {
        const QChar c = QChar::fromLatin1(byte);
        if (c.isPrint() && c != QLatin1Char(','))
            text.append(c);
    }
    return text.trimmed();
}

} // namespace

QByteArray DiscoveryRequest::build(quint16 type)
{
    QByteArray bytes(Size, '\0');
    char *p = bytes.data();
    qToLittleEndian<quint16>(type, p);
    const char fixed[6] = {0x01, 0x00, 0x00, 0x00, 0x01, 0x00};
    memcpy(p + 2, fixed, sizeof fixed);
    // The cast to 64 bits matters: it fills bytes 8 to 15, right up to the text at 16, whose six
    // characters end the 22 bytes.
    qToLittleEndian<quint64>(Size, p + 8);
    memcpy(p + 16, "**0100", 6);
    return bytes;
}

bool DiscoveryReply::parse(const QByteArray &datagram, DiscoveryReply *reply)
{
    // The exact size is checked first because the reads below use fixed offsets, the furthest
    // being the type byte at 160.
    if (datagram.size() != Size)
        return false;
    const char *p = datagram.constData();
    if (qFromLittleEndian<quint32>(p + 8) != 248 || qFromLittleEndian<quint16>(p + 12) != 0
        || qFromLittleEndian<quint16>(p + 14) != 1)
        return false;
    const quint8 type = static_cast<quint8>(datagram.at(TypeOffset));
    if (type != 2 && type != 3)
        return false;
    const QString address = QString::fromLatin1(fieldText(datagram, AddressOffset, AddressLength));
    // The address is checked as received, without cleanText(), so a stray character refuses the
    // datagram instead of being dropped.
    if (address.isEmpty() || ValidateIpAddressText(address) != 0)
        return false;

    reply->address = address;
    reply->type = type;
    reply->version = cleanText(fieldText(datagram, VersionOffset, VersionLength));
    if (reply->version.isEmpty())
        reply->version = QStringLiteral("---");
    reply->name = cleanText(fieldText(datagram, NameOffset, NameLength));
    reply->nameGiven = !reply->name.isEmpty();
    if (!reply->nameGiven)
        reply->name = QStringLiteral("????");
    return true;
}

bool DiscoveryReply::accept(const QByteArray &datagram, const QHostAddress &sender, DiscoveryReply *reply)
{
    DiscoveryReply parsed;
    if (!parse(datagram, &parsed))
        return false;
    if (!QHostAddress(parsed.address).isEqual(sender, QHostAddress::ConvertV4MappedToIPv4))
        return false;
    *reply = parsed;
    return true;
}

bool DatagramReader::readPass(QUdpSocket *socket, const std::function<bool(QByteArray &, const QHostAddress &)> &take)
{
    // Handling a datagram may process events, in which the socket may go.
    const QPointer<QUdpSocket> guarded(socket);
    for (int n = 0; n < PerPass && guarded && guarded->hasPendingDatagrams(); ++n) {
        // The size can be -1 when nothing is pending; the lower bound makes that an empty buffer.
        QByteArray datagram(int(qBound<qint64>(0, guarded->pendingDatagramSize(), 65536)), '\0');
        QHostAddress sender;
        const qint64 read = guarded->readDatagram(datagram.data(), datagram.size(), &sender);
        if (read < 0)
            return false;
        // Cuts the buffer to the bytes really read, as parse() judges a datagram by its exact
        // size.
        datagram.truncate(int(read));
        if (!take(datagram, sender))
            break;
    }
    // Reaching the limit, a stop by take and a vanished or null socket all count as success.
    return true;
}

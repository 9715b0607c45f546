/*
 * Reads and writes the fields of the fixed-size board record in place by byte offset, so that one
 * buffer serves both as the datagram received and as the one sent. A reply is copied in and
 * decoded by the getters; an outgoing record is cleared, filled by the setters and turned back
 * into bytes. Offsets and widths are not checked here, so callers must pass ones that lie inside
 * the record. WifiNetwork parses one line of the scan list, and ConfigObject keeps a board's
 * record together with that list.
 */
#include "boardsetup/boardrecord.h"

#include <cstring>

BroadConfigStruct BroadConfigStruct::fromDatagram(const QByteArray &datagram)
{
    BroadConfigStruct r;
    // r starts zeroed by its member initialiser, so a 100-byte reply leaves bytes 100 to 787 at
    // zero.
    std::memcpy(r.bytes, datagram.constData(), size_t(qMin(datagram.size(), int(Size))));
    return r;
}

QByteArray BroadConfigStruct::toByteArray() const
{
    return QByteArray(reinterpret_cast<const char *>(bytes), Size);
}

void BroadConfigStruct::clear()
{
    std::memset(bytes, 0, Size);
}

bool BroadConfigStruct::sameMac(const BroadConfigStruct &other) const
{
    return std::memcmp(bytes + MacAt, other.bytes + MacAt, MacSize) == 0;
}

void BroadConfigStruct::setMacFrom(const BroadConfigStruct &other)
{
    std::memcpy(bytes + MacAt, other.bytes + MacAt, MacSize);
}

QString BroadConfigStruct::macText() const
{
    const unsigned char *m = bytes + MacAt;
    return QString::asprintf("%02X:%02X:%02X:%02X:%02X:%02X", m[0], m[1], m[2], m[3], m[4], m[5]);
}

quint16 BroadConfigStruct::u16(int at) const
{
    // Low byte first: the bytes 0C 17 give 0x170C, which is 5900.
    return quint16(bytes[at] | (bytes[at + 1] << 8));
}

void BroadConfigStruct::setU16(int at, quint16 value)
{
    bytes[at] = quint8(value & 0xFF);
    bytes[at + 1] = quint8(value >> 8);
}

QString BroadConfigStruct::text(int at, int width) const
{
    const char *start = reinterpret_cast<const char *>(bytes + at);
    const void *nul = std::memchr(start, 0, size_t(width));
    const int n = nul ? int(static_cast<const char *>(nul) - start) : width;
    return QString::fromLatin1(start, n);
}

void BroadConfigStruct::setText(int at, int width, const QString &text)
{
    std::memset(bytes + at, 0, size_t(width));
    const int n = qMin(text.size(), width);
    for (int i = 0; i < n; ++i)
        bytes[at + i] = quint8(text.at(i).unicode() & 0xFF);
}

void BroadConfigStruct::setUtf8(int at, int width, int maxBytes, const QString &text)
{
    std::memset(bytes + at, 0, size_t(width));
    const int limit = qMin(width, maxBytes);
    QByteArray utf8;
    for (int i = 0; i < text.size(); ++i) {
        // whole characters only (a surrogate pair is one character)
        const int len = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray c = text.mid(i, len).toUtf8();
        // With a limit of 64 and 63 bytes held, a two-byte character ends the text at 63 bytes.
        if (utf8.size() + c.size() > limit)
            break;
        utf8 += c;
        // Steps over the second half of a surrogate pair; the loop's own increment covers the
        // first.
        i += len - 1;
    }
    std::memcpy(bytes + at, utf8.constData(), size_t(utf8.size()));
}

quint16 BroadConfigStruct::udpPort() const
{
    const quint16 p = u16(UdpPortAt);
    return p == 0 ? DefaultUdpPort : p;
}

quint16 BroadConfigStruct::vncPort() const
{
    const quint16 p = u16(VncPortAt);
    return p == 0 ? DefaultVncPort : p;
}

QString BroadConfigStruct::shownName() const
{
    return text(NameAt, NameSize).left(15);
}

QStringList BroadConfigStruct::scanListPieces() const
{
    return text(ScanListAt, ScanListSize).split(QLatin1Char('\n'));
}

QStringList BroadConfigStruct::diagnosticsItems() const
{
    return text(DiagnosticsAt, DiagnosticsSize).split(QLatin1Char(','));
}

WifiNetwork WifiNetwork::fromLine(const QString &line)
{
    const QStringList pieces = line.split(QLatin1Char(','));
    WifiNetwork n;
    n.name = pieces.value(0);
    // A security is taken only from a line of exactly two pieces.
    if (pieces.size() == 2)
        n.security = pieces.at(1);
    return n;
}

QString WifiNetwork::decoratedName() const
{
    if (security == QLatin1String("wep"))
        return name + QStringLiteral(" (insecure, WEP)");
    if (security == QLatin1String("none"))
        return name + QStringLiteral(" (insecure, no password!)");
    return name + QLatin1Char(' ');
}

// Copies the record, so the source, which must not be null, may go away afterwards.
ConfigObject::ConfigObject(BroadConfigStruct *source)
    : record(*source)
{
}

QStringList ConfigObject::networkLines() const
{
    // "A,wep\nB,none\n" splits into three pieces, and the first two are returned. An empty list
    // gives a length of 0, not -1, which mid() would take as "all".
    return networks.mid(0, qMax(0, networks.size() - 1));
}

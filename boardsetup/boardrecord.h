#ifndef BOARDRECORD_H
#define BOARDRECORD_H

#include <QByteArray>
#include <QString>
#include <QStringList>

// The 788-byte configuration record of an equipment's network board. A board
// answers a discovery request with its record; the network-board tool sends
// a filled-in record back to set a new configuration. Multi-byte numbers are
// little endian; texts are 8-bit characters padded with NUL bytes (a text
// that fills its field has no terminator). The ESSID and the WiFi key are
// written as UTF-8.
struct BroadConfigStruct
{
    enum { Size = 788 };

    // Field offsets and widths.
    enum Field {
        TypeAt = 0x000,
        MacAt = 0x002, MacSize = 6,
        IpAt = 0x008, NetmaskAt = 0x018, GatewayAt = 0x028, Dns1At = 0x038, Dns2At = 0x048,
        AddressSize = 16,
        UdpPortAt = 0x058, VncPortAt = 0x05A, FtpLowerPortAt = 0x05C, FtpUpperPortAt = 0x05E,
        NameAt = 0x060, NameSize = 16,
        DhcpEthAt = 0x080,
        EssidAt = 0x081, EssidSize = 128,
        KeyAt = 0x101, KeySize = 64,
        ScanListAt = 0x141, ScanListSize = 256,
        DiagnosticsAt = 0x241, DiagnosticsSize = 128,
        WifiIpAt = 0x2C1, WifiNetmaskAt = 0x2D1, WifiGatewayAt = 0x2E1, WifiDns1At = 0x2F1, WifiDns2At = 0x301,
        DhcpWifiAt = 0x311,
        WifiActiveAt = 0x312,
    };

    // Type word of a record sent to set a configuration; first byte of a
    // board's reply.
    static constexpr quint16 NewConfiguration = 0x0012;
    static constexpr quint8 BoardWithoutWifi = 0xAA;
    static constexpr quint8 BoardWithWifi = 0xAB;
    // Ports that 0 stands for.
    static constexpr quint16 DefaultUdpPort = 33000;
    static constexpr quint16 DefaultVncPort = 5900;
    // Most bytes of UTF-8 text the ESSID and key take in a sent record.
    static constexpr int MaxWifiTextBytes = 64;
    // The name a board reports while it does not talk to its inverter.
    static QString noCommunicationName() { return QStringLiteral("NOCOMM"); }

    unsigned char bytes[Size] = {};

    // A reply: a shorter datagram reads as if zero bytes followed it.
    static BroadConfigStruct fromDatagram(const QByteArray &datagram);
    QByteArray toByteArray() const;
    void clear();

    quint8 typeByte() const { return bytes[TypeAt]; }
    bool isBoardReply() const { return typeByte() == BoardWithoutWifi || typeByte() == BoardWithWifi; }
    void setType(quint16 type) { setU16(TypeAt, type); }
    bool sameMac(const BroadConfigStruct &other) const;
    void setMacFrom(const BroadConfigStruct &other);
    // "%02X:%02X:%02X:%02X:%02X:%02X"
    QString macText() const;

    quint16 u16(int at) const;
    void setU16(int at, quint16 value);
    quint8 byte(int at) const { return bytes[at]; }
    void setByte(int at, quint8 value) { bytes[at] = value; }

    // The bytes up to the first NUL or the end of the field, one character
    // per byte.
    QString text(int at, int width) const;
    // Low 8 bits of each character, at most `width` of them, NUL after.
    void setText(int at, int width, const QString &text);
    // UTF-8, at most `maxBytes` bytes, NUL after (never a cut character).
    void setUtf8(int at, int width, int maxBytes, const QString &text);

    // Ports as shown and sent: 0 means the board's default.
    quint16 udpPort() const;
    quint16 vncPort() const;
    // The name as shown: at most 15 characters.
    QString shownName() const;
    bool isNotCommunicating() const { return text(NameAt, NameSize) == noCommunicationName(); }

    // The scan list split at every line feed, empty pieces kept.
    QStringList scanListPieces() const;
    // The diagnostics items (split at every comma, empty pieces kept).
    QStringList diagnosticsItems() const;
};

static_assert(sizeof(BroadConfigStruct) == BroadConfigStruct::Size, "the record is 788 bytes");

// One network in a board's scan list: "name,security" or a name alone.
struct WifiNetwork
{
    QString name;
    QString security; // empty when the line has no second piece

    static WifiNetwork fromLine(const QString &line);
    // The list row after a refresh: the name and " (insecure, WEP)",
    // " (insecure, no password!)" or a blank.
    QString decoratedName() const;
};

// The tool's entry for one discovered board.
class ConfigObject
{
public:
    ConfigObject() = default;
    explicit ConfigObject(BroadConfigStruct *record);

    BroadConfigStruct record;
    bool hasWifi = false;
    bool freshData = false;
    // Pieces of the latest scan list; the last piece (after the final line
    // feed) is never a network.
    QStringList networks;

    // Every piece of `networks` but the last.
    QStringList networkLines() const;
};

#endif

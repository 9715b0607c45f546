// The discovery reply from a hostile sender. The input is one byte choosing
// the form of the sender's address (IPv4, IPv4-mapped IPv6, IPv6), four
// address bytes, then the datagram. The datagram is judged as it came and
// cut or padded to the reply size, so that mutations of its length still
// reach the fields.

#include "fuzztarget.h"

#include <QHostAddress>

#include "plant/discovery.h"
#include "plant/ipaddresstext.h"

namespace {

bool cleanText(const QString &text)
{
    if (text.isEmpty() || text != text.trimmed())
        return false;
    for (const QChar c : text) {
        if (!c.isPrint() || c == QLatin1Char(',') || c.unicode() > 0xFF)
            return false;
    }
    return true;
}

void judge(const QByteArray &datagram, const QHostAddress &sender)
{
    DiscoveryReply untouched;
    untouched.version = QStringLiteral("untouched");
    untouched.type = 77;

    DiscoveryReply parsed = untouched;
    const bool isReply = DiscoveryReply::parse(datagram, &parsed);
    if (!isReply) {
        FUZZ_CHECK(parsed.version == untouched.version && parsed.type == untouched.type);
    } else {
        FUZZ_CHECK(datagram.size() == DiscoveryReply::Size);
        FUZZ_CHECK(parsed.type == 2 || parsed.type == 3);
        FUZZ_CHECK(parsed.isTransformerless() == (parsed.type == 3));
        FUZZ_CHECK(ValidateIpAddressText(parsed.address) == 0 && !parsed.address.isEmpty());
        FUZZ_CHECK(QHostAddress(parsed.address).protocol() == QAbstractSocket::IPv4Protocol);
        FUZZ_CHECK(cleanText(parsed.version));
        FUZZ_CHECK(cleanText(parsed.name));
        FUZZ_CHECK(parsed.address.size() < 20);
        FUZZ_CHECK(parsed.name.size() <= 20);
        FUZZ_CHECK(parsed.version.size() <= 104);
        FUZZ_CHECK(parsed.nameGiven || parsed.name == QLatin1String("????"));
    }

    DiscoveryReply accepted = untouched;
    const bool ok = DiscoveryReply::accept(datagram, sender, &accepted);
    if (!ok) {
        FUZZ_CHECK(accepted.version == untouched.version && accepted.type == untouched.type);
        return;
    }
    // Taken only from the address it names.
    FUZZ_CHECK(isReply);
    FUZZ_CHECK(accepted.address == parsed.address && accepted.name == parsed.name
               && accepted.version == parsed.version && accepted.type == parsed.type);
    bool v4 = false;
    const quint32 senderV4 = sender.toIPv4Address(&v4);
    FUZZ_CHECK(v4);
    FUZZ_CHECK(QHostAddress(accepted.address).toIPv4Address() == senderV4);
    FUZZ_CHECK(QHostAddress(senderV4).toString() == accepted.address);
}

} // namespace

void fuzzInit()
{
    kdcfuzz::setBudget(5000, 20);
}

void fuzzOne(const uint8_t *data, size_t size)
{
    kdcfuzz::Input in(data, size);
    const uint8_t form = in.byte();
    // Braced initialisers run left to right. (A loop filling the array here made
    // GCC's -O3 warn of a write past its end, wrongly.)
    const quint8 a[4] = {in.byte(), in.byte(), in.byte(), in.byte()};
    const quint32 v4 = (quint32(a[0]) << 24) | (quint32(a[1]) << 16) | (quint32(a[2]) << 8) | a[3];
    QHostAddress sender;
    switch (form % 3) {
    case 0:
        sender = QHostAddress(v4);
        break;
    case 1: { // ::ffff:a.b.c.d
        Q_IPV6ADDR six = {};
        six[10] = six[11] = 0xFF;
        for (int i = 0; i < 4; ++i)
            six[12 + i] = a[i];
        sender = QHostAddress(six);
        break;
    }
    default: { // a plain IPv6 address ending in the four bytes
        Q_IPV6ADDR six = {};
        six[0] = 0xFE;
        six[1] = 0x80;
        for (int i = 0; i < 4; ++i)
            six[12 + i] = a[i];
        sender = QHostAddress(six);
        break;
    }
    }
    QByteArray datagram = in.rest();
    judge(datagram, sender);
    if (datagram.size() != DiscoveryReply::Size) {
        datagram.resize(DiscoveryReply::Size); // padding is not zeroed by resize
        const int from = int(size > 5 ? size - 5 : 0);
        for (int i = from; i < datagram.size(); ++i)
            datagram[i] = '\0';
        judge(datagram, sender);
    }
}

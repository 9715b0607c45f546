// The network-board record and the board tool's handling of hostile replies.
// The input is a sequence of datagrams, each a control byte, a 16-bit length
// (low byte first) and that many bytes. Each datagram goes through the record
// reader, then into a fresh tool window (no interface in use, so nothing is
// ever sent); the control byte may then click a board row, double-click a
// network and press the send button.

#include "fuzztarget.h"

#include <QListWidget>
#include <QSet>

#include <cstdio>
#include <cstring>

#include "boardsetup/boardrecord.h"
#include "boardsetup/dialogkalmosetup.h"

namespace {

using B = BroadConfigStruct;

void checkText(const B &r, int at, int width)
{
    const QString t = r.text(at, width);
    FUZZ_CHECK(t.size() <= width);
    FUZZ_CHECK(!t.contains(QChar(0)));
    if (t.size() < width)
        FUZZ_CHECK(r.byte(at + t.size()) == 0);
}

void checkRecord(const QByteArray &datagram)
{
    const B r = B::fromDatagram(datagram);
    const int n = qMin(datagram.size(), int(B::Size));
    FUZZ_CHECK(std::memcmp(r.bytes, datagram.constData(), size_t(n)) == 0);
    for (int i = n; i < B::Size; ++i)
        FUZZ_CHECK(r.bytes[i] == 0);
    FUZZ_CHECK(r.toByteArray().size() == B::Size);
    FUZZ_CHECK(B::fromDatagram(r.toByteArray()).toByteArray() == r.toByteArray());
    FUZZ_CHECK(r.macText().size() == 17);
    FUZZ_CHECK(r.udpPort() != 0 && r.vncPort() != 0);
    FUZZ_CHECK(r.shownName().size() <= 15);
    const int texts[][2] = {{B::IpAt, B::AddressSize},   {B::NetmaskAt, B::AddressSize},
                            {B::GatewayAt, B::AddressSize}, {B::Dns1At, B::AddressSize},
                            {B::Dns2At, B::AddressSize}, {B::NameAt, B::NameSize},
                            {B::EssidAt, B::EssidSize},  {B::KeyAt, B::KeySize},
                            {B::ScanListAt, B::ScanListSize}, {B::DiagnosticsAt, B::DiagnosticsSize},
                            {B::WifiIpAt, B::AddressSize}, {B::WifiDns2At, B::AddressSize}};
    for (const auto &t : texts)
        checkText(r, t[0], t[1]);
    const QString scan = r.text(B::ScanListAt, B::ScanListSize);
    FUZZ_CHECK(r.scanListPieces().size() == scan.count(QLatin1Char('\n')) + 1);
    for (const QString &line : r.scanListPieces()) {
        const WifiNetwork net = WifiNetwork::fromLine(line);
        FUZZ_CHECK(line.startsWith(net.name));
        FUZZ_CHECK(net.decoratedName().startsWith(net.name));
    }
    ConfigObject board;
    board.networks = r.scanListPieces();
    FUZZ_CHECK(board.networkLines().size() == board.networks.size() - 1);
}

// A text field of a sent record: valid UTF-8 of at most `maxBytes`, NUL after.
void checkSentUtf8(const B &r, int at, int width, int maxBytes)
{
    const char *start = reinterpret_cast<const char *>(r.bytes + at);
    const int n = int(qstrnlen(start, size_t(width)));
    FUZZ_CHECK(n <= maxBytes);
    for (int i = n; i < width; ++i)
        FUZZ_CHECK(r.byte(at + i) == 0);
    const QByteArray utf8(start, n);
    FUZZ_CHECK(QString::fromUtf8(utf8).toUtf8() == utf8);
}

} // namespace

void fuzzInit()
{
    kdcfuzz::setBudget(100000, 50);
    // The send button dumps the record to standard output.
    if (!std::freopen("/dev/null", "w", stdout))
        std::perror("stdout");
}

void fuzzOne(const uint8_t *data, size_t size)
{
    kdcfuzz::Input in(data, size);
    DialogKalmoSetup dialog;
    auto *list = dialog.findChild<QListWidget *>(QStringLiteral("listInvWidget"));
    auto *networks = dialog.findChild<QListWidget *>(QStringLiteral("ESSIDList"));
    FUZZ_CHECK(list && networks);
    QSet<QByteArray> macs;
    for (int round = 0; !in.atEnd() && round < 64; ++round) {
        const uint8_t control = in.byte();
        QByteArray datagram = in.bytes(in.u16() % 1024);
        checkRecord(datagram);
        const B r = B::fromDatagram(datagram);
        if (r.isBoardReply())
            macs.insert(QByteArray(reinterpret_cast<const char *>(r.bytes + B::MacAt), B::MacSize));

        dialog.ProcessTheDatagram(datagram);
        // One row per board, one board per MAC address, up to the cap.
        FUZZ_CHECK(dialog.boards().size() == qMin(macs.size(), int(DialogKalmoSetup::MaxBoards)));
        FUZZ_CHECK(list->count() == dialog.boards().size());
        FUZZ_CHECK(dialog.hasBoardSocket() == false);

        if ((control & 1) && list->count() > 0) {
            const int row = (control >> 4) % list->count();
            list->setCurrentRow(row);
            QMetaObject::invokeMethod(&dialog, "on_listInvWidget_itemClicked", Q_ARG(QListWidgetItem *, list->item(row)));
            FUZZ_CHECK(dialog.selectedBoard() == row);
            const ConfigObject &board = dialog.boards().at(row);
            if (board.hasWifi)
                FUZZ_CHECK(networks->count() == board.networkLines().size());
        }
        if ((control & 2) && networks->count() > 0)
            QMetaObject::invokeMethod(&dialog, "on_ESSIDList_itemDoubleClicked",
                                      Q_ARG(QListWidgetItem *, networks->item((control >> 4) % networks->count())));
        if (control & 4)
            QMetaObject::invokeMethod(&dialog, "TheBackground");
        if ((control & 8) && dialog.selectedBoard() >= 0) {
            QMetaObject::invokeMethod(&dialog, "on_pushButtonApplyConfig_clicked");
            const B &out = dialog.outgoingRecord();
            FUZZ_CHECK(out.u16(B::TypeAt) == B::NewConfiguration);
            FUZZ_CHECK(out.sameMac(dialog.boards().at(dialog.selectedBoard()).record));
            FUZZ_CHECK(out.udpPort() == out.u16(B::UdpPortAt) && out.vncPort() == out.u16(B::VncPortAt));
            checkSentUtf8(out, B::EssidAt, B::EssidSize, B::MaxWifiTextBytes);
            checkSentUtf8(out, B::KeyAt, B::KeySize, B::MaxWifiTextBytes);
            // The key never shows in the dump.
            const QString dump = DialogKalmoSetup::hexDump(out.bytes, B::Size, B::KeyAt, B::KeySize);
            FUZZ_CHECK(dump.count(QStringLiteral("** ")) == B::KeySize);
        }
    }
}

/*
 * Finds network boards by UDP broadcast, shows the chosen board's record in a form and broadcasts
 * the edited record back. A timer drives the sending: at each tick TheBackground opens the socket
 * if need be and sends either a discovery request or, while theSendsLeft is above 0, the
 * configuration waiting in theOutgoingRecord. Replies arrive between ticks through
 * processPendingDatagrams and are merged by MAC address into theBoards, whose index is also the
 * row in the board list. A click on a row makes it theSelectedBoard and fills the form; the apply
 * button only builds the outgoing record and sets the count that later ticks work off. Nothing is
 * sent while the interface in use is "None".
 */
#include "boardsetup/dialogkalmosetup.h"
#include "plant/logcategories.h"
#include "ui_dialogkalmosetup.h"

#include <QDebug>
#include <QListWidget>
#include <QMouseEvent>
#include <QNetworkInterface>
#include <QTimer>
#include <QUdpSocket>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "boardsetup/dialogwarn.h"
#include "dialogs/panelwindow.h"
#include "plant/discovery.h"
#include "plant/ipaddresstext.h"

namespace {

// Style sheets that testFormFields puts on the fields at each tick, so a field returns to white by
// itself once its text is accepted.
const char *const ValidField = "background-color: rgb(255, 255, 255)";
const char *const InvalidField = "background-color: rgb(253, 126, 127)";

// Reads errno, so it has to be called straight after the failing call, before another library call
// can change the value.
QString systemError(const char *where)
{
    return QString::asprintf("%s: %s\n", where, std::strerror(errno));
}

// Base 10 only, blanks around the number ignored. Text that is no number gives 0, which
// on_pushButtonApplyConfig_clicked replaces by the default for the UDP and VNC ports. A larger
// number keeps its low 16 bits: 65616 gives 80.
quint16 portFromText(const QString &text)
{
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok, 10);
    return ok ? quint16(v & 0xFFFF) : 0;
}

} // namespace

DialogKalmoSetup::DialogKalmoSetup(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::DialogKalmoSetup)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);

    // There is nothing to configure until a board is chosen: on_listInvWidget_itemClicked shows
    // this button, and the WiFi group if the board has WiFi.
    ui->pushButtonApplyConfig->hide();
    ui->pushButtonApplyIntf->show();
    ui->GB_WiFi->hide();
    ui->labelWiFiMessage->show();
    ui->labelWiFiMessage->raise();
    // Texts that come from the boards are never taken as rich text.
    ui->ESSIDChosen->setTextFormat(Qt::PlainText);
    // Rows wider than the lists go on over a second line at a space (a
    // board's MAC address, then its IP address); what still has no room
    // ends in an ellipsis (the whole row is in the row's tooltip) rather
    // than in a horizontal scroll.
    for (QListWidget *list : {ui->listInvWidget, ui->ESSIDList}) {
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setWordWrap(true);
        list->setTextElideMode(Qt::ElideRight);
    }

    // The order matters: testFormFields takes indexes 0 to 2 as the Ethernet fields and 3 to 5 as
    // the WiFi fields.
    QLineEdit *fields[6] = {ui->theIp,     ui->theNetmask,     ui->theGateway,
                            ui->theIpWiFi, ui->theNetmaskWiFi, ui->theGatewayWiFi};
    for (int i = 0; i < 6; ++i)
        theAddressFields[i] = fields[i];

    // A child of the dialog, so it stops and goes with it. The first tick comes one full interval
    // after the start, not at once.
    theTimer = new QTimer(this);
    connect(theTimer, &QTimer::timeout, this, &DialogKalmoSetup::TheBackground);
    theTimer->start(TickMs);

    qCDebug(lcBoard, "%s: STARTUP:", "DialogKalmoSetup");
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &intf : interfaces) {
        if (intf.flags() & QNetworkInterface::IsLoopBack)
            continue;
        qCDebug(lcBoard, "%s: INTERFACE: %s", "DialogKalmoSetup", qPrintable(intf.humanReadableName()));
        // One item for each IPv4 address, so an interface with two addresses is listed twice under
        // the same name. Interfaces without an IPv4 address do not appear.
        const QList<QNetworkAddressEntry> entries = intf.addressEntries();
        for (const QNetworkAddressEntry &entry : entries)
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                ui->ComboInterface->addItem(intf.humanReadableName() + QStringLiteral(" | ") + entry.ip().toString());
    }
}

DialogKalmoSetup::~DialogKalmoSetup()
{
    // The form object is no QObject and has no parent, so it is freed by hand; the widgets, the
    // timer and the socket are children of the dialog and are deleted by Qt.
    delete ui;
}

// ---- interface --------------------------------------------------------------

// The text before "|" of a box item "name | address", its blank included.
QString DialogKalmoSetup::interfaceOfItem(int index) const
{
    return ui->ComboInterface->itemText(index).section(QLatin1Char('|'), 0, 0);
}

// Sets the interface from outside the dialog, without touching theIntfHasChanged, which marks only
// a choice made with the button. Any name but "None" lets TheBackground start its exchange at the
// next tick.
void DialogKalmoSetup::SetAppInterface(QString name)
{
    theInterfaceInUse = name;
    ui->UsingINtf->setText(tr("Using: ") + name);
    // The box shows the interface in use, not merely the first one listed.
    for (int i = 0; i < ui->ComboInterface->count(); ++i) {
        // Both sides are trimmed because the item's name keeps the blank before the bar. With
        // several addresses on one interface the first item wins; if no item matches, the box
        // stays as it was.
        if (interfaceOfItem(i).trimmed() == name.trimmed()) {
            ui->ComboInterface->setCurrentIndex(i);
            break;
        }
    }
}

// Only remembers the choice; it takes effect when on_pushButtonApplyIntf_clicked copies it to
// theInterfaceInUse.
void DialogKalmoSetup::on_ComboInterface_currentIndexChanged(int index)
{
    theChosenInterface = interfaceOfItem(index);
}

void DialogKalmoSetup::on_pushButtonApplyIntf_clicked()
{
    // Applying the interface already in use counts as no change and also withdraws a change
    // flagged earlier.
    if (theChosenInterface == theInterfaceInUse) {
        theIntfHasChanged = false;
        return;
    }
    theIntfHasChanged = true;
    theInterfaceInUse = theChosenInterface;
    qCDebug(lcBoard, "%s: NOW USING %s", "on_pushButtonApplyIntf_clicked", qPrintable(theInterfaceInUse));
    ui->UsingINtf->setText(tr("Using: ") + theInterfaceInUse);
}

void DialogKalmoSetup::on_ButtonCancel_clicked()
{
    // Only raises the flag; the dialog is neither closed nor deleted here.
    theUserWantsToClose = true;
}

// ---- the exchange -------------------------------------------------------------

void DialogKalmoSetup::OpenSocketForConfig()
{
    qCDebug(lcBoard, "OpenSocketForConfig Called");
    theBoardSocket = new QUdpSocket(this);
    // ShareAddress lets other sockets bind the same port, provided they ask for sharing too.
    if (!theBoardSocket->bind(QHostAddress::Any, LocalPort, QAbstractSocket::ShareAddress)) {
        const QString text = systemError("OpenSocketForConfig");
        qCDebug(lcBoard) << "BIND FAILED:" << text << theBoardSocket->errorString();
        // The pointer must go back to null: TheBackground opens a socket whenever it finds none,
        // so a failed bind is tried again at the next tick, and broadcastDatagram sends nothing
        // meanwhile.
        delete theBoardSocket;
        theBoardSocket = nullptr;
        return;
    }
    if (theBoardSocket->state() != QAbstractSocket::BoundState)
        qCDebug(lcBoard, "WHAT??????????");
    connect(theBoardSocket, &QUdpSocket::readyRead, this, &DialogKalmoSetup::processPendingDatagrams);
    qCDebug(lcBoard, "BIND OK.");
}

// Only the discovery type is built here. Any other value sends theOutgoingRecord as it stands, its
// type word already written by on_pushButtonApplyConfig_clicked. Both kinds go out by broadcast,
// so a configuration is tied to its board only by the MAC address inside the record.
void DialogKalmoSetup::broadcastDatagram(unsigned short type)
{
    if (!theBoardSocket)
        return;
    if (type == DiscoveryRequest::BoardType) {
        theRequest = DiscoveryRequest::build(DiscoveryRequest::BoardType);
        theDatagram = theRequest;
    } else {
        theDatagram = theOutgoingRecord.toByteArray();
    }
    theBoardSocket->writeDatagram(theDatagram, QHostAddress::Broadcast, BoardPort);
}

// One tick of the dialog's work. The form is checked before the interface is looked at, so the
// fields are coloured even while the exchange is still waiting for an interface.
void DialogKalmoSetup::TheBackground()
{
    if (theBoardSocket)
        qCDebug(lcBoard, theBoardSocket->hasPendingDatagrams() ? "SOCKET HAS DATA" : "SOCKET HAS _NO_ DATA");
    if (theSelectedBoard >= 0)
        testFormFields();
    if (theInterfaceInUse == QLatin1String("None")) {
        qCDebug(lcBoard, "WAITING...");
        return;
    }
    if (!theBoardSocket)
        OpenSocketForConfig();
    // Configuration and discovery never share a tick. With 3 sends left, three ticks send the
    // record and the fourth goes back to discovery, which is also when Cancel, disabled by the
    // apply button, works again.
    if (theSendsLeft > 0) {
        broadcastDatagram(BroadConfigStruct::NewConfiguration);
        --theSendsLeft;
    } else {
        broadcastDatagram(DiscoveryRequest::BoardType);
        ui->ButtonCancel->setEnabled(true);
    }
    // ProcessTheDatagram only marks new data; the lists are redrawn here, at most once a tick
    // however many replies came in. The range check also protects refreshChosenBoard, which
    // indexes theBoards without one.
    if (theSelectedBoard >= 0 && theSelectedBoard < theBoards.size() && theBoards.at(theSelectedBoard).freshData)
        refreshChosenBoard();
}

void DialogKalmoSetup::processPendingDatagrams()
{
    const bool read = DatagramReader::readPass(theBoardSocket, [this](QByteArray &datagram, const QHostAddress &) {
        qCDebug(lcBoard, "Pending data size = %d", datagram.size());
        // Longer datagrams than a record are dropped. Shorter ones are accepted and read as if
        // zero bytes followed.
        if (datagram.size() <= BroadConfigStruct::Size)
            ProcessTheDatagram(datagram);
        return true;
    });
    if (!read)
        qCDebug(lcBoard) << "readDatagram FAILED:" << systemError("processPendingDatagrams");
}

QString DialogKalmoSetup::rowText(const ConfigObject &board, const QString &label) const
{
    return board.record.macText() + QStringLiteral(" (") + label + QLatin1Char(')');
}

// Merges one reply into the list. The MAC address is the key: a known board has its row and scan
// data renewed, an unknown one is appended.
void DialogKalmoSetup::ProcessTheDatagram(QByteArray &datagram)
{
    BroadConfigStruct reply = BroadConfigStruct::fromDatagram(datagram);
    // The first byte decides. A configuration record, whose type 0x0012 is stored little endian
    // and so begins with 0x12, is dropped here like any other foreign traffic.
    if (!reply.isBoardReply()) {
        qCDebug(lcBoard, "DATAGRAM NOT FOR US");
        qCDebug(lcBoard) << "MAC ADDRESS =" << reply.macText();
        return;
    }
    const bool withWifi = reply.typeByte() == BroadConfigStruct::BoardWithWifi;
    if (withWifi) {
        qCDebug(lcBoard) << "MAC ADDRESS =" << reply.macText();
        qCDebug(lcBoard, "Wifi.");
    }

    bool known = false;
    for (int i = 0; i < theBoards.size(); ++i) {
        ConfigObject &board = theBoards[i];
        if (!board.record.sameMac(reply))
            continue;
        known = true;
        QString label = reply.text(BroadConfigStruct::IpAt, BroadConfigStruct::AddressSize);
        if (withWifi) {
            board.networks = reply.scanListPieces();
            // Only the diagnostics are copied into the stored record, and the scan list goes to
            // networks. The addresses, ports, name and WiFi settings stay as the first reply gave
            // them, so clicking the row again fills the form with those.
            std::memcpy(board.record.bytes + BroadConfigStruct::DiagnosticsAt,
                        reply.bytes + BroadConfigStruct::DiagnosticsAt, BroadConfigStruct::DiagnosticsSize);
            board.freshData = true;
            const QString wifiIp = reply.text(BroadConfigStruct::WifiIpAt, BroadConfigStruct::AddressSize);
            // Whether WiFi is active is taken from the stored record, the address from the new
            // reply. Without a WiFi address the row keeps showing the Ethernet one.
            if (board.record.byte(BroadConfigStruct::WifiActiveAt) != 0 && !wifiIp.isEmpty())
                label = wifiIp;
        }
        // Row i belongs to theBoards[i]. This holds because both are only ever appended to,
        // together, at the end of this method; sorting or removing rows would break it.
        if (QListWidgetItem *row = ui->listInvWidget->item(i)) {
            row->setText(rowText(board, label));
            row->setToolTip(row->text());
        }
    }
    if (known)
        return;
    // The limit stops new boards only; those already listed have been updated above.
    if (theBoards.size() >= MaxBoards) {
        qCDebug(lcBoard) << "board list full, not listed:" << reply.macText();
        return;
    }

    ConfigObject board(&reply);
    QString label = reply.text(BroadConfigStruct::IpAt, BroadConfigStruct::AddressSize);
    if (withWifi) {
        board.hasWifi = true;
        board.networks = reply.scanListPieces();
        if (reply.byte(BroadConfigStruct::WifiActiveAt) != 0)
            label = reply.text(BroadConfigStruct::WifiIpAt, BroadConfigStruct::AddressSize);
    }
    theBoards.append(board);
    const QString row = rowText(board, label);
    qCDebug(lcBoard) << row;
    ui->listInvWidget->addItem(row);
    ui->listInvWidget->item(ui->listInvWidget->count() - 1)->setToolTip(row);
}

// ---- the chosen board ---------------------------------------------------------

void DialogKalmoSetup::on_listInvWidget_itemClicked(QListWidgetItem *item)
{
    // The row number is used instead of the item because theBoards is indexed by it.
    Q_UNUSED(item)
    const int row = ui->listInvWidget->currentRow();
    if (row < 0 || row >= theBoards.size())
        return;
    theSelectedBoard = row;
    qCDebug(lcBoard, "Clicked item = %d", row);
    const ConfigObject &board = theBoards.at(row);
    const BroadConfigStruct &r = board.record;
    using B = BroadConfigStruct;
    auto address = [&r](int at) { return r.text(at, B::AddressSize); };
    qCDebug(lcBoard) << r.shownName() << address(B::IpAt);

    if (r.isNotCommunicating()) {
        ui->theName->setText(QStringLiteral("???"));
        theWarning = new DialogWarn(this, tr("This board is NOT communicating with inverter."));
        theWarning->show();
        theWarning->raise();
    } else {
        ui->theName->setText(r.shownName());
    }

    ui->GB_WiFi->setVisible(board.hasWifi);
    ui->labelWiFiMessage->setVisible(!board.hasWifi);
    if (board.hasWifi) {
        ui->ESSIDList->clear();
        // Plain names for now; refreshChosenBoard replaces them by decorated ones once fresh data
        // is in. The piece after the last line feed is left out: "A,WPA\nB,WEP\n" splits into
        // three pieces and gives two networks.
        for (const QString &line : board.networkLines())
            addNetworkRow(WifiNetwork::fromLine(line), false);
    }

    ui->theIp->setText(address(B::IpAt));
    ui->theNetmask->setText(address(B::NetmaskAt));
    ui->theGateway->setText(address(B::GatewayAt));
    ui->theDNS1->setText(address(B::Dns1At));
    ui->theDNS2->setText(address(B::Dns2At));
    // A stored 0 is shown as the port it stands for, 33000 here and 5900 for VNC. The FTP ports
    // have no such default and show 0.
    ui->theUdpPort->setText(QString::number(r.udpPort()));
    ui->theVncPort->setText(QString::number(r.vncPort()));
    ui->theFtpLowerPort->setText(QString::number(r.u16(B::FtpLowerPortAt)));
    ui->theFtpUpperPort->setText(QString::number(r.u16(B::FtpUpperPortAt)));

    const bool dhcpEth = r.byte(B::DhcpEthAt) == 1;
    // setChecked does not emit clicked, so on_DHCPEthFlag_clicked does not run and the group has
    // to be set by hand. The same goes for the WiFi box below.
    ui->DHCPEthFlag->setChecked(dhcpEth);
    ui->groupBoxEth->setEnabled(!dhcpEth);

    if (board.hasWifi) {
        showChosenNetwork(r.text(B::EssidAt, B::EssidSize));
        ui->NetPass->setText(r.text(B::KeyAt, B::KeySize));
        ui->theIpWiFi->setText(address(B::WifiIpAt));
        ui->theNetmaskWiFi->setText(address(B::WifiNetmaskAt));
        ui->theGatewayWiFi->setText(address(B::WifiGatewayAt));
        ui->theDNS1WiFi->setText(address(B::WifiDns1At));
        ui->theDNS2WiFi->setText(address(B::WifiDns2At));
        const quint8 active = r.byte(B::WifiActiveAt);
        // The static WiFi fields open only when DHCP is off and WiFi is active; any DHCP value
        // other than 0 counts as on.
        if (r.byte(B::DhcpWifiAt) == 0) {
            ui->DHCPWiFiFlag->setChecked(false);
            ui->groupBoxIPStaticWiFi->setEnabled(active != 0);
        } else {
            ui->groupBoxIPStaticWiFi->setEnabled(false);
            ui->DHCPWiFiFlag->setChecked(true);
        }
        ui->groupBoxEth->setEnabled(active != 1);
        qCDebug(lcBoard, active == 1 ? "true" : "false");
    }
    ui->pushButtonApplyConfig->show();
}

// Runs at each tick once a board is chosen, so an edit is judged within one tick. An empty WiFi
// key is only coloured; the addresses alone decide whether the apply button is enabled.
void DialogKalmoSetup::testFormFields()
{
    ui->NetPass->setStyleSheet(QLatin1String(ui->NetPass->text().isEmpty() ? InvalidField : ValidField));

    // isHidden tells whether the group itself was hidden, whereas isVisible would also be false
    // while the dialog as a whole is not on screen.
    const bool wifiTested = !ui->DHCPWiFiFlag->isChecked() && !ui->GB_WiFi->isHidden();
    if (!wifiTested) {
        for (int i = 3; i < 6; ++i) {
            // Fields left out of the test are set back to white, or a red mark from an earlier
            // tick would stay on them.
            theAddressFields[i]->setStyleSheet(QLatin1String(ValidField));
            theAddressFields[i]->update();
        }
    }
    bool invalid = false;
    const int tested = wifiTested ? 6 : 3;
    for (int i = 0; i < tested; ++i) {
        QLineEdit *field = theAddressFields[i];
        const QString text = field->text();
        // ValidateIpAddressText returns 0 for a text it accepts. An empty field is treated as
        // invalid without asking it.
        if (!text.isEmpty() && ValidateIpAddressText(text) == 0) {
            field->setStyleSheet(QLatin1String(ValidField));
            continue;
        }
        // A field counts only while the user can edit it: the Ethernet fields
        // with their group, the WiFi fields with the static WiFi group.
        const bool counts = i < 3 ? ui->groupBoxEth->isEnabled() : ui->groupBoxIPStaticWiFi->isEnabled();
        if (counts) {
            field->setStyleSheet(QLatin1String(InvalidField));
            qCDebug(lcBoard, "[%d]", i);
            invalid = true;
        }
    }
    ui->pushButtonApplyConfig->setEnabled(!invalid);
}

// The caller has checked theSelectedBoard. The rows are rebuilt from the newest scan, so a row
// number in this list means nothing beyond the next refresh; each row carries its own network name
// instead.
void DialogKalmoSetup::refreshChosenBoard()
{
    ConfigObject &board = theBoards[theSelectedBoard];
    if (board.hasWifi) {
        ui->ESSIDList->clear();
        for (const QString &line : board.networkLines())
            addNetworkRow(WifiNetwork::fromLine(line), true);
        const QStringList items = board.record.diagnosticsItems();
        qCDebug(lcBoard) << items;
        ui->labelDiag->clear();
        ui->labelDiag->setPlainText(items.join(QLatin1Char('\n')));
    }
    // Cleared so that later ticks leave the lists alone until another reply from this board sets
    // it again.
    board.freshData = false;
}

// The network the record will name, shown elided when the label is too
// narrow for it: the whole name is then the label's tooltip.
void DialogKalmoSetup::showChosenNetwork(const QString &name)
{
    ShowFitting(ui->ESSIDChosen, name, Qt::ElideRight);
}

QString DialogKalmoSetup::chosenNetwork() const
{
    // A tooltip means the label was shortened. Reading the label alone would put the ellipsis into
    // the ESSID that is sent.
    return ui->ESSIDChosen->toolTip().isEmpty() ? ui->ESSIDChosen->text() : ui->ESSIDChosen->toolTip();
}

void DialogKalmoSetup::on_ESSIDList_itemDoubleClicked(QListWidgetItem *item)
{
    if (theSelectedBoard < 0 || theSelectedBoard >= theBoards.size() || !item)
        return;
    // The network of the row clicked, by its own name without the decoration.
    // The board's newest scan may list its networks in another order than the
    // rows shown, so the row carries the name it stands for.
    const QVariant name = item->data(NetworkNameRole);
    if (!name.isValid())
        return;
    // The name only goes into the label; it reaches the board when the apply button reads it back
    // through chosenNetwork.
    showChosenNetwork(name.toString());
    ui->pushButtonApplyConfig->show();
}

void DialogKalmoSetup::addNetworkRow(const WifiNetwork &network, bool decorated)
{
    auto *row = new QListWidgetItem(decorated ? network.decoratedName() : network.name);
    // The text may carry the decoration, so the bare name is stored beside it for
    // on_ESSIDList_itemDoubleClicked. The list takes ownership of the row.
    row->setData(NetworkNameRole, network.name);
    row->setToolTip(row->text()); // the list elides rows wider than itself
    ui->ESSIDList->addItem(row);
}

// The apply button hides itself after use; changing a DHCP box brings it back, but only if there
// is a board to send to.
void DialogKalmoSetup::showSendButtonIfSelected()
{
    if (theSelectedBoard >= 0)
        ui->pushButtonApplyConfig->show();
}

void DialogKalmoSetup::on_DHCPEthFlag_clicked()
{
    // clicked comes after the box has changed, so isChecked is already the new state: DHCP on
    // locks the static fields.
    ui->groupBoxEth->setEnabled(!ui->DHCPEthFlag->isChecked());
    showSendButtonIfSelected();
}

void DialogKalmoSetup::on_DHCPWiFiFlag_clicked()
{
    ui->groupBoxIPStaticWiFi->setEnabled(!ui->DHCPWiFiFlag->isChecked());
    showSendButtonIfSelected();
}

void DialogKalmoSetup::on_pushButtonApplyConfig_clicked()
{
    qCDebug(lcBoard, "%s: CALLED", "on_pushButtonApplyConfig_clicked");
    if (theSelectedBoard < 0 || theSelectedBoard >= theBoards.size())
        return;
    using B = BroadConfigStruct;
    B &r = theOutgoingRecord;
    // The record is kept between sends, so without clearing it a WiFi key or address meant for one
    // board could go out to the next. Whatever is not set below is sent as zero.
    r.clear();
    r.setMacFrom(theBoards.at(theSelectedBoard).record);
    r.setType(B::NewConfiguration);

    if (ui->DHCPEthFlag->isChecked()) {
        // With DHCP the five address fields stay zero; the flag stays 0 in the other two branches.
        r.setByte(B::DhcpEthAt, 1);
    } else if (!ui->theIp->text().isEmpty()) {
        r.setText(B::IpAt, B::AddressSize, ui->theIp->text());
        r.setText(B::NetmaskAt, B::AddressSize, ui->theNetmask->text());
        r.setText(B::GatewayAt, B::AddressSize, ui->theGateway->text());
        r.setText(B::Dns1At, B::AddressSize, ui->theDNS1->text());
        r.setText(B::Dns2At, B::AddressSize, ui->theDNS2->text());
    } else {
        // The factory configuration of a board.
        r.setText(B::IpAt, B::AddressSize, QStringLiteral("192.168.1.100"));
        // An empty IP field replaces the whole set: a netmask, gateway or DNS address typed beside
        // it is not used.
        r.setText(B::NetmaskAt, B::AddressSize, QStringLiteral("255.255.0.0"));
        r.setText(B::GatewayAt, B::AddressSize, QStringLiteral("192.168.1.1"));
        r.setText(B::Dns1At, B::AddressSize, QStringLiteral("192.168.1.1"));
        r.setText(B::Dns2At, B::AddressSize, QStringLiteral("192.168.1.1"));
    }

    quint16 udp = portFromText(ui->theUdpPort->text());
    quint16 vnc = portFromText(ui->theVncPort->text());
    r.setU16(B::FtpLowerPortAt, portFromText(ui->theFtpLowerPort->text()));
    r.setU16(B::FtpUpperPortAt, portFromText(ui->theFtpUpperPort->text()));
    r.setText(B::NameAt, B::NameSize, ui->theName->text());
    // An empty or unreadable field gave 0 and now becomes 5900, or 33000 for UDP. The FTP ports
    // were written above just as they were read.
    if (vnc == 0)
        vnc = B::DefaultVncPort;
    if (udp == 0)
        udp = B::DefaultUdpPort;
    r.setU16(B::UdpPortAt, udp);
    r.setU16(B::VncPortAt, vnc);

    // The group is hidden for a board without WiFi, whose WiFi fields then all stay zero.
    if (!ui->GB_WiFi->isHidden()) {
        // The limit is counted in bytes of UTF-8, not characters, and is 64 although the ESSID
        // field holds 128: a name of 33 two-byte letters takes 66 bytes, so only 32 letters fit. A
        // key of 64 bytes fills its field and has no terminator.
        r.setUtf8(B::EssidAt, B::EssidSize, B::MaxWifiTextBytes, chosenNetwork());
        r.setUtf8(B::KeyAt, B::KeySize, B::MaxWifiTextBytes, ui->NetPass->text());
        if (ui->DHCPWiFiFlag->isChecked()) {
            r.setByte(B::DhcpWifiAt, 1);
        } else {
            r.setText(B::WifiIpAt, B::AddressSize, ui->theIpWiFi->text());
            r.setText(B::WifiNetmaskAt, B::AddressSize, ui->theNetmaskWiFi->text());
            r.setText(B::WifiGatewayAt, B::AddressSize, ui->theGatewayWiFi->text());
            r.setText(B::WifiDns1At, B::AddressSize, ui->theDNS1WiFi->text());
            r.setText(B::WifiDns2At, B::AddressSize, ui->theDNS2WiFi->text());
        }
    }

    // Nothing is sent here. Each of the next ticks broadcasts one copy until the count reaches 0.
    // UDP reports no loss, and no answer is awaited.
    theSendsLeft = ConfigurationSends;
    ui->ButtonCancel->setEnabled(false);
    ui->pushButtonApplyConfig->hide();
    // The WiFi key never appears in the dump.
    DumpMem(r.bytes, B::Size, B::KeyAt, B::KeySize);
}

// ---- dump ---------------------------------------------------------------------

QString DialogKalmoSetup::hexDump(const unsigned char *data, int length, int maskFrom, int maskLength)
{
    // Each line starts with the memory address of its first byte, so the offset in the record is
    // the difference from the first line's address. The 788 bytes of a record make 50 lines, the
    // last holding 4 bytes.
    QString out = QString::asprintf("%p: ", static_cast<const void *>(data));
    for (int i = 0; i < length; ++i) {
        // An extra blank after every eighth byte, the sixteenth included,
        // then a new line with its address after every sixteenth.
        if (i > 0 && i % 8 == 0)
            out += QLatin1Char(' ');
        if (i > 0 && i % 16 == 0)
            out += QString::asprintf("\n%p: ", static_cast<const void *>(data + i));
        // A masked byte takes three characters like any other, which keeps the columns aligned.
        // For the WiFi key this covers offsets 257 to 320; a mask length of 0 hides nothing.
        if (i >= maskFrom && i < maskFrom + maskLength)
            out += QStringLiteral("** ");
        else
            out += QString::asprintf("%02X ", data[i]);
    }
    return out + QLatin1Char('\n');
}

void DialogKalmoSetup::DumpMem(const unsigned char *data, int length, int maskFrom, int maskLength)
{
    std::fputs(hexDump(data, length, maskFrom, maskLength).toLatin1().constData(), stdout);
    // Flushed at once, since output to a pipe or a file could otherwise wait in the buffer.
    std::fflush(stdout);
}

// ---- drag ---------------------------------------------------------------------

void DialogKalmoSetup::mousePressEvent(QMouseEvent *event)
{
    // The window is frameless and has no title bar to drag it by, so the mouse events are handed
    // to theDrag; only those it takes are accepted here.
    if (theDrag.press(event))
        event->accept();
}

void DialogKalmoSetup::mouseMoveEvent(QMouseEvent *event)
{
    if (theDrag.move(this, event))
        event->accept();
}

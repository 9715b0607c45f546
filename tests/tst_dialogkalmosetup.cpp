// The network-board tool window without a network: replies handed in
// directly, the board list, the chosen board's form, its tests, the record
// the send button builds and its dump. No interface is in use, so nothing is
// ever sent.

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include <cstring>

#include "boardsetup/boardrecord.h"
#include "boardsetup/dialogkalmosetup.h"
#include "boardsetup/dialogwarn.h"
#include "testmain.h"

namespace {

using B = BroadConfigStruct;

struct Reply
{
    quint8 type = B::BoardWithoutWifi;
    quint8 macLast = 1;
    quint8 macFifth = 0x20;
    QString ip = QStringLiteral("10.1.1.5");
    QString wifiIp;
    quint8 wifiActive = 0;
    QString name = QStringLiteral("Roof");
    quint8 dhcpEth = 0;
    quint8 dhcpWifi = 0;
    // One network per line, the name before the comma. These two lines become two rows in the
    // form's network list.
    QByteArray scan = QByteArrayLiteral("MyNet,wep\nHome,wpa2\n");

    QByteArray bytes() const
    {
        B r;
        r.setByte(B::TypeAt, type);
        // Four bytes are fixed and two come from the fields, so the defaults give
        // 02:00:5E:10:20:01.
        const unsigned char mac[6] = {0x02, 0x00, 0x5E, 0x10, macFifth, macLast};
        std::memcpy(r.bytes + B::MacAt, mac, 6);
        r.setText(B::IpAt, B::AddressSize, ip);
        r.setText(B::NetmaskAt, B::AddressSize, QStringLiteral("255.255.255.0"));
        r.setText(B::GatewayAt, B::AddressSize, QStringLiteral("10.1.1.1"));
        r.setText(B::Dns1At, B::AddressSize, QStringLiteral("10.1.1.2"));
        r.setText(B::Dns2At, B::AddressSize, QStringLiteral("10.1.1.3"));
        // A zero UDP port is deliberate input: the form has to show 33000 for it, which
        // chosenBoardFillsTheForm checks.
        r.setU16(B::UdpPortAt, 0);
        r.setU16(B::VncPortAt, 5901);
        r.setU16(B::FtpLowerPortAt, 40000);
        r.setU16(B::FtpUpperPortAt, 40100);
        r.setText(B::NameAt, B::NameSize, name);
        r.setByte(B::DhcpEthAt, dhcpEth);
        r.setText(B::EssidAt, B::EssidSize, QStringLiteral("Home"));
        r.setText(B::KeyAt, B::KeySize, QStringLiteral("secret-key"));
        // Copied at its own length and without a terminator, so a test's scan text has to fit in
        // the space that starts at ScanListAt.
        std::memcpy(r.bytes + B::ScanListAt, scan.constData(), size_t(scan.size()));
        r.setText(B::WifiIpAt, B::AddressSize, wifiIp);
        r.setText(B::WifiNetmaskAt, B::AddressSize, QStringLiteral("255.255.0.0"));
        r.setText(B::WifiGatewayAt, B::AddressSize, QStringLiteral("10.9.0.1"));
        r.setByte(B::DhcpWifiAt, dhcpWifi);
        r.setByte(B::WifiActiveAt, wifiActive);
        return r.toByteArray();
    }
};

// The MAC address as the board list prints it, in upper-case hex. The fifth byte is fixed at 20,
// so this matches replies that keep the default macFifth.
QString mac(quint8 last)
{
    return QString::asprintf("02:00:5E:10:20:%02X", last);
}

} // namespace

// Lets QList<Reply> travel through a test-data column. The macro specialises a Qt template, so it
// has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Reply)

class TestDialogKalmoSetup : public QObject
{
    Q_OBJECT

    DialogKalmoSetup *m_dialog = nullptr;

    // Hands the bytes straight to the handler for received datagrams, so a test needs neither a
    // socket nor an event loop.
    void feed(const Reply &reply)
    {
        QByteArray d = reply.bytes();
        m_dialog->ProcessTheDatagram(d);
    }
    // The board list's texts from top to bottom, so that a comparison covers the order of the
    // boards as well as their labels.
    QStringList rows() const
    {
        QStringList out;
        auto *list = child<QListWidget>(m_dialog, "listInvWidget");
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }
    // Imitates a mouse click. setCurrentRow() moves the selection but does not emit itemClicked,
    // so the slot is invoked separately. It is found by name at run time: after a rename this
    // still compiles, and the call merely fails with a warning.
    void clickRow(int row)
    {
        auto *list = child<QListWidget>(m_dialog, "listInvWidget");
        list->setCurrentRow(row);
        QMetaObject::invokeMethod(m_dialog, "on_listInvWidget_itemClicked", Q_ARG(QListWidgetItem *, list->item(row)));
    }
    // One timer tick on demand. The dialog lives in the test's thread, so the slot has finished
    // when this returns.
    void tick() { QMetaObject::invokeMethod(m_dialog, "TheBackground"); }
    // Calls the send slot directly rather than clicking the button, so it runs whether the button
    // is enabled, disabled or hidden.
    void send() { QMetaObject::invokeMethod(m_dialog, "on_pushButtonApplyConfig_clicked"); }
    QString text(const char *name) const { return child<QLineEdit>(m_dialog, name)->text(); }
    void setText(const char *name, const QString &t) { child<QLineEdit>(m_dialog, name)->setText(t); }
    // Recognises a rejected field by the colour text in its style sheet. The match is literal, so
    // another shade or other spacing in the dialog needs a change here too.
    bool pink(const char *name) const
    {
        return child<QLineEdit>(m_dialog, name)->styleSheet().contains(QLatin1String("253, 126, 127"));
    }

private slots:
    // Runs before each test and again before each data row, so every case starts with a new dialog
    // and an empty board list.
    void init()
    {
        m_dialog = new DialogKalmoSetup;
        // the ticks are driven by hand; no interface is in use
        m_dialog->findChild<QTimer *>()->stop();
        m_dialog->show();
    }
    // Runs after a failed test too. Deleting the dialog also destroys its child windows, such as
    // the warnings that noCommunicationWarns leaves behind.
    void cleanup()
    {
        delete m_dialog;
        m_dialog = nullptr;
    }

    void startsWaiting()
    {
        QCOMPARE(m_dialog->GetChosenInterface(), QStringLiteral("None"));
        QVERIFY(!m_dialog->IntfHasChanged());
        QVERIFY(!m_dialog->theUserWantsToClose);
        // Two ticks, so that neither the first nor a repeated one opens a socket while the
        // interface is still "None".
        tick();
        tick();
        QVERIFY(!m_dialog->hasBoardSocket());
        // isHidden() reports the widget's own hidden state and does not depend on whether its
        // parents are on screen, which isVisible() would.
        QVERIFY(child<QPushButton>(m_dialog, "pushButtonApplyConfig")->isHidden());
        QVERIFY(child<QGroupBox>(m_dialog, "GB_WiFi")->isHidden());
        QVERIFY(!child<QLabel>(m_dialog, "labelWiFiMessage")->isHidden());
        m_dialog->SetAppInterface(QStringLiteral("None"));
        QCOMPARE(child<QLabel>(m_dialog, "UsingINtf")->text(), QStringLiteral("Using: None"));
        // Cancel is seen here through the flag it raises, which was checked to be false at the
        // start.
        QMetaObject::invokeMethod(m_dialog, "on_ButtonCancel_clicked");
        QVERIFY(m_dialog->theUserWantsToClose);
    }

    // The box shows the interface the tool uses, not merely the first one.
    void boxShowsTheInterfaceInUse()
    {
        auto *box = child<QComboBox>(m_dialog, "ComboInterface");
        box->clear();
        box->addItem(QStringLiteral("kdc1 | 10.0.0.1"));
        box->addItem(QStringLiteral("kdc0 | 10.0.0.2"));
        box->addItem(QStringLiteral("kdc10 | 10.0.0.3"));
        m_dialog->SetAppInterface(QStringLiteral("kdc0"));
        QCOMPARE(child<QLabel>(m_dialog, "UsingINtf")->text(), QStringLiteral("Using: kdc0"));
        QCOMPARE(box->currentText(), QStringLiteral("kdc0 | 10.0.0.2"));
        m_dialog->SetAppInterface(QStringLiteral("kdc1"));
        QCOMPARE(box->currentText(), QStringLiteral("kdc1 | 10.0.0.1"));
        QCOMPARE(child<QLabel>(m_dialog, "UsingINtf")->text(), QStringLiteral("Using: kdc1"));
    }

    // Replies -> one row per MAC address, with its label.
    void boardRows_data()
    {
        QTest::addColumn<QList<Reply>>("replies");
        QTest::addColumn<QStringList>("expected");
        Reply a;
        // Same MAC address as the first reply with another IP address, which must relabel the
        // existing row and not add a second one.
        Reply a2 = a;
        a2.ip = QStringLiteral("10.1.1.99");
        Reply b;
        b.macLast = 2;
        b.ip = QStringLiteral("10.1.1.6");
        // WiFi is active but the WiFi address is empty. The first such reply is listed with empty
        // brackets; an identical second one falls back to the Ethernet address 10.1.1.5.
        Reply wifiNoIp;
        wifiNoIp.type = B::BoardWithWifi;
        wifiNoIp.wifiActive = 1;
        Reply wifiIp = wifiNoIp;
        wifiIp.wifiIp = QStringLiteral("10.9.0.5");
        Reply ethOnly = wifiIp;
        ethOnly.type = B::BoardWithoutWifi;
        Reply notUs;
        notUs.type = 0x11;
        // 0x12 is the type the dialog itself writes into the record it sends, as sentRecord
        // checks. Such a datagram must not appear as a board.
        Reply record;
        record.type = 0x12;

        QTest::newRow("one board") << QList<Reply>{a} << QStringList{mac(1) + " (10.1.1.5)"};
        QTest::newRow("same MAC twice: one row, new label")
            << QList<Reply>{a, a2} << QStringList{mac(1) + " (10.1.1.99)"};
        QTest::newRow("two boards in order") << QList<Reply>{b, a}
                                             << QStringList{mac(2) + " (10.1.1.6)", mac(1) + " (10.1.1.5)"};
        QTest::newRow("WiFi active without address") << QList<Reply>{wifiNoIp} << QStringList{mac(1) + " ()"};
        QTest::newRow("then again: the Ethernet address")
            << QList<Reply>{wifiNoIp, wifiNoIp} << QStringList{mac(1) + " (10.1.1.5)"};
        QTest::newRow("WiFi active with address") << QList<Reply>{wifiIp} << QStringList{mac(1) + " (10.9.0.5)"};
        QTest::newRow("known WiFi board answering without WiFi")
            << QList<Reply>{wifiIp, ethOnly} << QStringList{mac(1) + " (10.1.1.5)"};
        QTest::newRow("requests and records are not for us")
            << QList<Reply>{notUs, record} << QStringList{};
    }

    // Compares the visible rows and then the size of the board store, because the two have to stay
    // in step: a row number is used as a board number when a row is clicked.
    void boardRows()
    {
        QFETCH(QList<Reply>, replies);
        QFETCH(QStringList, expected);
        for (const Reply &r : replies)
            feed(r);
        QCOMPARE(rows(), expected);
        QCOMPARE(m_dialog->boards().size(), expected.size());
    }

    // The list holds a bounded number of boards; the boards listed are still
    // updated once it is full.
    void boardListIsCapped()
    {
        // Goes ten boards past the limit. The counter is spread over two MAC bytes to keep the
        // addresses distinct: i = 300 gives 1 and 44. One byte alone would repeat after 256 boards
        // and update old rows instead of adding new ones.
        for (int i = 0; i < DialogKalmoSetup::MaxBoards + 10; ++i) {
            Reply r;
            r.macFifth = quint8(i / 256);
            r.macLast = quint8(i % 256);
            feed(r);
        }
        QCOMPARE(m_dialog->boards().size(), int(DialogKalmoSetup::MaxBoards));
        QCOMPARE(rows().size(), int(DialogKalmoSetup::MaxBoards));
        // The MAC address of the very first board fed, now with a new IP address. It is already
        // known, so the full list must still accept it.
        Reply first;
        first.macFifth = 0;
        first.macLast = 0;
        first.ip = QStringLiteral("10.1.1.99");
        feed(first);
        // Written out by hand because mac() assumes 20 as the fifth byte, and here it is 00.
        QCOMPARE(rows().first(), QStringLiteral("02:00:5E:10:00:00 (10.1.1.99)"));
        QCOMPARE(rows().size(), int(DialogKalmoSetup::MaxBoards));
    }

    // Later replies change only the diagnostics and the network list.
    void laterReplyKeepsTheFirstRecord()
    {
        Reply first;
        first.type = B::BoardWithWifi;
        feed(first);
        // Keeps the MAC address and type but changes the IP address and the name, two values that
        // must not reach the stored record.
        Reply later = first;
        later.ip = QStringLiteral("10.1.1.77");
        later.name = QStringLiteral("Other");
        QByteArray d = later.bytes();
        const QByteArray diag("rssi -50");
        // Removes as many bytes as it inserts, eight here, so the fields behind the diagnostics
        // keep their offsets.
        d.replace(B::DiagnosticsAt, diag.size(), diag);
        m_dialog->ProcessTheDatagram(d);
        const ConfigObject &board = m_dialog->boards().at(0);
        QCOMPARE(board.record.text(B::IpAt, B::AddressSize), QStringLiteral("10.1.1.5"));
        QCOMPARE(board.record.text(B::NameAt, B::NameSize), QStringLiteral("Roof"));
        QCOMPARE(board.record.text(B::DiagnosticsAt, B::DiagnosticsSize), QStringLiteral("rssi -50"));
        // The reply marks the board as having new data although no row has been clicked and no
        // tick has run.
        QVERIFY(board.freshData);
        QVERIFY(board.hasWifi);
    }

    void chosenBoardFillsTheForm()
    {
        Reply r;
        r.type = B::BoardWithWifi;
        r.wifiIp = QStringLiteral("10.9.0.5");
        feed(r);
        // The reply alone fills in no form; the click on its row copies the stored record into the
        // fields.
        clickRow(0);
        QCOMPARE(m_dialog->selectedBoard(), 0);
        QCOMPARE(text("theIp"), QStringLiteral("10.1.1.5"));
        QCOMPARE(text("theDNS2"), QStringLiteral("10.1.1.3"));
        // The record holds 0 here, and the form shows the default port in its place. The VNC port
        // below is nonzero and appears unchanged.
        QCOMPARE(text("theUdpPort"), QStringLiteral("33000"));
        QCOMPARE(text("theVncPort"), QStringLiteral("5901"));
        QCOMPARE(text("theFtpLowerPort"), QStringLiteral("40000"));
        QCOMPARE(text("theName"), QStringLiteral("Roof"));
        QCOMPARE(text("NetPass"), QStringLiteral("secret-key"));
        QCOMPARE(child<QLineEdit>(m_dialog, "NetPass")->echoMode(), QLineEdit::Password);
        QCOMPARE(text("theIpWiFi"), QStringLiteral("10.9.0.5"));
        QCOMPARE(child<QLabel>(m_dialog, "ESSIDChosen")->text(), QStringLiteral("Home"));
        QVERIFY(!child<QGroupBox>(m_dialog, "GB_WiFi")->isHidden());
        QVERIFY(child<QLabel>(m_dialog, "labelWiFiMessage")->isHidden());
        auto *networks = child<QListWidget>(m_dialog, "ESSIDList");
        QCOMPARE(networks->count(), 2);
        // The row shows the name without the encryption that follows the comma in the scan list.
        QCOMPARE(networks->item(0)->text(), QStringLiteral("MyNet"));
        QVERIFY(!child<QPushButton>(m_dialog, "pushButtonApplyConfig")->isHidden());

        // Moves the choice from "Home", which came with the record, to the network in the first
        // row.
        QMetaObject::invokeMethod(m_dialog, "on_ESSIDList_itemDoubleClicked", Q_ARG(QListWidgetItem *, networks->item(0)));
        QCOMPARE(child<QLabel>(m_dialog, "ESSIDChosen")->text(), QStringLiteral("MyNet"));
    }

    // A double-click takes the network of the row clicked, also when the
    // board's newest reply lists its networks in another order.
    void doubleClickTakesTheRowShown()
    {
        Reply r;
        r.type = B::BoardWithWifi;
        r.scan = "MyNet,wep\nHome,wpa2\nOpen,none\n";
        feed(r);
        clickRow(0);
        auto *networks = child<QListWidget>(m_dialog, "ESSIDList");
        QCOMPARE(networks->item(0)->text(), QStringLiteral("MyNet"));
        // reordered by signal strength before the rows are refreshed
        r.scan = "Open,none\nHome,wpa2\nMyNet,wep\n";
        // Same MAC address, so this updates the chosen board. The rows on screen keep their old
        // order because no tick follows.
        feed(r);
        QVERIFY(m_dialog->boards().at(0).freshData);
        // The order on screen, not that of the newest reply. Using the row number in the new list
        // would give "Open" for row 0 and "MyNet" for row 2; "Home" is in the middle of both lists
        // and could not reveal the mix-up.
        const QStringList shown{"MyNet", "Home", "Open"};
        for (int row = 0; row < 3; ++row) {
            QMetaObject::invokeMethod(m_dialog, "on_ESSIDList_itemDoubleClicked",
                                      Q_ARG(QListWidgetItem *, networks->item(row)));
            QCOMPARE(child<QLabel>(m_dialog, "ESSIDChosen")->text(), shown.at(row));
        }
    }

    // The DHCP bytes and the WiFi-active byte decide which groups are open.
    void groupsOfTheChosenBoard_data()
    {
        // With DHCP off, WiFi-active 0 opens the Ethernet group, 1 opens the static WiFi group and
        // 2 opens both.
        QTest::addColumn<int>("dhcpEth");
        QTest::addColumn<int>("dhcpWifi");
        QTest::addColumn<int>("active");
        QTest::addColumn<bool>("ethEnabled");
        QTest::addColumn<bool>("wifiStaticEnabled");
        QTest::addColumn<bool>("dhcpWifiChecked");
        QTest::newRow("static, WiFi off") << 0 << 0 << 0 << true << false << false;
        QTest::newRow("static, WiFi on") << 0 << 0 << 1 << false << true << false;
        // on a WiFi board the WiFi-active byte decides over the Ethernet DHCP byte
        QTest::newRow("DHCP Ethernet") << 1 << 0 << 0 << true << false << false;
        // WiFi is in use, but its address comes from DHCP, so the static WiFi group closes as well
        // and neither group is open.
        QTest::newRow("DHCP WiFi, WiFi on") << 0 << 1 << 1 << false << false << true;
        QTest::newRow("WiFi-active 2") << 0 << 0 << 2 << true << true << false;
    }

    void groupsOfTheChosenBoard()
    {
        QFETCH(int, dhcpEth);
        QFETCH(int, dhcpWifi);
        QFETCH(int, active);
        QFETCH(bool, ethEnabled);
        QFETCH(bool, wifiStaticEnabled);
        QFETCH(bool, dhcpWifiChecked);
        Reply r;
        r.type = B::BoardWithWifi;
        r.dhcpEth = quint8(dhcpEth);
        r.dhcpWifi = quint8(dhcpWifi);
        r.wifiActive = quint8(active);
        feed(r);
        clickRow(0);
        // The check box follows the DHCP byte even where the group does not: in the "DHCP
        // Ethernet" row it is checked while the Ethernet group stays enabled.
        QCOMPARE(child<QCheckBox>(m_dialog, "DHCPEthFlag")->isChecked(), dhcpEth == 1);
        QCOMPARE(child<QGroupBox>(m_dialog, "groupBoxEth")->isEnabled(), ethEnabled);
        QCOMPARE(child<QGroupBox>(m_dialog, "groupBoxIPStaticWiFi")->isEnabled(), wifiStaticEnabled);
        QCOMPARE(child<QCheckBox>(m_dialog, "DHCPWiFiFlag")->isChecked(), dhcpWifiChecked);
    }

    void noCommunicationWarns()
    {
        Reply r;
        r.name = QStringLiteral("NOCOMM");
        feed(r);
        clickRow(0);
        // The second click on the same row must warn again. Each click creates a new DialogWarn
        // and the earlier one remains a child of the dialog, hence two below.
        clickRow(0);
        // The reserved name is not shown to the user; the name field gets question marks instead.
        QCOMPARE(text("theName"), QStringLiteral("???"));
        const QList<DialogWarn *> warnings = m_dialog->findChildren<DialogWarn *>();
        QCOMPARE(warnings.size(), 2);
        QCOMPARE(warnings.last()->message(), QStringLiteral("This board is NOT communicating with inverter."));
        QVERIFY(warnings.last()->isVisible());
        // Quitting takes the warning off the screen but does not delete it at once, so the pointer
        // can still be used in the next line.
        QMetaObject::invokeMethod(warnings.last(), "on_ButtonQuit_clicked");
        QVERIFY(!warnings.last()->isVisible());
    }

    // The tick's form tests: colours and the send button.
    void formTests_data()
    {
        QTest::addColumn<bool>("wifi");
        QTest::addColumn<QStringList>("values"); // theIp .. theGatewayWiFi
        QTest::addColumn<QString>("key");
        // Positions in the fields array of formTests(): 0 to 5 are the addresses in the order of
        // the values column and 6 is the WiFi key.
        QTest::addColumn<QList<int>>("pinkFields");
        QTest::addColumn<bool>("sendEnabled");
        const QStringList good{"10.1.1.5", "255.255.255.0", "10.1.1.1", "10.9.0.5", "255.255.0.0", "10.9.0.1"};
        QStringList badIp = good;
        // Well formed except for its last number, which is above 255. The later variants cover an
        // empty field, an address that stops after two numbers and a letter in place of a number.
        badIp[0] = QStringLiteral("10.1.1.300");
        QStringList emptyGateway = good;
        emptyGateway[2].clear();
        QStringList incomplete = good;
        incomplete[1] = QStringLiteral("255.255.");
        QStringList badWifi = good;
        badWifi[3] = QStringLiteral("10.9.0.x");
        QTest::newRow("all good") << false << good << "k" << QList<int>{} << true;
        QTest::newRow("bad IP") << false << badIp << "k" << QList<int>{0} << false;
        QTest::newRow("empty gateway") << false << emptyGateway << "k" << QList<int>{2} << false;
        QTest::newRow("incomplete netmask") << false << incomplete << "k" << QList<int>{1} << false;
        // The same values as in the next row. Without WiFi the bad address 10.9.0.x is neither
        // coloured nor a reason to block sending; with static WiFi it is both.
        QTest::newRow("WiFi fields untested without WiFi") << false << badWifi << "k" << QList<int>{} << true;
        QTest::newRow("bad WiFi address, WiFi static") << true << badWifi << "k" << QList<int>{3} << false;
        // The one case where a pink field and an enabled send button go together.
        QTest::newRow("empty key is only pink") << false << good << "" << QList<int>{6} << true;
    }

    void formTests()
    {
        QFETCH(bool, wifi);
        QFETCH(QStringList, values);
        QFETCH(QString, key);
        QFETCH(QList<int>, pinkFields);
        QFETCH(bool, sendEnabled);
        Reply r;
        if (wifi) {
            r.type = B::BoardWithWifi;
            r.wifiActive = 2; // WiFi in use, Ethernet and static WiFi groups open
        }
        feed(r);
        // The click has to come before the texts are set, because it fills the form from the
        // record and would overwrite them.
        clickRow(0);
        const char *fields[] = {"theIp", "theNetmask", "theGateway", "theIpWiFi", "theNetmaskWiFi", "theGatewayWiFi",
                                "NetPass"};
        for (int i = 0; i < 6; ++i)
            setText(fields[i], values.at(i));
        setText("NetPass", key);
        tick();
        // Goes through all seven fields, so a field that turns pink without being listed fails the
        // test just as a missing colour does. The field's name is the failure message.
        for (int i = 0; i < 7; ++i)
            QVERIFY2(pink(fields[i]) == pinkFields.contains(i), fields[i]);
        QCOMPARE(child<QPushButton>(m_dialog, "pushButtonApplyConfig")->isEnabled(), sendEnabled);
    }

    // A field in a disabled group does not block sending.
    void dhcpEthernetIsNotTested()
    {
        feed(Reply());
        clickRow(0);
        setText("theIp", QStringLiteral("nonsense"));
        // click() emits clicked as well as toggled, as a user's click does. It closes the Ethernet
        // group, so the nonsense typed into it no longer matters to the tick.
        child<QCheckBox>(m_dialog, "DHCPEthFlag")->click();
        QVERIFY(!child<QGroupBox>(m_dialog, "groupBoxEth")->isEnabled());
        tick();
        QVERIFY(child<QPushButton>(m_dialog, "pushButtonApplyConfig")->isEnabled());
    }

    void sentRecord_data()
    {
        QTest::addColumn<bool>("dhcp");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QStringList>("ports"); // udp, vnc, lower, upper
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<QList<int>>("sentPorts");
        QTest::newRow("static") << false << "10.1.1.8" << QStringList{"1234", "5901", "40000", "40100"}
                                << QStringList{"10.1.1.8", "255.255.255.0", "10.1.1.1", "10.1.1.2", "10.1.1.3"}
                                << QList<int>{1234, 5901, 40000, 40100};
        QTest::newRow("empty IP: factory addresses")
            << false << "" << QStringList{"0", "abc", "", "70000"}
            << QStringList{"192.168.1.100", "255.255.0.0", "192.168.1.1", "192.168.1.1", "192.168.1.1"}
            << QList<int>{33000, 5900, 0, 70000 & 0xFFFF};
        // With DHCP the five address fields are sent empty even though the form holds texts for
        // them, while the ports are still sent as typed.
        QTest::newRow("DHCP") << true << "10.1.1.8" << QStringList{"1", "2", "3", "4"}
                              << QStringList{"", "", "", "", ""} << QList<int>{1, 2, 3, 4};
    }

    void sentRecord()
    {
        QFETCH(bool, dhcp);
        QFETCH(QString, ip);
        QFETCH(QStringList, ports);
        QFETCH(QStringList, addresses);
        QFETCH(QList<int>, sentPorts);
        feed(Reply());
        clickRow(0);
        setText("theIp", ip);
        const char *portFields[] = {"theUdpPort", "theVncPort", "theFtpLowerPort", "theFtpUpperPort"};
        for (int i = 0; i < 4; ++i)
            setText(portFields[i], ports.at(i));
        if (dhcp)
            child<QCheckBox>(m_dialog, "DHCPEthFlag")->click();
        // No tick has run since the edits and the slot is called directly, so the form tests do
        // not stop the row with the empty IP address.
        send();

        const B &r = m_dialog->outgoingRecord();
        // Read as a 16-bit value, so this also checks that the byte after the type byte is zero.
        QCOMPARE(int(r.u16(B::TypeAt)), 0x0012);
        // The MAC address is the one the board reported, which ties the record to the board
        // chosen.
        QVERIFY(r.sameMac(m_dialog->boards().at(0).record));
        const int at[] = {B::IpAt, B::NetmaskAt, B::GatewayAt, B::Dns1At, B::Dns2At};
        for (int i = 0; i < 5; ++i)
            QCOMPARE(r.text(at[i], B::AddressSize), addresses.at(i));
        QCOMPARE(int(r.byte(B::DhcpEthAt)), dhcp ? 1 : 0);
        const int portAt[] = {B::UdpPortAt, B::VncPortAt, B::FtpLowerPortAt, B::FtpUpperPortAt};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(int(r.u16(portAt[i])), sentPorts.at(i));
        QCOMPARE(r.text(B::NameAt, B::NameSize), QStringLiteral("Roof"));
        // a board without WiFi: the WiFi part stays zero
        for (int i = B::EssidAt; i < B::Size; ++i)
            QCOMPARE(int(r.byte(i)), 0);
        // Sending is spread over several transmissions, and three are outstanding after the click.
        // In this state Cancel is disabled and the send button is hidden.
        QCOMPARE(m_dialog->sendsLeft(), 3);
        QVERIFY(!child<QPushButton>(m_dialog, "ButtonCancel")->isEnabled());
        QVERIFY(child<QPushButton>(m_dialog, "pushButtonApplyConfig")->isHidden());
    }

    // Every text empty, DHCP on both links: only type, MAC, DHCP bytes and
    // the default ports are nonzero.
    void emptyRecordWithDhcp()
    {
        Reply r;
        r.type = B::BoardWithWifi;
        r.wifiActive = 1;
        feed(r);
        clickRow(0);
        // The ports do not all end the same way: an empty UDP or VNC port becomes 33000 or 5900,
        // while the two FTP ports become 0.
        for (const char *f : {"theUdpPort", "theVncPort", "theFtpLowerPort", "theFtpUpperPort", "theName", "NetPass"})
            setText(f, QString());
        // The reply put "Home" here, and it would otherwise end up in the record.
        child<QLabel>(m_dialog, "ESSIDChosen")->clear();
        child<QCheckBox>(m_dialog, "DHCPEthFlag")->setChecked(true);
        child<QCheckBox>(m_dialog, "DHCPWiFiFlag")->setChecked(true);
        send();
        const QByteArray sent = m_dialog->outgoingRecord().toByteArray();
        // Starts from zeros and compares the whole record, so a stray byte anywhere is caught. The
        // WiFi-active byte is expected to be 0 although the reply had it at 1.
        QByteArray expected(B::Size, '\0');
        expected[0] = 0x12;
        // The length is given because the address contains a zero byte, at which a plain C string
        // would end.
        expected.replace(B::MacAt, 6, QByteArray("\x02\x00\x5E\x10\x20\x01", 6));
        expected[B::DhcpEthAt] = 1;
        expected[B::DhcpWifiAt] = 1;
        // Two ports side by side, low byte first: 33000 is 0x80E8 and gives E8 80, 5900 is 0x170C
        // and gives 0C 17.
        expected.replace(B::UdpPortAt, 4, QByteArray("\xE8\x80\x0C\x17", 4));
        QCOMPARE(sent.toHex(), expected.toHex());
    }

    void wifiPartOfTheRecord()
    {
        Reply r;
        r.type = B::BoardWithWifi;
        r.wifiActive = 1;
        feed(r);
        clickRow(0);
        // Set on the label directly because the name is not in the scan list. Its accented letter
        // takes two bytes in UTF-8.
        child<QLabel>(m_dialog, "ESSIDChosen")->setText(QString::fromUtf8("Café"));
        setText("NetPass", QStringLiteral("pa55word"));
        setText("theIpWiFi", QStringLiteral("10.9.0.44"));
        send();
        const B &s = m_dialog->outgoingRecord();
        // Compares raw bytes up to the first zero, which checks both the UTF-8 encoding and that
        // nothing follows the name.
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(s.bytes + B::EssidAt)), QByteArray("Caf\xC3\xA9"));
        QCOMPARE(s.text(B::KeyAt, B::KeySize), QStringLiteral("pa55word"));
        QCOMPARE(s.text(B::WifiIpAt, B::AddressSize), QStringLiteral("10.9.0.44"));
        QCOMPARE(int(s.byte(B::DhcpWifiAt)), 0);
        QCOMPARE(int(s.byte(B::WifiActiveAt)), 0);
    }

    // 50 lines of 16 bytes (the last of 4), a blank after the eighth byte,
    // and the WiFi key never in clear.
    void dumpMasksTheKey()
    {
        B r;
        // The values wrap at 256 and neighbours always differ by 7, so the pattern never holds the
        // same byte twice in a row.
        for (int i = 0; i < B::Size; ++i)
            r.bytes[i] = quint8(i * 7);
        r.setText(B::KeyAt, B::KeySize, QString(64, QLatin1Char('Q')));
        const QString dump = DialogKalmoSetup::hexDump(r.bytes, B::Size, B::KeyAt, B::KeySize);
        QVERIFY(dump.endsWith(QLatin1Char('\n')));
        const QStringList lines = dump.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 50);
        // Sixteen entries in two groups of eight, each entry either two hex digits or two stars,
        // with an extra blank after each group.
        const QRegularExpression full(QStringLiteral("^0x[0-9a-f]+: ((?:[0-9A-F]{2}|\\*\\*) ){8} ((?:[0-9A-F]{2}|\\*\\*) ){8} $"));
        for (int i = 0; i < 49; ++i)
            QVERIFY2(full.match(lines.at(i)).hasMatch(), qPrintable(lines.at(i)));
        // One blank after the address and one after each of the four bytes left over: 49 * 16 + 4
        // = 788.
        QCOMPARE(lines.last().count(QLatin1Char(' ')), 5);
        QCOMPARE(dump.count(QStringLiteral("** ")), 64);
        // A single 51 may come from the pattern, for example at i = 231, where 231 * 7 leaves 81.
        // Two in a row can come only from the key in clear.
        QVERIFY(!dump.contains(QStringLiteral("51 51"))); // 'Q'
        QVERIFY(dump.contains(QString::asprintf("%02X ", quint8(1 * 7))));
    }

    // The exact layout: an extra blank after the 8th and the 16th byte of a
    // line, the address of each line's first byte in front of it.
    void dumpLayout()
    {
        // Two full lines and a single byte, so both the line change and a short last line are
        // covered.
        unsigned char bytes[33];
        for (int i = 0; i < 33; ++i)
            bytes[i] = quint8(i);
        // The address differs from run to run, so the expected text is built from the real buffer.
        auto at = [&](int i) { return QString::asprintf("%p: ", static_cast<const void *>(bytes + i)); };
        const QString expected = at(0) + "00 01 02 03 04 05 06 07  08 09 0A 0B 0C 0D 0E 0F  \n" + at(16)
            + "10 11 12 13 14 15 16 17  18 19 1A 1B 1C 1D 1E 1F  \n" + at(32) + "20 \n";
        QCOMPARE(DialogKalmoSetup::hexDump(bytes, 33, 0, 0), expected);
        // Masks the one byte at offset 2. Here the data ends exactly with the line: the second
        // blank after the 16th byte is absent, since it appears only when more bytes follow, and
        // no empty line is added.
        QCOMPARE(DialogKalmoSetup::hexDump(bytes, 16, 2, 1),
                 at(0) + "00 01 ** 03 04 05 06 07  08 09 0A 0B 0C 0D 0E 0F \n");
    }

    // The limits cut text set by the program too, not just typed text: 17 characters become 16 and
    // 65 become 64.
    void formLimits()
    {
        auto *name = child<QLineEdit>(m_dialog, "theName");
        name->setText(QString(17, QLatin1Char('n')));
        QCOMPARE(name->text().size(), 16);
        auto *key = child<QLineEdit>(m_dialog, "NetPass");
        key->setText(QString(65, QLatin1Char('k')));
        QCOMPARE(key->text().size(), 64);
    }
};

KDC_TEST_MAIN(TestDialogKalmoSetup)
#include "tst_dialogkalmosetup.moc"

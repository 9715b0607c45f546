// The network board's 788-byte configuration record: texts, ports, lists.

#include <cstring>

#include "boardsetup/boardrecord.h"
#include "testmain.h"

// Exercises the record from both sides: some cases build raw bytes and read them through the
// accessors, others use the setters and then look at single bytes. Most checks sit on edges, where
// a text fills its field, a number needs its top bit or a list lacks its terminator. A
// default-constructed record is taken to be all zero, which is what ends the texts and lists
// copied into it. No state passes from one case to the next.
class TestBoardRecord : public QObject
{
    Q_OBJECT

    using B = BroadConfigStruct;

private slots:
    void shortDatagramIsZeroFilled()
    {
        QByteArray d(100, '\x07');
        d[0] = char(0xAA);
        const B r = B::fromDatagram(d);
        // 0xAA is negative in a signed char, so the type must be read as an unsigned byte to
        // compare equal.
        QCOMPARE(int(r.typeByte()), 0xAA);
        QCOMPARE(int(r.byte(99)), 7);
        // Byte 99 is the last one received. Everything from 100 to 787 must be zero, so that
        // fields beyond a short datagram read as empty.
        for (int i = 100; i < B::Size; ++i)
            QCOMPARE(int(r.byte(i)), 0);
        QCOMPARE(r.toByteArray().size(), 788);
    }

    void typeByte_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<bool>("reply");
        // The length is given because a plain literal would end at its zero byte.
        QTest::newRow("AA") << QByteArray("\xAA\x00", 2) << true;
        QTest::newRow("AB, any second byte") << QByteArray("\xAB\x77", 2) << true;
        QTest::newRow("a request") << QByteArray("\x11\x00", 2) << false;
        QTest::newRow("a record we send") << QByteArray("\x12\x00", 2) << false;
        // An empty datagram is zero filled like any short one, so its type is 0 and it is no
        // reply.
        QTest::newRow("empty") << QByteArray() << false;
    }

    void typeByte()
    {
        QFETCH(QByteArray, head);
        QFETCH(bool, reply);
        QCOMPARE(B::fromDatagram(head).isBoardReply(), reply);
    }

    // Texts end at the first NUL or at the end of their field.
    void texts_data()
    {
        QTest::addColumn<QByteArray>("field"); // the 16 bytes of the name
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("noComm");
        QTest::newRow("short") << QByteArray("Roof\0\0\0\0\0\0\0\0\0\0\0\0", 16) << "Roof" << "Roof" << false;
        // Sixteen characters leave no room for a NUL. The field text still gives all 16, while the
        // shown name stops after 15.
        QTest::newRow("full width") << QByteArray("ABCDEFGHIJKLMNOP") << "ABCDEFGHIJKLMNOP" << "ABCDEFGHIJKLMNO"
                                    << false;
        QTest::newRow("NOCOMM") << QByteArray("NOCOMM\0\0\0\0\0\0\0\0\0\0", 16) << "NOCOMM" << "NOCOMM" << true;
        // The marker must be the whole text in capitals: neither a longer word nor lower case
        // counts.
        QTest::newRow("longer") << QByteArray("NOCOMMX\0\0\0\0\0\0\0\0\0", 16) << "NOCOMMX" << "NOCOMMX" << false;
        QTest::newRow("lower case") << QByteArray("nocomm\0\0\0\0\0\0\0\0\0\0", 16) << "nocomm" << "nocomm" << false;
        QTest::newRow("latin-1 bytes") << QByteArray("Caf\xE9\0\0\0\0\0\0\0\0\0\0\0\0", 16) << QString::fromUtf8("Café")
                                       << QString::fromUtf8("Café") << false;
    }

    void texts()
    {
        QFETCH(QByteArray, field);
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QFETCH(bool, noComm);
        QByteArray d(B::Size, '\0');
        d[0] = char(0xAA);
        // Replaces 16 bytes by 16, so the record keeps its size and the later offsets stay right.
        d.replace(B::NameAt, 16, field);
        d[B::NameAt + 16] = 'Z'; // the next field never joins in
        const B r = B::fromDatagram(d);
        QCOMPARE(r.text(B::NameAt, B::NameSize), text);
        QCOMPARE(r.shownName(), shown);
        QCOMPARE(r.isNotCommunicating(), noComm);
    }

    void writtenTexts()
    {
        B r;
        // The 17th character is cut, and the field is filled without a NUL. The netmask's first
        // byte staying 0 shows that the write stopped at the field's end.
        r.setText(B::IpAt, B::AddressSize, QStringLiteral("255.255.255.255.9")); // 17 characters
        QCOMPARE(r.text(B::IpAt, B::AddressSize), QStringLiteral("255.255.255.255."));
        QCOMPARE(int(r.byte(B::NetmaskAt)), 0);
        // A shorter text must clear what the longer one left. Without a zero at byte 8 this would
        // read back as 10.0.0.1255.255. instead.
        r.setText(B::IpAt, B::AddressSize, QStringLiteral("10.0.0.1"));
        QCOMPARE(r.text(B::IpAt, B::AddressSize), QStringLiteral("10.0.0.1"));
        QCOMPARE(int(r.byte(B::IpAt + 8)), 0);

        // UTF-8, at most 64 bytes and never half a character
        r.setUtf8(B::EssidAt, B::EssidSize, 64, QString::fromUtf8("Café"));
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(r.bytes + B::EssidAt), 6), QByteArray("Caf\xC3\xA9\0", 6));
        // Forty times é is 80 bytes. The limit of 64 keeps 32 whole characters, so byte 63 is the
        // second half of the last one and byte 64 stays zero.
        r.setUtf8(B::EssidAt, B::EssidSize, 64, QString(40, QChar(0xE9)));
        QCOMPARE(int(r.byte(B::EssidAt + 63)), 0xA9);
        QCOMPARE(int(r.byte(B::EssidAt + 64)), 0);
        // 63 letters leave one byte below the limit. Half of é would be invalid UTF-8, so it is
        // dropped whole and the text ends at 63 bytes.
        r.setUtf8(B::KeyAt, B::KeySize, 64, QString(63, QLatin1Char('k')) + QChar(0xE9));
        QCOMPARE(int(r.byte(B::KeyAt + 62)), int('k'));
        QCOMPARE(int(r.byte(B::KeyAt + 63)), 0); // é would need two bytes
        QCOMPARE(int(r.byte(B::ScanListAt)), 0);
    }

    void ports_data()
    {
        QTest::addColumn<int>("udp");
        QTest::addColumn<int>("vnc");
        QTest::addColumn<int>("shownUdp");
        QTest::addColumn<int>("shownVnc");
        // A port of 0 means not set, and the accessor gives the default instead.
        QTest::newRow("defaults") << 0 << 0 << 33000 << 5900;
        // Both values are above 32767 and would turn negative if read as signed 16-bit numbers.
        QTest::newRow("unsigned") << 40000 << 65535 << 40000 << 65535;
        QTest::newRow("plain") << 1234 << 5901 << 1234 << 5901;
    }

    void ports()
    {
        QFETCH(int, udp);
        QFETCH(int, vnc);
        QFETCH(int, shownUdp);
        QFETCH(int, shownVnc);
        B r;
        r.setU16(B::UdpPortAt, quint16(udp));
        r.setU16(B::VncPortAt, quint16(vnc));
        r.setU16(B::FtpLowerPortAt, 0);
        QCOMPARE(int(r.udpPort()), shownUdp);
        QCOMPARE(int(r.vncPort()), shownVnc);
        // The raw read returns the stored 0, as the defaults belong to the named accessors.
        QCOMPARE(int(r.u16(B::FtpLowerPortAt)), 0);
        // 40000 is 0x9C40, so the first byte must be 0x40.
        QCOMPARE(int(r.byte(B::UdpPortAt)), udp & 0xFF); // little endian
    }

    void macText()
    {
        B r;
        // 0x00 and 0x0b show that each byte is written with two digits and in capitals.
        const unsigned char mac[6] = {0x00, 0x1A, 0xFF, 0x0b, 0x9c, 0x01};
        std::memcpy(r.bytes + B::MacAt, mac, 6);
        QCOMPARE(r.macText(), QStringLiteral("00:1A:FF:0B:9C:01"));
    }

    void scanList_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("names");
        // WEP and open networks get a warning after the name. Others keep just the name and the
        // space that follows it.
        QTest::newRow("ends with a line feed") << QByteArray("MyNet,wep\nHome,wpa2\nCafe,none\n")
                                               << QStringList{"MyNet (insecure, WEP)", "Home ",
                                                              "Cafe (insecure, no password!)"}
                                               << QStringList{"MyNet", "Home", "Cafe"};
        QTest::newRow("last line without line feed is lost") << QByteArray("A,wep\nB,none")
                                                             << QStringList{"A (insecure, WEP)"}
                                                             << QStringList{"A"};
        // The name ends at the first comma. In x,y,wep the second field is y, so no warning
        // appears, and an empty line still gives a row with an empty name.
        QTest::newRow("name alone, extra commas, empty line")
            << QByteArray("Solo\nx,y,wep\n\n") << QStringList{"Solo ", "x ", " "} << QStringList{"Solo", "x", ""};
        QTest::newRow("empty") << QByteArray() << QStringList{} << QStringList{};
    }

    void scanList()
    {
        QFETCH(QByteArray, list);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, names);
        B r;
        std::memcpy(r.bytes + B::ScanListAt, list.constData(), size_t(list.size()));
        ConfigObject board(&r);
        // Follows the whole path of a scan: pieces from the record, lines from the board object,
        // then name and label from each line.
        board.networks = r.scanListPieces();
        QStringList gotRows, gotNames;
        for (const QString &line : board.networkLines()) {
            gotRows << WifiNetwork::fromLine(line).decoratedName();
            gotNames << WifiNetwork::fromLine(line).name;
        }
        QCOMPARE(gotRows, rows);
        QCOMPARE(gotNames, names);
    }

    void diagnostics()
    {
        B r;
        // Splits at commas only, so the blanks inside an item stay, and the zero bytes behind the
        // text end the last item.
        const QByteArray d("link up,rssi -61,ch 6");
        std::memcpy(r.bytes + B::DiagnosticsAt, d.constData(), size_t(d.size()));
        QCOMPARE(r.diagnosticsItems(), (QStringList{"link up", "rssi -61", "ch 6"}));
    }
};

KDC_GUILESS_TEST_MAIN(TestBoardRecord)
#include "tst_boardrecord.moc"

// The dotted IPv4 check of the address fields.

#include "plant/ipaddresstext.h"
#include "testmain.h"

class TestIpAddressText : public QObject
{
    Q_OBJECT

private slots:
    void verdicts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("verdict");

        QTest::newRow("empty") << "" << 0;
        QTest::newRow("full address") << "192.168.1.10" << 0;
        QTest::newRow("zeros") << "0.0.0.0" << 0;
        QTest::newRow("top values") << "255.255.255.255" << 0;
        QTest::newRow("three groups") << "192.168.1" << 1;
        QTest::newRow("empty middle group") << "192.168..10" << 1;
        QTest::newRow("trailing dot") << "192.168.1." << 1;
        // Too few groups, or an empty group as in the row above, give 1 as long as the groups
        // present are themselves acceptable.
        QTest::newRow("one group") << "10" << 1;
        QTest::newRow("only dots") << "..." << 1;
        QTest::newRow("group over 255") << "192.168.1.300" << 2;
        QTest::newRow("256") << "192.168.1.256" << 2;
        QTest::newRow("five groups") << "1.2.3.4.5" << 2;
        QTest::newRow("letters") << "a.b.c.d" << 2;
        QTest::newRow("host name with digit first") << "1host" << 2;
        QTest::newRow("minus sign") << "-1.2.3.4" << 2;
        QTest::newRow("plus sign") << "+1.2.3.4" << 2;
        QTest::newRow("leading blank") << " 1.2.3.4" << 2;
        QTest::newRow("trailing blank") << "1.2.3.4 " << 2;
        QTest::newRow("blank inside group") << "1.2. 3.4" << 2;
        // The group 001 has the value 1, yet its leading zeros alone earn a 2.
        QTest::newRow("leading zero") << "192.168.001.10" << 2;
        QTest::newRow("double zero") << "00.1.2.3" << 2;
        QTest::newRow("hexadecimal") << "0x10.1.2.3" << 2;
        QTest::newRow("long digit run") << "0000000001.1.2.3" << 2;
        // Here 999 calls for 2 and the empty group for 1; the refusal has to win, whichever the
        // check meets first.
        QTest::newRow("bad group before empty one") << "999..1" << 2;
    }

    void verdicts()
    {
        QFETCH(QString, text);
        QFETCH(int, verdict);
        QCOMPARE(ValidateIpAddressText(text), verdict);
    }
};

KDC_GUILESS_TEST_MAIN(TestIpAddressText)
#include "tst_ipaddresstext.moc"

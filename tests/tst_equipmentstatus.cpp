// The status block (registers 6 to 8) decoded into what the panel, the
// measures window and the poller take from it.

#include <QtTest>

#include "equipment/equipmentstatus.h"
#include "testmain.h"

namespace {

// Lists the set flags in one fixed order, so comparing a single list shows both that the expected
// flags are there and that no other is. The rows must name their flags in this same order.
QStringList flagsOf(const EquipmentStatus &s)
{
    QStringList flags;
    if (s.acFault)
        flags << "ac fault";
    if (s.typeBlockChanged)
        flags << "type block";
    if (s.acceptsCommands)
        flags << "commands";
    if (s.vncConnected)
        flags << "vnc";
    if (s.selfConsumptionMeter)
        flags << "self-consumption";
    return flags;
}

} // namespace

class TestEquipmentStatus : public QObject
{
    Q_OBJECT

private slots:
    void decode_data();
    void decode();
};

void TestEquipmentStatus::decode_data()
{
    QTest::addColumn<int>("register6");
    QTest::addColumn<int>("register7");
    QTest::addColumn<int>("register8");
    QTest::addColumn<QStringList>("flags");

    const QStringList none;
    QTest::newRow("all clear") << 0 << 0 << 0 << none;
    QTest::newRow("AC fault, bit 1") << 0x0002 << 0 << 0 << QStringList{"ac fault"};
    QTest::newRow("AC fault, bit 13") << 0x2000 << 0 << 0 << QStringList{"ac fault"};
    // 0xDFFD is 0xFFFF without 0x2002, so each bit but 1 and 13 is set and still no fault may be
    // reported.
    QTest::newRow("other faults of register 6") << 0xDFFD << 0 << 0 << none;
    QTest::newRow("type block, bit 2") << 0 << 0 << 0x0004 << QStringList{"type block"};
    QTest::newRow("commands, bit 6") << 0 << 0 << 0x0040 << QStringList{"commands"};
    QTest::newRow("VNC, bit 7") << 0 << 0 << 0x0080 << QStringList{"vnc"};
    QTest::newRow("self-consumption, bit 8") << 0 << 0 << 0x0100 << QStringList{"self-consumption"};
    // 0xFE3B is 0xFFFF without 0x01C4, the sum of bits 2, 6, 7 and 8 that the rows above test one
    // by one.
    QTest::newRow("other bits of register 8") << 0 << 0 << 0xFE3B << none;
    // Register 7 is only handed on; the flags of one register are never
    // taken from another.
    QTest::newRow("register 7 all set") << 0 << 0xFFFF << 0 << none;
    QTest::newRow("register 8 bits in register 6") << 0x01C4 << 0 << 0 << none;
    QTest::newRow("AC fault bits in register 8") << 0 << 0 << 0x2002 << none;
    QTest::newRow("all set") << 0xFFFF << 0xFFFF << 0xFFFF
                             << QStringList{"ac fault", "type block", "commands", "vnc",
                                            "self-consumption"};
}

void TestEquipmentStatus::decode()
{
    QFETCH(int, register6);
    QFETCH(int, register7);
    QFETCH(int, register8);
    QFETCH(QStringList, flags);

    // Index 0 holds register 6, index 2 register 8. The casts are needed because an int does not
    // narrow to quint16 inside braces.
    const quint16 block[3] = {quint16(register6), quint16(register7), quint16(register8)};
    QCOMPARE(flagsOf(EquipmentStatus::decode(block)), flags);
    // This overload is not given register 7 at all, so equal flags from both calls show that
    // register 7 has no part in them.
    QCOMPARE(flagsOf(EquipmentStatus::decode(quint16(register6), quint16(register8))), flags);
}

KDC_GUILESS_TEST_MAIN(TestEquipmentStatus)
#include "tst_equipmentstatus.moc"

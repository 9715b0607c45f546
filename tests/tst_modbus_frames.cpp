// Modbus requests, stream framing, query-cycle transitions, firmware gates,
// register conversions and the write blocks, without a panel.

#include "testmain.h"

#include <cstring>

#include "equipment/commandwrite.h"
#include "equipment/equipmentsettings.h"
#include "equipment/firmwareversion.h"
#include "equipment/modbusframe.h"
#include "equipment/querycycle.h"
#include "equipment/registerblocks.h"

namespace {

// Turns a spaced dump such as "00 4F" into the two bytes 0x00 0x4F, so the tables can show frames
// byte by byte. fromHex skips characters that are not hex digits instead of failing, so a typing
// slip in a row shows up as a byte mismatch.
QByteArray hex(const char *spaced)
{
    return QByteArray::fromHex(QByteArray(spaced).replace(' ', ""));
}

// Builds the profile an equipment has after its version reply. Version 0 means no version was
// stored, which leaves the old register map in force. The oldModbus argument counts only for an
// IXO; for other equipment the map follows from the version alone.
QueryProfile profileOf(int version, bool ixo = false, bool oldModbus = false)
{
    QueryProfile p;
    p.ixo = ixo;
    p.gates.oldModbus = true;
    if (version)
        p.gates.store(quint16(version));
    // This has to come after store(), which clears the flag from 1.2.3 on. Set earlier, an IXO row
    // asking for the old map with a newer version would lose it.
    if (ixo)
        p.gates.oldModbus = oldModbus;
    return p;
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data fills the table for
// the slot of the same name without the suffix, which then runs once per row, so the two names
// must change together.
class TestModbusFrames : public QObject
{
    Q_OBJECT

private slots:
    void requestBytes_data();
    void requestBytes();
    void expectedSizes_data();
    void expectedSizes();
    void dayPowerInParts();
    void typeBlockWithoutUnits();
    void transitions_data();
    void transitions();
    void framerCutsStream_data();
    void framerCutsStream();
    void storeVersion_data();
    void storeVersion();
    void nominalPower_data();
    void nominalPower();
    void lowByteTextStopsAtNul();
    void commandResult_data();
    void commandResult();
    void clockBlock_data();
    void clockBlock();
    void configBlockMarksMissingWords();
    void fileNameOfKey_data();
    void fileNameOfKey();
};

// Each row is a full Modbus TCP request: transaction id, protocol 0, length of what follows, unit
// FF, function, then address and count or value. "identity" reads 0x20 = 32 registers from 0x4F =
// 79. The version column holds 126 for firmware 1.2.6, and 0 where no version is known yet.
void TestModbusFrames::requestBytes_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("ixo");
    QTest::addColumn<bool>("oldModbus");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("identity") << int(QUERY_IDENT) << 0 << false << true
                              << hex("00 01 00 00 00 06 FF 03 00 4F 00 20");
    QTest::newRow("version") << int(QUERY_VERSION) << 0 << false << true
                             << hex("00 01 00 00 00 06 FF 03 00 80 00 01");
    QTest::newRow("measures old map") << int(QUERY_MEASURES) << 0 << false << true
                                      << hex("00 01 00 00 00 06 FF 03 00 0A 00 1F");
    // The block starts at register 10 whatever the version and only its length grows: 31 registers
    // on the old map, 40 here and 42 from 1.3.0.
    QTest::newRow("measures 1.2.6") << int(QUERY_MEASURES) << 126 << false << false
                                    << hex("00 01 00 00 00 06 FF 03 00 0A 00 28");
    QTest::newRow("measures 1.3.0") << int(QUERY_MEASURES) << 130 << false << false
                                    << hex("00 01 00 00 00 06 FF 03 00 0A 00 2A");
    QTest::newRow("status old map") << int(QUERY_STATUS) << 0 << false << true
                                    << hex("00 01 00 00 00 06 FF 03 00 06 00 02");
    QTest::newRow("status 1.2.3") << int(QUERY_STATUS) << 123 << false << false
                                  << hex("00 01 00 00 00 06 FF 03 00 06 00 03");
    QTest::newRow("config 1.4.9") << int(QUERY_CONFIG) << 149 << false << false
                                  << hex("00 01 00 00 00 06 FF 03 00 8C 00 07");
    QTest::newRow("config 1.5.0") << int(QUERY_CONFIG) << 150 << false << false
                                  << hex("00 01 00 00 00 06 FF 03 00 8C 00 08");
    // Function 06 writes one register. Apply puts 0x32 in register 0x70, and the update trigger
    // further down puts 0x3C in the same register, so only the value tells the two commands apart.
    QTest::newRow("apply") << int(QUERY_APPLY) << 150 << false << false
                           << hex("00 01 00 00 00 06 FF 06 00 70 00 32");
    QTest::newRow("result") << int(QUERY_CMDSTAT) << 150 << false << false
                            << hex("00 01 00 00 00 06 FF 03 00 74 00 01");
    QTest::newRow("day power") << int(QUERY_DAYPOW) << 150 << false << false
                               << hex("00 01 00 00 00 06 FF 03 01 F4 00 CC");
    QTest::newRow("update trigger") << int(QUERY_UPDAV) << 150 << false << false
                                    << hex("00 01 00 00 00 06 FF 06 00 70 00 3C");
    QTest::newRow("type inverter") << int(QUERY_INVTYP) << 150 << false << false
                                   << hex("00 01 00 00 00 06 FF 03 03 20 00 6F");
    // With no version stored, an IXO takes the length of this block from the map flag alone: 0x47
    // = 71 registers on the old map, 0x6F = 111 on the new one.
    QTest::newRow("type IXO old map") << int(QUERY_INVTYP) << 0 << true << true
                                      << hex("00 01 00 00 00 06 FF 03 03 20 00 47");
    QTest::newRow("type IXO new map") << int(QUERY_INVTYP) << 0 << true << false
                                      << hex("00 01 00 00 00 06 FF 03 03 20 00 6F");
    QTest::newRow("alarms 1.2.6") << int(QUERY_ALARMS) << 126 << false << false
                                  << hex("00 01 00 00 00 06 FF 03 03 E8 00 08");
    QTest::newRow("alarms 1.3.3") << int(QUERY_ALARMS) << 133 << false << false
                                  << hex("00 01 00 00 00 06 FF 03 03 E8 00 0A");
    QTest::newRow("self-consumption") << int(QUERY_AUTOC) << 133 << false << false
                                      << hex("00 01 00 00 00 06 FF 03 00 C8 00 03");
    QTest::newRow("tvo alarms") << int(QUERY_TVO_ALARMS) << 0 << false << true
                                << hex("00 01 00 00 00 06 FF 03 00 00 00 04");
    QTest::newRow("tvo measures") << int(QUERY_TVO_MEASURES) << 0 << false << true
                                  << hex("00 01 00 00 00 06 FF 03 00 0B 00 4B");
    QTest::newRow("tvo status") << int(QUERY_TVO_STATUS) << 0 << false << true
                                << hex("00 01 00 00 00 06 FF 03 00 78 00 09");
    QTest::newRow("string box") << int(QUERY_SB) << 0 << false << true
                                << hex("00 01 00 00 00 06 FF 03 00 14 00 08");
    // The length field has to follow the word count. Seven words are 14 data bytes (0E), plus
    // unit, function, address, count and byte count (7 bytes), which makes 21 = 0x15. The eighth
    // word of 1.5.0 raises it to 0x17.
    QTest::newRow("block write 7 words")
        << int(QUERY_SETCFG) << 149 << false << false
        << hex("00 01 00 00 00 15 FF 10 00 8C 00 07 0E 00 00 00 01 00 02 00 03 00 04 00 05 00 06");
    QTest::newRow("block write 8 words")
        << int(QUERY_SETCFG) << 150 << false << false
        << hex("00 01 00 00 00 17 FF 10 00 8C 00 08 10 00 00 00 01 00 02 00 03 00 04 00 05 00 06 00 07");
    // The index is added to the start of the configuration block and also picks the word: 0x8C + 2
    // = 0x8E, carrying config[2], which the test fills with 2.
    QTest::newRow("single write index 2") << int(QUERY_SETCFG1) << 0 << false << true
                                          << hex("00 01 00 00 00 06 FF 06 00 8E 00 02");
}

void TestModbusFrames::requestBytes()
{
    QFETCH(int, state);
    QFETCH(int, version);
    QFETCH(bool, ixo);
    QFETCH(bool, oldModbus);
    QFETCH(QByteArray, bytes);

    const QueryProfile p = profileOf(version, ixo, oldModbus);
    // Guards the table itself: a row whose oldModbus column disagrees with what its version leads
    // to fails here, before the bytes are compared.
    QCOMPARE(p.gates.oldModbus, oldModbus);
    quint16 config[ConfigWriteBlock::Words];
    // Every word holds its own index in wire byte order, so a shifted, repeated or byte-swapped
    // word is visible in the expected frame.
    for (int i = 0; i < ConfigWriteBlock::Words; ++i)
        config[i] = toWireWord(quint16(i));
    ModbusQueryFrame frame;
    // One call serves every state, and each state uses only the arguments it needs. Index 2
    // matters to the single write, and the null pointer stands where the clock words would go. The
    // 1 is the transaction id that opens every expected frame.
    QVERIFY(QueryCycle::buildRequest(state, p, config, 2, nullptr, 1, &frame));
    // Comparing the hex text makes a failure print readable bytes.
    QCOMPARE(frame.toByteArray().toHex(' '), bytes.toHex(' '));
}

// A device that refused the 204-register read is asked the same registers
// in two reads within the Modbus limit (500-624, then 625-703), both sent
// by an inverter's tick; the sizes of the parts differ from each other.
void TestModbusFrames::dayPowerInParts()
{
    QueryProfile p = profileOf(150, false, false);
    p.dayPowInParts = true;
    ModbusQueryFrame frame;
    QVERIFY(QueryCycle::buildRequest(QUERY_DAYPOW, p, nullptr, 0, nullptr, 1, &frame));
    // 0x1F4 is 500 and 0x7D is 125, the most registers one Modbus read may ask for.
    QCOMPARE(frame.toByteArray().toHex(' '), hex("00 01 00 00 00 06 FF 03 01 F4 00 7D").toHex(' '));
    QVERIFY(QueryCycle::buildRequest(QUERY_DAYPOW2, p, nullptr, 0, nullptr, 2, &frame));
    // The second part starts where the first ends, 500 + 125 = 625 = 0x271, and reads the
    // remaining 204 - 125 = 79 = 0x4F registers.
    QCOMPARE(frame.toByteArray().toHex(' '), hex("00 02 00 00 00 06 FF 03 02 71 00 4F").toHex(' '));
    // A read reply is 9 bytes (7 of header, the function and the byte count) plus two per
    // register: 125 registers give 250 bytes and 79 give 158.
    QCOMPARE(QueryCycle::expectedReplySize(QUERY_DAYPOW, p), 9 + 250);
    QCOMPARE(QueryCycle::expectedReplySize(QUERY_DAYPOW2, p), 9 + 158);
    QCOMPARE(QueryCycle::nextState(QUERY_DAYPOW2, p, ReplyFacts()), int(QUERY_MEASURES));
    // The second part has to count as an inverter state like the rest of that cycle, while the tvo
    // and string box states stay outside it.
    QVERIFY(QueryCycle::isInverterState(QUERY_DAYPOW2));
    QVERIFY(QueryCycle::isInverterState(QUERY_AUTOC));
    QVERIFY(!QueryCycle::isInverterState(QUERY_TVO_ALARMS));
    QVERIFY(!QueryCycle::isInverterState(QUERY_SB));
    // Codes 2 and 3 are the Modbus exceptions for an illegal address and an illegal value, which
    // is how a device turns down a read that is too long. Codes 4 (device failure) and 6 (device
    // busy) say nothing about the length and must not switch to the shorter reads.
    QVERIFY(QueryCycle::refusesLongRead(2) && QueryCycle::refusesLongRead(3));
    QVERIFY(!QueryCycle::refusesLongRead(4) && !QueryCycle::refusesLongRead(6));
}

// A device that refused the type block with the probe units (871-910) is
// asked it without them: 800-870, whatever its kind.
void TestModbusFrames::typeBlockWithoutUnits()
{
    for (const bool ixo : {false, true}) {
        // At 1.5.0 with the new map both kinds would normally get the 111-register block, so the
        // 71 registers expected below can only come from invTypShort.
        QueryProfile p = profileOf(150, ixo, false);
        p.invTypShort = true;
        ModbusQueryFrame frame;
        QVERIFY(QueryCycle::buildRequest(QUERY_INVTYP, p, nullptr, 0, nullptr, 1, &frame));
        QCOMPARE(frame.toByteArray().toHex(' '), hex("00 01 00 00 00 06 FF 03 03 20 00 47").toHex(' '));
        // 9 + 2 * 71 = 151. The expected size has to shrink along with the request, or the shorter
        // reply would not match it.
        QCOMPARE(QueryCycle::expectedReplySize(QUERY_INVTYP, p), 151);
        // Leaving out the units does not change the cycle: day power still follows.
        QCOMPARE(QueryCycle::nextState(QUERY_INVTYP, p, ReplyFacts()), int(QUERY_DAYPOW));
    }
}

// Read replies follow 9 + 2 * registers: identity has 32 registers, so 9 + 64 = 73. The sizes have
// to agree with the counts in the request table, so a block that grows needs both tables changed.
void TestModbusFrames::expectedSizes_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("ixo");
    QTest::addColumn<int>("size");

    QTest::newRow("identity") << int(QUERY_IDENT) << 0 << false << 73;
    QTest::newRow("measures old") << int(QUERY_MEASURES) << 0 << false << 71;
    QTest::newRow("measures 1.2.3") << int(QUERY_MEASURES) << 123 << false << 89;
    QTest::newRow("measures 1.3.0") << int(QUERY_MEASURES) << 130 << false << 93;
    QTest::newRow("status old") << int(QUERY_STATUS) << 0 << false << 13;
    QTest::newRow("status new") << int(QUERY_STATUS) << 123 << false << 15;
    QTest::newRow("config 7") << int(QUERY_CONFIG) << 149 << false << 23;
    QTest::newRow("config 8") << int(QUERY_CONFIG) << 150 << false << 25;
    QTest::newRow("day power") << int(QUERY_DAYPOW) << 150 << false << 417;
    QTest::newRow("type inverter") << int(QUERY_INVTYP) << 150 << false << 231;
    QTest::newRow("type IXO") << int(QUERY_INVTYP) << 150 << true << 231;
    QTest::newRow("alarms 8") << int(QUERY_ALARMS) << 126 << false << 25;
    QTest::newRow("alarms 10") << int(QUERY_ALARMS) << 133 << false << 29;
    // The reply to a write carries no data, only the 7 header bytes, the function, the address and
    // the count or value: 12 bytes however many words were sent.
    QTest::newRow("writes") << int(QUERY_SETCFG) << 150 << false << 12;
    QTest::newRow("clock") << int(QUERY_CLOCK) << 150 << false << 12;
    QTest::newRow("tvo measures") << int(QUERY_TVO_MEASURES) << 0 << false << 159;
    QTest::newRow("tvo status") << int(QUERY_TVO_STATUS) << 0 << false << 27;
    QTest::newRow("string box") << int(QUERY_SB) << 0 << false << 25;
    // A state that does not exist expects 0 bytes.
    QTest::newRow("unknown") << 42 << 0 << false << 0;
}

void TestModbusFrames::expectedSizes()
{
    QFETCH(int, state);
    QFETCH(int, version);
    QFETCH(bool, ixo);
    QFETCH(int, size);
    QCOMPARE(QueryCycle::expectedReplySize(state, profileOf(version, ixo, false)), size);
}

// The facts that steer a transition are the version, the kind, whether the nominal power is known,
// two bits of status register 8 and the index of a single write. The rows come in pairs on either
// side of a condition, such as 1.2.5 and 1.2.6 after the status.
void TestModbusFrames::transitions_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("ixo");
    QTest::addColumn<bool>("nominalKnown");
    QTest::addColumn<int>("register8");
    QTest::addColumn<int>("configIndex");
    QTest::addColumn<int>("next");

    // The identity is asked again until it yields a nominal power; the cycle does not move on
    // without it.
    QTest::newRow("identity without power") << int(QUERY_IDENT) << 0 << false << false << 0 << 0 << int(QUERY_IDENT);
    QTest::newRow("identity with power") << int(QUERY_IDENT) << 0 << false << true << 0 << 0 << int(QUERY_VERSION);
    QTest::newRow("version old map") << int(QUERY_VERSION) << 120 << false << true << 0 << 0 << int(QUERY_MEASURES);
    QTest::newRow("version new map") << int(QUERY_VERSION) << 123 << false << true << 0 << 0 << int(QUERY_INVTYP);
    // An IXO goes on to the type block even with no version stored and on the old map, where other
    // equipment goes straight to the measures.
    QTest::newRow("version IXO") << int(QUERY_VERSION) << 0 << true << true << 0 << 0 << int(QUERY_INVTYP);
    QTest::newRow("measures plain") << int(QUERY_MEASURES) << 133 << false << true << 0 << 0 << int(QUERY_STATUS);
    // Bit 0x100 of register 8 sends the cycle through the self-consumption block, but only if the
    // firmware has it: from 1.3.3 in general and from 1.0.0 on an IXO. Below that the bit is
    // ignored and the status comes next.
    QTest::newRow("measures meter 1.3.3") << int(QUERY_MEASURES) << 133 << false << true << 0x100 << 0 << int(QUERY_AUTOC);
    QTest::newRow("measures meter 1.3.0") << int(QUERY_MEASURES) << 130 << false << true << 0x100 << 0 << int(QUERY_STATUS);
    QTest::newRow("measures meter IXO 1.0.0") << int(QUERY_MEASURES) << 100 << true << true << 0x100 << 0 << int(QUERY_AUTOC);
    QTest::newRow("measures meter IXO 0.9.9") << int(QUERY_MEASURES) << 99 << true << true << 0x100 << 0 << int(QUERY_STATUS);
    // Bit 0x4 asks for the type block again, and it wins over the alarms that 1.2.6 would
    // otherwise read at this point.
    QTest::newRow("status type again") << int(QUERY_STATUS) << 126 << false << true << 0x4 << 0 << int(QUERY_INVTYP);
    QTest::newRow("status 1.2.6") << int(QUERY_STATUS) << 126 << false << true << 0 << 0 << int(QUERY_ALARMS);
    QTest::newRow("status 1.2.5") << int(QUERY_STATUS) << 125 << false << true << 0 << 0 << int(QUERY_MEASURES);
    QTest::newRow("config") << int(QUERY_CONFIG) << 150 << false << true << 0 << 0 << int(QUERY_MEASURES);
    QTest::newRow("block write") << int(QUERY_SETCFG) << 150 << false << true << 0 << 0 << int(QUERY_APPLY);
    QTest::newRow("apply") << int(QUERY_APPLY) << 150 << false << true << 0 << 0 << int(QUERY_CMDSTAT);
    QTest::newRow("result") << int(QUERY_CMDSTAT) << 150 << false << true << 0 << 0 << int(QUERY_MEASURES);
    // Single writes repeat over indexes 0 to 6, one request per word, and only after the seventh
    // does apply follow. Applying sooner would act on a block only partly written.
    QTest::newRow("single write 0") << int(QUERY_SETCFG1) << 0 << false << true << 0 << 0 << int(QUERY_SETCFG1);
    QTest::newRow("single write 5") << int(QUERY_SETCFG1) << 0 << false << true << 0 << 5 << int(QUERY_SETCFG1);
    QTest::newRow("single write 6") << int(QUERY_SETCFG1) << 0 << false << true << 0 << 6 << int(QUERY_APPLY);
    QTest::newRow("day power") << int(QUERY_DAYPOW) << 150 << false << true << 0 << 0 << int(QUERY_MEASURES);
    QTest::newRow("update trigger") << int(QUERY_UPDAV) << 150 << false << true << 0 << 0 << int(QUERY_MEASURES);
    QTest::newRow("type") << int(QUERY_INVTYP) << 150 << false << true << 0 << 0 << int(QUERY_DAYPOW);
    QTest::newRow("alarms") << int(QUERY_ALARMS) << 150 << false << true << 0 << 0 << int(QUERY_MEASURES);
    QTest::newRow("self-consumption") << int(QUERY_AUTOC) << 150 << false << true << 0 << 0 << int(QUERY_STATUS);
    // The three tvo states form a closed ring of their own, and the string box state simply
    // repeats itself.
    QTest::newRow("tvo 16") << int(QUERY_TVO_ALARMS) << 0 << false << true << 0 << 0 << int(QUERY_TVO_MEASURES);
    QTest::newRow("tvo 17") << int(QUERY_TVO_MEASURES) << 0 << false << true << 0 << 0 << int(QUERY_TVO_STATUS);
    QTest::newRow("tvo 18") << int(QUERY_TVO_STATUS) << 0 << false << true << 0 << 0 << int(QUERY_TVO_ALARMS);
    QTest::newRow("string box") << int(QUERY_SB) << 0 << false << true << 0 << 0 << int(QUERY_SB);
}

void TestModbusFrames::transitions()
{
    QFETCH(int, state);
    QFETCH(int, version);
    QFETCH(bool, ixo);
    QFETCH(bool, nominalKnown);
    QFETCH(int, register8);
    QFETCH(int, configIndex);
    QFETCH(int, next);

    // The map argument matters only for the IXO rows, all of which have versions below 123 and so
    // run on the old map.
    QueryProfile p = profileOf(version, ixo, version < 123);
    ReplyFacts f;
    f.nominalPowerKnown = nominalKnown;
    f.statusRegister8 = quint16(register8);
    f.configIndex = configIndex;
    QCOMPARE(QueryCycle::nextState(state, p, f), next);
}

// Frame a is 11 bytes: the length field 5 counts unit, function, byte count and two data bytes,
// after the 6 bytes up to and including that field. Frame b is an exception reply, function 03
// with its high bit set and then code 2, 9 bytes in all.
void TestModbusFrames::framerCutsStream_data()
{
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<QList<QByteArray>>("frames");
    QTest::addColumn<bool>("garbled");

    const QByteArray a = hex("00 01 00 00 00 05 FF 03 02 00 7B");
    const QByteArray b = hex("00 02 00 00 00 03 FF 83 02");
    QTest::newRow("whole") << QList<QByteArray>{a} << QList<QByteArray>{a} << false;
    // Three bytes end before the length field, so the framer has to wait without yet knowing the
    // size of the frame.
    QTest::newRow("split in header") << QList<QByteArray>{a.left(3), a.mid(3)} << QList<QByteArray>{a} << false;
    QTest::newRow("split in data") << QList<QByteArray>{a.left(9), a.mid(9)} << QList<QByteArray>{a} << false;
    QTest::newRow("two at once") << QList<QByteArray>{a + b} << QList<QByteArray>{a, b} << false;
    QTest::newRow("one and a half") << QList<QByteArray>{a + b.left(4), b.mid(4)}
                                    << QList<QByteArray>{a, b} << false;
    // The protocol field must be 0 in Modbus TCP. Any other value means the stream is out of step,
    // so no frame is cut and the stream is marked garbled.
    QTest::newRow("bad protocol") << QList<QByteArray>{hex("00 01 12 34 00 05 FF 03 02 00 7B")}
                                  << QList<QByteArray>{} << true;
    QTest::newRow("length too big") << QList<QByteArray>{hex("00 01 00 00 04 00 FF 03")}
                                    << QList<QByteArray>{} << true;
    QTest::newRow("length zero") << QList<QByteArray>{hex("00 01 00 00 00 00 FF 03")}
                                 << QList<QByteArray>{} << true;
    QTest::newRow("more than a buffer") << QList<QByteArray>{QByteArray(1500, '\0')}
                                        << QList<QByteArray>{} << true;
    // Four day-power replies (417 bytes each), the first 1200 bytes handed
    // over in one piece that overflows the buffer: nothing may come out as a
    // frame stitched from the front of the third reply and the bytes after.
    QByteArray big = hex("00 07 00 00 01 9B FF 03 98");
    // The length 0x19B = 411 covers 3 bytes of unit, function and byte count plus these 408, so
    // each reply is 6 + 411 = 417 bytes.
    big.append(QByteArray(408, '\x11'));
    const QByteArray four = big + big + big + big;
    // The first 1200 bytes hold two whole replies (834 bytes) and 366 bytes of the third. Even the
    // whole ones are dropped, and so is the fourth, which arrives complete in the second piece
    // behind the tail of the third.
    QTest::newRow("overflow then the rest") << QList<QByteArray>{four.left(1200), four.mid(1200)}
                                            << QList<QByteArray>{} << true;
}

void TestModbusFrames::framerCutsStream()
{
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QList<QByteArray>, frames);
    QFETCH(bool, garbled);

    MbapStreamFramer framer;
    QList<QByteArray> got;
    for (const QByteArray &r : reads) {
        framer.append(r.constData(), r.size());
        QByteArray f;
        // One read can complete several frames, so the framer is drained before the next append.
        while (framer.takeFrame(&f))
            got << f;
    }
    QCOMPARE(got, frames);
    QCOMPARE(framer.takeGarbled(), garbled);
    // Whatever the input, the bytes left waiting must stay within the buffer limit.
    QVERIFY(framer.pending() <= MbapStreamFramer::MaxBuffered);
}

void TestModbusFrames::storeVersion_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("startOld");
    QTest::addColumn<bool>("oldModbus");
    QTest::addColumn<bool>("upTo123");
    QTest::addColumn<bool>("from126");
    QTest::addColumn<bool>("from130");
    QTest::addColumn<bool>("from133");
    QTest::addColumn<bool>("from150");
    QTest::addColumn<QString>("text");

    // startOld false stands for an IXO equipment whose type text is not "1.0.0".
    QTest::newRow("1.2.0") << 120 << true << true << true << false << false << false << false << "1.2.0";
    // Storing a version can clear the old-map flag but not set it: 1.2.0 belongs to the old map,
    // yet the flag stays false here.
    QTest::newRow("1.2.0 IXO new map") << 120 << false << false << true << false << false << false << false << "1.2.0";
    // 1.2.3 is the boundary where both hold: the old map has ended, while upTo123 still includes
    // the version itself.
    QTest::newRow("1.2.3") << 123 << true << false << true << false << false << false << false << "1.2.3";
    QTest::newRow("1.2.6") << 126 << true << false << false << true << false << false << false << "1.2.6";
    QTest::newRow("1.3.0") << 130 << true << false << false << true << true << false << false << "1.3.0";
    QTest::newRow("1.3.3") << 133 << true << false << false << true << true << true << false << "1.3.3";
    QTest::newRow("1.5.0") << 150 << true << false << false << true << true << true << true << "1.5.0";
    // 0x8001 is 32769, which splits into 327, 6 and 9. Taken as a signed number it would be
    // negative and fail every "from" gate.
    QTest::newRow("high bit set is unsigned") << 0x8001 << true << false << false << true << true << true << true
                                              << "327.6.9";
}

void TestModbusFrames::storeVersion()
{
    QFETCH(int, version);
    QFETCH(bool, startOld);
    QFETCH(bool, oldModbus);
    QFETCH(bool, upTo123);
    QFETCH(bool, from126);
    QFETCH(bool, from130);
    QFETCH(bool, from133);
    QFETCH(bool, from150);
    QFETCH(QString, text);

    FirmwareGates g;
    g.oldModbus = startOld;
    g.store(quint16(version));
    QCOMPARE(g.oldModbus, oldModbus);
    QCOMPARE(g.upTo123, upTo123);
    QCOMPARE(g.from126, from126);
    QCOMPARE(g.from130(), from130);
    QCOMPARE(g.from133, from133);
    QCOMPARE(g.from150, from150);
    QCOMPARE(g.text, text);

    // The capabilities are never taken back by an older version reply.
    g.store(120);
    QCOMPARE(g.from126, from126);
    QCOMPARE(g.from150, from150);
    // Unlike the capabilities, upTo123 follows the latest reply, so after 1.5.0 and then 1.2.0 it
    // is true together with from150. Code that reads the gates cannot treat the two as opposites.
    QVERIFY(g.upTo123);
}

// The power arrives as six text characters. Leading blanks and a plus sign are skipped, reading
// ends at the first character that is not a digit, and text without digits gives 0.
void TestModbusFrames::nominalPower_data()
{
    QTest::addColumn<QByteArray>("chars");
    QTest::addColumn<double>("watts");

    QTest::newRow("003000") << QByteArray("003000") << 3000.0;
    QTest::newRow("250000") << QByteArray("250000") << 250000.0;
    QTest::newRow("blanks") << QByteArray("      ") << 0.0;
    QTest::newRow("leading blanks") << QByteArray("  5000") << 5000.0;
    QTest::newRow("sign") << QByteArray("+12000") << 12000.0;
    // The zeros after "kW" are not joined to the 12, so the result is 12 and not 1200.
    QTest::newRow("stops at other") << QByteArray("12kW00") << 12.0;
    QTest::newRow("no digits") << QByteArray("abcdef") << 0.0;
    // Only six characters belong to the power: what follows is ignored.
    QTest::newRow("digits after six") << QByteArray("0030009999") << 3000.0;
}

void TestModbusFrames::nominalPower()
{
    QFETCH(QByteArray, chars);
    QFETCH(double, watts);
    QCOMPARE(RegisterBlocks::CalcNominalPower(reinterpret_cast<const quint8 *>(chars.constData())),
             watts);
}

// Each register carries one character in its low byte. The high byte is filled with 0x41, the
// letter A, so a conversion that read the wrong half would show it in the text.
void TestModbusFrames::lowByteTextStopsAtNul()
{
    quint16 regs[16];
    const char *name = "Irradiance";
    for (int i = 0; i < 16; ++i)
        regs[i] = quint16(0x4100 | (i < 10 ? quint8(name[i]) : 0));
    regs[12] = 'X'; // after the NUL: not part of the name
    // Sixteen registers need 17 bytes of room, one for the closing NUL.
    char out[17];
    // Filling with Z first makes a terminator that was not written visible in the checks below.
    std::memset(out, 'Z', sizeof out);
    RegisterBlocks::lowByteText(regs, 16, out);
    QCOMPARE(QByteArray(out), QByteArray("Irradiance"));
    QCOMPARE(out[16], '\0');
}

// The low byte repeats the command value 0x32 that apply writes, and the high byte gives the
// outcome: 0x0F32 is outcome 0x0F, status 2. With any other low byte the register does not answer
// this command, and the result is -1.
void TestModbusFrames::commandResult_data()
{
    QTest::addColumn<int>("reg");
    QTest::addColumn<int>("status");
    QTest::newRow("working") << 0x0032 << 6;
    QTest::newRow("error") << 0x0132 << 1;
    QTest::newRow("not managed") << 0x0232 << 5;
    QTest::newRow("forced") << 0x0432 << 7;
    QTest::newRow("ok") << 0x0F32 << 2;
    QTest::newRow("local") << 0x8032 << 4;
    QTest::newRow("other low byte") << 0x0033 << -1;
    QTest::newRow("zero") << 0x0000 << -1;
}

void TestModbusFrames::commandResult()
{
    QFETCH(int, reg);
    QFETCH(int, status);
    QCOMPARE(commandStatusFromResult(quint16(reg)), status);
}

// The block is six words from register 0xA0: years since 2000, month, day, hour, minute, second.
// For 2024 the first word is 24 = 0x18.
void TestModbusFrames::clockBlock_data()
{
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QByteArray>("frame");

    QTest::newRow("afternoon") << QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)) << true
                               << hex("00 01 00 00 00 13 FF 10 00 A0 00 06 0C 00 18 00 03 00 05 00 0E 00 07 00 09");
    // The 999 milliseconds are cut off, not rounded: rounding up would carry into the next year.
    QTest::newRow("last instant of the year")
        << QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59, 999)) << true
        << hex("00 01 00 00 00 13 FF 10 00 A0 00 06 0C 00 18 00 0C 00 1F 00 17 00 3B 00 3B");
    // The year is sent as an offset from 2000, so 1999 would give -1 and 2256, in the next row,
    // would give 256. Both are refused.
    QTest::newRow("year 1999 refused") << QDateTime(QDate(1999, 6, 1), QTime(1, 2, 3)) << false
                                       << QByteArray();
    QTest::newRow("year 2256 refused") << QDateTime(QDate(2256, 6, 1), QTime(1, 2, 3)) << false
                                       << QByteArray();
}

void TestModbusFrames::clockBlock()
{
    QFETCH(QDateTime, when);
    QFETCH(bool, accepted);
    QFETCH(QByteArray, frame);

    ClockBlock block;
    QCOMPARE(block.set(when), accepted);
    // A refused time leaves nothing to send, so there is no frame to compare.
    if (!accepted)
        return;
    ModbusQueryFrame f;
    QVERIFY(QueryCycle::buildRequest(QUERY_CLOCK, profileOf(150), nullptr, 0, block.words, 1, &f));
    QCOMPARE(f.toByteArray().toHex(' '), frame.toHex(' '));
}

void TestModbusFrames::configBlockMarksMissingWords()
{
    ConfigWriteBlock block;
    quint16 eight[8];
    for (int i = 0; i < 8; ++i)
        eight[i] = toWireWord(quint16(0x100 + i));
    block.fill(eight, 8);
    QCOMPARE(fromWireWord(block.words[7]), quint16(0x107));

    // A seven-word block after an eight-word one: the eighth word is
    // "not sent", not what the earlier block left.
    block.fill(eight, 7);
    // Compared without fromWireWord, since 0xFFFF reads the same in either byte order.
    QCOMPARE(block.words[7], quint16(0xFFFF));
    QCOMPARE(fromWireWord(block.words[6]), quint16(0x106));
}

// Only characters that could harm a file name are replaced, by a percent sign and their hex code.
// Accented letters, blanks and inner dots stay, so names remain readable.
void TestModbusFrames::fileNameOfKey_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("name");

    QTest::newRow("dotted address") << "192.168.1.20-502-LOCAL" << "192.168.1.20-502-LOCAL";
    QTest::newRow("dns name") << "inv-a.example.org-502-North field" << "inv-a.example.org-502-North field";
    QTest::newRow("non-ASCII plant") << QString::fromUtf8("10.0.0.1-502-Città") << QString::fromUtf8("10.0.0.1-502-Città");
    QTest::newRow("slash") << "10.0.0.1-502-../../etc" << "10.0.0.1-502-..%2F..%2Fetc";
    QTest::newRow("backslash") << "a\\b-502-P" << "a%5Cb-502-P";
    // Only the first dot is replaced. That is enough to keep the name from being hidden or from
    // meaning a parent directory.
    QTest::newRow("leading dots") << "..-502-P" << "%2E.-502-P";
    QTest::newRow("control") << QString("a\nb-502-P") << "a%0Ab-502-P";
    // The percent sign has to be replaced too. Otherwise the key "a%2F-502-P" would get the same
    // file name as "a/-502-P", and two equipments would share one file.
    QTest::newRow("percent") << "a%2F-502-P" << "a%252F-502-P";
}

void TestModbusFrames::fileNameOfKey()
{
    QFETCH(QString, key);
    QFETCH(QString, name);
    const QString got = equipmentFileName(key);
    QCOMPARE(got, name);
    // These three checks do not depend on the name column, so a row added with a wrong expected
    // name still cannot let a path separator or a leading dot through.
    QVERIFY(!got.contains(QLatin1Char('/')));
    QVERIFY(!got.contains(QLatin1Char('\\')));
    QVERIFY(!got.startsWith(QLatin1Char('.')));
}

// The class with Q_OBJECT is defined in this source file and not in a header, so the moc output
// has to be included after it; without that the program would not link.
KDC_GUILESS_TEST_MAIN(TestModbusFrames)
#include "tst_modbus_frames.moc"

// The discovery request bytes and which datagrams count as replies.

#include <QtEndian>

#include "discoveryreply.h"
#include "plant/discovery.h"
#include "testmain.h"

namespace {

// Type 2 is the default because it is accepted and sets neither the string box nor the
// transformerless mark, so a row names a type only when the type is what it tests.
QByteArray makeReply(const QByteArray &version, const QByteArray &address, const QByteArray &name,
                     quint8 type = 2)
{
    return makeDiscoveryReply(version, address, name, type);
}

// Used both as the address inside the datagram and as the sender, since a reply counts only when
// the two agree.
const QByteArray Addr = "10.77.0.2";

} // namespace

// The request test compares whole byte strings for the two request types. The reply test runs a
// table in which one good datagram is followed by variants that mostly differ from it in one
// respect, so a refusal points to a single rule. The expected texts also fix how accepted names
// and versions are tidied before use.
class TestDiscoveryFrames : public QObject
{
    Q_OBJECT

private slots:
    void requestBytes_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("bytes");
        // The two type bytes differ between the rows; these 20 bytes are common to both and bring
        // the request to 22.
        const QByteArray tail = QByteArray::fromHex("010000000100" "1600000000000000" "2a2a30313030");
        QTest::newRow("equipment") << int(DiscoveryRequest::EquipmentType) << QByteArray::fromHex("1000") + tail;
        QTest::newRow("network board") << int(DiscoveryRequest::BoardType) << QByteArray::fromHex("1100") + tail;
    }

    void requestBytes()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, bytes);
        const QByteArray request = DiscoveryRequest::build(quint16(type));
        QCOMPARE(request.size(), 22);
        QCOMPARE(request.toHex(), bytes.toHex());
    }

    void replyAcceptance_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("stringBox");
        QTest::addColumn<bool>("transformerless");

        const QByteArray good = makeReply("1.3.4", Addr, "Roof");
        QTest::newRow("inverter") << good << QString(Addr) << true << "1.3.4" << "Roof" << false << false;
        // The good datagram is 264 bytes long. One byte less and one byte more are both refused,
        // so the length must match exactly.
        QTest::newRow("263 bytes") << good.left(263) << QString(Addr) << false << "" << "" << false << false;
        QTest::newRow("265 bytes") << good + '\0' << QString(Addr) << false << "" << "" << false << false;
        QTest::newRow("empty datagram") << QByteArray() << QString(Addr) << false << "" << "" << false << false;

        // The copy shares its bytes with good until data() detaches it, so good stays intact. Each
        // case starts from a new copy to keep a single field wrong.
        QByteArray bad = good;
        qToLittleEndian<quint32>(247, bad.data() + 8);
        QTest::newRow("length field 247") << bad << QString(Addr) << false << "" << "" << false << false;
        bad = good;
        qToLittleEndian<quint16>(1, bad.data() + 12);
        QTest::newRow("field at 12 not 0") << bad << QString(Addr) << false << "" << "" << false << false;
        bad = good;
        qToLittleEndian<quint16>(2, bad.data() + 14);
        QTest::newRow("field at 14 not 1") << bad << QString(Addr) << false << "" << "" << false << false;
        bad = good;
        // The right number in the wrong byte order: 248 is stored as 00 00 00 F8, which reads as
        // 4160749568 in little endian.
        qToBigEndian<quint32>(248, bad.data() + 8);
        QTest::newRow("length field big endian") << bad << QString(Addr) << false << "" << "" << false << false;

        QTest::newRow("type 4") << makeReply("1.3.4", Addr, "Roof", 4) << QString(Addr) << false << "" << ""
                                << false << false;
        // Types 1 and 4 lie just outside the accepted pair, 2 and 3.
        QTest::newRow("type 1") << makeReply("1.3.4", Addr, "Roof", 1) << QString(Addr) << false << "" << ""
                                << false << false;
        QTest::newRow("type 3 is transformerless")
            << makeReply("1.3.4", Addr, "Roof", 3) << QString(Addr) << true << "1.3.4" << "Roof" << false << true;
        QTest::newRow("SB_ is a string box")
            << makeReply("SB_1.0.3", Addr, "Strings") << QString(Addr) << true << "SB_1.0.3" << "Strings" << true
            << false;
        // The prefix test is case-sensitive; the reply is still accepted, just not as a string
        // box.
        QTest::newRow("sb_ lower case is not")
            << makeReply("sb_1.0.3", Addr, "Strings") << QString(Addr) << true << "sb_1.0.3" << "Strings" << false
            << false;

        QTest::newRow("address of three groups")
            << makeReply("1.3.4", "10.77.0", "Roof") << "10.77.0.0" << false << "" << "" << false << false;
        QTest::newRow("address with a letter")
            << makeReply("1.3.4", "10.77.0.x", "Roof") << QString(Addr) << false << "" << "" << false << false;
        // Numerically this equals the sender; it is the spelling that is refused.
        QTest::newRow("address with leading zero")
            << makeReply("1.3.4", "10.77.0.02", "Roof") << QString(Addr) << false << "" << "" << false << false;
        QTest::newRow("address as a path")
            << makeReply("1.3.4", "../../etc", "Roof") << QString(Addr) << false << "" << "" << false << false;
        QTest::newRow("empty address") << makeReply("1.3.4", "", "Roof") << QString(Addr) << false << "" << ""
                                       << false << false;
        QByteArray unterminated = makeReply("1.3.4", "10.77.0.2", "Roof");
        // 9 + 11 = 20 bytes replace 20, so the datagram keeps its length and the refusal comes
        // from the address field having no terminating zero.
        unterminated.replace(120, 20, QByteArray("10.77.0.2") + QByteArray(11, '7'));
        QTest::newRow("unterminated address") << unterminated << QString(Addr) << false << "" << "" << false
                                              << false;

        QTest::newRow("empty name") << makeReply("1.3.4", Addr, "") << QString(Addr) << true << "1.3.4" << "????"
                                    << false << false;
        // Comma and tab are dropped, not replaced by a space, so the parts of the name run
        // together.
        QTest::newRow("name with separators")
            << makeReply("1.3.4", Addr, "Roof,East\tA") << QString(Addr) << true << "1.3.4" << "RoofEastA" << false
            << false;
        // The placeholder is chosen after the separators are dropped, so a name that ends up empty
        // is treated like one sent empty.
        QTest::newRow("name of separators only")
            << makeReply("1.3.4", Addr, ",,,") << QString(Addr) << true << "1.3.4" << "????" << false << false;
        // Unlike the address, a name may fill its 20 bytes without a terminator; reading stops at
        // the end of the field.
        QTest::newRow("unterminated name is cut at its field")
            << makeReply("1.3.4", Addr, QByteArray(20, 'N')) << QString(Addr) << true << "1.3.4"
            << QString(20, 'N') << false << false;
        QTest::newRow("empty version") << makeReply("", Addr, "Roof") << QString(Addr) << true << "---" << "Roof"
                                       << false << false;
        QTest::newRow("version with comma")
            << makeReply("1.3,4", Addr, "Roof") << QString(Addr) << true << "1.34" << "Roof" << false << false;

        QTest::newRow("factory address from itself")
            << makeReply("1.3.4", "192.168.1.100", "New") << "192.168.1.100" << true << "1.3.4" << "New" << false
            << false;
        QTest::newRow("sender differs from address")
            << good << "10.77.0.1" << false << "" << "" << false << false;
        // An IPv6 socket can report an IPv4 sender in this mapped form; it must still match the
        // plain address in the datagram.
        QTest::newRow("sender as mapped address")
            << good << "::ffff:10.77.0.2" << true << "1.3.4" << "Roof" << false << false;
    }

    void replyAcceptance()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(QString, sender);
        QFETCH(bool, accepted);

        DiscoveryReply reply;
        // A marker value, to show below that a refused datagram leaves the caller's reply as it
        // was.
        reply.name = QStringLiteral("untouched");
        QCOMPARE(DiscoveryReply::accept(datagram, QHostAddress(sender), &reply), accepted);
        if (!accepted) {
            QCOMPARE(reply.name, QStringLiteral("untouched"));
            return;
        }
        QFETCH(QString, version);
        QFETCH(QString, name);
        QFETCH(bool, stringBox);
        QFETCH(bool, transformerless);
        // The reply holds the plain dotted address, so the mapped prefix is cut from the sender's
        // text before comparing.
        QCOMPARE(reply.address, QHostAddress(sender).toString().remove(QStringLiteral("::ffff:")));
        QCOMPARE(reply.version, version);
        QCOMPARE(reply.name, name);
        QCOMPARE(reply.isStringBox(), stringBox);
        QCOMPARE(reply.isTransformerless(), transformerless);
    }
};

KDC_GUILESS_TEST_MAIN(TestDiscoveryFrames)
#include "tst_discoveryframes.moc"

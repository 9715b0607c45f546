// The link's TCP socket: one connection attempt per connectToHost whatever
// the peer does at accept, the outcomes reported as QTcpSocket reports
// them, and a connected socket that carries bytes both ways.

#include "testmain.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

#include "droppinglistener.h"
#include "equipment/linksocket.h"

// QFETCH and addColumn carry values in a QVariant, which needs the enum registered as a metatype.
// The macro must stand at global scope, ahead of the first use of the type.
Q_DECLARE_METATYPE(DroppingListener::Mode)

class TestLinkSocket : public QObject
{
    Q_OBJECT

private slots:
    void droppedAtAccept_data();
    void droppedAtAccept();
    void connectsAndCarriesBytes_data();
    void connectsAndCarriesBytes();
    void closedWhileConnecting();
};

void TestLinkSocket::droppedAtAccept_data()
{
    QTest::addColumn<DroppingListener::Mode>("mode");
    QTest::addColumn<bool>("connects");       // connected() before the loss
    QTest::addColumn<int>("error");           // QAbstractSocket::SocketError
    QTest::newRow("refused") << DroppingListener::Refuse << false << int(QAbstractSocket::ConnectionRefusedError);
    // The false in the connects column is only a placeholder here, because the test replaces it
    // with what was observed.
    QTest::newRow("reset at accept") << DroppingListener::Reset << false
                                     << int(QAbstractSocket::RemoteHostClosedError);
    // The peer accepts before it closes, so connected() must come first and the loss is reported
    // afterwards.
    QTest::newRow("closed at accept") << DroppingListener::Close << true
                                      << int(QAbstractSocket::RemoteHostClosedError);
}

void TestLinkSocket::droppedAtAccept()
{
    QFETCH(DroppingListener::Mode, mode);
    QFETCH(bool, connects);
    QFETCH(int, error);
    DroppingListener device(mode);
    QVERIFY(device.port);
    LinkSocket s;
    // Both spies are in place before connectToHost, so a signal sent during that call is recorded
    // too.
    QSignalSpy connected(&s, &QTcpSocket::connected);
    QSignalSpy failed(&s, &QTcpSocket::errorOccurred);
    s.connectToHost(QStringLiteral("127.0.0.1"), device.port);
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 5000);
    // A reset at accept may also come after the connection was taken.
    if (mode == DroppingListener::Reset)
        connects = !connected.isEmpty();
    // The error has arrived by now, so connected() has either been sent before it or must not have
    // been sent at all.
    QCOMPARE(connected.size(), connects ? 1 : 0);
    QCOMPARE(failed.first().first().value<QAbstractSocket::SocketError>(), QAbstractSocket::SocketError(error));
    QCOMPARE(s.state(), QAbstractSocket::UnconnectedState);
    QVERIFY(!s.errorString().isEmpty());
    // One attempt: nothing more reaches the device.
    QTest::qWait(300);
    // The 300 ms above give a hidden second attempt time to show. A refused connection is never
    // accepted, hence 0; in the other modes exactly one accept is allowed.
    QCOMPARE(device.accepts.size(), mode == DroppingListener::Refuse ? 0 : 1);
    QCOMPARE(failed.size(), 1);
}

void TestLinkSocket::connectsAndCarriesBytes_data()
{
    QTest::addColumn<QString>("host");
    // A literal address needs no lookup, while the name goes through one first, so the two rows
    // take different routes to the connection.
    QTest::newRow("address") << "127.0.0.1";
    QTest::newRow("name looked up") << "localhost";
}

void TestLinkSocket::connectsAndCarriesBytes()
{
    QFETCH(QString, host);
    QTcpServer server;
    // No port is given, so the system picks a free one, and serverPort() tells the client which.
    QVERIFY(server.listen(QHostAddress::LocalHost));
    LinkSocket s;
    s.setLocalAddressForConnect(QHostAddress::LocalHost);
    QSignalSpy bound(&s, &LinkSocket::localBound);
    QSignalSpy connected(&s, &QTcpSocket::connected);
    QSignalSpy failed(&s, &QTcpSocket::errorOccurred);
    s.connectToHost(host, server.serverPort());
    // The peer name must already be readable while the attempt is under way, and is checked again
    // once connected.
    QCOMPARE(s.peerName(), host);
    QTRY_COMPARE_WITH_TIMEOUT(connected.size(), 1, 5000);
    QCOMPARE(s.state(), QAbstractSocket::ConnectedState);
    QCOMPARE(s.peerName(), host);
    QCOMPARE(s.peerPort(), server.serverPort());
    QCOMPARE(s.localAddress(), QHostAddress(QHostAddress::LocalHost));
    // localBound may be sent more than once; its last value must report success.
    QVERIFY(!bound.isEmpty() && bound.last().first().toBool());
    // The client can be connected before the server's event loop has taken the connection, so the
    // server side needs its own wait.
    QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections(), 2000);
    QTcpSocket *peer = server.nextPendingConnection();
    QVERIFY(peer);

    // TCP may deliver the bytes in pieces, and the macro evaluates its expression repeatedly.
    // Appending to these buffers keeps what earlier rounds have read.
    QByteArray there, back;
    s.write("ping");
    QTRY_COMPARE_WITH_TIMEOUT(there += peer->readAll(), QByteArray("ping"), 2000);
    peer->write("pong");
    QTRY_COMPARE_WITH_TIMEOUT(back += s.readAll(), QByteArray("pong"), 2000);

    QSignalSpy gone(&s, &QTcpSocket::disconnected);
    peer->close();
    QTRY_COMPARE_WITH_TIMEOUT(gone.size(), 1, 2000);
    // An orderly close by the peer is reported as an error as well as a disconnection, and the
    // error must come just once.
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.first().first().value<QAbstractSocket::SocketError>(), QAbstractSocket::RemoteHostClosedError);
}

void TestLinkSocket::closedWhileConnecting()
{
    // Closed while its name is looked up, or before the event loop has
    // seen the attempt through: nothing follows.
    DroppingListener device(DroppingListener::Mute);
    // The name is closed during its lookup, the address during the connection itself.
    for (const QString &host : {QStringLiteral("localhost"), QStringLiteral("127.0.0.1")}) {
        LinkSocket s;
        QSignalSpy connected(&s, &QTcpSocket::connected);
        QSignalSpy failed(&s, &QTcpSocket::errorOccurred);
        s.connectToHost(host, device.port);
        // Shows that an attempt is really under way; otherwise closing would prove nothing.
        QVERIFY(s.state() != QAbstractSocket::UnconnectedState);
        s.close();
        QCOMPARE(s.state(), QAbstractSocket::UnconnectedState);
        // Runs the event loop so that a late lookup result or connection event would reach the
        // closed socket and be caught by the spies.
        QTest::qWait(200);
        QVERIFY(connected.isEmpty());
        QVERIFY(failed.isEmpty());
    }
}

KDC_GUILESS_TEST_MAIN(TestLinkSocket)
#include "tst_linksocket.moc"

// A request written straight to the kernel keeps its place in the stream:
// while the socket's own buffer holds bytes that the kernel refused, later
// requests queue behind them, and the peer receives every byte in order.

#include "testmain.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

#include <sys/socket.h>

#include "equipment/socketwrite.h"

class TestSocketWrite : public QObject
{
    Q_OBJECT
private slots:
    void takenAtOnce();
    void orderKeptWhenTheKernelIsFull();

private:
    struct Pair
    {
        QTcpServer server;
        QTcpSocket writer;
        std::unique_ptr<QTcpSocket> reader;
    };
    static bool connectPair(Pair &p);
};

bool TestSocketWrite::connectPair(Pair &p)
{
    if (!p.server.listen(QHostAddress::LocalHost, 0))
        return false;
    p.writer.connectToHost(QHostAddress::LocalHost, p.server.serverPort());
    if (!p.writer.waitForConnected(3000) || !p.server.waitForNewConnection(3000))
        return false;
    p.reader.reset(p.server.nextPendingConnection());
    return p.reader != nullptr;
}

void TestSocketWrite::takenAtOnce()
{
    Pair p;
    QVERIFY(connectPair(p));
    const QByteArray frame = QByteArray::fromHex("000100000006ff03004f0020");
    writeAtOnce(p.writer, frame.constData(), frame.size());
    // Nothing left for a write notification to send.
    QCOMPARE(p.writer.bytesToWrite(), qint64(0));
    QTRY_COMPARE_WITH_TIMEOUT(p.reader->bytesAvailable(), qint64(frame.size()), 3000);
    QCOMPARE(p.reader->readAll(), frame);
}

void TestSocketWrite::orderKeptWhenTheKernelIsFull()
{
    Pair p;
    QVERIFY(connectPair(p));
    p.writer.setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 4096);
    p.reader->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
    // The test reads the reader's descriptor itself; the socket object
    // takes at most one byte, which is taken first.
    p.reader->setReadBufferSize(1);
    const int readerFd = int(p.reader->socketDescriptor());
    QByteArray received;
    auto drain = [&](int most) {
        received += p.reader->readAll();
        char chunk[4096];
        const ssize_t n = ::recv(readerFd, chunk, size_t(qMin(most, int(sizeof chunk))), MSG_DONTWAIT);
        if (n > 0)
            received.append(chunk, int(n));
    };

    // Numbered 29-byte frames until the kernel refuses some.
    QByteArray expected;
    int frames = 0;
    auto writeFrame = [&] {
        QByteArray frame(29, char(frames & 0xFF));
        frame[0] = char(frames >> 8);
        ++frames;
        expected += frame;
        writeAtOnce(p.writer, frame.constData(), frame.size());
    };
    while (p.writer.bytesToWrite() == 0 && frames < 100000)
        writeFrame();
    QVERIFY2(p.writer.bytesToWrite() > 0, "the kernel took every frame");

    // The peer reads a little between the next frames, so that the kernel
    // has room again while the refused bytes still wait in the socket's
    // buffer (no event loop runs to send them): the frames must queue
    // behind them.
    for (int i = 0; i < 200; ++i) {
        drain(64);
        writeFrame();
    }

    // The rest comes in with the event loop: the same bytes, in order.
    QElapsedTimer t;
    t.start();
    while (received.size() < expected.size() && t.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        drain(4096);
    }
    QCOMPARE(received.size(), expected.size());
    QVERIFY(received == expected);
    QCOMPARE(p.writer.bytesToWrite(), qint64(0));
}

KDC_GUILESS_TEST_MAIN(TestSocketWrite)
#include "tst_socketwrite.moc"

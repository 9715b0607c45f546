// The network-board tool window against a board stand-in, by UDP broadcast,
// and under a flood of datagrams at its port, through which it keeps
// running. Runs only inside the fresh network namespace that
// tests/netns-run makes.

#include <QComboBox>
#include <QLabel>
#include <QDir>
#include <QListWidget>
#include <QNetworkInterface>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QUdpSocket>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "boardsetup/boardrecord.h"
#include "boardsetup/dialogkalmosetup.h"
#include "eventloopgap.h"
#include "testmain.h"
#include "textfit.h"
#include "udpsender.h"

namespace {

using B = BroadConfigStruct;

// A network board's configuration service: listens on port 34043 and
// answers requests with its record.
class FakeBoard
{
public:
    // Shares the address, so other sockets that also share it can use the port at the same time.
    // False means that the port could not be had, and a test must stop there.
    bool start()
    {
        return socket.bind(QHostAddress::AnyIPv4, DialogKalmoSetup::BoardPort, QAbstractSocket::ShareAddress);
    }

    // The next datagram, or an empty array when none comes in time.
    QByteArray next(int timeoutMs = 2000)
    {
        // A datagram that is already waiting is taken at once; the wait is for new arrivals, and
        // could time out with one in the queue.
        if (!socket.hasPendingDatagrams() && !socket.waitForReadyRead(timeoutMs))
            return QByteArray();
        // Sized from the waiting datagram, because readDatagram() throws away what does not fit.
        QByteArray d(int(socket.pendingDatagramSize()), '\0');
        // Keeps the sender's address and port, which answer() replies to.
        socket.readDatagram(d.data(), d.size(), &from, &fromPort);
        return d;
    }

    // Goes to the sender of the last datagram that next() read, so a test has to call next()
    // before its first answer.
    void answer(const QByteArray &record) { socket.writeDatagram(record, from, fromPort); }

    QUdpSocket socket;
    QHostAddress from;
    quint16 fromPort = 0;
};

// Builds the reply of a board with fixed identity and addresses; the tests vary just the list of
// networks and the diagnostics. Both are copied at their own length with no terminator, so they
// have to fit their fields.
QByteArray boardRecord(const QByteArray &scanList, const QByteArray &diagnostics)
{
    B r;
    r.setByte(B::TypeAt, B::BoardWithWifi);
    const unsigned char mac[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    std::memcpy(r.bytes + B::MacAt, mac, 6);
    r.setText(B::IpAt, B::AddressSize, QStringLiteral("10.77.0.50"));
    r.setText(B::NetmaskAt, B::AddressSize, QStringLiteral("255.255.255.0"));
    r.setText(B::GatewayAt, B::AddressSize, QStringLiteral("10.77.0.1"));
    r.setText(B::NameAt, B::NameSize, QStringLiteral("Board"));
    r.setText(B::KeyAt, B::KeySize, QStringLiteral("wifi-key"));
    std::memcpy(r.bytes + B::ScanListAt, scanList.constData(), size_t(scanList.size()));
    std::memcpy(r.bytes + B::DiagnosticsAt, diagnostics.constData(), size_t(diagnostics.size()));
    return r.toByteArray();
}

// While it lives, every debug line goes to a temporary file in place of the
// test log.
class DebugLogToFile
{
public:
    DebugLogToFile()
    {
        out = std::tmpfile();
        previous = qInstallMessageHandler(&DebugLogToFile::write);
    }
    ~DebugLogToFile() { stop(); }
    void stop()
    {
        if (!out)
            return;
        qInstallMessageHandler(previous);
        std::fclose(out);
        out = nullptr;
    }

private:
    static void write(QtMsgType, const QMessageLogContext &context, const QString &text)
    {
        const QByteArray line = qFormatLogMessage(QtDebugMsg, context, text).toLocal8Bit() + '\n';
        if (out)
            std::fwrite(line.constData(), 1, size_t(line.size()), out);
    }
    static inline std::FILE *out = nullptr;
    QtMessageHandler previous = nullptr;
};

} // namespace

class TestNsBoardSetup : public QObject
{
    Q_OBJECT

    DialogKalmoSetup *m_dialog = nullptr;

    // Calls the slot by name through the meta-object. The dialog lives in this thread, so the call
    // has finished when tick() returns.
    void tick() { QMetaObject::invokeMethod(m_dialog, "TheBackground"); }

private slots:
    // A failure here makes Qt Test skip the test functions, so nothing is broadcast on a real
    // network.
    void initTestCase()
    {
        // Refuse to broadcast anywhere but in the namespace of the test run.
        QVERIFY2(qgetenv("KDC_IN_NETNS") == "1", "run through tests/netns-run");
        // The variable alone could be set by hand, so the link itself has to exist too.
        bool found = false;
        for (const QNetworkInterface &i : QNetworkInterface::allInterfaces())
            found = found || i.name() == QLatin1String("kdc0");
        QVERIFY2(found, "the namespace's kdc0 link is missing");
    }

    void init()
    {
        m_dialog = new DialogKalmoSetup;
        // With the timer running, requests of its own would come between the ticks and upset the
        // counted sends.
        m_dialog->findChild<QTimer *>()->stop();
    }
    void cleanup()
    {
        // Done here and not in the tests, because a failed check returns from the test at once and
        // cleanup() still runs.
        delete m_dialog;
        m_dialog = nullptr;
    }

    // Without a chosen interface the ticks must neither open the socket nor send. The wait is cut
    // to 300 ms because silence is the expected result and the full time is always spent.
    void nothingSentWithoutInterface()
    {
        FakeBoard board;
        QVERIFY(board.start());
        for (int i = 0; i < 3; ++i)
            tick();
        QVERIFY(!m_dialog->hasBoardSocket());
        QVERIFY(board.next(300).isEmpty());
    }

    // Request, reply, the chosen board refreshed, then the configuration
    // three times and the request again.
    void exchange()
    {
        FakeBoard board;
        QVERIFY(board.start());
        m_dialog->SetAppInterface(QStringLiteral("kdc0"));
        tick();
        // The socket is opened by the tick, not by the choice of the interface.
        QVERIFY(m_dialog->hasBoardSocket());
        // The request is compared in full here once; later its size of 22 bytes is enough to tell
        // it from a configuration of 788.
        QCOMPARE(board.next().toHex(' '), QByteArray("11 00 01 00 00 00 01 00 16 00 00 00 00 00 00 00 2a 2a 30 31 30 30"));

        board.answer(boardRecord("MyNet,wep\nHome,wpa2\nOpen,none\n", ""));
        auto *list = m_dialog->findChild<QListWidget *>("listInvWidget");
        // The reply comes in through the event loop, which this check keeps running while it
        // waits.
        QTRY_COMPARE_WITH_TIMEOUT(list->count(), 1, 5000);
        QCOMPARE(list->item(0)->text(), QStringLiteral("02:11:22:33:44:55 (10.77.0.50)"));

        list->setCurrentRow(0);
        // Selecting a row from code does not emit itemClicked, so the slot is called as the click
        // would.
        QMetaObject::invokeMethod(m_dialog, "on_listInvWidget_itemClicked", Q_ARG(QListWidgetItem *, list->item(0)));
        auto *networks = m_dialog->findChild<QListWidget *>("ESSIDList");
        // Straight after the click the name stands alone; the security note is added by a tick
        // that finds fresh data.
        QCOMPARE(networks->item(0)->text(), QStringLiteral("MyNet"));

        // the next reply brings the decorations and the diagnostics
        tick();
        // Each request is read off, or a later next() would return this one instead of its own.
        QCOMPARE(board.next().size(), 22);
        board.answer(boardRecord("MyNet,wep\nHome,wpa2\nOpen,none\n", "link up,rssi -61,ch 6"));
        // The reply has to be in before the next tick, which is the one that redraws the rows and
        // clears the flag.
        QTRY_VERIFY_WITH_TIMEOUT(m_dialog->boards().at(0).freshData, 5000);
        tick();
        QCOMPARE(board.next().size(), 22);
        QCOMPARE(networks->count(), 3);
        QCOMPARE(networks->item(0)->text(), QStringLiteral("MyNet (insecure, WEP)"));
        QCOMPARE(networks->item(1)->text(), QStringLiteral("Home "));
        QCOMPARE(networks->item(2)->text(), QStringLiteral("Open (insecure, no password!)"));
        // The commas of the diagnostics become line breaks.
        QCOMPARE(m_dialog->findChild<QPlainTextEdit *>("labelDiag")->toPlainText(),
                 QStringLiteral("link up\nrssi -61\nch 6"));
        QVERIFY(!m_dialog->boards().at(0).freshData);
        // a reply that reorders the networks arrives before the rows follow it:
        // a double-click takes the name of the row shown, without decoration
        board.answer(boardRecord("Open,none\nHome,wpa2\nMyNet,wep\n", "link up"));
        QTRY_VERIFY_WITH_TIMEOUT(m_dialog->boards().at(0).freshData, 5000);
        // The rows still show MyNet first while the record already has Open first. Looking the
        // name up in the record by row number would choose the wrong network.
        QMetaObject::invokeMethod(m_dialog, "on_ESSIDList_itemDoubleClicked", Q_ARG(QListWidgetItem *, networks->item(0)));
        QCOMPARE(m_dialog->findChild<QLabel *>("ESSIDChosen")->text(), QStringLiteral("MyNet"));
        // and once they follow it, the row that now shows MyNet
        tick();
        QCOMPARE(board.next().size(), 22);
        QCOMPARE(networks->item(2)->text(), QStringLiteral("MyNet (insecure, WEP)"));
        QMetaObject::invokeMethod(m_dialog, "on_ESSIDList_itemDoubleClicked", Q_ARG(QListWidgetItem *, networks->item(0)));
        QCOMPARE(m_dialog->findChild<QLabel *>("ESSIDChosen")->text(), QStringLiteral("Open"));
        QMetaObject::invokeMethod(m_dialog, "on_ESSIDList_itemDoubleClicked", Q_ARG(QListWidgetItem *, networks->item(2)));
        QCOMPARE(m_dialog->findChild<QLabel *>("ESSIDChosen")->text(), QStringLiteral("MyNet"));

        // Starts the configuration sends. Cancel is locked at once, before the first tick, and
        // stays so until they are over.
        QMetaObject::invokeMethod(m_dialog, "on_pushButtonApplyConfig_clicked");
        auto *cancel = m_dialog->findChild<QPushButton *>("ButtonCancel");
        QVERIFY(!cancel->isEnabled());
        for (int i = 0; i < 3; ++i) {
            tick();
            const QByteArray sent = board.next();
            // The size shows that this tick sent a configuration and not a request.
            QCOMPARE(sent.size(), 788);
            const B r = B::fromDatagram(sent);
            QCOMPARE(int(r.u16(B::TypeAt)), 0x0012);
            // The board's own hardware address goes back in the record, along with the key it
            // reported; the network name is the one chosen by double-click.
            QCOMPARE(r.macText(), QStringLiteral("02:11:22:33:44:55"));
            QCOMPARE(r.text(B::EssidAt, B::EssidSize), QStringLiteral("MyNet"));
            QCOMPARE(r.text(B::KeyAt, B::KeySize), QStringLiteral("wifi-key"));
            // Still locked after the third send: the tick after it is the one that unlocks.
            QVERIFY(!cancel->isEnabled());
        }
        // The fourth tick goes back to the plain request and frees the button.
        tick();
        QCOMPARE(board.next().size(), 22);
        QVERIFY(cancel->isEnabled());
    }

    // The tool as a user sees it once a board has answered inside the
    // namespace, its texts at their widest: every text fits (and, with
    // KDC_FIT_SHOTS naming a folder, the window is saved there).
    void boardToolFitsInTheNamespace()
    {
        FakeBoard board;
        QVERIFY(board.start());
        m_dialog->show();
        // Sizes are final only once the window has been shown, and the fit is measured on them.
        QVERIFY(QTest::qWaitForWindowExposed(m_dialog));
        m_dialog->SetAppInterface(QStringLiteral("kdc0"));
        tick();
        QCOMPARE(board.next().size(), 22);
        B r = B::fromDatagram(boardRecord("Rete Capannone Nord 5 GHz,wpa2\nOspiti,wep\nAperta,none\n",
                                          "link up,rssi -61,ch 6"));
        // Replaces the short texts of the common record with long ones; 65535 is the largest port
        // and takes all five digits.
        r.setText(B::IpAt, B::AddressSize, QStringLiteral("10.77.255.255"));
        r.setText(B::NameAt, B::NameSize, QStringLiteral("Cabina Nord 12"));
        r.setText(B::EssidAt, B::EssidSize, QStringLiteral("Rete Capannone Nord 5 GHz"));
        r.setU16(B::FtpLowerPortAt, 65535);
        r.setU16(B::FtpUpperPortAt, 65535);
        board.answer(r.toByteArray());
        auto *list = m_dialog->findChild<QListWidget *>("listInvWidget");
        QTRY_COMPARE_WITH_TIMEOUT(list->count(), 1, 5000);
        list->setCurrentRow(0);
        // Emitting the signal goes through the dialog's own connection, as a real click does.
        emit list->itemClicked(list->item(0));
        tick();
        QCOMPARE(board.next().size(), 22);
        // The first reply listed the board; this second one, with the board chosen, brings the
        // network notes and diagnostics that widen the texts.
        board.answer(r.toByteArray());
        QTRY_VERIFY_WITH_TIMEOUT(m_dialog->boards().at(0).freshData, 5000);
        tick();
        QCOMPARE(board.next().size(), 22);
        // Lets pending layout and paint events run before the texts are measured.
        QTest::qWait(50);
        const QString shots = qEnvironmentVariable("KDC_FIT_SHOTS");
        if (!shots.isEmpty()) {
            QDir().mkpath(shots);
            m_dialog->grab().save(shots + QStringLiteral("/board-tool-in-namespace.png"));
        }
        // The texts that do not fit are listed in the failure message, one per line.
        const QStringList found = textfit::misfits(m_dialog);
        QVERIFY2(found.isEmpty(), qPrintable(QLatin1Char('\n') + found.join(QLatin1Char('\n'))));
    }

    // Oversized datagrams are dropped; short ones are zero-filled.
    void datagramSizes()
    {
        FakeBoard board;
        QVERIFY(board.start());
        m_dialog->SetAppInterface(QStringLiteral("kdc0"));
        tick();
        QVERIFY(!board.next().isEmpty());
        // One byte more than a full record is enough to have it dropped.
        QByteArray big = boardRecord("", "");
        big.append('\0');
        board.answer(big);
        QByteArray small(100, '\0');
        small[0] = char(0xAA);
        // Byte 7 is the last of the hardware address, so the row must end its address in 42; the
        // address text starts right after it, at byte 8.
        small[7] = 0x42;
        small.replace(8, 8, "10.77.0.9");
        board.answer(small);
        auto *list = m_dialog->findChild<QListWidget *>("listInvWidget");
        // The big datagram was sent first, so a single row with the small one's address shows that
        // the big one left no row.
        QTRY_COMPARE_WITH_TIMEOUT(list->count(), 1, 5000);
        QCOMPARE(list->item(0)->text(), QStringLiteral("00:00:00:00:00:42 (10.77.0.9)"));
        QCOMPARE(m_dialog->boards().at(0).record.byte(B::WifiActiveAt), quint8(0));
    }

    // 10^5 datagrams in half a second at the tool's port, replies of the
    // board it lists among them: the window's event loop keeps running,
    // and a second board answering after the flood is listed.
    void floodOfDatagrams()
    {
        FakeBoard board;
        QVERIFY(board.start());
        m_dialog->SetAppInterface(QStringLiteral("kdc0"));
        tick();
        QVERIFY(m_dialog->hasBoardSocket());
        QCOMPARE(board.next().size(), 22);
        const QByteArray known = boardRecord("MyNet,wep\nHome,wpa2\n", "link up");
        board.answer(known);
        auto *list = m_dialog->findChild<QListWidget *>("listInvWidget");
        QTRY_COMPARE_WITH_TIMEOUT(list->count(), 1, 5000);
        B second = B::fromDatagram(known);
        second.bytes[B::MacAt + 5] = 0x66;
        const QByteArray other = second.toByteArray();
        const QByteArray garbage(300, 'g');

        constexpr int Datagrams = 100000;
        std::atomic<int> sent{0};
        std::atomic<bool> finished{false};
        std::atomic<qint64> floodMs{0};
        bool flooderBound = false;
        std::thread flood([&] {
            const UdpSender flooder("10.77.0.2", "10.77.0.1", DialogKalmoSetup::LocalPort);
            flooderBound = flooder.bound;
            // as fast as the sender goes: about half a second here
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < Datagrams; ++i)
                if (flooder.send(i % 16 == 15 ? garbage : known))
                    ++sent;
            floodMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
            // once the backlog is read, a second board answers
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            flooder.send(other);
            finished = true;
        });

        // the window's debug lines written out as the program writes them
        // (to its standard error, often a file), not dropped by the test's
        // own cap on messages
        DebugLogToFile debugLog;
        EventLoopGap gap;
        while (!finished)
            QTest::qWait(20);
        flood.join();
        QTest::qWait(300);
        gap.stop();
        const qint64 longestGap = gap.longestMs();
        debugLog.stop();

        QVERIFY(flooderBound);
        qInfo("%d datagrams sent in %lld ms; longest event-loop gap %lld ms", int(sent), qint64(floodMs), longestGap);
        QVERIFY2(sent > Datagrams * 9 / 10, qPrintable(QString::number(sent)));
        QVERIFY2(longestGap < 50, qPrintable(QStringLiteral("gap %1 ms").arg(longestGap)));
        QTRY_COMPARE_WITH_TIMEOUT(list->count(), 2, 3000);
        QCOMPARE(list->item(1)->text(), QStringLiteral("02:11:22:33:44:66 (10.77.0.50)"));
    }

    // Port 43034 held by a socket that shares nothing: no board socket, every
    // tick tries again, and the configuration ticks still count down.
    void bindFailure()
    {
        QUdpSocket holder;
        // Holds the tool's local port without sharing, so the dialog's own bind has to fail.
        QVERIFY(holder.bind(QHostAddress::AnyIPv4, DialogKalmoSetup::LocalPort, QAbstractSocket::DontShareAddress));
        QByteArray d = boardRecord("", "");
        // With no socket nothing can be received, so the record is handed straight to the dialog
        // to have a board to configure.
        m_dialog->ProcessTheDatagram(d);
        auto *list = m_dialog->findChild<QListWidget *>("listInvWidget");
        list->setCurrentRow(0);
        QMetaObject::invokeMethod(m_dialog, "on_listInvWidget_itemClicked", Q_ARG(QListWidgetItem *, list->item(0)));
        QMetaObject::invokeMethod(m_dialog, "on_pushButtonApplyConfig_clicked");
        m_dialog->SetAppInterface(QStringLiteral("kdc0"));
        // Three sends are due, so the count after the ticks is 2, 1 and 0. It goes down although
        // nothing is sent; otherwise the dialog would stay locked for as long as the port is
        // taken.
        for (int left = 2; left >= 0; --left) {
            // Has to be set before the tick and covers one message. Qt Test fails the test if the
            // message does not come, which proves that each tick tried the bind again.
            QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^BIND FAILED:"));
            tick();
            QVERIFY(!m_dialog->hasBoardSocket());
            QCOMPARE(m_dialog->sendsLeft(), left);
        }
        // Zero sends left does not unlock yet; it takes one more tick, as in a normal exchange.
        QVERIFY(!m_dialog->findChild<QPushButton *>("ButtonCancel")->isEnabled());
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^BIND FAILED:"));
        tick();
        QVERIFY(m_dialog->findChild<QPushButton *>("ButtonCancel")->isEnabled());
    }

    // The combo's text before "|" is the choice, its blank included.
    void interfaceChoice()
    {
        auto *combo = m_dialog->findChild<QComboBox *>("ComboInterface");
        const int at = combo->findText(QStringLiteral("kdc0 | 10.77.0.1"));
        QVERIFY(at >= 0);
        // The loopback link must not be offered.
        QCOMPARE(combo->findText(QStringLiteral("lo"), Qt::MatchStartsWith), -1);
        combo->setCurrentIndex(at);
        m_dialog->SetAppInterface(QStringLiteral("kdc0"));
        QMetaObject::invokeMethod(m_dialog, "on_pushButtonApplyIntf_clicked");
        QVERIFY(m_dialog->IntfHasChanged());
        // The text is cut at "|" and not trimmed, so the choice keeps its blank and differs from
        // the "kdc0" set above.
        QCOMPARE(m_dialog->GetChosenInterface(), QStringLiteral("kdc0 "));
        QCOMPARE(m_dialog->findChild<QLabel *>("UsingINtf")->text(), QStringLiteral("Using: kdc0 "));
        // With the flag cleared, applying the same choice again must not report a change.
        m_dialog->SetIntfChangedFlag(false);
        QMetaObject::invokeMethod(m_dialog, "on_pushButtonApplyIntf_clicked");
        QVERIFY(!m_dialog->IntfHasChanged());
    }
};

// As the class is declared in a .cpp file, moc's output for it is included after the class.
KDC_TEST_MAIN(TestNsBoardSetup)
#include "tst_ns_boardsetup.moc"

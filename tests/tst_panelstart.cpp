// Starting with a whole plant: a panel whose event loop was held up for
// longer than one query interval while it connected (the main window laying
// out every panel) spaces its first requests by a full interval; and an
// equipment settings file that already holds a panel's values is not written
// again at the next start.

#include <QFile>
#include <QTcpServer>
#include <QThread>

#include "equipmentsettings.h"
#include "panelrig.h"

namespace {

const char kComment[] = "; left by the test";

bool fileHasComment(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.readAll().contains(kComment);
}

} // namespace

class TestPanelStart : public QObject
{
    Q_OBJECT

private slots:
    void firstRequestsAfterABusyStart_data()
    {
        QTest::addColumn<int>("stallMs");
        // Held up between one and two intervals: the tick owed is followed
        // by the next one 150 or 50 ms later.
        QTest::newRow("450 ms") << 450;
        QTest::newRow("550 ms") << 550;
    }
    void firstRequestsAfterABusyStart()
    {
        QFETCH(int, stallMs);
        QTcpServer peer; // takes the connection, never answers
        QVERIFY(peer.listen(QHostAddress::LocalHost, 0));

        auto panel = std::make_unique<InvButton>();
        panel->theTwoSecondTimer->stop();
        panel->setTheHostAddress(QHostAddress::LocalHost);
        panel->SetInvInfo(QStringLiteral("127.0.0.1"), QStringLiteral("Start"), QStringLiteral("NO_DNS_NAME"),
                          QStringLiteral("1.5.0"), peer.serverPort(), panelrig::ftpSink(),
                          QStringLiteral("START"));
        panel->setTheStoragePath(panelrig::storageRoot());
        QThread::msleep(stallMs);

        QElapsedTimer running;
        running.start();
        QTRY_VERIFY_WITH_TIMEOUT(panel->theServerIsConnected, 2000);
        while (running.elapsed() < 250)
            QTest::qWait(5);
        QVERIFY2(panel->theLinkTally.sent <= 1,
                 qPrintable(QStringLiteral("%1 requests in the first 250 ms").arg(panel->theLinkTally.sent)));
        QTRY_VERIFY_WITH_TIMEOUT(panel->theLinkTally.sent >= 1, 1000);
    }

    void settingsFileWrittenOnlyWhenAValueChanges_data()
    {
        QTest::addColumn<QString>("dnsName");
        QTest::addColumn<bool>("excluded");
        QTest::addColumn<bool>("rewritten");
        QTest::newRow("same values") << "NO_DNS_NAME" << false << false;
        QTest::newRow("text changed") << "inv.example" << false << true;
        QTest::newRow("flag changed") << "NO_DNS_NAME" << true << true;
    }
    void settingsFileWrittenOnlyWhenAValueChanges()
    {
        QFETCH(QString, dnsName);
        QFETCH(bool, excluded);
        QFETCH(bool, rewritten);
        const QString key = QStringLiteral("127.0.0.9-502-%1").arg(QTest::currentDataTag()).replace(' ', '_');
        QString path;
        {
            EquipmentSettings first(key);
            first.write("/inv/DnsName", QStringLiteral("NO_DNS_NAME"));
            first.readBack("/inv/IsExcluded", false);
            first.sync();
            path = first.fileName();
        }
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::Append));
            f.write(QByteArray("\n") + kComment + "\n");
        }
        EquipmentSettings again(key);
        again.write("/inv/DnsName", dnsName);
        QCOMPARE(again.readBack("/inv/IsExcluded", false), false);
        again.write("/inv/IsExcluded", excluded);
        again.sync();
        QCOMPARE(!fileHasComment(path), rewritten);
        EquipmentSettings reread(key);
        QCOMPARE(reread.readBack("/inv/DnsName", QString()), dnsName);
        QCOMPARE(reread.readBack("/inv/IsExcluded", true), excluded);
    }
};

KDC_TEST_MAIN(TestPanelStart)
#include "tst_panelstart.moc"

// Starting with a whole plant: a panel whose event loop was held up for
// longer than one query interval while it connected (the main window laying
// out every panel) spaces its first requests by a full interval; and an
// equipment settings file that already holds a panel's values is not written
// again at the next start; a new equipment's file, written in one go, holds
// what a settings save would have written, byte for byte.

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QThread>

#include "equipment/equipmentsettings.h"
#include "invbuttonaccess.h"
#include "panelrig.h"

namespace {

const char kComment[] = "; left by the test";

bool fileHasComment(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.readAll().contains(kComment);
}

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(no file)");
}

// What a panel's start writes into its settings file.
void writeAsAPanelStarts(EquipmentSettings &s, const QString &dnsName, const QString &lastSync, bool ixo, bool tvo)
{
    s.readBack("/inv/LastSync", lastSync);
    s.readBack("/inv/IsExcluded", false);
    s.readBack("/inv/IsIXO", ixo);
    s.readBack("/inv/IsTVO", tvo);
    s.write("/inv/DnsName", dnsName);
    s.sync();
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
        inside(panel).theTwoSecondTimer()->stop();
        panel->setTheHostAddress(QHostAddress::LocalHost);
        panel->SetInvInfo(QStringLiteral("127.0.0.1"), QStringLiteral("Start"), QStringLiteral("NO_DNS_NAME"),
                          QStringLiteral("1.5.0"), peer.serverPort(), panelrig::ftpSink(),
                          QStringLiteral("START"));
        panel->setTheStoragePath(panelrig::storageRoot());
        QThread::msleep(stallMs);

        QElapsedTimer running;
        running.start();
        QTRY_VERIFY_WITH_TIMEOUT(inside(panel).theServerIsConnected(), 2000);
        while (running.elapsed() < 250)
            QTest::qWait(5);
        QVERIFY2(inside(panel).theLinkTally().sent <= 1,
                 qPrintable(QStringLiteral("%1 requests in the first 250 ms").arg(inside(panel).theLinkTally().sent)));
        QTRY_VERIFY_WITH_TIMEOUT(inside(panel).theLinkTally().sent >= 1, 1000);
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

    void newFileHoldsWhatASettingsSaveWrites_data()
    {
        QTest::addColumn<QString>("dnsName");
        QTest::addColumn<QString>("lastSync");
        QTest::addColumn<bool>("ixo");
        QTest::addColumn<bool>("tvo");
        QTest::newRow("defaults") << "NO_DNS_NAME" << "" << false << false;
        QTest::newRow("dns name, IXO") << "inv-3.example.net" << "" << true << false;
        QTest::newRow("TVO, date") << "NO_DNS_NAME" << "20261226" << false << true;
        // Texts a save quotes or escapes: written through QSettings.
        QTest::newRow("comma") << "a,b" << "" << false << false;
        QTest::newRow("spaces") << " inv " << "" << false << false;
        QTest::newRow("at sign") << "@inv" << "" << false << false;
        QTest::newRow("slash") << "NO_DNS_NAME" << "2026/12/26" << false << false;
        QTest::newRow("non-ASCII") << QString::fromUtf8("st\xc3\xa9") << "" << false << false;
    }
    void newFileHoldsWhatASettingsSaveWrites()
    {
        QFETCH(QString, dnsName);
        QFETCH(QString, lastSync);
        QFETCH(bool, ixo);
        QFETCH(bool, tvo);
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression("[^a-zA-Z]"), "_");
        QString path, reference;
        {
            EquipmentSettings s(QStringLiteral("127.0.0.7-502-NEW_") + tag);
            path = s.fileName();
            QVERIFY(!QFile::exists(path));
            writeAsAPanelStarts(s, dnsName, lastSync, ixo, tvo);
            QVERIFY(QFile::exists(path));
            // Read back from the file on disk.
            QCOMPARE(s.readBack("/inv/DnsName", QString()), dnsName);
            QCOMPARE(s.readBack("/inv/IsIXO", !ixo), ixo);
            QCOMPARE(s.qsettings().value("inv/LastSync").toString(), lastSync);
        }
        {
            // The same values saved by QSettings itself.
            QSettings q(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Norvel"),
                        QStringLiteral("127.0.0.7-502-REF_") + tag);
            reference = q.fileName();
            q.setValue("/inv/LastSync", lastSync);
            q.setValue("/inv/IsExcluded", false);
            q.setValue("/inv/IsIXO", ixo);
            q.setValue("/inv/IsTVO", tvo);
            q.setValue("/inv/DnsName", dnsName);
            q.sync();
        }
        QCOMPARE(contents(path), contents(reference));
        QCOMPARE(QFileInfo(path).permissions(), QFileInfo(reference).permissions());
        // Nothing left beside the file.
        const QStringList beside = QDir(QFileInfo(path).absolutePath())
                                       .entryList({QFileInfo(path).fileName() + QLatin1Char('*')}, QDir::Files);
        QCOMPARE(beside, QStringList{QFileInfo(path).fileName()});
    }

    // A file that another instance makes between the read and the save is
    // kept, with this start's values merged into it.
    void fileMadeMeanwhileIsMergedNotReplaced()
    {
        EquipmentSettings s(QStringLiteral("127.0.0.8-502-RACE"));
        s.readBack("/inv/IsExcluded", false);
        s.write("/inv/DnsName", QStringLiteral("NO_DNS_NAME"));
        {
            QSettings other(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Norvel"),
                            QStringLiteral("127.0.0.8-502-RACE"));
            other.setValue("/inv/LastSync", QStringLiteral("20261201"));
            other.sync();
        }
        s.sync();
        QSettings back(s.fileName(), QSettings::IniFormat);
        QCOMPARE(back.value("inv/LastSync").toString(), QStringLiteral("20261201"));
        QCOMPARE(back.value("inv/DnsName").toString(), QStringLiteral("NO_DNS_NAME"));
        QCOMPARE(back.value("inv/IsExcluded").toString(), QStringLiteral("false"));
    }
};

KDC_TEST_MAIN(TestPanelStart)
#include "tst_panelstart.moc"

// The manual-add dialog's checks, its DNS check (with a resolver of the
// test's own, never the system's) and the flags its owner polls.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "dialogaddmanually.h"
#include "testmain.h"

namespace {

// Answers lookups only when the test says so.
class ScriptedResolver : public HostNameResolver
{
public:
    struct Pending
    {
        int id;
        QString name;
        QPointer<QObject> context;
        std::function<void(const QHostInfo &)> done;
    };

    int lookup(const QString &name, QObject *context, std::function<void(const QHostInfo &)> done) override
    {
        pending.append({++lastId, name, context, std::move(done)});
        return lastId;
    }
    void abort(int id) override { aborted.append(id); }

    // Delivers the answer of the oldest lookup, as the system would: also
    // after an abort, if it was already on its way.
    void answer(const QStringList &addresses, QHostInfo::HostInfoError error = QHostInfo::NoError)
    {
        QVERIFY(!pending.isEmpty());
        Pending p = pending.takeFirst();
        QHostInfo info(p.id);
        info.setHostName(p.name);
        QList<QHostAddress> list;
        for (const QString &a : addresses)
            list << QHostAddress(a);
        info.setAddresses(list);
        info.setError(error);
        if (error != QHostInfo::NoError)
            info.setErrorString(QStringLiteral("Host not found"));
        if (p.context)
            p.done(info);
    }

    QList<Pending> pending;
    QList<int> aborted;
    int lastId = 100;
};

struct Form
{
    explicit Form(DialogAddManually &d)
        : ip(d.findChild<QLineEdit *>("theIp")),
          port(d.findChild<QLineEdit *>("thePort")),
          ftpPort(d.findChild<QLineEdit *>("theFtpPort")),
          name(d.findChild<QLineEdit *>("theName")),
          check(d.findChild<QPushButton *>("ButtonCheck")),
          add(d.findChild<QPushButton *>("ButtonAdd")),
          cancel(d.findChild<QPushButton *>("ButtonCancel")),
          ipValid(d.findChild<QLabel *>("Ipvalid")),
          isTL(d.findChild<QCheckBox *>("IsTL")),
          isSB(d.findChild<QCheckBox *>("IsSB")),
          isTVO(d.findChild<QCheckBox *>("IsTVO"))
    {
    }
    void fill(const QString &address, const QString &modbus, const QString &ftp, const QString &equipment)
    {
        ip->setText(address);
        port->setText(modbus);
        ftpPort->setText(ftp);
        name->setText(equipment);
    }
    QLineEdit *ip, *port, *ftpPort, *name;
    QPushButton *check, *add, *cancel;
    QLabel *ipValid;
    QCheckBox *isTL, *isSB, *isTVO;
};

void runCheck(DialogAddManually &d)
{
    QVERIFY(QMetaObject::invokeMethod(&d, "ChkTimeout"));
}

// Runs a check and presses Add: the submitted flag tells the verdict.
bool submit(DialogAddManually &d)
{
    runCheck(d);
    Form(d).add->click();
    return d.getTheSetIsValid();
}

} // namespace

class TestDialogAddManually : public QObject
{
    Q_OBJECT

private slots:
    void checks_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("ftpPort");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("checkShown");

        QTest::newRow("dotted address") << "192.168.1.10" << "502" << "21" << "Roof" << true << false;
        QTest::newRow("port 1 and 65534") << "192.168.1.10" << "1" << "65534" << "Roof" << true << false;
        QTest::newRow("port 0") << "192.168.1.10" << "0" << "21" << "Roof" << false << false;
        QTest::newRow("port 65535") << "192.168.1.10" << "65535" << "21" << "Roof" << false << false;
        QTest::newRow("port letters") << "192.168.1.10" << "abc" << "21" << "Roof" << false << false;
        QTest::newRow("negative port") << "192.168.1.10" << "-502" << "21" << "Roof" << false << false;
        QTest::newRow("ftp port 0") << "192.168.1.10" << "502" << "0" << "Roof" << false << false;
        QTest::newRow("ftp port 65535") << "192.168.1.10" << "502" << "65535" << "Roof" << false << false;
        QTest::newRow("empty name") << "192.168.1.10" << "502" << "21" << "" << false << false;
        QTest::newRow("three groups") << "192.168.1" << "502" << "21" << "Roof" << false << false;
        QTest::newRow("group 256") << "192.168.1.256" << "502" << "21" << "Roof" << false << false;
        QTest::newRow("leading zero") << "192.168.1.010" << "502" << "21" << "Roof" << false << false;
        QTest::newRow("trailing blank") << "192.168.1.10 " << "502" << "21" << "Roof" << false << false;
        QTest::newRow("digit-first host name") << "1host" << "502" << "21" << "Roof" << false << false;
        QTest::newRow("name entry before a lookup") << "localhost" << "502" << "21" << "Roof" << false << true;
        QTest::newRow("accented name entry") << QString::fromUtf8("éq.lan") << "502" << "21" << "Roof" << false
                                             << true;
    }

    void checks()
    {
        QFETCH(QString, address);
        QFETCH(QString, port);
        QFETCH(QString, ftpPort);
        QFETCH(QString, name);
        QFETCH(bool, valid);
        QFETCH(bool, checkShown);

        ScriptedResolver resolver;
        DialogAddManually d(nullptr, &resolver);
        Form f(d);
        f.fill(address, port, ftpPort, name);
        QCOMPARE(submit(d), valid);
        QCOMPARE(!f.check->isHidden(), checkShown);
        QVERIFY(!f.ipValid->isHidden());
        if (valid) {
            QCOMPARE(d.getTheIp(), address);
            QCOMPARE(d.getThePort(), port.toInt());
            QCOMPARE(d.getTheFtpPort(), ftpPort.toInt());
            QCOMPARE(d.getTheName(), name);
            QVERIFY(!d.getTheDnsNameFlag());
        }
        QVERIFY(resolver.pending.isEmpty());
    }

    void emptyAddressHidesChoices()
    {
        ScriptedResolver resolver;
        DialogAddManually d(nullptr, &resolver);
        Form f(d);
        f.fill(QString(), "502", "21", "Roof");
        QVERIFY(!submit(d));
        for (QWidget *w : std::initializer_list<QWidget *>{f.check, f.ipValid, f.isTL, f.isSB, f.isTVO})
            QVERIFY(w->isHidden());
    }

    void nameLookup_data()
    {
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("ip");

        QTest::newRow("one address") << QStringList{"127.0.0.1"} << false << true << "127.0.0.1";
        QTest::newRow("last IPv4 address kept") << QStringList{"127.0.0.1", "127.0.0.2"} << false << true
                                                << "127.0.0.2";
        QTest::newRow("IPv6 addresses skipped") << QStringList{"127.0.0.3", "::1"} << false << true << "127.0.0.3";
        QTest::newRow("IPv6 only") << QStringList{"::1"} << false << false << "";
        QTest::newRow("lookup failed") << QStringList() << true << false << "";
    }

    void nameLookup()
    {
        QFETCH(QStringList, addresses);
        QFETCH(bool, failed);
        QFETCH(bool, valid);
        QFETCH(QString, ip);

        ScriptedResolver resolver;
        DialogAddManually d(nullptr, &resolver);
        Form f(d);
        f.fill(QStringLiteral("localhost"), "502", "21", "Roof");
        runCheck(d);
        f.check->click();
        QCOMPARE(resolver.pending.size(), 1);
        QCOMPARE(resolver.pending.first().name, QStringLiteral("localhost"));
        QVERIFY(!submit(d)); // not yet answered
        resolver.answer(addresses, failed ? QHostInfo::HostNotFound : QHostInfo::NoError);
        QCOMPARE(submit(d), valid);
        QCOMPARE(d.getTheDnsNameFlag(), valid);
        if (valid) {
            QCOMPARE(d.getTheIp(), ip);
            QCOMPARE(d.getTheDnsName(), QStringLiteral("localhost"));
        }
    }

    // A lookup belongs to the text it was made for.
    void editWithdrawsLookup()
    {
        ScriptedResolver resolver;
        DialogAddManually d(nullptr, &resolver);
        Form f(d);
        f.fill(QStringLiteral("inverter.lan"), "502", "21", "Roof");
        f.check->click();
        resolver.answer({"127.0.0.5"});
        QVERIFY(submit(d));
        d.setTheSetIsValid(false);

        // another name: not looked up, so refused
        f.ip->setText(QStringLiteral("other.lan"));
        QVERIFY(!d.getTheDnsNameFlag());
        QVERIFY(!submit(d));

        // a dotted address afterwards is not handed on with the old name
        f.ip->setText(QStringLiteral("127.0.0.9"));
        QVERIFY(submit(d));
        QCOMPARE(d.getTheIp(), QStringLiteral("127.0.0.9"));
        QVERIFY(!d.getTheDnsNameFlag());
        QVERIFY(d.getTheDnsName().isEmpty());
    }

    void editWhileLookupPending()
    {
        ScriptedResolver resolver;
        DialogAddManually d(nullptr, &resolver);
        Form f(d);
        f.fill(QStringLiteral("slow.lan"), "502", "21", "Roof");
        f.check->click();
        const int id = resolver.pending.first().id;
        f.ip->setText(QStringLiteral("other.lan"));
        QCOMPARE(resolver.aborted, QList<int>{id});
        resolver.answer({"127.0.0.7"}); // arrives late all the same
        QVERIFY(!submit(d));
        QVERIFY(!d.getTheDnsNameFlag());
    }

    void editBetweenCheckAndAdd()
    {
        ScriptedResolver resolver;
        DialogAddManually d(nullptr, &resolver);
        Form f(d);
        f.fill(QStringLiteral("inverter.lan"), "502", "21", "Roof");
        f.check->click();
        resolver.answer({"127.0.0.5"});
        runCheck(d);
        f.ip->setText(QStringLiteral("x"));
        f.add->click(); // before the next check: not with the withdrawn name
        QVERIFY(!d.getTheSetIsValid());
    }

    void secondLookupReplacesFirst()
    {
        ScriptedResolver resolver;
        DialogAddManually d(nullptr, &resolver);
        Form f(d);
        f.fill(QStringLiteral("inverter.lan"), "502", "21", "Roof");
        f.check->click();
        f.check->click();
        QCOMPARE(resolver.aborted.size(), 1);
        resolver.answer({"127.0.0.1"}); // the first, withdrawn
        QVERIFY(!submit(d));
        resolver.answer({"127.0.0.2"});
        QVERIFY(submit(d));
        QCOMPARE(d.getTheIp(), QStringLiteral("127.0.0.2"));
    }

    void tvoChoiceHidden_data()
    {
        QTest::addColumn<bool>("tvoPresent");
        QTest::addColumn<QString>("address");
        QTest::newRow("present, address") << true << "192.168.1.10";
        QTest::newRow("present, name") << true << "inverter.lan";
        QTest::newRow("absent, address") << false << "192.168.1.10";
        QTest::newRow("absent, name") << false << "inverter.lan";
    }

    void tvoChoiceHidden()
    {
        QFETCH(bool, tvoPresent);
        QFETCH(QString, address);
        ScriptedResolver resolver;
        DialogAddManually d(nullptr, &resolver);
        d.setTVOIsAlreadyPresent(tvoPresent);
        Form f(d);
        f.fill(address, "502", "21", "Roof");
        runCheck(d);
        QCOMPARE(f.isTVO->isHidden(), tvoPresent);
        QVERIFY(!f.isTL->isHidden());
        QVERIFY(!f.isSB->isHidden());
    }

    void kindBoxes_data()
    {
        QTest::addColumn<QString>("clicks");
        QTest::addColumn<QString>("ticked");
        QTest::newRow("TL") << "IsTL" << "IsTL";
        QTest::newRow("SB then TVO") << "IsSB IsTVO" << "IsTVO";
        QTest::newRow("TL twice stays") << "IsTL IsTL" << "IsTL";
        QTest::newRow("TVO then SB") << "IsTVO IsSB" << "IsSB";
    }

    void kindBoxes()
    {
        QFETCH(QString, clicks);
        QFETCH(QString, ticked);
        ScriptedResolver resolver;
        DialogAddManually d(nullptr, &resolver);
        Form f(d);
        f.fill("192.168.1.10", "502", "21", "Roof");
        runCheck(d);
        for (const QString &box : clicks.split(' '))
            d.findChild<QCheckBox *>(box)->click();
        for (QCheckBox *box : {f.isTL, f.isSB, f.isTVO})
            QCOMPARE(box->isChecked(), box->objectName() == ticked);
        QVERIFY(submit(d));
        QCOMPARE(d.getTheIsTLFlag(), ticked == "IsTL");
        QCOMPARE(d.getTheIsSBFlag(), ticked == "IsSB");
        QCOMPARE(d.getTheIsTVOFlag(), ticked == "IsTVO");
    }

    void flags()
    {
        ScriptedResolver resolver;
        DialogAddManually d(nullptr, &resolver);
        Form f(d);
        QVERIFY(!d.getTheCloseFlag());
        f.fill("192.168.1.10", "502", "21", "Roof");
        QVERIFY(submit(d));
        // a refused entry's Add clears the submitted flag
        f.port->setText("0");
        QVERIFY(!submit(d));
        // the last accepted port stays
        QCOMPARE(d.getThePort(), 502);
        f.cancel->click();
        QVERIFY(d.getTheCloseFlag());
    }

    void lookupOfDeletedDialog()
    {
        ScriptedResolver resolver;
        auto *d = new DialogAddManually(nullptr, &resolver);
        Form f(*d);
        f.fill(QStringLiteral("inverter.lan"), "502", "21", "Roof");
        f.check->click();
        const int id = resolver.pending.first().id;
        delete d;
        QCOMPARE(resolver.aborted, QList<int>{id});
        resolver.answer({"127.0.0.1"}); // context gone: not delivered
    }
};

KDC_TEST_MAIN(TestDialogAddManually)
#include "tst_dialogaddmanually.moc"

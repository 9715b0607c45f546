// The manual-add dialog's checks, its DNS check (with a resolver of the
// test's own, never the system's) and the flags its owner polls.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "plant/dialogaddmanually.h"
#include "testmain.h"

namespace {

// Answers lookups only when the test says so.
class ScriptedResolver : public HostNameResolver
{
public:
    // One lookup still waiting for its answer. The context is held as a QPointer, so it turns null
    // by itself when that object is deleted, and answer() can tell that nobody is left to call.
    struct Pending
    {
        int id;
        QString name;
        QPointer<QObject> context;
        std::function<void(const QHostInfo &)> done;
    };

    // Nothing is answered here: the request is queued and its id returned, so the dialog has a
    // lookup under way until the test calls answer(). Ids count up from 101, the first value after
    // lastId's start of 100.
    int lookup(const QString &name, QObject *context, std::function<void(const QHostInfo &)> done) override
    {
        pending.append({++lastId, name, context, std::move(done)});
        return lastId;
    }
    // The entry stays in pending after an abort, so a test can still deliver its answer late and
    // see whether the dialog ignores it.
    void abort(int id) override { aborted.append(id); }

    // Delivers the answer of the oldest lookup, as the system would: also
    // after an abort, if it was already on its way.
    void answer(const QStringList &addresses, QHostInfo::HostInfoError error = QHostInfo::NoError)
    {
        // A failing QVERIFY returns from this helper only. It marks the test as failed and keeps
        // takeFirst() from running on an empty list, but the calling test goes on.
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

// Finds the dialog's widgets by object name, so renaming one in the dialog leaves a null pointer
// here that shows up only when a test uses it. The pointers are borrowed: the dialog must outlive
// the Form.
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

// A dialog with its own resolver and the fields filled in.
struct Entry
{
    Entry(const QString &address = QString(), const QString &modbus = QStringLiteral("502"),
          const QString &ftp = QStringLiteral("21"), const QString &equipment = QStringLiteral("Roof"))
    {
        f.fill(address, modbus, ftp, equipment);
    }
    // The order of these members matters. The dialog receives the resolver's address and the Form
    // searches the dialog, so they are built in this order. They are destroyed in reverse, which
    // keeps the resolver alive while the dialog's destructor aborts a pending lookup.
    ScriptedResolver resolver;
    DialogAddManually d{nullptr, &resolver};
    Form f{d};
};

void runCheck(DialogAddManually &d)
{
    // Called by name through the meta-object, which also reaches a slot that is not public. The
    // call is direct because dialog and test share a thread, so the verdict is settled on return;
    // a renamed slot makes invokeMethod() return false.
    QVERIFY(QMetaObject::invokeMethod(&d, "ChkTimeout"));
}

// Runs a check and presses Add: the submitted flag tells the verdict.
bool submit(DialogAddManually &d)
{
    // The check goes first so that Add finds a verdict on the current fields. A test that needs an
    // edit between the two, like editBetweenCheckAndAdd(), has to press Add itself.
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
        QTest::addColumn<QString>("refusal"); // what the dialog says after Add

        namespace R = ManualAddRefusal;
        const QString modbus = R::badPort(QStringLiteral("Modbus"));
        const QString ftp = R::badPort(QStringLiteral("FTP"));
        QTest::newRow("dotted address") << "127.0.0.10" << "502" << "21" << "Roof" << true << false << "";
        // Both ends of the accepted range in one row: 1 and 65534 pass, while the rows below
        // refuse the neighbours 0 and 65535.
        QTest::newRow("port 1 and 65534") << "127.0.0.10" << "1" << "65534" << "Roof" << true << false << "";
        QTest::newRow("port 0") << "127.0.0.10" << "0" << "21" << "Roof" << false << false << modbus;
        QTest::newRow("port 65535") << "127.0.0.10" << "65535" << "21" << "Roof" << false << false << modbus;
        QTest::newRow("port letters") << "127.0.0.10" << "abc" << "21" << "Roof" << false << false << modbus;
        QTest::newRow("negative port") << "127.0.0.10" << "-502" << "21" << "Roof" << false << false << modbus;
        QTest::newRow("ftp port 0") << "127.0.0.10" << "502" << "0" << "Roof" << false << false << ftp;
        QTest::newRow("ftp port 65535") << "127.0.0.10" << "502" << "65535" << "Roof" << false << false << ftp;
        QTest::newRow("empty name") << "127.0.0.10" << "502" << "21" << "" << false << false << R::noName();
        QTest::newRow("three groups") << "127.0.0" << "502" << "21" << "Roof" << false << false
                                      << R::badAddress("127.0.0");
        QTest::newRow("group 256") << "127.0.0.256" << "502" << "21" << "Roof" << false << false
                                   << R::badAddress("127.0.0.256");
        QTest::newRow("leading zero") << "127.0.0.010" << "502" << "21" << "Roof" << false << false
                                      << R::badAddress("127.0.0.010");
        QTest::newRow("trailing blank") << "127.0.0.10 " << "502" << "21" << "Roof" << false << false
                                        << R::badAddress("127.0.0.10 ");
        // This text starts with a digit and is judged as a dotted address, so 1host gets the
        // bad-address refusal and no Check button, unlike localhost below.
        QTest::newRow("digit-first host name") << "1host" << "502" << "21" << "Roof" << false << false
                                               << R::badAddress("1host");
        // A host name is well formed but has no address yet: the Check button is offered, and Add
        // is refused until a lookup has been answered.
        QTest::newRow("name entry before a lookup") << "localhost" << "502" << "21" << "Roof" << false << true
                                                    << R::nameNotLookedUp("localhost");
        QTest::newRow("accented name entry") << QString::fromUtf8("éq.lan") << "502" << "21" << "Roof" << false
                                             << true << R::nameNotLookedUp(QString::fromUtf8("éq.lan"));
        // the address is judged first
        QTest::newRow("bad address and port") << "127.0.0" << "0" << "21" << "" << false << false
                                              << R::badAddress("127.0.0");
        QTest::newRow("empty address") << "" << "502" << "21" << "Roof" << false << false << R::noAddress();
    }

    void checks()
    {
        QFETCH(QString, address);
        QFETCH(QString, port);
        QFETCH(QString, ftpPort);
        QFETCH(QString, name);
        QFETCH(bool, valid);
        QFETCH(bool, checkShown);
        QFETCH(QString, refusal);

        Entry e(address, port, ftpPort, name);
        QCOMPARE(submit(e.d), valid);
        // isHidden() is used because the dialog itself is not shown: isVisible() would be false
        // for every child, whereas isHidden() tells what the dialog decided for this one.
        QCOMPARE(!e.f.check->isHidden(), checkShown);
        QCOMPARE(e.d.getTheRefusal(), refusal);
        QCOMPARE(e.d.findChild<QLabel *>("Refusal")->text(), refusal);
        // an edit clears it
        e.f.name->setText(name + QLatin1Char('x'));
        // The appended letter makes the text differ in every row, the empty name included, so a
        // change is signalled and the old refusal must go at once, without another check.
        QVERIFY(e.d.getTheRefusal().isEmpty());
        if (address.isEmpty())
            return;
        QVERIFY(!e.f.ipValid->isHidden());
        // The getters are compared after the name field was edited, so getTheName() must give the
        // name as submitted, "Roof" and not "Roofx". For a refused entry they are left out, since
        // such an entry does not replace earlier values.
        if (valid) {
            QCOMPARE(e.d.getTheIp(), address);
            QCOMPARE(e.d.getThePort(), port.toInt());
            QCOMPARE(e.d.getTheFtpPort(), ftpPort.toInt());
            QCOMPARE(e.d.getTheName(), name);
            QVERIFY(!e.d.getTheDnsNameFlag());
        }
        QVERIFY(e.resolver.pending.isEmpty());
    }

    void emptyAddressHidesChoices()
    {
        Entry e;
        QVERIFY(!submit(e.d));
        for (QWidget *w : std::initializer_list<QWidget *>{e.f.check, e.f.ipValid, e.f.isTL, e.f.isSB, e.f.isTVO})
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
        // The lookup succeeds here, yet the name is refused like a failed one: without an IPv4
        // address there is nothing to hand on.
        QTest::newRow("IPv6 only") << QStringList{"::1"} << false << false << "";
        QTest::newRow("lookup failed") << QStringList() << true << false << "";
    }

    void nameLookup()
    {
        QFETCH(QStringList, addresses);
        QFETCH(bool, failed);
        QFETCH(bool, valid);
        QFETCH(QString, ip);

        Entry e(QStringLiteral("localhost"));
        runCheck(e.d);
        e.f.check->click();
        QCOMPARE(e.resolver.pending.size(), 1);
        QCOMPARE(e.resolver.pending.first().name, QStringLiteral("localhost"));
        QVERIFY(!submit(e.d)); // not yet answered
        QCOMPARE(e.d.getTheRefusal(), ManualAddRefusal::lookingUp(QStringLiteral("localhost")));
        e.resolver.answer(addresses, failed ? QHostInfo::HostNotFound : QHostInfo::NoError);
        // a name without an IPv4 address is told at once, and again at Add
        const QString unknown = valid ? QString() : ManualAddRefusal::unknownName(QStringLiteral("localhost"));
        QCOMPARE(e.d.getTheRefusal(), unknown);
        QCOMPARE(submit(e.d), valid);
        QCOMPARE(e.d.getTheRefusal(), unknown);
        QCOMPARE(e.d.getTheDnsNameFlag(), valid);
        if (valid) {
            QCOMPARE(e.d.getTheIp(), ip);
            QCOMPARE(e.d.getTheDnsName(), QStringLiteral("localhost"));
        }
    }

    // A lookup belongs to the text it was made for.
    void editWithdrawsLookup()
    {
        Entry e(QStringLiteral("inverter.lan"));
        e.f.check->click();
        e.resolver.answer({"127.0.0.5"});
        QVERIFY(submit(e.d));
        e.d.setTheSetIsValid(false);

        // another name: not looked up, so refused
        e.f.ip->setText(QStringLiteral("other.lan"));
        // The edit alone drops the looked-up name, before any check has run.
        QVERIFY(!e.d.getTheDnsNameFlag());
        QVERIFY(!submit(e.d));

        // a dotted address afterwards is not handed on with the old name
        e.f.ip->setText(QStringLiteral("127.0.0.9"));
        QVERIFY(submit(e.d));
        QCOMPARE(e.d.getTheIp(), QStringLiteral("127.0.0.9"));
        QVERIFY(!e.d.getTheDnsNameFlag());
        QVERIFY(e.d.getTheDnsName().isEmpty());
    }

    void editWhileLookupPending()
    {
        Entry e(QStringLiteral("slow.lan"));
        e.f.check->click();
        // The id is noted before the edit so that the abort can be matched to this very request.
        // Comparing the whole list also rules out a second abort.
        const int id = e.resolver.pending.first().id;
        e.f.ip->setText(QStringLiteral("other.lan"));
        QCOMPARE(e.resolver.aborted, QList<int>{id});
        e.resolver.answer({"127.0.0.7"}); // arrives late all the same
        // If the late answer were accepted, other.lan would be submitted with the address found
        // for slow.lan.
        QVERIFY(!submit(e.d));
        QVERIFY(!e.d.getTheDnsNameFlag());
    }

    void editBetweenCheckAndAdd()
    {
        Entry e(QStringLiteral("inverter.lan"));
        e.f.check->click();
        e.resolver.answer({"127.0.0.5"});
        // This check accepts the entry, and the edit that follows must undo that verdict. submit()
        // cannot be used here: it would run a fresh check and judge the new text before Add.
        runCheck(e.d);
        e.f.ip->setText(QStringLiteral("x"));
        e.f.add->click(); // before the next check: not with the withdrawn name
        QVERIFY(!e.d.getTheSetIsValid());
    }

    void secondLookupReplacesFirst()
    {
        Entry e(QStringLiteral("inverter.lan"));
        e.f.check->click();
        e.f.check->click();
        QCOMPARE(e.resolver.aborted.size(), 1);
        e.resolver.answer({"127.0.0.1"}); // the first, withdrawn
        QVERIFY(!submit(e.d));
        e.resolver.answer({"127.0.0.2"});
        QVERIFY(submit(e.d));
        QCOMPARE(e.d.getTheIp(), QStringLiteral("127.0.0.2"));
    }

    void tvoChoiceHidden_data()
    {
        QTest::addColumn<bool>("tvoPresent");
        QTest::addColumn<QString>("address");
        QTest::newRow("present, address") << true << "127.0.0.10";
        QTest::newRow("present, name") << true << "inverter.lan";
        QTest::newRow("absent, address") << false << "127.0.0.10";
        QTest::newRow("absent, name") << false << "inverter.lan";
    }

    void tvoChoiceHidden()
    {
        QFETCH(bool, tvoPresent);
        QFETCH(QString, address);
        Entry e(address);
        e.d.setTVOIsAlreadyPresent(tvoPresent);
        runCheck(e.d);
        QCOMPARE(e.f.isTVO->isHidden(), tvoPresent);
        QVERIFY(!e.f.isTL->isHidden());
        QVERIFY(!e.f.isSB->isHidden());
    }

    void kindBoxes_data()
    {
        // Object names separated by blanks, clicked in that order; the second column names the one
        // box left ticked.
        QTest::addColumn<QString>("clicks");
        QTest::addColumn<QString>("ticked");
        QTest::newRow("TL") << "IsTL" << "IsTL";
        QTest::newRow("SB then TVO") << "IsSB IsTVO" << "IsTVO";
        // The second click would untick a plain check box. Here it must stay ticked, so that
        // clicking a chosen kind again does not leave the entry without one.
        QTest::newRow("TL twice stays") << "IsTL IsTL" << "IsTL";
        QTest::newRow("TVO then SB") << "IsTVO IsSB" << "IsSB";
    }

    void kindBoxes()
    {
        QFETCH(QString, clicks);
        QFETCH(QString, ticked);
        Entry e("127.0.0.10");
        runCheck(e.d);
        for (const QString &box : clicks.split(' '))
            e.d.findChild<QCheckBox *>(box)->click();
        for (QCheckBox *box : {e.f.isTL, e.f.isSB, e.f.isTVO})
            QCOMPARE(box->isChecked(), box->objectName() == ticked);
        QVERIFY(submit(e.d));
        QCOMPARE(e.d.getTheIsTLFlag(), ticked == "IsTL");
        QCOMPARE(e.d.getTheIsSBFlag(), ticked == "IsSB");
        QCOMPARE(e.d.getTheIsTVOFlag(), ticked == "IsTVO");
    }

    void flags()
    {
        Entry e("127.0.0.10");
        QVERIFY(!e.d.getTheCloseFlag());
        QVERIFY(submit(e.d));
        // a refused entry's Add clears the submitted flag
        e.f.port->setText("0");
        QVERIFY(!submit(e.d));
        // the last accepted port stays
        QCOMPARE(e.d.getThePort(), 502);
        e.f.cancel->click();
        QVERIFY(e.d.getTheCloseFlag());
    }

    void lookupOfDeletedDialog()
    {
        ScriptedResolver resolver;
        // Allocated on the heap so the test can choose when it dies; the resolver on the stack
        // outlives it and records the abort made during destruction.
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

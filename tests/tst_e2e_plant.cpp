// The whole program against a simulated plant: the simulator runs on loopback
// addresses, the plant is seeded into this test's own settings as the demo
// does it, the main window is made as the program makes it and the first-use
// choice is made in its dialog. From then on everything runs by the program's
// own timers; the test only steers the simulated equipment through its
// control interface and reads what the panels and the total line show.

#include <QComboBox>
#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QPushButton>

#include "equipment/invbutton.h"
#include "invbuttonaccess.h"
#include "maindialogaccess.h"
#include "plant/dialogfirstuse.h"
#include "plant/maindialog.h"
#include "plant/netinterfaces.h"
#include "simprocess.h"
#include "testmain.h"

namespace {

const char *const PlantName = "E2E";
const int AliveMs = 40000; // connection, identity and first measures of every panel

// What one simulated inverter is made to read, and what its panel must show.
struct InverterCase
{
    const char *id;
    int phasePower[3]; // registers 24-26, in 10 W
    int dailyEnergy;   // registers 48-49, in 0.1 kWh
    const char *power;
    const char *energy;
};

const InverterCase Inverters[] = {
    // old map: registers 10-40 only, so today's energy stays 0
    {"inv120", {100, 100, 100}, 777, "3.0 KW", "0.0 KWh"},
    {"inv123", {130, 130, 130}, 456, "3.9 KW", "45.6 KWh"},
    {"inv133", {500, 600, 700}, 1234, "18.0 KW", "123.4 KWh"},
    {"inv150", {6000, 6000, 6000}, 98765, "180.0 KW", "9876.5 KWh"},
    // the IXO line shows its power in W
    {"ixo150", {150, 160, 170}, 321, "4800.0 W", "32.1 KWh"},
};
// 3000 + 3900 + 18000 + 180000 + 4800 W over seven panels (string box and TVO included)
const char *const TotalLine = "Total power: 209.7 KW, 7 equipments. No alarms.";
const char *const TotalLineInAlarm = "Total power: 209.7 KW, 7 equipments. At least one equipment is in alarm.";

// String-box currents in 0.1 A, registers 20-27 (low byte first on the wire).
const int StringCurrents[8] = {100, 111, 122, 133, 144, 155, 166, 177};


QByteArray plantFile()
{
    const QString noon = QDate::currentDate().toString(Qt::ISODate) + QStringLiteral("T12:00:00");
    QJsonArray equipment;
    auto add = [&](QJsonObject e, int address) {
        e.insert(QStringLiteral("address"), QStringLiteral("127.0.0.%1").arg(address));
        e.insert(QStringLiteral("modbus_port"), 0);
        e.insert(QStringLiteral("ftp_port"), 0);
        equipment.append(e);
    };
    add({{"id", "tvo1"}, {"kind", "tvo"}, {"version", 123}, {"name", "UPS"}, {"ftp", false}}, 71);
    add({{"id", "inv120"}, {"version", 120}, {"name", "Old roof"}, {"nominal_power", 5000}}, 72);
    add({{"id", "inv123"}, {"version", 123}, {"name", "Roof"}, {"nominal_power", 6000}}, 73);
    add({{"id", "inv133"}, {"version", 133}, {"name", "Field 2"}, {"nominal_power", 20000},
         {"autoconsumo", true}}, 74);
    add({{"id", "inv150"}, {"version", 150}, {"name", "Field 3"}, {"nominal_power", 250000},
         {"battery", true}}, 75);
    add({{"id", "ixo150"}, {"kind", "ixo"}, {"version", 150}, {"name", "IXO"}, {"nominal_power", 8000}}, 76);
    add({{"id", "sb1"}, {"kind", "stringbox"}, {"version", 103}, {"name", "Strings"}}, 77);
    const QJsonObject plant{{"clock", noon}, {"log_days", 2}, {"equipment", equipment}};
    return QJsonDocument(plant).toJson();
}

QString wire(int value)
{
    return QString::number(value & 0xFFFF);
}

} // namespace

class TestE2EPlant : public QObject
{
    Q_OBJECT

    SimProcess sim;
    MainDialog *window = nullptr;

    InvButton *panel(const QString &id)
    {
        const SimProcess::Equipment e = sim.equipment.value(id);
        for (InvButton *b : MainDialogTestAccess{*window}.invButtons()) {
            if (b && b->GetRealIp() == e.address)
                return b;
        }
        return nullptr;
    }
    QString totalLine()
    {
        // the whole line, also when the label shows it elided
        const QLabel *l = window->findChild<QLabel *>(QStringLiteral("TotalPower"));
        return l->toolTip().isEmpty() ? l->text() : l->toolTip();
    }
    bool ok(const QString &command) { return sim.command(command.toUtf8()).startsWith("OK"); }

    // Requests the equipment has received so far.
    int requests(const QString &id)
    {
        const QByteArray answer = sim.command("state " + id.toUtf8());
        return QJsonDocument::fromJson(answer.mid(3)).object().value(QLatin1String("requests")).toInt();
    }

    void setInverter(const InverterCase &c, int scale = 1)
    {
        QVERIFY(ok(QStringLiteral("set %1 24 %2 %3 %4")
                       .arg(QLatin1String(c.id), wire(c.phasePower[0] * scale), wire(c.phasePower[1] * scale),
                            wire(c.phasePower[2] * scale))));
        QVERIFY(ok(QStringLiteral("set %1 34 1").arg(QLatin1String(c.id))));
        QVERIFY(ok(QStringLiteral("set %1 48 %2 %3")
                       .arg(QLatin1String(c.id), wire(c.dailyEnergy >> 16), wire(c.dailyEnergy))));
    }

    // Waits until the panel is connected and shows the given power.
    bool showsPower(InvButton *p, const QString &power, int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs) {
            if (p->getTheServerIsConnected() && inside(p).theInstantPower()->text() == power)
                return true;
            QTest::qWait(50);
        }
        qWarning().noquote() << p->GetRealIp() << "shows" << inside(p).theInstantPower()->text() << "and"
                             << inside(p).Disconnected_Label()->text() << "instead of" << power;
        return false;
    }

private slots:
    void initTestCase()
    {
        NetInterfaces::setProvider([] {
            NetInterface en;
            en.name = en.humanReadableName = QStringLiteral("e2e0");
            en.addresses << QHostAddress(QStringLiteral("127.0.0.1"));
            return QList<NetInterface>{en};
        });

        QVERIFY(sim.start(plantFile()));
        QCOMPARE(sim.equipment.size(), 7);

        for (const InverterCase &c : Inverters)
            setInverter(c);
        QStringList currents;
        for (int v : StringCurrents)
            currents << wire(((v & 0xFF) << 8) | (v >> 8));
        QVERIFY(ok(QStringLiteral("set sb1 20 ") + currents.join(QLatin1Char(' '))));

        // The settings as the demo writes them, into this test's own folder.
        QProcess seed;
        seed.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        seed.start(QStringLiteral(KDC_PYTHON),
                   {QStringLiteral(KDC_SOURCE_DIR "/scripts/seed-settings.py"), QStringLiteral("--config"),
                    qEnvironmentVariable("XDG_CONFIG_HOME"), QStringLiteral("--plant"), QLatin1String(PlantName),
                    QStringLiteral("--names"), sim.plantFile()});
        QVERIFY(seed.waitForStarted(10000));
        seed.write(sim.readyText);
        seed.closeWriteChannel();
        QVERIFY(seed.waitForFinished(20000));
        QCOMPARE(seed.exitCode(), 0);

        // As the program starts: the window opens its settings under the
        // executable's name before the names are set.
        QCoreApplication::setApplicationName(QStringLiteral("KalmoDataControl"));
        window = new MainDialog;
        QCoreApplication::setOrganizationName(QStringLiteral("Norvel"));
        window->show();

        DialogFirstUse *first = MainDialogTestAccess{*window}.dialogFirstUse();
        QVERIFY(first);
        auto *interfaces = first->findChild<QComboBox *>(QStringLiteral("ComboInterface"));
        QCOMPARE(interfaces->currentText(), QStringLiteral("127.0.0.1 [e2e0]"));
        auto *plants = first->findChild<QComboBox *>(QStringLiteral("ComboInterfacePlant"));
        const int index = plants->findText(QLatin1String(PlantName));
        QVERIFY2(index >= 0, "the seeded plant is offered");
        plants->setCurrentIndex(index);
        first->findChild<QPushButton *>(QStringLiteral("pushButtonApplyConfig"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!MainDialogTestAccess{*window}.dialogFirstUse(), 5000);
        QVERIFY(MainDialogTestAccess{*window}.waitForPanels());
        QCOMPARE(MainDialogTestAccess{*window}.invButtons().size(), 7);
        for (const QString &id : sim.equipment.keys())
            QVERIFY2(panel(id), qPrintable(id));
    }

    void cleanupTestCase()
    {
        delete window;
        window = nullptr;
        sim.stop();
        NetInterfaces::setProvider({});
    }

    void inverterPanelShowsTheSimulatorsFigures_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(sizeof Inverters / sizeof Inverters[0]); ++i)
            QTest::newRow(Inverters[i].id) << i;
    }
    void inverterPanelShowsTheSimulatorsFigures()
    {
        QFETCH(int, index);
        const InverterCase &c = Inverters[index];
        InvButton *p = panel(QLatin1String(c.id));
        QVERIFY(showsPower(p, QLatin1String(c.power), AliveMs));
        QTRY_COMPARE_WITH_TIMEOUT(inside(p).theInstantEnergy()->text(), QLatin1String(c.energy), 5000);
        QVERIFY(!p->property(InvButton::TitleGreyProperty).toBool());
        QVERIFY(inside(p).theNominalPower() > 0);
        QVERIFY(p->getTheEnabledButtonsFlag());
    }

    void stringBoxShowsItsCurrents()
    {
        InvButton *p = panel(QStringLiteral("sb1"));
        QVERIFY(p->getIsStringBox());
        QTRY_VERIFY_WITH_TIMEOUT(p->getTheServerIsConnected(), AliveMs);
        for (int i = 0; i < 8; ++i) {
            const QString text = QString::number(StringCurrents[i] / 10.0, 'f', 1) + QLatin1Char('A');
            QTRY_COMPARE_WITH_TIMEOUT(inside(p).theSBLabel()[i]->text(), text, 5000);
        }
    }

    void tvoPanelShowsItsUnit()
    {
        InvButton *p = panel(QStringLiteral("tvo1"));
        QVERIFY(p->getTheInvIsTVO());
        QTRY_VERIFY_WITH_TIMEOUT(p->getTheServerIsConnected(), AliveMs);
        for (QLabel *l : {inside(p).PN(), inside(p).BattPerc(), inside(p).OutWPerc(), inside(p).InAmpsPerc()}) {
            QVERIFY(l);
            QTRY_VERIFY_WITH_TIMEOUT(l->text() != QLatin1String("---") && !l->text().isEmpty(), 10000);
        }
        // A TVO unit in the plant hides the full-screen and plant buttons.
        QVERIFY(!window->findChild<QWidget *>(QStringLiteral("ButtonFullScreen"))->isVisible());
    }

    void totalLineSumsThePlant()
    {
        for (const InverterCase &c : Inverters)
            QVERIFY2(showsPower(panel(QLatin1String(c.id)), QLatin1String(c.power), AliveMs), c.id);
        QTRY_COMPARE_WITH_TIMEOUT(totalLine(), QLatin1String(TotalLine), 5000);

        // One inverter reporting a fault status puts the plant in alarm.
        QVERIFY(ok(QStringLiteral("set inv133 34 3")));
        QTRY_COMPARE_WITH_TIMEOUT(totalLine(), QLatin1String(TotalLineInAlarm), 10000);
        QVERIFY(panel(QStringLiteral("inv133"))->theInvIsInAlarm());
        QVERIFY(ok(QStringLiteral("set inv133 34 1")));
        QTRY_COMPARE_WITH_TIMEOUT(totalLine(), QLatin1String(TotalLine), 10000);
    }

    // The equipment goes away for a while and comes back on the same port.
    void restartedEquipmentGreysOutAndComesBack()
    {
        const InverterCase &c = Inverters[3];
        InvButton *p = panel(QLatin1String(c.id));
        QVERIFY(showsPower(p, QLatin1String(c.power), AliveMs));

        QVERIFY(sim.send("restart " + QByteArray(c.id) + " 4500")); // answered once it is back
        QStringList texts;
        bool grey = false, dashes = false, disabled = false;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 30000) {
            const QString t = inside(p).Disconnected_Label()->text();
            if (texts.isEmpty() || texts.last() != t)
                texts << t;
            if (!p->getTheServerIsConnected()) {
                grey = grey || p->property(InvButton::TitleGreyProperty).toBool();
                dashes = dashes || inside(p).theInstantPower()->text() == QLatin1String("P = ----");
                disabled = disabled || !p->getTheEnabledButtonsFlag();
            } else if (texts.contains(QLatin1String("Starting..."))
                       && inside(p).theInstantPower()->text() == QLatin1String(c.power)) {
                break;
            }
            QTest::qWait(20);
        }
        QVERIFY2(texts.contains(QLatin1String("Disconnected.")) || !texts.filter(QRegExp("^Last seen: ")).isEmpty(),
                 qPrintable(texts.join(QLatin1String(" | "))));
        QVERIFY2(texts.contains(QLatin1String("Starting...")), qPrintable(texts.join(QLatin1String(" | "))));
        QVERIFY(grey);
        QVERIFY(dashes);
        QVERIFY(disabled);
        QVERIFY(showsPower(p, QLatin1String(c.power), 1000));
        QVERIFY(!p->property(InvButton::TitleGreyProperty).toBool());
        QVERIFY(p->getTheEnabledButtonsFlag());
        QCOMPARE(sim.answer(), QByteArray("OK"));
        QTRY_COMPARE_WITH_TIMEOUT(totalLine(), QLatin1String(TotalLine), 10000);
    }

    // Replies that the panel cannot take: it keeps running, shows what the
    // fault leads to and takes the equipment's figures again afterwards.
    void faultyRepliesLeaveThePanelWorking_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("whileFaulty"); // status text expected, or empty: connected, old figures
        QTest::newRow("replies too long") << "inv133" << "resize 0 2000 5" << "TIMEOUT";
        QTest::newRow("replies too short") << "inv123" << "resize 0 2000 -3" << "TIMEOUT";
        // Exceptions are answers (no timeout), but the last figures are not
        // shown as live while no measures come.
        QTest::newRow("exception to every read") << "ixo150" << "exception 0 2000 4" << "Error MODBUS TCP!";
        QTest::newRow("exception to the measures") << "inv120" << "exception 24 24 2" << "Error MODBUS TCP!";
    }
    void faultyRepliesLeaveThePanelWorking()
    {
        QFETCH(QString, id);
        QFETCH(QString, fault);
        QFETCH(QString, whileFaulty);
        const InverterCase *c = nullptr;
        for (const InverterCase &i : Inverters) {
            if (id == QLatin1String(i.id))
                c = &i;
        }
        QVERIFY(c);
        InvButton *p = panel(id);
        QVERIFY(showsPower(p, QLatin1String(c->power), AliveMs));

        QVERIFY(ok(QStringLiteral("fault %1 %2").arg(id, fault)));
        setInverter(*c, 2); // the figures change while the replies are faulty
        if (whileFaulty.isEmpty()) {
            const int from = requests(id);
            QTRY_VERIFY_WITH_TIMEOUT(requests(id) >= from + 20, 20000);
            QVERIFY(p->getTheServerIsConnected());
            QCOMPARE(inside(p).theInstantPower()->text(), QLatin1String(c->power));
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(inside(p).Disconnected_Label()->text(), whileFaulty, 30000);
            QCOMPARE(inside(p).theInstantPower()->text(), QStringLiteral("P = ----"));
        }

        QVERIFY(ok(QStringLiteral("fault %1 %2 off").arg(id, fault.section(QLatin1Char(' '), 0, 0))));
        setInverter(*c);
        QVERIFY(showsPower(p, QLatin1String(c->power), 30000));
        QTRY_COMPARE_WITH_TIMEOUT(inside(p).theInstantEnergy()->text(), QLatin1String(c->energy), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(totalLine(), QLatin1String(TotalLine), 10000);
    }
};

KDC_TEST_MAIN(TestE2EPlant)
#include "tst_e2e_plant.moc"

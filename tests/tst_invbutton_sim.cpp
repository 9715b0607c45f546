// Panels of every kind and firmware against the simulated equipment: the
// cycle runs without a reply of the wrong size, the blocks hold what the
// equipment serves, the writes reach its registers, and the panel survives
// the equipment's faults.

#include "testmain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include "dialogs/dialogcommparams.h"
#include "dialogs/dialogsetup.h"

#include "invbuttonaccess.h"
#include "panelrig.h"
#include "simprocess.h"

using panelrig::makePanel;
using panelrig::tick;

namespace {

// Each id is the key that the data rows and panelFor() use to find the unit's port. The unit
// "faulty" is kept apart from the others, so that injected faults and a stopped server do not
// reach the units whose registers and counters other tests compare.
const char kPlant[] = R"({
  "equipment": [
    {"id": "inv120", "version": 120, "ftp": false},
    {"id": "inv123", "version": 123, "ftp": false},
    {"id": "inv126", "version": 126, "ftp": false},
    {"id": "inv130", "version": 130, "ftp": false},
    {"id": "inv133", "version": 133, "ftp": false, "autoconsumo": true},
    {"id": "inv150", "version": 150, "ftp": false, "nominal_power": 250000, "battery": true},
    {"id": "ixoold", "kind": "ixo", "version": 100, "type_text": "1.0.0", "ftp": false},
    {"id": "ixonew", "kind": "ixo", "version": 150, "ftp": false, "qelt": true},
    {"id": "sb1", "kind": "stringbox", "ftp": false},
    {"id": "tvo1", "kind": "tvo", "ftp": false},
    {"id": "faulty", "version": 150, "ftp": false}
  ]
})";

// One process serves the whole run, created at the first call. Its units keep their registers,
// recorded writes and counters from one test to the next, so a test must clear or allow for what
// ran before it.
SimProcess &sim()
{
    static SimProcess s;
    return s;
}

// A reply that does not begin with OK becomes a null value. Its toObject() and toArray() are then
// empty, so a refused command shows up in the callers as a zero or an empty list in their
// comparisons.
QJsonValue answer(const QByteArray &line)
{
    const QByteArray a = sim().command(line);
    if (!a.startsWith("OK"))
        return QJsonValue();
    // Skips the three characters "OK " in front of the JSON.
    const QJsonDocument d = QJsonDocument::fromJson(a.mid(3));
    return d.isArray() ? QJsonValue(d.array()) : QJsonValue(d.object());
}

// Gives SIM1, SIM2 and so on. The name is part of the settings key, so a panel on a port used
// before does not pick up the settings of an earlier panel.
QString uniquePlant()
{
    static int n = 0;
    return QStringLiteral("SIM%1").arg(++n);
}

// The ixo and tvo flags reach the panel only through the stored settings, so these must be written
// before makePanel() runs. The panel is returned even when no connection came within 5 s: callers
// must check theServerIsConnected() first.
std::unique_ptr<InvButton> panelFor(const QString &id, const QString &type, bool ixo, bool tvo)
{
    const quint16 port = sim().equipment.value(id).modbus;
    const QString plant = uniquePlant();
    panelrig::presetSettings(panelrig::keyOf(QStringLiteral("127.0.0.1"), port, plant), ixo, tvo);
    auto p = makePanel(port, type, plant);
    QElapsedTimer t;
    t.start();
    while (!inside(p).theServerIsConnected() && t.elapsed() < 5000)
        QTest::qWait(5);
    return p;
}

// Stops at the first tick that fails, so a false result can mean that fewer than n ticks ran.
bool runTicks(InvButton *p, int n)
{
    for (int i = 0; i < n; ++i)
        if (!tick(p))
            return false;
    return true;
}

// The recorded writes of one equipment as "function:register:values".
QStringList writesOf(const QString &id)
{
    // A single write of 50 to register 112 reads "6:112:50"; a block write reads
    // "16:140:257,258,...". The order is that of the record. The command also clears the record,
    // so a call whose result is dropped serves to start from an empty one.
    QStringList out;
    for (const QJsonValue &w : answer("writes " + id.toLatin1() + " clear").toArray()) {
        const QJsonObject o = w.toObject();
        QStringList values;
        for (const QJsonValue &v : o.value("values").toArray())
            values << QString::number(v.toInt());
        out << QStringLiteral("%1:%2:%3").arg(o.value("function").toInt()).arg(o.value("register").toInt())
                   .arg(values.join(QLatin1Char(',')));
    }
    return out;
}

} // namespace

// Qt Test runs initTestCase() first, then the slots in the order declared here, then
// cleanupTestCase(). The class holds no panel: each test makes its own and the unique_ptr deletes
// it on every return, a failed check included.
class TestInvButtonSim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void eachProfileRunsAndDecodes_data();
    void eachProfileRunsAndDecodes();
    void writesReachTheEquipment_data();
    void writesReachTheEquipment();
    void commandKeepsTheHeldLimit_data();
    void commandKeepsTheHeldLimit();
    void faultsAreSurvived_data();
    void faultsAreSurvived();
    void stoppedEquipmentIsReconnected();
    void cleanupTestCase();
};

// When a check fails here, Qt Test runs none of the tests, which could do nothing without the
// simulator.
void TestInvButtonSim::initTestCase()
{
    QVERIFY(sim().start(kPlant));
    QCOMPARE(sim().command("ping"), QByteArray("OK pong"));
}

void TestInvButtonSim::cleanupTestCase()
{
    sim().stop();
}

// "type" is what the panel is told, "version" what it must have decoded after the ticks. The
// string box and TVO rows return before version, oldModbus and label are compared, so their values
// there have no effect. An empty label also skips the checks on the probes.
void TestInvButtonSim::eachProfileRunsAndDecodes_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("ixo");
    QTest::addColumn<bool>("tvo");
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("oldModbus");
    QTest::addColumn<QString>("label");

    QTest::newRow("old map 1.2.0") << "inv120" << "1.2.0" << false << false << 120 << true << "";
    QTest::newRow("1.2.3") << "inv123" << "1.2.3" << false << false << 123 << false << "Z5";
    QTest::newRow("1.2.6") << "inv126" << "1.2.6" << false << false << 126 << false << "Z5";
    QTest::newRow("1.3.0") << "inv130" << "1.3.0" << false << false << 130 << false << "Z5";
    QTest::newRow("1.3.3 self-consumption") << "inv133" << "1.3.3" << false << false << 133 << false << "Z5";
    QTest::newRow("1.5.0 big with battery") << "inv150" << "1.5.0" << false << false << 150 << false << "Z250";
    QTest::newRow("IXO old map") << "ixoold" << "1.0.0" << true << false << 100 << true << "IXO 5000";
    QTest::newRow("IXO new QELT") << "ixonew" << "1.5.0" << true << false << 150 << false << "QELT 5000";
    QTest::newRow("string box") << "sb1" << "SB_1.0.3" << false << false << 0 << true << "";
    QTest::newRow("TVO") << "tvo1" << "1.2.3" << false << true << 0 << true << "";
}

void TestInvButtonSim::eachProfileRunsAndDecodes()
{
    QFETCH(QString, id);
    QFETCH(QString, type);
    QFETCH(bool, ixo);
    QFETCH(bool, tvo);
    QFETCH(int, version);
    QFETCH(bool, oldModbus);
    QFETCH(QString, label);

    auto p = panelFor(id, type, ixo, tvo);
    QVERIFY(inside(p).theServerIsConnected());
    QVERIFY(runTicks(p.get(), 24));
    QCOMPARE(inside(p).theQueryInterval(), 300); // no reply of the wrong size
    QCOMPARE(inside(p).theTimeoutCounter(), 0);
    const QJsonObject state = answer("state " + id.toLatin1()).toObject();
    // One request per tick at the least: a tick that sent nothing would leave the count short.
    QVERIFY(state.value("requests").toInt() >= 24);

    if (tvo) {
        QCOMPARE(int(inside(p).TvoStatusBlock().version), 123);
        QVERIFY(inside(p).tvoDataValid());
        QVERIFY(inside(p).TvoMeasuresBlock()[40] <= 100); // battery capacity in %
        return;
    }
    // The row passes both flags as false for a string box, so the panel has to recognise it by
    // other means than those settings.
    if (p->getIsStringBox()) {
        QCOMPARE(inside(p).theQueryStatus(), int(QUERY_SB));
        int nonZero = 0;
        for (quint16 c : inside(p).SbCurrentsBlock())
            nonZero += c != 0;
        // The simulated sun rises at 06:00 and sets at 20:00; for about a
        // quarter of an hour after the one and before the other no string
        // carries 0.1 A (the check leaves half an hour).
        const QTime now = QTime::currentTime();
        // At 12:00 at least one current must be non-zero; at 05:00 or 19:30 all zeros pass.
        QVERIFY(nonZero > 0 || now < QTime(6, 30) || now >= QTime(19, 30));
        return;
    }
    QCOMPARE(int(inside(p).theVersion()), version);
    QCOMPARE(inside(p).theInverterHasOldModbus(), oldModbus);
    // Compared with the simulator's own figure, so the 250000 W unit and those with a default
    // power share one check.
    QCOMPARE(p->getTheNominalPower(), state.value("nominal_power").toDouble());
    QVERIFY(inside(p).theMeasuresAreValid());
    if (!label.isEmpty()) {
        QCOMPARE(inside(p).Nominal()->text(), label);
        QCOMPARE(p->getTheKVPAC(), 100);
        QVERIFY(inside(p).theProbeMask() != 0);
        QVERIFY(qstrlen(inside(p).theProbeNames()[0]) > 0);
    }
}

void TestInvButtonSim::writesReachTheEquipment_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("ixo");
    QTest::addColumn<QStringList>("blockWrites");

    // These are 0x0101 to 0x0107. From 258 on the two bytes differ, so a word sent in the wrong
    // byte order would be seen: 258 would arrive as 513.
    const QString seven = "257,258,259,260,261,262,263";
    QTest::newRow("old map, one register at a time")
        << "inv120" << "1.2.0" << false
        << QStringList{"6:140:257", "6:141:258", "6:142:259", "6:143:260", "6:144:261", "6:145:262",
                       "6:146:263", "6:112:50"};
    QTest::newRow("1.3.3, seven registers") << "inv133" << "1.3.3" << false
                                            << QStringList{"16:140:" + seven, "6:112:50"};
    QTest::newRow("1.5.0, eight registers") << "inv150" << "1.5.0" << false
                                            << QStringList{"16:140:" + seven + ",264", "6:112:50"};
    QTest::newRow("IXO new map") << "ixonew" << "1.5.0" << true
                                 << QStringList{"16:140:" + seven + ",264", "6:112:50"};
}

// SetPwConfig() takes eight words whatever the firmware; the rows show how many go out. On the
// maps with seven registers the last word, 264, must not appear among the writes.
void TestInvButtonSim::writesReachTheEquipment()
{
    QFETCH(QString, id);
    QFETCH(QString, type);
    QFETCH(bool, ixo);
    QFETCH(QStringList, blockWrites);

    auto p = panelFor(id, type, ixo, false);
    QVERIFY(inside(p).theServerIsConnected());
    QVERIFY(runTicks(p.get(), 8));
    // Drops whatever the first eight ticks wrote, because the comparison below is with the exact
    // list.
    writesOf(id);

    quint16 block[8];
    for (int i = 0; i < 8; ++i)
        block[i] = toWireWord(quint16(257 + i));
    p->SetPwConfig(block);
    p->setTheSendConfigAsSoonAsPossible(true);
    // One tick for each expected write and one more: 9 for the old map with its eight single
    // writes, 3 for a block write followed by register 112.
    QVERIFY(runTicks(p.get(), blockWrites.size() + 1));
    QCOMPARE(writesOf(id), blockWrites);
    const int appliesBefore = answer("state " + id.toLatin1()).toObject().value("applies").toInt();
    QVERIFY(appliesBefore >= 1);

    // The clock, then the update trigger.
    p->SyncWanted();
    QVERIFY(tick(p.get()));
    const QJsonArray clock = answer("state " + id.toLatin1()).toObject().value("clock").toArray();
    const QDateTime now = QDateTime::currentDateTime();
    // The year goes out as two digits, 2026 as 26. Only the date is compared, as the time of day
    // moves on between the write and the read.
    QCOMPARE(clock.at(0).toInt(), now.date().year() - 2000);
    QCOMPARE(clock.at(1).toInt(), now.date().month());
    QCOMPARE(clock.at(2).toInt(), now.date().day());
    // theQueryStatus() gives a reference, so the cycle is put straight at the update step. One
    // tick must send the trigger and lead back to the measures.
    inside(p).theQueryStatus() = QUERY_UPDAV;
    QVERIFY(tick(p.get()));
    // Exactly 1 holds because each row uses a different unit; a second row on the same id would
    // find the earlier trigger counted too.
    QCOMPARE(answer("state " + id.toLatin1()).toObject().value("update_triggers").toInt(), 1);
    QCOMPARE(inside(p).theQueryStatus(), int(QUERY_MEASURES));
}

// The first word is a mask: 1 goes with the power limit in the second word, and the ramp-up in the
// sixth word adds 16, giving 17. Words not set are 65535. The seven-register row is the same block
// without its last word.
void TestInvButtonSim::commandKeepsTheHeldLimit_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("rampUpOnly");
    QTest::newRow("1.5.0, eight registers") << "inv150" << "1.5.0" << "16:140:17,50,65535,65535,65535,10,65535,65535";
    QTest::newRow("1.3.3, seven registers") << "inv133" << "1.3.3" << "16:140:17,50,65535,65535,65535,10,65535";
}

// The equipment holds a 50 % limit; the commands dialog opened afterwards
// ticks the power box from its first read-back, and a command that only
// sets the ramp-up sends the 50 % again instead of the field's 100.
void TestInvButtonSim::commandKeepsTheHeldLimit()
{
    QFETCH(QString, id);
    QFETCH(QString, type);
    QFETCH(QString, rampUpOnly);
    const QByteArray ident = id.toLatin1();

    auto p = panelFor(id, type, false, false);
    QVERIFY(inside(p).theServerIsConnected());
    QVERIFY(runTicks(p.get(), 8));
    quint16 limit[8];
    // Builds 1, 50 and six times 0xFFFF: the power limit alone.
    for (int i = 0; i < 8; ++i)
        limit[i] = toWireWord(quint16(i == 0 ? 1 : i == 1 ? 50 : 0xFFFF));
    p->SetPwConfig(limit);
    p->setTheSendConfigAsSoonAsPossible(true);
    QVERIFY(runTicks(p.get(), 4));
    // Without the limit in place here, the 50 found at the end would prove nothing.
    QCOMPARE(answer("state " + ident).toObject().value("power_limit").toInt(), 50);
    writesOf(id);

    auto *params = new DialogCommParams(p.get());
    // The panel must know the dialog before the ticks below, as it is the panel's cycle that hands
    // the read-back to it.
    inside(p).theDialogCommParams() = params;
    QMetaObject::invokeMethod(params, "on_CommandsButton_clicked");
    auto *commands = params->findChild<DialogSetup *>();
    QVERIFY(commands);
    commands->setTheModbusWriteFlag(true);
    QVERIFY(runTicks(p.get(), 4)); // the cycle reads the block back
    QVERIFY(child<QCheckBox>(commands, "checkBoxP")->isChecked());
    QCOMPARE(child<QLineEdit>(commands, "Power")->text(), QString("50"));

    QTest::mouseClick(child<QCheckBox>(commands, "checkBoxGradUp"), Qt::LeftButton);
    auto *rampUp = child<QLineEdit>(commands, "GradUp");
    // keyClicks() types into the text already there, so the field is emptied first.
    rampUp->clear();
    QTest::keyClicks(rampUp, "10");
    child<QPushButton>(commands, "pushButtonApply")->click();
    QVERIFY(commands->getTheConfigIsReady());
    QVERIFY(runTicks(p.get(), 4));
    // value(0) is an empty string when nothing was written, so the comparison fails instead of
    // reading past the end of the list.
    QCOMPARE(writesOf(id).value(0), rampUpOnly);
    QCOMPARE(answer("state " + ident).toObject().value("power_limit").toInt(), 50);
    // The panel outlives the dialog in this test, so its pointer is cleared before the dialog is
    // deleted.
    inside(p).theDialogCommParams() = nullptr;
    delete params;
}

// A limit of 300 means the query interval must not have grown at all; the last two rows let it
// rise as far as 1000.
void TestInvButtonSim::faultsAreSurvived_data()
{
    QTest::addColumn<QByteArray>("fault");
    QTest::addColumn<QByteArray>("clear");
    QTest::addColumn<int>("maxInterval");
    QTest::newRow("split replies") << QByteArray("split 5") << QByteArray("split 0") << 300;
    QTest::newRow("day power refused") << QByteArray("exception 500 703 2") << QByteArray("exception off")
                                       << 300;
    QTest::newRow("coalesced replies") << QByteArray("coalesce on") << QByteArray("coalesce off") << 1000;
    QTest::newRow("slow replies") << QByteArray("delay 450") << QByteArray("delay 0") << 1000;
}

void TestInvButtonSim::faultsAreSurvived()
{
    QFETCH(QByteArray, fault);
    QFETCH(QByteArray, clear);
    QFETCH(int, maxInterval);

    // Set before the panel exists, so that its very first exchanges meet the fault too.
    QVERIFY(sim().command("fault faulty " + fault).startsWith("OK"));
    auto p = panelFor(QStringLiteral("faulty"), QStringLiteral("1.5.0"), false, false);
    QVERIFY(inside(p).theServerIsConnected());
    // Some ticks go unanswered with these faults; the cycle must get
    // through identity, version and type all the same.
    for (int i = 0; i < 40 && !inside(p).theMeasuresAreValid(); ++i) {
        // The result is ignored, since a tick may go unanswered here. The loop ends as soon as the
        // measures are valid, or after 40 rounds.
        tick(p.get(), false);
        QElapsedTimer t;
        t.start();
        while (inside(p).theRequestIsOutstanding() && t.elapsed() < 1200) {
            QTest::qWait(5);
            // Keeps the panel's own timer from sending a request between the ticks of this loop.
            // It is stopped in each pass because the events handled in qWait() can start it again.
            inside(p).theQueryTimer()->stop();
        }
    }
    // Cleared before the checks, as a failed QVERIFY returns at once and would leave the fault on
    // for the next row.
    QVERIFY(sim().command("fault faulty " + clear).startsWith("OK"));
    QVERIFY(inside(p).theMeasuresAreValid());
    QCOMPARE(int(inside(p).theVersion()), 150);
    QVERIFY(inside(p).theQueryInterval() <= maxInterval);
    QVERIFY(inside(p).Disconnected_Label()->text() != QStringLiteral("TIMEOUT"));
}

void TestInvButtonSim::stoppedEquipmentIsReconnected()
{
    auto p = panelFor(QStringLiteral("faulty"), QStringLiteral("1.5.0"), false, false);
    QVERIFY(inside(p).theServerIsConnected());
    // Moves the cycle past its first step, so that the status checked at the end shows a restart
    // and not a cycle that never advanced.
    QVERIFY(runTicks(p.get(), 3));
    QVERIFY(sim().command("stop faulty").startsWith("OK"));
    QTRY_VERIFY_WITH_TIMEOUT(!inside(p).theServerIsConnected(), 5000);
    QVERIFY(sim().command("start faulty").startsWith("OK"));
    // The test does nothing to reconnect: the panel has to find the returned server by itself
    // while the event loop runs.
    QTRY_VERIFY_WITH_TIMEOUT(inside(p).theServerIsConnected(), 10000);
    QCOMPARE(inside(p).Disconnected_Label()->text(), QStringLiteral("Ready."));
    QVERIFY(runTicks(p.get(), 2));
    QCOMPARE(inside(p).theQueryStatus(), int(QUERY_INVTYP)); // the cycle started again at the identity
}

KDC_TEST_MAIN(TestInvButtonSim)
#include "tst_invbutton_sim.moc"

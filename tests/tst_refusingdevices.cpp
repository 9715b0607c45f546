// Panels against simulated devices that refuse part of what the panel asks:
// the long day-power read (a device that keeps to the Modbus limit), the
// type block with the probe units (a device without them), the
// blocks read once per connection, the clock write and the update trigger;
// and a device that answers with transaction ids of its own. The panel's
// ticks are driven one by one.

#include "testmain.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QRegularExpression>

#include <algorithm>
#include <cstring>
#include <memory>

#include "dialogs/probeschoose.h"
#include "equipment/commandwrite.h"
#include "equipment/registermap.h"
#include "invbuttonaccess.h"
#include "panelrig.h"
#include "powerlimitcommand.h"
#include "simprocess.h"

namespace {

const char kPlant[] = R"({"clock": "2024-06-12T13:00:00", "equipment": [
    {"id": "whole", "version": 150, "ftp": false},
    {"id": "conforming", "version": 150, "ftp": false, "faults": {"conforming": true}},
    {"id": "addr-refusal", "version": 150, "ftp": false, "faults": {"exception": [[625, 703, 2, "times=1"]]}},
    {"id": "failing", "version": 150, "ftp": false, "faults": {"exception": [[500, 703, 4]]}},
    {"id": "clock-refused", "version": 150, "ftp": false},
    {"id": "update-refused", "version": 150, "ftp": false},
    {"id": "takes-writes", "version": 150, "ftp": false},
    {"id": "silent-dialog", "version": 150, "ftp": false},
    {"id": "silent-plant", "version": 150, "ftp": false},
    {"id": "ident-busy", "version": 150, "ftp": false, "faults": {"exception": [[79, 110, 6, "times=3"]]}},
    {"id": "type-busy", "version": 150, "ftp": false, "faults": {"exception": [[800, 870, 6, "times=3"]]}},
    {"id": "probe-units", "version": 150, "ftp": false},
    {"id": "no-units-addr", "version": 150, "ftp": false, "faults": {"exception": [[871, 910, 2]]}},
    {"id": "no-units-value", "version": 150, "ftp": false, "faults": {"exception": [[871, 910, 3]]}},
    {"id": "own-ids", "version": 150, "ftp": false, "faults": {"reply_id": "own"}},
    {"id": "ident-busy-long", "version": 150, "ftp": false, "faults": {"exception": [[79, 110, 6, "times=3"]]}}
]})";

QString eventLog(InvButton *p)
{
    QFile f(p->getTheInvFolder() + QStringLiteral("/Inv.Log"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Day-power sample i as the test sets it on the device.
quint16 sample(int i)
{
    return quint16(1000 + 3 * i);
}

} // namespace

class TestRefusingDevices : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void dayCurve_data();
    void dayCurve();
    void probeUnits_data();
    void probeUnits();
    void refusedWrites_data();
    void refusedWrites();
    void undeliveredCommand_data();
    void undeliveredCommand();
    void skippedBlockAskedAgain_data();
    void skippedBlockAskedAgain();
    void peerWithItsOwnIds();

private:
    std::unique_ptr<InvButton> panel(const QString &id);
    bool say(const QString &line) { return sim.command(line.toUtf8()).startsWith("OK"); }
    template <typename Done>
    bool tickUntil(InvButton *p, Done done, int ticks = 40)
    {
        for (int i = 0; i < ticks && !done(); ++i)
            panelrig::tick(p);
        return done();
    }

    QJsonArray writes(const QString &id)
    {
        return QJsonDocument::fromJson(sim.command("writes " + id.toUtf8()).mid(3)).array();
    }
    bool runToFigures(InvButton *p)
    {
        return tickUntil(p, [&] { return inside(p).theLinkTally().measures > 0; });
    }

    SimProcess sim;
};

void TestRefusingDevices::initTestCase()
{
    QVERIFY2(sim.start(kPlant), "the simulator did not start");
}

std::unique_ptr<InvButton> TestRefusingDevices::panel(const QString &id)
{
    const SimProcess::Equipment e = sim.equipment.value(id);
    const QString plant = QStringLiteral("REFUSING");
    panelrig::presetSettings(panelrig::keyOf(e.address, e.modbus, plant), false, false);
    auto p = panelrig::makePanel(e.modbus, e.type, plant);
    if (!QTest::qWaitFor([&] { return inside(p).theServerIsConnected(); }, 5000))
        return nullptr;
    return p;
}

void TestRefusingDevices::dayCurve_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("stored");      // the curve comes in
    QTest::addColumn<int>("refusals");     // exception replies to the day-power reads

    QTest::newRow("takes the whole read") << "whole" << true << 0;
    QTest::newRow("keeps to 125 registers: exception 3") << "conforming" << true << 1;
    QTest::newRow("refuses the long read with exception 2") << "addr-refusal" << true << 1;
    QTest::newRow("fails the registers: exception 4") << "failing" << false << 3;
}

// The curve of a device that takes the 204-register read, and of one that
// refuses it for its length: read in two parts, stored once both are in,
// and the forced read later goes in two parts at once.
void TestRefusingDevices::dayCurve()
{
    QFETCH(QString, id);
    QFETCH(bool, stored);
    QFETCH(int, refusals);
    namespace DayPow = RegisterMap::DayPow;

    QString line = QStringLiteral("set %1 %2").arg(id).arg(DayPow::First);
    for (int i = 0; i < DayPow::Words; ++i)
        line += QLatin1Char(' ') + QString::number(sample(i));
    QVERIFY(say(line));
    auto p = panel(id);
    QVERIFY(p);
    // The cycle reads the curve once after the type block, then goes on.
    QVERIFY(tickUntil(p.get(), [&] { return inside(p).theLinkTally().measures > 0; }));
    QCOMPARE(int(inside(p).theLinkTally().exceptions), refusals);
    QCOMPARE(inside(p).theLinkTally().wrongSize, quint64(0));
    for (int i = 0; i < DayPow::Words; ++i)
        QCOMPARE(inside(p).DayPowBlock()[i], stored ? sample(i) : quint16(0));
    if (!stored)
        return;

    // The forced read: no refusal this time.
    std::fill_n(inside(p).DayPowBlock(), DayPow::Words, quint16(0));
    inside(p).theDayPowerReadIsDue() = true;
    const int last = DayPow::Words - 1;
    QVERIFY(tickUntil(p.get(), [&] { return inside(p).DayPowBlock()[last] == sample(last); }, 10));
    QCOMPARE(int(inside(p).theLinkTally().exceptions), refusals);
    for (int i = 0; i < DayPow::Words; ++i)
        QCOMPARE(inside(p).DayPowBlock()[i], sample(i));
}

void TestRefusingDevices::probeUnits_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QStringList>("units"); // of the simulator's two probes
    QTest::addColumn<int>("exceptions");

    QTest::newRow("holds the probe units") << "probe-units" << QStringList{"W/m2", "C"} << 0;
    QTest::newRow("lacks them: exception 2") << "no-units-addr" << QStringList{"", ""} << 1;
    QTest::newRow("lacks them: exception 3") << "no-units-value" << QStringList{"", ""} << 1;
}

// The type block is read with the probe units, which the probe-choice
// window shows beside the values. A device without them refuses that read
// once: it is asked the block without the units for the rest of the
// connection, and its type and probe names still come in.
void TestRefusingDevices::probeUnits()
{
    QFETCH(QString, id);
    QFETCH(QStringList, units);
    QFETCH(int, exceptions);
    namespace Typ = RegisterMap::InvTyp;

    auto p = panel(id);
    QVERIFY(p);
    QVERIFY(runToFigures(p.get()));
    const auto typeBlock = [&] { return inside(p).InvTypBlock()[Typ::Type] != 0; };
    for (int round = 0; round < 2; ++round) {
        QVERIFY(typeBlock());
        QCOMPARE(inside(p).InvTypBlock()[Typ::Type] & Typ::TypeCode, 1);
        QCOMPARE(inside(p).theProbeMask(), quint16(0x3));
        QCOMPARE(QByteArray(inside(p).theProbeNames()[0]), QByteArray("Irradiance"));
        QCOMPARE(QByteArray(inside(p).theProbeNames()[1]), QByteArray("Panel temp"));
        for (int i = 0; i < 2; ++i)
            QCOMPARE(QString::fromLatin1(inside(p).theProbeUnits()[i]), units[i]);
        QCOMPARE(int(inside(p).theLinkTally().exceptions), exceptions);
        // The block asked again on this connection: the read that was
        // answered, not the refused one.
        std::fill_n(inside(p).InvTypBlock(), Typ::Words, quint16(0));
        std::memset(inside(p).theProbeUnits(), 0, sizeof inside(p).theProbeUnits());
        inside(p).theQueryStatus() = QUERY_INVTYP;
        QVERIFY(tickUntil(p.get(), typeBlock, 6));
    }

    inside(p).ProbesClicked();
    QVERIFY(inside(p).theProbesChoose());
    for (int i = 0; i < 2; ++i) {
        const QString row = QStringLiteral("Mea_%1").arg(i + 1);
        const QString shown = inside(p).theProbesChoose()->findChild<QLabel *>(row)->text().trimmed();
        const QRegularExpression valueAndUnit(
            QStringLiteral("^-?\\d+\\.\\d\\d *%1$").arg(QRegularExpression::escape(units[i])));
        QVERIFY2(valueAndUnit.match(shown).hasMatch(), qPrintable(row + QStringLiteral(": ") + shown));
    }
}

void TestRefusingDevices::refusedWrites_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("state");     // the write asked for
    QTest::addColumn<int>("reg");       // where it lands
    QTest::addColumn<QString>("text");  // status line and event log; empty: taken

    QTest::newRow("clock refused") << "clock-refused" << "clock_exception 4" << int(QUERY_CLOCK) << 160
                                   << "Clock not set.";
    QTest::newRow("update trigger refused") << "update-refused" << "update_exception 6"
                                            << int(QUERY_UPDAV) << 112 << "Update not started.";
    QTest::newRow("clock taken") << "takes-writes" << QString() << int(QUERY_CLOCK) << 160 << QString();
    QTest::newRow("update trigger taken") << "takes-writes" << QString() << int(QUERY_UPDAV) << 112
                                          << QString();
}

// A clock write or an update trigger that the equipment refuses with an
// exception is shown on the status line and in the event log; the cycle
// goes on.
void TestRefusingDevices::refusedWrites()
{
    QFETCH(QString, id);
    QFETCH(QString, fault);
    QFETCH(int, state);
    QFETCH(int, reg);
    QFETCH(QString, text);

    if (!fault.isEmpty())
        QVERIFY(say(QStringLiteral("fault %1 %2").arg(id, fault)));
    auto p = panel(id);
    QVERIFY(p);
    QVERIFY(runToFigures(p.get()));
    QVERIFY(say(QStringLiteral("writes %1 clear").arg(id)));
    if (state == QUERY_CLOCK)
        p->SyncWanted();
    else
        inside(p).theQueryStatus() = QUERY_UPDAV; // as after an update upload
    QVERIFY(tickUntil(p.get(), [&] { return inside(p).theQueryStatus() != state; }, 5));
    QVERIFY(!QueryCycle::isWriteState(inside(p).theQueryStatus()));

    const QJsonArray taken = writes(id);
    const QString log = eventLog(p.get());
    if (text.isEmpty()) {
        QCOMPARE(taken.size(), 1);
        QCOMPARE(taken.first().toObject().value("register").toInt(), reg);
        QVERIFY(!inside(p).Disconnected_Label()->text().contains(QStringLiteral(" not ")));
        QVERIFY(!log.contains(QStringLiteral(" not ")));
        return;
    }
    QCOMPARE(taken.size(), 0);
    QCOMPARE(inside(p).Disconnected_Label()->text(), text);
    QVERIFY2(log.contains(text + QStringLiteral(" Modbus exception ")), qPrintable(log));
    // It goes on polling; taken the next time, the text goes.
    const quint64 measures = inside(p).theLinkTally().measures;
    QVERIFY(tickUntil(p.get(), [&] { return inside(p).theLinkTally().measures > measures; }, 6));
    QVERIFY(say(QStringLiteral("fault %1 %2 off").arg(id, fault.section(QLatin1Char(' '), 0, 0))));
    if (state == QUERY_CLOCK)
        p->SyncWanted();
    else
        inside(p).theQueryStatus() = QUERY_UPDAV;
    QVERIFY(tickUntil(p.get(), [&] { return inside(p).theQueryStatus() != state; }, 5));
    QCOMPARE(writes(id).size(), 1);
    QVERIFY(inside(p).Disconnected_Label()->text().isEmpty());
}

void TestRefusingDevices::undeliveredCommand_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("plant");

    QTest::newRow("commands dialog, device silent before the block") << "silent-dialog" << false;
    QTest::newRow("plant command, block unanswered") << "silent-plant" << true;
}

// A command that never reached a silent inverter ends with a failure that
// the user sees: the panel's status line names it once the timeout comes
// (the commands dialog is gone by then), the event log has it, and a plant
// command ends with "Error".
void TestRefusingDevices::undeliveredCommand()
{
    QFETCH(QString, id);
    QFETCH(bool, plant);

    auto p = panel(id);
    QVERIFY(p);
    QVERIFY(runToFigures(p.get()));
    QVERIFY(say(QStringLiteral("fault %1 silent on").arg(id)));
    QPointer<DialogCommParams> params;
    if (plant) {
        quint16 block[8];
        std::fill(std::begin(block), std::end(block), quint16(0xFFFF));
        block[0] = toWireWord(0x0001);
        block[1] = toWireWord(60);
        p->SetPwConfig(block);
        p->setTheSendConfigAsSoonAsPossible(true);
    } else {
        DialogSetup *commands = powerlimit::apply(*p, 50);
        QVERIFY(commands);
        params = inside(p).theDialogCommParams();
        QVERIFY(commands->getTheConfigIsReady());
    }
    const QString text = (plant ? QStringLiteral("Plant command") : QStringLiteral("Command"))
                         + QStringLiteral(" not delivered (TIMEOUT).");
    for (int i = 0; i < 2 * QueryCycle::SilentTicks
                    && inside(p).theTimeoutCounter() < QueryCycle::SilentTicks; ++i)
        panelrig::tick(p.get(), false);
    QCOMPARE(inside(p).theTimeoutCounter(), QueryCycle::SilentTicks);
    QVERIFY(!params);
    QCOMPARE(inside(p).Disconnected_Label()->text(), text);
    // The next ticks of the timeout keep saying it.
    panelrig::tick(p.get(), false);
    QCOMPARE(inside(p).Disconnected_Label()->text(), text);
    QVERIFY2(eventLog(p.get()).contains(text), qPrintable(eventLog(p.get())));
    QVERIFY(!p->getThePlantCommandIsPending());
    if (plant)
        QCOMPARE(p->getThePlantCommandResult(), int(CommandStatus::Error));
    QVERIFY(say(QStringLiteral("fault %1 silent off").arg(id)));
    for (const QJsonValue &w : writes(id))
        QVERIFY(w.toObject().value("register").toInt() != 140);
}

void TestRefusingDevices::skippedBlockAskedAgain_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("waitOver"); // the retry time has passed

    QTest::newRow("identity, asked again") << "ident-busy" << int(QUERY_IDENT) << true;
    QTest::newRow("type block, asked again") << "type-busy" << int(QUERY_INVTYP) << true;
    QTest::newRow("identity, not before the retry time") << "ident-busy-long" << int(QUERY_IDENT) << false;
}

// A device busy right after a reconnection refuses a block read once per
// connection three times: the cycle goes on without it, and asks it again
// at a measures reply once the retry time has passed, so that the block
// does not stay empty.
void TestRefusingDevices::skippedBlockAskedAgain()
{
    QFETCH(QString, id);
    QFETCH(int, state);
    QFETCH(bool, waitOver);

    auto p = panel(id);
    QVERIFY(p);
    // The nominal power is known from the connection before: a refused
    // identity is skipped, not asked until it comes.
    inside(p).theNominalPower() = 5000;
    if (waitOver)
        inside(p).theSkippedReads().retryMs = 0;
    QVERIFY(runToFigures(p.get()));
    QCOMPARE(int(inside(p).theLinkTally().exceptions), 3);
    const auto identity = [&] { return inside(p).IdentBlock()[RegisterMap::Ident::NominalPower] != 0; };
    const auto typeBlock = [&] { return inside(p).InvTypBlock()[RegisterMap::InvTyp::Type] != 0; };
    QVERIFY(state == QUERY_IDENT ? !identity() : !typeBlock());

    QVERIFY(tickUntil(p.get(), [&] { return identity() && typeBlock(); }, 12) == waitOver);
    QCOMPARE(int(inside(p).theLinkTally().exceptions), 3);
    QCOMPARE(inside(p).theSkippedReads().isEmpty(), waitOver);
    if (!waitOver)
        return;
    // Three phases, "005000" W, type 1: the device's own.
    // (The identity is kept as received: two characters a register.)
    const auto *text = reinterpret_cast<const char *>(inside(p).IdentBlock());
    QCOMPARE(text[2 * RegisterMap::Ident::Phases + 1], '3');
    QCOMPARE(QByteArray(text + 2 * RegisterMap::Ident::NominalPower, 6), QByteArray("005000"));
    QCOMPARE(inside(p).InvTypBlock()[RegisterMap::InvTyp::Type] & RegisterMap::InvTyp::TypeCode, 1);
    QCOMPARE(inside(p).theNominalPower(), 5000.0);
    // The cycle goes on with its figures.
    const quint64 measures = inside(p).theLinkTally().measures;
    QVERIFY(tickUntil(p.get(), [&] { return inside(p).theLinkTally().measures > measures + 2; }, 12));
}

// A device that answers every request in order, each reply with the next
// id of its own counter: the panel runs its cycle, shows its figures and
// sets its clock.
void TestRefusingDevices::peerWithItsOwnIds()
{
    auto p = panel(QStringLiteral("own-ids"));
    QVERIFY(p);
    QVERIFY(tickUntil(p.get(), [&] { return inside(p).theLinkTally().measures >= 5; }, 30));
    QVERIFY(inside(p).theInstantPower()->text() != QStringLiteral("P = ----"));
    QCOMPARE(inside(p).theLinkTally().late, quint64(0));
    QCOMPARE(inside(p).theLinkTally().wrongSize, quint64(0));
    QCOMPARE(inside(p).theTimeoutCounter(), 0);
    QVERIFY(inside(p).IdentBlock()[RegisterMap::Ident::NominalPower] != 0);
    QVERIFY(!inside(p).theRequests().peerEchoes());

    QVERIFY(say(QStringLiteral("writes own-ids clear")));
    p->SyncWanted();
    QVERIFY(tickUntil(p.get(), [&] { return inside(p).theQueryStatus() != QUERY_CLOCK; }, 5));
    const QJsonArray taken = writes(QStringLiteral("own-ids"));
    QCOMPARE(taken.size(), 1);
    QCOMPARE(taken.first().toObject().value("register").toInt(), 160);
}

KDC_TEST_MAIN(TestRefusingDevices)
#include "tst_refusingdevices.moc"

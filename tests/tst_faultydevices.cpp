// What a panel shows and sends against faulty simulated devices: gateways
// that answer with exceptions, busy devices, silent string boxes and
// inverters, a device that drops frames of another protocol. One row per
// device behaviour; the panel's ticks are driven one by one.

#include "testmain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProgressBar>

#include <memory>

#include "invbuttonaccess.h"
#include "panelrig.h"
#include "simprocess.h"

namespace {

// The faults of "gw-start" and "strict" stand in the plant itself, because they must act from the
// panel's first request on. The other devices start healthy and get their fault from the test by
// command.
const char kPlant[] = R"({"clock": "2024-06-12T13:00:00", "equipment": [
    {"id": "gw-late", "version": 150, "ftp": false},
    {"id": "gw-start", "version": 150, "ftp": false, "faults": {"exception": [[0, 65535, 11]]}},
    {"id": "busy-once", "version": 150, "ftp": false},
    {"id": "busy-always", "version": 150, "ftp": false},
    {"id": "silent-inv", "version": 150, "ftp": false},
    {"id": "strict", "version": 150, "ftp": false, "faults": {"strict_protocol": true}},
    {"id": "sb", "kind": "stringbox", "ftp": false}
]})";

// The two faulty outcomes both take the figures away. They differ in the timeout counter, which
// stays 0 while exceptions come back and reads 10 after a silence.
enum class Expect {
    Live,          // figures shown, in the totals
    NotAvailable,  // "P = ----", out of the totals, no timeout
    TimedOut,      // "TIMEOUT", "P = ----", empty bar, no stamp
};

} // namespace

// Needed so that a test data column can carry the enum and QFETCH can read it back.
Q_DECLARE_METATYPE(Expect)

class TestFaultyDevices : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void devices_data();
    void devices();
    void busyDeviceAndCommands_data();
    void busyDeviceAndCommands();
    void silentStringBox();

private:
    std::unique_ptr<InvButton> panel(const QString &id);
    bool say(const QString &line) { return sim.command(line.toUtf8()).startsWith("OK"); }
    // Ticks until the panel shows live figures; false if it does not.
    bool runToFigures(InvButton *p);
    // The first three characters, "OK" and its separator, are cut off before parsing. Text that is
    // no JSON array gives an empty array, which the callers count as no writes.
    QJsonArray writes(const QString &id)
    {
        return QJsonDocument::fromJson(sim.command("writes " + id.toUtf8()).mid(3)).array();
    }

    // One simulator serves all rows, so a fault or a recorded write outlives the row that caused
    // it. Tests that share a device have to clear both themselves.
    SimProcess sim;
};

// A failure here makes Qt Test skip the test functions, none of which can work without the
// simulator.
void TestFaultyDevices::initTestCase()
{
    QVERIFY2(sim.start(kPlant), "the simulator did not start");
}

// Makes a panel for one simulated device and waits up to five seconds for its connection. The
// settings are stored under the key of address, port and plant before the panel is made. Without a
// connection the panel is destroyed and null comes back, so callers check the pointer first.
std::unique_ptr<InvButton> TestFaultyDevices::panel(const QString &id)
{
    const SimProcess::Equipment e = sim.equipment.value(id);
    const QString plant = QStringLiteral("FAULTY");
    const bool stringBox = e.kind == QLatin1String("stringbox");
    panelrig::presetSettings(panelrig::keyOf(e.address, e.modbus, plant), stringBox, false);
    auto p = panelrig::makePanel(e.modbus, e.type, plant);
    if (!QTest::qWaitFor([&] { return inside(p).theServerIsConnected(); }, 5000))
        return nullptr;
    return p;
}

// Runs at least one tick and at most 40. The valid flag alone is not enough, since the label could
// still read "P = ----".
bool TestFaultyDevices::runToFigures(InvButton *p)
{
    for (int i = 0; i < 40; ++i) {
        panelrig::tick(p);
        if (inside(p).theMeasuresAreValid() && inside(p).theInstantPower()->text() != QStringLiteral("P = ----"))
            return true;
    }
    return false;
}

void TestFaultyDevices::devices_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("fault");      // switched on once the figures are shown
    QTest::addColumn<Expect>("whileFaulty");
    QTest::addColumn<QString>("status");     // status line while faulty
    QTest::addColumn<QString>("tooltip");    // part of the status line's tooltip

    // The exception covers registers 0 to 65535, so no read gets through. Code 11 is 0x0B, the
    // text looked for in the tooltip.
    QTest::newRow("gateway: its device stops answering") << "gw-late" << "exception 0 65535 11"
                                                         << Expect::NotAvailable << "Error MODBUS TCP!"
                                                         << "0x0B";
    // With no fault to switch on and an outcome other than Live, devices() takes this device as
    // faulty from the start and does not wait for figures first.
    QTest::newRow("gateway: device never answered") << "gw-start" << QString() << Expect::NotAvailable
                                                    << "Error MODBUS TCP!" << "gateway target";
    // Only registers 10 to 51 are refused, with Modbus code 6 (device busy). Requests outside that
    // range are still answered, yet the figures must go.
    QTest::newRow("busy device: measures refused") << "busy-once" << "exception 10 51 6"
                                                   << Expect::NotAvailable << "Error MODBUS TCP!"
                                                   << "busy";
    // An empty tooltip text is contained in any string, so this row asks nothing of the tooltip.
    QTest::newRow("inverter goes silent") << "silent-inv" << "silent on" << Expect::TimedOut << "TIMEOUT"
                                          << QString();
    QTest::newRow("drops frames of another protocol") << "strict" << QString() << Expect::Live
                                                      << QString() << QString();
}

void TestFaultyDevices::devices()
{
    QFETCH(QString, id);
    QFETCH(QString, fault);
    QFETCH(Expect, whileFaulty);
    QFETCH(QString, status);
    QFETCH(QString, tooltip);

    auto p = panel(id);
    QVERIFY(p);
    if (fault.isEmpty() && whileFaulty != Expect::Live) {
        // Faulty from the start: it never shows a figure.
        for (int i = 0; i < 30; ++i)
            panelrig::tick(p.get());
    } else {
        QVERIFY(runToFigures(p.get()));
        QVERIFY(p->InstantPowerForPlant() > 0);
        if (!fault.isEmpty()) {
            QVERIFY(say(QStringLiteral("fault %1 %2").arg(id, fault)));
            // The second argument is false for the silent fault alone, where a tick gets no
            // answer.
            for (int i = 0; i < 30; ++i)
                panelrig::tick(p.get(), !fault.startsWith(QLatin1String("silent")));
        }
    }

    switch (whileFaulty) {
    case Expect::Live:
        // Nothing has to recover in this case, so the function returns before the checks of the
        // faulty state.
        QVERIFY(runToFigures(p.get()));
        QVERIFY(p->InstantPowerForPlant() > 0);
        return;
    case Expect::NotAvailable:
        QCOMPARE(inside(p).theTimeoutCounter(), 0); // it answers: no timeout, no reconnection
        break;
    case Expect::TimedOut:
        // Thirty silent ticks have passed, but the counter reads 10.
        QCOMPARE(inside(p).theTimeoutCounter(), 10);
        break;
    }
    QCOMPARE(inside(p).theInstantPower()->text(), QStringLiteral("P = ----"));
    QCOMPARE(inside(p).theInstantEnergy()->text(), QStringLiteral("E = ----"));
    QCOMPARE(p->InstantPowerForPlant(), 0.0);
    QCOMPARE(inside(p).thePowerBar()->value(), 0);
    QVERIFY(inside(p).Stamp()->isHidden());
    QCOMPARE(inside(p).Disconnected_Label()->text(), status);
    QVERIFY2(inside(p).Disconnected_Label()->toolTip().contains(tooltip),
             qPrintable(inside(p).Disconnected_Label()->toolTip()));
    // Even after a timeout the connection is still up, so the recovery below needs no new one.
    QVERIFY(inside(p).theServerIsConnected());

    // Answering again, it shows everything again.
    if (!fault.isEmpty())
        QVERIFY(say(QStringLiteral("fault %1 %2 off").arg(id, fault.section(QLatin1Char(' '), 0, 0))));
    else
        QVERIFY(say(QStringLiteral("fault %1 exception off").arg(id)));
    if (whileFaulty == Expect::TimedOut)
        QTest::qWait(int(SendRule::AnswerTimeMs)); // the request lost in the silence is overdue
    QVERIFY(runToFigures(p.get()));
    QVERIFY(p->InstantPowerForPlant() > 0);
    QVERIFY(inside(p).thePowerBar()->value() > 0);
    QVERIFY(inside(p).Disconnected_Label()->toolTip().isEmpty());
    QVERIFY(inside(p).Disconnected_Label()->text() != status);
}

// In the faults, fn=16 meets only the Modbus writes of several registers and fn=6 those of a
// single one. "times" limits how often the device refuses; without it the refusal lasts until the
// fault is switched off.
void TestFaultyDevices::busyDeviceAndCommands_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("result");      // the plant command's status
    QTest::addColumn<int>("blocksTaken"); // block writes the device took
    QTest::addColumn<int>("applies");

    QTest::newRow("busy once at the block") << "busy-once" << "exception 140 147 6 fn=16 times=1"
                                            << int(CommandStatus::Ok) << 1 << 1;
    // The apply is refused three times and then taken, with one block write in total: the retries
    // repeat the apply and not the block before it.
    QTest::newRow("busy three times at the apply") << "busy-once" << "exception 112 112 6 fn=6 times=3"
                                                   << int(CommandStatus::Ok) << 1 << 1;
    // A block that was never taken must not be applied, hence 0 in both counts.
    QTest::newRow("refuses the block for ever") << "busy-always" << "exception 140 147 6 fn=16"
                                                << int(CommandStatus::Error) << 0 << 0;
}

void TestFaultyDevices::busyDeviceAndCommands()
{
    QFETCH(QString, id);
    QFETCH(QString, fault);
    QFETCH(int, result);
    QFETCH(int, blocksTaken);
    QFETCH(int, applies);

    QVERIFY(say(QStringLiteral("fault %1 exception off").arg(id))); // whatever a row before left
    auto p = panel(id);
    QVERIFY(p);
    QVERIFY(runToFigures(p.get()));
    // Cleared once the figures are shown, so that the list holds only what the device takes from
    // here on.
    QVERIFY(say(QStringLiteral("writes %1 clear").arg(id)));
    QVERIFY(say(QStringLiteral("fault %1 %2").arg(id, fault)));

    quint16 block[8];
    // The eight words match registers 140 to 147. Those after the first two keep 0xFFFF.
    std::fill(std::begin(block), std::end(block), quint16(0xFFFF));
    block[0] = toWireWord(0x0001); // power limit ...
    block[1] = toWireWord(60);     // ... to 60 %
    p->SetPwConfig(block);
    p->setTheSendConfigAsSoonAsPossible(true);
    // The loop ends when the command is settled or after 30 ticks; the check below tells the two
    // apart.
    for (int i = 0; i < 30 && inside(p).thePlantCommandPending(); ++i)
        panelrig::tick(p.get());
    QVERIFY(!inside(p).thePlantCommandPending());
    QCOMPARE(inside(p).thePlantCommandResult(), result);
    // Holds for a refused command too: the query cycle may not be left in a write state.
    QVERIFY(!QueryCycle::isWriteState(inside(p).theQueryStatus()));

    int blocks = 0, applied = 0;
    for (const QJsonValue &w : writes(id)) {
        const QJsonObject o = w.toObject();
        // Each comparison adds 0 or 1. Only a 50 written to register 112 counts as an apply, so
        // another value there would not hide a missing one.
        blocks += o["register"].toInt() == 140;
        applied += o["register"].toInt() == 112 && o["values"].toArray().first().toInt() == 50;
    }
    QCOMPARE(blocks, blocksTaken);
    QCOMPARE(applied, applies);
    // Two rows use the same device, and this fault must not reach the next one.
    QVERIFY(say(QStringLiteral("fault %1 exception off").arg(id)));
}

void TestFaultyDevices::silentStringBox()
{
    // The low byte comes first on the wire: 0x6400 swapped is 0x0064, or 100 tenths of an ampere.
    QVERIFY(say(QStringLiteral("set sb 20 0x6400"))); // 10.0 A on string 1
    auto p = panel(QStringLiteral("sb"));
    QVERIFY(p);
    for (int i = 0; i < 3; ++i)
        QVERIFY(panelrig::tick(p.get()));
    QTRY_COMPARE_WITH_TIMEOUT(inside(p).theSBLabel()[0]->text(), QStringLiteral("10.0A"), 2000);
    QCOMPARE(inside(p).Disconnected_Label()->text(), QStringLiteral("Ready."));

    QVERIFY(say(QStringLiteral("fault sb silent on")));
    // One tick short of the limit. The two ticks after the check below pass it, and only then are
    // the label and bar emptied.
    for (int i = 0; i < QueryCycle::SilentTicks - 1; ++i)
        panelrig::tick(p.get(), false);
    QCOMPARE(inside(p).theSBLabel()[0]->text(), QStringLiteral("10.0A")); // nine silent ticks: still shown
    panelrig::tick(p.get(), false);
    panelrig::tick(p.get(), false);
    QCOMPARE(inside(p).theSBLabel()[0]->text(), QStringLiteral("----"));
    QCOMPARE(inside(p).theSBBar()[0]->value(), 0);
    QCOMPARE(inside(p).Disconnected_Label()->text(), QStringLiteral("TIMEOUT"));

    QVERIFY(say(QStringLiteral("fault sb silent off")));
    // As in devices(), the request left unanswered has to run out before the ticks can bring
    // figures again.
    QTest::qWait(int(SendRule::AnswerTimeMs));
    for (int i = 0; i < 3; ++i)
        panelrig::tick(p.get());
    QCOMPARE(inside(p).theSBLabel()[0]->text(), QStringLiteral("10.0A"));
    QCOMPARE(inside(p).Disconnected_Label()->text(), QStringLiteral("Ready."));
}

KDC_TEST_MAIN(TestFaultyDevices)
#include "tst_faultydevices.moc"

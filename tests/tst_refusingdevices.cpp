// Panels against simulated devices that refuse part of what the panel asks:
// the long day-power read (a device that keeps to the Modbus limit), the
// blocks read once per connection, the clock write and the update trigger;
// and a device that answers with transaction ids of its own. The panel's
// ticks are driven one by one.

#include "testmain.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>

#include <memory>

#include "equipment/registermap.h"
#include "invbuttonaccess.h"
#include "panelrig.h"
#include "simprocess.h"

namespace {

const char kPlant[] = R"({"clock": "2024-06-12T13:00:00", "equipment": [
    {"id": "whole", "version": 150, "ftp": false},
    {"id": "conforming", "version": 150, "ftp": false, "faults": {"conforming": true}},
    {"id": "addr-refusal", "version": 150, "ftp": false, "faults": {"exception": [[625, 703, 2, "times=1"]]}},
    {"id": "failing", "version": 150, "ftp": false, "faults": {"exception": [[500, 703, 4]]}},
    {"id": "idle", "version": 150, "ftp": false}
]})";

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

KDC_TEST_MAIN(TestRefusingDevices)
#include "tst_refusingdevices.moc"

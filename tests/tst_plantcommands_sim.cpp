// Plant commands against the simulated equipment: the main window hands the
// block to three inverters of different register maps, each panel writes it,
// applies it and reads its result, and the plant-commands dialog shows the
// outcome once every inverter has answered.

#include "testmain.h"

#include <QCheckBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>

#include "dialogs/dialogsetup.h"
#include "invbuttonaccess.h"
#include "panelrig.h"
#include "plantfixture.h"
#include "simprocess.h"

namespace {

const char kPlant[] = R"({
  "equipment": [
    {"id": "inv150", "version": 150, "ftp": false},
    {"id": "inv133", "version": 133, "ftp": false},
    {"id": "inv120", "version": 120, "ftp": false}
  ]
})";

// Ids and Types run in parallel: index i names the same inverter in both, and init() gives its
// panel the same place in panels. outcome() relies on this when it treats index 1 as inv133, so a
// reordering here must be matched there.
const char *const Ids[] = {"inv150", "inv133", "inv120"};
const char *const Types[] = {"1.5.0", "1.3.3", "1.2.0"};

// One simulator serves the whole test program: it is built at the first call and started in
// initTestCase(). Its state therefore carries over from one data row to the next, which is why
// init() resets it.
SimProcess &sim()
{
    static SimProcess s;
    return s;
}

bool simOk(const QByteArray &line)
{
    return sim().command(line).startsWith("OK");
}

// The number of apply commands the equipment has taken since the simulator started.
int appliesOf(const char *id)
{
    // The reply is "OK " followed by a JSON object, so the text from index 3 is parsed. Any other
    // reply gives -1. Two failed reads cannot pass for one apply, since outcome() would then
    // compare -1 with -1 + 1.
    const QByteArray a = sim().command("state " + QByteArray(id));
    return a.startsWith("OK ") ? QJsonDocument::fromJson(a.mid(3)).object().value("applies").toInt() : -1;
}

// Gives PC1, PC2 and so on, so the panels of one row never share a plant name with those of an
// earlier row.
QString uniquePlant()
{
    static int n = 0;
    return QStringLiteral("PC%1").arg(++n);
}

} // namespace

// Each row of outcome() runs between a fresh init() and cleanup(). init() connects three panels
// and registers them with the window; outcome() sends one command block through the dialog,
// disturbs one inverter by a simulator command, then ticks panels and window by hand until the
// dialog leaves status 3.
class TestPlantCommandsSim : public QObject
{
    Q_OBJECT

    PlantWindow win;
    // Owns the panels. The window's invButtons() list holds only raw pointers to them, so that
    // list must be emptied before this vector is.
    std::vector<std::unique_ptr<InvButton>> panels;

private slots:
    void initTestCase() { QVERIFY(sim().start(kPlant)); }

    void init()
    {
        // Undoes what the row before may have left: an inverter stopped, one silenced, or a
        // changed result word. The inverters must be running again before the panels below can
        // connect.
        QVERIFY(simOk("start *"));
        QVERIFY(simOk("fault * silent off"));
        QVERIFY(simOk("result * 0x0F32"));
        win.open();
        const QString plant = uniquePlant();
        for (int i = 0; i < 3; ++i) {
            const quint16 port = sim().equipment.value(QLatin1String(Ids[i])).modbus;
            auto p = panelrig::makePanel(port, QLatin1String(Types[i]), plant);
            QTRY_VERIFY_WITH_TIMEOUT(inside(p).theServerIsConnected(), 5000);
            for (int t = 0; t < 8; ++t)
                QVERIFY(panelrig::tick(p.get()));
            // The window describes a panel by one entry in each of these lists, all at the same
            // index. An append left out here would pair the later panels with the wrong key,
            // version or port.
            MainDialogTestAccess &a = *win.access;
            a.invButtons().append(p.get());
            a.invKeys().append(p->GetIp());
            a.invNames().append(QStringLiteral("Test"));
            a.invDnsNames().append(QStringLiteral("NO_DNS_NAME"));
            a.invVersions().append(QLatin1String(Types[i]));
            a.invPorts().append(port);
            a.invFtpPorts().append(21);
            panels.push_back(std::move(p));
        }
    }

    void cleanup()
    {
        // Order matters: the window must drop its pointers before panels.clear() deletes the
        // buttons, or it would still hold dangling ones when it closes.
        win.access->invButtons().clear();
        panels.clear();
        win.close();
    }

    void outcome_data()
    {
        QTest::addColumn<QByteArray>("before"); // simulator command after the block is handed out
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("shown");

        QTest::newRow("every inverter OK") << QByteArray() << 2 << "" << "Command Ok.";
        // Only inv133 gets another result word; the other two keep the 0x0F32 set by init(). That
        // makes "2 ok, 1 error", which the label shows in brackets after the status text. When all
        // three agree the count is empty and the label has no brackets.
        QTest::newRow("one refuses") << QByteArray("result inv133 0x0132") << 1 << "2 ok, 1 error"
                                     << "Error (2 ok, 1 error)";
        QTest::newRow("one in local mode") << QByteArray("result inv150 0x8032") << 4 << "2 ok, 1 local"
                                           << "Inverter is in local mode. (2 ok, 1 local)";
        QTest::newRow("one forced locally") << QByteArray("result inv120 0x0432") << 7 << "2 ok, 1 forced"
                                            << "Command ok, but some parameters forced locally. (2 ok, 1 forced)";
        QTest::newRow("one not managed") << QByteArray("result inv120 0x0232") << 5 << "2 ok, 1 not managed"
                                         << "Command not managed. (2 ok, 1 not managed)";
        QTest::newRow("link lost before the answer") << QByteArray("stop inv133") << 1 << "2 ok, 1 error"
                                                     << "Error (2 ok, 1 error)";
        QTest::newRow("silent until the timeout") << QByteArray("fault inv133 silent on") << 1 << "2 ok, 1 error"
                                                  << "Error (2 ok, 1 error)";
    }

    void outcome()
    {
        QFETCH(QByteArray, before);
        QMap<QByteArray, int> applies;
        for (const char *id : Ids)
            applies[id] = appliesOf(id);
        child<QPushButton>(win.dialog.get(), "ButtonPlant")->click();
        DialogSetup *d = win.access->dialogPlantCommands();
        QVERIFY(d);
        child<QLineEdit>(d, "Power")->setText(QStringLiteral("80"));
        QTest::mouseClick(child<QCheckBox>(d, "checkBoxP"), Qt::LeftButton);
        child<QPushButton>(d, "pushButtonApply")->click();
        QVERIFY(d->getTheConfigIsReady());
        // Apply only marks the block as ready in the dialog. This step of the window takes it and
        // hands it to the panels, after which status 3 means that answers are still awaited.
        win.access->plantCommandsStep();
        QCOMPARE(d->getTheCommandStatus(), 3);
        QCOMPARE(d->getTheRedTitle(), QStringLiteral("Commands - sent to 3 of 3."));
        // The disturbance comes only after the block has gone to all three, so the "sent to 3 of
        // 3" check holds in every row and the fault hits a command already under way.
        if (!before.isEmpty())
            QVERIFY(simOk(before));

        // the panels' own ticks run the write sequences; the window follows them
        for (int round = 0; round < 30 && d->getTheCommandStatus() == 3; ++round) {
            // the silent one is not waited for: its ticks count towards its timeout
            for (size_t i = 0; i < panels.size(); ++i)
                panelrig::tick(panels[i].get(), !(before.contains("silent") && i == 1));
            // Run after the panels' ticks so that the window sees what they reached in this round.
            // If no outcome comes within 30 rounds the status is still 3 and the check below
            // fails.
            win.access->plantCommandsStep();
        }
        QTEST(d->getTheCommandStatus(), "status");
        QTEST(d->getTheCommandCount(), "count");
        // The label is refreshed in onTimer, called here directly so that the test need not wait
        // for the dialog's timer.
        QMetaObject::invokeMethod(d, "onTimer");
        QTEST(child<QLabel>(d, "Status")->text(), "shown");

        // every inverter that kept its link wrote the block and applied it
        for (const char *id : Ids) {
            // Skips the inverter that was stopped or silenced. One named in a "result" command
            // still took the block and its apply, and only answered differently, so "result inv133
            // 0x0132" is checked while "stop inv133" is not.
            if (before.contains(id) && !before.startsWith("result"))
                continue;
            // The simulator's counter is never reset between rows, so the check is against the
            // value read at the start: exactly one apply more, which also catches a repeated one.
            QCOMPARE(appliesOf(id), applies.value(id) + 1);
        }
        // a later tick changes nothing
        win.access->plantCommandsStep();
        QTEST(d->getTheCommandStatus(), "status");
    }
};

KDC_TEST_MAIN(TestPlantCommandsSim)
#include "tst_plantcommands_sim.moc"

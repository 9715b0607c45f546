// The main window's plant-wide work over a plant of test panels: totals pass
// and total line, port and probe saves, full-screen feed and curve, plant
// commands, and the buttons.

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>

#include <qcustomplot.h>

#include "boardsetup/dialogkalmosetup.h"
#include "dialogs/dialogsetup.h"
#include "invbuttonaccess.h"
#include "logs/daylogfile.h"
#include "plant/dialogaddmanually.h"
#include "plant/equipmentregistry.h"
#include "plant/fullscreendialog.h"
#include "plant/netinterfaces.h"
#include "plant/plantcommandtally.h"
#include "plantfixture.h"
#include "testmain.h"

namespace {

// How a test panel is set up: a letter per property.
//   c connected, x excluded, s string box, t TVO, a in alarm, g gets commands
struct PanelSpec
{
    // The letters may stand in any order, since makePanel looks up each one with contains(). An
    // empty string gives a disconnected panel with every other property off.
    QString flags;
    double powerW = 0;
    double nominalW = 0;
    int kvpac = 0;
    // Counted in tenths of a kWh: 123 shows as "12.3 kWh" in fullScreenFeed.
    qint64 dayTenths = 0;
};

// Adds one panel to the main window and writes its state directly through the access object, so no
// device has to answer. Panels land in invButtons() in the order of the calls, and the tests below
// rely on this when they address a panel by index.
InvButton *makePanel(MainDialogTestAccess &a, const QString &key, const PanelSpec &spec)
{
    InvButton *p = addPanel(a, key, spec.flags.contains('c'));
    inside(p).theInvIsExcluded() = spec.flags.contains('x');
    inside(p).theIsStringBox() = spec.flags.contains('s');
    inside(p).theInvIsTVO() = spec.flags.contains('t');
    inside(p).theAlarmFlag() = spec.flags.contains('a');
    inside(p).theInvGetsCommands() = spec.flags.contains('g');
    // Set for every panel, the disconnected ones too, so that rows differ by their spec and by
    // nothing else.
    inside(p).theMeasuresSinceConnect() = true;
    inside(p).theLastPower() = spec.powerW;
    inside(p).theNominalPower() = spec.nominalW;
    inside(p).theKVPAC() = spec.kvpac;
    inside(p).theDailyEnergy() = spec.dayTenths;
    return p;
}

QString key(int i, const QString &plant = QStringLiteral("LOCAL"))
{
    return QStringLiteral("127.0.0.%1-502-").arg(i + 10) + plant;
}

// Picks a label by its position among the direct children of the view, because the labels are
// looked up without a name. The indexes used in the tests therefore depend on the order in which
// the view creates its labels. An index past the end gives a null pointer.
QLabel *fullScreenLabel(FullScreenDialog *view, int index)
{
    return view->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly).value(index);
}

// A plant-commands dialog with a ready block: power 80 %.
void applyPowerCommand(DialogSetup *d)
{
    // The value is typed before the box is ticked and Apply is clicked, so the block is built from
    // a complete input.
    child<QLineEdit>(d, "Power")->setText(QStringLiteral("80"));
    QTest::mouseClick(child<QCheckBox>(d, "checkBoxP"), Qt::LeftButton);
    child<QPushButton>(d, "pushButtonApply")->click();
    // QVERIFY leaves just this helper when it fails. The failure is recorded, but the calling test
    // goes on with its next line.
    QVERIFY(d->getTheConfigIsReady());
}

// Opens the board tool with the main window's button. Once an interface is in
// use the tool broadcasts every second; these tests run on the host network,
// so its timer is stopped before it can fire.
DialogKalmoSetup *clickBoardTool(PlantWindow &win)
{
    // The click runs its slot before it returns, so the tool can be fetched on the next line and
    // its timers stopped before the event loop gets a chance to deliver a timeout.
    child<QPushButton>(win.dialog.get(), "ButtonTool")->click();
    DialogKalmoSetup *tool = win.access->dialogKalmoSetup();
    if (tool) {
        // The search is recursive and takes in timers owned by child widgets. It runs after every
        // click, since a repeated click may meet a tool that is already open.
        for (QTimer *t : tool->findChildren<QTimer *>())
            t->stop();
    }
    return tool;
}

} // namespace

// Needed to carry the type through the test data columns as a QVariant. The macro has to stand at
// global scope, which is why it follows the unnamed namespace instead of sitting beside the
// struct.
Q_DECLARE_METATYPE(PanelSpec)
Q_DECLARE_METATYPE(QVector<PanelSpec>)

class TestMainPlant : public QObject
{
    Q_OBJECT

    PlantWindow win;

private slots:
    // Qt Test runs init and cleanup around every test function and every data row, so each row
    // starts with a newly opened window and panels of one row don't leak into the next.
    void init() { win.open(); }

    void cleanup() { win.close(); }

    void totalLine_data()
    {
        QTest::addColumn<QVector<PanelSpec>>("panels");
        QTest::addColumn<bool>("unconfigured");
        QTest::addColumn<QString>("line");
        QTest::addColumn<double>("nominal");

        // With no panels the nominal power isn't recalculated: the 777 planted by the test must
        // survive. The unconfigured flag is set here as well and still adds nothing to the line.
        QTest::newRow("no panels") << QVector<PanelSpec>() << true << "No inverters. No alarms." << 777.0;
        // Disconnected panels are counted as equipment but add neither power nor nominal power nor
        // an alarm. Unlike the row without panels, the nominal power is overwritten here, with 0.
        QTest::newRow("none connected")
            << QVector<PanelSpec>{{"a", 5000, 10000, 100, 0}, {"", 1000, 10000, 100, 0}} << false
            << "Total power:   0.0 KW, 2 equipments. No alarms." << 0.0;
        // The three panels carry 5000, 7000 and 3000 W, but just the first one counts towards
        // power, so the line shows 5.0 KW and a nominal power of 10000. The alarms of the excluded
        // panel and of the string box are left out of the line too, while all three stay in the
        // equipment count.
        QTest::newRow("excluded and string box counted only")
            << QVector<PanelSpec>{{"c", 5000, 10000, 100, 0}, {"cxa", 7000, 9000, 100, 0}, {"csa", 3000, 5000, 100, 0}}
            << false << "Total power:   5.0 KW, 3 equipments. No alarms." << 10000.0;
        QTest::newRow("disconnected panel in alarm")
            << QVector<PanelSpec>{{"c", 1500, 10000, 100, 0}, {"a", 0, 10000, 100, 0}} << false
            << "Total power:   1.5 KW, 2 equipments. No alarms." << 10000.0;
        // Both panels count: 1500 + 2500 W gives 4.0 KW, and 10000 + 20000 gives a nominal power
        // of 30000. This is also the row where the unconfigured note does appear.
        QTest::newRow("connected panel in alarm")
            << QVector<PanelSpec>{{"c", 1500, 10000, 100, 0}, {"ca", 2500, 20000, 100, 0}} << true
            << "Total power:   4.0 KW, 2 equipments. At least one equipment is in alarm. [Unconfigured equip. present]"
            << 30000.0;
    }

    void totalLine()
    {
        QFETCH(QVector<PanelSpec>, panels);
        QFETCH(bool, unconfigured);
        // A value that none of the panel sums can produce, so the test can tell an untouched
        // nominal power from one set to 0.
        win.access->plantNominalPower() = 777;
        win.access->unconfiguredPresent() = unconfigured;
        for (int i = 0; i < panels.size(); ++i)
            makePanel(*win.access, key(i), panels.at(i));
        win.access->totalsPass();
        // The leading :: is required. Inside the class the plain name finds this test method and
        // hides the helper function of the same name.
        QTEST(::totalLine(*win.dialog), "line");
        QTEST(win.access->plantNominalPower(), "nominal");
    }

    void totalsWaitForDiscovery()
    {
        makePanel(*win.access, key(0), {"c", 5000, 10000, 100, 0});
        // While the scan flag is set the pass must not put figures in the line, even though a
        // connected panel with 5000 W is present.
        win.access->scanning() = true;
        win.access->totalsPass();
        QCOMPARE(::totalLine(*win.dialog), QStringLiteral("Total power: ..."));
    }

    void fullScreenFeed()
    {
        makePanel(*win.access, key(0), {"c", 5000, 10000, 100, 123});
        // The string box brings 9000 W and 50 tenths of its own. If it were summed, the labels
        // would show 14.00 kW and 17.3 kWh.
        makePanel(*win.access, key(1), {"cs", 9000, 10000, 100, 50});
        child<QPushButton>(win.dialog.get(), "ButtonFullScreen")->click();
        FullScreenDialog *view = win.access->fullScreenDialog();
        QVERIFY(view && view->isVisible());
        QCOMPARE(view->objectName(), QStringLiteral("FullScreenDialog"));
        // The labels are checked after an explicit totals pass, since this is the step that feeds
        // the open view.
        win.access->totalsPass();
        QCOMPARE(fullScreenLabel(view, 3)->text(), QStringLiteral("5.00 kW"));
        // 5000 W of a nominal 10000 W at a factor of 100 makes 50.0 %.
        QCOMPARE(fullScreenLabel(view, 4)->text(), QStringLiteral("50.0 %"));
        QCOMPARE(fullScreenLabel(view, 5)->text(), QStringLiteral("12.3 kWh (12.3 kWh this month)"));

        // no connected inverter: no maximum output, a placeholder per cent
        inside(win.access->invButtons().at(0)).theServerIsConnected() = false;
        win.access->totalsPass();
        QCOMPARE(fullScreenLabel(view, 4)->text(), QStringLiteral("--- %"));

        // a hidden view is given nothing
        view->hide();
        // With the panel connected again a feed would bring back "50.0 %". The placeholder still
        // standing after the pass shows that the hidden view was skipped.
        inside(win.access->invButtons().at(0)).theServerIsConnected() = true;
        win.access->totalsPass();
        QCOMPARE(fullScreenLabel(view, 4)->text(), QStringLiteral("--- %"));
    }

    void portChangeSavesOwnItem_data()
    {
        QTest::addColumn<bool>("modbus");
        QTest::newRow("modbus port") << true;
        QTest::newRow("ftp port") << false;
    }

    void portChangeSavesOwnItem()
    {
        // Both rows share one body: each later expression picks the Modbus or the FTP value by
        // this flag, with 502 and 21 as the stored defaults.
        QFETCH(bool, modbus);
        // the same address in another plant stands before this plant's entry
        win.access->settings().updateRegistry([](EquipmentRegistry &r) {
            // Because of this extra entry the registry position and the panel index differ: the
            // panel key(1) has index 1 but its entry is the third. Saving by index, or by address
            // without the plant, would change the wrong entry.
            r.append(registryEntry(key(1, "CAL")));
            r.append(registryEntry(key(0)));
            r.append(registryEntry(key(1)));
            return true;
        });
        makePanel(*win.access, key(0), {"c", 0, 0, 0, 0});
        InvButton *changed = makePanel(*win.access, key(1), {"c", 0, 0, 0, 0});
        // This panel has no registry entry. Its port request must neither change an existing entry
        // nor add a fourth one.
        InvButton *stringBox = makePanel(*win.access, key(2), {"cs", 0, 0, 0, 0});
        if (modbus) {
            changed->setThePort(1502);
            stringBox->setThePort(2502);
        } else {
            changed->setTheFtpPort(2121);
            stringBox->setTheFtpPort(2221);
        }
        win.access->totalsPass();

        const EquipmentRegistry r = win.access->settings().registry();
        const QStringList ports = r.column(modbus ? EquipmentRegistry::Ports : EquipmentRegistry::FtpPorts);
        // Just the third entry takes the new port. In the Modbus row the column reads 502, 502,
        // 1502, in the FTP row 21, 21, 2121.
        QCOMPARE(ports, QStringList({modbus ? "502" : "21", modbus ? "502" : "21", modbus ? "1502" : "2121"}));
        QCOMPARE(r.column(EquipmentRegistry::Keys), QStringList({key(1, "CAL"), key(0), key(1)}));
        const QVector<int> &vector = modbus ? win.access->invPorts() : win.access->invFtpPorts();
        // The port vectors run parallel to the panels, not to the registry, so the changed value
        // is at index 1 here and at index 2 in the column above.
        QCOMPARE(vector.at(1), modbus ? 1502 : 2121);
        QCOMPARE(vector.at(2), modbus ? 502 : 21); // the string box's change is not read
        // the panel keeps its identity
        QCOMPARE(changed->GetIp(), key(1));
        // the request was taken: a second pass writes nothing new
        win.access->totalsPass();
        QCOMPARE(win.access->settings().registry().column(EquipmentRegistry::Keys).size(), 3);
    }

    // A panel whose port was changed before the restart connects first to its
    // stored port, with the identity (key, settings, folder) of its key.
    void startConnectsToStoredPort()
    {
        // Two real listeners tell the ports apart. Each listen() call without a port number takes
        // a free one, so the key names the first port and the stored column names the second.
        QTcpServer keyPort, storedPort;
        QVERIFY(keyPort.listen(QHostAddress(QStringLiteral("127.0.0.1"))));
        QVERIFY(storedPort.listen(QHostAddress(QStringLiteral("127.0.0.1"))));
        const QString k = QStringLiteral("127.0.0.1-%1-CAL").arg(keyPort.serverPort());
        win.access->settings().updateRegistry([&](EquipmentRegistry &r) {
            r.append(registryEntry(k, QStringLiteral("n"), QString::number(storedPort.serverPort())));
            return true;
        });
        // The entry has to be written before the restart, because the panels under test are those
        // the window builds from the registry when it starts.
        win.restartWithPlant(QStringLiteral("CAL"));
        QCOMPARE(win.access->invButtons().size(), 1);
        InvButton *panel = win.access->invButtons().at(0);
        QCOMPARE(panel->GetIp(), k);
        QVERIFY(panel->getTheInvFolder().endsWith(k));
        QCOMPARE(panel->getThePort(), int(storedPort.serverPort()));
        // Waits for a connection on either listener, so that an attempt at the wrong port ends the
        // wait and fails below instead of running into the timeout.
        QTRY_VERIFY_WITH_TIMEOUT(storedPort.hasPendingConnections() || keyPort.hasPendingConnections(), 5000);
        // Leaves time for a late second attempt to reach the port of the key before the test
        // states that none came.
        QTest::qWait(200);
        QVERIFY(!keyPort.hasPendingConnections());
        QVERIFY(storedPort.hasPendingConnections());
        QVERIFY(!panel->theInvWantsToChangeTcpPort()); // nothing to save or reconnect
    }

    void probeChoice_data()
    {
        QTest::addColumn<QString>("storedKey");
        QTest::addColumn<int>("storedProbe");
        QTest::addColumn<int>("chosen");
        QTest::addColumn<QString>("savedKey");
        QTest::addColumn<int>("savedProbe");

        // Each row gives the stored pair, the choice made on the panel key(0) and the pair
        // expected afterwards. A choice of 0 means that no probe is selected.
        QTest::newRow("probe chosen") << "" << 0 << 2 << key(0) << 2;
        // When the panel that holds the probe deselects it, the key is emptied along with the
        // number.
        QTest::newRow("holder deselects") << key(0) << 2 << 0 << "" << 0;
        // A panel that isn't the holder can still overwrite the stored pair: key(5) with probe 3
        // becomes key(0) with probe 0. The key is emptied only in the row above, where the holder
        // itself deselects.
        QTest::newRow("another panel deselects") << key(5) << 3 << 0 << key(0) << 0;
        QTest::newRow("another panel chooses") << key(5) << 3 << 1 << key(0) << 1;
    }

    void probeChoice()
    {
        QFETCH(QString, storedKey);
        QFETCH(int, storedProbe);
        QFETCH(int, chosen);
        win.access->probeIp() = storedKey;
        win.access->probeProbe() = storedProbe;
        InvButton *p = makePanel(*win.access, key(0), {"", 0, 0, 0, 0});
        inside(p).theChosenProbe() = chosen;
        inside(p).theProbeChangeRequest() = true;
        // The string box comes after the inverter and asks for probe 4. If its request were read,
        // it would replace the pair just saved with key(1) and 4.
        InvButton *box = makePanel(*win.access, key(1), {"s", 0, 0, 0, 0});
        inside(box).theChosenProbe() = 4;
        inside(box).theProbeChangeRequest() = true;
        win.access->totalsPass();
        QTEST(win.access->probeIp(), "savedKey");
        QTEST(win.access->probeProbe(), "savedProbe");
        // Reads the stored settings as well as the members, since the choice has to reach both in
        // the same pass.
        QSettings &raw = win.access->settings().raw();
        QTEST(raw.value("/app/ProbeIp").toString(), "savedKey");
        QTEST(raw.value("/app/ProbeProbe").toInt(), "savedProbe");
        QVERIFY(!p->getTheObjectWantsToChangeChosenProbe());
        // The inverter's request is cleared once taken, while the string box's request stays
        // pending because the pass doesn't look at it.
        QVERIFY(box->getTheObjectWantsToChangeChosenProbe());
    }

    void plantButtonTitle()
    {
        makePanel(*win.access, key(0), {"cg", 0, 0, 0, 0});
        makePanel(*win.access, key(1), {"c", 0, 0, 0, 0});
        makePanel(*win.access, key(2), {"", 0, 0, 0, 0});
        child<QPushButton>(win.dialog.get(), "ButtonPlant")->click();
        DialogSetup *d = win.access->dialogPlantCommands();
        QVERIFY(d);
        // One panel accepts commands. The other two count as disabled, one of them connected and
        // one not, so the link state plays no part in this count.
        QCOMPARE(d->getTheRedTitle(), QStringLiteral("Commands - 1 enabled, 2 disabled."));
        QCOMPARE(d->windowTitle(), QStringLiteral("Plant commands"));
        QCOMPARE(child<QLabel>(d, "CommandsTitle")->text(), QStringLiteral("Plant: LOCAL"));
        QVERIFY(d->getThePlantCommands());
        QVERIFY(d->isVisible());
        // a second click reuses the window
        child<QPushButton>(win.dialog.get(), "ButtonPlant")->click();
        // Compares the pointers: a second window would be a different object even if its title and
        // content were equal.
        QCOMPARE(win.access->dialogPlantCommands(), d);
    }

    void plantCommands_data()
    {
        QTest::addColumn<QVector<PanelSpec>>("panels");
        QTest::addColumn<QString>("armed"); // one letter per panel: y armed, n not
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("redTitle");

        // The second number counts the panels that are neither string box nor TVO: the two plain
        // ones, the disconnected one and the excluded one, which makes 4. The command goes to the
        // two that are also connected and not excluded. Status 3 is the waiting state, as nobody
        // has answered yet.
        QTest::newRow("only connected inverters")
            << QVector<PanelSpec>{{"c"}, {""}, {"cs"}, {"cx"}, {"ct"}, {"c"}} << "ynnnny" << 3
            << "Commands - sent to 2 of 4.";
        // With nobody to send to there is nothing to wait for, so the status goes straight to 1,
        // the error value, instead of staying at 3.
        QTest::newRow("none connected") << QVector<PanelSpec>{{""}, {"cx"}} << "nn" << 1
                                        << "Commands - sent to 0 of 2.";
        QTest::newRow("no inverter") << QVector<PanelSpec>{{"cs"}} << "n" << 1
                                     << "Commands - sent to 0 of 0.";
    }

    void plantCommands()
    {
        QFETCH(QVector<PanelSpec>, panels);
        QFETCH(QString, armed);
        for (int i = 0; i < panels.size(); ++i)
            makePanel(*win.access, key(i), panels.at(i));
        child<QPushButton>(win.dialog.get(), "ButtonPlant")->click();
        DialogSetup *d = win.access->dialogPlantCommands();
        d->setTheModbusWriteFlag(true);
        applyPowerCommand(d);
        // The step is called by hand. It consumes the ready block, arms the matching panels and
        // sets status and title.
        win.access->plantCommandsStep();

        QVERIFY(!d->getTheConfigIsReady());
        QTEST(d->getTheCommandStatus(), "status");
        QTEST(d->getTheRedTitle(), "redTitle");
        for (int i = 0; i < panels.size(); ++i) {
            InvButton *p = win.access->invButtons().at(i);
            const bool expected = armed.at(i) == 'y';
            // Checked for each panel, the unarmed ones too, because a right total in the title
            // could hide a command given to the wrong panel.
            QCOMPARE(inside(p).theSendConfigAsSoonAsPossible(), expected);
            if (expected) {
                // wire order: most significant byte first in memory
                QCOMPARE(inside(p).theConfigWriteBlock().words[0], quint16(0x0100));
                // 80 is 0x0050. With its bytes swapped the word is 0x5000, which a little-endian
                // machine stores as 00 50, the order sent on the wire.
                QCOMPARE(inside(p).theConfigWriteBlock().words[1], quint16(80 << 8));
            }
        }
    }

    // The status and count shown for the results of the inverters.
    void plantCommandTally_data()
    {
        // The rows fix the ranking of the results: 1 (error) beats 4 (local), which beats 5 (not
        // managed), which beats 6 (working). 7 (forced) beats 2 (ok). The count text stays empty
        // when every result is ok.
        QTest::addColumn<QVector<int>>("results");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("count");
        QTest::newRow("all ok") << QVector<int>{2, 2, 2} << 2 << "";
        QTest::newRow("one error") << QVector<int>{2, 1, 2} << 1 << "2 ok, 1 error";
        // The text lists the kinds in a fixed order and not in the order of arrival: 4, 1, 5, 7
        // comes out as forced, not managed, local, error.
        QTest::newRow("error is worst") << QVector<int>{4, 1, 5, 7} << 1 << "1 forced, 1 not managed, 1 local, 1 error";
        QTest::newRow("local mode before not managed") << QVector<int>{5, 4} << 4 << "1 not managed, 1 local";
        QTest::newRow("not managed before working") << QVector<int>{6, 5, 2} << 5 << "1 ok, 1 working, 1 not managed";
        QTest::newRow("forced is no plain ok") << QVector<int>{2, 7} << 7 << "1 ok, 1 forced";
        // Besides -1, 0 and 9 the value 3 is an error here as well: it is the waiting status of
        // the window and no answer an inverter can give. Four of the five results are therefore
        // errors.
        QTest::newRow("no result value counts as error") << QVector<int>{2, -1, 3, 0, 9} << 1 << "1 ok, 4 error";
        // An empty tally reports 1 and not 2, so a command that reached nobody can't look like a
        // success.
        QTest::newRow("nothing counted") << QVector<int>{} << 1 << "";
    }
    void plantCommandTally()
    {
        QFETCH(QVector<int>, results);
        PlantCommandTally t;
        for (int r : results)
            t.add(r);
        // Unknown values are counted too, so the count equals the number of results added.
        QCOMPARE(t.count(), results.size());
        QTEST(t.status(), "status");
        QTEST(t.countText(), "count");
    }

    // The window waits for every armed inverter; one that goes away or loses
    // its link before it answered counts as an error.
    void plantCommandFollowsTheInverters_data()
    {
        QTest::addColumn<QString>("end"); // how the third inverter ends
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("count");
        QTest::newRow("answers ok") << "ok" << 2 << "";
        QTest::newRow("answers local mode") << "local" << 4 << "2 ok, 1 local";
        QTest::newRow("deleted") << "deleted" << 1 << "2 ok, 1 error";
        QTest::newRow("link lost") << "lost" << 1 << "2 ok, 1 error";
        QTest::newRow("socket error") << "error" << 1 << "2 ok, 1 error";
    }
    void plantCommandFollowsTheInverters()
    {
        QFETCH(QString, end);
        qRegisterMetaType<QAbstractSocket::SocketError>();
        // Guarded pointers, because one row deletes the third panel while the test still holds it.
        // The pointer then becomes null instead of dangling.
        QPointer<InvButton> p[3];
        for (int i = 0; i < 3; ++i)
            p[i] = makePanel(*win.access, key(i), {"c"});
        child<QPushButton>(win.dialog.get(), "ButtonPlant")->click();
        DialogSetup *d = win.access->dialogPlantCommands();
        applyPowerCommand(d);
        win.access->plantCommandsStep();
        QCOMPARE(d->getTheCommandStatus(), 3);
        for (int i = 0; i < 3; ++i)
            QVERIFY(p[i]->getThePlantCommandIsPending());

        // as the write sequence leaves it once it has read the result
        auto answer = [](InvButton *panel, int status) {
            inside(panel).thePlantCommandPending() = false;
            inside(panel).thePlantCommandResult() = status;
        };
        // Two answers out of three must leave the status at 3: a partial result isn't shown as the
        // final one.
        answer(p[0], 2);
        answer(p[1], 2);
        win.access->plantCommandsStep();
        QCOMPARE(d->getTheCommandStatus(), 3); // the third has not answered yet

        if (end == "ok") {
            answer(p[2], 2);
        } else if (end == "local") {
            answer(p[2], 4);
        } else if (end == "deleted") {
            // The panel disappears without having reported anything. The window has to notice this
            // by itself in the next step and count the missing answer as an error.
            delete p[2].data();
        } else if (end == "lost") {
            // Calls the panel's slot by name, so the loss of the link is handled by the panel's
            // own code and not imitated by setting its fields.
            QMetaObject::invokeMethod(p[2], "disconnected");
        } else {
            QMetaObject::invokeMethod(p[2], "SocketError",
                                      Q_ARG(QAbstractSocket::SocketError, QAbstractSocket::RemoteHostClosedError));
        }
        // These checks don't fit the deleted row, where p[2] is null by now.
        if (end == "lost" || end == "error") {
            QVERIFY(!p[2]->getThePlantCommandIsPending());
            QCOMPARE(p[2]->getThePlantCommandResult(), 1);
            // If the flag stayed set, the command would go out after a reconnect, although the
            // window has already reported it as failed.
            QVERIFY(!inside(p[2]).theSendConfigAsSoonAsPossible()); // nothing left to fire later
        }
        win.access->plantCommandsStep();
        QTEST(d->getTheCommandStatus(), "status");
        QTEST(d->getTheCommandCount(), "count");
        // a new Apply starts over
        applyPowerCommand(d);
        // The status is 3 and the count empty right after Apply, before any further step, so the
        // result of the last command doesn't stand beside the new one.
        QCOMPARE(d->getTheCommandStatus(), 3);
        QCOMPARE(d->getTheCommandCount(), QString());
    }

    void plantCommandsCloseWins()
    {
        makePanel(*win.access, key(0), {"c"});
        child<QPushButton>(win.dialog.get(), "ButtonPlant")->click();
        QPointer<DialogSetup> d = win.access->dialogPlantCommands();
        d->setTheModbusWriteFlag(true);
        applyPowerCommand(d);
        // Apply and Close both happen before the step runs, so the step finds a ready block and a
        // close request together. Close has to win: the window is gone afterwards and no panel is
        // armed.
        child<QPushButton>(d.data(), "pushButtonClose")->click();
        win.access->plantCommandsStep();
        QVERIFY(!d);
        QVERIFY(!win.access->dialogPlantCommands());
        QVERIFY(!inside(win.access->invButtons().at(0)).theSendConfigAsSoonAsPossible());
    }

    void swapBytes()
    {
        unsigned short words[3] = {0x1234, 0x00FF, 0xABCD};
        // The length is given in words. With 2 the third word must stay 0xABCD, which shows that
        // the swap stops at the length. 0x1234 becomes 0x3412 and 0x00FF becomes 0xFF00.
        MainDialog::SwapBufferBytes(words, 2);
        QCOMPARE(words[0], quint16(0x3412));
        QCOMPARE(words[1], quint16(0xFF00));
        QCOMPARE(words[2], quint16(0xABCD));
        // A length of 0 must leave the buffer alone. A swap of the first word would turn it back
        // into 0x1234.
        MainDialog::SwapBufferBytes(words, 0);
        QCOMPARE(words[0], quint16(0x3412));
    }

    void quitStoresLastSync()
    {
        InvButton *connected = makePanel(*win.access, key(0), {"c"});
        InvButton *excluded = makePanel(*win.access, key(1), {"cx"});
        InvButton *offline = makePanel(*win.access, key(2), {""});
        // Opens a second window on purpose: if it stayed open, it would count as a visible window
        // and hold back the end of the program.
        child<QPushButton>(win.dialog.get(), "ButtonAdd")->click();
        QPointer<DialogAddManually> add = win.access->dialogAddManually();
        QVERIFY(add && add->isVisible());
        win.dialog->show();
        // The spy is created before the loop starts and proves that quitting closed the last
        // window once, and not that the guard ended the loop.
        QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);

        // Quit inside the running event loop: the loop must end by itself,
        // long before the guard timer would end it.
        QTimer::singleShot(0, child<QPushButton>(win.dialog.get(), "ButtonQuit"), &QPushButton::click);
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, qApp, &QCoreApplication::quit);
        // A single-shot timer stops being active when it fires. If it is still active after exec()
        // returns, the loop ended without it and within 5 seconds.
        guard.start(5000);
        QCoreApplication::exec();
        QVERIFY(guard.isActive());
        QCOMPARE(lastClosed.count(), 1);

        const QDate today = QDate::currentDate();
        // The date of the last sync is written for the connected panel. The excluded and the
        // disconnected one keep it empty.
        QCOMPARE(connected->getTheLastSync(), today.toString(QStringLiteral("yyyy-MM-dd")));
        QVERIFY(excluded->getTheLastSync().isEmpty());
        QVERIFY(offline->getTheLastSync().isEmpty());
        QVERIFY(!win.dialog->isVisible());
        // no window without a parent is left to keep the program running
        QVERIFY(!add);
        for (QWidget *w : QApplication::topLevelWidgets())
            QVERIFY2(!w->isVisible() || w->parentWidget(), qPrintable(w->objectName()));
    }

    // Quitting writes today only for a panel missing no day log its
    // equipment was seen to hold; for one missing some, the day before the
    // first of them.
    void quitStoresLastSyncBeforeMissingDay()
    {
        QTemporaryDir storage;
        QVERIFY(storage.isValid());
        InvButton *missing = makePanel(*win.access, key(0), {"c"});
        InvButton *complete = makePanel(*win.access, key(1), {"c"});
        const QDate today = QDate::currentDate();
        for (InvButton *p : {missing, complete}) {
            p->setTheStoragePath(storage.path() + QLatin1Char('/'));
            // The folder must exist before the file is opened, since QFile doesn't create missing
            // directories.
            QVERIFY(QDir().mkpath(p->getTheInvFolder()));
            // Both panels list the log of five days ago and hold its file, so that day isn't
            // missing for either of them.
            QFile here(p->getTheInvFolder() + QLatin1Char('/') + DayLogFile::fileName(today.addDays(-5)));
            QVERIFY(here.open(QIODevice::WriteOnly));
            p->NoteDayLogListed(today.addDays(-5), true);
        }
        // These two days are listed without a file in the folder, so they are missing. The earlier
        // one is today - 3, which makes today - 4 the date to store. Today - 4 was never listed
        // and doesn't count as missing.
        missing->NoteDayLogListed(today.addDays(-3), true);
        missing->NoteDayLogListed(today.addDays(-2), true);

        QTimer::singleShot(0, child<QPushButton>(win.dialog.get(), "ButtonQuit"), &QPushButton::click);
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, qApp, &QCoreApplication::quit);
        guard.start(5000);
        win.dialog->show();
        QCoreApplication::exec();
        QVERIFY(guard.isActive());
        QCOMPARE(missing->getTheLastSync(), today.addDays(-4).toString(QStringLiteral("yyyy-MM-dd")));
        QCOMPARE(complete->getTheLastSync(), today.toString(QStringLiteral("yyyy-MM-dd")));
    }

    void addButtonReusesDialog()
    {
        // Has to be set before the button is clicked, because the check at the end expects the
        // dialog to hide its TVO box on account of it.
        win.access->tvoPresent() = true;
        child<QPushButton>(win.dialog.get(), "ButtonAdd")->click();
        DialogAddManually *first = win.access->dialogAddManually();
        QVERIFY(first);
        // Text typed by the user has to outlast a second click: the dialog is reused as it stands
        // and isn't filled anew.
        child<QLineEdit>(first, "theName")->setText(QStringLiteral("kept"));
        child<QPushButton>(win.dialog.get(), "ButtonAdd")->click();
        QCOMPARE(win.access->dialogAddManually(), first);
        QCOMPARE(child<QLineEdit>(first, "theName")->text(), QStringLiteral("kept"));
        // isHidden() asks for the widget's own hidden state. A test on isVisible() would also be
        // met by a box whose parent isn't shown.
        QVERIFY(child<QCheckBox>(first, "IsTVO")->isHidden());
    }

    void toolButtonKeepsOneWindow()
    {
        win.access->chosenInterface() = QStringLiteral("lab");
        DialogKalmoSetup *first = clickBoardTool(win);
        QVERIFY(first && first->isVisible());
        QCOMPARE(first->GetChosenInterface(), QStringLiteral("lab"));
        first->hide();
        QCOMPARE(clickBoardTool(win), first);
        QVERIFY(first->isVisible());
        // Counts the tools among the window's children, so an extra one that the access pointer
        // doesn't show would be found as well.
        QCOMPARE(win.dialog->findChildren<DialogKalmoSetup *>().size(), 1);
    }

    void interfaceChange_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("close");
        QTest::addColumn<QString>("interface");
        QTest::addColumn<QString>("address");

        QTest::newRow("new interface, its own address") << "lab2 " << false << "lab2" << "127.0.0.22";
        QTest::newRow("unknown interface dropped") << "nowhere" << false << "lab1" << "127.0.0.11";
        QTest::newRow("loopback not taken") << "lo" << false << "lab1" << "127.0.0.11";
        QTest::newRow("no IPv4 address") << "v6only" << false << "lab1" << "127.0.0.11";
        // lab2 would be valid, but the close request made in the same step takes priority and the
        // old interface stays.
        QTest::newRow("closed in the same tick") << "lab2" << true << "lab1" << "127.0.0.11";
    }

    void interfaceChange()
    {
        QFETCH(QString, chosen);
        QFETCH(bool, close);
        // Replaces the host's interfaces by a fixed list, so the result doesn't depend on the
        // machine that runs the test.
        NetInterfaces::setProvider([] {
            auto make = [](const QString &name, bool loopback, const QStringList &addresses) {
                NetInterface n;
                n.name = n.humanReadableName = name;
                n.isLoopback = loopback;
                for (const QString &a : addresses)
                    n.addresses << QHostAddress(a);
                return n;
            };
            return QList<NetInterface>{make("lo", true, {"127.0.0.1"}), make("lab1", false, {"127.0.0.11"}),
                                       make("v6only", false, {"fe80::1"}),
                                       make("lab2", false, {"fe80::2", "127.0.0.22", "127.0.0.23"})};
        });
        // Set in memory and not written to the settings, which matters for the check of the stored
        // value below.
        win.access->chosenInterface() = QStringLiteral("lab1");
        win.access->appAddress() = QStringLiteral("127.0.0.11");
        InvButton *a = makePanel(*win.access, key(0), {"c"});
        InvButton *b = makePanel(*win.access, key(1), {""});
        inside(a).theHostAddress() = inside(b).theHostAddress() = QHostAddress(QStringLiteral("127.0.0.11"));
        QPointer<DialogKalmoSetup> tool = clickBoardTool(win);
        tool->SetAppInterface(chosen);
        tool->SetIntfChangedFlag(true);
        tool->theUserWantsToClose = close;
        win.access->boardToolStep();
        // Removes the fake list before the first comparison. A failing QCOMPARE returns at once,
        // and the list would otherwise remain in place for the tests that follow.
        NetInterfaces::setProvider({});

        QFETCH(QString, interface);
        QFETCH(QString, address);
        QCOMPARE(win.access->chosenInterface(), interface);
        QCOMPARE(win.access->appAddress(), address);
        QCOMPARE(inside(a).theHostAddress(), QHostAddress(address));
        // The disconnected panel gets the new address too, so that it uses the right interface
        // when it connects later.
        QCOMPARE(inside(b).theHostAddress(), QHostAddress(address));
        // A rejected change writes nothing. As lab1 was never saved, the stored value is then
        // empty and not "lab1".
        QCOMPARE(win.access->settings().raw().value("/app/ChosenInterface").toString(),
                 interface == "lab1" ? QString() : interface);
        // The tool is deleted in the step that handles the close request. In the other rows it
        // stays and its change flag is cleared, even when the interface was refused, so the next
        // step doesn't handle the same change again.
        QCOMPARE(tool.isNull(), close);
        if (!close)
            QVERIFY(!tool->IntfHasChanged());
    }

    void fullScreenCurve()
    {
        QVector<double> hours;
        // 204 points from 5.0 to 22.0 hours, both ends included: i = 203 gives 5 + 17.
        for (int i = 0; i < 204; ++i)
            hours << 5.0 + i * 17.0 / 203;
        InvButton *a = makePanel(*win.access, key(0), {"c", 0, 10000, 100, 0});
        inside(a).theMiniPlotDataX() = hours;
        inside(a).theMiniPlotDataY() = QVector<double>(204, 1.5);
        InvButton *b = makePanel(*win.access, key(1), {"c", 0, 10000, 100, 0});
        inside(b).theMiniPlotDataX() = hours;
        inside(b).theMiniPlotDataY() = QVector<double>(204, 2.0);
        // The disconnected panel's curve of 100.0 must stay out of the sum, otherwise each point
        // would be 103.5 instead of 1.5 + 2.0 = 3.5.
        InvButton *off = makePanel(*win.access, key(2), {"", 0, 10000, 100, 0});
        inside(off).theMiniPlotDataX() = hours;
        inside(off).theMiniPlotDataY() = QVector<double>(204, 100.0);
        // Being last and without data, this panel would spoil the result if the number of points
        // or the hours were taken from the last panel in the list.
        makePanel(*win.access, key(3), {"cs"}); // string box last, empty curve
        win.access->plantNominalPower() = 20000;
        // a probe number out of range is not asked of the panel
        win.access->probeIp() = key(0);
        win.access->probeProbe() = 7;

        child<QPushButton>(win.dialog.get(), "ButtonFullScreen")->click();
        QCustomPlot *plot = win.access->fullScreenDialog()->findChild<QCustomPlot *>(QStringLiteral("MyPlot"));
        QVERIFY(plot);
        QCOMPARE(plot->graphCount(), 1);
        QCPGraph *g = plot->graph(0);
        QCOMPARE(g->data()->size(), 204);
        QCOMPARE(g->data()->at(0)->value, 3.5);
        QCOMPARE(g->data()->at(203)->value, 3.5);
        // The nominal power of 20000 W is 20 kW, and a tenth of headroom on top gives 22.0.
        QCOMPARE(plot->yAxis->range().upper, 22.0);

        // the probe panel's curve comes on the right axis
        win.access->probeProbe() = 2;
        // The extra curve is filled in before the refresh, which reads it for the probe's panel
        // and adds it as a second graph.
        inside(a).theMiniPlotDataYExtra() = QVector<double>(204, 40.0);
        win.access->refreshFsData();
        QCOMPARE(plot->graphCount(), 2);
        QVERIFY(plot->yAxis2->visible());
    }
};

// The moc file included next is needed because the class with Q_OBJECT is defined in this source
// file and not in a header.
KDC_TEST_MAIN(TestMainPlant)
#include "tst_mainplant.moc"

// The dialogs together with their owner panel: what they ask of it at
// construction, what they hand back to it, and that a window that goes
// leaves the panel without a pointer to it.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>

#include "dialogs/dialogalarms.h"
#include "dialogs/dialogcommparams.h"
#include "dialogs/dialogsetup.h"
#include "dialogs/dialogtvomeasures.h"
#include "dialogs/measures.h"
#include "dialogs/probeschoose.h"
#include "equipment/invbutton.h"
#include "invbuttonaccess.h"
#include "testmain.h"


namespace {
// isVisibleTo() answers whether the widget would appear once the dialog is shown, so the button
// tests can ask without ever opening the dialog. Plain isVisible() would be false for everything
// in a dialog that is not on screen.
bool shown(QWidget *dialog, const char *name)
{
    return child<QWidget>(dialog, name)->isVisibleTo(dialog);
}
} // namespace

// Each test builds its own InvButton as the panel and hangs the dialogs under it. Where both live
// on the stack the panel is declared first, so the dialog is destroyed first and detaches itself;
// in the other order the panel would delete a child that is not on the heap. Dialogs made with new
// and parented to the panel are not deleted here, because the panel takes them along. inside()
// reaches the panel members that have no public access.
class TestDialogOwner : public QObject
{
    Q_OBJECT

private slots:
    void parametersButtonsByKind_data()
    {
        QTest::addColumn<bool>("stringBox");
        QTest::addColumn<bool>("ixo");
        QTest::addColumn<bool>("tvo");
        QTest::addColumn<QStringList>("visible");
        QTest::addColumn<QStringList>("hidden");
        // A name left out of both lists is simply not checked, as SnapShot in the tvo row.
        QTest::newRow("inverter") << false << false << false
                                  << QStringList{"SyncButton", "CommandsButton", "HisRamButton", "SyncFtpButton", "SnapShot"}
                                  << QStringList{"FtpCloseButton"};
        QTest::newRow("ixo inverter") << false << true << false
                                      << QStringList{"SyncButton", "CommandsButton", "SyncFtpButton", "SnapShot"}
                                      << QStringList{"HisRamButton", "FtpCloseButton"};
        // Both flags are set here, and the string box must win: SyncButton, CommandsButton,
        // SyncFtpButton and SnapShot are visible for a plain ixo inverter but hidden in this row.
        QTest::newRow("string box (ixo-flagged)") << true << true << false
                                                  << QStringList{"CloseButton", "pushButtonApply"}
                                                  << QStringList{"SyncButton", "CommandsButton", "SyncFtpButton",
                                                                 "SnapShot", "HisRamButton", "FtpCloseButton"};
        QTest::newRow("tvo") << false << false << true << QStringList{"CommandsButton"}
                             << QStringList{"SyncButton", "SyncFtpButton", "HisRamButton", "FtpCloseButton"};
    }
    void parametersButtonsByKind()
    {
        QFETCH(bool, stringBox);
        QFETCH(bool, ixo);
        QFETCH(bool, tvo);
        QFETCH(QStringList, visible);
        QFETCH(QStringList, hidden);
        InvButton panel;
        panel.setIsStringBox(stringBox);
        panel.setTheInvIsIXO(ixo);
        panel.setTheInvIsTVO(tvo);
        // The kind flags are set before this line so that they are in place when the dialog's
        // constructor asks the panel for them.
        DialogCommParams d(&panel);
        // The panel's logo click, for equipment known by address that
        // accepts commands.
        d.setTheInvIsLocal(true);
        d.setTheEthCommandsDisabled(false);
        for (const QString &n : visible)
            QVERIFY2(shown(&d, qPrintable(n)), qPrintable(n));
        for (const QString &n : hidden)
            QVERIFY2(!shown(&d, qPrintable(n)), qPrintable(n));
        // A string box's dialog is not polled for its commands dialog either.
        if (stringBox)
            QVERIFY(!d.getTheCommandDialogIsOpen());
    }

    // Follows a command block from the commands dialog through the parameters dialog that opened
    // it. The block is built by Apply in the inner dialog, while readiness and the words are then
    // asked of the outer one, which has to pass both on.
    void ixoRelayHandsSevenWords()
    {
        InvButton panel;
        panel.setTheInvIsIXO(true);
        DialogCommParams d(&panel);
        child<QPushButton>(&d, "CommandsButton")->click();
        DialogSetup *setup = d.commandsDialog();
        // The commands dialog exists only after the button click. A failed QVERIFY returns from
        // the test, so the null pointer would not be used below.
        QVERIFY(setup);
        QTest::mouseClick(child<QWidget>(setup, "checkBoxBP"), Qt::LeftButton);
        child<QLineEdit>(setup, "BatteryPower")->setText("-20");
        child<QPushButton>(setup, "pushButtonApply")->click();
        QVERIFY(d.getTheConfigIsReady());
        unsigned short out[8];
        // The buffer has one word more than is handed over and is filled with a marker, so a write
        // past the seventh word would be noticed.
        std::fill(out, out + 8, 0x1234);
        d.GetTheConfig(out);
        QCOMPARE(out[0], 0x4000); // bit 0x0040 in wire order
        // Word 6 belongs to no ticked field and keeps the unset value, which reads the same in
        // either byte order.
        QCOMPARE(out[6], 0xFFFF);
        QCOMPARE(out[7], 0x1234); // the eighth word is not handed over
    }

    // Three Apply clicks in a row on one dialog: unchanged ports must raise no change request, new
    // ports must reach the panel, and a Modbus port of 0 must be refused.
    void applyHandsPortsToThePanel()
    {
        InvButton panel;
        DialogCommParams d(&panel);
        // The fields start from the panel's own ports, so the first Apply hands back equal values
        // and neither change flag may rise.
        d.setTheFtpPort(panel.getTheFtpPort());
        d.setTheModbusPort(panel.getThePort());
        child<QPushButton>(&d, "pushButtonApply")->click();
        QVERIFY(!panel.theInvWantsToChangeTcpPort());
        QVERIFY(!panel.theInvWantsToChangeFtpPort());

        child<QLineEdit>(&d, "FtpPortValue")->setText("2121");
        child<QLineEdit>(&d, "ModbusPortValue")->setText("1502");
        child<QPushButton>(&d, "pushButtonApply")->click();
        QCOMPARE(panel.getTheFtpPort(), 2121);
        QCOMPARE(panel.getThePort(), 1502);
        QVERIFY(panel.theInvWantsToChangeTcpPort());

        // Port 0 is not taken over; the panel keeps the 1502 from the previous Apply.
        child<QLineEdit>(&d, "ModbusPortValue")->setText("0");
        child<QPushButton>(&d, "pushButtonApply")->click();
        QCOMPARE(panel.getThePort(), 1502);
    }

    // The test makes no connection itself, so the panel's signals can reach the window only
    // through what was connected when the window was constructed.
    void measuresFollowThePanelSignals()
    {
        InvButton panel;
        auto *m = new Measures(&panel);
        inside(panel).theMeasures() = m;
        emit panel.MeasuresUpdated();
        QVERIFY(m->theWindowIsAlive);
        unsigned short ident[Measures::IdentWordCount] = {};
        // The block is written through a byte pointer, so the digit lands in the second byte in
        // memory whatever the machine's byte order. The character '3' must come out as the number
        // 3.
        reinterpret_cast<unsigned char *>(ident)[1] = '3';
        // Storing the block and announcing it are two steps: UpdateIdents() hands over the data,
        // then the panel's signal follows, and the phase count is checked only after both.
        m->UpdateIdents(ident);
        emit panel.IdentUpdated();
        QCOMPARE(m->theNumPhases, 3);
    }

    void measuresSelfConsumptionRows()
    {
        InvButton panel;
        // Set before the window is constructed, so the flag is already there if the constructor
        // looks at it.
        inside(panel).theAutoconsumo() = true;
        Measures m(&panel);
        // Raw values are tenths of a kilowatt: 12 gives 1.2KW, 345 gives 34.5KW and 7 gives 0.7KW.
        // The total is taken from the raw sum, 12 + 345 + 7 = 364, shown as 36.4KW.
        unsigned short autoc[3] = {12, 345, 7};
        m.UpdateAutoc(autoc);
        // Calling by name works even for a slot that is not public, and within one thread it runs
        // at once, so the labels can be read on the next line.
        QMetaObject::invokeMethod(&m, "UpdateValues");
        QCOMPARE(child<QLabel>(&m, "theL_1")->text(), QString("L1 =      1.2KW"));
        QCOMPARE(child<QLabel>(&m, "theL_2")->text(), QString("L2 =     34.5KW"));
        QCOMPARE(child<QLabel>(&m, "theL_3")->text(), QString("L3 =      0.7KW"));
        QCOMPARE(child<QLabel>(&m, "L_Total")->text(), QString("Tot=     36.4KW"));
        for (const char *n : {"theL_1", "L_Total", "theHouse", "theAutocName"})
            QVERIFY2(shown(&m, n), n);

        // The timeout sits in the third status word. It replaces only the text of the first row,
        // centred, while the second row keeps its last reading.
        unsigned short status[3] = {0, 0, 0x0200}; // meter timeout
        m.UpdateAlarms(status, 3);
        QMetaObject::invokeMethod(&m, "UpdateValues");
        QCOMPARE(child<QLabel>(&m, "theL_1")->text(), QString("Timeout"));
        QCOMPARE(child<QLabel>(&m, "theL_1")->alignment(), Qt::AlignCenter);
        QCOMPARE(child<QLabel>(&m, "theL_2")->text(), QString("L2 =     34.5KW"));

        // 0xFFFF in the first word hides the rows even though the other two words are 0 and the
        // timeout status set above is still in place.
        unsigned short none[3] = {0xFFFF, 0, 0};
        m.UpdateAutoc(none);
        QMetaObject::invokeMethod(&m, "UpdateValues");
        QVERIFY(!shown(&m, "theL_1"));
        QVERIFY(!shown(&m, "theHouse"));
    }

    void closedMeasuresLeaveNoPointer_data()
    {
        QTest::addColumn<bool>("byButton");
        QTest::newRow("close button") << true;
        QTest::newRow("panel's close()") << false;
    }
    // Both ways of closing must clear the panel's pointer and its idents-sent mark at once, while
    // the window object itself may live on until the event loop runs.
    void closedMeasuresLeaveNoPointer()
    {
        QFETCH(bool, byButton);
        InvButton panel;
        // A QPointer turns null when its object is destroyed, which is how the test sees the real
        // end of the window.
        QPointer<Measures> m = new Measures(&panel);
        inside(panel).theMeasures() = m;
        // Raised by hand so that the reset on closing can be seen.
        inside(panel).theIdentsSent() = true;
        m->show();
        if (byButton)
            child<QPushButton>(m, "CloseButton")->click();
        else
            m->close();
        QVERIFY(!inside(panel).theMeasures());
        QVERIFY(!inside(panel).theIdentsSent());

        // The next click opens a new window before the old one is gone: the
        // old one's end must not make the panel forget the new one.
        auto *second = new Measures(&panel);
        inside(panel).theMeasures() = second;
        // The wait runs the event loop, which is where the old window is finally destroyed. Only
        // after that does the comparison below prove that its destructor left the second window's
        // pointer alone.
        QTRY_VERIFY_WITH_TIMEOUT(m.isNull(), 2000);
        QCOMPARE(inside(panel).theMeasures(), second);
    }

    // Qt's base-class destructor deletes the remaining child windows after InvButton's own members
    // are gone, so a window that ends this way must skip the clearing it does when it is closed by
    // itself. The panel is on the heap so that the test picks the moment of its end.
    void measuresGoingWithThePanelTellNobody()
    {
        auto *panel = new InvButton;
        QPointer<Measures> m = new Measures(panel);
        inside(*panel).theMeasures() = m;
        delete panel; // must not call back into the half-destroyed panel
        QVERIFY(m.isNull());
    }

    // The same rule as for the measures window: the pointer is cleared during the click, the
    // object goes later in the event loop.
    void closedAlarmListLeavesNoPointer()
    {
        InvButton panel;
        QPointer<DialogAlarms> a = new DialogAlarms(&panel);
        inside(panel).theDialogAlarms() = a;
        a->show();
        child<QPushButton>(a, "pushButtonClose")->click();
        QVERIFY(!inside(panel).theDialogAlarms());
        QTRY_VERIFY_WITH_TIMEOUT(a.isNull(), 2000);
    }

    void formFontsSurviveThePanelStyle_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("label");
        QTest::newRow("commands") << "DialogSetup" << "label_7";
        QTest::newRow("parameters") << "DialogCommParams" << "label_2";
        QTest::newRow("alarms") << "DialogAlarms" << "theDateTime";
        QTest::newRow("tvo caption") << "DialogTVOMeasures" << "label_4";
        QTest::newRow("tvo value") << "DialogTVOMeasures" << "inputA_1";
        QTest::newRow("probe value") << "ProbesChoose" << "Mea_1";
        QTest::newRow("measures") << "Measures" << "label_3";
    }
    // Builds the same dialog twice, once without a parent as the reference and once under the
    // panel, and requires the chosen label to have the same pixel size and weight in both.
    // QFontInfo is used because it reports the font really in effect rather than the one
    // requested.
    void formFontsSurviveThePanelStyle()
    {
        // The panel carries a style sheet, under which Qt hands no font down
        // to the children of its windows.
        QFETCH(QString, dialog);
        QFETCH(QString, label);
        // An application font larger than every form font, so that a label
        // falling back to it would show.
        const QFont appFont = QApplication::font();
        QApplication::setFont(QFont(appFont.family(), 20));
        // A failing QCOMPARE returns early, so the application font is restored by a guard;
        // otherwise the large font would leak into later tests.
        auto restore = qScopeGuard([&] { QApplication::setFont(appFont); });
        InvButton panel;
        // Without a style sheet on the panel the comparison would pass without testing anything.
        QVERIFY(!panel.styleSheet().isEmpty());
        auto make = [&](QWidget *parent) -> QDialog * {
            if (dialog == "DialogSetup") return new DialogSetup(parent);
            if (dialog == "DialogCommParams") return new DialogCommParams(parent);
            if (dialog == "DialogAlarms") return new DialogAlarms(parent);
            if (dialog == "DialogTVOMeasures") return new DialogTVOMeasures(parent);
            if (dialog == "ProbesChoose") return new ProbesChoose(parent);
            // The last case has no name check, so a mistyped dialog name in the data rows would
            // quietly test Measures.
            return new Measures(parent);
        };
        // The reference dialog has no parent to delete it and needs the scoped pointer; the owned
        // one goes with the panel.
        QScopedPointer<QDialog> alone(make(nullptr));
        QDialog *owned = make(&panel);
        // Showing a widget polishes it and its children, which is when style sheet rules and fonts
        // are resolved, so the fonts are read afterwards.
        alone->show();
        owned->show();
        const QFontInfo expected(child<QLabel>(alone.data(), qPrintable(label))->font());
        const QFontInfo actual(child<QLabel>(owned, qPrintable(label))->font());
        QCOMPARE(actual.pixelSize(), expected.pixelSize());
        QCOMPARE(actual.bold(), expected.bold());
        // Keeps the test meaningful: if the form font were as large as the application font, a
        // label that fell back to it would go unnoticed.
        QVERIFY(expected.pixelSize() < QFontInfo(QApplication::font()).pixelSize());
    }

    void probeApplyHandsTheChoice_data()
    {
        QTest::addColumn<int>("checked");
        QTest::newRow("none") << 0;
        QTest::newRow("probe 2") << 2;
        QTest::newRow("probe 4") << 4;
    }
    void probeApplyHandsTheChoice()
    {
        QFETCH(int, checked);
        InvButton panel;
        // The panel starts at 3, a value no row uses, so the comparison can only succeed if Apply
        // really handed over the choice. That includes 0, which stands for no probe.
        panel.setTheChosenProbe(3);
        ProbesChoose p(&panel);
        p.setTheMask(0x0F);
        p.setTheChosen(checked);
        p.show();
        child<QPushButton>(&p, "pushButtonApply")->click();
        QCOMPARE(panel.getTheChosenProbe(), checked);
        QVERIFY(!p.isVisible());
        QCOMPARE(p.getTheChosen(), checked);
    }
};

// A class with Q_OBJECT that is declared in a .cpp file needs its moc output included at the end
// of that same file.
KDC_TEST_MAIN(TestDialogOwner)
#include "tst_dialogowner.moc"

// The commands dialog: command block packing, cos(phi) windows, status and
// read-back texts, and the dialog's Apply / close / mode behaviour.

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "dialogs/commandblock.h"
#include "dialogs/dialogsetup.h"
#include "testmain.h"

using Words = QVector<int>;
// Lets CommandChoice travel in a QVariant, which the test data columns and QFETCH need. It has to
// stand at global scope and ahead of the first use as a column type.
Q_DECLARE_METATYPE(CommandChoice)

namespace {
// Copies the block into a list of int, so that whole blocks can be compared in one step with the
// literal lists in the data rows.
Words words(const CommandBlock &b)
{
    Words w;
    for (int i = 0; i < CommandBlock::WordCount; ++i)
        w << b[i];
    return w;
}

} // namespace

// The first tests call the block builder and the text functions directly, without a window; the
// later ones drive the dialog through its widgets. Mouse clicks and key presses are used where the
// dialog has to see a user's action, and setText() or setChecked() where only the resulting state
// matters.
class TestDialogSetup : public QObject
{
    Q_OBJECT

private slots:
    // Word 0 is a mask of the ticked fields, and a word whose field is not ticked stays 0xFFFF.
    // Bits 0x01, 0x02, 0x04, 0x08, 0x10 and 0x40 enable power, reactive power, cos(phi), on/off,
    // ramp and battery power, whose values go to words 1, 2, 3, 4, 5 and 7. Word 6 stays unset in
    // all rows.
    void buildsBlock_data()
    {
        QTest::addColumn<CommandChoice>("choice");
        QTest::addColumn<Words>("expected");
        const int N = 0xFFFF;

        CommandChoice none;
        none.powerText = "80";
        // The text alone does not count: 80 is filled in, but without the tick neither the mask
        // nor word 1 changes.
        QTest::newRow("nothing ticked") << none << Words{0, N, N, N, N, N, N, N};

        CommandChoice pc;
        pc.power = true;
        pc.powerText = "80";
        pc.cosPhi = true;
        pc.cosPhiText = "0.95";
        // 0x0005 is power 0x01 plus cos(phi) 0x04. Cos(phi) is sent as hundredths plus 100, so
        // 0.95 becomes 95 + 100 = 195.
        QTest::newRow("power 80 and cos 0.95") << pc << Words{0x0005, 80, N, 195, N, N, N, N};

        CommandChoice q;
        q.reactivePower = true;
        q.reactivePowerText = "-100";
        q.batteryPower = true;
        q.batteryPowerText = "-100";
        // Reactive and battery power are sent with 100 added, so that the range from -100 to 100
        // becomes 0 to 200 and no negative number has to be stored.
        QTest::newRow("Q and BP at -100") << q << Words{0x0042, N, 0, N, N, N, N, 0};

        CommandChoice q2;
        q2.reactivePower = true;
        q2.reactivePowerText = "100";
        q2.batteryPower = true;
        q2.batteryPowerText = "100";
        QTest::newRow("Q and BP at 100") << q2 << Words{0x0042, N, 200, N, N, N, N, 200};

        CommandChoice all;
        all.power = all.onOff = all.rampUp = true;
        all.powerText = "0";
        all.onOffText = "2";
        all.rampUpText = "250";
        QTest::newRow("power, on/off, ramp") << all << Words{0x0019, 0, N, N, 2, 250, N, N};

        CommandChoice empty;
        empty.power = empty.reactivePower = empty.onOff = empty.rampUp = empty.batteryPower = true;
        // The builder itself refuses nothing: an empty text counts as 0, which the offset turns
        // into 100 for reactive and battery power. Keeping such input from being sent is the task
        // of applyVisible().
        QTest::newRow("empty ticked fields") << empty << Words{0x005B, 0, 100, N, 0, 0, N, 100};

        CommandChoice comma;
        comma.cosPhi = true;
        comma.cosPhiText = "-0,70";
        // A comma is accepted as the decimal mark, and -0.70 becomes 100 - 70 = 30.
        QTest::newRow("decimal comma") << comma << Words{0x0004, N, N, 30, N, N, N, N};
    }
    void buildsBlock()
    {
        QFETCH(CommandChoice, choice);
        QFETCH(Words, expected);
        QCOMPARE(words(CommandBlockBuilder::build(choice)), expected);
    }

    // The accepted rows span two windows, -0.99 to -0.70 and 0.70 to 1.00, and the values just
    // inside the gap, 0.69 and -0.69, are refused. The code is again hundredths plus 100, so -0.99
    // gives 1 and 1.00 gives 200.
    void cosPhiWindows_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("code");
        QTest::newRow("-0.99") << "-0.99" << true << 1;
        QTest::newRow("-0.70") << "-0.70" << true << 30;
        QTest::newRow("0.70") << "0.70" << true << 170;
        QTest::newRow("0.95") << "0.95" << true << 195;
        QTest::newRow("1.00") << "1.00" << true << 200;
        QTest::newRow("0,95") << "0,95" << true << 195;
        QTest::newRow("0.69") << "0.69" << false << -1;
        QTest::newRow("-0.69") << "-0.69" << false << -1;
        QTest::newRow("0.00") << "0.00" << false << -1;
        QTest::newRow("garbage") << "abc" << false << -1;
    }
    void cosPhiWindows()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(int, code);
        CommandChoice c;
        c.cosPhi = true;
        c.cosPhiText = text;
        QCOMPARE(CommandBlockBuilder::applyVisible(c), valid);
        // The code is compared only for accepted texts; the -1 in the other rows is a filler that
        // is never looked at.
        if (valid)
            QCOMPARE(int(CommandBlockBuilder::cosPhiCode(CommandBlockBuilder::parseCosPhi(text))), code);
    }

    void tickedValuesMustBeInRange_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        // Each entry gives the lowest and highest accepted value and one refused value on either
        // side. The loop turns it into six rows, adding an empty text and a lone minus sign, the
        // state a field passes through while a negative number is being typed.
        const struct { const char *field, *low, *high, *below, *above; } ranges[] = {
            {"power", "0", "100", "-1", "150"},
            {"reactive", "-100", "100", "-101", "101"},
            {"onoff", "1", "2", "0", "3"},
            {"ramp", "1", "250", "0", "251"},
            {"battery", "-100", "100", "-101", "101"},
        };
        for (const auto &r : ranges) {
            QTest::addRow("%s low", r.field) << r.field << r.low << true;
            QTest::addRow("%s high", r.field) << r.field << r.high << true;
            QTest::addRow("%s below", r.field) << r.field << r.below << false;
            QTest::addRow("%s above", r.field) << r.field << r.above << false;
            QTest::addRow("%s empty", r.field) << r.field << "" << false;
            QTest::addRow("%s half typed", r.field) << r.field << "-" << false;
        }
    }
    void tickedValuesMustBeInRange()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        CommandChoice c;
        // All fields get the same text but just one is ticked, so the row also shows that the
        // others are left out of the check. With -100 for the reactive field, the power text is
        // out of range too, yet the choice is accepted.
        c.powerText = c.reactivePowerText = c.onOffText = c.rampUpText = c.batteryPowerText = text;
        if (field == "power") c.power = true;
        if (field == "reactive") c.reactivePower = true;
        if (field == "onoff") c.onOff = true;
        if (field == "ramp") c.rampUp = true;
        if (field == "battery") c.batteryPower = true;
        QCOMPARE(CommandBlockBuilder::applyVisible(c), accepted);
        // An unticked field is not looked at.
        CommandChoice unticked;
        unticked.powerText = text;
        QVERIFY(CommandBlockBuilder::applyVisible(unticked));
    }

    // Hiding the button is not enough protection, so the click handler has to check the fields
    // again. The test empties the power field by keyboard, triggers the hidden button and expects
    // no block, then types a valid value and expects one.
    void emptyPowerFieldIsNeverSent()
    {
        DialogSetup d;
        d.setThePlantCommands(true);
        // isVisible() is true only within a window that is shown, so the dialog has to be opened
        // for the checks below.
        d.show();
        auto *apply = child<QPushButton>(&d, "pushButtonApply");
        QTest::mouseClick(child<QCheckBox>(&d, "checkBoxP"), Qt::LeftButton);
        QLineEdit *power = child<QLineEdit>(&d, "Power");
        power->selectAll();
        QTest::keyClick(power, Qt::Key_Delete);
        QVERIFY(power->text().isEmpty());
        QVERIFY(!apply->isVisible());
        // click() does nothing on a disabled button but does work on a hidden one, so this reaches
        // the handler while the form is invalid.
        apply->click(); // enabled while hidden in plant mode
        QVERIFY(!d.getTheConfigIsReady());
        QTest::keyClicks(power, "40");
        QVERIFY(apply->isVisible());
        apply->click();
        QVERIFY(d.getTheConfigIsReady());
    }

    // Codes 0 to 7 have a text of their own. The rows for -1 and 8 lie just outside on either side
    // and both give the dashes.
    void statusTexts_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("-1") << -1 << "---";
        QTest::newRow("0") << 0 << "Verifying...";
        QTest::newRow("1") << 1 << "Error";
        QTest::newRow("2") << 2 << "Command Ok.";
        QTest::newRow("3") << 3 << "Sending...";
        QTest::newRow("4") << 4 << "Inverter is in local mode.";
        QTest::newRow("5") << 5 << "Command not managed.";
        QTest::newRow("6") << 6 << "Working...";
        QTest::newRow("7") << 7 << "Command ok, but some parameters forced locally.";
        QTest::newRow("8") << 8 << "---";
    }
    void statusTexts()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        QCOMPARE(CommandStatus::text(code), text);
    }

    // The read-back uses the same layout and offsets as the command block: reactive power 40 means
    // 40 - 100 = -60%, and cos(phi) 195 means 0.95. Only 0xFFFF counts as unset, so a power of 0
    // is shown as 0% and not as dashes.
    void readBackTexts_data()
    {
        QTest::addColumn<Words>("readBack");
        QTest::addColumn<QStringList>("shown"); // PowerFromInv, QFromInv, CFromInv
        QTest::newRow("all unset") << Words{0, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0, 0, 0} << QStringList{"---", "---", "---"};
        QTest::newRow("values") << Words{1, 80, 100, 195, 0, 0, 0, 0} << QStringList{"80%", "0%", "0.95"};
        QTest::newRow("negative") << Words{0, 0, 40, 30, 0, 0, 0, 0} << QStringList{"0%", "-60%", "-0.70"};
    }
    void readBackTexts()
    {
        QFETCH(Words, readBack);
        QFETCH(QStringList, shown);
        DialogSetup d;
        unsigned short w[8];
        for (int i = 0; i < 8; ++i)
            w[i] = static_cast<unsigned short>(readBack[i]);
        d.UpdateRegisters(w);
        QCOMPARE(child<QLabel>(&d, "PowerFromInv")->text(), shown[0]);
        QCOMPARE(child<QLabel>(&d, "QFromInv")->text(), shown[1]);
        QCOMPARE(child<QLabel>(&d, "CFromInv")->text(), shown[2]);
    }

    // Only the first read-back may tick the power box. Later ones must neither tick it again after
    // it was cleared nor change it otherwise, or the periodic data would overwrite the form while
    // it is being filled in.
    void firstReadBackTicksPowerOnce()
    {
        DialogSetup d;
        auto *p = child<QCheckBox>(&d, "checkBoxP");
        unsigned short on[8] = {1, 50, 0xFFFF, 0xFFFF, 0, 0, 0, 0};
        unsigned short off[8] = {0, 50, 0xFFFF, 0xFFFF, 0, 0, 0, 0};
        d.UpdateRegisters(on);
        QVERIFY(p->isChecked());
        p->setChecked(false);
        d.UpdateRegisters(on);
        QVERIFY(!p->isChecked());
        d.UpdateRegisters(off);
        QVERIFY(!p->isChecked());
    }

    // The first read-back fills the power-reduction box only when the user
    // has not clicked it since the dialog opened; Apply sends the user's choice.
    void firstReadBackLeavesTheUsersChoice_data()
    {
        QTest::addColumn<int>("clicks");
        QTest::addColumn<int>("readBackMask");
        QTest::addColumn<bool>("checked");
        QTest::newRow("untouched, equipment reducing") << 0 << 1 << true;
        QTest::newRow("untouched, equipment not reducing") << 0 << 0 << false;
        QTest::newRow("ticked by the user, equipment not reducing") << 1 << 0 << true;
        // Two clicks leave the box as it was at the start, so its state alone cannot show that the
        // user touched it. The dialog has to remember the clicks, otherwise the read-back mask of
        // 1 would tick the box again.
        QTest::newRow("ticked and unticked, equipment reducing") << 2 << 1 << false;
    }
    void firstReadBackLeavesTheUsersChoice()
    {
        QFETCH(int, clicks);
        QFETCH(int, readBackMask);
        QFETCH(bool, checked);
        DialogSetup d;
        // Apply must be enabled, because click() on a disabled button would build no block.
        d.setTheModbusWriteFlag(true);
        auto *p = child<QCheckBox>(&d, "checkBoxP");
        // A valid power value, so that Apply is not refused in the rows where the box ends up
        // ticked.
        child<QLineEdit>(&d, "Power")->setText("80");
        for (int i = 0; i < clicks; ++i)
            QTest::mouseClick(p, Qt::LeftButton);
        // The cast is needed because a brace initialiser does not allow narrowing an int variable
        // to a 16-bit word.
        unsigned short readBack[8] = {quint16(readBackMask), 100, 0xFFFF, 0xFFFF, 0, 0, 0, 0};
        d.UpdateRegisters(readBack);
        QCOMPARE(p->isChecked(), checked);
        child<QPushButton>(&d, "pushButtonApply")->click();
        unsigned short out[8];
        d.GetTheConfig(out);
        QCOMPARE(bool(out[0] & CommandBlock::EnablePower), checked);
    }

    // Apply builds the block, raises the ready flag and moves the status from -1 to 3, the code
    // for sending. Fetching the block with GetTheConfig() does not lower the flag, which is still
    // up after two fetches.
    void applyBuildsBlockAndRaisesFlag()
    {
        DialogSetup d;
        d.setTheModbusWriteFlag(true);
        QCOMPARE(d.getTheCommandStatus(), -1);
        auto *apply = child<QPushButton>(&d, "pushButtonApply");
        child<QLineEdit>(&d, "Power")->setText("80");
        QTest::mouseClick(child<QCheckBox>(&d, "checkBoxP"), Qt::LeftButton);
        apply->click();
        QVERIFY(d.getTheConfigIsReady());
        QCOMPARE(d.getTheCommandStatus(), 3);
        unsigned short out[8];
        d.GetTheConfig(out);
        // The dialog hands out words in the machine's own order, so the power bit reads as 1 here.
        QCOMPARE(out[0], 1);
        QCOMPARE(out[1], 80);
        // A second Apply rebuilds from the current form and keeps the flag.
        child<QLineEdit>(&d, "Power")->setText("60");
        apply->click();
        d.GetTheConfig(out);
        QCOMPARE(out[1], 60);
        QVERIFY(d.getTheConfigIsReady());
    }

    // Ticking either box clears the other, and the last click wins in both directions.
    void reactiveAndCosPhiExcludeEachOther()
    {
        DialogSetup d;
        auto *q = child<QCheckBox>(&d, "checkBoxQ");
        auto *cp = child<QCheckBox>(&d, "checkBoxCP");
        QTest::mouseClick(q, Qt::LeftButton);
        QTest::mouseClick(cp, Qt::LeftButton);
        QVERIFY(cp->isChecked());
        QVERIFY(!q->isChecked());
        QTest::mouseClick(q, Qt::LeftButton);
        QVERIFY(q->isChecked());
        QVERIFY(!cp->isChecked());
    }

    void invalidCosPhiHidesApply_data()
    {
        QTest::addColumn<bool>("plant");
        QTest::newRow("one equipment") << false;
        QTest::newRow("plant") << true;
    }
    void invalidCosPhiHidesApply()
    {
        QFETCH(bool, plant);
        DialogSetup d;
        d.setThePlantCommands(plant);
        d.show();
        auto *apply = child<QPushButton>(&d, "pushButtonApply");
        auto *spin = child<QDoubleSpinBox>(&d, "CosphiSB");
        // With nothing ticked the initial cos(phi) of 0.00 does no harm and Apply is offered.
        QVERIFY(apply->isVisible());
        QTest::mouseClick(child<QCheckBox>(&d, "checkBoxCP"), Qt::LeftButton);
        QVERIFY(!apply->isVisible()); // the initial 0.00 lies outside both windows
        // For one equipment an invalid form disables the button as well as hiding it; in plant
        // mode it is only hidden and stays enabled.
        QCOMPARE(apply->isEnabled(), plant);
        // 0.95 lies within the upper window, so the button returns without the tick being touched.
        spin->setValue(0.95);
        QVERIFY(apply->isVisible());
        QVERIFY(apply->isEnabled());
        QCOMPARE(child<QLabel>(&d, "label_WHAT")->text(), plant ? QString("Plant") : QString("Inverter"));
    }

    // The write flag drives two things together, the Apply button and the caption, and both must
    // come back when it is raised again.
    void writeFlagControlsApplyAndCaption()
    {
        DialogSetup d;
        auto *apply = child<QPushButton>(&d, "pushButtonApply");
        auto *comm = child<QLabel>(&d, "label_COMM");
        d.setTheModbusWriteFlag(false);
        QVERIFY(!apply->isEnabled());
        QCOMPARE(comm->text(), QString("Commands (disabled)"));
        d.setTheModbusWriteFlag(true);
        QVERIFY(apply->isEnabled());
        QCOMPARE(comm->text(), QString("Commands"));
    }

    void escapeDoesNotCloseAndCloseOnlyAsks()
    {
        DialogSetup d;
        d.show();
        // QDialog closes on Escape by default, so the dialog has to swallow the key.
        QTest::keyClick(&d, Qt::Key_Escape);
        QVERIFY(d.isVisible());
        child<QPushButton>(&d, "pushButtonClose")->click();
        // The close button only raises a request that the owner can read; the window stays open
        // until the owner acts on it.
        QVERIFY(d.getTheFlagIWantToClose());
        QVERIFY(d.isVisible());
    }

    void statusFollowsCodeAtTimerTick()
    {
        DialogSetup d;
        auto *status = child<QLabel>(&d, "Status");
        // The five dashes are the label's starting text. The first tick replaces them with the
        // three dashes that belong to status -1.
        QCOMPARE(status->text(), QString("-----"));
        QMetaObject::invokeMethod(&d, "onTimer");
        QCOMPARE(status->text(), QString("---"));
        d.setTheCommandStatus(7);
        // A new code becomes visible at the next tick and not when it is set. The slot is called
        // by name so that the test need not wait for the timer.
        QMetaObject::invokeMethod(&d, "onTimer");
        QCOMPARE(status->text(), QString("Command ok, but some parameters forced locally."));
    }

    void titlesAreShownAsPlainText()
    {
        DialogSetup d;
        // A title can contain characters that look like markup, and the label must show them
        // literally instead of rendering them.
        d.setTheWindowTitle("<b>inv</b> (10.0.0.1)");
        d.setTheRedTitle("Commands - 2 enabled, 1 disabled.");
        QCOMPARE(child<QLabel>(&d, "CommandsTitle")->textFormat(), Qt::PlainText);
        QCOMPARE(child<QLabel>(&d, "label_COMM")->text(), QString("Commands - 2 enabled, 1 disabled."));
        QCOMPARE(d.getTheRedTitle(), QString("Commands - 2 enabled, 1 disabled."));
    }

    // The count is in words, not bytes: with 2, the first two words are swapped and the third
    // keeps its value.
    void swapBufferBytes()
    {
        unsigned short w[3] = {0x1234, 0x00FF, 0xABCD};
        SwapBufferBytes(w, 2);
        QCOMPARE(w[0], 0x3412);
        QCOMPARE(w[1], 0xFF00);
        QCOMPARE(w[2], 0xABCD);
        // A count of zero or less must do nothing; the first word still holds the result of the
        // first call.
        SwapBufferBytes(w, 0);
        SwapBufferBytes(w, -3);
        QCOMPARE(w[0], 0x3412);
    }
};

KDC_TEST_MAIN(TestDialogSetup)
#include "tst_dialogsetup.moc"

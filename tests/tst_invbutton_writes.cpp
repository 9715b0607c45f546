// Command blocks, the command result, clock and update trigger as the
// panel writes them to a loopback peer, and the register blocks decoded
// from the peer's registers.

#include "testmain.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>

#include "dialogs/dialogcommparams.h"
#include "dialogs/dialogsetup.h"
#include "equipment/norvelobject.h"
#include "invbuttonaccess.h"
#include "logs/clocksettingcounter.h"
#include "modbuspeer.h"
#include "panelrig.h"

using panelrig::makePanel;
using panelrig::tick;

namespace {

// Each call gives a new plant name, WR1, then WR2 and so on. The name goes into the settings key
// built in panelAt, so the flags preset for one panel are not found by the next, even if a later
// peer gets the same port.
QString uniquePlant()
{
    static int n = 0;
    return QStringLiteral("WR%1").arg(++n);
}

// Returns null when the peer cannot listen, but after a 3 second wait it returns the panel whether
// or not it has connected. Callers therefore have to check both the pointer and
// theServerIsConnected() before they tick it.
std::unique_ptr<InvButton> panelAt(ModbusPeer &peer, int version, const QString &type = QString(),
                                   bool ixo = false, bool tvo = false)
{
    peer.setNominalPower("005000");
    peer.registers[128] = quint16(version);
    // Listening comes before the settings and the panel because both need the peer's port. The
    // registers are filled earlier still, so that the first read already finds them.
    if (!peer.listen())
        return nullptr;
    const QString plant = uniquePlant();
    // The flags have to be stored before makePanel, under the same address, port and plant, for
    // the new panel to start with them.
    panelrig::presetSettings(panelrig::keyOf(QStringLiteral("127.0.0.1"), peer.port(), plant), ixo, tvo);
    // Without a given type the text comes from the version's decimal digits: 149 gives 149 / 100 =
    // 1, 149 / 10 % 10 = 4 and 149 % 10 = 9, so "1.4.9".
    const QString t = type.isEmpty() ? QString::asprintf("%d.%d.%d", version / 100, version / 10 % 10,
                                                         version % 10)
                                     : type;
    auto p = makePanel(peer.port(), t, plant);
    QElapsedTimer e;
    e.start();
    // qWait keeps the event loop running, without which the socket could not report its
    // connection.
    while (!inside(p).theServerIsConnected() && e.elapsed() < 3000)
        QTest::qWait(5);
    return p;
}

// Runs ticks until the panel sits in `state` (at most `limit` ticks).
bool runTo(InvButton *p, int state, int limit = 20)
{
    // The state is compared before each tick, so a panel already in the wanted state sends
    // nothing. A failed tick ends the run at once, and the last comparison tells a state reached
    // on the final tick from a limit used up.
    for (int i = 0; i < limit && inside(p).theQueryStatus() != state; ++i)
        if (!tick(p))
            return false;
    return inside(p).theQueryStatus() == state;
}

// Callers take peer.requests.size() before they tick and pass it as `from`, which leaves out the
// reads that brought the panel to its starting state.
QList<QByteArray> requestsSince(const ModbusPeer &peer, int from)
{
    QList<QByteArray> out;
    for (int i = from; i < peer.requests.size(); ++i)
        out << peer.requests[i].bytes;
    return out;
}

// A plant block in wire order: word i holds 0x0100 + i.
void plantBlock(quint16 *block)
{
    // The values make a byte swap visible: word 0 is 0x0100 and would show up in the peer as
    // 0x0001. Word 1, 0x0101, reads the same both ways and proves nothing about order.
    for (int i = 0; i < 8; ++i)
        block[i] = toWireWord(quint16(0x0100 + i));
}

// What the main window does with a plant command.
void handPlantBlock(InvButton *p)
{
    quint16 block[8];
    plantBlock(block);
    // The block goes in before the flag that arms the write. From QUERY_MEASURES the very next
    // tick then sends the block in place of the measures read.
    p->SetPwConfig(block);
    p->setTheSendConfigAsSoonAsPossible(true);
}

// The panel's parameters dialog with its commands dialog open.
DialogSetup *openCommandsDialog(InvButton *p)
{
    // The dialog is put where the panel looks for it, and the button's slot is invoked by name.
    // The call is direct within one thread, so the commands dialog can be looked up right after
    // it. The result is null if the slot made no such child, which callers check.
    auto *params = new DialogCommParams(p);
    inside(p).theDialogCommParams() = params;
    QMetaObject::invokeMethod(params, "on_CommandsButton_clicked");
    return params->findChild<DialogSetup *>();
}

} // namespace

// Each test sets up its own peer and panel and advances the query cycle by explicit ticks, so
// requests can be compared by position. Checks go both ways: the frames and registers at the peer,
// and the panel's state through inside(). Slots ending in _data supply the rows for the test of
// the same name. The clock-setting count is shared between panels, so tests that depend on it set
// it first.
class TestInvButtonWrites : public QObject
{
    Q_OBJECT

private slots:
    void plantBlockIsWritten_data();
    void plantBlockIsWritten();
    void oldMapWritesOneRegisterAtATime();
    void commandResultFromDialog_data();
    void commandResultFromDialog();
    void refusedCommandEndsInError();
    void commandsDialogFollowsRefusedCommands();
    void workingResultIsReadAgainBoundedly();
    void clockWriteResumesTheCycle();
    void clockIsNotWrittenToTvo();
    void periodicClockWhileAClockWriteIsPending();
    void updateTriggerAfterUpload_data();
    void updateTriggerAfterUpload();
    void writeSequenceIsNotAbandoned();
    void plantCommandDropsWithTheLink();
    void decodedBlocks();
    void typeBlockLabelsAndProbes_data();
    void typeBlockLabelsAndProbes();
    void tvoAndStringBoxByteOrder();
};

void TestInvButtonWrites::plantBlockIsWritten_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("words");
    // 149 and 150 lie on either side of the version at which the block grows from seven registers
    // to eight.
    QTest::newRow("1.4.9 seven registers") << 149 << 7;
    QTest::newRow("1.5.0 eight registers") << 150 << 8;
}

// One command takes three ticks: the block at register 140, the apply value at 112, then the
// result read from 116. After that the panel has to be back at the measures with the command
// disarmed.
void TestInvButtonWrites::plantBlockIsWritten()
{
    QFETCH(int, version);
    QFETCH(int, words);

    ModbusPeer peer;
    auto p = panelAt(peer, version);
    QVERIFY(p && inside(p).theServerIsConnected());
    QVERIFY(runTo(p.get(), QUERY_MEASURES));
    handPlantBlock(p.get());
    const int from = peer.requests.size();
    for (int i = 0; i < 3; ++i)
        QVERIFY(tick(p.get()));
    const QList<QByteArray> sent = requestsSince(peer, from);
    QCOMPARE(sent.size(), 3);
    // A write of several registers has 13 bytes before its data: seven of header, one of function
    // code, two each of address and count, and one of byte count. Seven words make 27 bytes, eight
    // make 29.
    QCOMPARE(sent[0].size(), 13 + 2 * words);
    QCOMPARE(quint8(sent[0][7]), quint8(16));
    QCOMPARE(quint8(sent[0][12]), quint8(2 * words));
    // value() gives 0 for a register that was never written, so with seven words the last pass
    // checks that register 147 was left alone.
    for (int i = 0; i < 8; ++i)
        QCOMPARE(peer.registers.value(140 + i), quint16(i < words ? 0x0100 + i : 0));
    // mid(6) skips the transaction, protocol and length fields, the first of which varies. What
    // remains is unit ff, function 06, register 0x0070 = 112 and value 0x0032 = 50.
    QCOMPARE(sent[1].mid(6).toHex(' '), QByteArray("ff 06 00 70 00 32"));
    // A key reads function:first register:count, and keys stand in the same order as the requests,
    // so from + 2 is the third request after the command.
    QCOMPARE(peer.keys().at(from + 2), QStringLiteral("3:116:1"));
    QCOMPARE(inside(p).theQueryStatus(), int(QUERY_MEASURES));
    QVERIFY(!inside(p).theSendConfigAsSoonAsPossible());
}

// Version 1.2.0 gets function 6 instead of 16, one register per tick. Seven words, the apply write
// and the result read make the nine ticks below.
void TestInvButtonWrites::oldMapWritesOneRegisterAtATime()
{
    ModbusPeer peer;
    auto p = panelAt(peer, 120);
    QVERIFY(p && inside(p).theServerIsConnected());
    QVERIFY(runTo(p.get(), QUERY_MEASURES));
    handPlantBlock(p.get());
    const int from = peer.requests.size();
    for (int i = 0; i < 9; ++i)
        QVERIFY(tick(p.get()));
    QStringList keys = peer.keys().mid(from);
    QCOMPARE(keys, (QStringList{"6:140:1", "6:141:1", "6:142:1", "6:143:1", "6:144:1", "6:145:1",
                                "6:146:1", "6:112:1", "3:116:1"}));
    for (int i = 0; i < 7; ++i) {
        QCOMPARE(peer.requests[from + i].bytes.size(), 12);
        QCOMPARE(peer.registers.value(140 + i), quint16(0x0100 + i));
    }
    // contains() is stricter than a comparison with 0: it also rules out a write of zero to the
    // eighth register.
    QVERIFY(!peer.registers.contains(147));
    QCOMPARE(inside(p).theQueryStatus(), int(QUERY_MEASURES));
}

void TestInvButtonWrites::commandResultFromDialog_data()
{
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("status");
    // The first three results share the low byte 0x32, the value the apply write puts in register
    // 112, and differ in the high byte. The last one has 0x33 there and matches no outcome, so the
    // dialog's status stays at Verifying.
    QTest::newRow("ok") << 0x0F32 << int(CommandStatus::Ok);
    QTest::newRow("local mode") << 0x8032 << int(CommandStatus::LocalMode);
    QTest::newRow("not managed") << 0x0232 << int(CommandStatus::NotManaged);
    QTest::newRow("unknown leaves verifying") << 0x0033 << int(CommandStatus::Verifying);
}

// Here the block comes from the commands dialog instead of SetPwConfig, and the outcome has to
// find its way back into that dialog.
void TestInvButtonWrites::commandResultFromDialog()
{
    QFETCH(int, result);
    QFETCH(int, status);

    ModbusPeer peer;
    peer.resultAfterApply = quint16(result);
    auto p = panelAt(peer, 150);
    QVERIFY(p && inside(p).theServerIsConnected());
    QVERIFY(runTo(p.get(), QUERY_MEASURES));
    DialogSetup *commands = openCommandsDialog(p.get());
    QVERIFY(commands);
    quint16 expected[8];
    // The dialog's block is copied before it is marked ready, to have the values to compare with
    // the peer's registers once the write is done.
    commands->GetTheConfig(expected);
    commands->setTheConfigIsReady(true);

    // The next reply hands the block over; then write, apply, result.
    QVERIFY(tick(p.get()));
    // A dialog's block takes one tick more than a plant command: this tick still completes the
    // pending read and only moves the state to QUERY_SETCFG. `from` is taken after it, so that
    // read is not counted.
    QCOMPARE(inside(p).theQueryStatus(), int(QUERY_SETCFG));
    const int from = peer.requests.size();
    for (int i = 0; i < 3; ++i)
        QVERIFY(tick(p.get()));
    QCOMPARE(peer.keys().mid(from), (QStringList{"16:140:8", "6:112:1", "3:116:1"}));
    for (int i = 0; i < 8; ++i)
        QCOMPARE(peer.registers.value(140 + i), expected[i]);
    QVERIFY(!commands->getTheConfigIsReady());
    QCOMPARE(commands->getTheCommandStatus(), status);
    // With the commands dialog open the cycle reads the block back.
    QCOMPARE(inside(p).theQueryStatus(), int(QUERY_MEASURES));
    QVERIFY(tick(p.get()));
    QCOMPARE(inside(p).theQueryStatus(), int(QUERY_CONFIG));
}

// Register 8 is switched from 0x0040 to 0 and back while the dialog is open. The change has to
// pass from the status read to the panel, and from there to the dialog's button and label.
void TestInvButtonWrites::commandsDialogFollowsRefusedCommands()
{
    ModbusPeer peer;
    peer.registers[8] = 0x0040; // commands accepted
    auto p = panelAt(peer, 150);
    QVERIFY(p && inside(p).theServerIsConnected());
    QVERIFY(runTo(p.get(), QUERY_ALARMS));
    QVERIFY(tick(p.get())); // its refresh takes the status read
    QVERIFY(p->getTheInvGetsCommands());
    DialogSetup *commands = openCommandsDialog(p.get());
    QVERIFY(commands);
    auto *apply = child<QPushButton>(commands, QStringLiteral("pushButtonApply"));
    QTest::qWait(300); // the parameters dialog's poll
    QVERIFY(apply->isEnabled());

    // The plant stops taking commands while the dialog is open: the cycle
    // of measures and read-back still reads the status now and then.
    peer.registers[8] = 0x0000;
    const int from = peer.requests.size();
    for (int i = 0; i < 10; ++i)
        QVERIFY(tick(p.get()));
    const QStringList seen = peer.keys().mid(from);
    // The status read 3:6:3 covers registers 6 to 8, so it is the request that brings the changed
    // register 8.
    QVERIFY2(seen.contains(QStringLiteral("3:6:3")), qPrintable(seen.join(' ')));
    QVERIFY(seen.count(QStringLiteral("3:140:8")) >= 3);
    QVERIFY(!seen.contains(QStringLiteral("3:1000:10"))); // no other reads while it is open
    QVERIFY(!p->getTheInvGetsCommands());
    // The button follows the dialog's own polling, not the ticks, so the check waits for it
    // instead of comparing at once.
    QTRY_VERIFY_WITH_TIMEOUT(!apply->isEnabled(), 1000);
    QCOMPARE(child<QLabel>(commands, QStringLiteral("label_COMM"))->text(),
             QStringLiteral("Commands (disabled)"));

    // And takes them again.
    peer.registers[8] = 0x0040;
    for (int i = 0; i < 10; ++i)
        QVERIFY(tick(p.get()));
    QTRY_VERIFY_WITH_TIMEOUT(apply->isEnabled(), 1000);
}

// The peer refuses writes that start at register 140. The block may be repeated only
// RefusalsBeforeError times. The command then ends in Error, without an apply write, and the panel
// leaves the write states.
void TestInvButtonWrites::refusedCommandEndsInError()
{
    ModbusPeer peer;
    peer.refusedFirstRegisters.insert(140);
    auto p = panelAt(peer, 150);
    QVERIFY(p && inside(p).theServerIsConnected());
    QVERIFY(runTo(p.get(), QUERY_MEASURES));
    DialogSetup *commands = openCommandsDialog(p.get());
    QVERIFY(commands);
    // Of the 15 ticks that follow, one hands the block over, ten have it refused, and four are
    // left to show that it is not sent again.
    commands->setTheConfigIsReady(true);
    // Refused ten times in a row: the block went ten times, then no more.
    for (int i = 0; i < QueryCycle::RefusalsBeforeError + 5; ++i)
        QVERIFY(tick(p.get()));
    QCOMPARE(peer.keys().count(QStringLiteral("16:140:8")), QueryCycle::RefusalsBeforeError);
    QVERIFY(!peer.keys().contains(QStringLiteral("6:112:1")));
    QCOMPARE(commands->getTheCommandStatus(), int(CommandStatus::Error));
    QVERIFY(!commands->getTheConfigIsReady());
    QVERIFY(!QueryCycle::isWriteState(inside(p).theQueryStatus()));
}

// 0x0032 has the low byte of a finished result but a zero high byte, and keeps the panel in
// QUERY_CMDSTAT. The first part lets the work finish, the second never does.
void TestInvButtonWrites::workingResultIsReadAgainBoundedly()
{
    ModbusPeer peer;
    peer.resultAfterApply = 0x0032;
    auto p = panelAt(peer, 150);
    QVERIFY(p && inside(p).theServerIsConnected());
    QVERIFY(runTo(p.get(), QUERY_MEASURES));
    handPlantBlock(p.get());
    QVERIFY(tick(p.get()));
    QVERIFY(tick(p.get()));
    // The equipment finishes after three reads.
    for (int i = 0; i < 3; ++i) {
        QVERIFY(tick(p.get()));
        QCOMPARE(inside(p).theQueryStatus(), int(QUERY_CMDSTAT));
    }
    peer.registers[116] = 0x0F32;
    QVERIFY(tick(p.get()));
    QCOMPARE(inside(p).theQueryStatus(), int(QUERY_MEASURES));

    // One that stays at work: the reads stop after a bound.
    peer.registers[116] = 0x0032;
    // State and read count are set by hand to start a fresh series from zero, without another
    // block write before it.
    inside(p).theQueryStatus() = QUERY_CMDSTAT;
    inside(p).theWorkingReads() = 0;
    int reads = 0;
    // The limit of 50 ends the loop even if the panel were never to leave the state; the count of
    // 11 is what is checked.
    while (inside(p).theQueryStatus() == QUERY_CMDSTAT && reads < 50) {
        QVERIFY(tick(p.get()));
        ++reads;
    }
    QCOMPARE(reads, 11);
    QCOMPARE(inside(p).theQueryStatus(), int(QUERY_MEASURES));
}

// Setting the clock interrupts the cycle: the state is saved, QUERY_CLOCK takes its place for one
// tick, and the saved state is then restored.
void TestInvButtonWrites::clockWriteResumesTheCycle()
{
    ModbusPeer peer;
    auto p = panelAt(peer, 150);
    QVERIFY(p && inside(p).theServerIsConnected());
    QVERIFY(runTo(p.get(), QUERY_STATUS));
    p->SyncWanted();
    // The second call must not save the current state again. It is QUERY_CLOCK by now, and
    // restoring that would write the clock over and over.
    p->SyncWanted(); // a double click asks once
    QCOMPARE(inside(p).theQueryStatus(), int(QUERY_CLOCK));
    QCOMPARE(inside(p).theSavedQueryStatus(), int(QUERY_STATUS));
    const int from = peer.requests.size();
    const QDateTime before = QDateTime::currentDateTime();
    QVERIFY(tick(p.get()));
    QCOMPARE(peer.keys().mid(from), QStringList{"16:160:6"});
    QCOMPARE(peer.requests[from].bytes.size(), 25);
    QCOMPARE(inside(p).theQueryStatus(), int(QUERY_STATUS));
    // Register 160 holds the year less 2000, so 2000 is added back; month, day, hour, minute and
    // second follow in 161 to 165.
    const QDateTime written(QDate(2000 + peer.registers[160], peer.registers[161], peer.registers[162]),
                            QTime(peer.registers[163], peer.registers[164], peer.registers[165]));
    QVERIFY(written.isValid());
    // The registers carry whole seconds and `before` is taken ahead of the tick, so an exact match
    // cannot be expected.
    QVERIFY(qAbs(written.secsTo(before)) <= 2);
}

// SyncWanted leaves a TVO panel's state as it is. The whole request list is compared from the
// start: the three reads of its ring and no write to register 160.
void TestInvButtonWrites::clockIsNotWrittenToTvo()
{
    ModbusPeer peer;
    auto p = panelAt(peer, 0, QStringLiteral("1.0.0"), false, true);
    QVERIFY(p && inside(p).theServerIsConnected());
    QVERIFY(tick(p.get()));
    p->SyncWanted();
    QCOMPARE(inside(p).theQueryStatus(), int(QUERY_TVO_MEASURES));
    QVERIFY(tick(p.get()));
    QVERIFY(tick(p.get()));
    QCOMPARE(peer.keys(), (QStringList{"3:0:4", "3:11:75", "3:120:9"}));
}

namespace {
// Brings the clock-setting count shared by the panels to its twelfth step:
// the next slow tick of a panel of equipment known by its address sets the
// clock.
void clockCountAtTwelve()
{
    ClockSettingCounter::reset();
    // Eleven steps after the reset leave the twelfth to the panel's own slow timer. That step
    // brings the count back to 1, as the test below checks.
    for (int i = 1; i < 12; ++i)
        ClockSettingCounter::tick();
}
} // namespace

// The periodic setting falls due while one asked for by the user is still waiting. The two have to
// merge into one write, with QUERY_STATUS still the state to return to.
void TestInvButtonWrites::periodicClockWhileAClockWriteIsPending()
{
    ModbusPeer peer;
    auto p = panelAt(peer, 150);
    QVERIFY(p && inside(p).theServerIsConnected());
    QVERIFY(runTo(p.get(), QUERY_STATUS));
    p->SyncWanted();
    clockCountAtTwelve();
    QMetaObject::invokeMethod(p.get(), "TheSlowTimer");
    QCOMPARE(ClockSettingCounter::value(), 1);
    QCOMPARE(inside(p).theQueryStatus(), int(QUERY_CLOCK));
    QCOMPARE(inside(p).theSavedQueryStatus(), int(QUERY_STATUS));

    const int from = peer.requests.size();
    QVERIFY(tick(p.get()));
    QCOMPARE(inside(p).theQueryStatus(), int(QUERY_STATUS));
    // With the tick above this makes twelve, enough for the cycle to come round to the measures
    // again. A saved QUERY_CLOCK would show up here as a second clock write.
    for (int i = 1; i < 12; ++i)
        QVERIFY(tick(p.get()));
    QCOMPARE(peer.keys().mid(from).count(QStringLiteral("16:160:6")), 1);
    QVERIFY(inside(p).theQueryStatus() != QUERY_CLOCK);
    QVERIFY(inside(p).theSavedQueryStatus() != QUERY_CLOCK);
    QVERIFY(peer.keys().mid(from).contains(QStringLiteral("3:10:42"))); // measures read again
    QVERIFY(inside(p).theMeasuresAreValid());

    // The slow tick that falls on a TVO panel leaves its cycle and its
    // saved state alone.
    ModbusPeer tvoPeer;
    auto tvo = panelAt(tvoPeer, 0, QStringLiteral("1.0.0"), false, true);
    QVERIFY(tvo && inside(tvo).theServerIsConnected());
    QVERIFY(tick(tvo.get()));
    // The count is shared and the first panel's slow tick has already used up the twelfth step, so
    // it has to be brought there again.
    clockCountAtTwelve();
    QMetaObject::invokeMethod(tvo.get(), "TheSlowTimer");
    QCOMPARE(inside(tvo).theQueryStatus(), int(QUERY_TVO_MEASURES));
    QCOMPARE(inside(tvo).theSavedQueryStatus(), int(QUERY_TVO_ALARMS));
}

void TestInvButtonWrites::updateTriggerAfterUpload_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("tvo");
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<int>("after");
    QTest::newRow("inverter") << "1.5.0" << false << QStringList{"6:112:1"} << int(QUERY_MEASURES);
    QTest::newRow("string box") << "SB_1.0.3" << false << QStringList{"6:112:1"} << int(QUERY_SB);
    // A TVO panel writes no trigger: the same tick sends the first read of its ring instead.
    QTest::newRow("TVO resumes its ring") << "1.0.0" << true << QStringList{"3:0:4"}
                                          << int(QUERY_TVO_MEASURES);
}

void TestInvButtonWrites::updateTriggerAfterUpload()
{
    QFETCH(QString, type);
    QFETCH(bool, tvo);
    QFETCH(QStringList, requests);
    QFETCH(int, after);

    ModbusPeer peer;
    auto p = panelAt(peer, 150, type, false, tvo);
    QVERIFY(p && inside(p).theServerIsConnected());
    QVERIFY(tick(p.get()));
    inside(p).theQueryStatus() = QUERY_UPDAV; // as a completed upload sets it
    const int from = peer.requests.size();
    QVERIFY(tick(p.get()));
    QCOMPARE(peer.keys().mid(from), requests);
    // Register 112 also takes the apply value 50 of a plant command; 60 is what the update trigger
    // writes there. The TVO row has no write to check.
    if (!tvo)
        QCOMPARE(peer.registers.value(112), quint16(60));
    QCOMPARE(inside(p).theQueryStatus(), after);
}

// Checks what has precedence when requests compete: a started block write runs through its apply
// and result before a read that is due, and a pending clock write goes before a new block.
void TestInvButtonWrites::writeSequenceIsNotAbandoned()
{
    ModbusPeer peer;
    auto p = panelAt(peer, 150);
    QVERIFY(p && inside(p).theServerIsConnected());
    QVERIFY(runTo(p.get(), QUERY_MEASURES));

    // The forced day-power read falls due in the middle of a block write.
    handPlantBlock(p.get());
    const int from = peer.requests.size();
    QVERIFY(tick(p.get()));
    // These two counters make the day-power read due right after the block went out. It has to
    // appear as the fourth request, 3:500:204, and not between the write and its apply.
    inside(p).theGroupCounter() = 120;
    inside(p).theTickCounter() = 4;
    QVERIFY(tick(p.get()));
    QVERIFY(tick(p.get()));
    QVERIFY(tick(p.get()));
    QCOMPARE(peer.keys().mid(from), (QStringList{"16:140:8", "6:112:1", "3:116:1", "3:500:204"}));

    // A plant command that arrives while the clock is being set waits for it.
    p->SyncWanted();
    handPlantBlock(p.get());
    const int from2 = peer.requests.size();
    QVERIFY(tick(p.get()));
    QVERIFY(tick(p.get()));
    QCOMPARE(peer.keys().mid(from2), (QStringList{"16:160:6", "16:140:8"}));
}

// A plant command armed on a panel whose link then drops is not written when
// the link comes back.
void TestInvButtonWrites::plantCommandDropsWithTheLink()
{
    ModbusPeer peer;
    auto p = panelAt(peer, 150);
    QVERIFY(p && inside(p).theServerIsConnected());
    QVERIFY(runTo(p.get(), QUERY_MEASURES));
    handPlantBlock(p.get());
    peer.closeClient();
    // The command is dropped when the link goes, not when it returns, so the flag is checked
    // before the reconnection.
    QTRY_VERIFY_WITH_TIMEOUT(!inside(p).theServerIsConnected(), 3000);
    QVERIFY(!inside(p).theSendConfigAsSoonAsPossible());

    QTRY_VERIFY_WITH_TIMEOUT(inside(p).theServerIsConnected(), 6000);
    const int from = peer.requests.size();
    for (int i = 0; i < 6; ++i)
        tick(p.get());
    // The prefix leaves out the register count, so a block write of whatever length fails the
    // test. The ticks' own results are not checked, since only the absence of the write matters.
    for (const QString &k : peer.keys().mid(from))
        QVERIFY2(!k.startsWith(QLatin1String("16:140")), qPrintable(k));
}

void TestInvButtonWrites::decodedBlocks()
{
    ModbusPeer peer;
    peer.registers[10] = 412;                         // temperature
    peer.registers[30] = 0x0001;                      // total energy high word
    peer.registers[31] = 0x0002;
    // The high word comes first: 0xFFFF and 0xFFFE make 0xFFFFFFFE, which is -2 when signed. Read
    // as unsigned it would be 4294967294.
    peer.registers[48] = 0xFFFF;                      // today's energy: -2 as signed 32 bits
    peer.registers[49] = 0xFFFE;
    peer.registers[6] = 0x0002;                       // AC fault
    // 0x01C0 is 0x0040 + 0x0080 + 0x0100, three separate flags in one status word.
    peer.registers[8] = 0x01C0;                       // commands, VNC, meter
    peer.registers[1004] = 0x1234;
    peer.registers[1005] = 0xABCD;
    peer.registers[200] = 17;
    for (int i = 0; i < 204; ++i)
        peer.registers[500 + i] = quint16(i);
    auto p = panelAt(peer, 133);
    QVERIFY(p && inside(p).theServerIsConnected());
    QVERIFY(runTo(p.get(), QUERY_AUTOC));
    QVERIFY(tick(p.get()));
    QVERIFY(tick(p.get()));

    QCOMPARE(p->getTheNominalPower(), 5000.0);
    QCOMPARE(inside(p).theVersionText(), QStringLiteral("1.3.3"));
    QCOMPARE(inside(p).MeasuresBlock()[0], quint16(412));
    QCOMPARE(p->getTheDailyEnergy(), qint64(-2));
    QVERIFY(inside(p).theMeasuresAreValid());
    QVERIFY(inside(p).theAcIsInFault());
    QVERIFY(inside(p).theVncIsConnected());
    QVERIFY(p->getTheAutoconsumo());
    QCOMPARE(inside(p).AutocBlock()[0], quint16(17));
    QCOMPARE(inside(p).DayPowBlock()[203], quint16(203));
    // The alarms block, read from register 1000, mixes byte orders: word 4 is converted to 0x1234,
    // while word 5 keeps the order received and turns 0xABCD into 0xCDAB.
    QCOMPARE(inside(p).AlarmsBlock()[4], quint16(0x1234));
    QCOMPARE(inside(p).AlarmsBlock()[5], quint16(0xCDAB));
    // Identity text is kept as received: register 80 holds "00".
    QCOMPARE(reinterpret_cast<const char *>(inside(p).IdentBlock())[2], '0');
}

void TestInvButtonWrites::typeBlockLabelsAndProbes_data()
{
    QTest::addColumn<bool>("ixo");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("power");
    QTest::addColumn<int>("reg800");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("logo");
    QTest::addColumn<bool>("units");

    // 0x6001 is 0x4000 + 0x2000 + 1. On an inverter the 0x4000 bit leaves the label at Z5, while
    // 0x2000 selects the battery logo. The type code keeps the low 13 bits, here 1.
    QTest::newRow("inverter with battery and QELT bit") << false << "1.5.0" << QByteArray("005000") << 0x6001
                                                         << "Z5" << ":/centrB.png" << true;
    QTest::newRow("big inverter with battery") << false << "1.5.0" << QByteArray("250000") << 0x2000
                                               << "Z250" << ":/centr2B.png" << true;
    QTest::newRow("IXO") << true << "1.0.4" << QByteArray("004600") << 0x0003 << "IXO 4600" << ":/IXO.png"
                         << true;
    // The same 0x4000 bit does change the label on an IXO: 0x4003 gives QELT instead of IXO, with
    // the same logo and type code 3.
    QTest::newRow("IXO QELT") << true << "1.0.4" << QByteArray("004600") << 0x4003 << "QELT 4600"
                              << ":/IXO.png" << true;
}

void TestInvButtonWrites::typeBlockLabelsAndProbes()
{
    QFETCH(bool, ixo);
    QFETCH(QString, type);
    QFETCH(QByteArray, power);
    QFETCH(int, reg800);
    QFETCH(QString, label);
    QFETCH(QString, logo);
    QFETCH(bool, units);

    ModbusPeer peer;
    peer.registers[800] = quint16(reg800);
    // Mask 5 has bits 0 and 2 set, which stand for probes 1 and 3.
    peer.registers[801] = 0x0005;
    const char *name = "Irradiance";
    // Names take 16 registers per probe from 802, one character in each low byte, so probe 3
    // starts at 802 + 32 = 834. The 0x44 in the high byte must not reach the text.
    for (int i = 0; i < 10; ++i)
        peer.registers[802 + 16 * 2 + i] = quint16(0x4400 | quint8(name[i])); // probe 3, high byte ignored
    peer.registers[866 + 2] = 1200;
    peer.registers[870] = 110;
    // Units take 10 registers per probe from 871, so those of probe 3 start at 891.
    for (int i = 0; i < 4; ++i)
        peer.registers[871 + 10 * 2 + i] = quint8("W/m2"[i]);
    auto p = panelAt(peer, 150, type, ixo);
    // panelAt has stored "005000" in the peer, so the row's power can be set only after it, and
    // before the first tick.
    peer.setNominalPower(power.constData());
    QVERIFY(p && inside(p).theServerIsConnected());
    QVERIFY(runTo(p.get(), QUERY_DAYPOW));

    QCOMPARE(inside(p).Nominal()->text(), label);
    QCOMPARE(inside(p).Nominal()->textFormat(), Qt::PlainText);
    QCOMPARE(inside(p).theIcon()->pixmap(Qt::ReturnByValue).toImage(), QPixmap(logo).toImage());
    QCOMPARE(inside(p).theInvTypeCode(), reg800 & 0x1FFF);
    QCOMPARE(inside(p).theProbeMask(), quint16(5));
    QCOMPARE(QByteArray(inside(p).theProbeNames()[2]), QByteArray(name));
    QCOMPARE(QByteArray(inside(p).theProbeUnits()[2]), units ? QByteArray("W/m2") : QByteArray());
    QCOMPARE(p->getTheProbeMax(3), quint16(1200));
    QCOMPARE(p->getTheKVPAC(), 110);
}

// String box currents stay in the byte order received, while TVO measures are converted. Values
// with unequal bytes show which of the two happened.
void TestInvButtonWrites::tvoAndStringBoxByteOrder()
{
    {
        ModbusPeer peer;
        peer.registers[20] = 0x0064; // bytes 00 64
        peer.registers[21] = 0x6400; // bytes 64 00
        auto p = panelAt(peer, 0, QStringLiteral("SB_1.0.3"));
        QVERIFY(p && inside(p).theServerIsConnected());
        QVERIFY(tick(p.get()));
        QCOMPARE(inside(p).SbCurrentsBlock()[0], quint16(0x6400));
        QCOMPARE(inside(p).SbCurrentsBlock()[1], quint16(0x0064));
    }
    {
        ModbusPeer peer;
        peer.registers[3] = 0x8000;   // data not valid
        peer.registers[11] = 2301;
        peer.registers[120] = 0x0102; // S1 = 01, S2 = 02
        // The type is passed explicitly because 266 would otherwise be formatted as "2.6.6".
        // 0x010A has unequal bytes, so a swapped version would not pass for 266.
        auto p = panelAt(peer, 0x010A, QStringLiteral("1.0.0"), false, true); // version 266
        QVERIFY(p && inside(p).theServerIsConnected());
        // Three ticks go once round the TVO ring: registers from 0, which include the validity
        // word at 3, then the measures from 11 and the status from 120.
        for (int i = 0; i < 3; ++i)
            QVERIFY(tick(p.get()));
        QCOMPARE(inside(p).TvoMeasuresBlock()[0], quint16(2301));
        QCOMPARE(inside(p).TvoStatusBlock().bytes[0], quint8(0x01));
        QCOMPARE(inside(p).TvoStatusBlock().bytes[1], quint8(0x02));
        QCOMPARE(inside(p).TvoStatusBlock().version, quint16(266));
        QVERIFY(!inside(p).tvoDataValid());
    }
}

KDC_TEST_MAIN(TestInvButtonWrites)
#include "tst_invbutton_writes.moc"

// The parameters dialog: which buttons show, the command-block relay in
// wire order, the commands dialog's lifetime and the port fields.

#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "dialogs/dialogcommparams.h"
#include "dialogs/dialogsetup.h"
#include "equipment/invbutton.h"
#include "invbuttonaccess.h"
#include "testmain.h"

namespace {
// isVisibleTo() tells whether the widget would show if the dialog did, so the tests can ask
// without opening a window.
bool shown(QWidget *dialog, const char *name)
{
    return child<QWidget>(dialog, name)->isVisibleTo(dialog);
}
} // namespace

class TestDialogCommParams : public QObject
{
    Q_OBJECT

private slots:
    // In the four inverter rows the clock button follows "local", the commands button follows the
    // opposite of "commandsDisabled", and the log button stays. The string box row has values that
    // would hide the clock and commands buttons of an inverter, yet both remain.
    void buttonsFollowPanelCalls_data()
    {
        QTest::addColumn<bool>("stringBox");
        QTest::addColumn<bool>("local");
        QTest::addColumn<bool>("commandsDisabled");
        QTest::addColumn<bool>("clock");
        QTest::addColumn<bool>("commands");
        QTest::addColumn<bool>("sync");
        QTest::newRow("local, accepts commands") << false << true << false << true << true << true;
        QTest::newRow("local, refuses commands") << false << true << true << true << false << true;
        QTest::newRow("dns name, accepts commands") << false << false << false << false << true << true;
        QTest::newRow("dns name, refuses commands") << false << false << true << false << false << true;
        // For a string box the panel's calls change no button.
        QTest::newRow("string box") << true << false << true << true << true << true;
    }
    void buttonsFollowPanelCalls()
    {
        QFETCH(bool, stringBox);
        QFETCH(bool, local);
        QFETCH(bool, commandsDisabled);
        QFETCH(bool, clock);
        QFETCH(bool, commands);
        QFETCH(bool, sync);
        QWidget owner;
        DialogCommParams d(&owner);
        // The kind of equipment is set first, so the setters after it already know whether they
        // may change buttons.
        d.setIsStringBox(stringBox);
        d.setTheInvIsLocal(local);
        d.setTheIp("10.1.2.3");
        d.setTheName("Roof");
        d.setTheEthCommandsDisabled(commandsDisabled);
        QCOMPARE(shown(&d, "SyncButton"), clock);
        QCOMPARE(shown(&d, "CommandsButton"), commands);
        QCOMPARE(shown(&d, "SyncFtpButton"), sync);
        // The stop button appears only once a download has been asked for.
        QVERIFY(!shown(&d, "FtpCloseButton"));
        QVERIFY(shown(&d, "CloseButton"));
        QVERIFY(shown(&d, "pushButtonApply"));
        QCOMPARE(child<QLabel>(&d, "ParamsTitle")->text(), QString("Roof (10.1.2.3)"));
    }

    void clockButtonTooltip_data()
    {
        QTest::addColumn<bool>("stringBox");
        QTest::addColumn<bool>("tvo");
        QTest::addColumn<QString>("tooltip");
        QTest::newRow("inverter") << false << false << "Synchro Date and Time";
        QTest::newRow("TVO unit") << false << true << "Synchro Date and Time";
        QTest::newRow("string box") << true << false << "Synchro Date and Time";
    }
    void clockButtonTooltip()
    {
        QFETCH(bool, stringBox);
        QFETCH(bool, tvo);
        InvButton owner;
        // The kind flags are set on the owner before the dialog is built, so they are in place
        // whenever the dialog reads them.
        inside(owner).theIsStringBox() = stringBox;
        inside(owner).theInvIsTVO() = tvo;
        DialogCommParams d(&owner);
        QTEST(child<QPushButton>(&d, "SyncButton")->toolTip(), "tooltip");
        // The log button keeps its own tooltip.
        QCOMPARE(child<QPushButton>(&d, "SyncFtpButton")->toolTip(), QString("Synchro Log Files"));
    }

    // The dialog does not download anything itself here: clicks only raise request flags, and the
    // test plays the panel's part by reading them and reporting the end.
    void downloadRequestsAndStop()
    {
        DialogCommParams d;
        child<QPushButton>(&d, "SyncFtpButton")->click();
        QVERIFY(d.getTheFtpSyncRequest());
        QVERIFY(shown(&d, "FtpCloseButton"));
        // Both download buttons go off together, so a second download cannot be asked for while
        // one is running.
        QVERIFY(!child<QWidget>(&d, "SyncFtpButton")->isEnabled());
        QVERIFY(!child<QWidget>(&d, "HisRamButton")->isEnabled());
        child<QPushButton>(&d, "FtpCloseButton")->click();
        // Stopping is only a request too. The buttons come back when the end of the activity is
        // reported, not on this click.
        QVERIFY(d.getTheDialogCommWantsToStopFtp());
        d.setTheFtpActivityIsOver(true);
        QVERIFY(!shown(&d, "FtpCloseButton"));
        QVERIFY(child<QWidget>(&d, "SyncFtpButton")->isEnabled());
        QVERIFY(child<QWidget>(&d, "HisRamButton")->isEnabled());
        child<QPushButton>(&d, "HisRamButton")->click();
        QVERIFY(d.getTheHisRamRequest());
        child<QPushButton>(&d, "CloseButton")->click();
        QVERIFY(d.getTheDialogCommWantsToClose());
    }

    // The panel may call these accessors at a time when no commands dialog is open, so they have
    // to cope with its absence, and UpdateRegisters() also with a null block.
    void relayWithoutCommandsDialogDoesNothing()
    {
        DialogCommParams d;
        QVERIFY(!d.getTheCommandDialogIsOpen());
        QVERIFY(!d.getTheConfigIsReady());
        d.setTheConfigIsReady(true);
        d.setTheCommandStatus(2);
        d.UpdateRegisters(nullptr);
        unsigned short w[8] = {};
        d.UpdateRegisters(w);
    }

    void relaysBlockInWireOrder()
    {
        DialogCommParams d;
        d.setTheIp("10.1.2.3");
        d.setTheName("Roof");
        d.setTheInvIsLocal(true);
        d.setTheEthCommandsDisabled(false);
        child<QPushButton>(&d, "CommandsButton")->click();
        QVERIFY(d.getTheCommandDialogIsOpen());
        DialogSetup *setup = d.commandsDialog();
        QVERIFY(setup);
        // Disabled while the commands dialog is open, so that a second one cannot be opened.
        QVERIFY(!child<QWidget>(&d, "CommandsButton")->isEnabled());
        QCOMPARE(setup->windowTitle(), QString("10.1.2.3"));
        QCOMPARE(child<QLabel>(setup, "CommandsTitle")->text(), QString("Roof (10.1.2.3)"));
        QVERIFY(setup->getTheModbusWriteFlag());

        child<QLineEdit>(setup, "Power")->setText("80");
        QTest::mouseClick(child<QWidget>(setup, "checkBoxP"), Qt::LeftButton);
        child<QPushButton>(setup, "pushButtonApply")->click();

        QVERIFY(d.getTheConfigIsReady());
        // One word more than the block, filled with a marker value, to show that GetTheConfig()
        // writes exactly eight.
        unsigned short out[9];
        std::fill(out, out + 9, 0x7777);
        d.GetTheConfig(out);
        // Wire order swaps the two bytes of a word: 1 becomes 0x0100, and 80, which is 0x50,
        // becomes 0x5000. The six words for settings that were not ticked stay 0xFFFF.
        QCOMPARE(out[0], 0x0100);
        QCOMPARE(out[1], 0x5000);
        for (int i = 2; i < 8; ++i)
            QCOMPARE(out[i], 0xFFFF);
        QCOMPARE(out[8], 0x7777); // nothing beyond the block
        // The ready flag stays until the poller lowers it.
        QVERIFY(d.getTheConfigIsReady());
        d.setTheConfigIsReady(false);
        QVERIFY(!d.getTheConfigIsReady());

        d.setTheCommandStatus(6);
        QCOMPARE(setup->getTheCommandStatus(), 6);
        // Values read back are in plain order, unlike the outgoing block: word 1 is 75 and is
        // shown as 75% without a byte swap.
        unsigned short readBack[8] = {1, 75, 100, 195, 0, 0, 0, 0};
        d.UpdateRegisters(readBack);
        QCOMPARE(child<QLabel>(setup, "PowerFromInv")->text(), QString("75%"));
    }

    // The outer dialog passes the write permission on, and notices that the commands dialog was
    // closed, only in DialogPoll(). The test calls it directly instead of waiting for a timer.
    void pollFollowsWritePermissionAndClose()
    {
        DialogCommParams d;
        child<QPushButton>(&d, "CommandsButton")->click();
        // A guarded pointer, because the commands dialog is destroyed during the test and its end
        // is checked through it.
        QPointer<DialogSetup> setup = d.commandsDialog();
        d.setTheEthCommandsDisabled(true);
        QMetaObject::invokeMethod(&d, "DialogPoll");
        QVERIFY(!setup->getTheModbusWriteFlag());
        QCOMPARE(child<QLabel>(setup, "label_COMM")->text(), QString("Commands (disabled)"));
        // The old Modbus flag outweighs the refusal: commands are still disabled, yet the write
        // flag comes back.
        d.setTheInverterHasOldModbus(true);
        QMetaObject::invokeMethod(&d, "DialogPoll");
        QVERIFY(setup->getTheModbusWriteFlag());

        child<QPushButton>(setup, "pushButtonClose")->click();
        // This poll forgets the closed dialog and frees the button at once; the object itself goes
        // later, from the event loop.
        QMetaObject::invokeMethod(&d, "DialogPoll");
        QVERIFY(!d.getTheCommandDialogIsOpen());
        QVERIFY(!d.commandsDialog());
        QVERIFY(child<QWidget>(&d, "CommandsButton")->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(setup.isNull(), 2000);
        // Relay accessors are safe again once it is gone.
        QVERIFY(!d.getTheConfigIsReady());
    }

    // One bad field is enough to keep the dialog open, whichever it is: the first two refusals
    // come from the FTP port, the last from the Modbus port.
    void portsAreWrittenAndChecked_data()
    {
        QTest::addColumn<QString>("ftp");
        QTest::addColumn<QString>("modbus");
        QTest::addColumn<bool>("hides");
        QTest::newRow("valid") << "2121" << "1502" << true;
        QTest::newRow("empty field refused") << "" << "502" << false;
        QTest::newRow("port 0 refused") << "0" << "502" << false;
        QTest::newRow("above 65535 refused") << "21" << "70000" << false;
    }
    void portsAreWrittenAndChecked()
    {
        QFETCH(QString, ftp);
        QFETCH(QString, modbus);
        QFETCH(bool, hides);
        DialogCommParams d;
        d.setTheFtpPort(21);
        d.setTheModbusPort(502);
        QCOMPARE(child<QLineEdit>(&d, "FtpPortValue")->text(), QString("21"));
        QCOMPARE(child<QLineEdit>(&d, "ModbusPortValue")->text(), QString("502"));
        // The dialog has to be really shown, since the outcome of Apply is read from isVisible().
        d.show();
        child<QLineEdit>(&d, "FtpPortValue")->setText(ftp);
        child<QLineEdit>(&d, "ModbusPortValue")->setText(modbus);
        child<QPushButton>(&d, "pushButtonApply")->click();
        QCOMPARE(d.isVisible(), !hides);
        if (!hides)
            QVERIFY(!child<QLabel>(&d, "Status")->text().isEmpty());
    }

    // Typed key by key: the field keeps what was typed; a refused port is
    // marked beside its field with the reason below, and Apply stores
    // nothing and says so.
    void refusedPortsSayWhy_data()
    {
        // The rows sit on both sides of the limits: 1 and 65535 are accepted, 0 and 65536 are not.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("good");
        QTest::newRow("65535") << "65535" << true;
        QTest::newRow("1") << "1" << true;
        QTest::newRow("70000") << "70000" << false;
        QTest::newRow("65536") << "65536" << false;
        QTest::newRow("six digits") << "150990" << false;
        QTest::newRow("letters") << "abc" << false;
        QTest::newRow("letters among digits") << "5x02" << false;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("emptied") << "" << false;
    }
    void refusedPortsSayWhy()
    {
        QFETCH(QString, typed);
        QFETCH(bool, good);
        // Both fields go through the same steps with a new owner and dialog, so a port stored in
        // the first pass cannot affect the second.
        for (const char *field : {"ModbusPortValue", "FtpPortValue"}) {
            InvButton owner;
            DialogCommParams d(&owner);
            d.setTheFtpPort(21);
            d.setTheModbusPort(502);
            d.show();
            auto *edit = child<QLineEdit>(&d, field);
            // Empties the field by keyboard as a user would. For the "emptied" row keyClicks()
            // then types nothing and the field stays blank.
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Backspace);
            QTest::keyClicks(edit, typed);
            // Nothing is filtered while typing: "5x02" stays as it is and is refused instead of
            // turning into 502.
            QCOMPARE(edit->text(), typed);
            const bool modbus = QByteArray(field).startsWith("Modbus");
            const QString reason = good ? QString()
                                        : QStringLiteral("Bad %1 port: give a number from 1 to 65535.")
                                              .arg(modbus ? "Modbus" : "FTP");
            QCOMPARE(child<QLabel>(&d, "PortRefusal")->text(), reason);
            auto *mark = child<QLabel>(&d, modbus ? "ModbusPortValid" : "FtpPortValid");
            // The mark has a picture only for a refused port; an accepted one leaves the pixmap
            // null.
            QCOMPARE(mark->pixmap(Qt::ReturnByValue).isNull(), good);

            child<QPushButton>(&d, "pushButtonApply")->click();
            QCOMPARE(d.isVisible(), !good);
            QCOMPARE(d.getTheDialogCommWantsToClose(), good);
            QCOMPARE(child<QLabel>(&d, "Status")->text(), good ? QString() : QString("Ports not stored."));
            // Only the edited port may change. With 65535 typed in the FTP field the owner ends up
            // with 502 and 65535; with 70000 it keeps 502 and 21.
            QCOMPARE(owner.getThePort(), good && modbus ? typed.toInt() : 502);
            QCOMPARE(owner.getTheFtpPort(), good && !modbus ? typed.toInt() : 21);
        }
    }

    // Apply and Escape end the dialog as Close does: the panel's poll
    // deletes it, and no hidden dialog keeps polling.
    void applyAndEscapeCloseAsClose_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Close") << "Close";
        QTest::newRow("Apply") << "Apply";
        QTest::newRow("Escape") << "Escape";
    }
    void applyAndEscapeCloseAsClose()
    {
        QFETCH(QString, how);
        InvButton owner;
        // Opens the dialog the way the panel does, so the owner's own poll is there to delete it.
        // A dialog built by the test would not show that.
        owner.InvClicked();
        QPointer<DialogCommParams> d = owner.findChild<DialogCommParams *>();
        QVERIFY(d);
        QVERIFY(d->isVisible());
        if (how == QLatin1String("Close"))
            child<QPushButton>(d, "CloseButton")->click();
        else if (how == QLatin1String("Apply"))
            child<QPushButton>(d, "pushButtonApply")->click();
        else
            QTest::keyClick(d, Qt::Key_Escape);
        // The wait runs the event loop, which the owner's poll needs in order to see the close
        // request.
        QTRY_VERIFY_WITH_TIMEOUT(d.isNull(), 2000);
        // Apply with untouched fields stores the same port again, so the value holds for all three
        // ways out.
        QCOMPARE(owner.getThePort(), 502);
    }

    // While the equipment cannot be reached: only the ports, Apply and Close.
    void portsOnly_data()
    {
        QTest::addColumn<bool>("portsOnly");
        QTest::newRow("link down") << true;
        QTest::newRow("link up") << false;
    }
    void portsOnly()
    {
        QFETCH(bool, portsOnly);
        InvButton owner;
        DialogCommParams d(&owner);
        d.setTheInvIsLocal(true);
        d.setTheEthCommandsDisabled(false);
        d.setThePortsOnly(portsOnly);
        // These four need a working link, so they follow the flag.
        for (const char *name : {"SyncButton", "SyncFtpButton", "HisRamButton", "CommandsButton"})
            QVERIFY2(child<QWidget>(&d, name)->isEnabled() == !portsOnly, name);
        for (const char *name : {"ModbusPortValue", "FtpPortValue", "pushButtonApply", "CloseButton"})
            QVERIFY2(child<QWidget>(&d, name)->isEnabled(), name);

        // a download asked for keeps its buttons off after the link is back
        d.setThePortsOnly(false);
        child<QPushButton>(&d, "SyncFtpButton")->click();
        // Two separate reasons keep the log button off. Lifting the link restriction must not lift
        // the one set by the running download, while the clock button, which the download does not
        // concern, comes back.
        d.setThePortsOnly(true);
        d.setThePortsOnly(false);
        QVERIFY(!child<QWidget>(&d, "SyncFtpButton")->isEnabled());
        QVERIFY(child<QWidget>(&d, "SyncButton")->isEnabled());
        // With the link up and the download over, no reason is left and the button returns.
        d.setTheFtpActivityIsOver(true);
        QVERIFY(child<QWidget>(&d, "SyncFtpButton")->isEnabled());

        // so does an open commands dialog
        child<QPushButton>(&d, "CommandsButton")->click();
        // Taking the link down and up again must not free the button, or a second commands dialog
        // could be opened beside the first.
        d.setThePortsOnly(true);
        d.setThePortsOnly(false);
        QVERIFY(!child<QWidget>(&d, "CommandsButton")->isEnabled());
    }

    void statusAndSnapshot()
    {
        DialogCommParams d;
        d.setTheStatus(QStringLiteral("<i>Ready.</i>"));
        auto *status = child<QLabel>(&d, "Status");
        // The tags are part of the visible text, as the label does not interpret them.
        QCOMPARE(status->text(), QString("<i>Ready.</i>"));
        QCOMPARE(status->textFormat(), Qt::PlainText);

        auto *snap = child<QLabel>(&d, "SnapShot");
        d.SetSnapshotImage(QStringLiteral(":/apply.png"));
        QVERIFY(!snap->pixmap(Qt::ReturnByValue).isNull());
        // The picture is scaled to fill the label, whatever its own size.
        QCOMPARE(snap->pixmap(Qt::ReturnByValue).size(), snap->size());
        // A file that cannot be loaded clears the label, so the previous picture does not remain
        // as if it were current.
        d.SetSnapshotImage(QStringLiteral("/nonexistent/snapshot.png"));
        QVERIFY(snap->pixmap(Qt::ReturnByValue).isNull());
    }

    // The snapshot is fetched again every five minutes into the same file: a
    // new picture of the same size written within the same second is shown,
    // not the one before (nor kept beside it in the process-wide cache).
    void snapshotFetchedAgainShown()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath(QStringLiteral("snapshot.png"));
        // One fixed time, a minute back, is given to both files, so the test does not depend on
        // how quickly the two are written.
        const QDateTime second = QDateTime::currentDateTime().addSecs(-60);
        DialogCommParams d;
        auto *snap = child<QLabel>(&d, "SnapShot");
        for (const QColor &colour : {QColor(Qt::red), QColor(Qt::blue)}) {
            QImage picture(8, 6, QImage::Format_RGB32);
            picture.fill(colour);
            // The format is named because the path ends in .png. BMP is uncompressed here, whereas
            // PNG sizes could differ with the colour and give the change away.
            QVERIFY(picture.save(path, "BMP")); // the same size in bytes for every colour
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // With path, size and modification time all equal, a pixmap cache keyed on these three
            // would return the red picture in the second pass. The file must be open for its time
            // to be set.
            QVERIFY(file.setFileTime(second, QFileDevice::FileModificationTime));
            file.close();
            d.SetSnapshotImage(path);
            // One pixel is enough because the picture has a single colour; red in the second pass
            // would mean the old one is still shown.
            QCOMPARE(snap->pixmap(Qt::ReturnByValue).toImage().pixelColor(2, 2), colour);
        }
    }

    void dragStopsAtTheScreenEdge()
    {
        DialogCommParams d;
        d.move(50, 50);
        d.show();
        QTest::mousePress(&d, Qt::LeftButton, {}, QPoint(100, 100));
        // From the press at x 100 to 40 is -60, and 50 - 60 is below zero, so the window must stay
        // put.
        QMouseEvent toEdge(QEvent::MouseMove, QPointF(40, 100), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(&d, &toEdge);
        QCOMPARE(d.pos(), QPoint(50, 50)); // x would become -10
        // Still measured from the first press: +10 and +20 move the window from (50, 50) to (60,
        // 70), so a refused move does not end the drag.
        QMouseEvent inside(QEvent::MouseMove, QPointF(110, 120), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(&d, &inside);
        QCOMPARE(d.pos(), QPoint(60, 70));
    }
};

KDC_TEST_MAIN(TestDialogCommParams)
#include "tst_dialogcommparams.moc"

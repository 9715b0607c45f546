// The first-use dialog (interface and plant choice) and the new-plant dialog.

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "plant/dialogfirstuse.h"
#include "plant/dialogplantchoose.h"
#include "plant/netinterfaces.h"
#include "testmain.h"

namespace {

// Parses the literal addresses through QHostAddress and gives both name fields the same text, so a
// test that compares humanReadableName can use the short name it passed in here.
NetInterface iface(const QString &name, const QStringList &addresses, bool loopback = false)
{
    NetInterface ni;
    ni.name = name;
    ni.humanReadableName = name;
    ni.isLoopback = loopback;
    for (const QString &a : addresses)
        ni.addresses << QHostAddress(a);
    return ni;
}

// Keeps the combo's order, so comparing the result checks item order and count at once, the
// closing "Add..." entry included.
QStringList items(QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

// Member order matters: dialog is declared first because the two combo pointers are initialised
// from its children, in declaration order. The dialog owns the combos, so the pointers are valid
// only as long as this object. They are found by object name, and a name changed in the dialog
// leaves a null pointer here.
struct FirstUse
{
    DialogFirstUse dialog;
    QComboBox *interfaces = dialog.findChild<QComboBox *>(QStringLiteral("ComboInterface"));
    QComboBox *plants = dialog.findChild<QComboBox *>(QStringLiteral("ComboInterfacePlant"));

    // The combo pointers are already set when this body runs. With an empty list "Add..." is the
    // only item and therefore current, which opens the new-plant dialog straight away, before the
    // test does anything.
    explicit FirstUse(const QStringList &plantList) { dialog.setThePlants(plantList); }

    // Searches the children of the first-use dialog whether they are shown or not, so a closed
    // new-plant dialog is still found until it is deleted. Null means that none exists.
    DialogPlantChoose *plantDialog() const { return dialog.findChild<DialogPlantChoose *>(); }
    // Polls the new-plant dialog once by hand. Both objects live in the same thread, so the call
    // is direct and its effects are complete on return. The slot is found by its name at run time,
    // so a renamed slot would still compile and simply not run.
    void check() { QMetaObject::invokeMethod(&dialog, "ActivityCheck"); }
    // Goes through the button's clicked signal as a user would. A disabled button ignores click().
    void apply() { dialog.findChild<QPushButton *>(QStringLiteral("pushButtonApplyConfig"))->click(); }

    // Picks "Add...", types a name in the new-plant dialog and lets the
    // first-use dialog poll it.
    DialogPlantChoose *addPlant(const QString &name)
    {
        // "Add..." stands last, so with {"LOCAL"} this selects index 1. The change of index is
        // what opens the new-plant dialog.
        plants->setCurrentIndex(plants->count() - 1);
        DialogPlantChoose *d = plantDialog();
        if (!d)
            return nullptr;
        d->findChild<QLineEdit *>(QStringLiteral("PlantName"))->setText(name);
        // The click makes the new-plant dialog judge the name by its own rules. The first-use
        // dialog takes or refuses the result only at the poll that follows, so the order of the
        // two calls matters.
        d->findChild<QPushButton *>(QStringLiteral("ButtonCheck"))->click();
        check();
        // Looked up again instead of returning d, which may have been deleted by the poll. A
        // non-null result means the name was refused and the dialog is still there.
        return plantDialog();
    }
};

QLabel *warningLabel(DialogPlantChoose *d)
{
    return d->findChild<QLabel *>(QStringLiteral("Warning"));
}

} // namespace

// Lets QTest carry the list in a data column, as applyWithoutMatch_data() does. The macro has to
// stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(QList<NetInterface>)

class TestFirstUse : public QObject
{
    Q_OBJECT

    QList<NetInterface> machine;

private slots:
    // Runs before every test function and every data row, so a row that replaces machine doesn't
    // affect the next one.
    void init()
    {
        // Four interfaces give three combo items: lo is a loopback, wl0 has only an IPv6 address,
        // and en10 has two IPv4 addresses. The name en1 is also the beginning of en10, which
        // catches a match by prefix.
        machine = {iface("lo", {"127.0.0.1", "::1"}, true), iface("en1", {"127.0.0.2"}),
                   iface("en10", {"127.0.0.3", "127.0.0.4", "fe80::1"}), iface("wl0", {"fe80::2"})};
        // The lambda reads machine at each call instead of keeping a copy, so a test can change
        // the interfaces after the dialog has filled its list.
        NetInterfaces::setProvider([this] { return machine; });
    }
    // Takes out the lambda, which holds a pointer to this test object, after each row.
    void cleanup() { NetInterfaces::setProvider(nullptr); }

    void interfaceItems()
    {
        FirstUse f({"LOCAL"});
        // There is one item per IPv4 address, not per interface: en10 appears twice, and its
        // fe80::1 is left out.
        QCOMPARE(items(f.interfaces),
                 (QStringList{"127.0.0.2 [en1]", "127.0.0.3 [en10]", "127.0.0.4 [en10]"}));
    }

    // Apply picks the interface whose name the item carries, exactly.
    void applyPicksInterface_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("interfaceName");
        QTest::addColumn<QString>("address");
        QTest::newRow("en1") << 0 << "en1" << "127.0.0.2 ";
        QTest::newRow("en10 not en1") << 1 << "en10" << "127.0.0.3 ";
        // Same interface as the row before but another address, so the address has to follow the
        // chosen item and not the first one of the interface.
        QTest::newRow("second address of en10") << 2 << "en10" << "127.0.0.4 ";
    }
    void applyPicksInterface()
    {
        QFETCH(int, item);
        QFETCH(QString, interfaceName);
        QFETCH(QString, address);
        FirstUse f({"LOCAL"});
        f.interfaces->setCurrentIndex(item);
        f.apply();
        QVERIFY(f.dialog.choiceDone);
        QCOMPARE(f.dialog.chosenNetworkInterface.humanReadableName, interfaceName);
        QCOMPARE(f.dialog.interfaceAddress, address);
        QCOMPARE(f.dialog.getTheChosenPlant(), QStringLiteral("LOCAL"));
    }

    // No usable interface, or an interface gone since the list was made: no choice.
    void applyWithoutMatch_data()
    {
        QTest::addColumn<QList<NetInterface>>("before");
        QTest::addColumn<QList<NetInterface>>("atApply");
        QTest::newRow("no IPv4 interface")
            << QList<NetInterface>{iface("lo", {"127.0.0.1"}, true), iface("wl0", {"fe80::2"})}
            << QList<NetInterface>{iface("lo", {"127.0.0.1"}, true)};
        // The item still names en1 when Apply is clicked, but only en10 is left. A loose
        // comparison of names would accept it.
        QTest::newRow("interface gone") << QList<NetInterface>{iface("en1", {"127.0.0.2"})}
                                        << QList<NetInterface>{iface("en10", {"127.0.0.3"})};
    }
    void applyWithoutMatch()
    {
        QFETCH(QList<NetInterface>, before);
        QFETCH(QList<NetInterface>, atApply);
        machine = before;
        FirstUse f({"LOCAL"});
        // Changed between building the dialog and clicking Apply, so the combo still shows the old
        // interfaces while the provider reports the new ones.
        machine = atApply;
        f.apply();
        QVERIFY(!f.dialog.choiceDone);
        QVERIFY(!f.dialog.chosenNetworkInterface.isValid());
    }

    void applyWhileAddIsCurrent()
    {
        FirstUse f({});
        QCOMPARE(items(f.plants), QStringList{"Add..."});
        QVERIFY(f.plantDialog());
        f.apply();
        QVERIFY(!f.dialog.choiceDone);
        // The address is filled in although the choice was not completed, so choiceDone, not a
        // filled address, tells whether the dialog has an answer.
        QCOMPARE(f.dialog.interfaceAddress, QStringLiteral("127.0.0.2 "));
    }

    void storedPlants_data()
    {
        QTest::addColumn<QStringList>("plants");
        QTest::addColumn<QStringList>("comboItems");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("plantDialogOpen");
        QTest::newRow("LOCAL") << QStringList{"LOCAL"} << QStringList{"LOCAL", "Add..."} << "LOCAL" << false;
        // The first plant of the list is the chosen one, even when LOCAL stands behind it.
        QTest::newRow("two plants") << QStringList{"North", "LOCAL"} << QStringList{"North", "LOCAL", "Add..."}
                                    << "North" << false;
        QTest::newRow("empty list") << QStringList() << QStringList{"Add..."} << "" << true;
    }
    void storedPlants()
    {
        QFETCH(QStringList, plants);
        QFETCH(QStringList, comboItems);
        QFETCH(QString, chosen);
        QFETCH(bool, plantDialogOpen);
        FirstUse f(plants);
        QCOMPARE(items(f.plants), comboItems);
        QCOMPARE(f.dialog.getTheChosenPlant(), chosen);
        // The "Add..." entry belongs to the combo only and must not turn up among the plants
        // handed back.
        QCOMPARE(f.dialog.getThePlants(), plants);
        QCOMPARE(f.plantDialog() != nullptr, plantDialogOpen);
    }

    // A name typed in the new-plant dialog, as the first-use dialog takes it.
    void newPlant_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("added");
        QTest::addColumn<QString>("warning"); // empty: the new-plant dialog is gone
        QTest::newRow("new name") << "North" << true << "";
        // The reserved name is compared with its case: "local" is an ordinary new plant, "LOCAL"
        // is not.
        QTest::newRow("lower-case local") << "local" << true << "";
        // "Invalid Plant" is the answer of the poll, given to a name that had passed the new-plant
        // dialog's own check. "Invalid plant name" further down comes from that check itself.
        QTest::newRow("LOCAL refused") << "LOCAL" << false << "Invalid Plant";
        QTest::newRow("empty refused") << "" << false << "Invalid Plant";
        // Typing NONE gives the same answer as closing the dialog by Escape: it goes away and the
        // list stays as it was.
        QTest::newRow("NONE is a cancel") << "NONE" << false << "";
        QTest::newRow("refused character") << "a/b" << false << "Invalid plant name";
        QTest::newRow("blanks taken off") << " North " << true << "";
        // The blank is taken off before the name is compared, so "LOCAL " can't slip in as a
        // second LOCAL.
        QTest::newRow("LOCAL with a blank") << "LOCAL " << false << "Invalid Plant";
    }
    void newPlant()
    {
        QFETCH(QString, name);
        QFETCH(bool, added);
        QFETCH(QString, warning);
        FirstUse f({"LOCAL"});
        DialogPlantChoose *left = f.addPlant(name);
        const QString plant = name.trimmed();
        if (added) {
            // The new plant goes in front of "Add...", which stays last, and becomes the current
            // item.
            QCOMPARE(items(f.plants), (QStringList{"LOCAL", plant, "Add..."}));
            QCOMPARE(f.plants->currentText(), plant);
            QCOMPARE(f.dialog.getThePlants(), (QStringList{"LOCAL", plant}));
            QCOMPARE(f.dialog.getTheChosenPlant(), plant);
        } else {
            QCOMPARE(items(f.plants), (QStringList{"LOCAL", "Add..."}));
            QCOMPARE(f.dialog.getThePlants(), QStringList{"LOCAL"});
            QCOMPARE(f.dialog.getTheChosenPlant(), QStringLiteral("LOCAL"));
        }
        QCOMPARE(left != nullptr, !warning.isEmpty());
        if (left) {
            // isVisibleTo() asks whether the label would show if its dialog did, so the result
            // doesn't depend on the dialog being on screen.
            QVERIFY(warningLabel(left)->isVisibleTo(left));
            QCOMPARE(warningLabel(left)->text(), warning);
            // For a name such as LOCAL the click had set this wish and the poll has to take it
            // back, or the next poll would handle the refused name once more.
            QVERIFY(!left->getTheDialogWantsToClose());
        }
    }

    // While the new-plant dialog is open the plant list goes back to its first item.
    void plantListHeldOnFirstItem()
    {
        FirstUse f({"LOCAL", "North"});
        // With two plants "Add..." has index 2.
        f.plants->setCurrentIndex(2);
        DialogPlantChoose *d = f.plantDialog();
        QVERIFY(d);
        f.check();
        // Back on index 0, choosing "Add..." again is a real change of index and is signalled.
        // Left on index 2, it would not be.
        QCOMPARE(f.plants->currentIndex(), 0);
        f.plants->setCurrentIndex(2); // "Add..." again: the same dialog comes back
        QCOMPARE(f.dialog.findChildren<DialogPlantChoose *>().size(), 1);
        QCOMPARE(f.plantDialog(), d);
    }

    // Escape must not strand the user: the first-use dialog stays, and the
    // new-plant dialog closed by Escape or its frame answers like Cancel.
    void escapeAndClose()
    {
        FirstUse f({"LOCAL"});
        f.dialog.show();
        QTest::keyClick(&f.dialog, Qt::Key_Escape);
        QVERIFY(f.dialog.isVisible());
        f.dialog.close();
        QVERIFY(f.dialog.isVisible());

        // Both passes share one first-use dialog, so the second also shows that the first left the
        // list clean and a new dialog can be opened.
        for (bool byEscape : {true, false}) {
            f.plants->setCurrentIndex(f.plants->count() - 1);
            DialogPlantChoose *d = f.plantDialog();
            QVERIFY(d);
            QVERIFY(d->isVisible());
            if (byEscape)
                QTest::keyClick(d, Qt::Key_Escape);
            else
                d->close();
            QVERIFY(!d->isVisible());
            // The closed dialog still exists here and its answer can be read. The poll below
            // fetches that answer and then removes the dialog.
            QCOMPARE(d->getThePlant(), QStringLiteral("NONE"));
            f.check();
            QVERIFY(!f.plantDialog());
            QCOMPARE(items(f.plants), (QStringList{"LOCAL", "Add..."}));
        }
    }

    // Completed from the keyboard: Return applies wherever the focus is,
    // and Tab reaches the apply button, which Space clicks.
    void completedFromTheKeyboard_data()
    {
        QTest::addColumn<bool>("byReturn");
        QTest::newRow("Return") << true;
        QTest::newRow("Tab and Space") << false;
    }
    void completedFromTheKeyboard()
    {
        QFETCH(bool, byReturn);
        FirstUse f({"LOCAL", "North"});
        f.dialog.show();
        QApplication::setActiveWindow(&f.dialog);
        // Without an active window focusWidget() may be null, and the key clicks below would have
        // no target.
        QVERIFY(QTest::qWaitForWindowActive(&f.dialog));
        f.plants->setFocus();
        QTest::keyClick(f.plants, Qt::Key_Down); // North
        QCOMPARE(f.dialog.getTheChosenPlant(), QStringLiteral("North"));
        auto *apply = f.dialog.findChild<QPushButton *>(QStringLiteral("pushButtonApplyConfig"));
        if (byReturn) {
            // Sent to the plant list, which has the focus, and not to the apply button.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        } else {
            // Ten steps at most, so a tab order that misses the button fails in the comparison
            // below instead of looping forever.
            for (int i = 0; i < 10 && QApplication::focusWidget() != apply; ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), apply);
            QTest::keyClick(apply, Qt::Key_Space);
        }
        QVERIFY(f.dialog.choiceDone);
        QCOMPARE(f.dialog.getTheChosenPlant(), QStringLiteral("North"));
    }

    void plantNameCheck_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("plant");   // the name taken when accepted
        QTest::addColumn<QString>("warning"); // the text shown when refused
        const QString invalid = QStringLiteral("Invalid plant name");
        const QString minus = QStringLiteral("\"-\" splits equipment keys");
        QTest::newRow("plain") << "North" << true << "North" << "";
        QTest::newRow("blanks digits brackets") << "Roof 2 [east]" << true << "Roof 2 [east]" << "";
        // This dialog lets an empty name through. The refusal seen in newPlant() comes from the
        // first-use dialog.
        QTest::newRow("empty passes the check") << "" << true << "" << "";
        QTest::newRow("parenthesis") << "Roof (2)" << false << "" << invalid;
        QTest::newRow("comma") << "a,b" << false << "" << invalid;
        QTest::newRow("full stop") << "a.b" << false << "" << invalid;
        QTest::newRow("underscore") << "a_b" << false << "" << invalid;
        QTest::newRow("accented") << "Città" << false << "" << invalid;
        QTest::newRow("o grave") << "ò" << false << "" << invalid;
        QTest::newRow("slash") << "a/b" << false << "" << invalid;
        QTest::newRow("backslash") << "a\\b" << false << "" << invalid;
        // The minus has a reason of its own, wherever it stands in the name. The other refused
        // characters share one text.
        QTest::newRow("minus") << "a-b" << false << "" << minus;
        QTest::newRow("minus at the end") << "North-" << false << "" << minus;
        QTest::newRow("dot dot") << ".." << false << "" << invalid;
        QTest::newRow("tab") << "a\tb" << false << "" << invalid;
        QTest::newRow("newline") << "a\nb" << false << "" << invalid;
        QTest::newRow("leading blank") << " North" << true << "North" << "";
        QTest::newRow("blanks both ends") << "  Roof 2  " << true << "Roof 2" << "";
        QTest::newRow("trailing blank") << "LOCAL " << true << "LOCAL" << "";
        // Blanks are taken off first, so this is the same case as the empty name and passes too.
        QTest::newRow("only blanks") << "   " << true << "" << "";
        QTest::newRow("minus inside blanks") << " a-b " << false << "" << minus;
    }
    void plantNameCheck()
    {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        QFETCH(QString, warning);
        // Stands alone, with no first-use dialog to poll it, so only its own check is tested. That
        // is why "LOCAL " is accepted here.
        DialogPlantChoose d;
        d.findChild<QLineEdit *>(QStringLiteral("PlantName"))->setText(name);
        d.findChild<QPushButton *>(QStringLiteral("ButtonCheck"))->click();
        QCOMPARE(d.getTheDialogWantsToClose(), accepted);
        // QTEST compares with the named column directly, so "plant" is not fetched above.
        if (accepted)
            QTEST(d.getThePlant(), "plant");
        else
            QCOMPARE(d.getThePlant(), QString());
        QCOMPARE(warningLabel(&d)->isVisibleTo(&d), !accepted);
        if (!accepted) {
            QCOMPARE(warningLabel(&d)->text(), warning);
            // the reason is read whole in its label
            QVERIFY(warningLabel(&d)->fontMetrics().horizontalAdvance(warning) <= warningLabel(&d)->width());
            // the whole reason for "-" stands in the tooltip
            QCOMPARE(warningLabel(&d)->toolTip().contains(QStringLiteral("\"A-B\"")), warning.startsWith(QLatin1Char('"')));
        }
    }

    void typingHidesWarning()
    {
        DialogPlantChoose d;
        auto *edit = d.findChild<QLineEdit *>(QStringLiteral("PlantName"));
        auto *check = d.findChild<QPushButton *>(QStringLiteral("ButtonCheck"));
        edit->setText("a.b");
        check->click();
        QVERIFY(warningLabel(&d)->isVisibleTo(&d));
        // Still a refused name, so it is the edit that hides the warning and not a better name.
        // The text has to differ from the one before, because setting the same text signals no
        // change.
        edit->setText("ab.");
        QVERIFY(!warningLabel(&d)->isVisibleTo(&d));
        check->click();
        QVERIFY(warningLabel(&d)->isVisibleTo(&d));
    }
};

KDC_TEST_MAIN(TestFirstUse)
#include "tst_firstuse.moc"

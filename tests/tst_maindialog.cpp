// The main window: its frame, the button rule, the first-use completion, the
// panel grid, deletion of equipment and manual addition. Equipment addresses
// are on loopback only; the machine's interfaces are replaced by a fixed list.

#include <QApplication>
#include <QCheckBox>
#include <QSet>
#include <QSharedPointer>
#include <QSignalSpy>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTcpServer>

#include "dialogs/dialogcommparams.h"
#include "equipment/invbutton.h"
#include "equipment/norvelobject.h"
#include "fragmentedheap.h"
#include "invbuttonaccess.h"
#include "maindialogaccess.h"
#include "plant/appsettings.h"
#include "plant/dialogaddmanually.h"
#include "plant/dialogfirstuse.h"
#include "plant/equipmentregistry.h"
#include "plant/maindialog.h"
#include "plant/netinterfaces.h"
#include "testmain.h"

namespace {

// Numbers the application names within one run, starting at 1 because freshApp increments it
// before use.
int appCounter = 0;

// The settings file is named after the application, so a new name gives the test its own file. It
// must run before seed() and before a Shell is built, since both use the name current at that
// moment.
void freshApp()
{
    QCoreApplication::setApplicationName(QStringLiteral("tst_maindialog_%1").arg(++appCounter));
}

// QSettings cannot be copied; returning it works because the object is built directly in the
// caller's variable. It opens the file of the current application name, the same one seed()
// writes.
QSettings appFile()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Norvel"),
                     QCoreApplication::applicationName());
}

struct Stored
{
    QString key, name, version, port;
};

// Writes a registry of the given entries (DNS name "NO_DNS_NAME", FTP port 21).
void seed(const QList<Stored> &entries)
{
    EquipmentRegistry r;
    for (const Stored &s : entries) {
        RegistryEntry e;
        e.key = s.key;
        e.name = s.name;
        e.dnsName = QStringLiteral("NO_DNS_NAME");
        e.version = s.version;
        e.port = s.port;
        e.ftpPort = QStringLiteral("21");
        r.append(e);
    }
    QSettings s(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Norvel"),
                QCoreApplication::applicationName());
    // The texts come in the order of EquipmentRegistry::List, so index l picks both the settings
    // key and its text.
    const QStringList texts = r.toListTexts();
    for (int l = 0; l < EquipmentRegistry::ListCount; ++l)
        s.setValue(QLatin1String(EquipmentRegistry::settingsKey(EquipmentRegistry::List(l))), texts.at(l));
    // The list ends with a comma. LOCAL and CAL stand first and second in it, and
    // noPanelsForAnEmptyPlant relies on that when it picks an entry by index.
    s.setValue("/app/PlantList", "LOCAL,CAL,");
}

// Reads one registry list through a new QSettings object, so the tests compare what was stored and
// not what the window holds in memory.
QStringList storedList(EquipmentRegistry::List which)
{
    QSettings s = appFile();
    return ListText::parse(s.value(QLatin1String(EquipmentRegistry::settingsKey(which))).toString());
}

// Gives the cell as x = column and y = row, the reverse of the order getItemPosition uses. In a
// grid of two columns the fourth panel is at (1, 1). A widget that is not in the grid gives (-1,
// -1).
QPoint cellOf(QGridLayout *grid, QWidget *w)
{
    const int index = grid->indexOf(w);
    if (index < 0)
        return QPoint(-1, -1);
    int r, c, rs, cs;
    grid->getItemPosition(index, &r, &c, &rs, &cs);
    return QPoint(c, r);
}

// The window together with the access object that reaches its internals. The access object refers
// to the window, so w must be declared first: members are built in this order and destroyed in
// reverse.
struct Shell
{
    MainDialog w;
    MainDialogTestAccess a{w};

    // Finds a child by object name and gives null when there is none. Callers use the result
    // directly, so the name must match the one set in the window.
    QWidget *button(const char *name) { return w.findChild<QWidget *>(QLatin1String(name)); }
    QString status() { return w.findChild<QLabel *>(QStringLiteral("StatusLine"))->text(); }

    void choose(const QString &plant) { a.choose(plant); }

    // The panels' keys in panel order. GetIp returns the whole key, with port and plant, not just
    // the address.
    QStringList keys()
    {
        QStringList k;
        for (InvButton *b : a.invButtons())
            k << b->GetIp();
        return k;
    }

    // Adds a panel to the plant chosen at the moment, so choose() or an assignment to currentPlant
    // has to come first. The panel is not written to the registry, as deletionOfAnUnstoredPanel
    // shows.
    void add(const QString &address, int port, bool tvo = false, const QString &name = QStringLiteral("Inv"))
    {
        // AddEquipment takes writable char pointers. These byte arrays own the text and live until
        // the call has returned.
        QByteArray ad = address.toUtf8(), nm = name.toUtf8(), ver("---"), dns("NO_DNS_NAME"),
                   plant = a.currentPlant().toUtf8();
        w.AddEquipment(ad.data(), nm.data(), ver.data(), port, 21, false, false, tvo, dns.data(), plant.data());
    }
};

} // namespace

// The macro specialises a Qt template and must stand at global scope, after Stored is complete.
// That is why the unnamed namespace is closed before it and opened again below.
Q_DECLARE_METATYPE(Stored)

namespace {

// The two plants alternate, so panel indexes and stored positions differ: with LOCAL chosen, panel
// 1 is stored entry 3. The version of C2 begins with "SB_", which marks it as a string box.
const QList<Stored> twoPlants{
    {"127.0.0.5-502-CAL", "C1", "1.2.0", "502"},
    {"127.0.0.6-502-LOCAL", "L1", "1.2.0", "502"},
    {"127.0.0.7-502-CAL", "C2", "SB_1.0.3", "502"},
    {"127.0.0.8-502-LOCAL", "L2", "1.2.0", "502"},
};

} // namespace

class TestMainDialog : public QObject
{
    Q_OBJECT

private slots:
    // Replaces the machine's interfaces once for the whole run. The address bound to the panels
    // and the name en1 in the expected values come from this list.
    void initTestCase() { useTestInterfaces(); }
    // QTest calls this before each test function and again for each data row, so no row sees the
    // settings of the one before it.
    void init() { freshApp(); }
    // Objects given to deleteLater go only when their deferred-delete event is delivered. Sending
    // those events here keeps leftovers of one test out of the next.
    void cleanup() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    void frameBeforeTheChoice()
    {
        Shell s;
        // Equal minimum and maximum sizes mean the window cannot be resized.
        QCOMPARE(s.w.minimumSize(), QSize(930, 668));
        QCOMPARE(s.w.maximumSize(), QSize(930, 668));
        QVERIFY(s.w.windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(s.w.isVisible());
        QCOMPARE(s.w.findChild<QLabel *>(QStringLiteral("Version"))->text(),
                 QStringLiteral("Kalmo Data Control - V 1.2.2"));
        QCOMPARE(s.status(), QStringLiteral("..."));
        // These buttons stay hidden until a plant is chosen; Quit is the one that must be there
        // from the start.
        for (const char *name : {"ButtonAdd", "ButtonPlant", "ButtonFullScreen", "ButtonMinimize", "ButtonTool"})
            QVERIFY2(!s.button(name)->isVisible(), name);
        QVERIFY(s.button("ButtonQuit")->isVisible());
        QVERIFY(s.a.dialogFirstUse());
        QVERIFY(s.a.dialogFirstUse()->isVisible());
        QCOMPARE(s.a.dialogFirstUse()->parentWidget(), &s.w);

        // Ticks before the choice refresh the clock and nothing else.
        s.a.tick();
        QVERIFY(s.w.findChild<QLabel *>(QStringLiteral("theDateTime"))->text().contains(QLatin1String(" - ")));
        QVERIFY(s.a.firstUsePending());
        QVERIFY(s.a.invButtons().isEmpty());
        QCOMPARE(s.status(), QStringLiteral("..."));
    }

    // Each slow tick hands what the heap has freed back to the system.
    void slowTickReleasesFreedMemory()
    {
#if !KDC_HEAP_RELEASE_MEASURABLE
        QSKIP("freed pages are seen leaving the resident size only with glibc's own heap");
#endif
        Shell s;
        // With the timers stopped, no other tick can release memory between the two measurements.
        s.a.stopTimers();
        FragmentedHeap heap;
        const qint64 before = FragmentedHeap::residentAnonymousKb();
        s.a.slowTick();
        const qint64 after = FragmentedHeap::residentAnonymousKb();
        QVERIFY2(FragmentedHeap::mostFreedLeft(before, after), FragmentedHeap::describe(before, after).constData());
        QVERIFY(heap.keptIntact());
    }

    // The letters name the buttons that must be visible, and a missing letter means hidden.
    // "LOCAL" is compared with its case, so "local" follows the rule for other plants. A TVO unit
    // removes Full screen and Plant.
    void buttonRule_data()
    {
        QTest::addColumn<bool>("show");
        QTest::addColumn<QString>("plant");
        QTest::addColumn<bool>("tvo");
        QTest::addColumn<QString>("visible"); // initials: Add, Full screen, Plant, Minimize, Tool
        QTest::newRow("hidden") << false << "LOCAL" << false << "";
        QTest::newRow("LOCAL") << true << "LOCAL" << false << "AFPMT";
        QTest::newRow("other plant") << true << "North" << false << "AFM";
        QTest::newRow("lower-case local") << true << "local" << false << "AFM";
        QTest::newRow("LOCAL with TVO") << true << "LOCAL" << true << "AMT";
        QTest::newRow("other plant with TVO") << true << "North" << true << "AM";
    }
    void buttonRule()
    {
        QFETCH(bool, show);
        QFETCH(QString, plant);
        QFETCH(bool, tvo);
        QFETCH(QString, visible);
        Shell s;
        // The state is set directly, without going through the first-use dialog, so only the rule
        // in MainButtonsShow is exercised.
        s.a.currentPlant() = plant;
        s.a.tvoPresent() = tvo;
        s.w.MainButtonsShow(show);
        const QList<QPair<QChar, const char *>> buttons{{'A', "ButtonAdd"},      {'F', "ButtonFullScreen"},
                                                       {'P', "ButtonPlant"},    {'M', "ButtonMinimize"},
                                                       {'T', "ButtonTool"}};
        // Checks both directions: for "AMT" the Full screen and Plant buttons must be hidden as
        // much as Add, Minimize and Tool must be shown.
        for (const auto &b : buttons)
            QVERIFY2(s.button(b.second)->isVisible() == visible.contains(b.first), b.second);
        QVERIFY(s.button("ButtonQuit")->isVisible());
    }

    // The clock reads day-month-year with "-", whatever the locale.
    void dateInOneConvention_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("German") << "de_DE";
        QTest::newRow("French") << "fr_FR";
        QTest::newRow("US") << "en_US";
    }
    void dateInOneConvention()
    {
        QFETCH(QString, locale);
        // A default-constructed QLocale is the current default. It is put back right after the
        // tick, ahead of the checks, because a failing check leaves the function at once.
        const QLocale before;
        QLocale::setDefault(QLocale(locale));
        Shell s;
        s.a.tick();
        QLocale::setDefault(before);
        const QString shown = s.w.findChild<QLabel *>(QStringLiteral("theDateTime"))->text();
        const QDate today = QDate::currentDate();
        // The second condition accepts the text if the date has changed since today was read, so a
        // run across midnight does not fail there.
        QVERIFY2(shown.startsWith(QString::asprintf("%02d-%02d-%04d - ", today.day(), today.month(), today.year()))
                     || today != QDate::currentDate(),
                 qPrintable(shown));
        // The hour may have one or two digits, the other time fields always two: "05-03-2026 -
        // 9:07:02" fits.
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d-\\d\\d-\\d{4} - \\d{1,2}:\\d\\d:\\d\\d$")).match(shown).hasMatch(),
                 qPrintable(shown));
    }

    void escapeIgnored()
    {
        Shell s;
        QTest::keyClick(&s.w, Qt::Key_Escape);
        // QDialog closes on Escape by default. The result alone would not show it, since a
        // rejected dialog also gives 0, so the window must still be visible.
        QVERIFY(s.w.isVisible());
        QCOMPARE(s.w.result(), 0);
    }

    // Return and Enter end nothing, whichever button of the window or of a
    // panel has the focus (a dialog's focused button clicks itself on Return).
    void returnAndEnterIgnored()
    {
        seed(twoPlants);
        Shell s;
        s.choose(QStringLiteral("LOCAL"));
        s.add(QStringLiteral("127.0.0.9"), 1502);
        QList<QPushButton *> buttons = s.w.findChildren<QPushButton *>();
        // The window has six named buttons of its own, so a larger number shows that the buttons
        // of the panels are covered too.
        QVERIFY(buttons.size() > 6);
        for (QPushButton *b : buttons) {
            QSignalSpy clicks(b, &QPushButton::clicked);
            // Qt uses different codes for the main Return key and the keypad's Enter, so both are
            // tried.
            for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
                // The focus is set again for each key, because handling the one before may have
                // moved it.
                b->setFocus();
                QTest::keyClick(b, Qt::Key(key));
                QTest::keyClick(&s.w, Qt::Key(key));
            }
            QVERIFY2(clicks.isEmpty(), qPrintable(b->objectName()));
        }
        QVERIFY(s.w.isVisible());
        QCOMPARE(s.w.result(), 0);
    }

    // No key ends the program, and the Tab chain passes by every button
    // whose press cannot be undone: Quit, a panel's update and delete.
    void noKeyQuitsNorReachesIrreversibleButtons()
    {
        seed(twoPlants);
        Shell s;
        // focusWidget() gives null unless a window of the program is active, and the Tab chain
        // could then not be followed.
        QApplication::setActiveWindow(&s.w);
        QVERIFY(QTest::qWaitForWindowActive(&s.w));
        s.choose(QStringLiteral("LOCAL"));
        // One panel is a TVO unit and the next is not, so the buttons of both kinds are covered.
        s.add(QStringLiteral("127.0.0.9"), 1502, true, QStringLiteral("Ups"));
        s.add(QStringLiteral("127.0.0.10"), 1502);
        QApplication::setActiveWindow(&s.w);
        QVERIFY(QTest::qWaitForWindowActive(&s.w));

        QList<QWidget *> irreversible{s.button("ButtonQuit")};
        for (InvButton *panel : s.a.invButtons()) {
            irreversible << panel->findChild<QWidget *>(QStringLiteral("ButtonUpdate"))
                         << panel->findChild<QWidget *>(QStringLiteral("ButtonCancel"));
            // A disabled button takes no focus. Enabling it makes sure that Tab passes it by
            // because of its focus policy and not because of its state.
            panel->findChild<QWidget *>(QStringLiteral("ButtonCancel"))->setEnabled(true);
        }
        // Quit plus two buttons for each of at least two panels makes five. Here two stored and
        // two added panels give nine.
        QVERIFY(irreversible.size() >= 5);
        QList<QSharedPointer<QSignalSpy>> clicks;
        for (QWidget *b : irreversible) {
            // findChild gives null for a name it does not find, so this comes before the pointer
            // is used.
            QVERIFY(b);
            // NoFocus keeps both Tab and a mouse click from giving the button the focus, so Space
            // cannot press it later.
            QVERIFY2(b->focusPolicy() == Qt::NoFocus, qPrintable(b->objectName()));
            // A QSignalSpy cannot be copied, so the list holds shared pointers to the spies.
            clicks << QSharedPointer<QSignalSpy>::create(qobject_cast<QPushButton *>(b), &QPushButton::clicked);
        }

        // The window's own keys, wherever the focus rests after the choice.
        for (int key : {int(Qt::Key_Space), int(Qt::Key_Return), int(Qt::Key_Enter), int(Qt::Key_Escape)})
            QTest::keyClick(&s.w, Qt::Key(key));
        // Forwards and back through the whole chain.
        QSet<QWidget *> reached;
        // Thirty steps forwards, then thirty back. The key goes to the widget that has the focus,
        // because the chain moves on from there, or to the window when nothing has it.
        for (int i = 0; i < 60; ++i) {
            QWidget *at = QApplication::focusWidget() ? QApplication::focusWidget() : &s.w;
            QTest::keyClick(at, i < 30 ? Qt::Key_Tab : Qt::Key_Backtab);
            if (QApplication::focusWidget())
                reached << QApplication::focusWidget();
        }
        // If the focus never moved, the checks below would pass without having tested anything.
        QVERIFY(!reached.isEmpty());
        for (QWidget *b : irreversible)
            QVERIFY2(!reached.contains(b), qPrintable(b->objectName()));
        for (const auto &spy : clicks)
            QVERIFY(spy->isEmpty());
        QVERIFY(s.w.isVisible());
        QCOMPARE(s.w.result(), 0);
    }

    // The press and the move carry their buttons separately. The last row presses the left button
    // but holds none while moving, so the window must look at the state in the move event and not
    // only remember the press.
    void drag_data()
    {
        QTest::addColumn<int>("pressButton");
        QTest::addColumn<int>("heldButtons");
        QTest::addColumn<bool>("moves");
        QTest::newRow("left button") << int(Qt::LeftButton) << int(Qt::LeftButton) << true;
        QTest::newRow("right button") << int(Qt::RightButton) << int(Qt::RightButton) << false;
        QTest::newRow("move without button") << int(Qt::LeftButton) << int(Qt::NoButton) << false;
    }
    void drag()
    {
        QFETCH(int, pressButton);
        QFETCH(int, heldButtons);
        QFETCH(bool, moves);
        Shell s;
        s.w.move(100, 100);
        // The position is read back, since the platform may place the window elsewhere than asked.
        const QPoint start = s.w.frameGeometry().topLeft();
        // The press is 20 right and 30 down from the corner, in screen coordinates. The move goes
        // 50 and 40 further, which is (70, 70) within the window, so a dragged window ends at
        // start + (50, 40).
        const QPoint grab = start + QPoint(20, 30);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 30), QPointF(grab), Qt::MouseButton(pressButton),
                          Qt::MouseButtons(pressButton), Qt::NoModifier);
        QApplication::sendEvent(&s.w, &press);
        QMouseEvent move(QEvent::MouseMove, QPointF(70, 70), QPointF(grab + QPoint(50, 40)), Qt::NoButton,
                         Qt::MouseButtons(heldButtons), Qt::NoModifier);
        QApplication::sendEvent(&s.w, &move);
        QCOMPARE(s.w.frameGeometry().topLeft(), moves ? start + QPoint(50, 40) : start);
    }

    // A seeded two-plant registry: the chosen plant's panels and nothing else.
    void firstUseCompletion_data()
    {
        // The seed interleaves the plants, so the expected keys show both that the other plant is
        // left out and that the stored order is kept.
        QTest::addColumn<QString>("plant");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("visible");
        QTest::newRow("LOCAL") << "LOCAL" << QStringList{"127.0.0.6-502-LOCAL", "127.0.0.8-502-LOCAL"} << "AFPMT";
        QTest::newRow("CAL") << "CAL" << QStringList{"127.0.0.5-502-CAL", "127.0.0.7-502-CAL"} << "AFM";
    }
    void firstUseCompletion()
    {
        QFETCH(QString, plant);
        QFETCH(QStringList, keys);
        QFETCH(QString, visible);
        seed(twoPlants);
        Shell s;
        s.choose(plant);

        // The choice both ends the pending state and removes the dialog.
        QVERIFY(!s.a.firstUsePending());
        QVERIFY(!s.a.dialogFirstUse());
        QCOMPARE(s.keys(), keys);
        QCOMPARE(QStringList(s.a.invKeys().toList()), keys);
        QCOMPARE(s.status(), QStringLiteral("Ready. Plant: ") + plant + QStringLiteral(" (127.0.0.2 on interface en1)"));
        // Choosing LOCAL starts a scan and another plant does not. Tests that choose LOCAL and
        // need deletions to happen therefore switch the scan off first.
        QCOMPARE(s.a.scanning(), plant == QLatin1String("LOCAL"));
        QCOMPARE(s.button("ButtonPlant")->isVisible(), visible.contains('P'));
        QCOMPARE(s.button("ButtonTool")->isVisible(), visible.contains('T'));
        QVERIFY(s.button("ButtonAdd")->isVisible());

        QCOMPARE(cellOf(s.a.grid(), s.a.invButtons().at(0)), QPoint(0, 0));
        QCOMPARE(cellOf(s.a.grid(), s.a.invButtons().at(1)), QPoint(1, 0));
        for (InvButton *b : s.a.invButtons())
            QCOMPARE(inside(b).theHostAddress(), QHostAddress(QStringLiteral("127.0.0.2")));
        // The string box comes back from its stored version text.
        QCOMPARE(s.a.invButtons().at(1)->getIsStringBox(), plant == QLatin1String("CAL"));

        // Completing the first use stores the interface and the end of the first use, and leaves
        // the plant list as seeded.
        QSettings f = appFile();
        QCOMPARE(f.value("/app/PlantList").toString(), QStringLiteral("LOCAL,CAL,"));
        QCOMPARE(f.value("/app/ChosenInterface").toString(), QStringLiteral("en1"));
        QCOMPARE(f.value("/app/FirstUse").toString(), QStringLiteral("false"));
    }

    void noPanelsForAnEmptyPlant()
    {
        seed(twoPlants);
        Shell s;
        DialogFirstUse *f = s.a.dialogFirstUse();
        // The seeded plants take indexes 0 and 1, so "Add..." is at 2. Selecting it opens the
        // dialog looked up next, as a child of the first-use dialog.
        f->findChild<QComboBox *>(QStringLiteral("ComboInterfacePlant"))->setCurrentIndex(2); // "Add..."
        auto *d = f->findChild<QDialog *>(QStringLiteral("DialogPlantChoose"));
        QVERIFY(d);
        d->findChild<QLineEdit *>(QStringLiteral("PlantName"))->setText(QStringLiteral("North"));
        d->findChild<QPushButton *>(QStringLiteral("ButtonCheck"))->click();
        // invokeMethod runs the slot at once in this thread, so the new plant can be handled
        // without waiting for the event loop before it is chosen.
        QMetaObject::invokeMethod(f, "ActivityCheck");
        s.choose(QStringLiteral("North"));
        QVERIFY(s.a.invButtons().isEmpty());
        QCOMPARE(s.a.grid()->count(), 0);
        QSettings file = appFile();
        // The new plant is stored at the end of the list although it has no equipment.
        QCOMPARE(file.value("/app/PlantList").toString(), QStringLiteral("LOCAL,CAL,North,"));
    }

    // A plant that another instance added after this one started stays listed.
    void plantListOfAnotherInstanceKept()
    {
        seed(twoPlants);
        Shell s;
        {
            // Written after the window was built, so the window may already have read the older
            // list. The inner block ends the QSettings object, and with it the write, before the
            // plant is chosen.
            QSettings other = appFile();
            other.setValue("/app/PlantList", "LOCAL,CAL,South,");
        }
        s.choose(QStringLiteral("CAL"));
        QSettings file = appFile();
        // South survives only if completion works from the list as stored now; writing back the
        // one read at the start would lose it.
        QCOMPARE(file.value("/app/PlantList").toString(), QStringLiteral("LOCAL,CAL,South,"));
    }

    // Panels two a row in their order; one TVO unit takes the first cell.
    void grid_data()
    {
        QTest::addColumn<QList<bool>>("tvo");
        QTest::addColumn<QList<QPoint>>("cells");
        QTest::addColumn<bool>("buttonsMoved");
        QTest::newRow("three inverters") << QList<bool>{false, false, false}
                                         << QList<QPoint>{{0, 0}, {1, 0}, {0, 1}} << false;
        // The cells are listed in the order the units were added. The TVO unit, added second,
        // takes (0, 0), and the two inverters fill the cells after it in their own order.
        QTest::newRow("TVO in the middle") << QList<bool>{false, true, false}
                                           << QList<QPoint>{{1, 0}, {0, 0}, {0, 1}} << true;
        // With two TVO units the one added last gets the first cell, and the earlier one moves to
        // (1, 0).
        QTest::newRow("two TVO units") << QList<bool>{true, true} << QList<QPoint>{{1, 0}, {0, 0}} << true;
        QTest::newRow("TVO alone") << QList<bool>{true} << QList<QPoint>{{0, 0}} << true;
    }
    void grid()
    {
        QFETCH(QList<bool>, tvo);
        QFETCH(QList<QPoint>, cells);
        QFETCH(bool, buttonsMoved);
        Shell s;
        s.choose(QStringLiteral("LOCAL"));
        // Taken before units are added, because a TVO unit hides this button and the Tool button
        // must then stand in its place.
        const QPoint fullScreenPlace = s.button("ButtonFullScreen")->pos();
        // Each unit gets its own address, from 10 upwards in the last part, so no two share a key.
        for (int i = 0; i < tvo.size(); ++i)
            s.add(QStringLiteral("127.0.0.%1").arg(10 + i), 502, tvo.at(i));
        QCOMPARE(s.a.invButtons().size(), tvo.size());
        for (int i = 0; i < cells.size(); ++i)
            QCOMPARE(cellOf(s.a.grid(), s.a.invButtons().at(i)), cells.at(i));
        QCOMPARE(s.a.tvoPresent(), buttonsMoved);
        QCOMPARE(s.button("ButtonFullScreen")->isVisible(), !buttonsMoved);
        QCOMPARE(s.button("ButtonPlant")->isVisible(), !buttonsMoved);
        if (buttonsMoved)
            QCOMPARE(s.button("ButtonTool")->pos(), fullScreenPlace);
        // Panels added while running are bound to the application's address too.
        for (InvButton *b : s.a.invButtons())
            QCOMPARE(inside(b).theHostAddress(), QHostAddress(QStringLiteral("127.0.0.2")));
    }

    // The scroll area spans the panels and no blank grid below them.
    void gridSizeFollowsPanels_data()
    {
        QTest::addColumn<int>("panels");
        QTest::newRow("empty plant") << 0;
        QTest::newRow("one panel") << 1;
        QTest::newRow("three panels") << 3;
        QTest::newRow("ten panels") << 10;
    }
    void gridSizeFollowsPanels()
    {
        QFETCH(int, panels);
        Shell s;
        // CAL starts no scan, and nothing was seeded, so the panels are just the ones added below.
        s.choose(QStringLiteral("CAL"));
        s.w.show();
        for (int i = 0; i < panels; ++i)
            s.add(QStringLiteral("127.0.0.%1").arg(10 + i), 502);
        // Lets the layout place the panels; before this their geometry is not the final one.
        QCoreApplication::processEvents();
        auto *area = s.w.findChild<QScrollArea *>();
        QVERIFY(area);
        const QWidget *container = s.a.grid()->parentWidget();
        // Two panels a row, rounded up: 3 panels need 2 rows, 10 need 5, and none need 0.
        const int rows = (panels + 1) / 2;
        int bottom = 0;
        for (InvButton *b : s.a.invButtons())
            bottom = qMax(bottom, b->geometry().bottom());
        const int margin = s.a.grid()->contentsMargins().bottom();
        // QRect::bottom() is the last row of pixels inside the panel, one less than the edge,
        // hence the + 1. Without panels the container keeps the size hint of the empty grid.
        QCOMPARE(container->height(), panels ? bottom + 1 + margin : s.a.grid()->sizeHint().height());
        // An upper bound that grows with the rows in use, so a blank row left below the panels
        // would exceed it.
        QVERIFY(container->height() <= rows * (170 + s.a.grid()->verticalSpacing()) + 2 * margin);
        // The bar scrolls just by what does not fit into the viewport, and not at all when the
        // container is the smaller of the two.
        QCOMPARE(area->verticalScrollBar()->maximum(), qMax(0, container->height() - area->viewport()->height()));
    }

    void factoryAddressRefused()
    {
        Shell s;
        s.choose(QStringLiteral("LOCAL"));
        s.add(QStringLiteral("192.168.1.100"), 502);
        QVERIFY(s.a.invButtons().isEmpty());
        QVERIFY(s.a.invKeys().isEmpty());
        // The refusal is remembered: no panel or key appears, but the window notes that an
        // unconfigured equipment was met.
        QVERIFY(s.a.unconfiguredPresent());
    }

    // Deletion removes exactly the marked panel and its stored entry.
    void deletion_data()
    {
        QTest::addColumn<QList<Stored>>("stored");
        // These indexes count the panels of LOCAL, not the stored entries: in twoPlants, panel 0
        // is L1 and panel 1 is L2.
        QTest::addColumn<QList<int>>("marked");      // panel indexes marked for deletion
        QTest::addColumn<bool>("scanning");
        QTest::addColumn<QList<int>>("afterFirstTick"); // indexes (at start) of the panels left
        QTest::addColumn<QList<int>>("afterSecondTick");
        QTest::addColumn<QStringList>("storedAfter");
        QTest::addColumn<QStringList>("namesAfter");

        QTest::newRow("one of another plant's neighbours")
            << twoPlants << QList<int>{0} << false << QList<int>{1} << QList<int>{1}
            << QStringList{"127.0.0.5-502-CAL", "127.0.0.7-502-CAL", "127.0.0.8-502-LOCAL"}
            << QStringList{"C1", "C2", "L2"};
        // Both panels are marked at once, yet each tick removes one: L1 goes on the first and L2
        // on the second. The CAL entries stay.
        QTest::newRow("neighbours: one a tick")
            << twoPlants << QList<int>{0, 1} << false << QList<int>{1} << QList<int>{}
            << QStringList{"127.0.0.5-502-CAL", "127.0.0.7-502-CAL"} << QStringList{"C1", "C2"};
        QTest::newRow("during a scan nothing goes")
            << twoPlants << QList<int>{1} << true << QList<int>{0, 1} << QList<int>{0, 1}
            << QStringList{"127.0.0.5-502-CAL", "127.0.0.6-502-LOCAL", "127.0.0.7-502-CAL", "127.0.0.8-502-LOCAL"}
            << QStringList{"C1", "L1", "C2", "L2"};
        // Two LOCAL entries share a key, with a CAL entry between them, so only the names tell
        // them apart. Deleting panel 1 must remove stored entry 2, "second", and not the first
        // entry with that key.
        const QList<Stored> duplicates{{"127.0.0.6-502-LOCAL", "first", "1.2.0", "502"},
                                       {"127.0.0.5-502-CAL", "C1", "1.2.0", "502"},
                                       {"127.0.0.6-502-LOCAL", "second", "1.2.0", "502"}};
        QTest::newRow("second of a duplicate key")
            << duplicates << QList<int>{1} << false << QList<int>{0} << QList<int>{0}
            << QStringList{"127.0.0.6-502-LOCAL", "127.0.0.5-502-CAL"} << QStringList{"first", "C1"};
        QTest::newRow("first of a duplicate key")
            << duplicates << QList<int>{0} << false << QList<int>{1} << QList<int>{1}
            << QStringList{"127.0.0.5-502-CAL", "127.0.0.6-502-LOCAL"} << QStringList{"C1", "second"};
    }
    void deletion()
    {
        QFETCH(QList<Stored>, stored);
        QFETCH(QList<int>, marked);
        QFETCH(bool, scanning);
        QFETCH(QList<int>, afterFirstTick);
        QFETCH(QList<int>, afterSecondTick);
        QFETCH(QStringList, storedAfter);
        QFETCH(QStringList, namesAfter);
        seed(stored);
        Shell s;
        s.choose(QStringLiteral("LOCAL"));
        // Choosing LOCAL has started a scan, and a running scan holds deletion back, so the row
        // sets the state it needs.
        s.a.scanning() = scanning;
        // Copies of the lists as they were at the start. The indexes in the rows refer to these
        // and stay valid while the window's own lists shrink.
        const QVector<InvButton *> panels = s.a.invButtons();
        const QVector<QString> initialNames = s.a.invNames();
        // A QPointer turns null when its object is destroyed, which shows later that the panel
        // itself has gone and not just its place in the list.
        QList<QPointer<InvButton>> watch;
        for (InvButton *b : panels)
            watch << b;
        for (int i : marked)
            panels.at(i)->theInvIsDeleted = true;

        auto left = [&](const QList<int> &indexes) {
            QVector<InvButton *> expected;
            for (int i : indexes)
                expected << panels.at(i);
            return expected;
        };
        s.a.tick();
        QCOMPARE(s.a.invButtons(), left(afterFirstTick));
        s.a.tick();
        QCOMPARE(s.a.invButtons(), left(afterSecondTick));
        // Keys, names and ports run parallel to the panels by index, so a removal has to shorten
        // them together.
        QCOMPARE(s.a.invKeys().size(), afterSecondTick.size());
        QCOMPARE(s.a.invNames().size(), afterSecondTick.size());
        QCOMPARE(s.a.invPorts().size(), afterSecondTick.size());
        QVector<QString> namesLeft;
        for (int i : afterSecondTick)
            namesLeft << initialNames.at(i);
        // Equal lengths would not show that the right entry went; with the duplicate keys only the
        // names do.
        QCOMPARE(s.a.invNames(), namesLeft);

        // The registry is stored as several parallel lists, and an entry must leave each of them
        // or the rest would no longer line up.
        for (int l = 0; l < EquipmentRegistry::ListCount; ++l)
            QCOMPARE(storedList(EquipmentRegistry::List(l)).size(), storedAfter.size());
        QCOMPARE(storedList(EquipmentRegistry::Keys), storedAfter);
        QCOMPARE(storedList(EquipmentRegistry::Names), namesAfter);
        QCOMPARE(s.a.storedKeys(), storedAfter);

        // No event loop runs here, so the deferred deletions are delivered by hand before the
        // pointers are checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Holds in both directions: a removed panel must be destroyed and a remaining one must
        // still exist.
        for (int i = 0; i < panels.size(); ++i)
            QCOMPARE(watch.at(i).isNull(), !afterSecondTick.contains(i));
        // The grid closes the gap.
        for (int i = 0; i < s.a.invButtons().size(); ++i)
            QCOMPARE(cellOf(s.a.grid(), s.a.invButtons().at(i)), QPoint(i % 2, i / 2));
    }

    void deletionOfAnUnstoredPanel()
    {
        seed(twoPlants);
        Shell s;
        s.choose(QStringLiteral("LOCAL"));
        s.a.scanning() = false;
        // This panel has no entry in the registry, so its deletion must find nothing to remove
        // there.
        s.add(QStringLiteral("127.0.0.20"), 502);
        s.a.invButtons().last()->theInvIsDeleted = true;
        s.a.tick();
        QCOMPARE(s.keys(), (QStringList{"127.0.0.6-502-LOCAL", "127.0.0.8-502-LOCAL"}));
        // All four seeded entries are still stored; a deletion by panel index would have taken a
        // wrong one.
        QCOMPARE(storedList(EquipmentRegistry::Keys).size(), twoPlants.size());
    }

    // A panel whose equipment is connected goes without trouble: deleted by
    // the supervision loop, or with the main window at the end.
    void connectedPanelsGo_data()
    {
        QTest::addColumn<bool>("byDeletion");
        QTest::newRow("deleted") << true;
        QTest::newRow("with the main window") << false;
    }
    void connectedPanelsGo()
    {
        QFETCH(bool, byDeletion);
        QTcpServer equipment;
        // The system picks a free port, so the key and the stored port are built from serverPort()
        // afterwards.
        QVERIFY(equipment.listen(QHostAddress(QStringLiteral("127.0.0.60"))));
        const QString key = QStringLiteral("127.0.0.60-%1-LOCAL").arg(equipment.serverPort());
        seed({{key, "Connected", "1.2.0", QString::number(equipment.serverPort())}});
        // Created with new so that the test can destroy the window itself and look at the panel
        // after that.
        auto *s = new Shell;
        s->choose(QStringLiteral("LOCAL"));
        s->a.scanning() = false;
        QCOMPARE(s->keys(), QStringList{key});
        QTRY_VERIFY_WITH_TIMEOUT(equipment.hasPendingConnections(), 5000);
        QPointer<InvButton> panel = s->a.invButtons().first();
        // Both ends are waited for: the server having the connection pending does not mean the
        // panel has handled its connected state yet.
        QTRY_VERIFY_WITH_TIMEOUT(panel->getTheServerIsConnected(), 5000);
        if (byDeletion) {
            panel->theInvIsDeleted = true;
            s->a.tick();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(panel.isNull());
            QVERIFY(storedList(EquipmentRegistry::Keys).isEmpty());
        }
        // In the second row this is what destroys the panel, with its connection still open. In
        // the first the panel is already gone and must not be deleted again.
        delete s;
        QVERIFY(panel.isNull());
    }

    // A wrong Modbus port is mended from the panel: while the equipment
    // cannot be reached its logo opens the parameters dialog with the ports
    // only; Apply stores the port and the panel connects on it.
    void wrongPortMendedFromTheParameters()
    {
        const QHostAddress host(QStringLiteral("127.0.0.61"));
        // Listening and closing again gives a port number that was free a moment ago, for an
        // equipment that cannot be reached.
        QTcpServer closed;
        QVERIFY(closed.listen(host));
        const quint16 wrong = closed.serverPort();
        closed.close();
        QTcpServer equipment;
        QVERIFY(equipment.listen(host));
        // The key still says 502 while the stored port is the wrong one. The panel goes by the
        // port field, as the text in the dialog shows below.
        seed({{"127.0.0.61-502-LOCAL", "Roof", "1.2.0", QString::number(wrong)}});
        Shell s;
        s.choose(QStringLiteral("LOCAL"));
        s.a.scanning() = false;
        InvButton *panel = s.a.invButtons().first();
        // The logo opens the dialog with the ports only while the equipment is unreachable, so the
        // test waits for the panel to show that state before it clicks.
        QTRY_COMPARE_WITH_TIMEOUT(inside(panel).Disconnected_Label()->text(), QStringLiteral("Starting..."), 5000);

        QTest::mouseClick(inside(panel).theIcon(), Qt::LeftButton);
        DialogCommParams *parameters = inside(panel).theDialogCommParams();
        QVERIFY(parameters);
        QVERIFY(parameters->getThePortsOnly());
        auto *modbus = parameters->findChild<QLineEdit *>(QStringLiteral("ModbusPortValue"));
        QCOMPARE(modbus->text(), QString::number(wrong));
        modbus->setText(QString::number(equipment.serverPort()));
        parameters->findChild<QPushButton *>(QStringLiteral("pushButtonApply"))->click();
        // Apply only changes the dialog's and the panel's side; the tick is run before the stored
        // list is read.
        s.a.tick();

        QCOMPARE(storedList(EquipmentRegistry::Ports), QStringList{QString::number(equipment.serverPort())});
        QTRY_VERIFY_WITH_TIMEOUT(equipment.hasPendingConnections(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(panel->getTheServerIsConnected(), 5000);
        // Once the equipment answers, the same dialog object leaves its ports-only state, so it
        // has to outlive Apply.
        QVERIFY(!parameters->getThePortsOnly());
    }

    // An equipment entered by hand, as the supervision loop takes it.
    void manualAdd_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("tvo");
        QTest::addColumn<QString>("newKey"); // empty: nothing added
        QTest::addColumn<QString>("refusal"); // what the dialog says then
        namespace R = ManualAddRefusal;
        QTest::newRow("new address") << "127.0.0.30" << "502" << false << "127.0.0.30-502-LOCAL" << "";
        // Held by CAL while LOCAL is chosen: the address and port are refused across plants, and
        // the message names the plant that has them.
        QTest::newRow("stored for another plant") << "127.0.0.5" << "502" << false << ""
                                                  << R::alreadyHeld("127.0.0.5", 502, "CAL");
        QTest::newRow("stored for this plant") << "127.0.0.6" << "502" << false << ""
                                               << R::alreadyHeld("127.0.0.6", 502, "LOCAL");
        // The port is part of the key, so another port at a known address counts as a new
        // equipment.
        QTest::newRow("same address other port") << "127.0.0.5" << "1502" << false << "127.0.0.5-1502-LOCAL" << "";
        QTest::newRow("TVO unit") << "127.0.0.31" << "502" << true << "127.0.0.31-502-LOCAL" << "";
        QTest::newRow("factory address") << "192.168.1.100" << "502" << false << "" << R::factoryAddress();
    }
    void manualAdd()
    {
        QFETCH(QString, address);
        QFETCH(QString, port);
        QFETCH(bool, tvo);
        QFETCH(QString, newKey);
        QFETCH(QString, refusal);
        seed(twoPlants);
        Shell s;
        s.choose(QStringLiteral("LOCAL"));
        auto *dialog = new DialogAddManually;
        // Puts the dialog where the window keeps its own, so the supervision tick finds it there
        // and later deletes it.
        s.a.dialogAddManually() = dialog;
        dialog->findChild<QLineEdit *>(QStringLiteral("theIp"))->setText(address);
        dialog->findChild<QLineEdit *>(QStringLiteral("thePort"))->setText(port);
        dialog->findChild<QLineEdit *>(QStringLiteral("theFtpPort"))->setText(QStringLiteral("21"));
        dialog->findChild<QLineEdit *>(QStringLiteral("theName"))->setText(QStringLiteral("Hand"));
        dialog->findChild<QCheckBox *>(QStringLiteral("IsTVO"))->setChecked(tvo);
        // Run directly so the test need not wait for it after filling the fields. It comes before
        // the click because click() does nothing on a disabled button.
        QMetaObject::invokeMethod(dialog, "ChkTimeout");
        dialog->findChild<QPushButton *>(QStringLiteral("ButtonAdd"))->click();
        QVERIFY(dialog->getTheSetIsValid());
        s.a.tick();

        // The tick has to clear the flag whether it added or refused the entry; left set, the next
        // tick would take the same entry again.
        QVERIFY(!dialog->getTheSetIsValid());
        QCOMPARE(dialog->getTheRefusal(), refusal);
        // a successful add says so in the dialog
        QCOMPARE(dialog->getTheConfirmation(),
                 newKey.isEmpty() ? QString() : ManualAddRefusal::added(address, port.toInt(), QStringLiteral("LOCAL")));
        QStringList expected{"127.0.0.6-502-LOCAL", "127.0.0.8-502-LOCAL"};
        QStringList expectedStored{"127.0.0.5-502-CAL", "127.0.0.6-502-LOCAL", "127.0.0.7-502-CAL",
                                   "127.0.0.8-502-LOCAL"};
        // A new entry goes to the end of both the panels and the stored lists. After a refusal
        // both stay as they were seeded.
        if (!newKey.isEmpty()) {
            expected << newKey;
            expectedStored << newKey;
        }
        QCOMPARE(s.keys(), expected);
        QCOMPARE(storedList(EquipmentRegistry::Keys), expectedStored);
        // The version list must grow along with the keys, since entries are matched by position.
        QCOMPARE(storedList(EquipmentRegistry::Versions).size(), expectedStored.size());
        QCOMPARE(s.a.tvoPresent(), tvo);
        QCOMPARE(s.a.unconfiguredPresent(), address == QLatin1String("192.168.1.100"));
        if (!newKey.isEmpty()) {
            // An equipment entered by hand has no known version, so "---" is stored in its place.
            QCOMPARE(storedList(EquipmentRegistry::Versions).last(), QStringLiteral("---"));
            QCOMPARE(storedList(EquipmentRegistry::Names).last(), QStringLiteral("Hand"));
            QCOMPARE(inside(s.a.invButtons().last()).theHostAddress(), QHostAddress(QStringLiteral("127.0.0.2")));
        }

        // The dialog's close request: the next tick deletes it.
        QPointer<DialogAddManually> watch(dialog);
        // The dialog only asks to be closed. The pointer is checked right after the tick, without
        // delivering deferred deletions first, so the tick itself must destroy the dialog and
        // clear the window's pointer.
        dialog->findChild<QPushButton *>(QStringLiteral("ButtonCancel"))->click();
        s.a.tick();
        QVERIFY(watch.isNull());
        QVERIFY(!s.a.dialogAddManually());
    }
};

KDC_TEST_MAIN(TestMainDialog)
#include "tst_maindialog.moc"

/*
 * Drives one equipment panel, an InvButton, without equipment behind it, and checks what it shows
 * and which windows it opens. The tests write raw register words and flags into the panel through
 * inside(), which reaches its private members, then call UpdateValues() or a click handler and
 * read back labels, bars, icons and dialog pointers. Each test builds its own panel, so nothing
 * carries over from one to the next. Inputs have to be in place before the refresh, since the
 * widgets change only when it or a handler runs. Windows that close themselves go by deferred
 * delete, so tests that count them flush those deletes first.
 */
#include "testmain.h"

#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <memory>

#include "dialogs/dialogalarms.h"
#include "dialogs/dialogcommparams.h"
#include "dialogs/dialogtvomeasures.h"
#include "dialogs/measures.h"
#include "dialogs/probeschoose.h"
#include "equipment/equipmentsettings.h"
#include "equipment/invbutton.h"
#include "equipment/norvelobject.h"
#include "invbuttonaccess.h"
#include "logs/dialoggraph.h"


namespace {

// A label without a pixmap matches only an empty image name, so a missing icon cannot pass for an
// expected one.
bool shows(const QLabel *label, const QString &image)
{
    // The by-value overload gives a null pixmap when the label has none, so there is no pointer to
    // check.
    const QPixmap shown = label->pixmap(Qt::ReturnByValue);
    if (shown.isNull())
        return image.isEmpty();
    // QPixmap has no equality operator, so both sides are compared as images, pixel by pixel.
    return shown.toImage() == QPixmap(image).toImage();
}

// deleteLater() only posts an event, and a test function does not go back to the event loop while
// it runs. Without this call a closed window would still be counted among the panel's children.
void flushDeletes()
{
    // The null receiver means the events of all objects; the type limits the delivery to deferred
    // deletes, so other posted events stay queued.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Register i of the measures block is word i - 10.
void setMeasure(InvButton &p, int reg, quint16 value)
{
    // Register 24, the first phase, lands in word 14. Registers below 10 do not belong to this
    // block and would index before its start.
    inside(p).MeasuresBlock()[reg - 10] = value;
}

} // namespace

class TestPanelDisplay : public QObject
{
    Q_OBJECT
private slots:
    void refresh_data();
    void refresh();
    void invalidMeasuresKeepTexts();
    void vncAndCommandsFollowStatus();
    void loadAboveFullScale();
    void stringBox_data();
    void stringBox();
    void probeRowsFollowMask();
    void probeButton_data();
    void probeButton();
    void statusMirrorsToParameters();
    void titleColours();
    void linkChangeLeavesChildrenUnpolished();
    void sameProbeButtonIsNotRepolished();
    void enabledButtons();
    void exclusion();
    void deletion();
    void logoPress();
    void measuresWindowLife();
    void measuresWindowVersion_data();
    void measuresWindowVersion();
    void alarmListLife();
    void graphBrowserLife();
    void selfDeletingWindowsLeaveNoDanglingPointer();
    void panelDestroyedWithWindowsOpen();
    void monthlyEnergy();
    void energyFigures();
    void dayCurve();
    void localDayLogPass_data();
    void localDayLogPass();
};

// Power words count tens of watts, while temperature and daily energy count tenths. Load is the
// power over nominal * kvpac / 100, and the bar takes its whole part.
void TestPanelDisplay::refresh_data()
{
    QTest::addColumn<bool>("ixo");
    QTest::addColumn<QList<int>>("phases");
    QTest::addColumn<double>("nominal");
    QTest::addColumn<int>("kvpac");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("temperature");
    QTest::addColumn<qlonglong>("daily");
    QTest::addColumn<QString>("power");
    QTest::addColumn<QString>("energy");
    QTest::addColumn<QString>("load");
    QTest::addColumn<int>("bar");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<bool>("alarm");
    QTest::addColumn<QString>("temperatureText");

    const QString c = QString::fromUtf8(" \u00b0C");
    // Three phases of 100 make 300 * 10 = 3000 W, which is 50% of 6000 W. Temperature 415 reads
    // 41.5 and energy 123 reads 12.3.
    QTest::newRow("inverter, half load, running")
        << false << QList<int>{100, 100, 100} << 6000.0 << 100 << 1 << 415 << 123LL << "3.0 KW" << "12.3 KWh" << "50.0%"
        << 50 << ":/yes.png" << false << "T = 41.5" + c;
    // Full scale is 6000 * 50 / 100 = 3000 W, so the same 3000 W that filled half the bar above
    // now fills it. This kind shows watts, without scaling to KW.
    QTest::newRow("IXO in W, kvpac 50 full bar")
        << true << QList<int>{100, 100, 100} << 6000.0 << 50 << 3 << 0 << 0LL << "3000.0 W" << "0.0 KWh" << "100.0%"
        << 100 << ":/no.png" << true << "T = 0.0" + c;
    // The daily energy of 65536 does not fit in 16 bits: a figure cut to one word would show 0.0
    // instead of 6553.6.
    QTest::newRow("status 5 is an alarm")
        << false << QList<int>{0, 0, 0} << 6000.0 << 100 << 5 << 200 << 65536LL << "0.0 KW" << "6553.6 KWh" << "0.0%"
        << 0 << ":/no.png" << true << "T = 20.0" + c;
    // The phases differ, so that their sum is tested and not three times one of them: 10 + 20 + 30
    // = 60, or 600 W, a tenth of 6000 W.
    QTest::newRow("status 2 waits")
        << false << QList<int>{10, 20, 30} << 6000.0 << 100 << 2 << 200 << 0LL << "0.6 KW" << "0.0 KWh" << "10.0%" << 10
        << ":/wait.png" << false << "T = 20.0" + c;
    // With a nominal power of 0 there is no full scale to divide by: the load shows dashes and the
    // bar 0, while the power itself is still shown.
    QTest::newRow("nominal power not read yet")
        << false << QList<int>{100, 100, 100} << 0.0 << 100 << 0 << 200 << 0LL << "3.0 KW" << "0.0 KWh" << "----" << 0
        << ":/wait.png" << false << "T = 20.0" + c;
    // A kvpac of 0 makes the full scale zero as well, with the same dashes.
    QTest::newRow("kvpac not read yet")
        << false << QList<int>{100, 100, 100} << 6000.0 << 0 << 4 << 200 << 0LL << "3.0 KW" << "0.0 KWh" << "----" << 0
        << ":/wait.png" << false << "T = 20.0" + c;
    // 0xFFFF is 65535, so 655350 W, rounded to 655.4 KW; read as signed it would be -10 W. The
    // load of 65.535% gives 65.5% as text and 65 on the bar.
    QTest::newRow("phase words are unsigned")
        << false << QList<int>{0xFFFF, 0, 0} << 1000000.0 << 100 << 1 << 200 << 0LL << "655.4 KW" << "0.0 KWh"
        << "65.5%" << 65 << ":/yes.png" << false << "T = 20.0" + c;
    // Temperature, unlike the phases, is signed: 0xFFCE is -50, so -5.0 degrees.
    QTest::newRow("temperature below freezing")
        << false << QList<int>{0, 0, 0} << 6000.0 << 100 << 1 << 0xFFCE << 0LL << "0.0 KW" << "0.0 KWh" << "0.0%" << 0
        << ":/yes.png" << false << "T = -5.0" + c;
}

void TestPanelDisplay::refresh()
{
    QFETCH(bool, ixo);
    QFETCH(QList<int>, phases);
    QFETCH(double, nominal);
    QFETCH(int, kvpac);
    QFETCH(int, status);
    QFETCH(int, temperature);
    QFETCH(qlonglong, daily);

    InvButton p;
    inside(p).theInvIsIXO() = ixo;
    // Without this flag the refresh leaves the placeholders in place, as
    // invalidMeasuresKeepTexts() checks.
    inside(p).theMeasuresAreValid() = true;
    for (int i = 0; i < 3; ++i)
        setMeasure(p, 24 + i, quint16(phases[i]));
    // Register 34 holds the status, which chooses the icon and the alarm: in these rows 1 gives
    // yes, 3 and 5 give no with an alarm, and 0, 2 and 4 give wait.
    setMeasure(p, 34, quint16(status));
    setMeasure(p, 10, quint16(temperature));
    inside(p).theNominalPower() = nominal;
    inside(p).theKVPAC() = kvpac;
    inside(p).theDailyEnergy() = daily;
    // One refresh turns all the words above into widgets, so it comes after the last of them is
    // written.
    p.UpdateValues();

    QTEST(inside(p).theInstantPower()->text(), "power");
    QTEST(inside(p).theInstantEnergy()->text(), "energy");
    QTEST(inside(p).theValueOfBar()->text(), "load");
    QTEST(inside(p).thePowerBar()->value(), "bar");
    QFETCH(QString, icon);
    QVERIFY(shows(inside(p).Stamp(), icon));
    QTEST(p.theInvIsInAlarm(), "alarm");
    QTEST(inside(p).InvTemp()->text(), "temperatureText");
    // The panel is never shown, so isVisible() would be false for its children in any case;
    // isHidden() tells whether the child itself was hidden.
    QVERIFY(!inside(p).InvTemp()->isHidden());
    QVERIFY(!inside(p).Stamp()->isHidden());
    // The stored power stays in watts whatever unit the label uses, and is kept even where the
    // load could not be worked out.
    QCOMPARE(inside(p).theLastPower(), (phases[0] + phases[1] + phases[2]) * 10.0);
}

// The words hold a running power and status 3, which would raise an alarm if they were read. As
// the measures are not marked valid, the refresh must use none of them.
void TestPanelDisplay::invalidMeasuresKeepTexts()
{
    InvButton p;
    setMeasure(p, 24, 100);
    setMeasure(p, 34, 3);
    inside(p).theNominalPower() = 6000;
    inside(p).theKVPAC() = 100;
    p.UpdateValues();
    QCOMPARE(inside(p).theInstantPower()->text(), QStringLiteral("P = ----"));
    QCOMPARE(inside(p).theInstantEnergy()->text(), QStringLiteral("E = ----"));
    QCOMPARE(inside(p).theValueOfBar()->text(), QStringLiteral("0.0%"));
    QVERIFY(inside(p).InvTemp()->isHidden());
    QVERIFY(inside(p).Stamp()->isHidden());
    QVERIFY(!p.theInvIsInAlarm());
    QCOMPARE(inside(p).theLastPower(), 0.0);
}

// The dialog has to exist before the refresh, because the refresh passes the command state on to
// it. The three passes differ in the status bit, the VNC flag and the register map.
void TestPanelDisplay::vncAndCommandsFollowStatus()
{
    InvButton p;
    inside(p).theMeasuresAreValid() = true;
    inside(p).theInverterHasOldModbus() = false;
    inside(p).theVncIsConnected() = true;
    // Bit 0x0040 of status word 2 tells that the equipment takes commands; the second pass clears
    // it and the commands go.
    inside(p).StatusBlock()[2] = 0x0040;
    // Opens the parameters dialog that the checks below read.
    p.InvClicked();
    QVERIFY(inside(p).theDialogCommParams());
    p.UpdateValues();
    QVERIFY(!inside(p).theVnc()->isHidden());
    QVERIFY(!inside(p).theVnc()->toolTip().isEmpty());
    QVERIFY(inside(p).theInvGetsCommands());
    QVERIFY(!inside(p).theDialogCommParams()->getTheEthCommandsDisabled());
    QVERIFY(inside(p).ButtonUpdate()->isEnabled());

    inside(p).theVncIsConnected() = false;
    inside(p).StatusBlock()[2] = 0;
    p.UpdateValues();
    QVERIFY(inside(p).theVnc()->isHidden());
    // The tooltip goes along with the icon, so no text of the old connection is left behind.
    QVERIFY(inside(p).theVnc()->toolTip().isEmpty());
    QVERIFY(!inside(p).theInvGetsCommands());
    QVERIFY(inside(p).theDialogCommParams()->getTheEthCommandsDisabled());

    // Old register map outside the IXO line: no update, no commands.
    inside(p).theInverterHasOldModbus() = true;
    // The bit is set again, so that the old register map alone can be what disables the commands.
    inside(p).StatusBlock()[2] = 0x0040;
    p.UpdateValues();
    QVERIFY(!inside(p).ButtonUpdate()->isEnabled());
    QVERIFY(inside(p).theDialogCommParams()->getTheEthCommandsDisabled());
}

// The text may go beyond 100% but the bar may not: QProgressBar ignores a value outside its range
// and keeps the one it had.
void TestPanelDisplay::loadAboveFullScale()
{
    InvButton p;
    inside(p).theMeasuresAreValid() = true;
    inside(p).theNominalPower() = 6000;
    inside(p).theKVPAC() = 100;
    setMeasure(p, 24, 200);
    p.UpdateValues();
    // 200 * 10 = 2000 W of 6000 W is 33.3%, which gives the bar a value to keep.
    QCOMPARE(inside(p).thePowerBar()->value(), 33);
    setMeasure(p, 24, 675);
    p.UpdateValues();
    QCOMPARE(inside(p).theValueOfBar()->text(), QStringLiteral("112.5%"));
    // 6750 W of 6000 W is 112.5%. The bar refuses 112, so it still shows the 33 of the refresh
    // before, neither 100 nor 0.
    QCOMPARE(inside(p).thePowerBar()->value(), 33);
}

// Currents are in tenths of an ampere and the bar takes half the word without its remainder, so it
// is full at 20 A: 123 gives 12.3A and 61, and 7 gives 0.7A and 3.
void TestPanelDisplay::stringBox_data()
{
    QTest::addColumn<QList<int>>("currents");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QList<int>>("bars");
    QTest::newRow("eight strings") << QList<int>{123, 0, 1, 99, 100, 150, 200, 7}
                                   << QStringList{"12.3A", "0.0A", "0.1A", "9.9A", "10.0A", "15.0A", "20.0A", "0.7A"}
                                   << QList<int>{61, 0, 0, 49, 50, 75, 100, 3};
    // 300 / 2 = 150 is out of the bar's range and is ignored. The panel is new, so the bar stays
    // at 0 while the label shows the true current.
    QTest::newRow("above the bar's range") << QList<int>{65535, 300, 0, 0, 0, 0, 0, 0}
                                           << QStringList{"6553.5A", "30.0A", "0.0A", "0.0A", "0.0A", "0.0A", "0.0A", "0.0A"}
                                           << QList<int>{0, 0, 0, 0, 0, 0, 0, 0};
}

void TestPanelDisplay::stringBox()
{
    QFETCH(QList<int>, currents);
    QFETCH(QStringList, labels);
    QFETCH(QList<int>, bars);
    InvButton p;
    // A string box refreshes from its own block of currents and not from the measures, so the kind
    // is set before UpdateValues() runs.
    p.setIsStringBox(true);
    p.Palesati();
    for (int i = 0; i < 8; ++i)
        inside(p).SbCurrentsBlock()[i] = quint16(currents[i]);
    p.UpdateValues();
    for (int i = 0; i < 8; ++i) {
        QCOMPARE(inside(p).theSBLabel()[i]->text(), labels[i]);
        QCOMPARE(inside(p).theSBBar()[i]->value(), bars[i]);
    }
    // Nothing of the inverter display is touched.
    QCOMPARE(inside(p).theInstantPower()->text(), QStringLiteral("P = ----"));
}

// Bit n of the mask tells that probe n is fitted; the dialog's rows count from one, so probe 0 is
// row 1. Values are signed tenths shown with two decimals: 8125 gives 812.50.
void TestPanelDisplay::probeRowsFollowMask()
{
    InvButton p;
    // Bits 0 and 2 are set, so rows 1 and 3 are filled and row 2 is not.
    inside(p).theProbeMask() = 0x5;
    qstrcpy(inside(p).theProbeNames()[0], "Irradiance");
    qstrcpy(inside(p).theProbeUnits()[0], "W/m2");
    qstrcpy(inside(p).theProbeNames()[2], "Panel T");
    qstrcpy(inside(p).theProbeUnits()[2], "C");
    // Probe 1 gets a name here and a value in register 45 although its mask bit is clear, so only
    // the mask can keep them out of row 2.
    qstrcpy(inside(p).theProbeNames()[1], "Wind");
    setMeasure(p, 44, 8125);
    setMeasure(p, 45, 11);
    // The cast stores -25 as its 16-bit pattern, which the dialog has to read back as signed to
    // show -2.50.
    setMeasure(p, 46, quint16(-25));
    inside(p).ProbesClicked();
    QVERIFY(inside(p).theProbesChoose());
    // Labels are found by object name. findChild() gives null for an unknown name and the call on
    // it would crash, so renaming a label in the dialog means renaming it here.
    auto text = [&](const char *name) { return inside(p).theProbesChoose()->findChild<QLabel *>(name)->text(); };
    QCOMPARE(text("Mea_1"), QStringLiteral("812.50  W/m2"));
    QCOMPARE(text("LabMea_1"), QStringLiteral("Irradiance"));
    QCOMPARE(text("Mea_3"), QStringLiteral("-2.50  C"));
    QCOMPARE(text("LabMea_3"), QStringLiteral("Panel T"));
    QVERIFY(!text("LabMea_2").contains("Wind"));
    QVERIFY(!text("Mea_2").contains("1.10"));
    // A second click reuses the dialog.
    ProbesChoose *first = inside(p).theProbesChoose();
    inside(p).ProbesClicked();
    // Comparing pointers shows that the very same dialog is kept; the count below shows that no
    // second one was made beside it.
    QCOMPARE(inside(p).theProbesChoose().data(), first);
    QCOMPARE(p.findChildren<ProbesChoose *>().size(), 1);
}

// The word in the image name tells how many of the low four mask bits are set, and the digit which
// of those probes is chosen.
void TestPanelDisplay::probeButton_data()
{
    QTest::addColumn<int>("mask");
    QTest::addColumn<bool>("ixoOld");
    QTest::addColumn<int>("chosen");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("normal");
    QTest::newRow("no probes") << 0 << false << 0 << false << "";
    QTest::newRow("one probe") << 0x1 << false << 0 << true << ":/Uno0.png";
    // Mask 0x6 has probes 1 and 2. Probe 2 is the second of them, so the digit is 1: its place
    // among the fitted probes and not its own number.
    QTest::newRow("two probes, one chosen") << 0x6 << false << 2 << true << ":/Due1.png";
    QTest::newRow("four probes") << 0xF << false << 0 << true << ":/Quattro0.png";
    // Of 0xF8 only bit 3 lies in the low four, so this counts as one probe and not five.
    QTest::newRow("high mask bits ignored") << 0xF8 << false << 0 << true << ":/Uno0.png";
    // The images are still set while the button is hidden, so the style sheet is checked in this
    // case too.
    QTest::newRow("IXO with old register map") << 0x3 << true << 0 << false << ":/Due0.png";
}

void TestPanelDisplay::probeButton()
{
    QFETCH(int, mask);
    QFETCH(bool, ixoOld);
    QFETCH(int, chosen);
    QFETCH(bool, shown);
    QFETCH(QString, normal);
    InvButton p;
    inside(p).theProbeMask() = quint16(mask);
    inside(p).theInvIsIXO() = ixoOld;
    inside(p).theInverterHasOldModbus() = ixoOld;
    p.setTheChosenProbe(chosen);
    // The setter raises this flag itself, without a refresh.
    QVERIFY(p.getTheObjectWantsToChangeChosenProbe());
    QCOMPARE(p.getTheChosenProbe(), chosen);
    QCOMPARE(!inside(p).ButtonProbes()->isHidden(), shown);
    if (!normal.isEmpty())
        QVERIFY2(inside(p).ButtonProbes()->styleSheet().contains("url(\"" + normal + "\")"),
                 qPrintable(inside(p).ButtonProbes()->styleSheet()));
}

// Before the dialog exists the text goes to the panel's label alone; once it is open both get it,
// so setting a status must work with and without the dialog.
void TestPanelDisplay::statusMirrorsToParameters()
{
    InvButton p;
    p.setTheStatus(QStringLiteral("Ready."));
    QCOMPARE(inside(p).Disconnected_Label()->text(), QStringLiteral("Ready."));
    p.InvClicked();
    p.setTheStatus(QStringLiteral("TIMEOUT"));
    QCOMPARE(inside(p).Disconnected_Label()->text(), QStringLiteral("TIMEOUT"));
    QCOMPARE(inside(p).theDialogCommParams()->findChild<QLabel *>("Status")->text(), QStringLiteral("TIMEOUT"));
}

namespace {

// Pixels of the panel's title text (the middle of its top row, away from
// the small buttons at its right) drawn blue, or grey.
enum class Ink { Blue, Grey };
int titlePixels(InvButton &p, Ink ink)
{
    // grab() draws the widget without a window on the screen. The strip covers x from 60 to 259 in
    // the top 20 rows.
    const QImage title = p.grab(QRect(60, 0, 200, 20)).toImage();
    int n = 0;
    for (int y = 0; y < title.height(); ++y)
        for (int x = 0; x < title.width(); ++x) {
            const QColor c = title.pixelColor(x, y);
            const bool blue = c.blue() > c.red() + 100 && c.blue() > c.green() + 100;
            // The limit on red keeps out the background: rgb(243, 243, 243) has equal channels too
            // and would otherwise be counted as grey ink.
            const bool grey = qAbs(c.red() - c.green()) < 8 && qAbs(c.green() - c.blue()) < 8 && c.red() < 150;
            // The chosen test is a bool and adds 1 or 0 to the count.
            n += ink == Ink::Blue ? blue : grey;
        }
    return n;
}

// Counts the style changes a widget is told of.
class StyleChanges : public QObject
{
public:
    int count = 0;
    // Returns false so that the event still reaches the widget; the filter only counts and changes
    // nothing.
    bool eventFilter(QObject *, QEvent *e) override
    {
        count += e->type() == QEvent::StyleChange;
        return false;
    }
};

} // namespace

void TestPanelDisplay::titleColours()
{
    InvButton p;
    // Wide letters put ink all along the strip. The checks ask for more than 20 pixels and not an
    // exact number, since glyph shapes depend on the font.
    p.setTitle(QStringLiteral("WWWWWWWWWWWW"));
    QVERIFY(p.styleSheet().contains("background-color: rgb(243, 243, 243)"));
    QVERIFY(titlePixels(p, Ink::Blue) > 20);
    // No pixel of the other colour may remain, so the title is redrawn whole and not partly.
    QCOMPARE(titlePixels(p, Ink::Grey), 0);
    p.TitleGray();
    QVERIFY(titlePixels(p, Ink::Grey) > 20);
    QCOMPARE(titlePixels(p, Ink::Blue), 0);
    p.TitleBlue();
    QVERIFY(titlePixels(p, Ink::Blue) > 20);
    QCOMPARE(titlePixels(p, Ink::Grey), 0);
}

void TestPanelDisplay::linkChangeLeavesChildrenUnpolished()
{
    // A change of title colour repolishes the panel alone: polishing every
    // child anew at each link change left some of each pass in Qt's
    // style-sheet caches, a growth without end on a plant whose links come
    // and go.
    InvButton p;
    p.ensurePolished();
    auto *child = p.findChild<QLabel *>();
    QVERIFY(child);
    // The first polish is done before the filter goes in, so that it cannot be mistaken for one
    // caused by a title change.
    child->ensurePolished();
    StyleChanges changes;
    child->installEventFilter(&changes);
    // Six colour changes in all; a single style change reaching the child fails the test.
    for (int i = 0; i < 3; ++i) {
        p.TitleGray();
        p.TitleBlue();
    }
    QCOMPARE(changes.count, 0);
}

void TestPanelDisplay::sameProbeButtonIsNotRepolished()
{
    // The probes button's images are set again at every type-block read:
    // only a change of them polishes the button again.
    InvButton p;
    inside(p).theProbeMask() = 0x0003;
    // Sets the images for the first time, before counting starts, so the repeats below bring
    // nothing new.
    p.setTheChosenProbe(1);
    auto *button = inside(p).ButtonProbes();
    button->ensurePolished();
    StyleChanges changes;
    button->installEventFilter(&changes);
    for (int i = 0; i < 3; ++i)
        p.setTheChosenProbe(1);
    QCOMPARE(changes.count, 0);
    // Another probe means another image. This also proves that the filter sees real changes and
    // that the zero above is not empty.
    p.setTheChosenProbe(0);
    QVERIFY(changes.count > 0);
}

// One call switches all the buttons that need a working link, together with the power bar.
void TestPanelDisplay::enabledButtons()
{
    InvButton p;
    InvButtonTestAccess in = inside(p);
    const QVector<QWidget *> actions{in.ButtonProbes(), in.ButtonMeasures(), in.theButtonAlarms(), in.theGraphsButton(),
                                     in.thePowerBar()};
    p.SetEnabledButtons(true);
    // A value other than 0 is set first; otherwise the reset to 0 on disabling could not be seen.
    in.thePowerBar()->setValue(40);
    for (QWidget *w : actions)
        QVERIFY(w->isEnabled());
    p.SetEnabledButtons(false);
    QVERIFY(!p.getTheEnabledButtonsFlag());
    QCOMPARE(in.thePowerBar()->value(), 0);
    for (QWidget *w : actions)
        QVERIFY(!w->isEnabled());
    // The exclude button stays enabled, as it is the way to exclude or include equipment that does
    // not answer.
    QVERIFY(inside(p).ButtonExclude()->isEnabled());
}

// ExcludeButton() is a toggle: the first call excludes, the second includes again. Its own text,
// the enabled buttons and the stored setting change together.
void TestPanelDisplay::exclusion()
{
    InvButton p;
    // Loopback, nothing listens there: the link only fails.
    p.SetInvInfo(QStringLiteral("127.0.0.1"), QStringLiteral("Roof"), QStringLiteral("NO_DNS_NAME"),
                 QStringLiteral("1.3.3"), 1, 21, QStringLiteral("LOCAL"));
    // The file name is kept so that the value can be read through a second QSettings. Objects on
    // the same file in one process share their data, so the change is seen without a sync.
    const QString file = inside(p).theSettings()->fileName();
    inside(p).ExcludeButton();
    // The button names the action it offers next, not the present state: R to include, E to
    // exclude.
    QCOMPARE(inside(p).ButtonExclude()->text(), QStringLiteral("R"));
    QCOMPARE(inside(p).ButtonExclude()->toolTip(), QStringLiteral("Include"));
    QVERIFY(!p.getTheEnabledButtonsFlag());
    QCOMPARE(QSettings(file, QSettings::IniFormat).value("inv/IsExcluded").toBool(), true);
    // Exclusion must also leave the panel without a connection.
    QVERIFY(!p.getTheServerIsConnected());

    // Excluded: neither the logo nor the measures button opens anything.
    p.InvClicked();
    inside(p).MeasuresClicked();
    QVERIFY(!inside(p).theDialogCommParams());
    QVERIFY(!inside(p).theMeasures());

    inside(p).ExcludeButton();
    QCOMPARE(inside(p).ButtonExclude()->text(), QStringLiteral("E"));
    QCOMPARE(inside(p).ButtonExclude()->toolTip(), QStringLiteral("Exclude"));
    QVERIFY(p.getTheEnabledButtonsFlag());
    QCOMPARE(QSettings(file, QSettings::IniFormat).value("inv/IsExcluded").toBool(), false);
}

// Deleting marks the panel and empties it behind a waiting label; the object itself lives on.
// Later calls must therefore not bring back what was hidden.
void TestPanelDisplay::deletion()
{
    InvButton p;
    p.SetDeletable(true);
    QVERIFY(!inside(p).ButtonCancel()->isHidden());
    inside(p).DeleteButton();
    QVERIFY(p.theInvIsDeleted);
    QVERIFY(inside(p).theWaitLabel());
    QCOMPARE(inside(p).theWaitLabel()->text(), QStringLiteral("Wait..."));
    QCOMPARE(inside(p).theWaitLabel()->font().family(), QStringLiteral("MicraC"));
    QCOMPARE(inside(p).theWaitLabel()->font().pixelSize(), 48);
    QCOMPARE(inside(p).theWaitLabel()->geometry(), QRect(50, 10, 280, 150));
    InvButtonTestAccess in = inside(p);
    // The list type is written out because the pointers are of different widget classes, from
    // which no common type would be deduced.
    for (QWidget *w : std::initializer_list<QWidget *>{in.ButtonCancel(), in.theIcon(), in.line(), in.theInstantPower(),
                                                        in.thePowerBar(), in.Disconnected_Label(), in.ButtonUpdate()})
        QVERIFY(w->isHidden());
    QVERIFY(!inside(p).ButtonExclude()->isEnabled());
    // On a deleted panel this must not show the cancel button again, or it could be deleted twice.
    p.SetDeletable(true);
    QVERIFY(inside(p).ButtonCancel()->isHidden());
    // The refresh leaves the emptied panel alone.
    inside(p).theMeasuresAreValid() = true;
    p.UpdateValues();
    QVERIFY(inside(p).ButtonUpdate()->isHidden());
    QVERIFY(inside(p).InvTemp()->isHidden());
}

// The logo is judged by three things: whether the link is up, whether the buttons are enabled and
// whether the equipment is excluded. The test goes through the refusals first, then follows one
// dialog while the link comes and goes.
void TestPanelDisplay::logoPress()
{
    InvButton p;
    // The spy shows whether the logo takes the press at all; a refused press must not even emit
    // the signal.
    QSignalSpy clicked(inside(p).theIcon(), &NorvelObject::clicked);
    // Connected with the buttons disabled (a log synchronisation runs), or
    // excluded: the logo opens nothing.
    inside(p).theServerIsConnected() = true;
    p.SetEnabledButtons(false);
    QTest::mouseClick(inside(p).theIcon(), Qt::LeftButton);
    QCOMPARE(clicked.count(), 0);
    QVERIFY(!inside(p).theDialogCommParams());
    // Not connected would by itself open the dialog, as seen below, so here only the exclusion can
    // refuse the press.
    inside(p).theServerIsConnected() = false;
    inside(p).theInvIsExcluded() = true;
    QTest::mouseClick(inside(p).theIcon(), Qt::LeftButton);
    QCOMPARE(clicked.count(), 0);
    QVERIFY(!inside(p).theDialogCommParams());
    inside(p).theInvIsExcluded() = false;

    // The equipment cannot be reached: the dialog opens with its ports only,
    // so that a wrong port can be mended.
    QTest::mouseClick(inside(p).theIcon(), Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
    QVERIFY(inside(p).theDialogCommParams());
    QVERIFY(inside(p).theDialogCommParams()->getThePortsOnly());
    QVERIFY(inside(p).theDialogCommParams()->findChild<QWidget *>("ModbusPortValue")->isEnabled());
    QVERIFY(!inside(p).theDialogCommParams()->findChild<QWidget *>("SyncFtpButton")->isEnabled());

    // The link comes up: the whole dialog, the same one.
    DialogCommParams *first = inside(p).theDialogCommParams();
    inside(p).theServerIsConnected() = true;
    // This call takes the open dialog out of its ports-only form, before any click; the connected
    // flag has to be set first.
    p.SetEnabledButtons(true);
    QVERIFY(!first->getThePortsOnly());
    QTest::mouseClick(inside(p).theIcon(), Qt::LeftButton);
    QCOMPARE(clicked.count(), 2);
    QCOMPARE(inside(p).theDialogCommParams().data(), first);
    QVERIFY(!first->getThePortsOnly());
    QCOMPARE(p.findChildren<DialogCommParams *>().size(), 1);

    // and goes again: ports only once more
    inside(p).SetTheInvAsUnreachable();
    // The open dialog is narrowed at once, without being closed or clicked again.
    QVERIFY(first->getThePortsOnly());
}

// Closing takes two steps: the panel forgets the window at once, while the window itself is
// destroyed at the next deferred delete.
void TestPanelDisplay::measuresWindowLife()
{
    InvButton p;
    inside(p).MeasuresClicked();
    inside(p).MeasuresClicked();
    QCOMPARE(p.findChildren<Measures *>().size(), 1);
    QVERIFY(inside(p).theMeasures());
    QVERIFY(inside(p).theMeasures()->isVisible());

    // Set by hand, so that the reset on closing can be seen.
    inside(p).theIdentsSent() = true;
    inside(p).theMeasures()->close();
    QVERIFY(!inside(p).theMeasures());
    QVERIFY(!inside(p).theIdentsSent());
    flushDeletes();
    QCOMPARE(p.findChildren<Measures *>().size(), 0);

    // After a close the next click must build a new window instead of relying on the old one.
    inside(p).MeasuresClicked();
    QVERIFY(inside(p).theMeasures());
    QCOMPARE(p.findChildren<Measures *>().size(), 1);
}

// The type code is 7 in every row, yet it is passed on only for 1.3.3; the two older versions give
// type 1. The new values start at 1.2.3, so 122 and 123 stand on either side of that limit.
void TestPanelDisplay::measuresWindowVersion_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("newValues");
    QTest::newRow("1.2.2") << 122 << 1 << false;
    QTest::newRow("1.2.3") << 123 << 1 << true;
    QTest::newRow("1.3.3") << 133 << 7 << true;
}

void TestPanelDisplay::measuresWindowVersion()
{
    QFETCH(int, version);
    InvButton p;
    // The version is stored as one number made of its three digits, 1.2.3 as 123.
    inside(p).theGates().store(quint16(version));
    // The panel keeps its own copy of this flag, so it has to be set after the gates have taken
    // the version.
    inside(p).theInverterHasOldModbus() = inside(p).theGates().oldModbus;
    inside(p).theInvTypeCode() = 7;
    inside(p).theNominalPower() = 250000;
    inside(p).theInvName() = QStringLiteral("Roof");
    inside(p).MeasuresClicked();
    QTEST(int(inside(p).theMeasures()->getTheInvType()), "type");
    QTEST(inside(p).theMeasures()->getTheShowNewValues(), "newValues");
    QCOMPARE(inside(p).theMeasures()->getTheNominalPower(), 250000.0);
}

void TestPanelDisplay::alarmListLife()
{
    InvButton p;
    inside(p).theInvAddress() = QStringLiteral("127.0.0.1");
    inside(p).theInvName() = QStringLiteral("Roof");
    inside(p).AlarmsButton();
    inside(p).AlarmsButton();
    QCOMPARE(p.findChildren<DialogAlarms *>().size(), 1);
    QCOMPARE(inside(p).theDialogAlarms()->findChild<QLabel *>("AlarmsTitle")->text(),
             QStringLiteral("127.0.0.1 - Roof"));
    // The slot is called by name, which needs no access to it; invokeMethod() gives false if the
    // name no longer exists, so a renamed slot fails here.
    QVERIFY(QMetaObject::invokeMethod(inside(p).theDialogAlarms(), "on_pushButtonClose_clicked"));
    // The pointer is null before the delete is flushed, so the panel cannot use a window that is
    // about to go.
    QVERIFY(!inside(p).theDialogAlarms());
    flushDeletes();
    QCOMPARE(p.findChildren<DialogAlarms *>().size(), 0);
    inside(p).AlarmsButton();
    QVERIFY(inside(p).theDialogAlarms());
}

void TestPanelDisplay::graphBrowserLife()
{
    InvButton p;
    inside(p).theInvAddress() = QStringLiteral("127.0.0.1");
    inside(p).thePort() = 1502;
    inside(p).thePlant() = QStringLiteral("LOCAL");
    inside(p).theInvName() = QStringLiteral("Roof");
    inside(p).theTimeoutCounter() = 10;   // not answering
    inside(p).theLastSync() = QStringLiteral("2016-03-01");
    inside(p).GraphsButton();
    inside(p).GraphsButton();
    QCOMPARE(p.findChildren<DialogGraph *>().size(), 1);
    // A plain pointer, good only until flushDeletes() below; the calls in between may use it
    // because the window is merely reused.
    DialogGraph *g = inside(p).theDialogGraph();
    QCOMPARE(g->getTheIp(), QStringLiteral("127.0.0.1"));
    QCOMPARE(g->getThePort(), 1502);
    QCOMPARE(g->getThePlant(), QStringLiteral("LOCAL"));
    QCOMPARE(g->getTheInvName(), QStringLiteral("Roof"));
    QVERIFY(!g->getTheInvIsConnected());
    // Not answering: the browser does not take the date (no catch-up).
    QCOMPARE(g->getTheLastSync(), QString());
    // The handler ran twice, so a name appended at each click would appear twice here.
    QCOMPARE(g->findChild<QLabel *>("InstantPower_Label")->text().count("Roof"), 1);
    // Renamed while the browser is open: the next click shows the new name.
    inside(p).theInvName() = QStringLiteral("Carport");
    inside(p).GraphsButton();
    QCOMPARE(g->findChild<QLabel *>("InstantPower_Label")->text(), QStringLiteral("Inverter Graph Browser - Carport"));
    QVERIFY(QMetaObject::invokeMethod(g, "on_pushButtonClose_clicked"));
    QVERIFY(!inside(p).theDialogGraph());
    flushDeletes();
    QCOMPARE(p.findChildren<DialogGraph *>().size(), 0);
}

void TestPanelDisplay::selfDeletingWindowsLeaveNoDanglingPointer()
{
    // Windows that go without telling the panel (deleted from their own
    // slot, or destroyed by a deferred delete) are forgotten all the same.
    InvButton p;
    inside(p).AlarmsButton();
    inside(p).MeasuresClicked();
    inside(p).TVOMeasuresClicked();
    p.InvClicked();
    // These two go by deferred delete without their close handlers, so only the pointer's own
    // tracking of the object can clear it.
    inside(p).theDialogAlarms()->deleteLater();
    inside(p).theDialogTVOMeasures()->deleteLater();
    // A direct delete takes effect at once, so the pointer is checked before any flush.
    delete inside(p).theDialogCommParams().data();
    QVERIFY(!inside(p).theDialogCommParams());
    flushDeletes();
    QVERIFY(!inside(p).theDialogAlarms());
    QVERIFY(!inside(p).theDialogTVOMeasures());
    // A window closed and clicked open again before the closed one is
    // destroyed: the newer window is kept.
    inside(p).theMeasures()->close();
    QVERIFY(!inside(p).theMeasures());
    inside(p).MeasuresClicked();
    Measures *newer = inside(p).theMeasures();
    QVERIFY(newer);
    // The old window is destroyed only now, when the panel already points to the new one. A
    // handler that cleared the pointer without comparing the two would lose the new window.
    flushDeletes();
    QCOMPARE(inside(p).theMeasures().data(), newer);
    QCOMPARE(p.findChildren<Measures *>().size(), 1);
    // A forgotten window must also open again, and only once.
    inside(p).TVOMeasuresClicked();
    QCOMPARE(p.findChildren<DialogTVOMeasures *>().size(), 1);
}

void TestPanelDisplay::panelDestroyedWithWindowsOpen()
{
    // Held by pointer so that the panel can be destroyed in the middle of the test, with its
    // windows still open.
    auto p = std::make_unique<InvButton>();
    inside(*p).MeasuresClicked();
    inside(*p).AlarmsButton();
    inside(*p).ProbesClicked();
    inside(*p).TVOMeasuresClicked();
    inside(*p).GraphsButton();
    p->InvClicked();
    // These pointers belong to the test and outlive the panel; they turn null when the windows are
    // destroyed.
    QPointer<Measures> measures = inside(p).theMeasures().data();
    QPointer<DialogCommParams> params = inside(p).theDialogCommParams().data();
    p.reset();
    QVERIFY(!measures);
    QVERIFY(!params);
    // Delivers any deferred delete left over from the teardown, so that a fault there would show
    // inside this test.
    flushDeletes();
}

// The figures of a year are summed by month once and kept with the year they belong to; -1 stands
// for no year read. The test rewrites the file behind the panel to tell a kept figure from a fresh
// one.
void TestPanelDisplay::monthlyEnergy()
{
    QTemporaryDir dir;
    InvButton p;
    inside(p).theInvFolder() = dir.path();
    auto writeTotals = [&](const QByteArray &text) {
        QFile f(dir.filePath("TOTALS_2016.log"));
        // A failed check here leaves only the lambda, not the test. The file is closed when the
        // lambda ends, so its whole text is on disk before the panel reads it.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    };
    // The two March lines add up to 12.5 + 7.5 = 20. The line of month 13 must neither be counted
    // nor stop the reading.
    writeTotals("2016-03-15;12.5\n2016-03-16;7.5\n2016-13-01;9\n");

    // An impossible month is refused before any file is read, which is why the kept year is still
    // -1 afterwards.
    QCOMPARE(p.getMonthlyEnergy(2016, 13), 0.0);
    QCOMPARE(inside(p).theMonthlyEnergyYear(), -1);
    QCOMPARE(p.getMonthlyEnergy(2016, 0), 0.0);
    QCOMPARE(p.getMonthlyEnergy(2016, 3), 20.0);
    QCOMPARE(p.getMonthlyEnergy(2016, 4), 0.0);
    QCOMPARE(inside(p).theMonthlyEnergyYear(), 2016);

    // Cached: the file is read once per year...
    writeTotals("2016-03-15;1\n");
    // The file now says 1, so 20 can only come from the kept figures.
    QCOMPARE(p.getMonthlyEnergy(2016, 3), 20.0);
    // ...until a download of the totals sets the year back to none.
    inside(p).theMonthlyEnergyYear() = -1;
    QCOMPARE(p.getMonthlyEnergy(2016, 3), 1.0);

    // A year without file gives zeros, and is not read again.
    QCOMPARE(p.getMonthlyEnergy(2017, 3), 0.0);
    QFile f(dir.filePath("TOTALS_2017.log"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("2017-03-01;5\n");
    // Closed before the question, so that the line is on disk and the zero cannot come from
    // unwritten data.
    f.close();
    QCOMPARE(p.getMonthlyEnergy(2017, 3), 0.0);
}

// Total energy is one 32-bit number in tenths, with its high word in register 30 and its low word
// in 31.
void TestPanelDisplay::energyFigures()
{
    InvButton p;
    setMeasure(p, 30, 0);
    setMeasure(p, 31, 12345);
    QCOMPARE(p.getTheTotalEnergy(), 1234.5);
    // The getter also stores its result in the panel, so the field follows each call.
    QCOMPARE(inside(p).theTotalEnergy(), 1234.5);
    setMeasure(p, 30, 0xFFFF);
    setMeasure(p, 31, 0xFFFF);
    // The number is signed: all bits set is -1, so -0.1 and not about 429 million.
    QCOMPARE(p.getTheTotalEnergy(), -0.1);

    inside(p).theLastPower() = 3000;
    // A power left from before the connection does not count for the plant; it does once measures
    // have come since the connection.
    QCOMPARE(p.InstantPowerForPlant(), 0.0);
    inside(p).theMeasuresSinceConnect() = true;
    QCOMPARE(p.InstantPowerForPlant(), 3000.0);
}

// The curve is built from the day block only when the fresh flag is set, and building it clears
// the flag. Either a getter or the refresh may be first to do so.
void TestPanelDisplay::dayCurve()
{
    InvButton p;
    QVERIFY(p.getTheMiniPlotDataX().isEmpty());
    QVERIFY(p.getTheMiniPlotDataY().isEmpty());
    QVERIFY(p.getTheMiniPlotDataYExtra().isEmpty());

    // A fresh day-power block while the panel is neither connected nor
    // refreshed: the getters hand out the new curve at once.
    inside(p).DayPowBlock()[0] = 25;
    inside(p).DayPowBlock()[203] = 0xFFFF;
    inside(p).theDayPowerIsFresh() = true;
    const QVector<double> y = p.getTheMiniPlotDataY();
    const QVector<double> x = p.getTheMiniPlotDataX();
    QVERIFY(!inside(p).theDayPowerIsFresh());
    QCOMPARE(y.size(), 204);
    QCOMPARE(x.size(), 204);
    QCOMPARE(y[0], 2.5);
    QCOMPARE(y[203], 6553.5);
    QCOMPARE(x[0], 5.0);
    // Both ends belong to the axis: the last of the 204 points lies at 22.0 itself, not one step
    // before it.
    QCOMPARE(x[203], 22.0);

    // The panel refresh rebuilds it as well, once per block.
    inside(p).DayPowBlock()[0] = 40;
    inside(p).theDayPowerIsFresh() = true;
    inside(p).theMeasuresAreValid() = true;
    p.UpdateValues();
    // Checked before the getter is called, because the getter would rebuild the curve as well and
    // hide a refresh that did not.
    QVERIFY(!inside(p).theDayPowerIsFresh());
    QCOMPARE(p.getTheMiniPlotDataY()[0], 4.0);
    // Still 204 points: the new curve replaces the old one and is not appended to it.
    QCOMPARE(p.getTheMiniPlotDataY().size(), 204);
}

// Each row is a state in which the day's log may be found: missing, without data, with times off
// the five-minute marks or out of range, or not text at all.
void TestPanelDisplay::localDayLogPass_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::newRow("absent") << QByteArray();
    QTest::newRow("headers only") << QByteArray("h1\nh2\n");
    QTest::newRow("first line 05:07") << QByteArray("h1\nh2\n05:07;1;2;3\n05:12;1;2;3\n");
    // Hour 25 is no time of day; a place in the curve worked out from it would lie beyond its end.
    QTest::newRow("first line 25:00") << QByteArray("h1\nh2\n25:00;1\n");
    QTest::newRow("first line 23:59") << QByteArray("h1\nh2\n23:59;1\n");
    // Mixes bytes that are not valid UTF-8, lines made of separators alone, and a line of 5000
    // characters with no line end.
    QTest::newRow("garbage") << QByteArray("\xff\xfe\n;;\n:::\n;\n") + QByteArray(5000, 'x');
}

void TestPanelDisplay::localDayLogPass()
{
    QFETCH(QByteArray, log);
    QTemporaryDir dir;
    InvButton p;
    inside(p).theInvFolder() = dir.path();
    if (!log.isEmpty()) {
        const QDate d = QDate::currentDate();
        // Month and day are padded to two digits, so 5 March 2016 gives DP_2016_03_05.log.
        QFile f(dir.filePath(QString::asprintf("DP_%d_%02d_%02d.log", d.year(), d.month(), d.day())));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(log);
    }
    p.UpdateLocalMeasure();
    // The busy flag must be down again after every row, the missing and broken files included;
    // left up, it would tell that a pass is still running.
    QVERIFY(!inside(p).theLocalLogIsBusy());
    QVERIFY(p.getTheMiniPlotDataYExtra().isEmpty());
}

// The panels are widgets, which need a QApplication before the first is built, so the guiless main
// of tests without widgets would not do here.
KDC_TEST_MAIN(TestPanelDisplay)
#include "tst_paneldisplay.moc"

// Every window of the program, filled through its own setters with the
// widest values its figures can take, shows each single-line text whole and
// no two texts on top of each other. With KDC_FIT_SHOTS naming a folder (and
// a real display), each window is also saved there as a PNG.

#include "testmain.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>
#include <cstring>
#include <qcustomplot.h>
#include <functional>
#include <memory>

#include "boardsetup/boardrecord.h"
#include "boardsetup/dialogkalmosetup.h"
#include "boardsetup/dialogwarn.h"
#include "dialogs/dialogalarms.h"
#include "dialogs/dialogcommparams.h"
#include "dialogs/dialogsetup.h"
#include "dialogs/dialogtvomeasures.h"
#include "dialogs/measures.h"
#include "dialogs/probeschoose.h"
#include "equipment/invbutton.h"
#include "invbuttonaccess.h"
#include "logs/daylogfile.h"
#include "logs/dialoggraph.h"
#include "maindialogaccess.h"
#include "plant/dialogaddmanually.h"
#include "plant/dialogfirstuse.h"
#include "plant/dialogplantchoose.h"
#include "plant/fullscreendialog.h"
#include "plant/maindialog.h"
#include "plant/planttotals.h"
#include "resources/fonttwins.h"
#include "textfit.h"

namespace {

// Names at their length limit (the discovery reply's 20-byte name field)
// and the plant list of a site with several plants.
const QString LongName = QStringLiteral("Inverter Sud-Est 123");
const QString LongPlant = QStringLiteral("IMPIANTO NORD 2");

// A window under test: the widget checked, and whatever must live with it.
struct Window
{
    QWidget *widget = nullptr;
    std::vector<std::shared_ptr<void>> keep;
};

template <typename T>
Window own(std::shared_ptr<T> w)
{
    return {w.get(), {w}};
}

// Inverter, IXO, string-box and TVO panels with the widest figures.
void fillInverter(InvButton &p, bool ixo)
{
    inside(p).theServerIsConnected() = true;
    inside(p).theMeasuresAreValid() = true;
    inside(p).theNominalPower() = 999000.0;
    inside(p).theKVPAC() = 100;
    inside(p).theDailyEnergy() = 99999999;
    // Three phases of 333.33 kW (unsigned words in tens of W): 999.99 kW.
    inside(p).MeasuresBlock()[24 - 10] = 33333;
    inside(p).MeasuresBlock()[25 - 10] = 33333;
    inside(p).MeasuresBlock()[26 - 10] = 33333;
    inside(p).MeasuresBlock()[0] = quint16(qint16(-400)); // -40.0 degrees
    inside(p).MeasuresBlock()[34 - 10] = 5;
    p.setTheInvIsIXO(ixo);
    p.UpdateValues();
}

void fillTvo(InvButton &p)
{
    inside(p).theServerIsConnected() = true;
    inside(p).tvoDataValid() = true;
    inside(p).theTimeoutCounter() = 0;
    for (quint16 &w : inside(p).TvoMeasuresBlock())
        w = 9990; // 999 kVA, currents and loads far above nominal
    inside(p).TvoMeasuresBlock()[51 - 11] = 100; // a full battery
    QMetaObject::invokeMethod(&p, "OneSecondActivity", Qt::DirectConnection);
}

InvButton *panel(MainDialogTestAccess &a, const QString &address, bool ixo, bool stringBox, bool tvo)
{
    auto *p = new InvButton(a.grid()->parentWidget()); // as the main window makes them
    const QString key = address + QStringLiteral("-502-LOCAL");
    inside(p).theInvKey() = key;
    inside(p).theInvAddress() = address;
    inside(p).theInvName() = LongName;
    p->setIsStringBox(stringBox);
    p->setTheInvIsIXO(ixo || stringBox);
    p->setTheInvIsTVO(tvo);
    p->Palesati();
    p->SetEnabledButtons(true);
    inside(p).SetPanelTitle(address + QStringLiteral(" - ") + LongName + QStringLiteral(" [1.22.333]"));
    a.invButtons().append(p);
    a.invKeys().append(key);
    a.invNames().append(LongName);
    a.invDnsNames().append(QStringLiteral("NO_DNS_NAME"));
    a.invVersions().append(QStringLiteral("---"));
    a.invPorts().append(502);
    a.invFtpPorts().append(21);
    return p;
}

// The pictures an inverter panel shows by its nominal power and battery.
const QString InverterLogo = QStringLiteral(":/centr.png");

// An equipment's snapshot, fetched over FTP, as the panel shows it.
void showSnapshot(InvButton &p)
{
    QPixmap snapshot(inside(p).theSnapshot()->size());
    snapshot.fill(QColor(90, 40, 160));
    inside(p).theSnapshot()->setPixmap(snapshot);
    inside(p).theSnapshot()->raise();
    inside(p).theSnapshot()->show();
}

Window mainWindow(bool withTvo, const QString &logo = InverterLogo)
{
    auto d = std::make_shared<MainDialog>();
    auto a = std::make_shared<MainDialogTestAccess>(MainDialogTestAccess{*d});
    a->stopTimers();
    a->firstUsePending() = false;
    a->currentPlant() = QStringLiteral("LOCAL");
    a->unconfiguredPresent() = true;
    if (withTvo)
        fillTvo(*panel(*a, QStringLiteral("127.0.0.4"), false, false, true));
    InvButton *inverter = panel(*a, QStringLiteral("127.0.0.1"), false, false, false);
    fillInverter(*inverter, false);
    inside(inverter).SetLogo(logo);
    InvButton *ixo = panel(*a, QStringLiteral("127.0.0.2"), true, false, false);
    fillInverter(*ixo, true);
    for (InvButton *p : {inverter, ixo})
        showSnapshot(*p);
    InvButton *sb = panel(*a, QStringLiteral("127.0.0.3"), false, true, false);
    for (quint16 &w : inside(sb).SbCurrentsBlock())
        w = 999; // 99.9 A
    sb->UpdateValues();
    for (int i = 0; i < 96; ++i) // a plant of a hundred equipments
        a->invKeys().append(QStringLiteral("10.0.%1.1-502-LOCAL").arg(i));
    d->ReBuildObjectsTableFromList();
    for (InvButton *p : a->invButtons())
        inside(p).theTimeoutCounter() = 0;
    a->totalsPass();
    a->invKeys().resize(a->invButtons().size());
    a->d.findChild<QWidget *>(QStringLiteral("StatusLine"));
    Window w = own(d);
    w.keep.push_back(a);
    return w;
}

// A plant without equipment: no grid to scroll.
Window emptyMainWindow()
{
    auto d = std::make_shared<MainDialog>();
    auto a = std::make_shared<MainDialogTestAccess>(MainDialogTestAccess{*d});
    a->stopTimers();
    a->firstUsePending() = false;
    a->currentPlant() = LongPlant;
    d->ReBuildObjectsTableFromList();
    a->totalsPass();
    Window w = own(d);
    w.keep.push_back(a);
    return w;
}

// A window opened from a panel, owned by it.
template <typename T>
T *withPanel(Window &w, bool ixo = false, bool tvo = false)
{
    auto owner = std::make_shared<InvButton>();
    inside(owner).theInvName() = LongName;
    inside(owner).theInvAddress() = QStringLiteral("127.0.0.1");
    owner->setTheInvIsIXO(ixo);
    owner->setTheInvIsTVO(tvo);
    w.keep.push_back(owner);
    auto *d = new T(owner.get());
    w.widget = d;
    return d;
}

Window measures(double nominalPower = 999000.0, bool ixo = false)
{
    Window w;
    auto m = withPanel<Measures>(w, ixo);
    unsigned short ident[Measures::IdentWordCount] = {};
    reinterpret_cast<unsigned char *>(ident)[1] = '3';
    m->UpdateIdents(ident);
    QMetaObject::invokeMethod(m, "IdentUpdates");
    m->setTheWindowTitle(LongName);
    m->setTheShowNewValues(true);
    m->setTheInvIsIxo(ixo);
    m->SetNominalPower(nominalPower);
    // Tenths of V and A at their widest (1000.0 V strings, 999.9 A), a
    // 277 V grid at 65 Hz, three phases of 333.33 kW, negative reactive
    // power and temperature.
    unsigned short words[Measures::MeasuresWordCount];
    std::fill(words, words + Measures::MeasuresWordCount, 9999);
    for (int reg : {11, 12, 13})
        words[reg - 10] = 10000;
    for (int reg : {20, 21, 22})
        words[reg - 10] = 2770;
    words[23 - 10] = 6500;
    for (int reg : {24, 25, 26})
        words[reg - 10] = 33333;
    words[0] = quint16(qint16(-400));
    m->UpdateMeasures(words);
    QMetaObject::invokeMethod(m, "UpdateValues");
    return w;
}

// Four-digit volts, three-digit amperes and kW, loads of 9999 % (or their
// negatives), 65.0 Hz, the battery discharging.
Window tvoMeasures(bool negative)
{
    auto d = std::make_shared<DialogTVOMeasures>();
    unsigned short alarms[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    unsigned short words[75];
    std::fill(words, words + 75, 9999);
    for (int w : {6, 13, 32})
        words[w] = 650;
    if (negative)
        for (int w : {26, 27, 28, 29, 30, 31})
            words[w] = quint16(qint16(-9999));
    d->UpdateAlarms(alarms);
    d->UpdateMeasures(words);
    QMetaObject::invokeMethod(d.get(), "Update");
    return own(d);
}

Window alarms()
{
    Window w;
    auto d = withPanel<DialogAlarms>(w);
    d->setAlarmDialogTitle(LongName);
    unsigned short words[10];
    std::fill(words, words + 10, 0xFFFF);
    d->UpdateAlarms(words, 10);
    QMetaObject::invokeMethod(d, "RefreshScreen");
    return w;
}

Window probes()
{
    Window w;
    auto d = withPanel<ProbesChoose>(w);
    d->setTheMask(0x0F);
    for (unsigned int r = 0; r < 4; ++r)
        d->setTheProbeString(r, QStringLiteral("-3276.8"), QStringLiteral("Irraggiamento"), QStringLiteral("W/m2"));
    return w;
}

Window parameters()
{
    Window w;
    auto d = withPanel<DialogCommParams>(w);
    d->setTheName(LongName);
    d->setTheIp(QStringLiteral("255.255.255.255"));
    d->setTheModbusPort(65535);
    d->setTheFtpPort(65535);
    d->setTheInvIsLocal(true);
    d->setTheEthCommandsDisabled(false);
    d->setTheStatus(QStringLiteral("FTP: Downloading DP_2099_12_31.log ..."));
    return w;
}

// The plant-commands window's red title counts the plant's inverters (a
// plant of up to a few hundred).
Window commands(bool plant, const QString &redTitle = QString())
{
    auto d = std::make_shared<DialogSetup>();
    d->setThePlantCommands(plant);
    d->setTheTitle(plant ? QStringLiteral("Plant commands") : LongName);
    d->setTheWindowTitle(QStringLiteral("Plant: ") + LongPlant);
    d->setTheRedTitle(plant ? redTitle : LongName);
    return own(d);
}

Window firstUse()
{
    auto d = std::make_shared<DialogFirstUse>();
    d->setThePlants({QStringLiteral("LOCAL"), LongPlant});
    return own(d);
}

Window newPlant()
{
    auto d = std::make_shared<DialogPlantChoose>();
    d->findChild<QLineEdit *>(QStringLiteral("PlantName"))->setText(LongPlant);
    return own(d);
}

Window addManually()
{
    auto d = std::make_shared<DialogAddManually>();
    for (QLineEdit *e : d->findChildren<QLineEdit *>())
        e->setText(e->objectName().contains(QLatin1String("Port")) ? QStringLiteral("65535") : LongName);
    return own(d);
}

// The longest refusal the dialog can show: an address and port held by a
// plant of a long name.
Window addManuallyRefused()
{
    Window w = addManually();
    auto *d = static_cast<DialogAddManually *>(w.widget);
    d->setTheRefusal(ManualAddRefusal::alreadyHeld(QStringLiteral("255.255.255.255"), 65534, LongPlant));
    return w;
}

// The longest confirmation of an add.
Window addManuallyAdded()
{
    Window w = addManually();
    static_cast<DialogAddManually *>(w.widget)->confirmAdded(QStringLiteral("255.255.255.255"), 65534, LongPlant);
    return w;
}

// The parameters dialog of an equipment that cannot be reached: its ports only.
Window parametersPortsOnly()
{
    Window w = parameters();
    static_cast<DialogCommParams *>(w.widget)->setThePortsOnly(true);
    return w;
}

// The view with its day curve, on a screen of the given size.
Window fullScreen(const QSize &screen)
{
    auto d = std::make_shared<FullScreenDialog>(nullptr, QRect(QPoint(), screen));
    d->setFixedSize(screen); // as shown full screen
    PlantTotals t;
    PanelFigures f;
    f.connected = true;
    f.power = 99999900.0;
    f.nominalPower = 99999900.0;
    f.dailyEnergy = 999999999;
    f.monthlyEnergy = 99999999.0;
    f.kvpac = 100;
    f.totalEnergy = 999999999.0;
    f.inAlarm = true;
    t.add(f);
    t.feed(*d);
    d->setTheMiniPlotDataX(QVector<double>(204, 0.0));
    d->setTheMiniPlotDataY(QVector<double>(204, 99999.9), 99999900.0);
    return own(d);
}

// The graph browser on its calendar, series or graph page; the graph shows
// a day log of five-digit values.
Window graph(int page)
{
    Window w;
    auto *d = withPanel<DialogGraph>(w);
    const QString root = kdctest::tempHome().path() + QStringLiteral("/graphs/");
    const QString folder = root + QStringLiteral("127.0.0.1-502-LOCAL/");
    const QDate day = QDate::currentDate().addDays(-1);
    QDir().mkpath(folder);
    QFile log(folder + DayLogFile::fileName(day));
    if (log.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        log.write("DAY LOG\nTIME;VALUES\n");
        for (int i = 0; i < 150; ++i) {
            const int t = 5 * 60 + 5 * i;
            QByteArray line = QString::asprintf("%02d:%02d", t / 60, t % 60).toLatin1();
            for (int c = 0; c < DayLogFile::columnCount(false); ++c)
                line += ';' + QByteArray::number(99999.9 - c - i);
            log.write(line + '\n');
        }
        log.close();
    }
    d->setTheIp(QStringLiteral("127.0.0.1"));
    d->setThePort(502);
    d->setThePlant(QStringLiteral("LOCAL"));
    d->setTheStoragePath(root);
    d->setTheFtpPort(21);
    d->setTheInvIsIxo(false);
    d->setTheInvName(LongName);
    d->ShowTitle();
    d->setTheInvIsConnected(false);
    d->SetNumOfModules(3);
    d->SetProbeLabels(QStringLiteral("Irraggiamento"), QStringLiteral("Temp. moduli"), QStringLiteral("Temp. aria"),
                      QStringLiteral("Vento"));
    d->setTheLastSync(QStringLiteral("2099-12-31"));
    auto tick = [d] { QMetaObject::invokeMethod(d, "BtnChk"); };
    auto apply = [d] { QMetaObject::invokeMethod(d, "ApplyButtonClicked"); };
    tick();
    if (page >= DialogGraph::GraphPage) {
        d->findChild<QCalendarWidget *>(QStringLiteral("calendarWidget"))->setSelectedDate(day);
        apply();
        tick();
    }
    if (page == DialogGraph::GraphPage) {
        for (const char *b : {"B_1", "B_3"}) {
            d->findChild<QPushButton *>(QLatin1String(b))->click();
            tick();
        }
        apply();
        tick();
    }
    return w;
}

QByteArray boardReply(quint8 macLast)
{
    using B = BroadConfigStruct;
    B r;
    r.setByte(B::TypeAt, B::BoardWithWifi);
    const unsigned char mac[6] = {0xFE, 0xFE, 0xFE, 0xFE, 0xFE, macLast};
    std::memcpy(r.bytes + B::MacAt, mac, 6);
    const QString address = QStringLiteral("255.255.255.255");
    for (int at : {int(B::IpAt), int(B::NetmaskAt), int(B::GatewayAt), int(B::Dns1At), int(B::Dns2At),
                   int(B::WifiIpAt), int(B::WifiNetmaskAt), int(B::WifiGatewayAt)})
        r.setText(at, B::AddressSize, address);
    r.setU16(B::UdpPortAt, 65535);
    r.setU16(B::VncPortAt, 65535);
    r.setU16(B::FtpLowerPortAt, 65535);
    r.setU16(B::FtpUpperPortAt, 65535);
    r.setText(B::NameAt, B::NameSize, QStringLiteral("WWWWWWWWWWWWWWW"));
    r.setText(B::EssidAt, B::EssidSize, QStringLiteral("Rete Capannone Nord 5 GHz"));
    r.setText(B::KeyAt, B::KeySize, QStringLiteral("secret-key"));
    const QByteArray scan("Rete Capannone Nord 5 GHz,wpa2\nOspiti,wep\n");
    std::memcpy(r.bytes + B::ScanListAt, scan.constData(), size_t(scan.size()));
    r.setByte(B::WifiActiveAt, 1);
    return r.toByteArray();
}

Window boardTool()
{
    auto d = std::make_shared<DialogKalmoSetup>();
    for (QTimer *t : d->findChildren<QTimer *>())
        t->stop(); // no interface is in use, and none is broadcast on
    for (quint8 i = 0xF0; i < 0xF4; ++i) {
        QByteArray reply = boardReply(i);
        d->ProcessTheDatagram(reply);
    }
    auto *list = d->findChild<QListWidget *>(QStringLiteral("listInvWidget"));
    if (list->count() > 0) {
        list->setCurrentRow(0);
        emit list->itemClicked(list->item(0));
    }
    return own(d);
}

Window warning()
{
    auto d = std::make_shared<DialogWarn>(nullptr, QStringLiteral("Sending the configuration to the board..."));
    return own(d);
}

struct Row
{
    const char *name;
    std::function<Window()> make;
};

const std::vector<Row> &windows()
{
    static const std::vector<Row> rows = {
        {"main window", [] { return mainWindow(false); }},
        {"main window with a TVO unit", [] { return mainWindow(true); }},
        {"main window, empty plant", emptyMainWindow},
        {"main window, double inverter", [] { return mainWindow(false, QStringLiteral(":/centr2.png")); }},
        {"main window, inverter with battery", [] { return mainWindow(false, QStringLiteral(":/centrB.png")); }},
        {"main window, double inverter with battery",
         [] { return mainWindow(false, QStringLiteral(":/centr2B.png")); }},
        {"first use", firstUse},
        {"new plant", newPlant},
        {"manual add", addManually},
        {"manual add, refused", addManuallyRefused},
        {"manual add, added", addManuallyAdded},
        {"plant commands", [] { return commands(true, QStringLiteral("Commands - 999 enabled, 999 disabled.")); }},
        {"plant commands sent", [] { return commands(true, QStringLiteral("Commands - sent to 999 of 999.")); }},
        {"commands", [] { return commands(false); }},
        {"full screen", [] { return fullScreen(QSize(1920, 1080)); }},
        {"full screen, 1366 x 768", [] { return fullScreen(QSize(1366, 768)); }},
        {"measures", [] { return measures(); }},
        {"measures, single inverter", [] { return measures(100000.0); }},
        {"measures, IXO", [] { return measures(999000.0, true); }},
        {"tvo measures, largest", [] { return tvoMeasures(false); }},
        {"tvo measures, negative", [] { return tvoMeasures(true); }},
        {"alarms", alarms},
        {"probe choice", probes},
        {"parameters", parameters},
        {"parameters, equipment unreachable", parametersPortsOnly},
        {"graph browser calendar", [] { return graph(DialogGraph::CalendarPage); }},
        {"graph browser series", [] { return graph(DialogGraph::ButtonsPage); }},
        {"graph browser plot", [] { return graph(DialogGraph::GraphPage); }},
        {"board tool", boardTool},
        {"warning", warning},
    };
    return rows;
}

// The window of a row of the table, shown and exposed.
Window shownWindow(int row)
{
    Window w = windows()[size_t(row)].make();
    w.widget->show();
    if (!QTest::qWaitForWindowExposed(w.widget))
        qWarning("%s was not exposed", windows()[size_t(row)].name);
    return w;
}

} // namespace

namespace {

// The buttons of a window that show a picture from their style sheet.
QList<QPushButton *> imageButtons(QWidget *window)
{
    QList<QPushButton *> found;
    for (QPushButton *b : window->findChildren<QPushButton *>())
        if (b->styleSheet().contains(QLatin1String("image: url(")))
            found << b;
    return found;
}

} // namespace

class TestTextFit : public QObject
{
    Q_OBJECT

private slots:
    void fontsHaveTheirTwins_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("shown");
        for (const FontTwin &t : kdcFontTwins())
            QTest::newRow(qPrintable(t.family)) << t.family << t.twin;
    }
    void fontsHaveTheirTwins()
    {
        QFETCH(QString, family);
        QFETCH(QString, shown);
        const QFontInfo info(QFont(family, 10));
        if (QFontDatabase().families().contains(family))
            QCOMPARE(info.family(), family); // the original, where the system has it
        else
            QCOMPARE(info.family(), shown);
    }

    // A disabled image button shows another picture than an enabled one.
    void imageButtonsLookDisabled_data() { everyTextFits_data(); }
    void imageButtonsLookDisabled()
    {
        QFETCH(int, row);
        Window w = windows()[size_t(row)].make();
        w.widget->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.widget));
        QStringList same;
        for (QPushButton *b : imageButtons(w.widget)) {
            const bool was = b->isEnabled();
            b->setEnabled(true);
            const QImage on = b->grab().toImage();
            b->setEnabled(false);
            const QImage off = b->grab().toImage();
            b->setEnabled(was);
            if (on == off)
                same << b->objectName();
        }
        QVERIFY2(same.isEmpty(), qPrintable(same.join(QLatin1String(", "))));
    }

    // Every image button of a window is in its Tab chain, so the window can
    // be worked from the keyboard; only the main window's Quit and the
    // panels' own buttons stay out (their keys must not quit or act on the
    // equipment).
    void imageButtonsInTheTabChain_data() { everyTextFits_data(); }
    void imageButtonsInTheTabChain()
    {
        QFETCH(int, row);
        Window w = windows()[size_t(row)].make();
        QStringList outside;
        for (QPushButton *b : w.widget->findChildren<QPushButton *>()) {
            if (!textfit::isPicture(b) || (b->objectName() == QLatin1String("ButtonQuit") && w.widget->inherits("MainDialog")))
                continue;
            bool inPanel = false;
            for (QWidget *p = b->parentWidget(); p && !inPanel; p = p->parentWidget())
                inPanel = p->inherits("InvButton");
            if (!inPanel && !(b->focusPolicy() & Qt::TabFocus))
                outside << b->objectName();
        }
        QVERIFY2(outside.isEmpty(), qPrintable(outside.join(QLatin1String(", "))));
    }

    // Every text is sized in pixels, as the windows are laid out: a point
    // size would follow the screen's logical DPI (QT_SCREEN_SCALE_FACTORS
    // halves it at 2, a high-DPI X screen doubles it) and come out at
    // another scale than the texts beside it.
    void everyFontInPixels_data() { everyTextFits_data(); }
    void everyFontInPixels()
    {
        QFETCH(int, row);
        Window w = shownWindow(row);
        QVERIFY(w.widget->isVisible());
        QStringList inPoints;
        QList<QWidget *> all = w.widget->findChildren<QWidget *>();
        all.prepend(w.widget);
        for (QWidget *c : all) {
            if ((!c->isVisibleTo(w.widget) && c != w.widget) || c->inherits("QScrollBar"))
                continue; // a scroll bar shows no text
            if (c->font().pixelSize() <= 0)
                inPoints << textfit::describe(c);
            QString rich;
            if (auto *e = qobject_cast<QTextEdit *>(c))
                rich = e->toHtml();
            else if (auto *l = qobject_cast<QLabel *>(c); l && textfit::isRich(l))
                rich = l->text();
            if (QRegularExpression(QStringLiteral("font-size:\\s*[0-9.]+pt")).match(rich).hasMatch())
                inPoints << textfit::describe(c) + QStringLiteral(" (rich text)");
        }
        QVERIFY2(inPoints.isEmpty(), qPrintable(inPoints.join(QLatin1String(", "))));
    }

    // A list's rows are shown whole: a row wider than the list goes on over
    // more lines instead of ending in an ellipsis.
    void listRowsShownWhole_data() { everyTextFits_data(); }
    void listRowsShownWhole()
    {
        QFETCH(int, row);
        Window w = shownWindow(row);
        QVERIFY(w.widget->isVisible());
        QStringList cut;
        for (QListWidget *list : w.widget->findChildren<QListWidget *>()) {
            if (!list->isVisibleTo(w.widget))
                continue;
            // the delegate's margin on either side of a row's text
            const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
            for (int i = 0; i < list->count(); ++i) {
                QRect room = list->visualItemRect(list->item(i));
                room.setRight(qMin(room.right(), list->viewport()->rect().right())); // scrolled rows count too
                const QString text = list->item(i)->text();
                const QRect needed = list->fontMetrics().boundingRect(QRect(0, 0, room.width() - 2 * margin, 10000),
                                                                      Qt::TextWordWrap, text);
                if (needed.width() > room.width() - 2 * margin || needed.height() > room.height())
                    cut << QStringLiteral("\"%1\" in %2").arg(text, list->objectName());
            }
        }
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1String(", "))));
    }

    // One convention for figures and dates on screen whatever the locale:
    // "." as the decimal point, dates as day-month-year with "-".
    void oneNumberConventionWhateverTheLocale_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("locale");
        for (const char *locale : {"de_DE", "fr_FR"})
            for (int i = 0; i < int(windows().size()); ++i)
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(windows()[size_t(i)].name), QLatin1String(locale))))
                    << i << QString::fromLatin1(locale);
    }
    void oneNumberConventionWhateverTheLocale()
    {
        QFETCH(int, row);
        QFETCH(QString, locale);
        const QLocale before;
        QLocale::setDefault(QLocale(locale));
        Window w = shownWindow(row);
        QVERIFY(w.widget->isVisible());
        QStringList texts;
        for (QWidget *c : w.widget->findChildren<QWidget *>()) {
            if (!c->isVisibleTo(w.widget))
                continue;
            if (auto *l = qobject_cast<QLabel *>(c))
                texts << l->text();
            else if (auto *e = qobject_cast<QLineEdit *>(c))
                texts << e->text();
            else if (auto *b = qobject_cast<QAbstractButton *>(c))
                texts << b->text();
            else if (auto *p = qobject_cast<QCustomPlot *>(c)) {
                p->replot();
                for (QCPAxis *axis : p->axisRect()->axes())
                    texts << axis->tickVectorLabels().toList();
            }
        }
        QLocale::setDefault(before);
        const QRegularExpression comma(QStringLiteral("\\d,\\d"));
        const QRegularExpression slashDate(QStringLiteral("\\d+/\\d+/\\d{4}"));
        QStringList odd;
        for (const QString &t : qAsConst(texts))
            if (comma.match(t).hasMatch() || slashDate.match(t).hasMatch())
                odd << t;
        QVERIFY2(odd.isEmpty(), qPrintable(odd.join(QLatin1String(" | "))));
    }

    void everyTextFits_data()
    {
        QTest::addColumn<int>("row");
        for (int i = 0; i < int(windows().size()); ++i)
            QTest::newRow(windows()[size_t(i)].name) << i;
    }
    void everyTextFits()
    {
        QFETCH(int, row);
        Window w = windows()[size_t(row)].make();
        QWidget *window = w.widget;
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTest::qWait(20);
        const QString shots = qEnvironmentVariable("KDC_FIT_SHOTS");
        if (!shots.isEmpty()) {
            QDir().mkpath(shots);
            QString name = QString::fromLatin1(windows()[size_t(row)].name);
            name.replace(QLatin1Char(' '), QLatin1Char('-')).remove(QLatin1Char(','));
            window->grab().save(shots + QLatin1Char('/') + name + QStringLiteral(".png"));
        }
        if (!shots.isEmpty()) {
            // the same window with every image button disabled
            const QList<QPushButton *> buttons = imageButtons(window);
            QHash<QPushButton *, bool> enabled;
            for (QPushButton *b : buttons) {
                enabled.insert(b, b->isEnabled());
                b->setEnabled(false);
            }
            QString name = QString::fromLatin1(windows()[size_t(row)].name);
            name.replace(QLatin1Char(' '), QLatin1Char('-')).remove(QLatin1Char(','));
            window->grab().save(shots + QLatin1Char('/') + name + QStringLiteral("-disabled.png"));
            for (QPushButton *b : buttons)
                b->setEnabled(enabled.value(b));
        }
        const QStringList found = textfit::misfits(window);
        QVERIFY2(found.isEmpty(), qPrintable(QLatin1Char('\n') + found.join(QLatin1Char('\n'))));
    }

    // Building and showing a window logs no warning (a style sheet Qt cannot
    // read, a slot named for auto-connection without its signal).
    void windowsWarnOfNothing_data() { everyTextFits_data(); }
    void windowsWarnOfNothing()
    {
        QFETCH(int, row);
        static QStringList warnings;
        static QtMessageHandler previous = nullptr;
        warnings.clear();
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
            // the offscreen platform's note on a full-screen window is its own
            const bool platform = text.contains(QLatin1String("does not support propagateSizeHints"));
            if (type != QtDebugMsg && type != QtInfoMsg && !platform)
                warnings << text;
            if (previous)
                previous(type, context, text);
        });
        {
            Window w = windows()[size_t(row)].make();
            w.widget->show();
            QVERIFY(QTest::qWaitForWindowExposed(w.widget));
            w.widget->grab(); // style sheets are read as the widgets are painted
        }
        qInstallMessageHandler(previous);
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    }

    // No picture lies over a text of its window, nor under one where it is
    // not a plain background.
    void noPictureCoversAText_data() { everyTextFits_data(); }
    void noPictureCoversAText()
    {
        QFETCH(int, row);
        Window w = windows()[size_t(row)].make();
        w.widget->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.widget));
        const QStringList found = textfit::picturesOverTexts(w.widget);
        QVERIFY2(found.isEmpty(), qPrintable(QLatin1Char('\n') + found.join(QLatin1Char('\n'))));
    }

    // The main window's total line at its widest (a hundred equipments, one
    // in alarm, an unconfigured board seen) is shortened in its note and its
    // equipment count, never in the power figure or the alarm sentence.
    void totalLineKeepsPowerAndAlarm()
    {
        Window w = mainWindow(false);
        w.widget->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.widget));
        auto *line = w.widget->findChild<QLabel *>(QStringLiteral("TotalPower"));
        const QString text = line->text();
        QVERIFY2(QRegularExpression(QStringLiteral("^Total power: +\\d+\\.\\d KW, ")).match(text).hasMatch(),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("At least one equipment is in alarm.")), qPrintable(text));
        QVERIFY2(line->fontMetrics().horizontalAdvance(text) <= line->contentsRect().width(), qPrintable(text));
        QVERIFY2(line->toolTip().endsWith(QStringLiteral(" [Unconfigured equip. present]")), qPrintable(line->toolTip()));
    }
};

KDC_TEST_MAIN(TestTextFit)
#include "tst_textfit.moc"

// The equipment panel: construction with its widgets and timers, plain
// accessors and destruction.

#include "equipment/invbutton.h"

#include <QFile>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QTcpSocket>
#include <QPushButton>
#include <QTimer>
#include <QtGlobal>


#include "equipment/equipmentsettings.h"
#include "equipment/norvelobject.h"
#include "equipment/paneltimings.h"
#include "equipment/widgetupdate.h"
#include "logs/slowroundphase.h"
#include "plant/logcategories.h"

QMutex gWriteData;

namespace {

QFont pixelFont(int pixels, int weight)
{
    QFont f;
    f.setPixelSize(pixels);
    f.setWeight(weight);
    return f;
}

// The panel title's font in the style sheet's words.
const char kTitleFont[] = "75 12px \"DejaVu Sans\""; // 9 points at 96 dpi
// The title's colours: connected, and not.
const char kTitleBlue[] = "rgb(0, 0, 255)";
const char kTitleGrey[] = "rgb(70, 70, 70)";

// Left edge of the power, energy and temperature figures: clear of the widest
// logo (the double inverter reaches x 80 of the panel).
constexpr int kFiguresX = 86;
// The snapshot picture right of them, clear of the widest energy ("9999999.9 KWh").
constexpr int kSnapshotX = 206;

// Style sheet of a flat image button: normal image, hover image (the name
// with "G" before ".png"), the normal image again while pressed, a greyed
// image (the name with "D" before ".png") while disabled.
QString imageButtonStyle(const QString &objectName, const QString &image)
{
    QString hover = image;
    hover.replace(QLatin1String(".png"), QLatin1String("G.png"));
    QString disabled = image;
    disabled.replace(QLatin1String(".png"), QLatin1String("D.png"));
    return QStringLiteral("QPushButton#%1 { background-color: transparent; "
                          "background-image: url(%2); background-repeat: no-repeat; border: none; }\n"
                          "QPushButton#%1:hover { background-image: url(%3); }\n"
                          "QPushButton#%1:pressed { background-image: url(%2); }\n"
                          "QPushButton#%1:disabled { background-image: url(%4); }")
        .arg(objectName, image, hover, disabled);
}

// A flat 30 x 30 image button along the panel's bottom edge; a button
// given no image gets its style sheet later.
QPushButton *imageButton(QWidget *panel, const char *name, int x, const QString &image,
                         const QString &tip)
{
    auto *b = new QPushButton(panel);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(x, 130, 30, 30);
    b->setFocusPolicy(Qt::NoFocus);
    b->setFlat(true);
    b->setIconSize(QSize(30, 30));
    if (!image.isEmpty())
        b->setStyleSheet(imageButtonStyle(QLatin1String(name), image));
    b->setToolTip(tip);
    return b;
}

// A small text button of the panel's top edge.
QPushButton *smallButton(QWidget *panel, const char *name, int x, const QString &text,
                         const QString &tip)
{
    auto *b = new QPushButton(panel);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(x, 3, 18, 18);
    b->setFont(pixelFont(9, 50));
    b->setText(text);
    b->setToolTip(tip);
    return b;
}

} // namespace

// The font of the panel's title, as the style sheet gives it.
QFont InvButton::TitleFont()
{
    static const QFont font = [] {
        QLabel probe;
        probe.setStyleSheet(QStringLiteral("font: %1;").arg(QLatin1String(kTitleFont)));
        probe.ensurePolished();
        return probe.font();
    }();
    return font;
}

QString InvButton::PanelStyleSheet()
{
    // The title is blue while the equipment is connected and grey while it
    // is not: the one sheet holds both colours and the panel's TitleGrey
    // property picks one (TitleBlue, TitleGray), so that a change of link
    // repolishes the panel alone. A sheet set anew would repolish every
    // child of the panel, and Qt's style-sheet caches kept some of each
    // such pass: a plant whose links come and go grew by it hour after hour.
    return QStringLiteral(
               "QGroupBox { border: 1px solid gray; border-style: outset; border-radius: 8px; "
               "background-color: rgb(243, 243, 243); }\n"
               "QGroupBox::title { color: %1; subcontrol-origin: margin; "
               "subcontrol-position: top center; background-color: transparent; "
               "padding: 6 0px; font: %2; }\n"
               "QGroupBox[%3=\"true\"]::title { color: %4; }\n"
               "QProgressBar { border: 1px solid grey; border-radius: 5px; }\n"
               "QProgressBar::chunk { background-color: #3CC814; }")
        .arg(QLatin1String(kTitleBlue), QLatin1String(kTitleFont), QLatin1String(TitleGreyProperty),
             QLatin1String(kTitleGrey));
}

void InvButton::SetLogo(const QString &resource)
{
    // The picture is read from the bundle once; the same picture is not set again.
    if (theIcon)
        WidgetUpdate::showPicture(theIcon, resource);
}

InvButton::InvButton(QWidget *parent)
    : QGroupBox(parent)
{
    hide();
    setCheckable(false);
    setFixedSize(350, 170);
    // Qt paints a group box's title in the widget's own font, not in the
    // font of the style sheet's ::title rule: the panel takes that font
    // itself (its children all set their own sizes), whatever window it is
    // made in.
    setFont(TitleFont());
    setTitle(QStringLiteral("---"));
    setStyleSheet(PanelStyleSheet());

    // The widgets in the order they lie on one another.
    BuildFigureWidgets();
    BuildActionButtons();
    BuildStatusLine();
    BuildDeleteButton();
    BuildModelAndTemperature();

    StartTimers();
}

// The logo with its state stamp, the load bar, the power and energy figures
// and the remote-control mark.
void InvButton::BuildFigureWidgets()
{
    line = new QFrame(this);
    line->setObjectName(QStringLiteral("line"));
    line->setGeometry(10, 22, 330, 6);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    theIcon = new NorvelObject(QString(), this);
    theIcon->setObjectName(QStringLiteral("theIcon"));
    theIcon->setGeometry(5, 40, 81, 81);
    theIcon->setFrameShape(QFrame::NoFrame);
    theIcon->setPixmap(WidgetUpdate::picture(QStringLiteral(":/centr.png")));
    theIcon->setScaledContents(true);

    Stamp = new QLabel(this);
    Stamp->setObjectName(QStringLiteral("Stamp"));
    Stamp->setGeometry(50, 95, 22, 22);
    Stamp->setAlignment(Qt::AlignCenter);

    thePowerBar = new QProgressBar(this);
    thePowerBar->setObjectName(QStringLiteral("thePowerBar"));
    thePowerBar->setGeometry(10, 141, 110, 16);
    thePowerBar->setValue(0);
    thePowerBar->setAlignment(Qt::AlignCenter);
    thePowerBar->setTextVisible(false);
    thePowerBar->setOrientation(Qt::Horizontal);
    thePowerBar->setInvertedAppearance(false);
    thePowerBar->setStyleSheet(QStringLiteral(
        "QProgressBar { border: 1px solid grey; border-radius: 5px; text-align: center; }\n"
        "QProgressBar::chunk { background-color: rgb(60, 200, 20); width: 10px; margin: 0px; }"));

    theValueOfBar = new QLabel(this);
    theValueOfBar->setObjectName(QStringLiteral("theValueOfBar"));
    theValueOfBar->setGeometry(40, 142, 57, 14);
    theValueOfBar->setAlignment(Qt::AlignCenter);
    theValueOfBar->setText(QStringLiteral("0.0%"));
    theValueOfBar->setAttribute(Qt::WA_TranslucentBackground);

    theInstantPower = new QLabel(this);
    theInstantPower->setObjectName(QStringLiteral("theInstantPower"));
    theInstantPower->setGeometry(kFiguresX, 40, 161, 16);
    theInstantPower->setFont(pixelFont(13, 75));
    theInstantPower->setText(QStringLiteral("P = ----"));

    theInstantEnergy = new QLabel(this);
    theInstantEnergy->setObjectName(QStringLiteral("theInstantPower"));
    theInstantEnergy->setGeometry(kFiguresX, 60, 161, 16);
    theInstantEnergy->setFont(pixelFont(13, 75));
    theInstantEnergy->setText(QStringLiteral("E = ----"));

    theVnc = new QLabel(this);
    theVnc->setObjectName(QStringLiteral("theVnc"));
    theVnc->setGeometry(6, 6, 16, 16);
    theVnc->setPixmap(WidgetUpdate::picture(QStringLiteral(":/remote.png")));
    theVnc->setScaledContents(true);
    theVnc->hide();
}

// The image buttons along the bottom edge that open the panel's windows,
// and the small update and exclude buttons at the top right.
void InvButton::BuildActionButtons()
{
    theGraphsButton = imageButton(this, "theGraphsButton", 260, QStringLiteral(":/graphs30x30.png"),
                                  QStringLiteral("View log data"));
    connect(theGraphsButton, &QPushButton::clicked, this, &InvButton::GraphsButton);

    theButtonAlarms = imageButton(this, "theButtonAlarms", 220, QStringLiteral(":/ico-Warn.png"),
                                  QStringLiteral("View alarms"));
    connect(theButtonAlarms, &QPushButton::clicked, this, &InvButton::AlarmsButton);

    // Its images follow the probes (SetStylesheetForProbeButton).
    ButtonProbes = imageButton(this, "ButtonProbes", 140, QString(),
                               QStringLiteral("Choose probe for full screen"));
    ButtonProbes->hide();
    SetStylesheetForProbeButton(0, 1);
    connect(ButtonProbes, &QPushButton::clicked, this, &InvButton::ProbesClicked);

    ButtonMeasures = imageButton(this, "ButtonMeasures", 300, QStringLiteral(":/myGauge.png"),
                                 QStringLiteral("View live values"));
    connect(ButtonMeasures, &QPushButton::clicked, this, &InvButton::MeasuresClicked);

    ButtonUpdate = smallButton(this, "ButtonUpdate", 320, QStringLiteral("U"),
                               QStringLiteral("Update software"));
    // Its click starts a software update: never a key press's doing.
    ButtonUpdate->setFocusPolicy(Qt::NoFocus);
    connect(ButtonUpdate, &QPushButton::clicked, this, &InvButton::UpdateButton);

    ButtonExclude = smallButton(this, "ButtonExclude", 300, QStringLiteral("E"),
                                QStringLiteral("Exclude"));
    connect(ButtonExclude, &QPushButton::clicked, this, &InvButton::ExcludeButton);
}

void InvButton::BuildStatusLine()
{
    Disconnected_Label = new QLabel(this);
    Disconnected_Label->setObjectName(QStringLiteral("Disconnected_Label"));
    Disconnected_Label->setGeometry(140, 102, 200, 24);
    Disconnected_Label->setFont(pixelFont(11, 50));
    Disconnected_Label->setStyleSheet(QStringLiteral("color: rgb(122, 122, 122);"));
    Disconnected_Label->setScaledContents(false);
    Disconnected_Label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Disconnected_Label->setTextFormat(Qt::PlainText);
    Disconnected_Label->setText(QStringLiteral("Connecting..."));
}

// Disabled until the main window makes the panel deletable.
void InvButton::BuildDeleteButton()
{
    ButtonCancel = new QPushButton(this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    ButtonCancel->setGeometry(280, 5, 16, 16);
    ButtonCancel->raise();
    ButtonCancel->setStyleSheet(QStringLiteral(
        "QPushButton#ButtonCancel { border: none; margin: 0px; padding: 0px; }\n"
        "QPushButton#ButtonCancel:pressed { border: none; margin: 0px; padding: 0px; }"));
    // From the picture loaded once: an icon made from the file name would
    // read and decode it again for every panel.
    ButtonCancel->setIcon(QIcon(WidgetUpdate::picture(QStringLiteral(":/buttonquit.png"))));
    ButtonCancel->setIconSize(QSize(16, 16));
    ButtonCancel->setFlat(true);
    ButtonCancel->setFocusPolicy(Qt::NoFocus); // deletes the equipment
    ButtonCancel->setEnabled(false);
    connect(ButtonCancel, &QPushButton::clicked, this, &InvButton::DeleteButton);
}

// The model label under the logo, the temperature and the snapshot picture.
void InvButton::BuildModelAndTemperature()
{
    Nominal = new QLabel(this);
    Nominal->setObjectName(QStringLiteral("Nominal"));
    Nominal->setGeometry(10, 118, 81, 20);
    Nominal->setAlignment(Qt::AlignCenter);
    Nominal->setTextFormat(Qt::PlainText);

    InvTemp = new QLabel(this);
    InvTemp->setObjectName(QStringLiteral("InvTemp"));
    InvTemp->setGeometry(kFiguresX, 80, 131, 16);
    InvTemp->setFont(pixelFont(12, 50));

    theSnapshot = new QLabel(this);
    theSnapshot->setGeometry(kSnapshotX, 30, 120, 70);
    theSnapshot->setScaledContents(true);
}

void InvButton::StartTimers()
{
    theLinkClock.start();
    // The repeating timers run from the plant-wide schedule: a Qt timer
    // each would cost every tick a walk past the timers of all panels.
    theQueryTimer = new PanelTimer(this);
    theTwoSecondTimer = new PanelTimer(this);
    thePollTimer = new PanelTimer(this);
    theHalfSecondTimer = new PanelTimer(this);
    connect(theQueryTimer, &PanelTimer::timeout, this, &InvButton::SendQuery);
    connect(theTwoSecondTimer, &PanelTimer::timeout, this, &InvButton::OneSecondActivity);
    connect(thePollTimer, &PanelTimer::timeout, this, &InvButton::PollEvents);
    connect(theHalfSecondTimer, &PanelTimer::timeout, this, &InvButton::HalfSecondActivity);
    theQueryTimer->start(theQueryInterval);
    theTwoSecondTimer->start(PanelTimings::TwoSecondMs);
    // The blink of the battery arrow and the poll of the parameters dialog
    // have work only on a TVO panel's synoptic and while that dialog is
    // open: they run only then (a plant of hundreds of panels would
    // otherwise spend most of its timer events on slots that return at once).
    theHalfSecondTimer->setInterval(PanelTimings::HalfSecondMs);
    thePollTimer->setInterval(PanelTimings::PollMs);

    theSlowTimer = new PanelTimer(this);
    connect(theSlowTimer, &PanelTimer::timeout, this, &InvButton::TheSlowTimer);
    theSlowTimer->start(SlowRoundPhase::RoundMs);
}

InvButton::~InvButton()
{
    // The children go after this object's own members; none of their
    // signals (a socket's disconnected(), a client's done()) may reach it.
    for (QObject *child : children())
        disconnect(child, nullptr, this, nullptr);
    delete theSocket;
    theSocket = nullptr;
    // The file of a download still running (its client, a child, writes
    // nothing more once these signals are gone).
    delete theFtpFile;
    theFtpFile = nullptr;
    delete theSettings;
    theSettings = nullptr;
}

bool InvButton::getTheServerIsConnected() const
{
    return theServerIsConnected && !theInvIsExcluded;
}

void InvButton::setTheHostAddress(const QHostAddress &address)
{
    theHostAddress = address;
}

void InvButton::setTheHostAddressHasChanged(bool changed)
{
    Q_UNUSED(changed)
    TryReconnect();
}

void InvButton::setIsStringBox(bool isStringBox)
{
    theIsStringBox = isStringBox;
}

bool InvButton::getTheInvIsTVO() const
{
    qCDebug(lcTvoFlag) << (theInvIsTVO ? "true" : "false");
    return theInvIsTVO;
}

void InvButton::setTheInvName(QString name)
{
    theInvName = name;
}

void InvButton::setThePort(int port)
{
    if (port != thePort) {
        thePort = port;
        thePortHasChanged = true;
    }
}

void InvButton::setTheFtpPort(int port)
{
    if (port != theFtpPort) {
        theFtpPort = port;
        theFtpPortHasChanged = true;
    }
}

bool InvButton::theInvWantsToChangeTcpPort()
{
    const bool was = thePortHasChanged;
    thePortHasChanged = false;
    return was;
}

bool InvButton::theInvWantsToChangeFtpPort()
{
    const bool was = theFtpPortHasChanged;
    theFtpPortHasChanged = false;
    return was;
}

void InvButton::ForceReconnect()
{
    TryReconnect();
}

// Identity, kind flags and the per-equipment settings file of a panel.

#include "equipment/invbutton.h"

#include <QDebug>
#include <QFont>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QFontMetrics>
#include <QTimer>

#include "equipment/equipmentsettings.h"
#include "equipment/norvelobject.h"
#include "plant/logcategories.h"

// Gives a panel its identity and kind and keeps them in step with its settings file. SetInvInfo
// derives address, ports, title and key, opens the settings under that key and loads the stored
// flags. Later changes come through the setters, which update the member and the file and, for the
// kind flags, also the logo, the widgets or the query state. Palesati lays the panel out for its
// kind and shows it, so it needs the flags that SetInvInfo sets. The setters accept a missing
// theSettings.
static const char kLastSync[] = "/inv/LastSync";
static const char kIsExcluded[] = "/inv/IsExcluded";
static const char kIsIxo[] = "/inv/IsIXO";
static const char kIsTvo[] = "/inv/IsTVO";
static const char kDnsName[] = "/inv/DnsName";
static const char kNoDnsName[] = "NO_DNS_NAME";

// The order matters: the title needs the address and the type, the key needs the address and the
// port, and LoadSettings needs the key, the type and the DNS name.
void InvButton::SetInvInfo(const QString &address, const QString &name, const QString &dnsName,
                           const QString &type, int port, int ftpPort, const QString &plant,
                           int keyPort)
{
    theInvName = name;
    // The connection, the key and the folder all use the same port: a port
    // of 0 stands for the Modbus default everywhere.
    thePort = port == 0 ? 502 : port;
    theFtpPort = ftpPort == 0 ? 21 : ftpPort;
    // Reset first, so that a second call with a plain type does not leave the panel a string box.
    theIsStringBox = false;

    if (EquipmentKindFlags::typeIsStringBox(type)) {
        theIsStringBox = true;
        theInvType = EquipmentKindFlags::typeWithoutPrefix(type);
        SetLogo(QStringLiteral(":/StringBox_01.png"));
    } else {
        theInvType = type;
    }

    // The marker text, not an empty string, means that there is no DNS name. Only then is the
    // numeric address used and the equipment taken as local.
    if (dnsName == QLatin1String(kNoDnsName)) {
        theInvAddress = address;
        theInvIsLocal = true;
    } else {
        theInvAddress = dnsName;
        theInvIsLocal = false;
    }

    SetPanelTitle(theInvAddress + QStringLiteral(" - ") + theInvName + QStringLiteral(" [") + theInvType
             + QStringLiteral("]"));
    theInvDnsName = dnsName;
    thePlant = plant;
    // The identity comes from the key's port; the socket opened below goes to thePort.
    const int identityPort = keyPort > 0 ? keyPort : thePort;
    theInvKey = theInvAddress + QLatin1Char('-') + QString::number(identityPort) + QLatin1Char('-') + plant;

    // The old object is bound to the old key, so it is replaced rather than reused; deleting a
    // null pointer on the first call does nothing.
    delete theSettings;
    theSettings = new EquipmentSettings(theInvKey);
    LoadSettings();

    ButtonExclude->setText(theInvIsExcluded ? QStringLiteral("R") : QStringLiteral("E"));
    if (!theServerIsConnected)
        OpenSocket();
    // Comes after LoadSettings, when theInvIsTVO is already known, so the TVO button is disabled
    // with the others.
    SetEnabledButtons(false);
}

// The title is centred above the panel; the delete, exclude and update
// buttons take the top right corner, so a longer title is cut short before
// them, with the whole title in the panel's tooltip. Called every 2000 ms:
// the same title is not measured again.
void InvButton::SetPanelTitle(const QString &title)
{
    if (title == theFullTitle)
        return;
    theFullTitle = title;
    // A centred title grows equally to both sides, so the room is twice the distance from the
    // middle to the first button, less 8 pixels. With a width of 400 and the button at 340 this
    // gives 2 * (340 - 200) - 8 = 272.
    const int room = 2 * (ButtonCancel->x() - width() / 2) - 8;
    const QFontMetrics fm = fontMetrics();
    if (fm.horizontalAdvance(title) <= room) {
        setTitle(title);
        // Clears the tooltip left by an earlier title that had been cut.
        setToolTip(QString());
        return;
    }
    setTitle(fm.elidedText(title, Qt::ElideRight, room));
    setToolTip(title);
}

// Needs theSettings to be set; LoadSettings checks that before calling. The same holds for the
// Bool variant.
void InvButton::SettingsSetDefaultIfCase__String(const char *key, QString &defaultValue,
                                                 QString &member)
{
    member = theSettings->readBack(key, defaultValue);
}

void InvButton::SettingsSetDefaultIfCase__Bool(const char *key, bool defaultValue, bool *member)
{
    *member = theSettings->readBack(key, defaultValue);
}

void InvButton::LoadSettings()
{
    if (!theSettings)
        return;
    qCDebug(lcLink) << theSettings->fileName();
    qCDebug(lcLink) << theInvDnsName + QStringLiteral(" - ") + QLatin1String(kNoDnsName);

    // A named variable is needed because the default is taken by non-const reference, to which a
    // temporary cannot bind.
    QString empty;
    SettingsSetDefaultIfCase__String(kLastSync, empty, theLastSync);
    SettingsSetDefaultIfCase__Bool(kIsExcluded, false, &theInvIsExcluded);
    SettingsSetDefaultIfCase__Bool(kIsIxo, false, &theInvIsIXO);
    SettingsSetDefaultIfCase__Bool(kIsTvo, false, &theInvIsTVO);
    // The DNS name is written from the member and not read back, so SetInvInfo must set it first.
    // An empty name is stored as the marker text.
    theSettings->write(kDnsName, theInvDnsName.isEmpty() ? QString::fromLatin1(kNoDnsName)
                                                         : theInvDnsName);

    if (theInvIsTVO) {
        CreateObjectsForTVO();
        ShowObjectsForTVO();
        // Both the current and the saved state are set, so that resuming from the saved one also
        // starts with the TVO alarms.
        theQueryStatus = QUERY_TVO_ALARMS;
        theSavedQueryStatus = QUERY_TVO_ALARMS;
    }
    if (theInvIsIXO) {
        SetLogo(theIsStringBox ? QStringLiteral(":/StringBox_01.png") : QStringLiteral(":/IXO.png"));
        // For a stored IXO the type text alone decides on the old register map: exactly 1.0.0
        // means old. The member and the gate are kept equal.
        theInverterHasOldModbus = theInvType == QLatin1String("1.0.0");
        theGates.oldModbus = theInverterHasOldModbus;
    }
    // The file goes to disk at once; no events are processed here, so no
    // other slot can run while the panel is half configured.
    theSettings->sync();
}

void InvButton::Palesati()
{
    // The first bar tells whether the string layout exists, so further calls do not create a
    // second set of bars and labels.
    if (theIsStringBox && !theSBBar[0]) {
        theQueryStatus = QUERY_SB;
        SetLogo(QStringLiteral(":/StringBox_01.png"));
        thePowerBar->hide();
        theInstantPower->hide();
        theInstantEnergy->hide();
        theGraphsButton->hide();
        theButtonAlarms->hide();
        ButtonMeasures->hide();
        Nominal->hide();
        InvTemp->hide();
        ButtonExclude->setEnabled(false);
        Disconnected_Label->setGeometry(160, 140, 160, 24);
        theValueOfBar->setGeometry(18, 122, 57, 14);
        QFont small;
        small.setPixelSize(11);
        theValueOfBar->setFont(small);
        theValueOfBar->setText(QStringLiteral("String Box"));
        QFont labelFont;
        labelFont.setPixelSize(9);
        labelFont.setWeight(50);
        for (int i = 0; i < RegisterBlocks::SbCurrentsWords; ++i) {
            auto *bar = new QProgressBar(this);
            bar->setObjectName(QStringLiteral("theSBBar"));
            // Bars and labels share a 30 pixel step: for i = 2 the bar starts at x = 165 and its
            // label at 161. UpdateValues fills them by the same index as SbCurrentsBlock.
            bar->setGeometry(105 + 30 * i, 40, 14, 80);
            bar->setValue(0);
            bar->setAlignment(Qt::AlignCenter);
            bar->setTextVisible(false);
            bar->setOrientation(Qt::Vertical);
            bar->setInvertedAppearance(false);
            bar->show();
            theSBBar[i] = bar;
            auto *label = new QLabel(this);
            label->setGeometry(101 + 30 * i, 122, 28, 14);
            label->setAlignment(Qt::AlignCenter);
            label->setFont(labelFont);
            label->setText(QStringLiteral("----"));
            label->show();
            theSBLabel[i] = label;
        }
    }
    if (theInvIsTVO) {
        CreateObjectsForTVO();
        ShowObjectsForTVO();
        theQueryStatus = QUERY_TVO_ALARMS;
        theSavedQueryStatus = QUERY_TVO_ALARMS;
    }
    ForceRefresh();
    show();
}

// The first matching kind wins: string box, IXO, battery, then plain inverter. In the last two a
// nominal power of exactly 200000 already takes the larger picture.
void InvButton::ShowLogoForPower()
{
    if (theIsStringBox) {
        SetLogo(QStringLiteral(":/StringBox_01.png"));
    } else if (theInvIsIXO) {
        SetLogo(QStringLiteral(":/IXO.png"));
    } else if (theBatteryLogoFlag) {
        SetLogo(theNominalPower >= 200000 ? QStringLiteral(":/centr2B.png")
                                          : QStringLiteral(":/centrB.png"));
    } else {
        SetLogo(theNominalPower < 200000 ? QStringLiteral(":/centr.png")
                                         : QStringLiteral(":/centr2.png"));
    }
}

void InvButton::setTheInvIsIXO(bool isIxo)
{
    // The previous value is kept because undoing is only right after a real change from IXO. A
    // panel that was not IXO just has the flag stored again.
    const bool was = theInvIsIXO;
    theInvIsIXO = isIxo;
    if (theSettings) {
        theSettings->write(kIsIxo, isIxo);
        theSettings->sync();
    }
    if (isIxo) {
        qCDebug(lcLink) << "IS IXO, setting Pixmap" << theInvType;
        SetLogo(QStringLiteral(":/IXO.png"));
        theInverterHasOldModbus = false;
        theGates.oldModbus = false;
        ButtonProbes->hide();
    } else if (was) {
        // Undo what the IXO line switched: the logo, the register map that
        // the firmware version gives, and the probe button.
        theGates.oldModbus = !(theGates.version >= 123);
        theInverterHasOldModbus = theGates.oldModbus;
        ShowLogoForPower();
        SetProbesIconAccordingly();
    }
}

// Switching on only stores the flag; the synoptic is built by LoadSettings or Palesati. Switching
// off takes effect at once.
void InvButton::setTheInvIsTVO(bool isTvo)
{
    qCDebug(lcLink, "%s called.", "setTheInvIsTVO");
    const bool was = theInvIsTVO;
    if (theSettings) {
        theSettings->write(kIsTvo, isTvo);
        theSettings->sync();
    }
    theInvIsTVO = isTvo;
    if (was && !isTvo) {
        HideObjectsForTVO();
        // The test relies on the TVO states standing together in the enumeration. A query cycle
        // left in one of them would go on asking for TVO blocks, so both states restart at the
        // first one of the panel's profile.
        if (theQueryStatus >= QUERY_TVO_ALARMS && theQueryStatus <= QUERY_TVO_STATUS) {
            theQueryStatus = QueryCycle::firstState(queryProfile());
            theSavedQueryStatus = theQueryStatus;
        }
    }
}

void InvButton::HideObjectsForTVO()
{
    // Without this check, the inverter widgets would be shown and the status label moved on a
    // panel that never had a synoptic.
    if (!tvoWidgetsCreated)
        return;
    // No synoptic, no arrow to blink.
    theHalfSecondTimer->stop();
    QWidget *synoptic[] = {Raddr, Inv,    Batt,  lri,      lri_2,     inr,       inr_2,    Byp_1,
                           inr_3, Byp_c,  Byp_2, Iout_1,   Byp_c_2,   Iout_2,    inr_4,    ButtonMeas,
                           InAmpsPerc, BattPerc, OutWPerc, PN, Byp_1a, Arrow, Byp};
    for (QWidget *w : synoptic)
        if (w)
            w->hide();
    theIcon->show();
    Disconnected_Label->setGeometry(140, 102, 200, 24);
    ForceRefresh();
    // A string box keeps these widgets hidden, as Palesati left them.
    if (!theIsStringBox) {
        QWidget *inverterWidgets[] = {theInstantPower, theInstantEnergy, thePowerBar, theValueOfBar,
                                      theGraphsButton, theButtonAlarms,  ButtonMeasures};
        for (QWidget *w : inverterWidgets)
            w->show();
    }
}

// Changes only the stored name. The address, title and key stay as they were until SetInvInfo runs
// again.
void InvButton::setTheInvDnsName(const QString &dnsName)
{
    theInvDnsName = dnsName;
    if (theSettings) {
        theSettings->write(kDnsName, dnsName);
        theSettings->sync();
    }
}

void InvButton::setTheLastSync(const QString &date)
{
    // The member is what GraphsButton hands to the graph window; the stored copy lets LoadSettings
    // restore the date the next time the panel is set up.
    theLastSync = date;
    if (theSettings) {
        theSettings->write(kLastSync, date);
        theSettings->sync();
    }
}

// The panel display: what an inverter or string-box panel shows of the
// register blocks the poller stored, the status line and the title colours.

#include "equipment/invbutton.h"

#include <QLabel>
#include <QMutexLocker>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>

#include <cstring>

#include "dialogs/dialogcommparams.h"
#include "dialogs/measures.h"
#include "dialogs/probeschoose.h"
#include "equipment/equipmentstatus.h"
#include "equipment/miniplotdata.h"
#include "equipment/paneltext.h"
#include "equipment/registermap.h"
#include "equipment/widgetupdate.h"

namespace {

// The title greyed or blue: only the panel itself is polished again.
void ShowTitleGrey(QWidget *panel, bool grey)
{
    if (panel->property(InvButton::TitleGreyProperty).toBool() == grey)
        return;
    panel->setProperty(InvButton::TitleGreyProperty, grey);
    panel->style()->unpolish(panel);
    panel->style()->polish(panel);
    panel->update();
}

namespace Map = RegisterMap;

const char kPowerBarStyle[] =
    "QProgressBar { border: 1px solid grey; border-radius: 5px; text-align: center; }\n"
    "QProgressBar::chunk { background-color: rgb(60, 200, 20); width: 10px; margin: 0px; }";

} // namespace

// Everything UpdateValues reads. Filled field by field over a zeroed
// record, so that two records compare equal byte for byte.
InvButton::RefreshInputs InvButton::refreshInputs(const InvButton &p)
{
    InvButton::RefreshInputs in;
    std::memset(&in, 0, sizeof in);
    std::memcpy(in.measures, p.MeasuresBlock, sizeof in.measures);
    std::memcpy(in.status, p.StatusBlock, sizeof in.status);
    std::memcpy(in.sbCurrents, p.SbCurrentsBlock, sizeof in.sbCurrents);
    in.dailyEnergy = p.theDailyEnergy;
    in.nominalPower = p.theNominalPower;
    in.kvpac = p.theKVPAC;
    in.stringBox = p.theIsStringBox;
    in.deleted = p.theInvIsDeleted;
    in.ixo = p.theInvIsIXO;
    in.oldModbus = p.theInverterHasOldModbus;
    in.valid = p.theMeasuresAreValid;
    in.vnc = p.theVncIsConnected;
    in.sbBars = p.theSBBar[0] != nullptr;
    in.sbSilent = p.theStringsAreSilent;
    return in;
}

void InvButton::RefreshPanel()
{
    // The windows fed by the refresh get every tick, as the day-power
    // curve's rebuild does.
    const bool feeds = theMeasures || theDialogCommParams || theProbesChoose || theDayPowerIsFresh;
    if (!feeds && theShownInputsAreValid) {
        const RefreshInputs now = refreshInputs(*this);
        if (std::memcmp(&now, &theShownInputs, sizeof now) == 0) {
            ++theLinkTally.refreshesSkipped;
            return;
        }
    }
    ++theLinkTally.refreshes;
    UpdateValues();
}

void InvButton::UpdateValues()
{
    theShownInputs = refreshInputs(*this);
    theShownInputsAreValid = true;
    if (theIsStringBox) {
        for (int i = 0; i < RegisterBlocks::SbCurrentsWords; ++i) {
            if (!theSBBar[i] || !theSBLabel[i])
                continue;
            if (theStringsAreSilent) {
                theSBLabel[i]->setText(QLatin1String(PanelText::Placeholder));
                theSBBar[i]->setValue(0);
                continue;
            }
            theSBLabel[i]->setText(PanelText::stringCurrent(SbCurrentsBlock[i]));
            theSBBar[i]->setValue(PanelText::stringBar(SbCurrentsBlock[i]));
            theSBBar[i]->repaint();
        }
        return;
    }

    // A panel waiting to be deleted keeps the emptied look its delete
    // button gave it.
    if (theInvIsDeleted)
        return;

    ButtonUpdate->show();
    ButtonUpdate->setEnabled(theInvIsIXO || !theInverterHasOldModbus);

    theInvGetsCommands = EquipmentStatus::decode(StatusBlock).acceptsCommands;

    if (!theMeasuresAreValid) {
        InvTemp->hide();
        Stamp->hide();
        ShowEmptyLoadBar();
        UpdateProbeValuesInDialog();
        return;
    }

    double power = 0.0;
    {
        QMutexLocker lock(&gWriteData);
        // Phase powers are unsigned words in tens of W.
        const quint16 *phase = MeasuresBlock + Map::Measures::PhasePower1;
        const int sum = int(phase[0]) + int(phase[1]) + int(phase[2]);
        power = sum * 10.0;
    }

    theInstantPower->setText(PanelText::power(power, theInvIsIXO));
    theInstantEnergy->setText(PanelText::dailyEnergy(theDailyEnergy));

    if (theVncIsConnected) {
        WidgetUpdate::setToolTip(theVnc, QStringLiteral("A VNC client is connected to this device"));
        theVnc->show();
    } else {
        WidgetUpdate::setToolTip(theVnc, QString());
        theVnc->hide();
    }

    theLastPower = power;

    double load = 0.0;
    if (PanelText::loadPercent(power, theNominalPower, theKVPAC, &load)) {
        theValueOfBar->setText(PanelText::load(power, theNominalPower, theKVPAC));
        // Outside 0..100 the bar keeps its value.
        thePowerBar->setValue(int(load));
        WidgetUpdate::setStyleSheet(thePowerBar, QLatin1String(kPowerBarStyle));
    } else {
        theValueOfBar->setText(QLatin1String(PanelText::Placeholder));
    }

    const quint16 status = MeasuresBlock[Map::Measures::OperatingStatus];
    WidgetUpdate::showPicture(Stamp, PanelText::statusIcon(status, &theAlarmFlag));

    if (theMeasures)
        theMeasures->setTheInvStatus(status);
    if (theDialogCommParams)
        theDialogCommParams->setTheEthCommandsDisabled(theInverterHasOldModbus || !theInvGetsCommands);

    // Tenths of a degree, signed: an equipment below freezing reads negative.
    InvTemp->setText(PanelText::temperature(qint16(MeasuresBlock[Map::Measures::Temperature])));

    if (theDayPowerIsFresh) {
        MiniPlotData::rebuild(DayPowBlock, theMiniPlotDataX, theMiniPlotDataY);
        theDayPowerIsFresh = false;
    }

    InvTemp->show();
    Stamp->show();
    UpdateProbeValuesInDialog();
}

void InvButton::ShowEmptyLoadBar()
{
    thePowerBar->setValue(0);
    theValueOfBar->setText(QStringLiteral("0.0%"));
}

void InvButton::ShowFiguresNotAvailable()
{
    theMeasuresAreValid = false;
    theMeasuresSinceConnect = false;
    theInstantPower->setText(QStringLiteral("P = ----"));
    theInstantEnergy->setText(QStringLiteral("E = ----"));
    InvTemp->setText(QStringLiteral("----"));
    Stamp->hide();
    ShowEmptyLoadBar();
    ForceRefresh();
}

void InvButton::setTheStatus(QString text)
{
    Disconnected_Label->setText(text);
    if (theDialogCommParams)
        theDialogCommParams->setTheStatus(text);
}

void InvButton::TitleBlue()
{
    ShowTitleGrey(this, false);
}

void InvButton::TitleGray()
{
    ShowTitleGrey(this, true);
}

void InvButton::SetStylesheetForProbeButton(int state, int count)
{
    // Set only when it changes: a sheet set anew repolishes the button (at
    // every type-block read, after every reconnection).
    WidgetUpdate::setStyleSheet(ButtonProbes, PanelText::probeButtonStyle(state, count));
}

void InvButton::UpdateProbeValuesInDialog()
{
    if (!theProbesChoose)
        return;
    for (int i = 0; i < RegisterBlocks::ProbeCount; ++i) {
        if (!(theProbeMask & (1u << i)))
            continue;
        const qint16 value = qint16(MeasuresBlock[Map::Measures::FirstProbe + i]);
        theProbesChoose->setTheProbeString(unsigned(i), PanelText::probeValue(value),
                                           QString::fromLatin1(theProbeNames[i]),
                                           QString::fromLatin1(theProbeUnits[i]));
    }
}

bool InvButton::theInvIsInAlarm()
{
    return theAlarmFlag;
}

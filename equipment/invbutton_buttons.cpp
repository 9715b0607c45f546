// The panel's buttons and the windows opened from it: enabling rule,
// exclusion, the delete request, the logo, and the life of the child
// windows (each created once with the panel as parent and reused).

#include "equipment/invbutton.h"

#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "dialogs/dialogalarms.h"
#include "dialogs/dialogcommparams.h"
#include "dialogs/measures.h"
#include "dialogs/probeschoose.h"
#include "equipment/equipmentsettings.h"
#include "equipment/equipmentstatus.h"
#include "equipment/norvelobject.h"
#include "equipment/paneltext.h"
#include "logs/dialoggraph.h"

namespace {
// Handles the clicks on a panel and the windows they open. A click handler creates its window when
// there is none, then hands it the panel's current data before showing it, so a kept window
// follows changes made since the last click. The close handlers drop the pointer, and the next
// click then builds a new window. Exclusion and deletion are flags that other methods test:
// theInvIsExcluded keeps the parameter and measures windows from opening, theInvIsDeleted keeps
// the emptied panel empty.
const char kExcludedKey[] = "/inv/IsExcluded";
} // namespace

// ButtonMeas is tested for null as well as for the TVO flag, because it belongs to the TVO
// widgets, which other panels may not have. The flag is kept in theEnabledButtonsFlag besides
// being applied.
void InvButton::SetEnabledButtons(bool enabled)
{
    theEnabledButtonsFlag = enabled;
    ButtonProbes->setEnabled(enabled);
    if (theInvIsTVO && ButtonMeas)
        ButtonMeas->setEnabled(enabled);
    ButtonMeasures->setEnabled(enabled);
    theButtonAlarms->setEnabled(enabled);
    theGraphsButton->setEnabled(enabled);
    if (!enabled) {
        // The bar is emptied here, outside UpdateValues, so the inputs remembered by RefreshPanel
        // no longer tell what is on screen. Without the forced refresh, unchanged registers could
        // leave the bar at 0 after the panel is enabled again.
        thePowerBar->setValue(0);
        ForceRefresh();
    }
    thePowerBar->setEnabled(enabled);
    // The ports-only mode follows the connection, not the argument: excluding a panel that is
    // still connected disables its buttons but passes false here.
    if (theDialogCommParams)
        theDialogCommParams->setThePortsOnly(!theServerIsConnected);
}

void InvButton::SetDeletable(bool deletable)
{
    // DeleteButton has hidden ButtonCancel for good; a late call must not bring it back.
    if (theInvIsDeleted)
        return;
    ButtonCancel->setVisible(deletable);
    ButtonCancel->setEnabled(deletable);
}

void InvButton::DeleteButton()
{
    // A second request would put another wait label on top of the first.
    if (theInvIsDeleted)
        return;
    // From here on UpdateValues returns early for an inverter panel and the probe button stays
    // hidden, so a later refresh does not undo the hiding below.
    theInvIsDeleted = true;

    QWidget *hidden[] = {ButtonProbes, ButtonMeasures,  ButtonUpdate,  Disconnected_Label, ButtonCancel,
                         Nominal,      InvTemp,         Stamp,         theSnapshot,        theGraphsButton,
                         theInstantPower, thePowerBar,  theValueOfBar, theInstantEnergy,   theButtonAlarms,
                         theIcon,      line};
    for (QWidget *w : hidden)
        w->hide();
    ButtonExclude->setEnabled(false);

    theWaitLabel = new QLabel(QStringLiteral("Wait..."), this);
    QFont font;
    font.setFamily(QStringLiteral("MicraC"));
    font.setPixelSize(48);
    theWaitLabel->setFont(font);
    theWaitLabel->setGeometry(50, 10, 280, 150);
    theWaitLabel->show();
}

void InvButton::ExcludeButton()
{
    // String boxes cannot be excluded; Palesati also disables their exclude button.
    if (theIsStringBox)
        return;
    theInvIsExcluded = !theInvIsExcluded;
    if (theInvIsExcluded) {
        ButtonExclude->setText(QStringLiteral("R"));
        ButtonExclude->setToolTip(QStringLiteral("Include"));
        SetEnabledButtons(false);
    } else {
        ButtonExclude->setText(QStringLiteral("E"));
        ButtonExclude->setToolTip(QStringLiteral("Exclude"));
        SetEnabledButtons(true);
    }
    // The key must stay the same text as kIsExcluded in the identity file, where LoadSettings
    // reads it back; otherwise an excluded panel would come back included. Without settings the
    // change lasts only as long as the panel.
    if (theSettings) {
        theSettings->write(kExcludedKey, theInvIsExcluded);
        theSettings->sync();
    }
}

void InvButton::InvClicked()
{
    if (theInvIsExcluded)
        return;
    // Decoded again at the click, because UpdateValues sets this flag only for inverter panels and
    // only when it runs.
    theInvGetsCommands = EquipmentStatus::decode(StatusBlock).acceptsCommands;
    if (!theDialogCommParams) {
        theDialogCommParams = new DialogCommParams(this);
        theDialogCommParams->setIsStringBox(theIsStringBox);
    }
    // The dialog's requests are taken by the 150 ms poll, which runs while
    // the dialog exists.
    if (!thePollTimer->isActive())
        thePollTimer->start();
    theDialogCommParams->SetSnapshotImage(theInvFolder + QStringLiteral("/snapshot.png"));
    theDialogCommParams->setTheFtpPort(theFtpPort);
    theDialogCommParams->setTheModbusPort(thePort);
    theDialogCommParams->setTheInvIsLocal(theInvIsLocal);
    theDialogCommParams->setTheIp(theInvAddress);
    theDialogCommParams->setTheName(theInvName);
    theDialogCommParams->setTheInverterHasOldModbus(theInverterHasOldModbus);
    theDialogCommParams->setTheEthCommandsDisabled(!theInvGetsCommands);
    theDialogCommParams->setThePortsOnly(!theServerIsConnected);
    theDialogCommParams->show();
}

void InvButton::MeasuresClicked()
{
    if (theInvIsExcluded)
        return;
    if (!theMeasures)
        theMeasures = new Measures(this);
    theMeasures->setTheShowNewValues(!theInverterHasOldModbus);
    theMeasures->setTheWindowTitle(theInvName);
    // With the upTo123 gate set the window is given type 1, whatever theInvTypeCode holds;
    // otherwise the code is narrowed to 16 bits.
    theMeasures->setTheInvType(theGates.upTo123 ? 1 : static_cast<unsigned short>(theInvTypeCode));
    theMeasures->setTheInvIsIxo(theInvIsIXO);
    theMeasures->SetNominalPower(theNominalPower);
    theMeasures->show();
}

void InvButton::GraphsButton()
{
    if (!theDialogGraph)
        theDialogGraph = new DialogGraph(this);
    theDialogGraph->setTheIp(theInvAddress);
    theDialogGraph->setThePort(thePort);
    theDialogGraph->setThePlant(thePlant);
    theDialogGraph->setTheStoragePath(theStoragePath);
    theDialogGraph->setTheFtpPort(theFtpPort);
    theDialogGraph->setTheInvIsIxo(theInvIsIXO);
    theDialogGraph->setTheInvName(theInvName);
    // At every click: an equipment renamed since shows its new name.
    theDialogGraph->ShowTitle();
    // The equipment counts as answering while fewer than SilentTicks timeouts have been counted;
    // at exactly SilentTicks it is already silent.
    theDialogGraph->setTheInvIsConnected(theTimeoutCounter < QueryCycle::SilentTicks);
    theDialogGraph->SetNumOfModules(PanelText::moduleCount(theNominalPower));
    theDialogGraph->SetProbeLabels(GetTheProbeLabel(0), GetTheProbeLabel(1), GetTheProbeLabel(2), GetTheProbeLabel(3));
    // After the answering flag: the browser takes the date only while the
    // equipment answers.
    theDialogGraph->setTheLastSync(theLastSync);
    theDialogGraph->show();
}

void InvButton::AlarmsButton()
{
    if (!theDialogAlarms)
        theDialogAlarms = new DialogAlarms(this);
    theDialogAlarms->setAlarmDialogTitle(theInvAddress + QStringLiteral(" - ") + theInvName);
    theDialogAlarms->show();
}

void InvButton::GraphIsClosed()
{
    // Only the pointer is forgotten here, nothing is deleted. GraphsButton finds it null and
    // creates a new window.
    theDialogGraph.clear();
}

void InvButton::AlarmsDialogIsClosed()
{
    theDialogAlarms.clear();
}

void InvButton::ChildClosing()
{
    theMeasures.clear();
    // Cleared together with the window, so that the identifiers count as not yet sent when a new
    // measures window opens.
    theIdentsSent = false;
}

// ---- external probes -----------------------------------------------------

void InvButton::ProbesClicked()
{
    if (!theProbesChoose)
        theProbesChoose = new ProbesChoose(this);
    // Only the low four mask bits reach the dialog: 0x35 is passed on as 0x05, probes 0 and 2.
    theProbesChoose->setTheMask(static_cast<unsigned char>(theProbeMask & 0x0F));
    theProbesChoose->setTheChosen(theChosenProbe);
    theProbesChoose->show();
    UpdateProbeValuesInDialog();
}

void InvButton::SetProbesIconAccordingly()
{
    int count = 0;
    for (int i = 0; i < RegisterBlocks::ProbeCount; ++i)
        if (theProbeMask & (1u << i))
            ++count;
    // An IXO with the old Modbus map shows no probe button whatever the mask says. The style below
    // still gets the full count, for example 2 for mask 0x05.
    const bool shown = count != 0 && !(theInvIsIXO && theInverterHasOldModbus) && !theInvIsDeleted;
    ButtonProbes->setVisible(shown);
    SetStylesheetForProbeButton(theChosenProbe != 0 ? 1 : 0, count);
}

// Besides counting, this sets the visibility of the probe button by the same rule as
// SetProbesIconAccordingly. Here an IXO with the old map returns 0 even when mask bits are set.
int InvButton::GetNumberOfProbesConfigured()
{
    int count = 0;
    if (!(theInvIsIXO && theInverterHasOldModbus))
        for (int i = 0; i < RegisterBlocks::ProbeCount; ++i)
            if (theProbeMask & (1u << i))
                ++count;
    ButtonProbes->setVisible(count != 0 && !theInvIsDeleted);
    return count;
}

void InvButton::setTheChosenProbe(int probe)
{
    // Probes are numbered from 1 and 0 means none, so a number out of range, such as -1, clears
    // the choice. The change request is raised even when the choice stays the same.
    theChosenProbe = (probe >= 1 && probe <= RegisterBlocks::ProbeCount) ? probe : 0;
    theProbeChangeRequest = true;
    SetProbesIconAccordingly();
    if (theChosenProbe != 0)
        UpdateLocalMeasure();
}

quint16 InvButton::getTheProbeMax(int probe)
{
    // The argument counts from 1 while the array counts from 0: probe 1 reads theProbeMaxima[0].
    // Probe 0 or a number past the last gives 100. GetTheProbeLabel, in contrast, takes an index
    // from 0.
    return probe >= 1 && probe <= RegisterBlocks::ProbeCount ? theProbeMaxima[probe - 1] : 100;
}

QString InvButton::GetTheProbeLabel(int index)
{
    if (index < 0 || index >= RegisterBlocks::ProbeCount)
        return QString();
    return QString::fromLatin1(theProbeNames[index]);
}

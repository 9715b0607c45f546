// The panel's periodic activities: the 2000 ms refresh of the title, the
// last-seen time and the TVO figures and synoptic, and the 500 ms blink of
// the TVO battery arrow.

#include "equipment/invbutton.h"

#include <QDateTime>
#include <QDebug>
#include <QLabel>
#include <QPixmap>

#include <cstring>

#include "equipment/paneltext.h"
#include "equipment/querycycle.h"
#include "equipment/registermap.h"
#include "equipment/widgetupdate.h"
#include "plant/logcategories.h"

namespace {
namespace Tvo = RegisterMap::TvoMeasures;
constexpr int TvoFlags = RegisterMap::TvoAlarms::Flags;
} // namespace

// The local time now, taken once for all the panels whose timers run in
// the same millisecond (the 2000 ms ticks of a whole plant come due
// together): each reading of the local time looks up the time zone.
// GUI thread only.
static QDateTime localTimeNow()
{
    static qint64 lastMs = -1;
    static QDateTime last;
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    if (ms != lastMs) {
        last = QDateTime::fromMSecsSinceEpoch(ms);
        lastMs = ms;
    }
    return last;
}

// A TVO unit whose link is up but which has answered nothing for ten query
// ticks is shown like one whose link is down. An excluded unit is not
// polled, so its silence means nothing.
bool InvButton::TvoIsSilent() const
{
    return theServerIsConnected && !theInvIsExcluded && theTimeoutCounter >= QueryCycle::SilentTicks;
}

void InvButton::OneSecondActivity()
{
    if (theInvIsTVO) {
        const bool silent = TvoIsSilent();
        if (!theServerIsConnected || silent) {
            std::memset(TvoAlarmsBlock, 0, sizeof TvoAlarmsBlock);
            std::memset(TvoMeasuresBlock, 0, sizeof TvoMeasuresBlock);
            TvoStatusBlock = TvoStatusBlockData();
            // Zeroed blocks are no data: the synoptic stays grey until the
            // unit's next status reply marks its data valid again.
            tvoDataValid = false;
            ShowTVOSynopticOffline();
            if (silent)
                setTheStatus(QStringLiteral("TIMEOUT"));
        } else if (tvoDataValid) {
            SetPanelTitle(PanelText::tvoTitle(GetRealIp(), theInvName, TvoStatusBlock.version));
            PN->setText(PanelText::tvoNominalPower(TvoMeasuresBlock[Tvo::NominalPower]));
            qCDebug(lcLink) << "PUNTO 1";
            ManageTVOSynopticComponents();
            qCDebug(lcLink) << "PUNTO 2";
            BattPerc->setText(PanelText::tvoBattery(TvoMeasuresBlock[Tvo::BatteryCapacity]));
            const quint16 *load = TvoMeasuresBlock + Tvo::OutputLoad1;
            OutWPerc->setText(PanelText::tvoOutputLoad(qint16(load[0]), qint16(load[1]),
                                                       qint16(load[2])));
            qCDebug(lcLink) << "PUNTO 3";
            InAmpsPerc->setText(PanelText::tvoInputCurrent(&TvoMeasuresBlock[Tvo::InputCurrent1],
                                                           TvoMeasuresBlock[Tvo::NominalPower],
                                                           TvoMeasuresBlock[Tvo::NominalVoltage]));
            setTheStatus(QStringLiteral("Ready."));
        }
    } else {
        SetPanelTitle(PanelText::title(GetRealIp(), theInvName, theIsStringBox ? theInvType : theGates.text));
    }

    if (theServerIsConnected) {
        theLastSeenIsValid = true;
        theLastSeen = localTimeNow();
    }
}

void InvButton::HalfSecondActivity()
{
    if (!theInvIsTVO || !theServerIsConnected || !synopticDrawn || !tvoWidgetsCreated)
        return;
    // The arrow blinks only on a diagram drawn from the unit's data.
    if (!theTvoLook.live)
        return;
    if (arrowBlinkOn) {
        Arrow->setPixmap(QPixmap());
        arrowBlinkOn = false;
    } else {
        WidgetUpdate::showPicture(Arrow, TvoSynoptic::arrowImage(TvoAlarmsBlock[TvoFlags]));
        arrowBlinkOn = true;
    }
    Arrow->show();
}

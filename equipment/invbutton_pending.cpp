// Temporary bodies of panel operations whose real form is being written
// elsewhere; each group goes away as its own file lands.

#include "invbutton.h"

#include <QLabel>

// ---- display ---------------------------------------------------------------

void InvButton::UpdateValues() {}

void InvButton::setTheStatus(QString text)
{
    Disconnected_Label->setText(text);
}

void InvButton::TitleBlue() {}
void InvButton::TitleGray() {}
void InvButton::SetStylesheetForProbeButton(int state, int count)
{
    Q_UNUSED(state)
    Q_UNUSED(count)
}
void InvButton::UpdateProbeValuesInDialog() {}
bool InvButton::theInvIsInAlarm() { return theAlarmFlag; }

// ---- buttons ---------------------------------------------------------------

void InvButton::SetEnabledButtons(bool enabled)
{
    theEnabledButtonsFlag = enabled;
}
void InvButton::SetDeletable(bool deletable) { Q_UNUSED(deletable) }
void InvButton::GraphIsClosed() { theDialogGraph = nullptr; }
void InvButton::AlarmsDialogIsClosed() { theDialogAlarms = nullptr; }
void InvButton::ChildClosing()
{
    theMeasures = nullptr;
    theIdentsSent = false;
}
void InvButton::InvClicked() {}
void InvButton::DeleteButton() {}
void InvButton::ExcludeButton() {}
void InvButton::GraphsButton() {}
void InvButton::AlarmsButton() {}
void InvButton::MeasuresClicked() {}
void InvButton::ProbesClicked() {}
void InvButton::SetProbesIconAccordingly() {}
void InvButton::setTheChosenProbe(int probe) { theChosenProbe = probe; }
quint16 InvButton::getTheProbeMax(int probe)
{
    return probe >= 1 && probe <= 4 ? theProbeMaxima[probe - 1] : 100;
}
QString InvButton::GetTheProbeLabel(int index)
{
    return QString::fromLatin1(theProbeNames[index]);
}

// ---- energy ----------------------------------------------------------------

double InvButton::InstantPowerForPlant() { return theMeasuresSinceConnect ? theLastPower : 0.0; }
double InvButton::getTheTotalEnergy() { return theTotalEnergy; }
double InvButton::getMonthlyEnergy(unsigned int year, unsigned int month)
{
    Q_UNUSED(year)
    Q_UNUSED(month)
    return 0.0;
}
void InvButton::FillMonthlyEnergy(int year) { Q_UNUSED(year) }
QVector<double> &InvButton::getTheMiniPlotDataX() { return theMiniPlotDataX; }
QVector<double> &InvButton::getTheMiniPlotDataY() { return theMiniPlotDataY; }
QVector<double> &InvButton::getTheMiniPlotDataYExtra() { return theMiniPlotDataYExtra; }
void InvButton::UpdateLocalMeasure() {}

// ---- tvo -------------------------------------------------------------------

void InvButton::CreateObjectsForTVO() {}
void InvButton::ShowObjectsForTVO() {}
void InvButton::ManageTVOSynopticComponents() {}
void InvButton::ShowTVOSynopticOffline() {}
void InvButton::TVOMeasuresClicked() {}

// ---- periodic --------------------------------------------------------------

void InvButton::OneSecondActivity() {}
void InvButton::HalfSecondActivity() {}

// ---- ftp -------------------------------------------------------------------

void InvButton::StartFtpActivity(int kind) { Q_UNUSED(kind) }
void InvButton::StartFtpActivityTimer() {}
void InvButton::RestartFtpActivityTimer() {}
void InvButton::StopFtpActivityTimer(int unused) { Q_UNUSED(unused) }
void InvButton::CloseOpenFileAndFtp(int unused) { Q_UNUSED(unused) }
void InvButton::CloseFtp(int unused) { Q_UNUSED(unused) }
void InvButton::ManageFtpGetOfLogs() {}
void InvButton::ManageFtpGetOfHisRam() {}
void InvButton::SetLastSync(int day, int month, int year)
{
    Q_UNUSED(day)
    Q_UNUSED(month)
    Q_UNUSED(year)
}
void InvButton::SaveTodaySync() {}
void InvButton::ftpCommandFinished(int id, bool error)
{
    Q_UNUSED(id)
    Q_UNUSED(error)
}
void InvButton::ftpDone(bool aDoneFlag) { Q_UNUSED(aDoneFlag) }
void InvButton::addToList(const QUrlInfo &info) { Q_UNUSED(info) }
void InvButton::ftpUpdateDataTransferProgress(qint64 readBytes, qint64 totalBytes)
{
    Q_UNUSED(readBytes)
    Q_UNUSED(totalBytes)
}
void InvButton::ftpStateChangedEvent(int state) { Q_UNUSED(state) }
void InvButton::TheSlowTimer() {}
void InvButton::ftpActivityTimer() {}
void InvButton::PollEvents() {}
void InvButton::UpdateButton() {}

// The equipment folder and the event log of a panel.

#include "equipment/invbutton.h"

#include <QDate>
#include <QDir>

#include "equipment/equipmentsettings.h"
#include "logs/downloadfile.h"

void InvButton::setTheStoragePath(const QString &path)
{
    const QDate today = QDate::currentDate();
    // The key is made a single safe folder name: an address, a DNS name or
    // a plant name can never lead out of the storage root.
    theInvFolder = path + equipmentFileName(theInvKey);
    theHisRamFolder = theInvFolder + QStringLiteral("/hisram");
    if (!QDir(theHisRamFolder).exists())
        QDir().mkpath(theHisRamFolder);
    // What a killed run was downloading: side files no running program
    // still writes.
    DownloadFile::removeLeftovers(theInvFolder);
    DownloadFile::removeLeftovers(theHisRamFolder);
    theStoragePath = path;
    theEventLog.setFile(theInvFolder + QStringLiteral("/Inv.Log"));
    FillMonthlyEnergy(today.year());
}

void InvButton::WriteToLog(QString message)
{
    theEventLog.append(theInvAddress, message);
}

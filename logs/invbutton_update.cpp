// The software update of an equipment: the chosen archive is sent to its
// FTP server as "Update.tgz"; the next Modbus request then triggers it.

#include "equipment/invbutton.h"

#include <QDebug>
#include <QFile>

#include "ftp/qftp.h"
#include "logs/updatearchivechooser.h"
#include "plant/logcategories.h"

void InvButton::UpdateButton()
{
    // Runs a nested event loop: the activity replaced below is the one
    // running when the dialog closes.
    theUpdateFileName = UpdateArchiveChooser::choose(this);
    if (theUpdateFileName.isEmpty())
        return;

    QFile archive(theUpdateFileName);
    QByteArray bytes;
    if (archive.open(QIODevice::ReadOnly))
        bytes = archive.readAll();
    if (bytes.isEmpty()) {
        // Nothing to send, and no trigger for an archive the equipment
        // never received.
        qCDebug(lcFtp) << "update archive unreadable or empty:" << theUpdateFileName;
        setTheStatus(QStringLiteral("Update file unreadable or empty."));
        return;
    }

    theFtpActivityKind = FtpActivityKind::Update;
    theUpdateBytes = bytes;
    CloseFtp();
    theFtp = NewFtpActivityClient();
    theFtp->connectToHost(GetRealIp(), quint16(getTheFtpPort()));
    theUpdateIsActive = true;
    theUpdateIsComplete = false;
    setTheStatus(QStringLiteral("Contacting..."));
}

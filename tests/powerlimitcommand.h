#ifndef POWERLIMITCOMMAND_H
#define POWERLIMITCOMMAND_H

// A power reduction given from a panel's commands dialog, as the user
// gives it: the parameters dialog opened on the panel, its commands
// dialog, the power box ticked with a percentage, Apply.

#include <QCheckBox>
#include <QLineEdit>
#include <QtTest>

#include "dialogs/dialogcommparams.h"
#include "dialogs/dialogsetup.h"
#include "equipment/commandstatus.h"
#include "invbuttonaccess.h"

namespace powerlimit {

// The commands dialog holding the command applied; null when it did not open.
inline DialogSetup *apply(InvButton &p, int percent)
{
    auto *params = new DialogCommParams(&p);
    inside(p).theDialogCommParams() = params;
    QMetaObject::invokeMethod(params, "on_CommandsButton_clicked");
    auto *commands = params->findChild<DialogSetup *>();
    if (!commands)
        return nullptr;
    commands->findChild<QCheckBox *>(QStringLiteral("checkBoxP"))->setChecked(true);
    commands->findChild<QLineEdit *>(QStringLiteral("Power"))->setText(QString::number(percent));
    QMetaObject::invokeMethod(commands, "on_pushButtonApply_clicked");
    return commands;
}

// Whether the command shows its end ("Command Ok.", "Error", ...).
inline bool ended(const DialogSetup *commands)
{
    const int s = commands->getTheCommandStatus();
    return s != CommandStatus::Verifying && s != CommandStatus::Sending && s != CommandStatus::Working;
}

} // namespace powerlimit

#endif

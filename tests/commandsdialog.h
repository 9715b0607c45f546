#ifndef COMMANDSDIALOG_H
#define COMMANDSDIALOG_H

// Opens a panel's commands dialog as its parameters dialog does, and asks
// for a power reduction there as the user does: the box ticked, the
// percentage typed, Apply.

#include <QCheckBox>
#include <QLineEdit>

#include "dialogs/dialogcommparams.h"
#include "dialogs/dialogsetup.h"
#include "invbuttonaccess.h"

namespace commandsdialog {

// The commands dialog of a new parameters dialog of `p` (null if none opened).
inline DialogSetup *open(InvButton *p)
{
    auto *params = new DialogCommParams(p);
    inside(p).theDialogCommParams() = params;
    QMetaObject::invokeMethod(params, "on_CommandsButton_clicked");
    return params->findChild<DialogSetup *>();
}

inline void applyPowerLimit(DialogSetup *commands, int percent)
{
    commands->findChild<QCheckBox *>(QStringLiteral("checkBoxP"))->setChecked(true);
    commands->findChild<QLineEdit *>(QStringLiteral("Power"))->setText(QString::number(percent));
    QMetaObject::invokeMethod(commands, "on_pushButtonApply_clicked");
}

} // namespace commandsdialog

#endif

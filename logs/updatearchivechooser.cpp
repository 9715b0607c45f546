/*
 * Keeps one process-wide replacement function and falls back on the modal file dialog while it is
 * empty; setChooser therefore affects only the choose calls made after it.
 */
#include "logs/updatearchivechooser.h"

#include <QCoreApplication>
#include <QFileDialog>

namespace {
UpdateArchiveChooser::Chooser &replacement()
{
    // Built at first use, and empty until setChooser fills it.
    static UpdateArchiveChooser::Chooser chooser;
    return chooser;
}
} // namespace

QString UpdateArchiveChooser::choose(QWidget *parent)
{
    if (replacement())
        return replacement()(parent);
    return QFileDialog::getOpenFileName(parent, QCoreApplication::translate("InvButton", "Open Upgrade File"), QStringLiteral("."),
                                        QCoreApplication::translate("InvButton", "Upgrade Files (*.tgz)"));
}

void UpdateArchiveChooser::setChooser(Chooser chooser)
{
    replacement() = std::move(chooser);
}

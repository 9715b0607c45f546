// What the main window tells of the settings files: a file it cannot read
// at start, a save the system refused (shown in the status line, tried
// again), a damaged file kept as a copy, and unsaved changes at quitting.
// The rule is SettingsSaves'; this file only shows it.

#include "plant/maindialog.h"
#include "plant/logcategories.h"
#include "ui_maindialog.h"

#include <QDateTime>
#include <QDebug>
#include <QMessageBox>
#include <QPushButton>

#include "equipment/settingssaves.h"
#include "plant/appsettings.h"

void MainDialog::askAboutUnreadableSettings()
{
    SettingsStore &file = settings->file();
    while (!file.unreadableReason().isEmpty()) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Settings not read"),
                        QStringLiteral("The settings file\n") + file.fileName() + QStringLiteral("\ncannot be read: ")
                            + file.unreadableReason()
                            + QStringLiteral(".\n\nMake it readable and retry, or continue with the default settings: "
                                             "nothing is then written to that file in this run."),
                        QMessageBox::Retry | QMessageBox::Ignore, this);
        box.button(QMessageBox::Ignore)->setText(QStringLiteral("Continue"));
        if (box.exec() != QMessageBox::Retry) {
            file.hold();
            // asked already: not announced again
            SettingsSaves::program().takeNewlyHeld();
            return;
        }
        file.recheck();
    }
}

void MainDialog::settingsSavesStep()
{
    SettingsSaves &saves = SettingsSaves::program();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (saves.retryDue(now))
        saves.retry(now);

    const QStringList held = saves.takeNewlyHeld();
    if (!held.isEmpty()) {
        auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Settings not read"),
                                    QStringLiteral("These settings files cannot be read; the equipment runs on its "
                                                   "default settings and nothing is written to them in this run:\n\n")
                                        + held.join(QLatin1Char('\n')),
                                    QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    }
    const QStringList notices = saves.takeNotices();
    if (!notices.isEmpty() && !saves.hasUnsaved())
        ui->StatusLine->setText(notices.last());

    // While a save is refused the status line says so, over what else it shows.
    const QString refused = saves.statusText();
    if (!refused.isEmpty()) {
        if (ui->StatusLine->text() != refused)
            ui->StatusLine->setText(refused);
    } else if (savesShownRefused) {
        ui->StatusLine->setText(QStringLiteral("Settings saved."));
    }
    savesShownRefused = !refused.isEmpty();
}

bool MainDialog::settingsSavedOrLetGo()
{
    SettingsSaves &saves = SettingsSaves::program();
    saves.retry(QDateTime::currentMSecsSinceEpoch());
    while (saves.hasUnsaved()) {
        qCWarning(lcPlant).noquote() << "Quitting with unsaved settings:" << saves.unsaved();
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Settings not saved"), saves.quitText(),
                        QMessageBox::Retry | QMessageBox::Cancel | QMessageBox::Discard, this);
        box.button(QMessageBox::Discard)->setText(QStringLiteral("Quit anyway"));
        box.setDefaultButton(QMessageBox::Retry);
        const int answer = box.exec();
        if (answer == QMessageBox::Discard)
            return true;
        if (answer != QMessageBox::Retry)
            return false;
        saves.retry(QDateTime::currentMSecsSinceEpoch());
    }
    return true;
}

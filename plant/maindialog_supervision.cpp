#include "maindialog.h"

#include <QDateTime>

void MainDialog::BackgroundActivity() {}
void MainDialog::refreshDateTime(const QDateTime &) {}
void MainDialog::dropClosedManualAddDialog() {}
void MainDialog::completeFirstUse() {}
void MainDialog::panelPass() {}
void MainDialog::manualAddStep() {}
void MainDialog::deletePanelAt(int) {}

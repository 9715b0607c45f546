#include "maindialog.h"

#include <QGridLayout>

void MainDialog::CreateObjects(QString &) {}
void MainDialog::AddEquipment(char *, char *, char *, int, int, bool, bool, bool, char *, char *) {}
void MainDialog::ReBuildObjectsTableFromList() {}
void MainDialog::removeColumn(QGridLayout *, int, bool) {}
void MainDialog::remove(QGridLayout *, int, int, bool) {}
void MainDialog::applyTvoLayout() {}

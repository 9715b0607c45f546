// Temporary bodies of main-window members that are still being written; each
// group goes away when its own file lands.

#include "maindialog.h"
#include "ui_maindialog.h"

// --- Network-board tool (maindialog_buttons.cpp) ---
void MainDialog::on_ButtonTool_clicked() {}
void MainDialog::BoardToolStep() {}

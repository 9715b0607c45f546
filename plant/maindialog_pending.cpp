// Temporary bodies of main-window members that are still being written; each
// group goes away when its own file lands.

#include "maindialog.h"
#include "ui_maindialog.h"

#include <QByteArray>
#include <QDateTime>

// --- Discovery (maindialog_discovery.cpp) ---
void MainDialog::scanTimerF() {}
void MainDialog::readPendingDatagrams() {}
void MainDialog::broadcastDatagram() {}
void MainDialog::ProcessTheDatagram(QByteArray &) {}
void MainDialog::UpdateScanningMessage(int n)
{
    ui->StatusLine->setText(QString::asprintf("Scanning... [%d]", n));
    ui->StatusLine->show();
}

// --- Plant totals and the full-screen view (maindialog_totals.cpp) ---
void MainDialog::TotalsPass(const QDateTime &) {}
void MainDialog::RefreshFsData() {}
void MainDialog::TheSlowTimer() {}

// --- Main-window buttons and their windows (maindialog_buttons.cpp) ---
void MainDialog::on_ButtonAdd_clicked() {}
void MainDialog::on_ButtonPlant_clicked() {}
void MainDialog::on_ButtonQuit_clicked() { close(); }
void MainDialog::on_ButtonFullScreen_clicked() {}
void MainDialog::on_ButtonMinimize_clicked() {}
void MainDialog::on_ButtonTool_clicked() {}
void MainDialog::PlantCommandsStep() {}
void MainDialog::BoardToolStep() {}
void MainDialog::deleteDetachedWindows() {}
void MainDialog::SwapBufferBytes(unsigned short *words, int count)
{
    for (int i = 0; i < count; ++i)
        words[i] = static_cast<unsigned short>((words[i] << 8) | (words[i] >> 8));
}

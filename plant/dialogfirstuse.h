#ifndef DIALOGFIRSTUSE_H
#define DIALOGFIRSTUSE_H

// Shown at every start: the user picks the network interface (by one of its
// IPv4 addresses) and the plant, and may add new plant names. The main window
// polls choiceDone and then reads the public members and the getters.

#include <QDialog>
#include <QString>
#include <QStringList>

#include "plant/netinterfaces.h"

class QTimer;
class DialogPlantChoose;

namespace Ui {
class DialogFirstUse;
}

class DialogFirstUse : public QDialog
{
    Q_OBJECT

public:
    explicit DialogFirstUse(QWidget *parent = nullptr);
    ~DialogFirstUse() override;

    void setThePlants(const QStringList &list);
    QStringList getThePlants() const { return plants; }
    QString getTheChosenPlant() const { return chosenPlant; }

    // The dialog cannot be closed without a choice: Escape does nothing.
    void reject() override;

    bool choiceDone = false;
    NetInterface chosenNetworkInterface;
    QString interfaceAddress;

private slots:
    void on_pushButtonApplyConfig_clicked();
    void on_ComboInterfacePlant_currentIndexChanged(const QString &text);
    void ActivityCheck();

private:
    QString chosenPlant;
    Ui::DialogFirstUse *ui;
    QStringList plants;
    QTimer *checkTimer = nullptr;
    DialogPlantChoose *plantDialog = nullptr;
};

#endif

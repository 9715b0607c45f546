#ifndef DIALOGKALMOSETUP_H
#define DIALOGKALMOSETUP_H

#include <QByteArray>
#include <QDialog>
#include <QPoint>
#include <QString>
#include <QVector>

#include "boardsetup/boardrecord.h"
#include "dialogs/panelwindow.h"

class DialogWarn;
class QLineEdit;
class QListWidgetItem;
class QMouseEvent;
class QTimer;
class QUdpSocket;

namespace Ui {
class DialogKalmoSetup;
}

// The network-board tool window. Once a second, while an interface is in use,
// it broadcasts a board discovery request (or, on the three ticks after the
// send button, the new configuration record of the chosen board), lists the
// boards that answer by MAC address, shows the chosen board's Ethernet, port,
// name and WiFi settings, and lets the user switch the application's network
// interface.
class DialogKalmoSetup : public QDialog
{
    Q_OBJECT

public:
    // Raised by the Exit button; the main window reads it, then closes and
    // deletes the window.
    bool theUserWantsToClose = false;

    enum { BoardPort = 34043, LocalPort = 43034, TickMs = 1000, ConfigurationSends = 3 };
    // Distinct boards listed at most: far more than one network segment of a
    // plant holds, so that a flood of made-up addresses cannot grow the list
    // without end. A board heard once the list is full is not listed.
    enum { MaxBoards = 256 };

    explicit DialogKalmoSetup(QWidget *parent = nullptr);
    ~DialogKalmoSetup() override;

    // Makes `name` the interface in use and shows it.
    void SetAppInterface(QString name);
    bool IntfHasChanged() const { return theIntfHasChanged; }
    void SetIntfChangedFlag(bool changed) { theIntfHasChanged = changed; }
    // The interface in use (after the apply-interface button it is the combo
    // item's text before its first "|", trailing blank included).
    QString GetChosenInterface() const { return theInterfaceInUse; }

    // Type 0x0011 sends the discovery request, any other value the outgoing
    // record; nothing without a board socket.
    void broadcastDatagram(unsigned short type);
    // Takes one reply into the board vector and the board list.
    void ProcessTheDatagram(QByteArray &datagram);

    // Hexadecimal dump to standard output; the bytes from `maskFrom` on, for
    // `maskLength` bytes, are printed as "**".
    static void DumpMem(const unsigned char *data, int length, int maskFrom = -1, int maskLength = 0);
    static QString hexDump(const unsigned char *data, int length, int maskFrom = -1, int maskLength = 0);

    // State, for the owner and for tests.
    const QVector<ConfigObject> &boards() const { return theBoards; }
    int selectedBoard() const { return theSelectedBoard; }
    int sendsLeft() const { return theSendsLeft; }
    const BroadConfigStruct &outgoingRecord() const { return theOutgoingRecord; }
    bool hasBoardSocket() const { return theBoardSocket != nullptr; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private slots:
    void TheBackground();
    void on_ButtonCancel_clicked();
    void processPendingDatagrams();
    void on_listInvWidget_itemClicked(QListWidgetItem *item);
    void on_pushButtonApplyConfig_clicked();
    void on_ComboInterface_currentIndexChanged(int index);
    void on_pushButtonApplyIntf_clicked();
    void on_ESSIDList_itemDoubleClicked(QListWidgetItem *item);
    void on_DHCPWiFiFlag_clicked();
    void on_DHCPEthFlag_clicked();

private:
    QString interfaceOfItem(int index) const;
    void OpenSocketForConfig();
    void testFormFields();
    void refreshChosenBoard();
    QString rowText(const ConfigObject &board, const QString &label) const;
    void showSendButtonIfSelected();
    // A row of the WiFi list: the network's name, with or without its
    // decoration; the row keeps the bare name under NetworkNameRole.
    void addNetworkRow(const WifiNetwork &network, bool decorated);
    static constexpr int NetworkNameRole = Qt::UserRole;
    void showChosenNetwork(const QString &name);
    QString chosenNetwork() const;

    Ui::DialogKalmoSetup *ui;
    QTimer *theTimer = nullptr;
    QPoint theDragOffset;
    WindowDrag theDrag{WindowDrag::Anywhere, WindowDrag::LeftButton, &theDragOffset};
    QUdpSocket *theBoardSocket = nullptr;
    int theSelectedBoard = -1;
    int theSendsLeft = -1;
    BroadConfigStruct theOutgoingRecord;
    QByteArray theRequest;
    QByteArray theDatagram;
    QString theInterfaceInUse = QStringLiteral("None");
    bool theIntfHasChanged = false;
    DialogWarn *theWarning = nullptr;
    QString theChosenInterface;
    QVector<ConfigObject> theBoards;
    QLineEdit *theAddressFields[6] = {};
};

#endif

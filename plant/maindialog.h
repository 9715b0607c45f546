#ifndef MAINDIALOG_H
#define MAINDIALOG_H

// The main window: the frame around the equipment panels of one plant, the
// application settings and registry, the supervision loop, discovery, the
// plant totals and the windows opened from the main buttons.
//
// The member functions are spread over several files by concern:
//   maindialog.cpp             construction, buttons rule, keys, dragging, settings
//   maindialog_grid.cpp        equipment creation and the panel grid
//   maindialog_supervision.cpp the 250 ms supervision loop
//   maindialog_discovery.cpp   UDP discovery of the "LOCAL" equipment
//   maindialog_totals.cpp      plant totals, total line, full-screen figures
//   maindialog_buttons.cpp     the main-window buttons
//   maindialog_saves.cpp       what is told of the settings files' saves

#include <QDialog>
#include <QElapsedTimer>
#include <QHash>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

#include "dialogs/panelwindow.h"
#include "equipment/registermap.h"

class QByteArray;
class QDateTime;
class QGridLayout;
class QHostAddress;
class QKeyEvent;
class QMouseEvent;
class QTimer;
class QUdpSocket;

class AppSettings;
class DialogAddManually;
class DialogFirstUse;
class DialogKalmoSetup;
class DialogSetup;
class FullScreenDialog;
class InvButton;

namespace Ui {
class MainDialog;
}

class MainDialog : public QDialog
{
    Q_OBJECT

public:
    explicit MainDialog(QWidget *parent = nullptr);
    ~MainDialog() override;

    // Shows or hides the main buttons (Quit is always shown).
    void MainButtonsShow(bool show);

    // Application settings (maindialog.cpp).
    void LoadSettings();
    void SaveInvList();

    // Equipment creation and the panel grid (maindialog_grid.cpp).
    // Makes the panels of the plant's stored entries in slices from the
    // event loop, then lays them out and calls whenMade. A plant with more
    // entries than the program supports is refused: no panel is made, the
    // status line says why, and false is returned.
    bool CreateObjects(QString &plant, std::function<void()> whenMade = {});
    void AddEquipment(char *address, char *name, char *version, int port, int ftpPort,
                      bool isTransformerless, bool isStringBox, bool isTVO, char *dnsName,
                      char *plant);
    void ReBuildObjectsTableFromList();
    void removeColumn(QGridLayout *layout, int column, bool deleteWidgets);
    void remove(QGridLayout *layout, int row, int column, bool deleteWidgets);

    // Exchanges the two bytes of each of the first count words, in place.
    static void SwapBufferBytes(unsigned short *words, int count);

    // Discovery (maindialog_discovery.cpp).
    void broadcastDatagram();
    // The sender must be the address the reply names.
    void ProcessTheDatagram(QByteArray &datagram, const QHostAddress &sender);
    void UpdateScanningMessage(int n);

    // Full-screen view (maindialog_totals.cpp).
    void RefreshFsData();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private slots:
    void BackgroundActivity();
    void on_ButtonAdd_clicked();
    void readPendingDatagrams();
    void on_ButtonPlant_clicked();
    void on_ButtonQuit_clicked();
    void on_ButtonFullScreen_clicked();
    void on_ButtonMinimize_clicked();
    void on_ButtonTool_clicked();
    void scanTimerF();
    void TheSlowTimer();

private:
    // Steps of one supervision tick, in the order BackgroundActivity runs them.
    void refreshDateTime(const QDateTime &now);            // step 1
    void dropClosedManualAddDialog();                      // step 2
    void completeFirstUse();                               // step 3
    void panelPass();                                      // step 5
    void TotalsPass(const QDateTime &now);                 // step 6 (maindialog_totals.cpp)
    void savePortChange(int index, bool modbus);           // part of step 6
    void manualAddStep();                                  // step 7
    void PlantCommandsStep();                              // step 8 (maindialog_buttons.cpp)
    void BoardToolStep();                                  // step 9 (maindialog_buttons.cpp)
    // Shows the plant command's outcome once every inverter it went to has answered.
    void followPlantCommand();

    // Settings files (maindialog_saves.cpp). At start: asks what to do while
    // the application settings file cannot be read.
    void askAboutUnreadableSettings();
    // Each tick: tries refused saves again when due, shows them in the status
    // line, names files that cannot be read, tells a damaged file's copy.
    void settingsSavesStep();
    // At quitting: true when every settings change is saved or the user lets
    // the unsaved ones go, false when the program is to go on.
    bool settingsSavedOrLetGo();

    // Deletes the panel at index i together with its entries and registry entry.
    void deletePanelAt(int i);
    // Hides the full-screen and plant buttons and moves the tool button once a TVO
    // panel is laid out.
    void applyTvoLayout();
    // No push button of the window (panels included) clicks itself on Return.
    void dropButtonDefaults();
    // The address the panels' sockets are bound to (appAddress without blanks).
    QString bindAddress() const;
    // The stored entries of the plant being opened, made a slice at a time.
    struct PendingPanel
    {
        QString key, name, dnsName, version;
        int port = 0;
        int ftpPort = 0;
    };
    void MakePanelSlice();
    void MakePanel(const PendingPanel &entry);

    Ui::MainDialog *ui = nullptr;
    AppSettings *settings = nullptr;
    QString settingsFolder;
    bool unconfiguredPresent = false;
    QStringList storedKeys;
    QStringList storedNames;
    QStringList storedDnsNames;
    QStringList storedVersions;
    QStringList storedPorts;
    QStringList storedFtpPorts;
    QStringList plantList;
    double plantNominalPower = 0.0;
    QTimer *scanTimer = nullptr;
    QTimer *bgTimer = nullptr;
    QTimer *slowTimer = nullptr;
    QUdpSocket *udpSocket = nullptr;
    QVector<InvButton *> invButtons;
    QString probeIp;
    QString storedVersion;
    int probeProbe = 0;
    QVector<QString> invKeys;
    QVector<QString> invNames;
    QVector<QString> invDnsNames;
    QVector<QString> invVersions;
    QVector<int> invPorts;
    QVector<int> invFtpPorts;
    QString chosenInterface;
    QString appAddress;
    QString currentPlant;
    DialogAddManually *dialogAddManually = nullptr;
    DialogKalmoSetup *dialogKalmoSetup = nullptr;
    DialogFirstUse *dialogFirstUse = nullptr;
    QRect screenRect;
    FullScreenDialog *fullScreenDialog = nullptr;
    unsigned short plantConfig[RegisterMap::Config::Words] = {};
    DialogSetup *dialogPlantCommands = nullptr;
    QVector<QPointer<InvButton>> plantCommandPanels; // the inverters the last plant command went to
    QGridLayout *grid = nullptr;
    bool scanning = false;
    bool firstUsePending = false;
    bool tvoPresent = false;
    int scanTick = 0;
    int scanRound = 1;
    QString discoverySendError; // why a request of the running cycle was not sent
    // Names of known equipment that the registry could not take (its key not
    // stored yet, or no name stored for it), per key, until the cycle ends.
    QHash<QString, QString> discoveryNamesRefused;
    bool savesShownRefused = false; // the status line tells a refused save
    int gridRow = 0;
    int gridColumn = 0;
    QTimer *panelTimer = nullptr;
    QVector<PendingPanel> panelsToMake;
    int panelsMade = 0;
    QString panelsPlant;
    std::function<void()> whenPanelsMade;
    QPoint dragPosition;
    WindowDrag windowDrag{WindowDrag::Anywhere, WindowDrag::LeftButton, &dragPosition};

    // Deletes the windows made without a parent (manual add, plant commands).
    void deleteDetachedWindows();

    // Tests reach the members through a class of their own by this name.
    friend struct MainDialogTestAccess;
};

#endif

#ifndef INVBUTTON_H
#define INVBUTTON_H

// One equipment's panel and everything the program keeps about it.
//
// The member functions are spread over several files by concern:
//   equipment/invbutton.cpp          construction of the widgets and timers, plain accessors
//   equipment/invbutton_identity.cpp identity, kind flags, per-equipment settings, the title
//   equipment/invbutton_storage.cpp  the equipment folder and the event log
//   equipment/invbutton_link.cpp     the Modbus TCP connection and reconnection
//   equipment/invbutton_poller.cpp   the query tick, the silent-equipment timeout, exclusion
//   equipment/invbutton_replies.cpp  framing and judging of replies, register blocks, byte order
//   equipment/invbutton_writes.cpp   command, configuration, clock and update-trigger writes
//   equipment/invbutton_display.cpp  figures, load bar, state stamp, status line, title colours
//   equipment/invbutton_buttons.cpp  the buttons, the logo and the windows opened from the panel
//   equipment/invbutton_energy.cpp   energy figures, monthly sums, the day power curve
//   equipment/invbutton_periodic.cpp the two-second and half-second activities
//   equipment/invbutton_tvo.cpp      a TVO unit's synoptic
//   logs/invbutton_ftp.cpp           FTP activities: start, client, inactivity, routine chain, end,
//                                    the slow timer
//   logs/invbutton_sync.cpp          log and history-file synchronisation (its rules: FtpSyncRun),
//                                    the parameters dialog's requests, last-sync date
//   logs/invbutton_update.cpp        the software update upload

#include <QAbstractSocket>
#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QHostAddress>
#include <QMutex>
#include <QPointer>
#include <QString>
#include <QVector>

#include "equipment/commandwrite.h"
#include "equipment/eventlog.h"
#include "equipment/firmwareversion.h"
#include "equipment/linkrecovery.h"
#include "equipment/modbusframe.h"
#include "equipment/outstandingrequests.h"
#include "equipment/panelschedule.h"
#include "equipment/paneltimings.h"
#include "equipment/querycycle.h"
#include "equipment/registerblocks.h"
#include "equipment/replytime.h"
#include "equipment/sendrule.h"
#include "equipment/skippedreads.h"
#include "equipment/tvosynoptic.h"
#include "logs/ftpactivitykind.h"
#include "logs/ftpsyncrun.h"
#include "logs/lastsyncdate.h"

struct FtpActivity;
class QFile;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QTcpSocket;
class QTimer;

class DialogAlarms;
class DialogCommParams;
class DialogGraph;
class DialogTVOMeasures;
class DownloadFile;
class Measures;
class NorvelObject;
class ProbesChoose;
class QFtp;
class QUrlInfo;

class EquipmentSettings;

// Guards an equipment's register blocks between the poller and the panel
// display (and the copies handed to the measures window). One thread runs
// the program, so it is never contended; it is held only for short copies
// and never while events are processed.
extern QMutex gWriteData;

// One equipment of the plant (inverter, string box or TVO unit): the panel
// that the main window lays out, and the owner of everything the program
// keeps about that equipment: identity and settings, storage folder and
// event log, the Modbus TCP link with its query cycle and register blocks,
// the writes, the display, the windows opened from the panel and the FTP
// activities.
class InvButton : public QGroupBox
{
    Q_OBJECT

    friend struct InvButtonTestAccess;

public:
    explicit InvButton(QWidget *parent = nullptr);
    ~InvButton() override;

    // --- plain accessors --------------------------------------------------
    bool getTheServerIsConnected() const;
    void setTheHostAddress(const QHostAddress &address);
    void setTheHostAddressHasChanged(bool changed);
    bool getIsStringBox() const { return theIsStringBox; }
    void setIsStringBox(bool isStringBox);
    bool getTheInvIsIXO() const { return theInvIsIXO; }
    bool getTheInvIsTVO() const;
    void setTheInvName(QString name);
    QString getTheInvName() const { return theInvName; }
    int getThePort() const { return thePort; }
    void setThePort(int port);
    int getTheFtpPort() const { return theFtpPort; }
    void setTheFtpPort(int port);
    bool theInvWantsToChangeTcpPort();
    bool theInvWantsToChangeFtpPort();
    QString GetIp() const { return theInvKey; }
    QString GetRealIp() const { return theInvAddress; }
    void ForceReconnect();
    // The slow ticks (today's day log, the clock-setting count) come delayMs
    // later than they would, on the millisecond, each keeping its interval
    // (SlowRoundPhase).
    void DelaySlowTicks(int delayMs);

    // --- identity, kind flags and settings ---------------------------------
    // port is where the equipment answers; keyPort, when given, is the port
    // its key was made with (the key names the settings file and folder and
    // stays when the port is changed later).
    void SetInvInfo(const QString &address, const QString &name, const QString &dnsName,
                    const QString &type, int port, int ftpPort, const QString &plant,
                    int keyPort = 0);
    void LoadSettings();
    void SettingsSetDefaultIfCase__String(const char *key, QString &defaultValue, QString &member);
    void SettingsSetDefaultIfCase__Bool(const char *key, bool defaultValue, bool *member);
    void Palesati();
    void setTheInvIsIXO(bool isIxo);
    void setTheInvIsTVO(bool isTvo);
    void setTheInvDnsName(const QString &dnsName);
    void setTheLastSync(const QString &date);
    QString getTheLastSync() const { return theLastSync; }
    // The last-synchronisation text that may be stored when wanted is asked
    // for, given the day logs the equipment was seen to hold and the local
    // folder (LastSyncDate).
    QString getTheLastSyncAllowed(const QDate &wanted) const;
    // The equipment served (listed) the day log of day, or refused it.
    void NoteDayLogListed(const QDate &day, bool listed);
    const LastSyncDate &getTheListedDayLogs() const { return theListedDayLogs; }

    // --- storage folder and event log --------------------------------------
    void setTheStoragePath(const QString &path);
    void WriteToLog(QString message);
    QString getTheInvFolder() const { return theInvFolder; }

    // --- replies -----------------------------------------------------------
    void StoreVersion(quint16 version);
    void SwapBufferBytes(unsigned short *words, int count);
    void CalcNominalPower();
    static void GetMajMedMinFromVersion(short version, int *major, int *medium, int *minor);
    static void DumpMem(unsigned char *bytes, int count);
    bool getTheAutoconsumo() const { return theAutoconsumo; }
    bool getTheInvGetsCommands() const { return theInvGetsCommands; }

    // --- writes ------------------------------------------------------------
    void SetPwConfig(unsigned short *block);
    void setTheSendConfigAsSoonAsPossible(bool send);
    // The outcome of the last plant command handed to the panel: pending
    // until its write sequence has read the result (or failed, or the link
    // went), then the command status it ended with.
    bool getThePlantCommandIsPending() const { return thePlantCommandPending; }
    int getThePlantCommandResult() const { return thePlantCommandResult; }
    void SyncWanted();
    void CloseCommandWindow();

    // --- display -----------------------------------------------------------
    void UpdateValues();
    // The query tick's refresh: UpdateValues unless nothing it shows has
    // changed since the latest refresh.
    void RefreshPanel();
    void setTheStatus(QString text);
    void TitleBlue();
    void TitleGray();
    // The panel's property that greys its title (TitleGray).
    static constexpr const char *TitleGreyProperty = "titleGrey";
    void SetStylesheetForProbeButton(int state, int count);
    void UpdateProbeValuesInDialog();
    bool theInvIsInAlarm();
    int getTheKVPAC() const { return theKVPAC; }

    // --- buttons, child windows and probes ---------------------------------
    void SetEnabledButtons(bool enabled);
    bool getTheEnabledButtonsFlag() const { return theEnabledButtonsFlag; }
    // The logo opens the parameters dialog while the action buttons are
    // enabled, and also while the equipment cannot be reached (the dialog
    // then offers its ports only), so that a wrong port can be mended.
    bool getTheLogoOpensParameters() const
    {
        return theEnabledButtonsFlag || (!theServerIsConnected && !theInvIsExcluded && !theInvIsDeleted);
    }
    void SetDeletable(bool deletable);
    void GraphIsClosed();
    void AlarmsDialogIsClosed();
    void SetProbesIconAccordingly();
    void setTheChosenProbe(int probe);
    int getTheChosenProbe() const { return theChosenProbe; }
    bool getTheObjectWantsToChangeChosenProbe() const { return theProbeChangeRequest; }
    void setTheObjectWantsToChangeChosenProbe(bool request) { theProbeChangeRequest = request; }
    quint16 getTheProbeMax(int probe);
    QString GetTheProbeLabel(int index);
    // Probes configured in the equipment (0 for an IXO equipment on the old
    // register map); shows the probe button when there are any, else hides it.
    int GetNumberOfProbesConfigured();
    quint16 getTheProbemask() const { return theProbeMask; }

    // --- energy figures and the day curve ----------------------------------
    double InstantPowerForPlant();
    double getTheNominalPower() const { return theNominalPower; }
    qint64 getTheDailyEnergy() const { return theDailyEnergy; }
    double getTheTotalEnergy();
    double getMonthlyEnergy(unsigned int year, unsigned int month);
    void FillMonthlyEnergy(int year);
    QVector<double> &getTheMiniPlotDataX();
    QVector<double> &getTheMiniPlotDataY();
    QVector<double> &getTheMiniPlotDataYExtra();
    void UpdateLocalMeasure();

    // --- TVO synoptic ------------------------------------------------------
    void CreateObjectsForTVO();
    void ShowObjectsForTVO();
    void ManageTVOSynopticComponents();

    // --- FTP activities ----------------------------------------------------
    void StartFtpActivity(int kind);
    void StartFtpActivityTimer();
    void RestartFtpActivityTimer();
    void StopFtpActivityTimer();
    void CloseOpenFileAndFtp();
    void CloseFtp();
    void ManageFtpGetOfLogs();
    void ManageFtpGetOfHisRam();
    void ContinueFtpSync(const FtpActivity &activity);
    // The query tick's end of an FTP activity whose server went silent.
    void EndTimedOutFtpActivity();
    void SetLastSync(int day, int month, int year);
    void SaveTodaySync();

    // The supervision loop reads it directly.
    bool theInvIsDeleted = false;

signals:
    void MeasuresUpdated();
    void IdentUpdated();

public slots:
    void ChildClosing();
    void InvClicked();

private slots:
    void connected();
    void disconnected();
    void incomingdata();
    void SendQuery();
    void OneSecondActivity();
    void HalfSecondActivity();
    void SocketError(QAbstractSocket::SocketError code);
    void TryReconnect();
    void DeleteButton();
    void ExcludeButton();
    void GraphsButton();
    void AlarmsButton();
    void UpdateButton();
    void ftpCommandFinished(int id, bool error);
    void ftpDone(bool aDoneFlag);
    void addToList(const QUrlInfo &info);
    void ftpUpdateDataTransferProgress(qint64 readBytes, qint64 totalBytes);
    void ftpStateChangedEvent(int state);
    void TheSlowTimer();
    void ftpActivityTimer();
    void ProbesClicked();
    void MeasuresClicked();
    void TVOMeasuresClicked();
    void PollEvents();

private:
    // construction
    void BuildFigureWidgets();
    void BuildActionButtons();
    void BuildStatusLine();
    void BuildDeleteButton();
    void BuildModelAndTemperature();
    void StartTimers();
    // link
    void OpenSocket();
    void DestroySocket();
    void RestartConnectionTimer();
    void SetTheInvAsUnreachable();
    // Closes a connection on which the equipment has long been silent.
    void GiveUpSilentConnection();
    void TellGraphIsConnected(bool answering);
    // poller
    QueryProfile queryProfile() const;
    void SendCurrentRequest();
    void CountPollWithoutMeasures();
    // Whether the send rule holds back this tick's request (a write or a read).
    bool RequestIsHeld(bool write = false);
    // The send rule's times follow the device's reply time.
    void FollowReplyTime();
    // Silence, with a request waiting, that the device's reply time still
    // accounts for: the query ticks do not count towards the timeout.
    bool SilenceIsWaitedFor(qint64 nowMs) const;
    // Figures older than the device's reply time allows are shown as not
    // available until the next measures reply.
    void CheckFiguresAge(qint64 nowMs);
    // The figures shown as not available (and the exception that keeps
    // them away on the status line) until the next measures reply.
    void ShowFiguresStale();
    void StartClockWrite();
    void TickSoonAfterSlowReply();
    void RunTimeoutBranch();
    bool CommandDialogIsOpen() const;
    void RelayCommandBlock();
    void StartConfigWrite();
    // Ends a pending plant command with this status: a result read back ends
    // only the command whose write sequence has begun, a lost link any.
    void EndPlantCommand(int status, bool linkLost = false);
    // replies
    void HandleFrame(const QByteArray &frame);
    void HandleException(const QByteArray &frame);
    void HandleWrongSize(int total, int expected);
    void RaiseQueryInterval();
    // A held tick lengthens the interval to follow a slow round trip; ticks
    // that find the device answered in time bring it back to the floor.
    void FollowRoundTrip(bool held);
    void StartQueryTimer(int interval);
    void HandleAccepted(const quint8 *data, int dataBytes);
    void HandleWriteReply(bool exception, const quint8 *data = nullptr, int dataBytes = 0);
    // A clock write or update trigger that the equipment refused: the
    // status line and the event log say so; the next one taken clears it.
    void ShowWriteOutcome(bool refused, const QString &refusedText);
    // At a timeout: a command that had not reached the equipment, or whose
    // result never came, ends with a status text that names it.
    void NoteUndeliveredCommand();
    void ShowIdentityLogo();
    void MeasuresPath(int answered);
    void ApplyInvTyp();
    void ShowLogoForPower();
    // identity
    void SetPanelTitle(const QString &title);
    // display
    // The next RefreshPanel refreshes whatever changed: for the steps that
    // change the panel's figures or widgets beside UpdateValues.
    void ForceRefresh() { theShownInputsAreValid = false; }
    // The figures, load bar and state stamp shown as for a panel that never
    // had figures; the panel adds nothing to the plant totals.
    void ShowFiguresNotAvailable();
    void ShowEmptyLoadBar();
    // periodic
    bool TvoIsSilent() const;
    // TVO synoptic
    void ApplyTvoLook(const TvoSynopticLook &look);
    void HideObjectsForTVO();
    void ShowTVOSynopticOffline();
    // FTP activities
    // A new client for one activity (the panel is its parent), its signals
    // wired to the activity slots.
    QFtp *NewFtpActivityClient();
    // Queues what the activity does once logged in.
    void QueueLoggedInFtpCommands();
    // Ends a failed activity: the message to the debug log and Inv.Log, a
    // failed update on the status line, then the teardown.
    void EndFailedFtpActivity(const QString &message);
    // A downloaded file that could not be written or put in place: logged
    // and shown on the status line; the local copy stays as it was.
    void ReportFtpFileNotSaved(const DownloadFile &file);
    // synchronisation
    QString SyncFolder(int kind) const;
    bool RequestSyncEntry(int kind, const QString &name);
    void FetchNextMissing(int kind);
    // Asks again for the current entry of a running synchronisation after
    // the server went silent, or ends the synchronisation when asking again
    // cannot help.
    void RetryFtpListEntry();

public:
    // Plain tallies of the link, for the polling benchmark; nothing reads
    // them inside the program.
    struct LinkTally
    {
        quint64 sent = 0;        // requests written to the socket
        quint64 accepted = 0;    // replies of the expected size
        quint64 exceptions = 0;  // Modbus exception replies
        quint64 wrongSize = 0;   // replies of another size
        quint64 late = 0;        // replies to a request of another state, dropped
        quint64 measures = 0;    // measures replies taken
        quint64 held = 0;        // ticks that sent nothing: the device still answering
        quint64 garbled = 0;     // stream bytes that framed no reply
        quint64 refreshes = 0;   // query-tick refreshes run
        quint64 refreshesSkipped = 0; // ... and skipped, nothing changed
    };

private:
    // ---------------------------------------------------------------------
    // Identity and configuration
    QString theFullTitle; // the title as formed, before it is cut to fit
    QString theInvAddress;
    QString theInvKey;
    QString theInvName;
    QString theInvType;
    QString theInvDnsName;
    QString thePlant;
    int thePort = 502;
    int theFtpPort = 21;
    bool thePortHasChanged = false;
    bool theFtpPortHasChanged = false;
    bool theInvIsLocal = false;
    QHostAddress theHostAddress;
    EquipmentSettings *theSettings = nullptr;
    QString theLastSync;
    bool theIsStringBox = false;
    bool theInvIsIXO = false;
    bool theInvIsTVO = false;
    bool theInvIsExcluded = false;
    bool theInverterHasOldModbus = true;

    // Storage
    QString theStoragePath;
    QString theInvFolder;
    QString theHisRamFolder;
    EventLog theEventLog;

    // Link
    QTcpSocket *theSocket = nullptr;
    bool theServerIsConnected = false;
    bool theInvJustConnected = false;
    QTimer *theReconnectTimer = nullptr;
    bool theWaitIsActive = false;
    int theWaitCounter = 0;
    ReconnectBackoff theReconnectBackoff;  // the wait before the next attempt
    SilentLinkRule theSilentLink;          // when a silent connection is given up
    QDateTime theLastSeen;
    bool theLastSeenIsValid = false;

    // Poller
    PanelTimer *theQueryTimer = nullptr;
    int theQueryStatus = QUERY_IDENT;
    int theSavedQueryStatus = QUERY_IDENT;
    int theTimeoutCounter = 0;
    int theDotsCounter = 0;
    bool theDotsGrowing = true;
    int theTickCounter = 0;
    int theGroupCounter = 1;
    bool theDayPowerReadIsDue = false;     // forced read waiting for a write to end
    int theQueryInterval = PanelTimings::QueryMs;
    int theQueryIntervalFloor = PanelTimings::QueryMs; // raised by wrong-size and garbled replies only, never lowered
    int theConfigIndex = 0;
    bool theSendConfigAsSoonAsPossible = false;
    bool thePlantCommandPending = false;   // a plant command waits for its result
    bool thePlantCommandWriting = false;   // its write sequence has begun
    int thePlantCommandResult = -1;        // the status it ended with
    QString theUndeliveredCommandText;     // shown while the timeout that lost a command lasts
    quint16 theVersion = 0;
    QString theVersionText;
    FirmwareGates theGates;
    ConfigWriteBlock theConfigWriteBlock;
    ClockBlock theClockBlock;
    ModbusQueryFrame theQueryFrame;
    MbapStreamFramer theFramer;
    OutstandingRequests theRequests;       // requests of this connection still waiting
    QElapsedTimer theLinkClock;            // send times of the requests
    SendRule theSendRule;                  // whether a tick sends a new request
    SkippedReads theSkippedReads;          // blocks read once that were refused and are asked again
    ReplyTime theReplyTime;                // the device's round trip, measured
    qint64 theLastFrameAtMs = 0;           // link clock: the last reply frame, or the connection
    qint64 theMeasuresTakenAtMs = 0;       // link clock: the last measures reply taken
    bool theReplyHasCompany = false;       // the frame handled came in one read with the next
    bool theTickWasHeld = false;           // a tick sent nothing: the device was still answering
    bool theClockIsWanted = false;         // clock write asked for while a request was waiting
    int thePollsWithoutMeasures = 0;       // inverter requests since the last accepted measures reply
    bool theFiguresAreStale = false;       // ... so many that the figures are shown as not available
    int theLastExceptionCode = 0;          // code of the last exception answer
    bool theExceptionSinceMeasures = false; // an exception answer came since then
    int theWriteRefusals = 0;              // exception answers in a row to the command write
    bool theStringsAreSilent = false;      // string box: its currents shown as not available
    bool theRequestIsOutstanding = false;  // the last request sent still waits
    int theExceptionState = 0;             // state of the exceptions counted
    int theExceptionCount = 0;
    int theWorkingReads = 0;               // re-reads of a "Working..." result
    int theReadBacksSinceStatus = 0;       // commands dialog open: measures since the status read
    LinkTally theLinkTally;

    // Register blocks (host order unless noted)
    quint16 MeasuresBlock[RegisterBlocks::MeasuresWords] = {};
    quint16 IdentBlock[RegisterBlocks::IdentWords] = {};     // as received
    quint16 StatusBlock[RegisterBlocks::StatusWords] = {};
    quint16 AutocBlock[RegisterBlocks::AutocWords] = {};
    quint16 AlarmsBlock[RegisterBlocks::AlarmsWords] = {};   // word 5 byte-exchanged
    quint16 ConfigReadBlock[RegisterBlocks::ConfigWords] = {};
    quint16 DayPowBlock[RegisterBlocks::DayPowWords] = {};
    quint16 InvTypBlock[RegisterBlocks::InvTypWords] = {};
    quint16 SbCurrentsBlock[RegisterBlocks::SbCurrentsWords] = {}; // as received
    quint16 TvoAlarmsBlock[RegisterBlocks::TvoAlarmsWords] = {};
    quint16 TvoMeasuresBlock[RegisterBlocks::TvoMeasuresWords] = {};
    TvoStatusBlockData TvoStatusBlock;
    char theProbeNames[RegisterBlocks::ProbeCount][RegisterBlocks::ProbeNameChars + 1] = {};
    char theProbeUnits[RegisterBlocks::ProbeCount][RegisterBlocks::ProbeUnitChars + 1] = {};
    quint16 theProbeMaxima[RegisterBlocks::ProbeCount] = {};
    quint16 theProbeMask = 0;
    int theInvTypeCode = 0;
    bool theQeltFlag = false;
    bool theBatteryLogoFlag = false;
    bool theTvoDataNotValid = false;
    bool theIdentsSent = false;

    // Display
    double theNominalPower = 0;
    double theLastPower = 0;
    qint64 theDailyEnergy = 0;
    double theTotalEnergy = 0;
    int theKVPAC = 0;
    bool theMeasuresAreValid = false;
    bool theMeasuresSinceConnect = false;
    bool theAlarmFlag = false;
    bool theVncIsConnected = false;
    bool theInvGetsCommands = false;
    bool theEnabledButtonsFlag = false;
    bool theAutoconsumo = false;
    bool theAcIsInFault = false;
    bool theDayPowerIsFresh = false;
    // The equipment refused the whole day-power read on this connection:
    // it is read in two parts, the first kept here until the second is in.
    bool theDayPowInParts = false;
    quint8 theDayPowFirstPart[2 * RegisterMap::DayPow::FirstPartWords] = {};
    // The equipment refused the type block with the probe units on this
    // connection: it is read without them.
    bool theInvTypShort = false;
    bool theLocalLogIsBusy = false;
    QVector<double> theMiniPlotDataX;
    QVector<double> theMiniPlotDataY;
    QVector<double> theMiniPlotDataYExtra;
    double theMonthlyEnergy[12] = {};
    int theMonthlyEnergyYear = -1;
    int theChosenProbe = 0;
    bool theProbeChangeRequest = false;
    // What UpdateValues showed the panel from, the last time it ran.
    struct RefreshInputs
    {
        quint16 measures[RegisterBlocks::MeasuresWords];
        quint16 status[RegisterBlocks::StatusWords];
        quint16 sbCurrents[RegisterBlocks::SbCurrentsWords];
        qint64 dailyEnergy;
        double nominalPower;
        int kvpac;
        bool stringBox, deleted, ixo, oldModbus, valid, vnc, sbBars, sbSilent;
    };
    static RefreshInputs refreshInputs(const InvButton &p);
    RefreshInputs theShownInputs = {};
    bool theShownInputsAreValid = false;

    // Child windows. Guarded pointers: a window that deletes itself (from
    // its own slot, close event or a deferred delete) leaves no dangling
    // pointer behind, whichever way it goes.
    QPointer<Measures> theMeasures;
    QPointer<DialogCommParams> theDialogCommParams;
    QPointer<DialogAlarms> theDialogAlarms;
    QPointer<DialogTVOMeasures> theDialogTVOMeasures;
    QPointer<DialogGraph> theDialogGraph;
    QPointer<ProbesChoose> theProbesChoose;

    // FTP activities
    QFtp *theFtp = nullptr;
    int theFtpActivityKind = FtpActivityKind::None;
    QFile *theFtpFile = nullptr;
    // The log and history-file lists and the state of the running
    // synchronisation.
    FtpSyncRun theFtpSync;
    // The day logs the equipment was last seen to hold.
    LastSyncDate theListedDayLogs;
    QTimer *theFtpActivityTimer = nullptr;
    bool theFtpTimeoutFlag = false;
    QString theUpdateFileName;
    QByteArray theUpdateBytes;
    bool theUpdateIsActive = false;
    bool theUpdateIsComplete = false;
    int thePutId = -1;

    // TVO synoptic
    bool tvoWidgetsCreated = false;
    bool tvoDataValid = false;
    bool synopticDrawn = false;
    bool arrowBlinkOn = false;
    TvoSynopticLook theTvoLook;            // what the synoptic shows now
    QLabel *Raddr = nullptr;
    QLabel *Inv = nullptr;
    QLabel *Batt = nullptr;
    QLabel *lri = nullptr;
    QLabel *lri_2 = nullptr;
    QLabel *inr = nullptr;
    QLabel *inr_2 = nullptr;
    QLabel *Byp_1 = nullptr;
    QLabel *inr_3 = nullptr;
    QLabel *Byp_c = nullptr;
    QLabel *Byp_2 = nullptr;
    QLabel *Iout_1 = nullptr;
    QLabel *Byp_c_2 = nullptr;
    QLabel *Iout_2 = nullptr;
    QLabel *inr_4 = nullptr;
    QPushButton *ButtonMeas = nullptr;
    QLabel *InAmpsPerc = nullptr;
    QLabel *BattPerc = nullptr;
    QLabel *OutWPerc = nullptr;
    QLabel *PN = nullptr;
    QLabel *Byp_1a = nullptr;
    QLabel *Arrow = nullptr;
    QLabel *Byp = nullptr;

    // Widgets
    QFrame *line = nullptr;
    NorvelObject *theIcon = nullptr;
    QLabel *Stamp = nullptr;
    QProgressBar *thePowerBar = nullptr;
    QLabel *theValueOfBar = nullptr;
    QLabel *theInstantPower = nullptr;
    QLabel *theInstantEnergy = nullptr;
    QLabel *theVnc = nullptr;
    QPushButton *theGraphsButton = nullptr;
    QPushButton *theButtonAlarms = nullptr;
    QPushButton *ButtonProbes = nullptr;
    QPushButton *ButtonMeasures = nullptr;
    QPushButton *ButtonUpdate = nullptr;
    QPushButton *ButtonExclude = nullptr;
    QLabel *Disconnected_Label = nullptr;
    QPushButton *ButtonCancel = nullptr;
    QLabel *Nominal = nullptr;
    QLabel *InvTemp = nullptr;
    QLabel *theSnapshot = nullptr;
    QProgressBar *theSBBar[RegisterBlocks::SbCurrentsWords] = {};
    QLabel *theSBLabel[RegisterBlocks::SbCurrentsWords] = {};
    QLabel *theWaitLabel = nullptr;

    // Timers (run by the plant-wide schedule, as the query timer)
    PanelTimer *theTwoSecondTimer = nullptr;
    PanelTimer *theHalfSecondTimer = nullptr;
    PanelTimer *thePollTimer = nullptr;
    PanelTimer *theSlowTimer = nullptr;

    // The panel's style sheet, the title's colours in it.
    static QString PanelStyleSheet();
    static QFont TitleFont();
    // Shows a picture from the image bundle on the logo.
    void SetLogo(const QString &resource);
};

#endif

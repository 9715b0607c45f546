#ifndef DIALOGADDMANUALLY_H
#define DIALOGADDMANUALLY_H

#include <QDialog>
#include <QHostInfo>
#include <QPoint>
#include <QString>

#include <functional>

#include "dialogs/panelwindow.h"

class QTimer;

namespace Ui {
class DialogAddManually;
}

// Looks up host names without blocking the caller.
class HostNameResolver
{
public:
    virtual ~HostNameResolver();
    // Starts a lookup of `name`; `done` runs later on `context`'s thread
    // unless abort() is called first. Returns an id for abort().
    virtual int lookup(const QString &name, QObject *context, std::function<void(const QHostInfo &)> done) = 0;
    virtual void abort(int id) = 0;
};

// The system's resolver, through QHostInfo's asynchronous lookup.
class SystemHostNameResolver : public HostNameResolver
{
public:
    int lookup(const QString &name, QObject *context, std::function<void(const QHostInfo &)> done) override;
    void abort(int id) override;
    static SystemHostNameResolver *instance();
};

// Why an entry of the manual-add dialog is refused, as the dialog tells the
// user: its own checks, and the main window's (a key already held, the
// factory address).
namespace ManualAddRefusal {
constexpr int MaxPort = 65534; // the dialog takes Modbus and FTP ports from 1 to this
QString noAddress();
QString badAddress(const QString &typed);
QString nameNotLookedUp(const QString &typed);
QString lookingUp(const QString &typed);
QString unknownName(const QString &typed);
QString badPort(const QString &which);
QString noName();
QString alreadyHeld(const QString &address, int port, const QString &plant);
QString factoryAddress();
// Not a refusal: what a successful add says in the refusal's place.
QString added(const QString &address, int port, const QString &plant);
} // namespace ManualAddRefusal

// Entry of one equipment by hand: dotted IPv4 address or DNS name, Modbus
// and FTP ports, name and kind. It checks the fields every 500 ms and keeps
// its results behind flags that the main window polls.
class DialogAddManually : public QDialog
{
    Q_OBJECT

public:
    // `resolver` looks up DNS names; the system's when none is given.
    explicit DialogAddManually(QWidget *parent = nullptr, HostNameResolver *resolver = nullptr);
    ~DialogAddManually() override;

    void setTVOIsAlreadyPresent(bool present);

    // Shows why the entry was refused (empty: clears it). The dialog says it
    // itself when Add finds the entry refused; the main window when the
    // equipment cannot be added.
    void setTheRefusal(const QString &reason);
    QString getTheRefusal() const;
    // Says that the entry was added (the main window calls it once it has).
    void confirmAdded(const QString &address, int port, const QString &plant);
    QString getTheConfirmation() const;

    bool getTheCloseFlag() const { return closeFlag; }
    bool getTheSetIsValid() const { return setIsValid; }
    void setTheSetIsValid(bool valid) { setIsValid = valid; }
    QString getTheIp() const { return ip; }
    int getThePort() const { return port; }
    int getTheFtpPort() const { return ftpPort; }
    QString getTheName() const { return name; }
    bool getTheIsTLFlag() const { return isTLFlag; }
    bool getTheIsSBFlag() const { return isSBFlag; }
    bool getTheIsTVOFlag() const { return isTVOFlag; }
    bool getTheDnsNameFlag() const { return dnsNameFlag; }
    QString getTheDnsName() const { return dnsName; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private slots:
    void on_ButtonAdd_clicked();
    void on_ButtonCancel_clicked();
    void ChkTimeout();
    void on_DialogAddManually_finished(int result);
    void on_ButtonCheck_clicked();
    void on_IsTL_clicked();
    void on_IsSB_clicked();
    void on_IsTVO_clicked();

private:
    void addressEdited();
    void lookedUp(const QHostInfo &info, const QString &lookedUpName);
    void withdrawLookup();
    void tickOnly(class QCheckBox *box);

    Ui::DialogAddManually *form;
    QTimer *checkTimer = nullptr;
    QString ip;
    int port = 0;
    int ftpPort = 0;
    QString name;
    QString dnsName;
    bool setIsValid = false;
    bool entryIsValid = false;
    bool nameIsResolved = false;
    bool closeFlag = false;
    bool dnsNameFlag = false;
    bool isTLFlag = false;
    bool isSBFlag = false;
    bool isTVOFlag = false;
    bool tvoIsAlreadyPresent = false;
    QString refusal;         // why the last check refused the entry
    bool confirmationShown = false; // the refusal's label holds the confirmation of an add
    QString unknownNameText; // the address text whose lookup found no address
    QHostInfo hostInfo;
    QPoint dragPosition;
    WindowDrag windowDrag{WindowDrag::Anywhere, WindowDrag::AnyButton, &dragPosition};

    HostNameResolver *resolver;
    int pendingLookup = -1; // resolver id of a lookup not answered yet
    int lookupSerial = 0;   // tells a withdrawn lookup's late answer apart
};

#endif

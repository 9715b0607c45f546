#include "plant/dialogaddmanually.h"

#include <QDebug>
#include <QMouseEvent>
#include <QPixmap>
#include <QTimer>

#include "dialogs/portvalidation.h"
#include "plant/equipmentkey.h"
#include "plant/ipaddresstext.h"
#include "plant/logcategories.h"
#include "ui_dialogaddmanually.h"

HostNameResolver::~HostNameResolver() = default;

int SystemHostNameResolver::lookup(const QString &name, QObject *context,
                                   std::function<void(const QHostInfo &)> done)
{
    // The answer comes through the event loop on the context's thread, and Qt drops it once the
    // context object is destroyed.
    return QHostInfo::lookupHost(name, context, std::move(done));
}

void SystemHostNameResolver::abort(int id)
{
    QHostInfo::abortHostLookup(id);
}

SystemHostNameResolver *SystemHostNameResolver::instance()
{
    // One object shared by every dialog that is given no resolver, so a dialog must not delete it.
    static SystemHostNameResolver resolver;
    return &resolver;
}

namespace ManualAddRefusal {

QString noAddress()
{
    return QStringLiteral("Type the equipment's IP address or DNS name.");
}

QString badAddress(const QString &typed)
{
    return QStringLiteral("Bad address: %1 is not an IPv4 address (four numbers from 0 to 255).").arg(typed);
}

QString nameNotLookedUp(const QString &typed)
{
    return QStringLiteral("Look the name %1 up first with the check button.").arg(typed);
}

QString lookingUp(const QString &typed)
{
    return QStringLiteral("Looking up %1...").arg(typed);
}

QString unknownName(const QString &typed)
{
    return QStringLiteral("Unknown name: %1 has no IPv4 address.").arg(typed);
}

QString badPort(const QString &which)
{
    return PortValidation::refusal(which, MaxPort);
}

QString noName()
{
    return QStringLiteral("Give the equipment a name.");
}

QString alreadyHeld(const QString &address, int port, const QString &plant)
{
    return QStringLiteral("%1 with port %2 is already held by the plant %3.").arg(address).arg(port).arg(plant);
}

QString added(const QString &address, int port, const QString &plant)
{
    return QStringLiteral("Added %1 with port %2 to the plant %3.").arg(address).arg(port).arg(plant);
}

QString factoryAddress()
{
    return QStringLiteral("%1 is the factory address of a board not configured yet.")
        .arg(QLatin1String(EquipmentKey::FactoryAddress));
}

} // namespace ManualAddRefusal

namespace {

constexpr int CheckInterval = 500;

bool isPort(int value)
{
    return value >= 1 && value <= ManualAddRefusal::MaxPort;
}

void mark(QLabel *label, bool good)
{
    label->setPixmap(QPixmap(good ? QStringLiteral(":/yes.png") : QStringLiteral(":/no.png")));
}

} // namespace

DialogAddManually::DialogAddManually(QWidget *parent, HostNameResolver *resolver)
    : QDialog(parent),
      form(new Ui::DialogAddManually),
      resolver(resolver ? resolver : SystemHostNameResolver::instance())
{
    // setupUi also connects the on_<object>_<signal> slots by their names; renaming a widget or
    // such a slot silently breaks the connection.
    form->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowOpacity(0.95);
    form->ButtonCheck->hide();
    form->Ipvalid->hide();
    connect(form->theIp, &QLineEdit::textChanged, this, &DialogAddManually::addressEdited);
    // A refusal stands until the entry is edited.
    for (QLineEdit *field : {form->theIp, form->theName, form->thePort, form->theFtpPort})
        connect(field, &QLineEdit::textChanged, form->Refusal, &QLabel::clear);

    checkTimer = new QTimer(this);
    connect(checkTimer, &QTimer::timeout, this, &DialogAddManually::ChkTimeout);
    checkTimer->start(CheckInterval);
}

DialogAddManually::~DialogAddManually()
{
    // The resolver outlives the dialog, so a lookup still running is aborted here; -1 means there
    // is none.
    if (pendingLookup >= 0)
        resolver->abort(pendingLookup);
    delete form;
}

void DialogAddManually::setTVOIsAlreadyPresent(bool present)
{
    // Hides the box at once; the flag keeps later checks from showing it again.
    tvoIsAlreadyPresent = present;
    if (present)
        form->IsTVO->hide();
}

void DialogAddManually::setTheRefusal(const QString &reason)
{
    confirmationShown = false;
    form->Refusal->setStyleSheet(QStringLiteral("color: rgb(204, 0, 0);"));
    form->Refusal->setText(reason);
}

void DialogAddManually::confirmAdded(const QString &address, int port, const QString &plant)
{
    // In the refusal's place, and gone as it is at the next edit.
    confirmationShown = true;
    form->Refusal->setStyleSheet(QStringLiteral("color: rgb(0, 128, 0);"));
    form->Refusal->setText(ManualAddRefusal::added(address, port, plant));
}

QString DialogAddManually::getTheConfirmation() const
{
    return confirmationShown ? form->Refusal->text() : QString();
}

QString DialogAddManually::getTheRefusal() const
{
    return confirmationShown ? QString() : form->Refusal->text();
}

void DialogAddManually::ChkTimeout()
{
    // Each check starts from an invalid entry, so leaving early refuses it. The values ip, port,
    // ftpPort and name are not reset: after a bad edit they keep the last good text, and only a
    // valid entry makes them current.
    entryIsValid = false;
    refusal.clear();

    const QString address = form->theIp->text();
    bool addressGood = false;
    if (address.isEmpty()) {
        refusal = ManualAddRefusal::noAddress();
        mark(form->Ipvalid, false);
        form->Ipvalid->hide();
        form->ButtonCheck->hide();
        form->IsTL->hide();
        form->IsSB->hide();
        form->IsTVO->hide();
    } else {
        const bool nameEntry = address.at(0).isLetter();
        form->ButtonCheck->setVisible(nameEntry);
        form->Ipvalid->show();
        form->IsTL->show();
        form->IsSB->show();
        form->IsTVO->setVisible(!tvoIsAlreadyPresent);
        if (nameEntry) {
            addressGood = nameIsResolved;
            // A running lookup is reported before an earlier failure; the failure counts only for
            // exactly this text.
            if (!addressGood)
                refusal = pendingLookup >= 0          ? ManualAddRefusal::lookingUp(address)
                          : unknownNameText == address ? ManualAddRefusal::unknownName(address)
                                                       : ManualAddRefusal::nameNotLookedUp(address);
        } else if (ValidateIpAddressText(address) == 0) {
            ip = address;
            addressGood = true;
        } else {
            refusal = ManualAddRefusal::badAddress(address);
        }
        mark(form->Ipvalid, addressGood);
    }

    bool ok = false;
    // Empty or non-numeric text converts to 0, which isPort refuses, so ok needs no test of its
    // own. 65534 passes and 65535 does not.
    const int modbus = form->thePort->text().toInt(&ok, 10);
    const bool portGood = isPort(modbus);
    mark(form->PortValid, portGood);
    if (portGood)
        port = modbus;

    const int ftp = form->theFtpPort->text().toInt(&ok, 10);
    const bool ftpGood = isPort(ftp);
    mark(form->FtpPortValid, ftpGood);
    if (ftpGood)
        ftpPort = ftp;

    const QString typedName = form->theName->text();
    const bool nameGood = !typedName.isEmpty();
    if (nameGood)
        name = typedName;

    // The first field in the dialog's order that is refused.
    if (refusal.isEmpty() && !portGood)
        refusal = ManualAddRefusal::badPort(QStringLiteral("Modbus"));
    // An earlier refusal is kept: with a bad address and FTP port 0 the user reads about the
    // address first, though both fields get the bad mark.
    if (refusal.isEmpty() && !ftpGood)
        refusal = ManualAddRefusal::badPort(QStringLiteral("FTP"));
    if (refusal.isEmpty() && !nameGood)
        refusal = ManualAddRefusal::noName();

    if (!portGood || !ftpGood)
        return;
    entryIsValid = addressGood && nameGood;
    if (entryIsValid) {
        // The kind flags are taken over only with a valid entry, so they belong to the same check
        // as the other values.
        isTLFlag = form->IsTL->isChecked();
        isSBFlag = form->IsSB->isChecked();
        isTVOFlag = form->IsTVO->isChecked();
    }
}

void DialogAddManually::on_ButtonCheck_clicked()
{
    withdrawLookup();
    const QString lookedUpName = form->theIp->text();
    // The answer carries the serial of its own request. A first click raises it from 0 to 1 in
    // withdrawLookup and to 2 here; an edit then makes it 3, and a late answer with 2 is ignored.
    const int serial = ++lookupSerial;
    pendingLookup = resolver->lookup(lookedUpName, this, [this, serial, lookedUpName](const QHostInfo &info) {
        if (serial != lookupSerial)
            return; // withdrawn: the address text changed meanwhile
        pendingLookup = -1;
        lookedUp(info, lookedUpName);
    });
}

void DialogAddManually::lookedUp(const QHostInfo &info, const QString &lookedUpName)
{
    hostInfo = info;
    if (info.error() != QHostInfo::NoError)
        qCDebug(lcPlant) << "Lookup failed:" << info.errorString();
    bool found = false;
    // Equipment is reached over IPv4 only: the last IPv4 address found is kept.
    for (const QHostAddress &address : info.addresses()) {
        qCDebug(lcPlant) << "Found address:" << address.toString();
        if (address.protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        nameIsResolved = true;
        ip = address.toString();
        qCDebug(lcPlant) << "MEMO address:" << ip;
        dnsName = lookedUpName;
        dnsNameFlag = true;
        found = true;
    }
    // Remembered so that the following checks keep saying the name is unknown instead of asking
    // for a lookup again.
    if (!found)
        unknownNameText = lookedUpName;
    setTheRefusal(found ? QString() : ManualAddRefusal::unknownName(lookedUpName));
}

void DialogAddManually::addressEdited()
{
    withdrawLookup();
    // A lookup belongs to the text it was made for; the next check judges
    // the new text.
    nameIsResolved = false;
    dnsNameFlag = false;
    dnsName.clear();
    unknownNameText.clear();
    entryIsValid = false;
}

void DialogAddManually::withdrawLookup()
{
    // Raised even when nothing is pending; together with the abort it covers an answer already on
    // its way.
    ++lookupSerial;
    if (pendingLookup >= 0) {
        resolver->abort(pendingLookup);
        pendingLookup = -1;
    }
}

void DialogAddManually::on_ButtonAdd_clicked()
{
    // Takes the verdict of the last check without judging again. After an address edit that
    // verdict is false until the next tick, so Add cannot accept an address not yet checked.
    setIsValid = entryIsValid;
    qCDebug(lcPlant) << (setIsValid ? "true" : "false");
    if (!entryIsValid)
        setTheRefusal(refusal);
}

void DialogAddManually::on_ButtonCancel_clicked()
{
    // The dialog stays open until whoever polls this flag closes it.
    closeFlag = true;
}

void DialogAddManually::on_DialogAddManually_finished(int result)
{
    qCDebug(lcPlant, "Closing (%d) ...", result);
}

void DialogAddManually::tickOnly(QCheckBox *box)
{
    // The clicked box is set again too, so clicking a ticked box cannot leave all three empty.
    // setChecked emits no clicked signal, so these slots do not call each other.
    for (QCheckBox *b : {form->IsTL, form->IsSB, form->IsTVO})
        b->setChecked(b == box);
}

void DialogAddManually::on_IsTL_clicked()
{
    tickOnly(form->IsTL);
}

void DialogAddManually::on_IsSB_clicked()
{
    tickOnly(form->IsSB);
}

void DialogAddManually::on_IsTVO_clicked()
{
    tickOnly(form->IsTVO);
}

void DialogAddManually::mousePressEvent(QMouseEvent *event)
{
    // The window has no frame to drag it by, so press and move events are passed on to move it.
    windowDrag.press(event);
}

void DialogAddManually::mouseMoveEvent(QMouseEvent *event)
{
    windowDrag.move(this, event);
}

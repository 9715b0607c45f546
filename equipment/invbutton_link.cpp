// The Modbus TCP connection of a panel: opening, connection, loss,
// socket errors and reconnection.

#include "equipment/invbutton.h"

#include <QDebug>
#include <QLabel>
#include <QPushButton>
#include <QTcpSocket>
#include <QTimer>

#include "dialogs/dialogcommparams.h"
#include "dialogs/dialogtvomeasures.h"
#include "dialogs/measures.h"
#include "equipment/linksocket.h"
#include "plant/logcategories.h"

#if __has_include("dialoggraph.h")
#include "logs/dialoggraph.h"
#define KDC_HAVE_DIALOGGRAPH 1
#endif

void InvButton::TellGraphIsConnected(bool answering)
{
#ifdef KDC_HAVE_DIALOGGRAPH
    if (theDialogGraph)
        theDialogGraph->setTheInvIsConnected(answering);
#else
    Q_UNUSED(answering)
#endif
}

// Creates and wires the socket only when theSocket is null; a later call on a live pointer just
// connects again, so no slot is ever attached twice. TryReconnect() destroys the old socket first
// and therefore always gets a new one here.
void InvButton::OpenSocket()
{
    if (!theSocket) {
        auto *socket = new LinkSocket(this);
        socket->setLocalAddressForConnect(theHostAddress);
        connect(socket, &LinkSocket::localBound, this, [this](bool bound) {
            qCDebug(lcLink) << (bound ? "BIND OK." : "BIND FAIL!!!") << theHostAddress.toString();
        });
        theSocket = socket;
        connect(theSocket, &QTcpSocket::connected, this, &InvButton::connected);
        connect(theSocket, &QTcpSocket::disconnected, this, &InvButton::disconnected);
        connect(theSocket, &QTcpSocket::readyRead, this, &InvButton::incomingdata);
        connect(theSocket, &QTcpSocket::errorOccurred, this, &InvButton::SocketError);
        // Half a frame or an unanswered request left from an earlier link must not be paired with
        // replies arriving on the new socket.
        theFramer.clear();
        theRequests.clear();
        theRequestIsOutstanding = false;
    }
    // A panel marked as deleted still gets its socket object, but makes no connection attempt and
    // keeps its status text.
    if (theInvIsDeleted)
        return;
    theReconnectBackoff.attempted();
    // Returns before the link is up: the outcome arrives later through connected() or
    // SocketError().
    theSocket->connectToHost(theInvAddress, quint16(thePort), QIODevice::ReadWrite,
                             QAbstractSocket::AnyIPProtocol);
    setTheStatus(QStringLiteral("Connecting..."));
    Disconnected_Label->show();
    if (theInvIsTVO && tvoWidgetsCreated) {
        for (QLabel *l : {BattPerc, OutWPerc, InAmpsPerc, PN})
            if (l)
                l->setText(QStringLiteral("---"));
    }
}

void InvButton::DestroySocket()
{
    if (!theSocket)
        return;
    QTcpSocket *s = theSocket;
    // Cleared before flush(), whose signals are still wired to this panel: a slot entered from
    // there finds no socket instead of one being torn down.
    theSocket = nullptr;
    s->flush();
    // Must come before close(), which would otherwise emit disconnected() into the panel and start
    // a reconnection nobody asked for.
    disconnect(s, nullptr, this, nullptr);
    s->close();
    // The object lives until control returns to the event loop, so a call that began in one of its
    // own signals can still unwind through it.
    s->deleteLater();
    theFramer.clear();
    theRequests.clear();
    theRequestIsOutstanding = false;
}

void InvButton::connected()
{
    theServerIsConnected = true;
    if (theReconnectTimer) {
        theReconnectTimer->stop();
        disconnect(theReconnectTimer, nullptr, this, nullptr);
        theReconnectTimer->deleteLater();
        theReconnectTimer = nullptr;
    }
    theInvJustConnected = true;
    theSilentLink.connected(theLinkClock.elapsed());
    // Transaction ids count from 1 on every connection.
    theFramer.clear();
    theRequests.clear();
    theRequestIsOutstanding = false;
    // The query ticks count from the connection: a tick that the event
    // loop owes from before (a whole plant being laid out keeps it busy for
    // longer than one interval) would otherwise be followed by the next one
    // a few milliseconds later, sending a second request before the
    // equipment could answer the first.
    theQueryTimer->start(theQueryInterval);
    if (!theInvIsExcluded)
        SetEnabledButtons(true);
    setTheStatus(QStringLiteral("Ready."));
    theTimeoutCounter = 0;
    // Takes back the SetDeletable(true) of SocketError(): a panel with a working link cannot be
    // deleted.
    if (!theInvIsDeleted)
        SetDeletable(false);
    TitleBlue();
    if (!theIsStringBox)
        StartFtpActivity(FtpActivityKind::TodayLog);
}

void InvButton::disconnected()
{
    // A plant command handed out while connected must not fire at a later
    // reconnection, hours after the user sent it.
    theSendConfigAsSoonAsPossible = false;
    EndPlantCommand(CommandStatus::Error, true);
    // Readers such as getTheTotalEnergy() take the words straight from the block without a
    // validity check, so old values would outlive the link; zeroed, that one returns 0.0.
    std::fill(std::begin(MeasuresBlock), std::end(MeasuresBlock), 0);
    std::fill(std::begin(IdentBlock), std::end(IdentBlock), 0);
    std::fill(std::begin(SbCurrentsBlock), std::end(SbCurrentsBlock), 0);
    // From here InstantPowerForPlant() gives 0.0, although theLastPower still holds the last
    // figure.
    theMeasuresSinceConnect = false;
    TellGraphIsConnected(false);
    if (theReconnectTimer) {
        theReconnectTimer->stop();
        disconnect(theReconnectTimer, nullptr, this, nullptr);
        theReconnectTimer->deleteLater();
        theReconnectTimer = nullptr;
    }
    if (!theInvIsDeleted) {
        setTheStatus(QStringLiteral("Disconnected."));
        TitleGray();
        SetEnabledButtons(false);
        RestartConnectionTimer();
    }
}

// When the equipment closes the link, Qt emits this error first and disconnected() after it, so
// both slots run for one loss. Their shared steps must bear repeating, and the later status text
// is the one that stays.
void InvButton::SocketError(QAbstractSocket::SocketError code)
{
    if (theSocket) {
        qCDebug(lcLink, "ERROR = %d", int(code));
        qCDebug(lcLink) << "Socket Error: " + theSocket->errorString();
    }
    theServerIsConnected = false;
    theSendConfigAsSoonAsPossible = false;
    EndPlantCommand(CommandStatus::Error, true);
    TellGraphIsConnected(false);
    if (theInvIsDeleted) {
        theMeasuresAreValid = false;
    } else {
        int wait = 20;
        // Refused means that the host answered but nothing listens on the port yet, unlike a host
        // that cannot be reached.
        if (code == QAbstractSocket::ConnectionRefusedError) {
            setTheStatus(QStringLiteral("Starting..."));
            wait = 10;
        } else if (!theLastSeenIsValid) {
            setTheStatus(QStringLiteral("Equipment disconnected or faulty connection."));
        } else {
            const QDate d = theLastSeen.date();
            const QTime t = theLastSeen.time();
            // Padded with zeros: day 5 of month 3 at 7 h 8 min 9 s begins "05-03-" and ends
            // "07:08:09".
            setTheStatus(QString::asprintf("Last seen: %02d-%02d-%04d %02d:%02d:%02d", d.day(),
                                           d.month(), d.year(), t.hour(), t.minute(), t.second()));
        }
        // The 10 or 20 stored here does not set the delay of the next attempt; that comes from
        // theReconnectBackoff in RestartConnectionTimer().
        theWaitCounter = wait;
        theWaitIsActive = true;
        RestartConnectionTimer();
        theMeasuresAreValid = false;
        SetDeletable(true);
    }
    if (theFtp) {
        StopFtpActivityTimer();
        CloseFtp();
    }
}

// Marks the equipment unreachable, then leaves exactly one single-shot timer pending. A second
// call for the same loss replaces the timer, so attempts never pile up.
void InvButton::RestartConnectionTimer()
{
    SetTheInvAsUnreachable();
    if (theReconnectTimer) {
        theReconnectTimer->stop();
        disconnect(theReconnectTimer, nullptr, this, nullptr);
        // Not deleted directly, since an attempt that fails while TryReconnect() is still running
        // gets here from this timer's own timeout.
        theReconnectTimer->deleteLater();
        theReconnectTimer = nullptr;
    }
    theReconnectTimer = new QTimer(this);
    theReconnectTimer->setSingleShot(true);
    connect(theReconnectTimer, &QTimer::timeout, this, &InvButton::TryReconnect);
    // The wait depends on the attempts that OpenSocket() reports to the same object.
    theReconnectTimer->start(theReconnectBackoff.waitMs());
}

void InvButton::SetTheInvAsUnreachable()
{
    SetEnabledButtons(false);
    ShowFiguresNotAvailable();
    if (theMeasures)
        theMeasures->close();
    if (theDialogTVOMeasures)
        theDialogTVOMeasures->close();
    // The pointer is nulled after the delete because setTheStatus() and UpdateValues() test it
    // before use. A dialog without an open command dialog survives and is cut down to its ports
    // below.
    if (theDialogCommParams && theDialogCommParams->getTheCommandDialogIsOpen()) {
        theDialogCommParams->close();
        delete theDialogCommParams;
        theDialogCommParams = nullptr;
    }
    // The next connection starts the query cycle from its first state, not from where the lost one
    // stopped.
    theQueryStatus = QueryCycle::firstState(queryProfile());
    // TryReconnect() refuses to act while this flag is set, so it has to be cleared before the
    // timer fires.
    theServerIsConnected = false;
    if (theDialogCommParams)
        theDialogCommParams->setThePortsOnly(true);
    CloseFtp();
}

void InvButton::GiveUpSilentConnection()
{
    qCDebug(lcLink) << "No byte from the equipment for" << SilentLinkRule::GiveUpAfterMs
                    << "ms of TIMEOUT: connection closed [" + theInvAddress + "]";
    // Closed without a word to the socket's own signals: the loss is the
    // panel's, handled as the equipment closing the connection.
    DestroySocket();
    disconnected();
}

void InvButton::TryReconnect()
{
    if (theServerIsConnected) {
        WriteToLog(QStringLiteral("Try reconnect WHEN Connected."));
        return;
    }
    DestroySocket();
    OpenSocket();
}

// UDP discovery of the "LOCAL" equipment: every 29 s a cycle of six
// broadcast requests, one a second; replies add new equipment or rename
// known equipment, and the end of the cycle saves the registry.

#include "plant/maindialog.h"
#include "plant/logcategories.h"
#include "ui_maindialog.h"

#include <QByteArray>
#include <QDateTime>
#include <QDebug>
#include <QHostAddress>
#include <QUdpSocket>

#include "equipment/invbutton.h"
#include "plant/appsettings.h"
#include "plant/discovery.h"
#include "plant/equipmentkey.h"
#include "plant/equipmentregistry.h"

namespace {

constexpr int CycleTicks = 29;
constexpr int RequestsPerCycle = 6;
constexpr int DiscoveredModbusPort = 502;
constexpr int DiscoveredFtpPort = 21;

} // namespace

void MainDialog::scanTimerF()
{
    if (firstUsePending)
        return;
    ++scanTick;
    refreshDateTime(QDateTime::currentDateTime());

    if (scanTick > CycleTicks) {
        scanning = true;
        scanTick = 1;
        discoverySendError.clear();
        if (udpSocket) {
            // this may run nested inside the socket's own read handler
            disconnect(udpSocket, &QUdpSocket::readyRead, this, &MainDialog::readPendingDatagrams);
            udpSocket->deleteLater();
            udpSocket = nullptr;
        }
        udpSocket = new QUdpSocket(this);
        if (udpSocket->bind(QHostAddress(bindAddress()), DiscoveryReply::LocalPort,
                            QAbstractSocket::ReuseAddressHint)) {
            qCDebug(lcDiscovery) << "BIND OK - GET READY";
            connect(udpSocket, &QUdpSocket::readyRead, this, &MainDialog::readPendingDatagrams);
        } else {
            qCDebug(lcDiscovery) << "FAIL ON BIND";
        }
    }

    if (!scanning)
        return;
    UpdateScanningMessage(scanRound);
    ++scanRound;
    broadcastDatagram();
    if (scanRound <= RequestsPerCycle)
        return;

    scanRound = 1;
    qCDebug(lcDiscovery, "I have %d equipments.", int(invKeys.size()));
    scanning = false;
    if (discoverySendError.isEmpty()) {
        ui->StatusLine->setText(QStringLiteral("Ready. Plant: ") + currentPlant + QStringLiteral(" (")
                                + appAddress + QStringLiteral(" on interface ") + chosenInterface
                                + QStringLiteral(")"));
    } else {
        ui->StatusLine->setText(QStringLiteral("Discovery request not sent: ") + discoverySendError);
    }
    ui->StatusLine->show();
    SaveInvList();
    discoveryNamesRefused.clear(); // the registry may take them now
    for (int i = 0; i < invButtons.size(); ++i) {
        if (InvButton *panel = invButtons.at(i))
            panel->Palesati();
    }
}

void MainDialog::broadcastDatagram()
{
    if (!udpSocket)
        return;
    const QByteArray request = DiscoveryRequest::build(DiscoveryRequest::EquipmentType);
    if (udpSocket->writeDatagram(request, QHostAddress::Broadcast, DiscoveryReply::EquipmentPort) < 0) {
        // the interface may have gone away: the next request tries again
        discoverySendError = udpSocket->errorString();
        qCDebug(lcDiscovery) << "Discovery request not sent:" << discoverySendError;
        ui->StatusLine->setText(QStringLiteral("Discovery request not sent: ") + discoverySendError);
    }
}

void MainDialog::readPendingDatagrams()
{
    // Handling a reply adds panels, which processes events: a new cycle may
    // replace the socket meanwhile, and then the old one is read no further.
    QUdpSocket *socket = udpSocket;
    DatagramReader::readPass(socket, [this, socket](QByteArray &datagram, const QHostAddress &sender) {
        ProcessTheDatagram(datagram, sender);
        return socket == udpSocket;
    });
}

void MainDialog::ProcessTheDatagram(QByteArray &datagram, const QHostAddress &sender)
{
    DiscoveryReply reply;
    if (!DiscoveryReply::accept(datagram, sender, &reply))
        return;

    for (int j = 0; j < invKeys.size(); ++j) {
        if (EquipmentKey::addressPart(invKeys.at(j)) != reply.address)
            continue;
        // Known equipment: only a new name is taken, and only for an entry
        // that the registry already holds. A reply with the name the panel
        // has, or with one the registry could not take in this cycle,
        // changes nothing: the registry is neither read nor written.
        const QString key = invKeys.at(j);
        if (!reply.nameGiven || reply.name == invNames.value(j)
            || discoveryNamesRefused.value(key) == reply.name)
            return;
        bool renamed = false;
        settings->updateRegistry([&](EquipmentRegistry &registry) {
            const int p = registry.indexOf(key);
            if (p < 0 || registry.at(p).name.isEmpty() || registry.at(p).name == reply.name)
                return false;
            registry[p].name = reply.name;
            renamed = true;
            return true;
        });
        if (renamed) {
            invNames[j] = reply.name;
            if (InvButton *panel = invButtons.value(j))
                panel->setTheInvName(reply.name);
        } else {
            discoveryNamesRefused.insert(key, reply.name);
        }
        return;
    }

    QByteArray address = reply.address.toUtf8();
    QByteArray name = reply.name.toUtf8();
    QByteArray version = reply.version.toUtf8();
    QByteArray dnsName(EquipmentKey::NoDnsName);
    QByteArray plant("LOCAL");
    AddEquipment(address.data(), name.data(), version.data(), DiscoveredModbusPort, DiscoveredFtpPort,
                 reply.isTransformerless(), reply.isStringBox(), false, dnsName.data(), plant.data());
}

void MainDialog::UpdateScanningMessage(int n)
{
    ui->StatusLine->setText(QString::asprintf("Scanning... [%d]", n));
    ui->StatusLine->show();
}

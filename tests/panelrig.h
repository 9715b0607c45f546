#ifndef PANELRIG_H
#define PANELRIG_H

// Builds equipment panels for tests the way the main window does, against
// a loopback peer, and drives their query tick by calling it directly.

#include <QDir>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QLabel>
#include <QTcpServer>
#include <QTimer>
#include <QtTest>

#include <memory>

#include "equipment/equipmentsettings.h"
#include "equipment/invbutton.h"
#include "invbuttonaccess.h"
#include "testmain.h"

namespace panelrig {

inline QString storageRoot()
{
    const QString root = kdctest::tempHome().path() + QStringLiteral("/storage/");
    QDir().mkpath(root);
    return root;
}

inline QString keyOf(const QString &address, int port, const QString &plant)
{
    return address + QLatin1Char('-') + QString::number(port) + QLatin1Char('-') + plant;
}

// Kind flags kept in the equipment's settings file before the panel exists.
inline void presetSettings(const QString &key, bool ixo, bool tvo, bool excluded = false)
{
    EquipmentSettings s(key);
    s.write("/inv/IsIXO", ixo);
    s.write("/inv/IsTVO", tvo);
    s.write("/inv/IsExcluded", excluded);
    s.sync();
}

// A loopback port that takes FTP connections and never answers them, so
// that a panel's FTP activity neither gets anywhere nor reports an error
// while a test watches the status line.
inline quint16 ftpSink()
{
    static QTcpServer *sink = [] {
        auto *s = new QTcpServer;
        s->listen(QHostAddress::LocalHost, 0);
        return s;
    }();
    return sink->serverPort();
}

// Silences the panel's timers: the test calls the query tick itself. (The
// reply handler restarts the query timer when it raises the interval; a
// timer whose signals are blocked cannot tick in between.)
inline void stopTimers(InvButton *p)
{
    for (PanelTimer *t : inside(p).timers()) {
        t->stop();
        t->blockSignals(true);
    }
}

// A restored panel: string-box flag, Palesati, not deletable, local address,
// identity, storage path. Its timers are stopped so the test drives it.
inline std::unique_ptr<InvButton> makePanel(quint16 port, const QString &type, const QString &plant,
                                            const QString &dnsName = QStringLiteral("NO_DNS_NAME"))
{
    auto p = std::make_unique<InvButton>();
    stopTimers(p.get());
    p->setIsStringBox(type.startsWith(QLatin1String("SB_")));
    p->Palesati();
    p->SetDeletable(false);
    p->setTheHostAddress(QHostAddress::LocalHost);
    p->SetInvInfo(QStringLiteral("127.0.0.1"), QStringLiteral("Test"), dnsName, type, port, ftpSink(), plant);
    p->setTheStoragePath(storageRoot());
    inside(p).theQueryTimer()->stop();
    return p;
}

// One query tick; with a reply expected, waits until it has been handled.
inline bool tick(InvButton *p, bool expectReply = true)
{
    QMetaObject::invokeMethod(p, "SendQuery", Qt::DirectConnection);
    inside(p).theQueryTimer()->stop();
    if (!expectReply || !inside(p).theRequestIsOutstanding()) {
        QTest::qWait(5);
        return true;
    }
    QElapsedTimer t;
    t.start();
    while (inside(p).theRequestIsOutstanding() && t.elapsed() < 3000) {
        QTest::qWait(2);
        inside(p).theQueryTimer()->stop();
    }
    inside(p).theQueryTimer()->stop();
    return !inside(p).theRequestIsOutstanding();
}

} // namespace panelrig

#endif

#ifndef PLANTFIXTURE_H
#define PLANTFIXTURE_H

// A main window whose plant is laid out by the test: panels made here with
// the figures a test needs, entered in the window's vectors directly.

#include <QCoreApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <memory>

#include "equipment/invbutton.h"
#include "invbuttonaccess.h"
#include "maindialogaccess.h"
#include "plant/appsettings.h"
#include "plant/equipmentregistry.h"
#include "plant/maindialog.h"

// The window's text lines.
inline QString statusLine(MainDialog &d)
{
    return d.findChild<QLabel *>(QStringLiteral("StatusLine"))->text();
}

// The whole total line: a line too long for its label is shown elided, with
// the whole line in the label's tooltip.
inline QString totalLine(MainDialog &d)
{
    const QLabel *l = d.findChild<QLabel *>(QStringLiteral("TotalPower"));
    return l->toolTip().isEmpty() ? l->text() : l->toolTip();
}

// Appends a panel to the plant as the grid code does, without connecting it.
inline InvButton *addPanel(MainDialogTestAccess &a, const QString &key, bool connected = true)
{
    auto *panel = new InvButton(&a.d);
    inside(panel).theInvKey() = key;
    inside(panel).theServerIsConnected() = connected;
    a.invButtons().append(panel);
    a.invKeys().append(key);
    a.invNames().append(QStringLiteral("name"));
    a.invDnsNames().append(QStringLiteral("NO_DNS_NAME"));
    a.invVersions().append(QStringLiteral("---"));
    a.invPorts().append(inside(panel).thePort());
    a.invFtpPorts().append(inside(panel).theFtpPort());
    return panel;
}

// A main window opened for one test function, in the plant "LOCAL" with its
// first use done and its timers stopped; closing it empties the settings
// unless asked to keep them (a restart).
struct PlantWindow
{
    std::unique_ptr<MainDialog> dialog;
    std::unique_ptr<MainDialogTestAccess> access;

    void open()
    {
        dialog.reset(new MainDialog);
        access.reset(new MainDialogTestAccess{*dialog});
        access->stopTimers();
        access->firstUsePending() = false;
        access->currentPlant() = QStringLiteral("LOCAL");
    }

    enum Settings { ClearSettings, KeepSettings };
    void close(Settings settings = ClearSettings)
    {
        access.reset();
        dialog.reset();
        if (settings == ClearSettings)
            QSettings(QSettings::IniFormat, QSettings::UserScope, "Norvel", QCoreApplication::applicationName()).clear();
    }

    // The program started again on the settings as they stand, the panels
    // of `plant` restored as the first-use choice restores them.
    void restartWithPlant(QString plant)
    {
        close(KeepSettings);
        open();
        access->appAddress() = QStringLiteral("127.0.0.1");
        dialog->CreateObjects(plant);
        QVERIFY(access->waitForPanels());
    }
};

inline RegistryEntry registryEntry(const QString &key, const QString &name = QStringLiteral("n"),
                                   const QString &port = QStringLiteral("502"),
                                   const QString &ftpPort = QStringLiteral("21"))
{
    RegistryEntry e;
    e.key = key;
    e.name = name;
    e.dnsName = QStringLiteral("NO_DNS_NAME");
    e.version = QStringLiteral("---");
    e.port = port;
    e.ftpPort = ftpPort;
    return e;
}

#endif

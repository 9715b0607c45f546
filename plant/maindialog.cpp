#include "plant/maindialog.h"
#include "plant/logcategories.h"
#include "ui_maindialog.h"

#include <QApplication>
#include <QDebug>
#include <QFont>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>

#include "equipment/settingsfile.h"
#include "plant/appsettings.h"
#include "plant/dialogfirstuse.h"
#include "plant/equipmentregistry.h"
#include "plant/pixelsize.h"
#include "plant/version.h"

MainDialog::MainDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::MainDialog)
{
    ui->setupUi(this);
    ui->Version->setText(QStringLiteral("Kalmo Data Control") + QStringLiteral(" - V ") + QLatin1String(KDC_VERSION));
    setPixelSize(ui->TotalPower, 16);
    setPixelSize(ui->theDateTime, 14);
    setPixelSize(ui->Version, 14);
    MainButtonsShow(false);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    dropButtonDefaults();

    const QList<QScreen *> screens = QGuiApplication::screens();
    if (!screens.isEmpty())
        screenRect = screens.first()->geometry();

    settings = new AppSettings(QCoreApplication::applicationName());
    askAboutUnreadableSettings();
    settingsFolder = settings->folder();
    // what saves interrupted by the end of an earlier run left
    const int leftovers = SettingsFile::removeInterruptedWrites(settingsFolder);
    if (leftovers)
        qCDebug(lcPlant) << "Removed" << leftovers << "temporary files of interrupted settings saves";
    qCDebug(lcPlant) << settings->fileName();
    qCDebug(lcPlant).noquote() << QStringLiteral("Settings folder:") + settingsFolder;

    auto *container = new QWidget;
    grid = new QGridLayout(container);
    grid->setColumnMinimumWidth(0, 350);
    grid->setColumnMinimumWidth(1, 350);
    // The grid is as high as its rows of panels (each 170 px), so the scroll
    // bar spans the panels and nothing below them.
    grid->setSizeConstraint(QLayout::SetFixedSize);
    auto *scrollArea = new QScrollArea(this);
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setGeometry(40, 59, 780, 570);
    scrollArea->setWidgetResizable(false);
    scrollArea->setWidget(container);

    scanTimer = new QTimer(this);
    bgTimer = new QTimer(this);
    slowTimer = new QTimer(this);
    connect(scanTimer, &QTimer::timeout, this, &MainDialog::scanTimerF);
    connect(bgTimer, &QTimer::timeout, this, &MainDialog::BackgroundActivity);
    connect(slowTimer, &QTimer::timeout, this, &MainDialog::TheSlowTimer);

    LoadSettings();

    slowTimer->start(133000);
    scanTimer->setInterval(1000);
    bgTimer->start(250);
    firstUsePending = true;

    hide();
    dialogFirstUse = new DialogFirstUse(this);
    dialogFirstUse->setThePlants(plantList);
    show();
    dialogFirstUse->raise();
    dialogFirstUse->show();
    ui->StatusLine->setText(QStringLiteral("..."));
}

MainDialog::~MainDialog()
{
    deleteDetachedWindows();
    delete settings;
    delete ui;
}

void MainDialog::MainButtonsShow(bool show)
{
    const bool local = currentPlant == QLatin1String("LOCAL");
    ui->ButtonAdd->setVisible(show);
    ui->ButtonFullScreen->setVisible(show && !tvoPresent);
    ui->ButtonPlant->setVisible(show && local && !tvoPresent);
    ui->ButtonMinimize->setVisible(show);
    ui->ButtonTool->setVisible(show && local);
}

void MainDialog::keyPressEvent(QKeyEvent *event)
{
    // Escape would close the dialog, Return and Enter would click its default
    // button (Quit, when it has the focus): the main window ends only by Quit.
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void MainDialog::dropButtonDefaults()
{
    // In a dialog every push button defaults to clicking itself on Return
    // while it has the focus; the keys must reach keyPressEvent instead.
    const QList<QPushButton *> buttons = findChildren<QPushButton *>();
    for (QPushButton *b : buttons) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
}

void MainDialog::mousePressEvent(QMouseEvent *event)
{
    if (windowDrag.press(event))
        event->accept();
}

void MainDialog::mouseMoveEvent(QMouseEvent *event)
{
    if (windowDrag.move(this, event))
        event->accept();
}

void MainDialog::LoadSettings()
{
    QString lists[EquipmentRegistry::ListCount];
    QString plants;
    // Other instances may be changing the registry right now: the keys are
    // read in one locked pass, and only the missing ones (and a version to
    // bring up to date) are written, so nothing of theirs is undone.
    settings->readUnderLock([&] {
        settings->SettingsSetDefaultIfCase__String("/app/Version", QStringLiteral("1.1.0"), storedVersion);
        for (int l = 0; l < EquipmentRegistry::ListCount; ++l)
            settings->SettingsSetDefaultIfCase__String(
                EquipmentRegistry::settingsKey(EquipmentRegistry::List(l)), QString(), lists[l]);
        settings->SettingsSetDefaultIfCase__String("/app/ProbeIp", QString(), probeIp);
        settings->SettingsSetDefaultIfCase__String("/app/ChosenInterface", QString(), chosenInterface);
        settings->SettingsSetDefaultIfCase__Int("/app/ProbeProbe", 0, &probeProbe);
        settings->SettingsSetDefaultIfCase__String("/app/PlantList", QStringLiteral("LOCAL"), plants);
        if (storedVersion != QLatin1String(KDC_VERSION))
            settings->setText(QStringLiteral("/app/Version"), QLatin1String(KDC_VERSION));
    });

    // The key list decides the number of entries; the other lists come out
    // aligned with it whatever their stored lengths.
    const EquipmentRegistry registry = EquipmentRegistry::fromListTexts(
        QStringList{lists[0], lists[1], lists[2], lists[3], lists[4], lists[5]});
    storedKeys = registry.column(EquipmentRegistry::Keys);
    storedNames = registry.column(EquipmentRegistry::Names);
    storedDnsNames = registry.column(EquipmentRegistry::DnsNames);
    storedVersions = registry.column(EquipmentRegistry::Versions);
    storedPorts = registry.column(EquipmentRegistry::Ports);
    storedFtpPorts = registry.column(EquipmentRegistry::FtpPorts);

    plantList.clear();
    const QStringList names = ListText::parse(plants);
    for (const QString &name : names) {
        if (!name.isEmpty())
            plantList.append(name);
    }
}

void MainDialog::SaveInvList()
{
    const EquipmentRegistry merged = settings->updateRegistry([this](EquipmentRegistry &registry) {
        for (int i = 0; i < invKeys.size(); ++i) {
            RegistryEntry e;
            e.key = invKeys.at(i);
            e.name = invNames.value(i);
            e.dnsName = invDnsNames.value(i);
            e.version = invVersions.value(i);
            e.port = QString::number(invPorts.value(i));
            e.ftpPort = QString::number(invFtpPorts.value(i));
            registry.merge(e);
        }
        return true;
    });
    qCDebug(lcPlant) << "SAVING... 1";
    storedKeys = merged.column(EquipmentRegistry::Keys);
    qCDebug(lcPlant) << storedKeys;
}

QString MainDialog::bindAddress() const
{
    return appAddress.trimmed();
}

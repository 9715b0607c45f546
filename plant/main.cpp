#include <QApplication>

#include "equipment/settingssaves.h"
#include "plant/maindialog.h"
#include "plant/memoryrelease.h"
#include "plant/openfilelimit.h"
#include "plant/pixelsize.h"
#include "resources/fonttwins.h"
#include "resources/resources.h"

int main(int argc, char *argv[])
{
    qSetMessagePattern(QStringLiteral("%{time yyyy-MM-dd hh:mm:ss.zzz} %{type} %{file}:%{line} %{function}: %{message}"));
    MemoryRelease::keepLargeBlocksApart();
    OpenFileLimit::raiseToHard();
    QApplication app(argc, argv);
    kdcInitResources();
    kdcInstallFontTwins();
    installPixelSizedFonts();

    // The main window opens its settings before the application name is set,
    // so the settings file is named after the executable.
    MainDialog w;
    QCoreApplication::setOrganizationName(QStringLiteral("Norvel"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("kalmo.example"));
    QCoreApplication::setApplicationName(QStringLiteral("KalmoDataControl"));

    // Closing the main window ends the program, also while a window of its
    // own (manual add, plant commands) is still open.
    QObject::connect(&w, &QDialog::finished, &app, &QCoreApplication::quit);
    w.show();
    const int status = app.exec();
    // Quit let unsaved settings go: the program did not end as asked.
    if (status == 0 && SettingsSaves::program().hasUnsaved())
        return 1;
    return status;
}

#ifndef TESTMAIN_H
#define TESTMAIN_H

// Test entry points shared by every Qt Test executable: KDC_TEST_MAIN for
// the tests of windows and panels (they link the widgets library),
// KDC_GUILESS_TEST_MAIN for the tests of the core library's plain classes,
// which link only the core and run without a GUI application.
//
// Before the application object exists they point every settings and data
// location of the process at a fresh temporary folder, so that a test never
// reads or writes the real user's files, and select the offscreen platform
// unless the caller asked for another one (screenshots under Xvfb).

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace kdctest {

// The temporary home of this test process; valid for the process lifetime.
inline QTemporaryDir &tempHome()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/kdc-test-XXXXXX"));
    return dir;
}

inline void isolateEnvironment()
{
    const QString root = tempHome().path();
    const char *vars[][2] = {
        {"HOME", "/home"},
        {"XDG_CONFIG_HOME", "/config"},
        {"XDG_DATA_HOME", "/data"},
        {"XDG_CACHE_HOME", "/cache"},
        {"XDG_RUNTIME_DIR", "/runtime"},
    };
    for (const auto &v : vars) {
        const QString path = root + QLatin1String(v[1]);
        QDir().mkpath(path);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv(v[0], path.toLocal8Bit());
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

} // namespace kdctest

// The child widget or object of that name; a missing one ends the test run
// at once with its name, rather than with a null pointer further on.
template <typename T>
T *child(QObject *parent, const QString &name)
{
    T *w = parent->findChild<T *>(name);
    if (!w)
        qFatal("no child %s", qPrintable(name));
    return w;
}

#define KDC_GUILESS_TEST_MAIN(TestObject)                           \
    int main(int argc, char *argv[])                                \
    {                                                               \
        kdctest::isolateEnvironment();                              \
        QCoreApplication app(argc, argv);                           \
        TestObject tc;                                              \
        QTEST_SET_MAIN_SOURCE_PATH                                  \
        return QTest::qExec(&tc, argc, argv);                       \
    }

// What only the widget tests use: Qt defines QT_WIDGETS_LIB where Qt Widgets is
// linked, here through the widgets library.
#ifdef QT_WIDGETS_LIB

#include <QApplication>

#include "plant/pixelsize.h"
#include "resources/fonttwins.h"
#include "resources/resources.h"

namespace kdctest {

// The offscreen platform's default font is 12 points, where a plain X
// session gives the program fontconfig's "Sans Serif" at 9 points: the tests
// take the latter, so that the texts they measure are as wide as shown.
inline void useDesktopDefaultFont()
{
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        QApplication::setFont(QFont(QStringLiteral("Sans Serif"), 9));
}

} // namespace kdctest

#define KDC_TEST_MAIN(TestObject)                                   \
    int main(int argc, char *argv[])                                \
    {                                                               \
        kdctest::isolateEnvironment();                              \
        QApplication app(argc, argv);                               \
        kdcInitResources();                                         \
        kdcInstallFontTwins();                                      \
        kdctest::useDesktopDefaultFont();                           \
        installPixelSizedFonts();                                   \
        app.setAttribute(Qt::AA_Use96Dpi, true);                    \
        TestObject tc;                                              \
        QTEST_SET_MAIN_SOURCE_PATH                                  \
        return QTest::qExec(&tc, argc, argv);                       \
    }

#endif // QT_WIDGETS_LIB

#endif

// The libFuzzer entry points around a target's fuzzInit and fuzzOne: the
// application object, silenced debug output, a home of its own, and the time
// bound of every input.

#include "fuzztarget.h"

#ifdef QT_WIDGETS_LIB
#include <QApplication>
#else
#include <QCoreApplication>
#endif
#include <QDir>
#include <QtGlobal>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "sanitized.h"

namespace {

long gFixedMicros = 20000;
long gMicrosPerByte = 20;
double gScale = 1.0;

long cpuMicros()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return long(ts.tv_sec) * 1000000L + ts.tv_nsec / 1000;
}

void quietMessages(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type == QtFatalMsg)
        std::fprintf(stderr, "fuzz: fatal Qt message: %s\n", qPrintable(text));
}

QString gHome;

void removeHome()
{
    if (!gHome.isEmpty())
        QDir(gHome).removeRecursively();
}

// Settings and data locations in a folder of this process, never the user's.
void isolateEnvironment()
{
    QByteArray pattern = QDir::tempPath().toLocal8Bit() + "/kdc-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    gHome = QString::fromLocal8Bit(pattern);
    std::atexit(removeHome);
    const char *vars[][2] = {{"HOME", "/home"},       {"XDG_CONFIG_HOME", "/config"}, {"XDG_DATA_HOME", "/data"},
                             {"XDG_CACHE_HOME", "/cache"}, {"XDG_RUNTIME_DIR", "/runtime"}};
    for (const auto &v : vars) {
        const QString path = gHome + QLatin1String(v[1]);
        QDir().mkpath(path);
        qputenv(v[0], path.toLocal8Bit());
    }
    QFile::setPermissions(gHome + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

} // namespace

namespace kdcfuzz {

void fail(const char *file, int line, const char *what)
{
    std::fprintf(stderr, "fuzz: invariant broken at %s:%d: %s\n", file, line, what);
    std::fflush(stderr);
    std::abort();
}

void setBudget(long fixedMicros, long microsPerByte)
{
    gFixedMicros = fixedMicros;
    gMicrosPerByte = microsPerByte;
}

} // namespace kdcfuzz

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    isolateEnvironment();
    qInstallMessageHandler(quietMessages);
    static int argc = 1;
    static char name[] = "kdc-fuzz";
    static char *argv[] = {name, nullptr};
    // lives as long as the process; a GUI application only for a target
    // that drives a window (it links the widgets library)
#ifdef QT_WIDGETS_LIB
    new QApplication(argc, argv);
#else
    new QCoreApplication(argc, argv);
#endif
#ifdef KDC_FUZZ_SANITIZED
    gScale = 4.0;
#endif
    bool ok = false;
    const double scale = qEnvironmentVariable("KDC_FUZZ_BUDGET_SCALE").toDouble(&ok);
    if (ok && scale > 0)
        gScale *= scale;
    fuzzInit();
    return 0;
}

// CPU time of one run of the target on the input.
static long timedRun(const uint8_t *data, size_t size)
{
    const long start = cpuMicros();
    fuzzOne(data, size);
    return cpuMicros() - start;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    long spent = timedRun(data, size);
    const long budget = long(gScale * double(gFixedMicros + gMicrosPerByte * long(size)));
    // A rare pause that is not the parser's (the allocator handing memory
    // back, a page fault storm on a busy machine) must not count: an input
    // fails the bound only when it takes too long twice.
    if (spent > budget)
        spent = std::min(spent, timedRun(data, size));
    if (spent > budget) {
        std::fprintf(stderr, "fuzz: time bound exceeded: %ld us of CPU time for %zu bytes (budget %ld us)\n",
                     spent, size, budget);
        std::fflush(stderr);
        std::abort();
    }
    return 0;
}

// The program's polling path under load: the real main window with one real
// panel per equipment of a simulated plant, offscreen, in a settings folder
// of its own. Measures, over a fixed number of query ticks, the requests
// written, the replies accepted or rejected, the CPU time of the process,
// the spacing and length of the query ticks, the time from start until every
// panel is laid out, the resident memory per panel, and where the program's
// time goes per request (the events it handles, by kind, and the event loop
// around them). Prints one JSON line.
//
// The figures of the measured window (requests, replies, CPU time) are taken
// with nothing of the benchmark's own in the way; the breakdown by kind and
// the tick clock, which cost the program a few per cent, come from a second,
// shorter window that follows it.
//
// The plant is not "LOCAL", so nothing is broadcast; every equipment is on a
// loopback address.

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCommandLineParser>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMetaMethod>
#include <QGridLayout>
#include <QPushButton>
#include <QSettings>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "equipment/equipmentsettings.h"
#include "equipment/invbutton.h"
#include "equipment/panelschedule.h"
#include "invbuttonaccess.h"
#include "maindialogaccess.h"
#include "plant/dialogfirstuse.h"
#include "plant/equipmentregistry.h"
#include "plant/maindialog.h"
#include "plant/netinterfaces.h"
#include "resources/resources.h"

namespace {

const char *const kPlant = "BENCH";

struct Target
{
    QString id, kind, typeText, address;
    int port = 0;
};

QVector<Target> readTargets(const QString &path)
{
    // One line per equipment: id kind type-text address port
    QVector<Target> targets;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return targets;
    while (!f.atEnd()) {
        const QList<QByteArray> w = f.readLine().simplified().split(' ');
        if (w.size() < 5)
            continue;
        targets.append({QString::fromLatin1(w[0]), QString::fromLatin1(w[1]), QString::fromLatin1(w[2]),
                        QString::fromLatin1(w[3]), w[4].toInt()});
    }
    return targets;
}

double cpuSeconds()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

long residentKb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> w = f.readAll().split(' ');
    return w.size() > 1 ? w[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

// Debug lines are counted, not printed: at this scale the terminal would
// cost more than the program.
qint64 gDebugLines = 0;
bool gVerbose = false;
QtMessageHandler gDefaultHandler = nullptr;

void countMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    ++gDebugLines;
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    if (gVerbose || type >= QtCriticalMsg)
        gDefaultHandler(type, context, QString::number(clock.elapsed()) + QLatin1Char(' ') + text);
}

qint64 threadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Times the events the program handles in the measured window, by kind, in
// CPU time of the thread (wall time would count the time other processes
// of a busy machine take). Every event is counted; one in `SampleEvery` of
// each kind is timed and stands for the others, so that the clock readings
// cost next to nothing. Only events delivered by the event loop are timed;
// what they send on (a repaint, a style change) counts with them.
class BenchApplication : public QApplication
{
public:
    using QApplication::QApplication;

    enum Kind { QueryTicks, PanelTimers, OtherTimers, SocketReads, SocketWrites, Paints, Other, KindCount };
    static constexpr const char *kindNames[KindCount] = {"query_ticks",   "panel_timers", "other_timers",
                                                         "socket_reads",  "socket_writes", "paints",
                                                         "other_events"};
    struct Cost
    {
        double ns = 0;
        qint64 count = 0;
    };
    Cost costs[KindCount];
    // The plant-wide schedule: the events of its wake-up run the panels'
    // timers, the query ticks among them (timed apart by the tick clock).
    QObject *schedule = nullptr;
    bool recording = false;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!recording || depth > 0) {
            ++depth;
            const bool done = QApplication::notify(receiver, event);
            --depth;
            return done;
        }
        const Kind kind = kindOf(receiver, event);
        Cost &cost = costs[kind];
        // The schedule's events differ much in length (one runs all the
        // timers due at once): each is timed.
        const int every = kind == PanelTimers ? 1 : SampleEvery;
        if (cost.count++ % every != 0) {
            ++depth;
            const bool done = QApplication::notify(receiver, event);
            --depth;
            return done;
        }
        const qint64 t0 = threadCpuNs();
        ++depth;
        const bool done = QApplication::notify(receiver, event);
        --depth;
        cost.ns += double(threadCpuNs() - t0) * every;
        return done;
    }

private:
    Kind kindOf(QObject *receiver, QEvent *event) const
    {
        if (receiver->parent() == schedule)
            return PanelTimers;
        switch (event->type()) {
        case QEvent::Timer:
            return OtherTimers;
        case QEvent::SockAct:
            if (auto *n = qobject_cast<QSocketNotifier *>(receiver))
                return n->type() == QSocketNotifier::Write ? SocketWrites : SocketReads;
            return Other;
        case QEvent::Paint:
        case QEvent::UpdateRequest:
        case QEvent::UpdateLater:
            return Paints;
        default:
            return Other;
        }
    }

    static constexpr int SampleEvery = 8;
    int depth = 0;
};

// Times every query tick of every panel: the spacing of the ticks, the time
// the tick's slot takes and its CPU time (the query ticks' share of the
// schedule's events). It stands between the panel's timer and its slot:
// the timer's timeout() runs the slot through the clock.
class TickClock : public QObject
{
public:
    explicit TickClock(QObject *parent) : QObject(parent) { clock.start(); }

    struct Slot
    {
        qint64 count = 0;
        double totalUs = 0, maxUs = 0;
    };
    // By interval: the panels' other timers, for the report.
    QMap<int, Slot> others;

    void watch(PanelTimer *timer, InvButton *panel, int index, const char *slotSignature, bool query)
    {
        const QMetaMethod slot = panel->metaObject()->method(panel->metaObject()->indexOfSlot(slotSignature));
        last.resize(std::max<size_t>(last.size(), size_t(index) + 1), -1);
        QObject::disconnect(timer, &PanelTimer::timeout, panel, nullptr);
        connect(timer, &PanelTimer::timeout, this, [=] {
            const qint64 t0 = clock.nsecsElapsed();
            const qint64 cpu0 = query && recording ? threadCpuNs() : 0;
            slot.invoke(panel, Qt::DirectConnection);
            const qint64 t1 = clock.nsecsElapsed();
            if (!query) {
                Slot &s = others[timer->interval()];
                s.totalUs += (t1 - t0) / 1e3;
                s.maxUs = std::max(s.maxUs, (t1 - t0) / 1e3);
                ++s.count;
                return;
            }
            if (recording) {
                cpuNs += threadCpuNs() - cpu0;
                ++ticks;
                if (last[size_t(index)] >= 0)
                    intervalsMs.push_back((t0 - last[size_t(index)]) / 1e6);
                durationsUs.push_back((t1 - t0) / 1e3);
            }
            last[size_t(index)] = t0;
        });
    }

    void startWindow()
    {
        intervalsMs.clear();
        durationsUs.clear();
        recording = true;
    }
    void stopWindow() { recording = false; }

    std::vector<double> intervalsMs, durationsUs;
    qint64 ticks = 0;
    qint64 cpuNs = 0;  // the query ticks' CPU time in the window

private:
    QElapsedTimer clock;
    std::vector<qint64> last;
    bool recording = false;
};

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * (v.size() - 1) + 0.5))];
}

InvButton::LinkTally sumTallies(const QVector<InvButton *> &panels)
{
    InvButton::LinkTally s;
    for (InvButton *p : panels) {
        s.sent += inside(p).theLinkTally().sent;
        s.accepted += inside(p).theLinkTally().accepted;
        s.exceptions += inside(p).theLinkTally().exceptions;
        s.wrongSize += inside(p).theLinkTally().wrongSize;
        s.late += inside(p).theLinkTally().late;
        s.garbled += inside(p).theLinkTally().garbled;
        s.refreshes += inside(p).theLinkTally().refreshes;
        s.refreshesSkipped += inside(p).theLinkTally().refreshesSkipped;
    }
    return s;
}

void seedSettings(const QVector<Target> &targets, int ftpPort)
{
    EquipmentRegistry registry;
    for (const Target &t : targets) {
        RegistryEntry e;
        e.key = t.address + QLatin1Char('-') + QString::number(t.port) + QLatin1Char('-') + QLatin1String(kPlant);
        e.name = t.id;
        e.dnsName = QStringLiteral("NO_DNS_NAME");
        e.version = t.typeText;
        e.port = QString::number(t.port);
        e.ftpPort = QString::number(ftpPort);
        registry.append(e);
        // The kind flags live in the equipment's own settings file.
        if (t.kind == QLatin1String("ixo") || t.kind == QLatin1String("tvo")) {
            EquipmentSettings own(e.key);
            own.write(t.kind == QLatin1String("ixo") ? "/inv/IsIXO" : "/inv/IsTVO", true);
            own.sync();
        }
    }
    QSettings s(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Norvel"),
                QCoreApplication::applicationName());
    const QStringList texts = registry.toListTexts();
    for (int l = 0; l < EquipmentRegistry::ListCount; ++l)
        s.setValue(QLatin1String(EquipmentRegistry::settingsKey(EquipmentRegistry::List(l))), texts.at(l));
    s.setValue("/app/PlantList", QStringLiteral("LOCAL,%1,").arg(QLatin1String(kPlant)));
    s.setValue("/app/FirstUse", false);
    s.sync();
}

// Runs the event loop for `ms` milliseconds: one timer, no other wake-up
// of the benchmark's own. With a step (--wait-step, to see what it costs)
// it waits in steps of that many milliseconds, as the benchmark once did.
int gWaitStepMs = 0;
void runFor(int ms)
{
    QElapsedTimer t;
    t.start();
    do {
        const int left = int(ms - t.elapsed());
        if (left <= 0)
            break;
        QEventLoop loop;
        QTimer::singleShot(gWaitStepMs > 0 ? std::min(gWaitStepMs, left) : left, Qt::PreciseTimer, &loop,
                           &QEventLoop::quit);
        loop.exec();
    } while (gWaitStepMs > 0);
}

// Runs the event loop until `done` holds, at most `ms` milliseconds
// (checked every 20 ms; not used in the measured window).
template <typename Done>
bool runFor(int ms, Done done)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (done())
            return true;
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

struct StartUp
{
    MainDialog *window = nullptr;
    double windowMs = 0;  // the main window built
    double layoutMs = 0;  // from the plant chosen to every panel laid out
    long rssBefore = 0;   // resident memory before the panels
};

// Starts the program's main window, chooses the plant in the first-use
// dialog as a user would and waits until every panel is laid out.
StartUp startPlant(int expected)
{
    StartUp r;
    QElapsedTimer t;
    t.start();
    r.window = new MainDialog;
    MainDialogTestAccess access{*r.window};
    r.windowMs = t.nsecsElapsed() / 1e6;
    r.rssBefore = residentKb();

    DialogFirstUse *firstUse = access.dialogFirstUse();
    auto *plants = firstUse->findChild<QComboBox *>(QStringLiteral("ComboInterfacePlant"));
    plants->setCurrentIndex(plants->findText(QLatin1String(kPlant)));
    t.restart();
    firstUse->findChild<QPushButton *>(QStringLiteral("pushButtonApplyConfig"))->click();
    access.tick();
    // The panels are made in slices from the event loop.
    access.waitForPanels();
    const QVector<InvButton *> panels = access.invButtons();
    access.grid()->activate();
    QCoreApplication::processEvents();
    const bool laidOut = std::all_of(panels.begin(), panels.end(), [&](InvButton *p) {
        return p->isVisible() && !p->geometry().isEmpty() && access.grid()->indexOf(p) >= 0;
    });
    r.layoutMs = t.nsecsElapsed() / 1e6;
    if (panels.size() != expected || !laidOut) {
        std::fprintf(stderr, "pollbench: %d of %d panels laid out\n", int(panels.size()), expected);
        delete r.window;
        r.window = nullptr;
    }
    return r;
}

} // namespace

int main(int argc, char *argv[])
{
    QElapsedTimer sinceStart;
    sinceStart.start();

    // A settings folder of its own, never the user's.
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/kdc-bench-XXXXXX"));
    if (!home.isValid())
        return 2;
    for (const char *var : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString path = home.path() + QLatin1Char('/') + QLatin1String(var);
        QDir().mkpath(path);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv(var, path.toLocal8Bit());
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");

    BenchApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({"targets", "File with one \"id kind type address port\" line per equipment.", "file"});
    parser.addOption({"ticks", "Query ticks measured.", "n", "200"});
    parser.addOption({"detail-ticks",
                      "Query ticks of the second window, where the events are timed (default: a quarter of --ticks).",
                      "n"});
    parser.addOption({"warmup", "Query ticks after every panel is connected, before measuring.", "n", "30"});
    parser.addOption({"ftp-port", "FTP port given to every equipment.", "port", "9"});
    parser.addOption({"verbose", "Print the program's debug lines, with the time since start in ms."});
    parser.addOption({"timers", "Also time the panels' other timers (printed on standard error)."});
    parser.addOption({"startup-only", "Only the two starts: print their times and end."});
    parser.addOption({"wait-step", "Wait out the measured window in steps of this many ms (0: one timer).", "ms",
                      "0"});
    parser.process(app);
    gVerbose = parser.isSet("verbose");
    gWaitStepMs = parser.value("wait-step").toInt();
    gDefaultHandler = qInstallMessageHandler(countMessage);

    const QVector<Target> targets = readTargets(parser.value("targets"));
    if (targets.isEmpty()) {
        std::fprintf(stderr, "pollbench: no targets\n");
        return 2;
    }
    const int ticks = parser.value("ticks").toInt();
    const int warmup = parser.value("warmup").toInt();
    const int detailTicks =
        parser.isSet("detail-ticks") ? parser.value("detail-ticks").toInt() : std::max(20, ticks / 4);
    const int interval = 300;

    kdcInitResources();
    const qint64 appReady = sinceStart.nsecsElapsed();
    NetInterfaces::setProvider([] {
        // The first-use dialog offers no loopback interface: a stand-in
        // interface carries the loopback address the panels bind to.
        NetInterface bench;
        bench.name = bench.humanReadableName = QStringLiteral("bench0");
        bench.addresses << QHostAddress(QStringLiteral("127.0.0.1"));
        return QList<NetInterface>{bench};
    });
    seedSettings(targets, parser.value("ftp-port").toInt());

    // The first start with this plant writes every equipment's settings
    // file; it is timed, then the program is started again as it is on
    // every later day, and that run is measured.
    const StartUp first = startPlant(int(targets.size()));
    if (!first.window)
        return 1;
    delete first.window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    const StartUp start = startPlant(int(targets.size()));
    if (!start.window)
        return 1;
    MainDialog *window = start.window;
    if (parser.isSet("startup-only")) {
        std::printf("{\"client\":\"program\",\"targets\":%d,\"startup_ms\":%.1f,\"layout_ms\":%.1f,"
                    "\"first_startup_ms\":%.1f,\"first_layout_ms\":%.1f}\n",
                    int(targets.size()), appReady / 1e6 + start.windowMs + start.layoutMs, start.layoutMs,
                    appReady / 1e6 + first.windowMs + first.layoutMs, first.layoutMs);
        std::fflush(stdout);
        delete window;
        return 0;
    }
    MainDialogTestAccess access{*window};
    const QVector<InvButton *> panels = access.invButtons();

    TickClock tickClock(&app);
    app.schedule = &PanelSchedule::instance();

    const bool allConnected = runFor(30000, [&]() {
        return std::all_of(panels.begin(), panels.end(), [](InvButton *p) { return inside(p).theServerIsConnected(); });
    });
    if (!allConnected)
        std::fprintf(stderr, "pollbench: not every panel connected\n");
    runFor(warmup * interval);

    // The measured window.
    const InvButton::LinkTally before = sumTallies(panels);
    const double cpuStart = cpuSeconds();
    const qint64 debugStart = gDebugLines;
    QElapsedTimer wall;
    wall.start();
    runFor(ticks * interval);
    const double wallS = wall.nsecsElapsed() / 1e9;
    const double cpu = cpuSeconds() - cpuStart;
    const InvButton::LinkTally after = sumTallies(panels);
    const long rssAfter = residentKb();

    // The second window: every event timed by kind, every query tick by
    // the tick clock (with --timers the panels' other timers too).
    for (int i = 0; i < panels.size(); ++i) {
        InvButton *p = panels[i];
        tickClock.watch(inside(p).theQueryTimer(), p, i, "SendQuery()", true);
        if (parser.isSet("timers")) {
            tickClock.watch(inside(p).theTwoSecondTimer(), p, i, "OneSecondActivity()", false);
            tickClock.watch(inside(p).theHalfSecondTimer(), p, i, "HalfSecondActivity()", false);
            tickClock.watch(inside(p).thePollTimer(), p, i, "PollEvents()", false);
            tickClock.watch(inside(p).theSlowTimer(), p, i, "TheSlowTimer()", false);
        }
    }
    // Passes of the event loop (each one polls every socket): one wake-up
    // before each wait.
    qint64 loopPasses = 0;
    const QMetaObject::Connection passes = QObject::connect(
        QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, [&] { ++loopPasses; });
    const double detailCpuStart = cpuSeconds();
    tickClock.startWindow();
    app.recording = true;
    runFor(detailTicks * interval);
    app.recording = false;
    tickClock.stopWindow();
    const double detailCpu = cpuSeconds() - detailCpuStart;
    QObject::disconnect(passes);
    const InvButton::LinkTally detailEnd = sumTallies(panels);

    // The refresh runs inside the query tick: its cost is measured apart,
    // each panel refreshed with a changed figure and back again.
    double refreshUs = 0;
    {
        QElapsedTimer t;
        qint64 runs = 0;
        t.start();
        for (int round = 0; round < 5; ++round) {
            for (InvButton *p : panels) {
                InvButtonTestAccess in = inside(p);
                if (in.theInvIsTVO())
                    continue;
                quint16 &word = in.theIsStringBox() ? in.SbCurrentsBlock()[0] : in.MeasuresBlock()[24 - 10];
                word ^= 1;
                p->RefreshPanel();
                word ^= 1;
                p->RefreshPanel();
                runs += 2;
            }
        }
        refreshUs = runs ? t.nsecsElapsed() / 1e3 / runs : 0;
    }

    // No more requests: the replies still on their way come in, and what
    // never came is lost.
    for (InvButton *p : panels)
        inside(p).theQueryTimer()->stop();
    runFor(1000);
    const InvButton::LinkTally end = sumTallies(panels);
    const quint64 lost = end.sent - end.accepted - end.exceptions - end.wrongSize - end.late;

    int raised = 0, connected = 0;
    for (InvButton *p : panels) {
        raised += inside(p).theQueryInterval() > interval ? 1 : 0;
        connected += inside(p).theServerIsConnected() ? 1 : 0;
    }

    // Time (us) and count of the events of each kind in the window; the
    // query ticks are the tick clock's share of the schedule's events.
    {
        BenchApplication::Cost &timers = app.costs[BenchApplication::PanelTimers];
        BenchApplication::Cost &queries = app.costs[BenchApplication::QueryTicks];
        queries.ns = double(tickClock.cpuNs);
        queries.count = tickClock.ticks;
        timers.ns = std::max(0.0, timers.ns - queries.ns);
    }
    QByteArray events = "{";
    for (int k = 0; k < BenchApplication::KindCount; ++k)
        events += QByteArray(k ? "," : "") + '"' + BenchApplication::kindNames[k] + "\":{\"us\":"
            + QByteArray::number(app.costs[k].ns / 1e3, 'f', 0) + ",\"count\":"
            + QByteArray::number(app.costs[k].count) + '}';
    events += '}';

    for (auto it = tickClock.others.cbegin(); it != tickClock.others.cend(); ++it)
        std::fprintf(stderr, "panel timer %d ms: %lld runs, %.0f us in all, %.0f us at most\n", it.key(),
                     it->count, it->totalUs, it->maxUs);
    std::printf("{\"client\":\"program\",\"targets\":%d,\"connected\":%d,\"ticks\":%d,\"wall_s\":%.3f,"
                "\"sent\":%llu,\"accepted\":%llu,\"exceptions\":%llu,\"wrong_size\":%llu,\"late\":%llu,"
                "\"garbled\":%llu,\"cpu_s\":%.4f,\"query_ticks\":%lld,"
                "\"tick_interval_ms\":{\"p1\":%.1f,\"p50\":%.1f,\"p99\":%.1f,\"max\":%.1f},"
                "\"tick_us\":{\"p50\":%.1f,\"p99\":%.1f,\"max\":%.1f},\"raised_intervals\":%d,"
                "\"window_built_ms\":%.1f,\"startup_ms\":%.1f,\"layout_ms\":%.1f,\"first_startup_ms\":%.1f,"
                "\"rss_per_panel_kb\":%.1f,\"debug_lines\":%lld,\"sent_total\":%llu,\"lost_total\":%lld,"
                "\"before_window\":{\"late\":%llu,\"wrong_size\":%llu,\"garbled\":%llu,\"exceptions\":%llu},"
                "\"refresh_us\":%.2f,\"detail\":{\"ticks\":%d,\"cpu_s\":%.4f,\"sent\":%llu,\"refreshes\":%llu,"
                "\"refreshes_skipped\":%llu,\"loop_passes\":%lld,\"events\":%s}}\n",
                int(panels.size()), connected, ticks, wallS, after.sent - before.sent,
                after.accepted - before.accepted, after.exceptions - before.exceptions,
                after.wrongSize - before.wrongSize, after.late - before.late, after.garbled - before.garbled, cpu,
                tickClock.ticks, percentile(tickClock.intervalsMs, 0.01), percentile(tickClock.intervalsMs, 0.5),
                percentile(tickClock.intervalsMs, 0.99), percentile(tickClock.intervalsMs, 1.0),
                percentile(tickClock.durationsUs, 0.5), percentile(tickClock.durationsUs, 0.99),
                percentile(tickClock.durationsUs, 1.0), raised, start.windowMs,
                // the seeding of the settings is the benchmark's, not the program's
                appReady / 1e6 + start.windowMs + start.layoutMs, start.layoutMs,
                appReady / 1e6 + first.windowMs + first.layoutMs, double(rssAfter - first.rssBefore) / panels.size(),
                gDebugLines - debugStart, end.sent, qint64(lost), before.late, before.wrongSize, before.garbled,
                before.exceptions, refreshUs, detailTicks, detailCpu, detailEnd.sent - after.sent,
                detailEnd.refreshes - after.refreshes, detailEnd.refreshesSkipped - after.refreshesSkipped,
                loopPasses, events.constData());
    std::fflush(stdout);
    delete window;
    return 0;
}

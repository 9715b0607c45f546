// The soak benchmark's measuring aid (bench/soak), loaded into the program
// with LD_PRELOAD so that the program itself carries nothing of the
// benchmark. Once the application object exists it reads commands, one a
// line, on the program's standard input and writes what it sees, one line
// an event, to the file named by KDC_SOAK_PROBE (times in ms since the
// epoch):
//
//   choose PLANT   makes the first-use choice as a user would: the plant
//                  picked in its list (the interface offered first kept),
//                  then the green tick clicked
//                  -> CHOSEN t panels=N
//   round MS       every panel's 300000 ms timer set to MS, each keeping its
//                  place in the round (a shorter round shows a growth sooner);
//                  a panel whose first tick is still to come (a program
//                  that delays it by the panel's place) has its short round
//                  from that tick on
//                  -> ROUND t ms=MS timers=N (N: the timers set so far)
//   sync I, hisram I
//                  on panel I (in the order the program made them): its
//                  logo clicked, which opens the parameters dialog, then
//                  the dialog's log (history) synchronisation button
//                  -> SYNC t I opened|refused
//   close I        the parameters dialog of panel I closed with its button
//   titles         -> TITLE I text, for every panel
//   sample         -> SAMPLE t heap_kb=... mmap_kb=... gap_ms=... live=L panels=N
//                  (heap in use from mallinfo2, every arena; the longest
//                  lateness of a 20 ms timer since the last sample)
//
// Unasked it writes LIVE t I 0|1 when a panel stops or starts showing live
// figures (looked at once a second), GAP t MS for every lateness of the
// event loop over 50 ms and FSYNC t MS for every flush to disk (fsync,
// fdatasync) of the program's main thread that took over 10 ms (t: its end),
// so that a gap can be told from a wait for the disk.

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include "logs/slowroundphase.h"

#include <dlfcn.h>
#include <malloc.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int GapTimerMs = 20;
constexpr qint64 GapReportMs = 50;
constexpr int LiveScanMs = 1000;
constexpr double FlushReportMs = 10.0;

// The flushes to disk of the main thread, timed where they are called.
struct Flush
{
    qint64 endMs;
    double ms;
};
QVector<Flush> gFlushes;
pthread_t gMainThread;
bool gTiming = false;

double monotonicMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

template <typename Call>
int timedFlush(Call call)
{
    if (!gTiming || !pthread_equal(pthread_self(), gMainThread))
        return call();
    const double start = monotonicMs();
    const int result = call();
    const double ms = monotonicMs() - start;
    if (ms > FlushReportMs)
        gFlushes.append({QDateTime::currentMSecsSinceEpoch(), ms});
    return result;
}

class SoakProbe : public QObject
{
public:
    SoakProbe() : QObject(QCoreApplication::instance())
    {
        out.setFileName(QString::fromLocal8Bit(qgetenv("KDC_SOAK_PROBE")));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return;
        input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
        connect(input, &QSocketNotifier::activated, this, &SoakProbe::readCommands);
        gapTimer.setTimerType(Qt::PreciseTimer);
        connect(&gapTimer, &QTimer::timeout, this, &SoakProbe::gapTick);
        gapTimer.start(GapTimerMs);
        sinceTick.start();
        connect(&liveTimer, &QTimer::timeout, this, &SoakProbe::scanLive);
        liveTimer.start(LiveScanMs);
        gMainThread = pthread_self();
        gTiming = true;
        write(QStringLiteral("READY %1").arg(now()));
    }

private:
    static qint64 now() { return QDateTime::currentMSecsSinceEpoch(); }

    void write(const QString &line) { out.write((line + QLatin1Char('\n')).toUtf8()); }

    void gapTick()
    {
        for (const Flush &f : qAsConst(gFlushes))
            write(QStringLiteral("FSYNC %1 %2").arg(f.endMs).arg(qRound(f.ms)));
        gFlushes.clear();
        const qint64 late = sinceTick.restart() - GapTimerMs;
        longestGap = std::max(longestGap, late);
        if (late > GapReportMs)
            write(QStringLiteral("GAP %1 %2").arg(now()).arg(late));
    }

    static QWidget *topLevel(const char *className)
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qstrcmp(w->metaObject()->className(), className) == 0)
                return w;
        return nullptr;
    }

    // The panels in the order the program made them.
    void findPanels()
    {
        panels.clear();
        QWidget *main = topLevel("MainDialog");
        if (!main)
            return;
        for (QGroupBox *box : main->findChildren<QGroupBox *>())
            if (qstrcmp(box->metaObject()->className(), "InvButton") == 0)
                panels.append(box);
        live.assign(size_t(panels.size()), -1);
    }

    QGroupBox *panel(int i) const { return i >= 0 && i < panels.size() ? panels.at(i).data() : nullptr; }

    // Live figures: the title not greyed (the link up), no time-out or
    // lost link on the status line, and a power figure where the panel
    // shows one.
    static bool showsLive(QGroupBox *p)
    {
        // the grey title of a panel without its link (InvButton::TitleGreyProperty)
        if (p->property("titleGrey").toBool())
            return false;
        if (auto *status = p->findChild<QLabel *>(QStringLiteral("Disconnected_Label"), Qt::FindDirectChildrenOnly)) {
            const QString s = status->text();
            if (s == QLatin1String("TIMEOUT") || s == QLatin1String("Disconnected.")
                || s == QLatin1String("Connecting..."))
                return false;
        }
        if (p->title() == QLatin1String("---"))
            return false;
        const auto *power = p->findChild<QLabel *>(QStringLiteral("theInstantPower"), Qt::FindDirectChildrenOnly);
        return !(power && power->isVisible() && power->text() == QLatin1String("P = ----"));
    }

    int scanLive()
    {
        int count = 0;
        for (int i = 0; i < panels.size(); ++i) {
            QGroupBox *p = panel(i);
            const int state = p && showsLive(p) ? 1 : 0;
            count += state;
            if (live[size_t(i)] != state) {
                live[size_t(i)] = state;
                write(QStringLiteral("LIVE %1 %2 %3").arg(now()).arg(i).arg(state));
            }
        }
        return count;
    }

    void readCommands()
    {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input->setEnabled(false);
            return;
        }
        pending.append(buffer, int(n));
        int end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QList<QByteArray> words = pending.left(end).simplified().split(' ');
            pending.remove(0, end + 1);
            if (!words.isEmpty())
                run(words);
        }
    }

    void run(const QList<QByteArray> &w)
    {
        const QByteArray &what = w.first();
        const int arg = w.size() > 1 ? w.at(1).toInt() : -1;
        if (what == "choose" && w.size() > 1)
            choose(QString::fromUtf8(w.at(1)));
        else if (what == "round")
            setRound(arg);
        else if (what == "sync" || what == "hisram")
            synchronise(arg, what == "sync" ? "SyncFtpButton" : "HisRamButton");
        else if (what == "close")
            closeParameters(arg);
        else if (what == "titles")
            for (int i = 0; i < panels.size(); ++i)
                write(QStringLiteral("TITLE %1 %2").arg(i).arg(panel(i) ? panel(i)->title() : QString()));
        else if (what == "sample")
            sample();
    }

    void choose(const QString &plant)
    {
        QWidget *firstUse = topLevel("DialogFirstUse");
        auto *plants = firstUse ? firstUse->findChild<QComboBox *>(QStringLiteral("ComboInterfacePlant")) : nullptr;
        auto *apply = firstUse ? firstUse->findChild<QAbstractButton *>(QStringLiteral("pushButtonApplyConfig"))
                               : nullptr;
        if (!plants || !apply || plants->findText(plant) < 0) {
            // not up yet: again shortly
            QTimer::singleShot(200, this, [this, plant] { choose(plant); });
            return;
        }
        plants->setCurrentIndex(plants->findText(plant));
        apply->click();
        // The supervision loop takes the choice at its next tick.
        QTimer::singleShot(1000, this, [this] { reportChosen(); });
    }

    // Once the panels are all made (in slices: the status line counts them
    // as "n/m" meanwhile).
    void reportChosen()
    {
        QWidget *main = topLevel("MainDialog");
        auto *status = main ? main->findChild<QLabel *>(QStringLiteral("StatusLine")) : nullptr;
        if (status && status->text().contains(QRegularExpression(QStringLiteral("^Plant .*: \\d+/\\d+$")))) {
            QTimer::singleShot(200, this, [this] { reportChosen(); });
            return;
        }
        findPanels();
        write(QStringLiteral("CHOSEN %1 panels=%2").arg(now()).arg(panels.size()));
    }

    void setRound(int ms)
    {
        if (ms <= 0)
            return;
        // The panels' timers are the program's own class, used as a QTimer
        // is, its interval and remaining time properties and start and stop
        // slots by QTimer's names: reached through the meta-object, so that
        // this aid links nothing of the program. Each timer keeps its place
        // relative to the others: it runs again after what was left of its
        // wait (modulo the new round).
        for (QGroupBox *p : qAsConst(panels))
            if (p)
                for (QObject *t : p->findChildren<QObject *>(QString(), Qt::FindDirectChildrenOnly)) {
                    const QVariant interval = t->property("interval");
                    if (!interval.isValid() || (interval.toInt() != SlowRoundPhase::RoundMs && interval.toInt() != roundMs))
                        continue;
                    const bool running = t->property("active").toBool();
                    const int left = t->property("remainingTime").toInt();
                    QMetaObject::invokeMethod(t, "stop");
                    t->setProperty("interval", ms);
                    if (running) {
                        QPointer<QObject> timer(t);
                        QTimer::singleShot(std::max(left, 0) % ms, Qt::PreciseTimer, t, [timer] {
                            if (timer)
                                QMetaObject::invokeMethod(timer, "start");
                        });
                    }
                    ++roundTimers;
                }
        roundMs = ms;
        write(QStringLiteral("ROUND %1 ms=%2 timers=%3").arg(now()).arg(ms).arg(roundTimers));
    }

    QWidget *parametersDialog(QGroupBox *p) const
    {
        for (QWidget *w : p->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            if (qstrcmp(w->metaObject()->className(), "DialogCommParams") == 0)
                return w;
        return nullptr;
    }

    void synchronise(int i, const char *button)
    {
        QGroupBox *p = panel(i);
        auto *logo = p ? p->findChild<QLabel *>(QStringLiteral("theIcon")) : nullptr;
        if (!logo) {
            write(QStringLiteral("SYNC %1 %2 refused").arg(now()).arg(i));
            return;
        }
        const QPoint at(logo->width() / 2, logo->height() / 2);
        QMouseEvent press(QEvent::MouseButtonPress, at, logo->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, logo->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(logo, &press);
        QApplication::sendEvent(logo, &release);
        QWidget *dialog = parametersDialog(p);
        auto *b = dialog ? dialog->findChild<QAbstractButton *>(QLatin1String(button)) : nullptr;
        if (!b || !b->isEnabled() || !b->isVisible()) {
            write(QStringLiteral("SYNC %1 %2 refused").arg(now()).arg(i));
            return;
        }
        b->click();
        write(QStringLiteral("SYNC %1 %2 opened").arg(now()).arg(i));
    }

    void closeParameters(int i)
    {
        QGroupBox *p = panel(i);
        QWidget *dialog = p ? parametersDialog(p) : nullptr;
        if (auto *b = dialog ? dialog->findChild<QAbstractButton *>(QStringLiteral("CloseButton")) : nullptr)
            b->click();
    }

    void sample()
    {
        const struct mallinfo2 m = mallinfo2();
        const int count = scanLive();
        write(QStringLiteral("SAMPLE %1 heap_kb=%2 mmap_kb=%3 arena_kb=%4 gap_ms=%5 live=%6 panels=%7")
                  .arg(now())
                  .arg(qulonglong((m.uordblks + m.hblkhd) / 1024))
                  .arg(qulonglong(m.hblkhd / 1024))
                  .arg(qulonglong(m.arena / 1024))
                  .arg(longestGap)
                  .arg(count)
                  .arg(panels.size()));
        longestGap = 0;
    }

    QFile out;
    QSocketNotifier *input = nullptr;
    QByteArray pending;
    QTimer gapTimer, liveTimer;
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QVector<QPointer<QGroupBox>> panels;
    std::vector<int> live;
    int roundMs = SlowRoundPhase::RoundMs;
    int roundTimers = 0;
};

void startProbe()
{
    if (qEnvironmentVariableIsSet("KDC_SOAK_PROBE"))
        new SoakProbe;
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startProbe)

extern "C" int fsync(int fd)
{
    static const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
    return timedFlush([fd] { return real(fd); });
}

extern "C" int fdatasync(int fd)
{
    static const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fdatasync"));
    return timedFlush([fd] { return real(fd); });
}

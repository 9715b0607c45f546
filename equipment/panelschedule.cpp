#include "equipment/panelschedule.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#ifdef Q_OS_LINUX
#include <sys/timerfd.h>
#include <unistd.h>
#endif

#include <algorithm>

namespace {

constexpr qint64 NsPerMs = 1000000;
constexpr qint64 NsPerS = 1000000000;
// A coarse timer keeps within a twentieth of its interval, and a timer of
// many seconds within a second (Qt's coarse and very coarse timers).
constexpr int CoarseShare = 20;
constexpr qint64 CoarsestSlackMs = 1000;
// Below this interval a timer runs when it is due (as Qt runs short
// coarse timers precisely).
constexpr int CoarseMinimumMs = 20;

PanelSchedule *gSchedule = nullptr;

} // namespace

PanelSchedule &PanelSchedule::instance()
{
    if (!gSchedule)
        gSchedule = new PanelSchedule(QCoreApplication::instance());
    return *gSchedule;
}

PanelSchedule *PanelSchedule::existing()
{
    return gSchedule;
}

PanelSchedule::PanelSchedule(QObject *parent) : QObject(parent)
{
    theClock.start();
#ifdef Q_OS_LINUX
    theWakeFd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (theWakeFd >= 0) {
        theWakeNotifier = new QSocketNotifier(theWakeFd, QSocketNotifier::Read, this);
        connect(theWakeNotifier, &QSocketNotifier::activated, this, &PanelSchedule::run);
    }
#endif
    if (!theWakeNotifier) {
        theWakeTimer = new QTimer(this);
        theWakeTimer->setSingleShot(true);
        theWakeTimer->setTimerType(Qt::PreciseTimer);
        connect(theWakeTimer, &QTimer::timeout, this, &PanelSchedule::run);
    }
    // A slot that processes events or runs an event loop: the wake-up is
    // armed again then, so that the other timers keep running inside.
    if (QAbstractEventDispatcher *events = QAbstractEventDispatcher::instance()) {
        connect(events, &QAbstractEventDispatcher::aboutToBlock, this, &PanelSchedule::nestedLoop);
        connect(events, &QAbstractEventDispatcher::awake, this, &PanelSchedule::nestedLoop);
    }
}

PanelSchedule::~PanelSchedule()
{
    // Timers that outlive the schedule (their panels go after the
    // application object) are simply no longer scheduled.
    for (Lane &lane : theLanes) {
        for (const Entry &e : lane.queue)
            e.timer->theLane = -1;
    }
    theLanes.clear();
    if (gSchedule == this)
        gSchedule = nullptr;
    delete theWakeNotifier;
#ifdef Q_OS_LINUX
    if (theWakeFd >= 0)
        ::close(theWakeFd);
#endif
}

int PanelSchedule::size() const
{
    size_t n = 0;
    for (const Lane &lane : theLanes)
        n += lane.queue.size();
    return int(n);
}

void PanelSchedule::place(PanelTimer *t, qint64 due)
{
    remove(t);
    auto lane = std::find_if(theLanes.begin(), theLanes.end(),
                             [&](const Lane &l) { return l.interval == t->theInterval; });
    if (lane == theLanes.end()) {
        theLanes.push_back({t->theInterval, {}});
        lane = theLanes.end() - 1;
    }
    const Entry e{due, ++theOrder, t};
    // Nearly always the end: a timer that has run or been started is due
    // after the others of its interval.
    auto at = lane->queue.end();
    while (at != lane->queue.begin() && e < *(at - 1))
        --at;
    lane->queue.insert(at, e);
    t->theLane = int(lane - theLanes.begin());
    t->theDue = e.due;
    t->theOrder = e.order;
}

void PanelSchedule::remove(PanelTimer *t)
{
    if (t->theLane < 0)
        return;
    std::deque<Entry> &queue = theLanes[size_t(t->theLane)].queue;
    const Entry key{t->theDue, t->theOrder, t};
    const auto at = std::lower_bound(queue.begin(), queue.end(), key);
    if (at != queue.end() && at->timer == t)
        queue.erase(at);
    t->theLane = -1;
}

PanelSchedule::Lane *PanelSchedule::earliestLane()
{
    Lane *earliest = nullptr;
    for (Lane &lane : theLanes) {
        if (!lane.queue.empty() && (!earliest || lane.queue.front() < earliest->queue.front()))
            earliest = &lane;
    }
    return earliest;
}

void PanelSchedule::arm(bool exact)
{
    const Lane *lane = earliestLane();
    if (!lane) {
        noWake();
        return;
    }
    // The earliest timer may run late by its slack too, so that those due
    // up to a slack after it run in the same pass.
    const Entry &first = lane->queue.front();
    const qint64 wake = first.due + first.timer->slack();
    if (theArmed && (theArmedFor == wake || (!exact && theArmedFor < wake)))
        return;
    theArmed = true;
    theArmedFor = wake;
    wakeIn(std::max<qint64>(0, wake - now()));
}

void PanelSchedule::wakeIn(qint64 ns)
{
#ifdef Q_OS_LINUX
    if (theWakeFd >= 0) {
        // A zero time would disarm it.
        const qint64 wait = std::max<qint64>(1, ns);
        itimerspec in{};
        in.it_value.tv_sec = time_t(wait / NsPerS);
        in.it_value.tv_nsec = long(wait % NsPerS);
        timerfd_settime(theWakeFd, 0, &in, nullptr);
        return;
    }
#endif
    theWakeTimer->start(int((ns + NsPerMs - 1) / NsPerMs));
}

void PanelSchedule::noWake()
{
    theArmed = false;
#ifdef Q_OS_LINUX
    if (theWakeFd >= 0) {
        const itimerspec off{};
        timerfd_settime(theWakeFd, 0, &off, nullptr);
        return;
    }
#endif
    theWakeTimer->stop();
}

void PanelSchedule::nestedLoop()
{
    if (theRunDepth > 0)
        arm(false);
}

void PanelSchedule::run()
{
#ifdef Q_OS_LINUX
    if (theWakeFd >= 0) {
        // Takes the expiry, so that the descriptor waits for the next
        // arming (nothing to take when a pass inside a slot took it).
        quint64 expirations = 0;
        const ssize_t taken = ::read(theWakeFd, &expirations, sizeof expirations);
        Q_UNUSED(taken)
    }
#endif
    theArmed = false;
    const qint64 at = now();
    ++theRunDepth;
    while (Lane *lane = earliestLane()) {
        const Entry e = lane->queue.front();
        PanelTimer *t = e.timer;
        if (e.due - t->slack() > at)
            break;
        // The next run is counted from when this one was due; a timer that
        // has fallen a whole interval behind starts again from now.
        const qint64 interval = qint64(t->theInterval) * NsPerMs;
        qint64 next = e.due + interval;
        if (next - t->slack() <= at)
            next = at + interval;
        // A timer of no interval runs again at the next pass.
        next = std::max(next, at + 1);
        lane->queue.pop_front();
        t->theLane = -1;
        place(t, next);
        if (t->theRunning)
            continue;
        PanelTimer *running = t;
        t->theRunning = &running;
        emit t->timeout();
        if (running)
            running->theRunning = nullptr;
    }
    --theRunDepth;
    arm(true);
}

PanelTimer::PanelTimer(QObject *parent) : QObject(parent) {}

PanelTimer::~PanelTimer()
{
    if (theRunning)
        *theRunning = nullptr;
    if (PanelSchedule *s = PanelSchedule::existing())
        s->remove(this);
}

qint64 PanelTimer::slack() const
{
    if (theType == Qt::PreciseTimer || theInterval < CoarseMinimumMs)
        return 0;
    return std::min<qint64>(theInterval / CoarseShare, CoarsestSlackMs) * NsPerMs;
}

void PanelTimer::start(int msec)
{
    theInterval = std::max(0, msec);
    PanelSchedule &s = PanelSchedule::instance();
    s.place(this, s.now() + qint64(theInterval) * NsPerMs);
    s.arm(false);
}

int PanelTimer::remainingTime() const
{
    const PanelSchedule *s = PanelSchedule::existing();
    if (!isActive() || !s)
        return -1;
    return int((std::max<qint64>(0, theDue - s->now()) + NsPerMs - 1) / NsPerMs);
}

void PanelTimer::start()
{
    start(theInterval);
}

void PanelTimer::stop()
{
    if (PanelSchedule *s = PanelSchedule::existing())
        s->remove(this);
}

void PanelTimer::setInterval(int msec)
{
    if (isActive())
        start(msec);
    else
        theInterval = msec;
}

#include "panelschedule.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

constexpr qint64 NsPerMs = 1000000;
// A coarse timer keeps within a twentieth of its interval, and a timer of
// many seconds within a second (Qt's coarse and very coarse timers).
constexpr int CoarseShare = 20;
constexpr qint64 CoarsestSlackMs = 1000;
// Below this interval a timer runs when it is due, never before (as Qt
// runs short coarse timers precisely).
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
    theDriver.setSingleShot(true);
    theDriver.setTimerType(Qt::PreciseTimer);
    connect(&theDriver, &QTimer::timeout, this, &PanelSchedule::run);
}

PanelSchedule::~PanelSchedule()
{
    // Timers that outlive the schedule (their panels go after the
    // application object) are simply no longer scheduled.
    for (const Entry &e : theHeap)
        e.timer->theHeapIndex = -1;
    theHeap.clear();
    if (gSchedule == this)
        gSchedule = nullptr;
}

void PanelSchedule::swapAt(int a, int b)
{
    std::swap(theHeap[size_t(a)], theHeap[size_t(b)]);
    theHeap[size_t(a)].timer->theHeapIndex = a;
    theHeap[size_t(b)].timer->theHeapIndex = b;
}

void PanelSchedule::siftUp(int i)
{
    while (i > 0) {
        const int parent = (i - 1) / 2;
        if (!earlier(theHeap[size_t(i)], theHeap[size_t(parent)]))
            break;
        swapAt(i, parent);
        i = parent;
    }
}

void PanelSchedule::siftDown(int i)
{
    const int n = size();
    for (;;) {
        const int left = 2 * i + 1;
        if (left >= n)
            break;
        int child = left;
        if (left + 1 < n && earlier(theHeap[size_t(left + 1)], theHeap[size_t(left)]))
            child = left + 1;
        if (!earlier(theHeap[size_t(child)], theHeap[size_t(i)]))
            break;
        swapAt(i, child);
        i = child;
    }
}

void PanelSchedule::place(PanelTimer *t)
{
    const Entry e{t->theDue, ++theOrder, t};
    if (t->theHeapIndex < 0) {
        t->theHeapIndex = size();
        theHeap.push_back(e);
        siftUp(t->theHeapIndex);
    } else {
        // Its due time may have moved either way.
        theHeap[size_t(t->theHeapIndex)] = e;
        siftUp(t->theHeapIndex);
        siftDown(t->theHeapIndex);
    }
}

void PanelSchedule::remove(PanelTimer *t)
{
    const int i = t->theHeapIndex;
    if (i < 0)
        return;
    const int last = size() - 1;
    if (i != last)
        swapAt(i, last);
    theHeap.pop_back();
    t->theHeapIndex = -1;
    if (i < size()) {
        PanelTimer *moved = theHeap[size_t(i)].timer;
        siftUp(i);
        siftDown(moved->theHeapIndex);
    }
}

void PanelSchedule::arm(bool exact)
{
    if (theHeap.empty()) {
        theDriver.stop();
        return;
    }
    const qint64 due = theHeap.front().due;
    if (theDriver.isActive() && (theArmedFor == due || (!exact && theArmedFor < due)))
        return;
    const qint64 wait = std::max<qint64>(0, due - now());
    theArmedFor = due;
    theDriver.start(int((wait + NsPerMs - 1) / NsPerMs));
}

void PanelSchedule::run()
{
    const qint64 at = now();
    while (!theHeap.empty()) {
        PanelTimer *t = theHeap.front().timer;
        if (t->theDue - t->slack() > at)
            break;
        // The next run is counted from when this one was due; a timer that
        // has fallen a whole interval behind starts again from now.
        const qint64 interval = qint64(t->theInterval) * NsPerMs;
        t->theDue += interval;
        if (t->theDue - t->slack() <= at)
            t->theDue = at + interval;
        place(t);
        if (t->theRunning)
            continue;
        // A slot that runs an event loop of its own lets the others run.
        arm(false);
        PanelTimer *running = t;
        t->theRunning = &running;
        emit t->timeout();
        if (running)
            running->theRunning = nullptr;
    }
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
    if (theInterval < CoarseMinimumMs)
        return 0;
    return std::min<qint64>(theInterval / CoarseShare, CoarsestSlackMs) * NsPerMs;
}

void PanelTimer::start(int msec)
{
    theInterval = std::max(1, msec);
    PanelSchedule &s = PanelSchedule::instance();
    theDue = s.now() + qint64(theInterval) * NsPerMs;
    s.place(this);
    s.arm(false);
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

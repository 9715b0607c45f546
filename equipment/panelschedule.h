#ifndef PANELSCHEDULE_H
#define PANELSCHEDULE_H

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <vector>

class PanelTimer;

// The one schedule of the panels' repeating timers (query tick, two-second,
// half-second, poll and slow timers of every panel): each timer keeps its
// own interval and phase, the schedule keeps them in a heap by the time
// they are due and runs them from a single Qt timer armed for the earliest.
//
// With a Qt timer per activity of every panel, each re-armed query tick was
// inserted into the event loop's sorted timer list by a walk past the
// longer timers of all the other panels: a cost per tick that grew with the
// plant. Here starting, stopping and running a timer cost a few steps of
// the heap, whatever the number of panels.
//
// The timers run as the panels' Qt timers did (coarse timers, Qt's default):
// a timer may run up to a twentieth of its interval (at most a second)
// before it is due, so that the timers due within a few milliseconds of
// each other run in one wake-up of the event loop; its next run is counted
// from when it was due, so the phase does not drift. A timer whose slot is
// still running further up the stack (a slot that runs an event loop of
// its own) skips that run, and the other timers keep running meanwhile.
//
// GUI thread only: the panels live there.
class PanelSchedule : public QObject
{
    Q_OBJECT

public:
    // The schedule of this process, made on first use (a child of the
    // application object, when there is one).
    static PanelSchedule &instance();
    ~PanelSchedule() override;

    // Timers waiting to run.
    int size() const { return int(theHeap.size()); }

private:
    friend class PanelTimer;
    explicit PanelSchedule(QObject *parent);
    static PanelSchedule *existing();

    qint64 now() const { return theClock.nsecsElapsed(); }
    // (Re)schedules `t` at its due time, or takes it out.
    void place(PanelTimer *t);
    void remove(PanelTimer *t);
    void siftUp(int i);
    void siftDown(int i);
    void swapAt(int a, int b);
    // Arms the driver for the earliest timer; unless `exact`, an earlier
    // arming already in place is kept (its run finds nothing and re-arms).
    void arm(bool exact);
    void run();

    // The due time and order are kept beside the timer in the heap, so that
    // sifting reads no timer object.
    struct Entry
    {
        qint64 due;
        quint64 order;  // equal due times run in the order they were set
        PanelTimer *timer;
    };
    static bool earlier(const Entry &a, const Entry &b)
    {
        return a.due != b.due ? a.due < b.due : a.order < b.order;
    }

    std::vector<Entry> theHeap;
    QTimer theDriver{this};
    qint64 theArmedFor = 0;
    QElapsedTimer theClock;
    quint64 theOrder = 0;
};

// A repeating timer of a panel, run by the plant-wide schedule; used as a
// QTimer is (start, stop, interval, the timeout() signal).
class PanelTimer : public QObject
{
    Q_OBJECT

public:
    explicit PanelTimer(QObject *parent = nullptr);
    ~PanelTimer() override;

    // Starts (or restarts) the timer: the first timeout comes one interval
    // from now.
    void start(int msec);
    void start();
    void stop();
    bool isActive() const { return theHeapIndex >= 0; }
    int interval() const { return theInterval; }
    // As QTimer: an active timer restarts with the new interval.
    void setInterval(int msec);

signals:
    void timeout();

private:
    friend class PanelSchedule;
    // How long before it is due the timer may run, ns.
    qint64 slack() const;

    int theInterval = 0;
    qint64 theDue = 0;     // ns on the schedule's clock
    int theHeapIndex = -1;
    // Set while the timer's slot runs; cleared by the destructor of a
    // timer deleted from its own slot.
    PanelTimer **theRunning = nullptr;
};

#endif

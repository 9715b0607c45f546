#ifndef PANELSCHEDULE_H
#define PANELSCHEDULE_H

#include <QElapsedTimer>
#include <QObject>

class QSocketNotifier;
class QTimer;

#include <deque>
#include <vector>

class PanelTimer;

// The one schedule of the panels' repeating timers (query tick, two-second,
// half-second, poll and slow timers of every panel): each timer keeps its
// own interval and phase, and the schedule runs them all from a single Qt
// timer armed for the earliest.
//
// With a Qt timer per activity of every panel, each re-armed query tick was
// inserted into the event loop's sorted timer list by a walk past the
// longer timers of all the other panels: a cost per tick that grew with the
// plant. Here the timers of one interval wait in a queue of their own,
// sorted by due time; a timer that has run is due one interval later than
// every other timer of its queue and goes to its end, so running a timer
// costs the same whatever the number of panels.
//
// The timers run as the panels' Qt timers did (coarse timers, Qt's default):
// a timer may run up to a twentieth of its interval (at most a second)
// before or after it is due, so that the timers due within a few
// milliseconds of each other run in one wake-up of the event loop; its
// next run is counted from when it was due, so the phase does not drift. A slot that runs an
// event loop of its own (a settings write, a file dialog) lets the other
// timers run meanwhile; its own timer skips the runs that fall due then.
//
// The schedule wakes by a timer descriptor of the system, which the event
// loop watches as it watches a socket (elsewhere, by a Qt timer): re-arming
// a Qt timer walks Qt's timer list past every later timer, whatever they
// are (an ended FTP client's clean-up, say, one per panel), so its cost
// would again follow the plant.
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
    int size() const;

private:
    friend class PanelTimer;
    explicit PanelSchedule(QObject *parent);
    static PanelSchedule *existing();

    struct Entry
    {
        qint64 due;     // ns on the schedule's clock
        quint64 order;  // equal due times run in the order they were set
        PanelTimer *timer;
        bool operator<(const Entry &o) const { return due != o.due ? due < o.due : order < o.order; }
    };
    // The waiting timers of one interval, earliest first.
    struct Lane
    {
        int interval;
        std::deque<Entry> queue;
    };

    qint64 now() const { return theClock.nsecsElapsed(); }
    void place(PanelTimer *t, qint64 due);
    void remove(PanelTimer *t);
    Lane *earliestLane();
    // Arms the wake-up for the earliest timer; unless `exact`, an earlier
    // arming already in place is kept (its run finds nothing and re-arms).
    void arm(bool exact);
    void wakeIn(qint64 ns);
    void noWake();
    void run();
    // An event loop is about to run inside a timer's slot.
    void nestedLoop();

    std::vector<Lane> theLanes;
    int theWakeFd = -1;
    QSocketNotifier *theWakeNotifier = nullptr;
    QTimer *theWakeTimer = nullptr;  // without a timer descriptor
    bool theArmed = false;
    qint64 theArmedFor = 0;
    QElapsedTimer theClock;
    quint64 theOrder = 0;
    int theRunDepth = 0;
};

// A repeating timer of a panel, run by the plant-wide schedule; used as a
// QTimer is (start, stop, interval, the timeout() signal).
// Its interval, remaining time and activity are properties and start and
// stop slots, by the same names as QTimer's.
class PanelTimer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int interval READ interval WRITE setInterval)
    Q_PROPERTY(int remainingTime READ remainingTime)
    Q_PROPERTY(bool active READ isActive)

public:
    explicit PanelTimer(QObject *parent = nullptr);
    ~PanelTimer() override;

public slots:
    // Starts (or restarts) the timer: the first timeout comes one interval
    // from now.
    void start(int msec);
    void start();
    void stop();

public:
    bool isActive() const { return theLane >= 0; }
    int interval() const { return theInterval; }
    // Milliseconds until it is due, -1 while it is stopped (as QTimer).
    int remainingTime() const;
    // As QTimer: an active timer restarts with the new interval.
    void setInterval(int msec);
    // A precise timer runs when it is due, never within a slack; coarse
    // (the default) as above.
    void setTimerType(Qt::TimerType type) { theType = type; }
    Qt::TimerType timerType() const { return theType; }

signals:
    void timeout();

private:
    friend class PanelSchedule;
    // How long before it is due the timer may run, ns.
    qint64 slack() const;

    int theInterval = 0;
    Qt::TimerType theType = Qt::CoarseTimer;
    int theLane = -1;     // index of its lane while it waits
    qint64 theDue = 0;    // its place in the lane
    quint64 theOrder = 0;
    // Set while the timer's slot runs; cleared by the destructor of a
    // timer deleted from its own slot.
    PanelTimer **theRunning = nullptr;
};

#endif

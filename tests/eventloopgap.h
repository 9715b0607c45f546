#ifndef EVENTLOOPGAP_H
#define EVENTLOOPGAP_H

// The longest time the event loop went without running a timer, measured
// from construction until stop(): a 5 ms timer notes how long it waited
// since its last turn.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class EventLoopGap
{
public:
    EventLoopGap()
    {
        clock.start();
        beat.setInterval(5);
        QObject::connect(&beat, &QTimer::timeout, [this] {
            const qint64 now = clock.elapsed();
            longest = qMax(longest, now - last);
            last = now;
        });
        beat.start();
    }
    void stop() { beat.stop(); }
    qint64 longestMs() const { return longest; }

private:
    QElapsedTimer clock;
    QTimer beat;
    qint64 last = 0;
    qint64 longest = 0;
};

#endif

#ifndef SLOWROUNDPHASE_H
#define SLOWROUNDPHASE_H

// Where in the five-minute round of today's day log a panel's slow tick
// falls. Panels made one after another in one pass (the plant restored at
// start, a discovery cycle) would otherwise all reach their first slow tick,
// and every one after it, in the same moment: each opening its FTP
// connections at once. Each panel keeps its 300000 ms interval and its work;
// its ticks come a little later, in the order the panels were made, one
// step apart.
namespace SlowRoundPhase {

constexpr int RoundMs = 300000;
// Against equipment on the local network one panel's day log, totals and
// snapshot take well under this: the fetches of the panels hardly overlap,
// and 500 panels fit in 25 s of the round.
constexpr int StepMs = 50;

// The delay of the slow ticks of the panel made `index`-th (from 0) in one
// pass: index steps, beginning again at 0 after a whole round.
int delayMs(int index);

} // namespace SlowRoundPhase

#endif

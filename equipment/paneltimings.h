#ifndef PANELTIMINGS_H
#define PANELTIMINGS_H

// The intervals of an equipment panel's own timers, in milliseconds. The
// slow timer's five-minute round is SlowRoundPhase::RoundMs.
namespace PanelTimings {

// The query tick's first interval; slow and wrong-size replies raise it.
constexpr int QueryMs = 300;
// Title, last-seen time and the TVO figures and synoptic.
constexpr int TwoSecondMs = 2000;
// The blink of a TVO synoptic's battery arrow.
constexpr int HalfSecondMs = 500;
// The requests of the parameters dialog.
constexpr int PollMs = 150;
// The wait before a lost or refused connection is opened again.
constexpr int ReconnectMs = 3000;
// An FTP activity ends when its server says nothing for so long; an update
// upload is given longer.
constexpr int FtpInactivityMs = 20000;
constexpr int FtpUploadInactivityMs = 600000;

} // namespace PanelTimings

#endif

#ifndef FTPACTIVITYSTEPS_H
#define FTPACTIVITYSTEPS_H

class InvButton;
class QFtp;

// A new FTP client for one activity of the panel (the panel is its Qt
// parent), its signals wired to the panel's activity slots.
QFtp *NewFtpActivityClient(InvButton &panel);

// Asks again for the current entry of a running log or history-file
// synchronisation after the server went silent.
void RetryFtpListEntry(InvButton &panel);

#endif

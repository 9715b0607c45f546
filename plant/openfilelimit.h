#ifndef OPENFILELIMIT_H
#define OPENFILELIMIT_H

// The process's limit of open descriptors. Every panel holds its Modbus
// socket and, while it fetches, an FTP control and data connection and the
// file it writes: a plant of a few hundred equipment connecting at start
// needs more than the soft limit a desktop session usually gives (1024).
namespace OpenFileLimit {

// Raises the soft limit to the hard one; true when they are equal afterwards.
bool raiseToHard();

} // namespace OpenFileLimit

#endif

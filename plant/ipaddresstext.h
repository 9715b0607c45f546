#ifndef IPADDRESSTEXT_H
#define IPADDRESSTEXT_H

#include <QString>

// Checks a dotted IPv4 text as the user types it.
// Returns 0 when the text is acceptable (or empty), 1 when it is incomplete
// (fewer than four groups, or an empty group), 2 when it is bad (more than
// four groups, or a group that is not a plain decimal number 0..255).
// A group is plain when it holds digits only, without sign or blanks, and
// without leading zeros ("0" itself is fine), so that one address has one text.
int ValidateIpAddressText(const QString &text);

#endif

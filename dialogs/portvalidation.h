#ifndef PORTVALIDATION_H
#define PORTVALIDATION_H

#include <QString>

// TCP port texts typed by the user.
namespace PortValidation {
constexpr int MinPort = 1;
constexpr int MaxPort = 65535;

// True for a decimal text between 1 and 65535; the value goes to *port.
inline bool parse(const QString &text, int *port)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value < MinPort || value > MaxPort)
        return false;
    if (port)
        *port = value;
    return true;
}
} // namespace PortValidation

#endif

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

// Why a port field's text is refused, said beside the field: `which`
// names the port ("Modbus", "FTP"), maxPort the highest port the field takes.
inline QString refusal(const QString &which, int maxPort = MaxPort)
{
    return QStringLiteral("Bad %1 port: give a number from %2 to %3.").arg(which).arg(MinPort).arg(maxPort);
}
} // namespace PortValidation

#endif

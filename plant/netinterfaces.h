#ifndef NETINTERFACES_H
#define NETINTERFACES_H

// The machine's network interfaces as the plant shell sees them: a plain copy
// of what the system lists, so that a test can hand in interfaces of its own
// instead of the machine's.

#include <QHostAddress>
#include <QList>
#include <QString>

#include <functional>

struct NetInterface
{
    QString name;              // system name, e.g. "eth0"
    QString humanReadableName; // the name shown to the user
    bool isLoopback = false;
    QList<QHostAddress> addresses;

    bool isValid() const { return !humanReadableName.isEmpty(); }
};

namespace NetInterfaces {

// The interfaces in the order in which the system lists them (or the test's list).
QList<NetInterface> all();

// The first interface that is not a loopback one and whose human-readable name
// equals name exactly; an invalid one when there is none.
NetInterface findByName(const QString &name);

// Replaces the system's list; an empty function restores it.
void setProvider(std::function<QList<NetInterface>()> provider);

} // namespace NetInterfaces

#endif

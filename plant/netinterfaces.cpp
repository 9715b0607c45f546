/*
 * Lists the network interfaces through one replaceable source: a function held in static storage
 * when one is set, otherwise Qt's enumeration copied into plain records. The lookup by name reads
 * the same list, so a replaced source governs it too.
 */
#include "plant/netinterfaces.h"

#include <QNetworkInterface>

namespace {

std::function<QList<NetInterface>()> &provider()
{
    static std::function<QList<NetInterface>()> p;
    return p;
}

QList<NetInterface> systemInterfaces()
{
    QList<NetInterface> result;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &ni : interfaces) {
        NetInterface entry;
        entry.name = ni.name();
        entry.humanReadableName = ni.humanReadableName();
        entry.isLoopback = ni.flags().testFlag(QNetworkInterface::IsLoopBack);
        const auto entries = ni.addressEntries();
        for (const QNetworkAddressEntry &e : entries)
            entry.addresses.append(e.ip());
        result.append(entry);
    }
    return result;
}

} // namespace

namespace NetInterfaces {

QList<NetInterface> all()
{
    // Nothing is cached: each call asks the source again.
    return provider() ? provider()() : systemInterfaces();
}

NetInterface findByName(const QString &name)
{
    const auto interfaces = all();
    for (const NetInterface &ni : interfaces) {
        if (!ni.isLoopback && ni.humanReadableName == name)
            return ni;
    }
    // The default record has an empty readable name, so isValid() is false for it.
    return NetInterface();
}

void setProvider(std::function<QList<NetInterface>()> p)
{
    provider() = std::move(p);
}

} // namespace NetInterfaces

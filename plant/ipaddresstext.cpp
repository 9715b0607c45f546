/*
 * Judges an IPv4 text group by group; a bad group outranks a gap, since 2 is returned at once
 * while an empty group is only remembered until the loop ends: "1..300" gives 2, "1..30" gives 1.
 */
#include "plant/ipaddresstext.h"

#include <QStringList>

namespace {

// true when the group is the canonical decimal text of a number 0..255
bool isPlainByte(const QString &group)
{
    // At most three digits reach toInt, so it cannot overflow.
    if (group.size() > 3)
        return false;
    for (const QChar c : group) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    if (group.size() > 1 && group.at(0) == QLatin1Char('0'))
        return false;
    return group.toInt() <= 255;
}

} // namespace

int ValidateIpAddressText(const QString &text)
{
    if (text.isEmpty())
        return 0;
    const QStringList groups = text.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (groups.size() > 4)
        return 2;
    bool incomplete = groups.size() < 4;
    for (const QString &g : groups) {
        if (g.isEmpty()) {
            incomplete = true;
            continue;
        }
        if (!isPlainByte(g))
            return 2;
    }
    return incomplete ? 1 : 0;
}

/*
 * Converts the registry between six comma-separated texts and one vector of entries, which keeps
 * the fields of an equipment together in memory. Reading splits at the commas and then decodes;
 * writing encodes and then joins, so a comma inside a name survives the trip. The order of the
 * List enum governs the texts, the settings keys and the loops alike. Only merge() refuses a key
 * that is already there, so loaded or appended entries may repeat one.
 */
#include "plant/equipmentregistry.h"

namespace ListText {

QStringList parse(const QString &text)
{
    if (text.isEmpty())
        return QStringList();
    // Empty parts are kept because they hold the place of an equipment: "a,,b," splits into "a",
    // "", "b" and "", of which only the last is dropped.
    QStringList items = text.split(QLatin1Char(','));
    // Every item is followed by ",": the last part is the empty rest after it.
    // A text written without the final "," reads the same.
    if (items.last().isEmpty())
        items.removeLast();
    for (QString &item : items)
        item = decodeItem(item);
    return items;
}

QString join(const QStringList &items)
{
    QString text;
    // One empty item gives "," and no items give an empty text, so parse() can tell the two apart.
    for (const QString &item : items)
        text += encodeItem(item) + QLatin1Char(',');
    return text;
}

QString encodeItem(const QString &item)
{
    QString out = item;
    // "%" has to go first. The other way round "A,B" would become "A%2CB" and then "A%252CB",
    // which decodes to "A%2CB".
    out.replace(QLatin1Char('%'), QLatin1String("%25"));
    out.replace(QLatin1Char(','), QLatin1String("%2C"));
    return out;
}

QString decodeItem(const QString &item)
{
    if (!item.contains(QLatin1Char('%')))
        return item;
    QString out;
    out.reserve(item.size());
    // A single pass decodes each escape once: "%252C" gives "%2C", not a comma.
    for (int i = 0; i < item.size(); ++i) {
        const QStringRef next = item.midRef(i + 1, 2);
        if (item.at(i) == QLatin1Char('%') && next == QLatin1String("25")) {
            out += QLatin1Char('%');
            i += 2;
        } else if (item.at(i) == QLatin1Char('%') && next.compare(QLatin1String("2C"), Qt::CaseInsensitive) == 0) {
            out += QLatin1Char(',');
            i += 2;
        } else {
            out += item.at(i); // a "%" of a file written before escaping
        }
    }
    return out;
}

} // namespace ListText

int RegistryEntry::portNumber() const
{
    return port.toInt(nullptr, 10);
}

int RegistryEntry::ftpPortNumber() const
{
    return ftpPort.toInt(nullptr, 10);
}

const char *EquipmentRegistry::settingsKey(List which)
{
    // The order must follow the List enum, which is the index; ListCount itself is out of range.
    static const char *const keys[ListCount] = {
        "/app/Inverters/InvList",         "/app/Inverters/InvListNames",
        "/app/Inverters/InvListDnsNames", "/app/Inverters/InvListVers",
        "/app/Inverters/InvListPorts",    "/app/Inverters/InvListFtpPorts",
    };
    return keys[which];
}

EquipmentRegistry EquipmentRegistry::fromListTexts(const QStringList &texts)
{
    QStringList lists[ListCount];
    // Missing texts leave their lists empty, and texts beyond the sixth are ignored.
    for (int l = 0; l < ListCount && l < texts.size(); ++l)
        lists[l] = ListText::parse(texts.at(l));

    EquipmentRegistry registry;
    const QStringList &keys = lists[Keys];
    registry.list.reserve(keys.size());
    for (int i = 0; i < keys.size(); ++i) {
        RegistryEntry e;
        e.key = keys.at(i);
        // value() gives an empty text past the end of a shorter list, where at() would be out of
        // range.
        e.name = lists[Names].value(i);
        e.dnsName = lists[DnsNames].value(i);
        e.version = lists[Versions].value(i);
        e.port = lists[Ports].value(i);
        e.ftpPort = lists[FtpPorts].value(i);
        registry.list.append(e);
    }
    return registry;
}

QStringList EquipmentRegistry::column(List which) const
{
    QStringList items;
    items.reserve(list.size());
    for (const RegistryEntry &e : list) {
        switch (which) {
        case Keys: items.append(e.key); break;
        case Names: items.append(e.name); break;
        case DnsNames: items.append(e.dnsName); break;
        case Versions: items.append(e.version); break;
        case Ports: items.append(e.port); break;
        case FtpPorts: items.append(e.ftpPort); break;
        case ListCount: break;
        }
    }
    return items;
}

QStringList EquipmentRegistry::toListTexts() const
{
    QStringList texts;
    for (int l = 0; l < ListCount; ++l)
        texts.append(ListText::join(column(List(l))));
    return texts;
}

int EquipmentRegistry::indexOf(const QString &key) const
{
    return indexOfOccurrence(key, 0);
}

int EquipmentRegistry::indexOfOccurrence(const QString &key, int n) const
{
    for (int i = 0; i < list.size(); ++i) {
        // n counts down on matching keys only, since && skips it for the others. With n = 1 the
        // first match lowers it to 0 and the second is returned.
        if (list.at(i).key == key && n-- == 0)
            return i;
    }
    return -1;
}

bool EquipmentRegistry::merge(const RegistryEntry &entry)
{
    // An entry already stored under the key stays as it is, even when the other fields differ.
    if (indexOf(entry.key) >= 0)
        return false;
    list.append(entry);
    return true;
}

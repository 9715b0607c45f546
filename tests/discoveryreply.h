/*
 * Fills a zeroed buffer with little-endian header numbers, three fixed-width text fields and a
 * type byte.
 */
#ifndef DISCOVERYREPLYMAKER_H
#define DISCOVERYREPLYMAKER_H

// Builds the 264-byte reply an equipment sends to a discovery request.

#include <QByteArray>
#include <QtEndian>

inline QByteArray makeDiscoveryReply(const QByteArray &version, const QByteArray &address, const QByteArray &name,
                                     quint8 type = 2)
{
    QByteArray d(264, '\0');
    qToLittleEndian<quint32>(248, d.data() + 8);
    qToLittleEndian<quint16>(0, d.data() + 12);
    qToLittleEndian<quint16>(1, d.data() + 14);
    // Each replace removes as many bytes as it inserts, so later offsets hold; short texts keep
    // zero padding, long ones are cut.
    d.replace(16, qMin(version.size(), 104), version.left(104));
    d.replace(120, qMin(address.size(), 20), address.left(20));
    d.replace(140, qMin(name.size(), 20), name.left(20));
    d[160] = char(type);
    return d;
}

#endif

#ifndef FTPTESTDATA_H
#define FTPTESTDATA_H

// Test data of the FTP client tests: reproducible file contents and a file
// written in one go.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace ftptestdata {

inline QByteArray pattern(int size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 x = quint32(seed) * 2654435761u + 1;
    for (int i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        bytes[i] = char(x >> 24);
    }
    return bytes;
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace ftptestdata

#endif

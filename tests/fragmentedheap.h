#ifndef FRAGMENTEDHEAP_H
#define FRAGMENTEDHEAP_H

// A heap holding megabytes of freed pages that freeing alone cannot give
// back: blocks filled with a pattern, all but one in KeptEvery freed, the
// kept ones pinning the heap around the freed ones. The blocks are below
// the threshold the program sets for mappings of their own, so they come
// from the heap itself.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "plant/memoryrelease.h"

// Where freed pages can be seen leaving the resident size: glibc's heap, not
// the address sanitizer's, whose quarantine keeps freed blocks from it.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
#define KDC_HEAP_RELEASE_MEASURABLE 1
#else
#define KDC_HEAP_RELEASE_MEASURABLE 0
#endif

class FragmentedHeap
{
public:
    static constexpr size_t BlockBytes = MemoryRelease::LargeBlockBytes / 2;
    static constexpr int Blocks = int((32u << 20) / BlockBytes);
    static constexpr int KeptEvery = 16;

    FragmentedHeap() : blocks(Blocks, nullptr)
    {
        for (int i = 0; i < Blocks; ++i) {
            blocks[i] = static_cast<unsigned char *>(std::malloc(BlockBytes));
            if (blocks[i])
                std::memset(blocks[i], pattern(i), BlockBytes);
        }
        for (int i = 0; i < Blocks; ++i) {
            if (i % KeptEvery != 0) {
                std::free(blocks[i]);
                blocks[i] = nullptr;
            }
        }
    }
    ~FragmentedHeap()
    {
        for (unsigned char *block : blocks)
            std::free(block);
    }
    FragmentedHeap(const FragmentedHeap &) = delete;
    FragmentedHeap &operator=(const FragmentedHeap &) = delete;

    static qint64 freedKb() { return qint64(Blocks - Blocks / KeptEvery) * qint64(BlockBytes) / 1024; }

    // Every kept block still holds its pattern.
    bool keptIntact() const
    {
        for (int i = 0; i < Blocks; i += KeptEvery) {
            if (!blocks[i])
                return false;
            for (size_t b = 0; b < BlockBytes; b += 509) {
                if (blocks[i][b] != pattern(i))
                    return false;
            }
            if (blocks[i][BlockBytes - 1] != pattern(i))
                return false;
        }
        return true;
    }

    // The process's resident anonymous memory, in kB; -1 if unknown.
    static qint64 residentAnonymousKb()
    {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
            if (line.startsWith("RssAnon:"))
                return line.mid(8).trimmed().split(' ').value(0).toLongLong();
        }
        return -1;
    }

    // Most of the freed pages left the resident size between the two figures.
    static bool mostFreedLeft(qint64 beforeKb, qint64 afterKb) { return beforeKb - afterKb > freedKb() * 3 / 4; }
    static QByteArray describe(qint64 beforeKb, qint64 afterKb)
    {
        return QStringLiteral("resident %1 kB before, %2 kB after; %3 kB were freed")
            .arg(beforeKb).arg(afterKb).arg(freedKb()).toUtf8();
    }

private:
    static unsigned char pattern(int i) { return static_cast<unsigned char>(i % 251); }

    std::vector<unsigned char *> blocks;
};

#endif

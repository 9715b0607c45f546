// Freed heap memory goes back to the system: the pages of blocks freed
// between blocks still in use stop counting in the resident size, and the
// blocks in use keep every byte.

#include "testmain.h"

#include "fragmentedheap.h"
#include "plant/memoryrelease.h"

#if KDC_HEAP_RELEASE_MEASURABLE
#include <malloc.h>
#endif

#include <vector>

class TestMemoryRelease : public QObject
{
    Q_OBJECT
private slots:
    void freedPagesLeaveTheResidentSize();
    void largeBlocksKeptApart();
};

void TestMemoryRelease::freedPagesLeaveTheResidentSize()
{
#if !KDC_HEAP_RELEASE_MEASURABLE
    QSKIP("freed pages are seen leaving the resident size only with glibc's own heap");
#endif
    FragmentedHeap heap;
    const qint64 before = FragmentedHeap::residentAnonymousKb();
    QVERIFY(before > 0);
    // freeing alone gave nothing back
    QVERIFY2(before > FragmentedHeap::freedKb(), FragmentedHeap::describe(before, -1).constData());

    QVERIFY(MemoryRelease::releaseFreePages());

    const qint64 after = FragmentedHeap::residentAnonymousKb();
    QVERIFY2(FragmentedHeap::mostFreedLeft(before, after), FragmentedHeap::describe(before, after).constData());
    QVERIFY(heap.keptIntact());
}

void TestMemoryRelease::largeBlocksKeptApart()
{
#if !KDC_HEAP_RELEASE_MEASURABLE
    QSKIP("where large blocks go is seen only with glibc's own heap");
#else
    QVERIFY(MemoryRelease::keepLargeBlocksApart());
    // Far more blocks a little over the threshold than the heap has room
    // for: they get mappings of their own, which go from the process once
    // the blocks are freed.
    constexpr size_t Bytes = MemoryRelease::LargeBlockBytes * 5 / 4;
    constexpr int Count = int((40u << 20) / Bytes);
    std::vector<void *> blocks;
    blocks.reserve(Count);
    const size_t mappedBefore = mallinfo2().hblkhd;
    for (int i = 0; i < Count; ++i) {
        blocks.push_back(std::malloc(Bytes));
        QVERIFY(blocks.back());
    }
    const size_t mapped = mallinfo2().hblkhd - mappedBefore;
    for (void *block : blocks)
        std::free(block);
    QVERIFY2(mapped > Count * Bytes / 2, qPrintable(QStringLiteral("%1 kB mapped").arg(mapped / 1024)));
    QCOMPARE(mallinfo2().hblkhd, mappedBefore);
#endif
}

KDC_GUILESS_TEST_MAIN(TestMemoryRelease)
#include "tst_memoryrelease.moc"

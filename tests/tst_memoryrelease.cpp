// Freed heap memory goes back to the system: the pages of blocks freed
// between blocks still in use stop counting in the resident size, and the
// blocks in use keep every byte.

#include "testmain.h"

#include "fragmentedheap.h"
#include "plant/memoryrelease.h"

class TestMemoryRelease : public QObject
{
    Q_OBJECT
private slots:
    void freedPagesLeaveTheResidentSize();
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

KDC_GUILESS_TEST_MAIN(TestMemoryRelease)
#include "tst_memoryrelease.moc"

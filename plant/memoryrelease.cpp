#include "plant/memoryrelease.h"

#include <cstdlib> // names the C library (__GLIBC__)

#if defined(__GLIBC__)
#include <malloc.h>
#endif

bool MemoryRelease::releaseFreePages()
{
#if defined(__GLIBC__)
    // Keeps no pad at the top of the heap; every arena, every free page.
    return malloc_trim(0) != 0;
#else
    return false;
#endif
}

bool MemoryRelease::keepLargeBlocksApart()
{
#if defined(__GLIBC__)
    // A fixed threshold: the allocator would otherwise raise its own each
    // time such a block is freed, and take the next ones into the heap.
    return mallopt(M_MMAP_THRESHOLD, LargeBlockBytes) == 1;
#else
    return false;
#endif
}

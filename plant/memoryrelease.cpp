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

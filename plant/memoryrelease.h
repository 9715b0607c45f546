#ifndef MEMORYRELEASE_H
#define MEMORYRELEASE_H

// Heap memory the program has freed, handed back to the system. The
// allocator keeps the pages of freed blocks for reuse; after a round of
// every panel's FTP activity (a few hundred connections' buffers, listings
// and files at once) that is megabytes held and not used, and as the next
// bursts land elsewhere in the heap the resident size creeps up for as long
// as the program runs.
namespace MemoryRelease {

// Gives the whole free pages of the heap back to the system, keeping every
// block in use where it is; true when the allocator released any. Where the
// allocator has no such call it does nothing and returns false.
bool releaseFreePages();

// Blocks of LargeBlockBytes or more that the heap has no room for get
// mappings of their own, handed back whole when freed, instead of making the
// heap grow. The FTP bursts allocate and free thousands of 16 and 32 KB
// buffers (socket and transfer buffers); grown into the heap, their room is
// then taken by small blocks that live on, and over the first hour more and
// more of its pages hold a few live bytes that no release can hand back.
// Called once at start; true where the allocator took the setting.
constexpr int LargeBlockBytes = 16 * 1024;
bool keepLargeBlocksApart();

} // namespace MemoryRelease

#endif

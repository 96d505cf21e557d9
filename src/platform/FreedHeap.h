#pragma once
// Giving back to the system the heap memory that the program freed. glibc keeps freed blocks
// for later allocations and returns pages by itself only from the top of a heap, so what a
// closed panel freed below blocks still in use stays resident.

namespace vesko {

// Returns the free pages of every heap of the process to the system (glibc's malloc_trim).
// It walks the free blocks (well under a millisecond here), so it is for when the program is
// idle. With another C library it does nothing.
void releaseFreedHeap();

} // namespace vesko

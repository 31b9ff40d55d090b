// Memory blocks that remember their size. Large ones (a loaded document) get their own mapping
// with large pages where the system offers them, so filling them costs few page faults.
#pragma once

#include "exec/types.h"

#include <cstddef>

inline constexpr ULONG MEMF_ANY = 0;
inline constexpr ULONG MEMF_CLEAR = 1 << 16;

// NULL when there is no memory. MEMF_CLEAR fills the block with zeros.
APTR AllocVec(ULONG size, ULONG flags);
// NULL does nothing.
void FreeVec(APTR block);
// Ends a large block and gives its mapping to the caller instead, the block's bytes moved to the
// mapping's start; the mapping's length (a multiple of the page size) goes to `length`. Free it
// with FreeLargePages. NULL for a small block, which stays the caller's as it was.
char *TakeVecMapping(APTR block, std::size_t *length);
void FreeLargePages(void *start, std::size_t length);

// A mapping of its own for a big buffer (length a multiple of the page size), starting on a
// large-page border and marked for large pages, so filling it costs few page faults; NULL when
// there is no memory. Free it with munmap; grow it with mremap and mark the result again with
// AdviseLargePages.
void *MapLargePages(std::size_t length);
void AdviseLargePages(void *start, std::size_t length);

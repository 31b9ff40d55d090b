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
// Gives the system back the memory of a large block that lies wholly before its first `done`
// bytes, as its text is handed on: those bytes are not read again. The block stays the caller's
// to free with FreeVec. Small blocks are left as they are; a `done` past the block's end stops
// at its end.
void ReleaseVecHead(APTR block, ULONG done);

// A mapping of its own for a big buffer (length a multiple of the page size), starting on a
// large-page border and marked for large pages, so filling it costs few page faults; NULL when
// there is no memory. Free it with munmap; grow it with mremap and mark the result again with
// AdviseLargePages.
void *MapLargePages(std::size_t length);
void AdviseLargePages(void *start, std::size_t length);

// Memory blocks that remember their size. Large ones (a loaded document) get their own mapping
// with large pages where the system offers them, so filling them costs few page faults.
#pragma once

#include "exec/types.h"

inline constexpr ULONG MEMF_ANY = 0;
inline constexpr ULONG MEMF_CLEAR = 1 << 16;

// NULL when there is no memory. MEMF_CLEAR fills the block with zeros.
APTR AllocVec(ULONG size, ULONG flags);
// NULL does nothing.
void FreeVec(APTR block);

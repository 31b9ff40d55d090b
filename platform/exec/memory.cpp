#include "exec/memory.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>

namespace
{

// Blocks from this size on are mapped on their own.
constexpr std::size_t kMapped = 1 << 20;
constexpr std::size_t kHuge = 2 << 20;
constexpr std::size_t kPage = 4096;

struct Header {
    std::size_t total; // bytes of the whole allocation, header included
    std::size_t mapped;
    std::size_t pad[2]; // keeps the block 32-byte aligned
};

} // namespace

APTR AllocVec(ULONG size, ULONG flags)
{
    const std::size_t total = sizeof(Header) + size;
    Header *h = nullptr;
    if (total >= kMapped) {
        // Whole small pages: the tail past the last whole large page takes no more than it uses.
        const std::size_t length = (total + kPage - 1) & ~(kPage - 1);
        void *p = MapLargePages(length); // fresh mappings read as zeros
        if (!p)
            return nullptr;
        h = static_cast<Header *>(p);
        h->total = length;
        h->mapped = 1;
    } else {
        h = static_cast<Header *>((flags & MEMF_CLEAR) ? std::calloc(1, total) : std::malloc(total));
        if (!h)
            return nullptr;
        h->total = total;
        h->mapped = 0;
    }
    return h + 1;
}

void FreeVec(APTR block)
{
    if (!block)
        return;
    Header *h = static_cast<Header *>(block) - 1;
    if (h->mapped)
        ::munmap(h, h->total);
    else
        std::free(h);
}

char *TakeVecMapping(APTR block, std::size_t *length)
{
    if (!block)
        return nullptr;
    Header *h = static_cast<Header *>(block) - 1;
    if (!h->mapped)
        return nullptr;
    const std::size_t total = h->total;
    std::memmove(h, block, total - sizeof(Header));
    *length = total;
    return reinterpret_cast<char *>(h);
}

void FreeLargePages(void *start, std::size_t length)
{
    if (start)
        ::munmap(start, length);
}

void AdviseLargePages(void *start, std::size_t length)
{
    ::madvise(start, length, MADV_HUGEPAGE); // a hint: nothing changes where the system says no
}

void *MapLargePages(std::size_t length)
{
    void *raw = ::mmap(nullptr, length + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kHuge - 1) & ~(kHuge - 1);
    if (aligned > start)
        ::munmap(raw, aligned - start);
    if (const std::size_t tail = kHuge - (aligned - start))
        ::munmap(reinterpret_cast<void *>(aligned + length), tail);
    AdviseLargePages(reinterpret_cast<void *>(aligned), length);
    return reinterpret_cast<void *>(aligned);
}

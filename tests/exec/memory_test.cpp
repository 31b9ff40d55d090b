#include "exec/memory.h"
#include "support/resident.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/mman.h>

namespace
{

constexpr ULONG MB = 1 << 20;
#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer keeps a shadow of an eighth of what is touched, and keeps it resident.
constexpr long SHADOW = long{MB} + long{MB} / 2;
#else
constexpr long SHADOW = 0;
#endif

TEST(Memory, ABigBlockTakesWhatItUsesAndGivesItsHeadBackAsItIsHandedOn)
{
    // A read buffer of an 8 MB document: just over four large pages.
    const ULONG size = 8 * MB + 17;
    const long before = residentBytes();
    auto *block = static_cast<char *>(AllocVec(size, MEMF_ANY));
    ASSERT_NE(block, nullptr);
    std::memset(block, 'x', size);
    const long filled = residentBytes() - before;
    EXPECT_GE(filled, long{8 * MB});
    EXPECT_LT(filled, long{9 * MB} + SHADOW) << "the tail past the last large page takes small pages";

    ReleaseVecHead(block, 6 * MB + 100);
    EXPECT_LT(residentBytes() - before, long{3 * MB} + SHADOW);
    for (ULONG at : {6 * MB + 100, 7 * MB, size - 1})
        EXPECT_EQ(block[at], 'x') << at; // what is still to come is untouched
    ReleaseVecHead(block, size);
    EXPECT_LT(residentBytes() - before, long{1 * MB} + SHADOW);
    FreeVec(block);
}

TEST(Memory, GivingBackPastTheEndLeavesTheNextMappingAlone)
{
    const ULONG size = 2 * MB;
    auto *block = static_cast<char *>(AllocVec(size, MEMF_ANY));
    ASSERT_NE(block, nullptr);
    // The page right behind the block, mapped by someone else.
    const auto end = (reinterpret_cast<std::uintptr_t>(block) + size + 4095) & ~std::uintptr_t(4095);
    void *next = ::mmap(reinterpret_cast<void *>(end), 4096, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    ASSERT_EQ(next, reinterpret_cast<void *>(end)) << "the place behind the block is taken";
    std::memset(next, 'z', 4096);
    ReleaseVecHead(block, size + 3 * 4096);
    EXPECT_EQ(std::count(static_cast<char *>(next), static_cast<char *>(next) + 4096, 'z'), 4096);
    ::munmap(next, 4096);
    FreeVec(block);
}

TEST(Memory, ASmallBlockIsLeftAsItIs)
{
    auto *block = static_cast<char *>(AllocVec(1000, MEMF_CLEAR));
    ASSERT_NE(block, nullptr);
    std::memset(block, 'y', 999);
    ReleaseVecHead(block, 999);
    EXPECT_EQ(std::string(block, 999), std::string(999, 'y'));
    FreeVec(block);
    ReleaseVecHead(nullptr, 10); // nothing
}

} // namespace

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

TEST(Memory, ABigBlockTakesWhatItUsesAndItsMappingCanBeTakenOver)
{
    // A read buffer of an 8 MB document: just over four large pages.
    const ULONG size = 8 * MB + 17;
    const long before = residentBytes();
    auto *block = static_cast<char *>(AllocVec(size, MEMF_ANY));
    ASSERT_NE(block, nullptr);
    for (ULONG at = 0; at < size; ++at)
        block[at] = static_cast<char>('a' + at % 26);
    const long filled = residentBytes() - before;
    EXPECT_GE(filled, long{8 * MB});
    EXPECT_LT(filled, long{9 * MB} + SHADOW) << "the tail past the last large page takes small pages";

    // Taken over, the block's bytes start the mapping, and nothing more is filled.
    std::size_t length = 0;
    char *mapping = TakeVecMapping(block, &length);
    ASSERT_NE(mapping, nullptr);
    EXPECT_GE(length, std::size_t{size});
    EXPECT_EQ(length % 4096, 0u);
    for (ULONG at : {ULONG{0}, ULONG{25}, 6 * MB + 100, size - 1})
        EXPECT_EQ(mapping[at], static_cast<char>('a' + at % 26)) << at;
    EXPECT_LT(residentBytes() - before, filled + long{MB});
    FreeLargePages(mapping, length);
    EXPECT_LT(residentBytes() - before, long{MB} + SHADOW);
}

TEST(Memory, ASmallBlockIsNoMappingAndStaysAsItIs)
{
    auto *block = static_cast<char *>(AllocVec(1000, MEMF_CLEAR));
    ASSERT_NE(block, nullptr);
    std::memset(block, 'y', 999);
    std::size_t length = 0;
    EXPECT_EQ(TakeVecMapping(block, &length), nullptr);
    EXPECT_EQ(std::string(block, 999), std::string(999, 'y'));
    FreeVec(block);
    EXPECT_EQ(TakeVecMapping(nullptr, &length), nullptr);
}

} // namespace

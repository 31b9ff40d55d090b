// What the settings-file fuzz targets share: a failed check aborts (the fuzzer's crash), and
// searches of the input's bytes. The targets read and write the files' bytes in memory: the
// file layer (plain files only, safe replacement) is the unit tests' part.
#pragma once

#include "exec/types.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace prefsfuzz
{

inline void check(bool ok)
{
    if (!ok)
        std::abort();
}

inline bool holds(const std::uint8_t *data, std::size_t size, const std::uint8_t *want, std::size_t n)
{
    return std::search(data, data + size, want, want + n) != data + size;
}

// Whether the input holds a chunk id (four characters, as a big-endian LONG).
inline bool holdsID(const std::uint8_t *data, std::size_t size, LONG id)
{
    const std::uint8_t want[4] = {static_cast<std::uint8_t>(id >> 24), static_cast<std::uint8_t>(id >> 16),
                                  static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id)};
    return holds(data, size, want, 4);
}

} // namespace prefsfuzz

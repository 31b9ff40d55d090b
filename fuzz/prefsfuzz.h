// What the settings-file fuzz targets share: a failed check aborts (the fuzzer's crash), a private
// scratch folder for the input and the saved copy, and searches of the input's bytes.
#pragma once

#include "exec/types.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace prefsfuzz
{

inline void check(bool ok)
{
    if (!ok)
        std::abort();
}

// A folder of its own for one target's "in" and "out", removed at the end.
struct Scratch {
    std::string dir;
    explicit Scratch(const std::string &target)
    {
        std::string name = "/tmp/qx-" + target + "-fuzz-XXXXXX";
        check(::mkdtemp(name.data()) != nullptr);
        dir = name;
    }
    ~Scratch()
    {
        std::remove((dir + "/in").c_str());
        std::remove((dir + "/out").c_str());
        ::rmdir(dir.c_str());
    }
};

inline bool writeFile(const std::string &path, const std::uint8_t *data, std::size_t size)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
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

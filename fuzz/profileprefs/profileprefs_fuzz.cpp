// The profile reader on any bytes. A snippet may change only when the input holds its chunk id,
// and then it ends inside its buffer; the record saves and reads back the same.
#include "core/prefsFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace
{

void check(bool ok)
{
    if (!ok)
        std::abort();
}

struct Scratch {
    std::string dir;
    Scratch()
    {
        char name[] = "/tmp/qx-profileprefs-fuzz-XXXXXX";
        check(::mkdtemp(name) != nullptr);
        dir = name;
    }
    ~Scratch()
    {
        std::remove((dir + "/in").c_str());
        std::remove((dir + "/out").c_str());
        ::rmdir(dir.c_str());
    }
};

bool writeFile(const std::string &path, const std::uint8_t *data, std::size_t size)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

bool holdsID(const std::uint8_t *data, std::size_t size, LONG id)
{
    const std::uint8_t want[4] = {static_cast<std::uint8_t>(id >> 24), static_cast<std::uint8_t>(id >> 16),
                                  static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id)};
    return std::search(data, data + size, want, want + 4) != data + size;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static Scratch scratch;
    const std::string in = scratch.dir + "/in", out = scratch.dir + "/out";
    check(writeFile(in, data, size));

    // Texts without a NUL, so a reader that forgets to end one is caught.
    ProfileRecord before;
    std::memset(&before, 'z', sizeof before);
    ProfileRecord r = before;
    const BOOL loaded = loadProfiles(&r, in.c_str());
    if (size < 12 || std::memcmp(data, "FORM", 4) != 0)
        check(!loaded);
    for (int k = 0; k < SMARTCUT_KEYS; ++k) {
        if (std::memcmp(r.snippet[k], before.snippet[k], PREFS_TEXT_SIZE) == 0)
            continue;
        check(holdsID(data, size, profileChunkID(k)));
        check(strnlen(r.snippet[k], PREFS_TEXT_SIZE) < PREFS_TEXT_SIZE);
    }

    check(saveProfiles(&r, out.c_str()));
    ProfileRecord back{};
    check(loadProfiles(&back, out.c_str()));
    for (int k = 0; k < SMARTCUT_KEYS; ++k) {
        // A snippet without its NUL is written as much as a reader takes back.
        const std::size_t length = strnlen(r.snippet[k], PREFS_TEXT_SIZE - 1);
        check(std::strlen(back.snippet[k]) == length &&
              std::memcmp(back.snippet[k], r.snippet[k], length) == 0);
    }
    return 0;
}

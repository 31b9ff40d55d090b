// The profile reader on any bytes. A snippet may change only when the input holds its chunk id,
// and then it ends inside its buffer; the record saves and reads back the same.
#include "core/prefsFile.h"
#include "fuzz/prefsfuzz.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace
{

using prefsfuzz::check;
using prefsfuzz::holdsID;
using prefsfuzz::Scratch;
using prefsfuzz::writeFile;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const Scratch scratch("profileprefs");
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

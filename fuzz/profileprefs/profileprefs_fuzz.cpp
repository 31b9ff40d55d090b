// The profile reader on any bytes. A snippet may change only when the input holds its chunk id,
// and then it ends inside its buffer; the record saves and reads back the same.
#include "core/prefsFile.h"
#include "fuzz/prefsfuzz.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

namespace
{

using prefsfuzz::check;
using prefsfuzz::holdsID;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::span<const UBYTE> in(data, size);

    // Texts without a NUL, so a reader that forgets to end one is caught.
    ProfileRecord before;
    std::memset(&before, 'z', sizeof before);
    ProfileRecord r = before;
    const BOOL loaded = loadProfilesBytes(&r, in);
    if (size < 12 || std::memcmp(data, "FORM", 4) != 0)
        check(!loaded);
    for (int k = 0; k < SMARTCUT_KEYS; ++k) {
        if (std::memcmp(r.snippet[k], before.snippet[k], PREFS_TEXT_SIZE) == 0)
            continue;
        check(holdsID(data, size, profileChunkID(k)));
        check(strnlen(r.snippet[k], PREFS_TEXT_SIZE) < PREFS_TEXT_SIZE);
    }

    std::vector<UBYTE> out;
    check(saveProfilesBytes(&r, out));
    ProfileRecord back{};
    check(loadProfilesBytes(&back, out));
    for (int k = 0; k < SMARTCUT_KEYS; ++k) {
        // A snippet without its NUL is written as much as a reader takes back.
        const std::size_t length = strnlen(r.snippet[k], PREFS_TEXT_SIZE - 1);
        check(std::strlen(back.snippet[k]) == length &&
              std::memcmp(back.snippet[k], r.snippet[k], length) == 0);
    }
    return 0;
}

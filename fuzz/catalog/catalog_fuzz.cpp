// Any bytes as a catalog: refused, or every string it gives ends with a NUL at its length,
// and every string goes through the checked formatting as the program uses it.
#include "core/format.h"
#include "locale/locale.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Catalog *cat = OpenCatalogBuffer(data, static_cast<ULONG>(size), "Quillax.catalog", "deutsch");
    if (!cat)
        return 0;
    std::size_t total = 0;
    for (LONG n = -1; n < 600; ++n) {
        ULONG length = 0;
        CONST_STRPTR s = GetCatalogStrLength(cat, n, &length);
        if (!s)
            continue;
        if (s[length] != 0 || std::strlen(s) > length)
            __builtin_trap();
        total += length;
        // The argument shapes the program's texts take.
        formatText(s, "", {"name"});
        formatText(s, "", {"TheBar.mcc", 26L, 5L});
        formatText(s, "", {7L});
        formatText(s, "", {"a", "b", "c"});
    }
    if (total > size)
        __builtin_trap();
    CloseCatalog(cat);
    return 0;
}

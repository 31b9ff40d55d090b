// Any bytes as a catalog: refused, or every string it gives is readable to its NUL.
#include "locale/locale.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Catalog *cat = OpenCatalogBuffer(data, static_cast<ULONG>(size), "Quillax.catalog", "deutsch");
    if (!cat)
        return 0;
    std::size_t total = 0;
    for (LONG n = -1; n < 600; ++n)
        total += std::strlen(GetCatalogStr(cat, n, ""));
    if (total > size)
        __builtin_trap();
    CloseCatalog(cat);
    return 0;
}

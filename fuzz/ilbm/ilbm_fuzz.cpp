// Pictures from the image drawer are outside input: any bytes decode to a picture of the size
// the header gives, or to nothing, and never read past the buffer.
#include "datatypes/ilbm.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QImage img = decodeIlbm(std::span<const unsigned char>(data, size));
    if (!img.isNull() && (img.width() <= 0 || img.height() <= 0))
        std::abort();
    return 0;
}

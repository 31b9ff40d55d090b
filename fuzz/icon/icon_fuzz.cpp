// The sidecar reader on any bytes; whatever it accepts must write back and read back the same.
#include "icon/icon.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    DiskObject *icon = parseDiskObject(std::as_bytes(std::span(data, size)));
    if (!icon)
        return 0;
    std::string text;
    if (!formatDiskObject(icon, text))
        std::abort();
    DiskObject *again = parseDiskObject(std::as_bytes(std::span(text.data(), text.size())));
    if (!again || again->do_Type != icon->do_Type || std::strcmp(again->do_DefaultTool, icon->do_DefaultTool))
        std::abort();
    STRPTR *a = icon->do_ToolTypes, *b = again->do_ToolTypes;
    for (; *a && *b; ++a, ++b)
        if (std::strcmp(*a, *b) != 0)
            std::abort();
    // The loop stops at the first null in either list, so an entry left over means the lists
    // differ in length: with two entries against three, b still points at the third.
    if (*a || *b)
        std::abort();
    // An empty list has no first entry to look up, hence the guard; the result is dropped because
    // only the search itself is exercised.
    if (*icon->do_ToolTypes)
        FindToolType(icon->do_ToolTypes, icon->do_ToolTypes[0]);
    FreeDiskObject(again);
    FreeDiskObject(icon);
    return 0;
}

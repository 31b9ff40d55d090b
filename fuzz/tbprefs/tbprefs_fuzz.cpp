// The tool-bar file reader on any bytes. A list may change only to the content of a TBID chunk
// of 400 bytes found in the input; the layout the start would take from it is always sound,
// has something to drop onto, makes its records within bounds, and saves and reads back the same.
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

// Whether the input holds a TBID chunk header of 400 bytes followed by the list as stored.
bool holdsAsChunk(const std::uint8_t *data, std::size_t size, const ToolbarIDList &list)
{
    std::uint8_t want[8 + TBID_SIZE] = {'T', 'B', 'I', 'D', 0, 0, TBID_SIZE >> 8, TBID_SIZE & 0xFF};
    for (int i = 0; i < TOOLBAR_SLOTS; ++i)
        putPrefsLong(list.id[i], want + 8 + 4 * i);
    return prefsfuzz::holds(data, size, want, sizeof want);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::span<const UBYTE> in(data, size);

    ToolbarIDList before;
    for (int i = 0; i < TOOLBAR_SLOTS; ++i)
        before.id[i] = 0x5A5A0000 + i;
    ToolbarIDList list = before;
    const BOOL loaded = loadToolbarPrefsBytes(&list, in);
    if (size < 4 || std::memcmp(data, "FORM", 4) != 0)
        check(!loaded);
    if (std::memcmp(&list, &before, sizeof list) != 0)
        check(holdsAsChunk(data, size, list));

    ToolbarIDList layout;
    const BOOL taken = toolbarLayoutOfBytes(in, &layout);
    check(validToolbarIDs(layout));
    // Something to drop onto: a button or the placeholder.
    bool target = false;
    for (int i = 0; i < toolbarEntryCount(layout); ++i)
        target = target || isToolbarButton(layout.id[i]) || layout.id[i] == TBID_PLACEHOLDER;
    check(target);
    if (!taken) {
        ToolbarIDList def;
        createDefaultIDs(&def);
        check(std::memcmp(&layout, &def, sizeof def) == 0);
    }
    ToolbarButtonRecord records[TOOLBAR_RECORDS];
    check(buildToolbarRecords(layout, catalogToolbarTexts, records) == toolbarEntryCount(layout));

    std::vector<UBYTE> out;
    check(saveToolbarPrefsBytes(&layout, out));
    ToolbarIDList back;
    check(toolbarLayoutOfBytes(out, &back));
    check(std::memcmp(&back, &layout, sizeof back) == 0);
    return 0;
}

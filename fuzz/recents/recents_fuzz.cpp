// The recent-files readers and the menu label on arbitrary bytes. The first byte is the label
// width (signed, so damaged settings with tiny or negative widths are covered); the rest is the
// file's text. Every line the readers give must be a real line of the text, found again by
// checkSamePath, and every label must lie inside its text and fit the width.
#include "core/recents.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace
{

void check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const LONG width = static_cast<std::int8_t>(data[0]);
    std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    const std::string_view seen(text.c_str()); // the readers stop at the first NUL

    LONG count = -1;
    STRPTR *lines = convertRecents(text.c_str(), &count);
    check(lines != nullptr);
    check(count == static_cast<LONG>(std::count(seen.begin(), seen.end(), '\n')));
    check(lines[count] == nullptr);

    std::size_t start = 0;
    for (LONG i = 0; i < count; ++i) {
        const std::size_t lf = seen.find('\n', start);
        check(lf != std::string_view::npos);
        check(lines[i] && seen.substr(start, lf - start) == lines[i]);
        check(checkSamePath(text.c_str(), lines[i]) == 1);
        start = lf + 1;

        std::vector<char> copy(lines[i], lines[i] + std::strlen(lines[i]) + 1);
        STRPTR label = convertStrToMenuLabel(copy.data(), width);
        check(label >= copy.data() && label <= copy.data() + copy.size() - 1);
        check(copy.back() == '\0');
        check(std::strlen(label) <= static_cast<std::size_t>(std::max<LONG>(width, 3)));
    }
    // What follows the last LF is never listed (unless it also appears as a whole line).
    const std::string tail(seen.substr(start));
    if (tail.find('\n') == std::string::npos && checkSamePath(text.c_str(), tail.c_str()) == 1) {
        bool asLine = false;
        for (LONG i = 0; i < count; ++i)
            asLine = asLine || tail == lines[i];
        check(asLine);
    }
    freeRecents(lines, count);

    // The whole text as one label.
    std::vector<char> whole(seen.begin(), seen.end());
    whole.push_back('\0');
    STRPTR label = convertStrToMenuLabel(whole.data(), width);
    check(label >= whole.data() && label < whole.data() + whole.size());
    return 0;
}

// The making of a hit line of the search of all documents on arbitrary bytes. The first byte
// picks the code set; the rest is the document's text from the hit on. The line must stop at
// the first line feed and at the most it may hold, and what it shows must be valid UTF-8 with
// one character for each byte but a tab (which reaches the next tab stop) and no control
// character left.
#include "workspace/hitLine.h"

#include "uni/codepages.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace
{

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// The code points of valid UTF-8; aborts on anything else.
std::u32string decode(std::string_view s)
{
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        const std::size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
        check(n != 0 && i + n <= s.size());
        char32_t cp = n == 1 ? b : b & (0x7F >> n);
        for (std::size_t k = 1; k < n; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            check((c & 0xC0) == 0x80);
            cp = (cp << 6) | (c & 0x3F);
        }
        check(cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF));
        check(n == 1 || cp >= (n == 2 ? 0x80u : n == 3 ? 0x800u : 0x10000u));
        out += cp;
        i += n;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    constexpr std::size_t pages = std::size(uni::pageCodeSets);
    const ULONG codeSet = data[0] % (pages + 1) == pages ? 0 : uni::pageCodeSets[data[0] % (pages + 1)];
    const std::string_view fromHit(reinterpret_cast<const char *>(data + 1), size - 1);
    const std::string_view line = hitLineBytes(fromHit);
    check(line.data() == fromHit.data() && line.size() <= HIT_LINE_MAX);
    check(line.find('\n') == std::string_view::npos);
    check(line.size() == fromHit.size() || line.size() == HIT_LINE_MAX || fromHit[line.size()] == '\n');
    const std::u32string shown = decode(hitLineText(line, codeSet));
    std::size_t column = 0, at = 0;
    for (char c : line) {
        if (c == '\t') {
            const std::size_t next = (column / HIT_LINE_TAB + 1) * HIT_LINE_TAB;
            for (; column < next; ++column)
                check(at < shown.size() && shown[at++] == U' ');
            continue;
        }
        check(at < shown.size());
        const char32_t cp = shown[at++];
        check(cp >= 0x20 && cp != 0x7F && (cp < 0x80 || cp >= 0xA0));
        ++column;
    }
    check(at == shown.size());
    return 0;
}

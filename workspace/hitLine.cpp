/*
 * Turns the document bytes at a search hit into one printable line of UTF-8. A caller cuts the
 * text with hitLineBytes and passes the piece to hitLineText, which maps each byte through a code
 * page and expands tabs. No state is kept between calls.
 */
#include "workspace/hitLine.h"

#include "uni/uni.h"

#include <cstring>

namespace
{

// Values arrive already filtered by shownCodePoint, so no surrogate reaches the encoder. 0x20AC
// takes the three-byte branch and gives E2 82 AC.
void putUtf8(std::string &out, ULONG cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

constexpr ULONG REPLACEMENT = 0xFFFD;

// What one byte's character shows as.
ULONG shownCodePoint(const UniCodePage *page, UBYTE byte)
{
    const ULONG cp = UniPageToUnicode(page, byte);
    if (cp < 0x20)
        return 0x2400 + cp; // the control pictures
    if (cp == 0x7F)
        return 0x2421;
    if ((cp >= 0x80 && cp < 0xA0) || (cp >= 0xD800 && cp < 0xE000) || cp > 0x10FFFF)
        return REPLACEMENT;
    return cp;
}

} // namespace

std::string_view hitLineBytes(std::string_view fromHit)
{
    // An empty view may hold a null pointer, so memchr is skipped when n is 0.
    const std::size_t n = fromHit.size() < HIT_LINE_MAX ? fromHit.size() : HIT_LINE_MAX;
    const void *lf = n ? std::memchr(fromHit.data(), '\n', n) : nullptr;
    return fromHit.substr(0,
                          lf ? static_cast<std::size_t>(static_cast<const char *>(lf) - fromHit.data()) : n);
}

std::string hitLineText(std::string_view bytes, ULONG codeSet)
{
    const UniCodePage *page = UniGetCodePage(codeSet);
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    std::size_t column = 0;
    for (char c : bytes) {
        if (c == '\t') {
            // At column 3 the next stop is (0 + 1) * 8 = 8, five spaces on; at column 8 it is 16.
            const std::size_t next = (column / HIT_LINE_TAB + 1) * HIT_LINE_TAB;
            out.append(next - column, ' ');
            column = next;
            continue;
        }
        putUtf8(out, shownCodePoint(page, static_cast<UBYTE>(c)));
        ++column;
    }
    return out;
}

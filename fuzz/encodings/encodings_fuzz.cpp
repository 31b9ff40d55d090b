// The text codec on arbitrary bytes. The first byte picks the code set; the rest is the text.
// Detection and every load kind must take any bytes without reading past them; 8-bit text must
// come back unchanged from UTF-8; and UTF-8 made of characters the code set holds must come
// back unchanged from 8-bit.
#include "core/encodings.h"

#include "uni/codepages.h"
#include "uni/uni.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "exec/exec.h"

// The program's library bases, as the codec sees them: uni.library open, no locale (every
// code set is given).
static Library *openUni()
{
    AddLibraryEntry("uni.library", 5, 14);
    return OpenLibrary("uni.library", 5);
}
Library *UniBase = openUni(), *LocaleBase;

namespace
{

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// A copy with the one writable byte the loaders may use beyond the text, and nothing more.
std::vector<char> spare(const std::string &text)
{
    std::vector<char> b(text.begin(), text.end());
    b.push_back('\x7F');
    return b;
}

std::string load(const std::string &bytes, EncodingKind kind, LONG cs, ULONG &lost)
{
    std::vector<char> b = spare(bytes);
    LONG length = -1;
    STRPTR out = convertUTFbuf(b.data(), static_cast<LONG>(bytes.size()), kind, cs, &length, &lost);
    check(out != nullptr && length >= 0 && out[length] == '\0');
    std::string text(out, static_cast<std::size_t>(length));
    if (out != b.data())
        std::free(out);
    return text;
}

std::string save(const std::string &text, LONG cs)
{
    std::vector<char> b = spare(text);
    LONG length = -1;
    STRPTR out = convertbufToUTF(b.data(), static_cast<LONG>(text.size()), cs, &length);
    check(out != nullptr && length >= static_cast<LONG>(text.size()));
    std::string utf8(out, static_cast<std::size_t>(length));
    if (out != b.data())
        std::free(out);
    return utf8;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    constexpr std::size_t sets = std::size(uni::pageCodeSets);
    const LONG cs = static_cast<LONG>(uni::pageCodeSets[data[0] % sets]);
    const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    const UniCodePage *page = UniGetCodePage(static_cast<ULONG>(cs));

    // Detection, and a load as every kind: anything goes in, a terminated text comes out.
    {
        std::vector<char> b(text.begin(), text.end());
        LONG set = -1;
        EncodingKind kind = checkUTF(b.data(), static_cast<LONG>(b.size()), &set);
        check(kind >= ENC_NONE && kind <= ENC_ASCII);
        for (EncodingKind k = ENC_NONE; k <= ENC_ASCII; ++k) {
            ULONG lost = 0;
            std::string t = load(text, k, cs, lost);
            check(t.size() <= text.size() + 1);
            if (k == ENC_UTF8 || k == ENC_UTF8_BOM)
                check(lost <= t.size());
        }
    }

    // 8-bit to UTF-8 and back gives the same bytes (a byte a standard leaves undefined stands for
    // its own code point, and comes back as the standard's byte when it has one).
    {
        std::string utf8 = save(text, cs);
        ULONG lost = 0;
        std::string back = load(utf8, ENC_UTF8, cs, lost);
        check(lost == 0 && back.size() == text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            auto b = static_cast<UBYTE>(text[i]);
            auto want = static_cast<UBYTE>(UniPageFromUnicode(page, UniPageToUnicode(page, b)));
            check(static_cast<UBYTE>(back[i]) == want);
        }
        std::string marked = load("\xEF\xBB\xBF" + utf8, ENC_UTF8_BOM, cs, lost);
        check(lost == 0 && marked == back);
    }

    // Valid UTF-8 of characters the set holds survives 8-bit and back; the input itself, when it
    // is such a text, and a text made of the set's characters picked by the input.
    {
        auto survives = [&](const std::string &utf8) {
            ULONG lost = 0;
            std::string eight = load(utf8, ENC_UTF8, cs, lost);
            check(lost == 0);
            check(save(eight, cs) == utf8);
        };
        LONG kind = UniDetectEncoding(reinterpret_cast<const UBYTE *>(text.data()),
                                      reinterpret_cast<const UBYTE *>(text.data()) + text.size());
        if (kind == UNIENC_UTF8 || kind == UNIENC_ASCII) {
            ULONG lost = 0;
            std::string eight = load(text, ENC_UTF8, cs, lost);
            if (lost == 0)
                check(save(eight, cs) == text);
        }
        std::string made;
        for (char c : text) {
            ULONG cp = UniPageToUnicode(page, static_cast<UBYTE>(c));
            if (UniPageFromUnicode(page, cp) != static_cast<UBYTE>(c))
                continue; // ISO-8859-8's undefined 0xD7
            if (cp < 0x80)
                made += static_cast<char>(cp);
            else if (cp < 0x800)
                made += static_cast<char>(0xC0 | (cp >> 6)), made += static_cast<char>(0x80 | (cp & 0x3F));
            else
                made += static_cast<char>(0xE0 | (cp >> 12)),
                    made += static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                    made += static_cast<char>(0x80 | (cp & 0x3F));
        }
        survives(made);
    }
    return 0;
}

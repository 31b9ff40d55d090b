#include "core/encodings.h"

#include "core/quillax.h"
#include "locale/locale.h"
#include "uni/codepages.h"
#include "uni/uni.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

static_assert(ENC_NONE == UNIENC_NONE && ENC_UTF8_BOM == UNIENC_UTF8_BOM && ENC_UTF16LE == UNIENC_UTF16LE &&
              ENC_UTF16BE == UNIENC_UTF16BE && ENC_UTF32LE == UNIENC_UTF32LE &&
              ENC_UTF32BE == UNIENC_UTF32BE && ENC_UTF8 == UNIENC_UTF8 && ENC_ASCII_EXT == UNIENC_EIGHTBIT &&
              ENC_ASCII == UNIENC_ASCII);

namespace
{

constexpr MappingTable makeMappingTable(ULONG codeSet)
{
    MappingTable t{};
    const UWORD *upper = uni::upperHalf(codeSet);
    for (unsigned i = 0; i < 95; ++i)
        t.entries[i] = {static_cast<UWORD>(0xA1 + i), upper[i]};
    return t;
}

const UBYTE *bytes(CONST_STRPTR p)
{
    return reinterpret_cast<const UBYTE *>(p);
}
UBYTE *bytes(STRPTR p)
{
    return reinterpret_cast<UBYTE *>(p);
}

// A buffer of the codec size for n bytes; NULL for a size that does not fit. Not cleared: every
// result is NUL-terminated where it ends, and clearing would cost a pass over megabytes.
STRPTR allocResult(std::size_t n)
{
    if (n > static_cast<std::size_t>(std::numeric_limits<LONG>::max() - 32))
        return nullptr;
    return static_cast<STRPTR>(std::malloc(static_cast<std::size_t>(codecBufferSize(static_cast<LONG>(n)))));
}

// The 8-bit set a text given with this code set is in, ISO-8859-1 when there is none.
LONG pageSetOf(LONG codeSet)
{
    LONG cs = textCodeSet(codeSet);
    return GetMappingTable(cs) ? cs : 4;
}

enum class Mapping { ToUnicode, FromUnicode };

// The library's mapping hook over the set: it gives what the hooks over our tables give
// (both are built from the same code pages), and the library's converters recognise it and
// use their lookup tables instead of calling it.
Hook *pageHook(LONG codeSet, Mapping way)
{
    return UniPageHook(static_cast<ULONG>(pageSetOf(codeSet)), way == Mapping::ToUnicode);
}

void addLost(ULONG *lost, ULONG n)
{
    if (lost)
        *lost += n;
}

// 8-bit text to a new UTF-8 buffer. Sized by a guess that holds Western text (up to one
// byte in eight outside ASCII) and converted in one pass; only a text with more has the rest
// counted and the buffer grown, so the common case reads the text once.
bool eightBitToUTF8(CONST_STRPTR text, LONG length, Hook *hook, STRPTR *out, LONG *outBytes, ULONG *lost)
{
    constexpr std::size_t most = std::numeric_limits<LONG>::max() - 32;
    std::size_t guess = std::min<std::size_t>(std::size_t(length) + std::size_t(length) / 8 + 64, most);
    STRPTR dst = allocResult(guess);
    if (!dst)
        return false;
    const UBYTE *src = bytes(text);
    ULONG n = static_cast<ULONG>(length), used = 0, bad = 0;
    // One byte of each buffer stays for the NUL.
    ULONG room = static_cast<ULONG>(codecBufferSize(static_cast<LONG>(guess))) - 1;
    LONG r = Uni8BitToUTF8Part(src, n, bytes(dst), room, hook, &used, &bad);
    if (r >= 0 && used < n) {
        std::size_t total = std::size_t(r) + Uni8BitUTF8Bound(src + used, n - used, hook);
        STRPTR bigger = total > most ? nullptr
                                     : static_cast<STRPTR>(std::realloc(
                                           dst, std::size_t(codecBufferSize(static_cast<LONG>(total)))));
        if (!bigger) {
            std::free(dst);
            return false;
        }
        dst = bigger;
        room = static_cast<ULONG>(codecBufferSize(static_cast<LONG>(total))) - 1;
        ULONG rest = 0;
        LONG more = Uni8BitToUTF8Part(src + used, n - used, bytes(dst) + r, room - static_cast<ULONG>(r),
                                      hook, &rest, &bad);
        r = more < 0 || rest != n - used ? -1 : r + more;
    }
    if (r < 0) {
        std::free(dst);
        return false;
    }
    dst[r] = 0;
    addLost(lost, bad);
    *out = dst;
    *outBytes = r;
    return true;
}

} // namespace

const MappingTable MT_ISO_8859_1 = makeMappingTable(4), MT_ISO_8859_2 = makeMappingTable(5),
                   MT_ISO_8859_3 = makeMappingTable(6), MT_ISO_8859_4 = makeMappingTable(7),
                   MT_ISO_8859_5 = makeMappingTable(8), MT_ISO_8859_6 = makeMappingTable(9),
                   MT_ISO_8859_7 = makeMappingTable(10), MT_ISO_8859_8 = makeMappingTable(11),
                   MT_ISO_8859_9 = makeMappingTable(12), MT_ISO_8859_10 = makeMappingTable(13),
                   MT_ISO_8859_11 = makeMappingTable(2259), MT_ISO_8859_13 = makeMappingTable(109),
                   MT_ISO_8859_14 = makeMappingTable(110), MT_ISO_8859_15 = makeMappingTable(111),
                   MT_ISO_8859_16 = makeMappingTable(112), MT_Amiga_1251 = makeMappingTable(2104);

CONST_STRPTR ReplacementChar = "?";

const MappingTable *GetMappingTable(LONG codeSet)
{
    switch (codeSet) {
    case 3:
    case 4:
        return &MT_ISO_8859_1;
    case 5:
        return &MT_ISO_8859_2;
    case 6:
        return &MT_ISO_8859_3;
    case 7:
        return &MT_ISO_8859_4;
    case 8:
        return &MT_ISO_8859_5;
    case 9:
        return &MT_ISO_8859_6;
    case 10:
        return &MT_ISO_8859_7;
    case 11:
        return &MT_ISO_8859_8;
    case 12:
        return &MT_ISO_8859_9;
    case 13:
        return &MT_ISO_8859_10;
    case 109:
        return &MT_ISO_8859_13;
    case 110:
        return &MT_ISO_8859_14;
    case 111:
        return &MT_ISO_8859_15;
    case 112:
        return &MT_ISO_8859_16;
    case 2259:
        return &MT_ISO_8859_11;
    case 2104:
        return &MT_Amiga_1251;
    default:
        return nullptr;
    }
}

IPTR LatinToUTF8MapChar(Hook *hook, APTR, APTR value)
{
    auto *table = static_cast<const MappingTable *>(hook->h_Data);
    IPTR v = reinterpret_cast<IPTR>(value);
    if (table && v >= 0xA1 && v <= 0xFF)
        return table->entries[v - 0xA1].code;
    return v;
}

IPTR UTF8ToLatinMapChar(Hook *hook, APTR, APTR value)
{
    auto *table = static_cast<const MappingTable *>(hook->h_Data);
    IPTR v = reinterpret_cast<IPTR>(value);
    // A code point a standard's byte holds wins over an undefined byte that stands for itself.
    IPTR self = UNIMAP_NONE;
    for (const MappingEntry &e : table->entries) {
        if (e.code != v)
            continue;
        if (e.byte != e.code)
            return e.byte;
        if (self == UNIMAP_NONE)
            self = e.byte;
    }
    if (self != UNIMAP_NONE)
        return self;
    return v <= 0xA0 ? v : UNIMAP_NONE;
}

void InitLocalHook(Hook *hook, HookFunction function, const MappingTable *table)
{
    *hook = Hook{};
    hook->h_Entry = function;
    hook->h_Data = const_cast<MappingTable *>(table);
}

LONG defaultCodeSet()
{
    if (!LocaleBase)
        return 0;
    Locale *locale = OpenLocale(nullptr);
    if (!locale)
        return 0;
    LONG cs = static_cast<LONG>(locale->loc_CodeSet);
    CloseLocale(locale);
    return cs;
}

LONG textCodeSet(LONG codeSet)
{
    return GetMappingTable(codeSet) ? codeSet : defaultCodeSet();
}

EncodingKind checkUTF(CONST_STRPTR buffer, LONG length, LONG *codeSet)
{
    const UBYTE *first = bytes(buffer);
    const UBYTE *end = first + (buffer && length > 0 ? length : 0);
    if (!UniBase) {
        for (const UBYTE *p = first; p < end; ++p)
            if (*p & 0x80)
                return ENC_ASCII_EXT;
        return ENC_ASCII;
    }
    EncodingKind kind = UniDetectEncoding(first, end);
    LONG cs;
    switch (kind) {
    case ENC_UTF8_BOM:
        cs = 106;
        break;
    case ENC_UTF16LE:
        cs = 1014;
        break;
    case ENC_UTF16BE:
        cs = 1013;
        break;
    case ENC_UTF32LE:
        cs = 1019;
        break;
    case ENC_UTF32BE:
        cs = 1018;
        break;
    case ENC_ASCII_EXT:
    case ENC_ASCII:
        return kind;
    default:
        cs = defaultCodeSet();
        break;
    }
    if (codeSet)
        *codeSet = cs;
    return kind;
}

LONG UniAccuUTF8StrLen(CONST_STRPTR buffer, LONG length, EncodingKind kind, const MappingTable *table)
{
    if (!buffer || length <= 0)
        return 0;
    const UBYTE *p = bytes(buffer);
    std::size_t n = static_cast<std::size_t>(length);
    std::size_t total = 0;
    switch (kind) {
    case ENC_NONE:
    case ENC_ASCII_EXT:
    case ENC_ASCII: {
        Hook hook;
        InitLocalHook(&hook, LatinToUTF8MapChar, table);
        total = Uni8BitUTF8Length(p, static_cast<ULONG>(n), table ? &hook : nullptr);
        break;
    }
    case ENC_UTF16LE:
    case ENC_UTF16BE:
        // As the library counts a unit, written out so the loop vectorises.
        for (std::size_t i = 0; i + 2 <= n; i += 2) {
            UWORD u;
            std::memcpy(&u, p + i, 2);
            total += 1u + (u >= 0x80) + (u >= 0x800 && (u < 0xD800 || u > 0xDFFF));
        }
        total += n % 2;
        break;
    case ENC_UTF32LE:
    case ENC_UTF32BE:
        for (std::size_t i = 0; i + 4 <= n; i += 4) {
            ULONG u;
            std::memcpy(&u, p + i, 4);
            bool valid = u <= 0x10FFFF && (u < 0xD800 || u > 0xDFFF);
            total += 1u + valid * ((u >= 0x80) + (u >= 0x800) + (u >= 0x10000));
        }
        total += n % 4 != 0;
        break;
    default:
        return 0;
    }
    return total > static_cast<std::size_t>(std::numeric_limits<LONG>::max()) ? -1 : static_cast<LONG>(total);
}

BOOL UniConvertToUTF8(STRPTR buffer, LONG length, LONG codeSet, EncodingKind kind, STRPTR *out,
                      LONG *outBytes, LONG *outChars, ULONG *lost)
{
    *out = nullptr;
    *outBytes = 0;
    *outChars = 0;
    if (length < 0 || (!buffer && length > 0))
        return FALSE;
    if (kind == ENC_UTF8 && codeSet != 0)
        kind = ENC_ASCII_EXT;
    ULONG mark = std::min<ULONG>(UniMarkLength(kind), static_cast<ULONG>(length));
    UBYTE *b = bytes(buffer);

    if (kind == ENC_UTF8_BOM || kind == ENC_UTF8) {
        std::memmove(b, b + mark, length - mark);
        length -= static_cast<LONG>(mark);
        b[length] = 0;
        *outBytes = length;
        *outChars = static_cast<LONG>(UniUTF8Chars(b, static_cast<ULONG>(length)));
        return TRUE;
    }

    if (kind >= ENC_UTF16LE && kind <= ENC_UTF32BE) {
        UBYTE *units = b + mark;
        ULONG n = static_cast<ULONG>(length) - mark;
        UniToHostOrder(units, units + n, kind);
        bool sixteen = kind == ENC_UTF16LE || kind == ENC_UTF16BE;
        ULONG unit = sixteen ? 2 : 4;
        bool partial = n % unit != 0;
        ULONG bad = 0;
        LONG r;
        STRPTR dst;
        if (sixteen) {
            LONG size =
                UniAccuUTF8StrLen(reinterpret_cast<STRPTR>(units), static_cast<LONG>(n), kind, nullptr);
            dst = size < 0 ? nullptr : allocResult(static_cast<std::size_t>(size));
            if (!dst)
                return FALSE;
            r = UniUTF16ToUTF8(units, n / 2, bytes(dst), static_cast<ULONG>(codecBufferSize(size)), &bad);
        } else {
            // Converted over itself: the UTF-8 form of a unit is never longer than the unit.
            dst = buffer;
            r = UniUTF32ToUTF8(units, n / 4, b, n, &bad);
        }
        if (r < 0) {
            if (dst != buffer)
                std::free(dst);
            return FALSE;
        }
        if (partial) {
            // The cut-off last unit is a lost character; there is room for it, as the unit's
            // bytes (or the accumulated size) were counted.
            dst[r++] = static_cast<char>(UNI_REPLACEMENT);
            ++bad;
        }
        dst[r] = 0;
        addLost(lost, bad);
        *out = dst == buffer ? nullptr : dst;
        *outBytes = r;
        *outChars = static_cast<LONG>(UniUTF8Chars(bytes(dst), static_cast<ULONG>(r)));
        return TRUE;
    }

    // 8-bit text (kinds 0, 7 and 8).
    if (!eightBitToUTF8(buffer, length, pageHook(codeSet, Mapping::ToUnicode), out, outBytes, lost))
        return FALSE;
    *outChars = length;
    return TRUE;
}

BOOL UniFromUTF8ToSces(CONST_STRPTR text, LONG bytesLength, LONG chars, STRPTR *out, LONG *outLength,
                       LONG codeSet, ULONG *lost)
{
    *out = nullptr;
    *outLength = 0;
    if (bytesLength < 0 || chars < 0 || (!text && bytesLength > 0))
        return FALSE;
    STRPTR dst = allocResult(static_cast<std::size_t>(chars));
    if (!dst)
        return FALSE;
    ULONG bad = 0;
    LONG r = UniUTF8To8Bit(bytes(text), static_cast<ULONG>(bytesLength), bytes(dst),
                           static_cast<ULONG>(chars) + 1, pageHook(codeSet, Mapping::FromUnicode), &bad);
    if (r < 0 || r >= codecBufferSize(chars)) {
        std::free(dst);
        return FALSE;
    }
    dst[r] = 0;
    addLost(lost, bad);
    *out = dst;
    *outLength = r;
    return TRUE;
}

namespace
{

// UTF-16 or UTF-32 with its mark straight to the code set: one byte per character, so the
// result needs no counting, and no UTF-8 stands between.
STRPTR unitsToText(STRPTR buffer, LONG length, EncodingKind kind, LONG codeSet, LONG *outLength, ULONG *lost)
{
    ULONG mark = std::min<ULONG>(UniMarkLength(kind), static_cast<ULONG>(length));
    UBYTE *units = bytes(buffer) + mark;
    ULONG n = static_cast<ULONG>(length) - mark;
    UniToHostOrder(units, units + n, kind);
    bool sixteen = kind == ENC_UTF16LE || kind == ENC_UTF16BE;
    ULONG count = sixteen ? n / 2 : n / 4;
    bool partial = n != count * (sixteen ? 2 : 4);
    STRPTR dst = allocResult(count + 1);
    if (!dst)
        return nullptr;
    Hook *hook = pageHook(codeSet, Mapping::FromUnicode);
    ULONG bad = 0;
    LONG r = sixteen ? UniUTF16To8Bit(units, count, bytes(dst), count, hook, &bad)
                     : UniUTF32To8Bit(units, count, bytes(dst), count, hook, &bad);
    if (r < 0) {
        std::free(dst);
        return nullptr;
    }
    if (partial) {
        // The cut-off last unit is a lost character.
        dst[r++] = static_cast<char>(UNI_REPLACEMENT);
        ++bad;
    }
    dst[r] = 0;
    addLost(lost, bad);
    if (outLength)
        *outLength = r;
    return dst;
}

} // namespace

STRPTR convertUTFbuf(STRPTR buffer, LONG length, EncodingKind kind, LONG codeSet, LONG *outLength,
                     ULONG *lost)
{
    if (outLength)
        *outLength = 0;
    if (length < 0 || (!buffer && length > 0))
        return nullptr;
    LONG cs = textCodeSet(codeSet);
    CONST_STRPTR utf8;
    LONG bytesLength, chars;
    STRPTR made = nullptr;
    if (kind == ENC_UTF8_BOM || kind == ENC_UTF8) {
        // No character makes more than one byte, so the text is converted over itself: no
        // second buffer for a large document, and no counting pass.
        // Piece by piece through a small buffer, each piece ending before a character starts,
        // so the text written never overtakes the text still to read.
        const ULONG mark = std::min<ULONG>(UniMarkLength(kind), static_cast<ULONG>(length));
        constexpr std::size_t kPiece = 1 << 16;
        constexpr std::size_t kOverItselfLag = 64;
        std::vector<UBYTE> piece(kPiece + 1);
        const UBYTE *src = bytes(buffer) + mark;
        std::size_t left = static_cast<std::size_t>(length) - mark;
        UBYTE *dst = bytes(buffer);
        Hook *hook = pageHook(cs, Mapping::FromUnicode);
        ULONG bad = 0;
        while (left) {
            // Once the text has shrunk by more than the converter's widest store, what it writes
            // stays behind what it reads: the rest goes straight over itself in one step.
            const auto shrunk = static_cast<std::size_t>(src - dst);
            if (shrunk >= kOverItselfLag) {
                const LONG r = UniUTF8To8Bit(src, static_cast<ULONG>(left), dst,
                                             static_cast<ULONG>(left + shrunk), hook, &bad);
                if (r < 0)
                    return nullptr;
                dst += r;
                break;
            }
            std::size_t n = std::min(left, kPiece);
            if (n < left) {
                // End the piece where the decoder starts a step: at the last byte that is no
                // continuation among the four a character reaching the limit could start at.
                // When all four are continuations, none belongs to such a character, so each
                // is a stray byte of its own and the limit is already between two steps.
                for (std::size_t k = n; k + 3 >= n; --k)
                    if ((src[k] & 0xC0) != 0x80) {
                        n = k;
                        break;
                    }
            }
            const LONG r = UniUTF8To8Bit(src, static_cast<ULONG>(n), piece.data(), kPiece + 1, hook, &bad);
            if (r < 0)
                return nullptr;
            std::memcpy(dst, piece.data(), static_cast<std::size_t>(r));
            dst += r;
            src += n;
            left -= n;
        }
        const auto r = static_cast<LONG>(dst - bytes(buffer));
        buffer[r] = 0;
        addLost(lost, bad);
        if (outLength)
            *outLength = r;
        return buffer;
    } else if (kind >= ENC_UTF16LE && kind <= ENC_UTF32BE) {
        return unitsToText(buffer, length, kind, cs, outLength, lost);
    } else {
        if (!UniConvertToUTF8(buffer, length, cs, kind, &made, &bytesLength, &chars, lost))
            return nullptr;
        utf8 = made ? made : buffer;
    }
    STRPTR text;
    LONG textLength;
    BOOL ok = UniFromUTF8ToSces(utf8, bytesLength, chars, &text, &textLength, cs, lost);
    std::free(made);
    if (!ok)
        return nullptr;
    if (outLength)
        *outLength = textLength;
    return text;
}

STRPTR convertbufToUTF(STRPTR buffer, LONG length, LONG codeSet, LONG *outLength)
{
    if (outLength)
        *outLength = 0;
    if (length < 0 || (!buffer && length > 0))
        return nullptr;
    STRPTR utf8;
    LONG bytesLength;
    if (!eightBitToUTF8(buffer, length, pageHook(codeSet, Mapping::ToUnicode), &utf8, &bytesLength, nullptr))
        return nullptr;
    if (bytesLength == length) {
        // 7-bit text is its own UTF-8 form (every upper byte of a page takes two bytes or
        // more): the caller gets its buffer back, as for a text that needs nothing.
        std::free(utf8);
        if (outLength)
            *outLength = length;
        return buffer;
    }
    if (outLength)
        *outLength = bytesLength;
    return utf8;
}

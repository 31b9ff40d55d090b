#include "uni/uni.h"
#include "uni/codepages.h"

#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace
{

constexpr ULONG kBad = 0xFFFFFFFF; // a malformed or unrepresentable character

// Mask of the bytes with their high bit set among the 16 at p (bit i for byte i).
inline unsigned highBits16(const UBYTE *p)
{
#if defined(__SSE2__)
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p))));
#else
    std::uint64_t a, b;
    std::memcpy(&a, p, 8);
    std::memcpy(&b, p + 8, 8);
    constexpr std::uint64_t hi = 0x8080808080808080ULL;
    if (((a | b) & hi) == 0)
        return 0;
    unsigned m = 0;
    for (int i = 0; i < 16; ++i)
        m |= static_cast<unsigned>(p[i] >> 7) << i;
    return m;
#endif
}

// Like highBits16, but also marks NUL bytes.
inline unsigned highOrNul16(const UBYTE *p)
{
#if defined(__SSE2__)
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    __m128i z = _mm_cmpeq_epi8(v, _mm_setzero_si128());
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(v, z)));
#else
    unsigned m = 0;
    for (int i = 0; i < 16; ++i)
        m |= static_cast<unsigned>(p[i] >= 0x80 || p[i] == 0) << i;
    return m;
#endif
}

inline void copy16(UBYTE *dst, const UBYTE *src)
{
    std::memcpy(dst, src, 16);
}

// Mask of the high bytes among the 32 at p, which are copied to dst meanwhile (dst has room).
inline std::uint32_t copyHighBits32(UBYTE *dst, const UBYTE *p)
{
#if defined(__SSE2__)
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), a);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 16), b);
    return static_cast<std::uint32_t>(_mm_movemask_epi8(a)) |
           (static_cast<std::uint32_t>(_mm_movemask_epi8(b)) << 16);
#else
    std::memcpy(dst, p, 32);
    return highBits16(p) | (static_cast<std::uint32_t>(highBits16(p + 16)) << 16);
#endif
}

// One UTF-8 sequence at s (s < e, *s >= 0x80), strictly: the bytes it takes, and in cp the
// code point or kBad. A malformed sequence takes its longest valid beginning, at least a byte.
inline ULONG decodeOne(const UBYTE *s, const UBYTE *e, ULONG &cp)
{
    UBYTE c = s[0];
    std::size_t avail = static_cast<std::size_t>(e - s);
    if (c >= 0xC2 && c <= 0xDF) {
        if (avail >= 2 && (s[1] & 0xC0) == 0x80) {
            cp = (static_cast<ULONG>(c & 0x1F) << 6) | (s[1] & 0x3F);
            return 2;
        }
        cp = kBad;
        return 1;
    }
    UBYTE lo = 0x80, hi = 0xBF;
    ULONG n;
    ULONG v;
    if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        v = c & 0x0F;
        if (c == 0xE0)
            lo = 0xA0; // overlong
        else if (c == 0xED)
            hi = 0x9F; // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        v = c & 0x07;
        if (c == 0xF0)
            lo = 0x90; // overlong
        else if (c == 0xF4)
            hi = 0x8F; // above U+10FFFF
    } else {
        cp = kBad;
        return 1;
    }
    if (avail < 2 || s[1] < lo || s[1] > hi) {
        cp = kBad;
        return 1;
    }
    v = (v << 6) | (s[1] & 0x3F);
    for (ULONG i = 2; i < n; ++i) {
        if (i >= avail || (s[i] & 0xC0) != 0x80) {
            cp = kBad;
            return i;
        }
        v = (v << 6) | (s[i] & 0x3F);
    }
    cp = v;
    return n;
}

inline bool validCodePoint(ULONG cp)
{
    return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
}

// The UTF-8 bytes of a valid code point, packed first byte lowest; returns their number.
inline ULONG encodeOne(ULONG cp, std::uint32_t &packed)
{
    if (cp < 0x80) {
        packed = cp;
        return 1;
    }
    if (cp < 0x800) {
        packed = (0xC0 | (cp >> 6)) | ((0x80 | (cp & 0x3F)) << 8);
        return 2;
    }
    if (cp < 0x10000) {
        packed = (0xE0 | (cp >> 12)) | ((0x80 | ((cp >> 6) & 0x3F)) << 8) | ((0x80 | (cp & 0x3F)) << 16);
        return 3;
    }
    packed = (0xF0 | (cp >> 18)) | ((0x80 | ((cp >> 12) & 0x3F)) << 8) | ((0x80 | ((cp >> 6) & 0x3F)) << 16) |
             ((0x80u | (cp & 0x3F)) << 24);
    return 4;
}

// Writes the packed bytes of one character when they fit; false when they do not.
inline bool put(UBYTE *&d, UBYTE *dEnd, std::uint32_t packed, ULONG n)
{
    if (static_cast<std::size_t>(dEnd - d) >= 4) {
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(d, &packed, 4);
        } else {
            for (ULONG i = 0; i < 4; ++i)
                d[i] = static_cast<UBYTE>(packed >> (8 * i));
        }
        d += n;
        return true;
    }
    if (static_cast<std::size_t>(dEnd - d) < n)
        return false;
    for (ULONG i = 0; i < n; ++i)
        *d++ = static_cast<UBYTE>(packed >> (8 * i));
    return true;
}

// The UTF-8 form of every byte of an 8-bit text under one mapping. All 256 entries, so the
// converters can look a byte up before they know it is an upper one.
struct ByteUTF8 {
    std::uint32_t packed[256];
    UBYTE length[256];
    UBYTE lost[256];
    UBYTE longest = 1; // of the upper bytes' forms

    ByteUTF8()
    {
        for (unsigned b = 0; b < 0x80; ++b)
            set(b, b);
    }
    void set(unsigned b, ULONG cp)
    {
        lost[b] = !validCodePoint(cp);
        length[b] = static_cast<UBYTE>(encodeOne(lost[b] ? UNI_REPLACEMENT : cp, packed[b]));
        if (b >= 0x80 && length[b] > longest)
            longest = length[b];
    }
};

// The byte of each code point below U+0800, for the two-byte UTF-8 sequences: the low eight
// bits hold the byte, bit 8 marks a code point the page lacks (whose byte is then the '?').
using TwoByteMap = std::array<UWORD, 0x800>;
inline constexpr UWORD kTwoLost = 0x100 | UNI_REPLACEMENT;

} // namespace

struct UniCodePage {
    ULONG codeSet = 0;
    UWORD toUnicode[256] = {};
    ByteUTF8 utf8{};
    TwoByteMap two{};
    // Reverse lookup for the Basic Multilingual Plane: blockOf[cp >> 8] selects a block of 256
    // entries (block 0 holds none), each the byte of a code point or 0xFFFF.
    UBYTE blockOf[256] = {};
    std::vector<std::array<UWORD, 256>> blocks;
    Hook hooks[2]{};

    inline ULONG fromUnicode(ULONG cp) const
    {
        if (cp > 0xFFFF)
            return UNIMAP_NONE;
        UWORD b = blocks[blockOf[cp >> 8]][cp & 0xFF];
        return b == 0xFFFF ? UNIMAP_NONE : b;
    }
};

namespace
{

IPTR pageToUnicodeEntry(Hook *hook, APTR, APTR message)
{
    auto *page = static_cast<const UniCodePage *>(hook->h_Data);
    IPTR v = reinterpret_cast<IPTR>(message);
    return v <= 0xFF ? page->toUnicode[v] : v;
}

IPTR pageFromUnicodeEntry(Hook *hook, APTR, APTR message)
{
    auto *page = static_cast<const UniCodePage *>(hook->h_Data);
    IPTR v = reinterpret_cast<IPTR>(message);
    return v <= 0x10FFFF ? page->fromUnicode(static_cast<ULONG>(v)) : UNIMAP_NONE;
}

std::unique_ptr<UniCodePage> makePage(ULONG codeSet, const UWORD *upper)
{
    auto p = std::make_unique<UniCodePage>();
    p->codeSet = codeSet;
    for (unsigned b = 0; b < 256; ++b)
        p->toUnicode[b] = static_cast<UWORD>(b <= 0xA0 ? b : upper[b - 0xA1]);
    for (unsigned b = 0x80; b < 256; ++b)
        p->utf8.set(b, p->toUnicode[b]);
    std::array<UWORD, 256> none;
    none.fill(0xFFFF);
    p->blocks.push_back(none);
    // Bytes are entered in order, and a code point keeps the first byte that holds it: a byte the
    // standard leaves undefined comes after the standard's own byte for the same code point.
    for (unsigned pass = 0; pass < 2; ++pass) {
        for (unsigned b = 0; b < 256; ++b) {
            UWORD cp = p->toUnicode[b];
            bool selfMapped = b > 0xA0 && cp == b;
            if ((pass == 0) == selfMapped)
                continue;
            UBYTE &blk = p->blockOf[cp >> 8];
            if (blk == 0) {
                blk = static_cast<UBYTE>(p->blocks.size());
                p->blocks.push_back(none);
            }
            UWORD &slot = p->blocks[blk][cp & 0xFF];
            if (slot == 0xFFFF)
                slot = static_cast<UWORD>(b);
        }
    }
    for (ULONG cp = 0; cp < 0x800; ++cp) {
        ULONG b = p->fromUnicode(cp);
        p->two[cp] = b == UNIMAP_NONE ? kTwoLost : static_cast<UWORD>(b);
    }
    p->hooks[0].h_Entry = pageToUnicodeEntry;
    p->hooks[0].h_Data = p.get();
    p->hooks[1].h_Entry = pageFromUnicodeEntry;
    p->hooks[1].h_Data = p.get();
    return p;
}

struct Pages {
    std::vector<std::unique_ptr<UniCodePage>> list;
    Pages()
    {
        for (ULONG cs : uni::pageCodeSets)
            list.push_back(makePage(cs, uni::upperHalf(cs)));
    }
};

const Pages &pages()
{
    static const Pages p;
    return p;
}

const ByteUTF8 &latin1UTF8()
{
    static const ByteUTF8 u = [] {
        ByteUTF8 t;
        for (unsigned b = 0x80; b < 256; ++b)
            t.set(b, b);
        return t;
    }();
    return u;
}

const TwoByteMap &latin1Two()
{
    static const TwoByteMap t = [] {
        TwoByteMap m;
        for (unsigned cp = 0; cp < 0x800; ++cp)
            m[cp] = cp <= 0xFF ? static_cast<UWORD>(cp) : kTwoLost;
        return m;
    }();
    return t;
}

const UniCodePage *pageOfHook(const Hook *map, HookFunction entry)
{
    return map && map->h_Entry == entry ? static_cast<const UniCodePage *>(map->h_Data) : nullptr;
}

// ---- UTF-8 to 8-bit: the mappings of a code point of 0x80 and above to a byte (or above 0xFF).

struct Latin1Map {
    ULONG operator()(ULONG cp) const { return cp <= 0xFF ? cp : UNIMAP_NONE; }
    const TwoByteMap *two() const { return &latin1Two(); }
};

struct PageMap {
    const UniCodePage *page;
    ULONG operator()(ULONG cp) const { return page->fromUnicode(cp); }
    const TwoByteMap *two() const { return &page->two; }
};

// A foreign hook, remembered per conversion: a hook answers the same for the same value.
struct HookMap {
    Hook *hook;
    UWORD low[0x800];
    struct Slot {
        ULONG cp = kBad;
        UWORD result = 0;
    } high[256];

    explicit HookMap(Hook *h) : hook(h) { std::memset(low, 0xFF, sizeof low); }
    UWORD ask(ULONG cp)
    {
        IPTR r = CallHookPkt(hook, nullptr, reinterpret_cast<APTR>(static_cast<IPTR>(cp)));
        return r <= 0xFF ? static_cast<UWORD>(r) : UWORD(0x100);
    }
    ULONG operator()(ULONG cp)
    {
        if (cp < 0x800) {
            if (low[cp] == 0xFFFF)
                low[cp] = ask(cp);
            return low[cp];
        }
        Slot &s = high[(cp ^ (cp >> 8)) & 0xFF];
        if (s.cp != cp) {
            s.cp = cp;
            s.result = ask(cp);
        }
        return s.result;
    }
    // Asked lazily, so the table-driven paths are not for it.
    const TwoByteMap *two() const { return nullptr; }
};

// One character of 0x80 and above at s (s < e) to its byte, '?' when lost.
template <class Map> inline UBYTE mapOne(const UBYTE *&s, const UBYTE *e, Map &map, ULONG &lost)
{
    ULONG cp;
    s += decodeOne(s, e, cp);
    ULONG b = cp == kBad ? UNIMAP_NONE : map(cp);
    if (b > 0xFF) {
        b = UNI_REPLACEMENT;
        ++lost;
    }
    return static_cast<UBYTE>(b);
}

// AVX-512 with byte permutes and compression (VBMI, VBMI2), asked of the processor once.
#if defined(__x86_64__) && defined(__GNUC__)
#define UNI_WIDE 1
#define UNI_WIDE_TARGET                                                                                      \
    __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt")))
bool wideSupported()
{
    static const bool yes = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
                            __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi2") &&
                            __builtin_cpu_supports("popcnt");
    return yes;
}
std::atomic<bool> wideWanted{true};
bool wideVectors()
{
    return wideWanted.load(std::memory_order_relaxed) && wideSupported();
}

// UTF-8 to 8-bit text 64 source bytes at a time, without a branch on where the characters
// outside ASCII are: a window whose only such characters are two-byte ones (U+0080 to U+07FF)
// and the euro sign has their bytes looked up in registers, each put where its character starts
// and the rest of the character squeezed out, and stored at once. A character may run past the
// window's end (its bytes there are skipped by the next window). The leads C2 and C3 (U+0080 to
// U+00FF) are looked up in every window, and one other pair of leads (C4/C5 for oe and the
// carons, CE/CF for Greek, ...): the pair last met, from its 128 bytes of the map. A window with
// anything else (another wider character, a malformed one) has its first character outside
// ASCII converted alone, and the next window starts after it. Stops with fewer than 128 bytes
// left on either side.
//
// Comparisons into mask registers, and moves out of them, are what such a loop spends its time
// on: the tests are worked out on the bytes themselves, and only five masks are made. A branch
// for plain ASCII windows would pay off in the cache but not on a large text in memory, where
// each mispredicted one drops the loads already under way.
template <class Map>
UNI_WIDE_TARGET void utf8To8BitWide(const UBYTE *&sp, const UBYTE *e, UBYTE *&dp, UBYTE *dEnd,
                                    const TwoByteMap &two, Map &map, ULONG &lost)
{
    const UBYTE *s = sp;
    UBYTE *d = dp;
    std::uint64_t bad = 0;
    // The bytes of U+0000 to U+07FF, 128 to a pair of leads, filled as a window needs a pair. A
    // code point the page lacks gives the '?', which no two-byte character maps to otherwise:
    // so a '?' where a character starts is one lost.
    alignas(64) UBYTE bytes[0x800];
    std::uint32_t filled = 0;
    auto fill = [&](unsigned pair) {
        for (unsigned i = 0; i < 128; ++i)
            bytes[pair * 128 + i] = static_cast<UBYTE>(two[pair * 128 + i]);
        filled |= 1u << pair;
    };
    fill(1);
    // Bit 7 set for the two-byte leads C2 to DF, by a byte's top seven bits.
    alignas(64) UBYTE leadOf[128];
    for (unsigned i = 0; i < 128; ++i)
        leadOf[i] = i * 2 >= 0xC2 && i * 2 <= 0xDE ? 0x80 : 0;
    const __m512i leadLo = _mm512_load_si512(leadOf), leadHi = _mm512_load_si512(leadOf + 64);
    const __m512i bytesLo = _mm512_load_si512(bytes + 128), bytesHi = _mm512_load_si512(bytes + 192);
    const __m512i firstLead = _mm512_set1_epi8(static_cast<char>(0xC2));
    __m512i secondLo = bytesLo, secondHi = bytesHi, secondLead = firstLead;
    const ULONG euroOf = map(0x20AC);
    const __m512i euroByte = _mm512_set1_epi8(static_cast<char>(euroOf > 0xFF ? UNI_REPLACEMENT : euroOf));
    const __m512i question = _mm512_set1_epi8(UNI_REPLACEMENT);
    // Continuation bytes at the start of the window whose character the window before took.
    std::uint64_t carried = 0;
    while (e - s >= 128 && dEnd - d >= 128) {
        // The loop is too long for the processor to run far enough ahead by itself on a text
        // that is not in the cache. (A hint: never a fault, also past the end.)
        _mm_prefetch(reinterpret_cast<const char *>(s) + 4096, _MM_HINT_T0);
        const __m512i v = _mm512_loadu_si512(s), next = _mm512_loadu_si512(s + 1);
        const std::uint64_t high = _cvtmask64_u64(_mm512_movepi8_mask(v));
        // A lead followed by a continuation (bit 7 set, bit 6 clear).
        const __m512i leadBit = _mm512_permutex2var_epi8(leadLo, _mm512_srli_epi16(v, 1), leadHi);
        const __mmask64 twoLeadMask =
            _mm512_movepi8_mask(_mm512_ternarylogic_epi32(leadBit, next, _mm512_slli_epi16(next, 1), 0x40));
        // E2 82 AC.
        const __m512i notEuro = _mm512_ternarylogic_epi32(
            _mm512_xor_si512(v, _mm512_set1_epi8(static_cast<char>(0xE2))),
            _mm512_xor_si512(next, _mm512_set1_epi8(static_cast<char>(0x82))),
            _mm512_xor_si512(_mm512_loadu_si512(s + 2), _mm512_set1_epi8(static_cast<char>(0xAC))), 0xFE);
        const __mmask64 euroMask = _mm512_testn_epi8_mask(notEuro, notEuro);
        const std::uint64_t twoLead = _cvtmask64_u64(twoLeadMask), euro = _cvtmask64_u64(euroMask);
        // Each character's byte goes where it starts; the rest of it is squeezed out.
        const std::uint64_t starts = twoLead | euro;
        const std::uint64_t squeezed = carried | (starts << 1) | (euro << 2);
        // Every byte belongs to one of these characters up to the first that does not, which so
        // starts a character of its own.
        const std::uint64_t trouble = high & ~(starts | squeezed);
        // Each lead's index within its pair of leads: its bit 0, its continuation's low six.
        const __m512i index =
            _mm512_ternarylogic_epi32(_mm512_slli_epi16(v, 6), next, _mm512_set1_epi8(0x40), 0xE4);
        // C2 and C3, and the pair the text used last besides them.
        const __m512i pairOf = _mm512_and_si512(v, _mm512_set1_epi8(static_cast<char>(0xFE)));
        __m512i mapped = _mm512_mask_blend_epi8(_mm512_cmpeq_epi8_mask(pairOf, secondLead),
                                                _mm512_permutex2var_epi8(bytesLo, index, bytesHi),
                                                _mm512_permutex2var_epi8(secondLo, index, secondHi));
        // Any other pair the window holds, each from its own part of the map; the last becomes
        // the second pair.
        const __m512i otherPair =
            _mm512_min_epu8(_mm512_xor_si512(pairOf, firstLead), _mm512_xor_si512(pairOf, secondLead));
        const __mmask64 othersMask = _mm512_mask_test_epi8_mask(twoLeadMask, otherPair, otherPair);
        if (!_kortestz_mask64_u8(othersMask, othersMask)) {
            std::uint64_t others = _cvtmask64_u64(othersMask);
            while (others) {
                const UBYTE pairLead = s[_tzcnt_u64(others)] & 0xFE;
                const unsigned pair = (pairLead & 0x1Fu) >> 1;
                if (!(filled & (1u << pair)))
                    fill(pair);
                secondLead = _mm512_set1_epi8(static_cast<char>(pairLead));
                secondLo = _mm512_load_si512(bytes + pair * 128);
                secondHi = _mm512_load_si512(bytes + pair * 128 + 64);
                const __mmask64 these = _mm512_mask_cmpeq_epi8_mask(twoLeadMask, pairOf, secondLead);
                mapped = _mm512_mask_blend_epi8(these, mapped,
                                                _mm512_permutex2var_epi8(secondLo, index, secondHi));
                others &= ~_cvtmask64_u64(these);
            }
        }
        mapped = _mm512_mask_blend_epi8(euroMask, _mm512_mask_blend_epi8(twoLeadMask, v, mapped), euroByte);
        if (!trouble) {
            bad += static_cast<std::uint64_t>(_mm_popcnt_u64(
                _mm512_mask_cmpeq_epi8_mask(_kor_mask64(twoLeadMask, euroMask), mapped, question)));
            // Every continuation byte here is squeezed out, and only those.
            _mm512_storeu_si512(
                d, _mm512_maskz_compress_epi8(
                       _mm512_cmpge_epi8_mask(v, _mm512_set1_epi8(static_cast<char>(0xC0))), mapped));
            d += 64 - _mm_popcnt_u64(squeezed);
            // The bytes of a character that runs past the end, for the next window to skip.
            carried = (starts >> 63) | (euro >> 62);
            s += 64;
            continue;
        }
        const std::uint64_t keep = _bzhi_u64(~std::uint64_t(0), static_cast<unsigned>(_tzcnt_u64(trouble)));
        bad += static_cast<std::uint64_t>(
            _mm_popcnt_u64(_mm512_cmpeq_epi8_mask(mapped, question) & starts & keep));
        _mm512_storeu_si512(d, _mm512_maskz_compress_epi8(~squeezed & keep, mapped));
        d += _mm_popcnt_u64(~squeezed & keep);
        // That character alone, and on from right after it.
        s += _tzcnt_u64(trouble);
        carried = 0;
        *d++ = mapOne(s, e, map, lost);
    }
    s += _mm_popcnt_u64(carried);
    sp = s;
    dp = d;
    lost += static_cast<ULONG>(bad);
}
#endif

template <class Map>
LONG utf8To8Bit(const UBYTE *src, ULONG length, UBYTE *dst, ULONG dstSize, Map &map, ULONG &lost)
{
    const UBYTE *s = src, *e = src + length;
    UBYTE *d = dst, *dEnd = dst + dstSize;
    const TwoByteMap *two = map.two();
#if defined(UNI_WIDE)
    if (two && wideVectors())
        utf8To8BitWide(s, e, d, dEnd, *two, map, lost);
#endif
    for (;;) {
        while (e - s > 32 && dEnd - d >= 32) {
            std::uint32_t m = copyHighBits32(d, s);
            if (m == 0) {
                s += 32;
                d += 32;
                continue;
            }
            unsigned n = static_cast<unsigned>(std::countr_zero(m));
            s += n;
            d += n;
            // Two-byte sequences, most of what is not ASCII in Western text, by table.
            UBYTE c0 = s[0], c1 = s[1];
            if (two && static_cast<UBYTE>(c0 - 0xC2) < 30 && (c1 & 0xC0) == 0x80) {
                UWORD w = (*two)[((c0 & 0x1Fu) << 6) | (c1 & 0x3Fu)];
                *d++ = static_cast<UBYTE>(w);
                lost += w >> 8;
                s += 2;
            } else {
                *d++ = mapOne(s, e, map, lost);
            }
        }
        if (s == e)
            break;
        if (d == dEnd)
            return -1;
        if (*s < 0x80)
            *d++ = *s++;
        else
            *d++ = mapOne(s, e, map, lost);
    }
    return static_cast<LONG>(d - dst);
}

} // namespace

LONG UniDetectEncoding(const UBYTE *first, const UBYTE *end)
{
    if (!first || end <= first)
        return UNIENC_ASCII;
    std::size_t n = static_cast<std::size_t>(end - first);
    const UBYTE *p = first;
    if (n >= 4 && p[0] == 0xFF && p[1] == 0xFE && p[2] == 0 && p[3] == 0)
        return UNIENC_UTF32LE;
    if (n >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 0xFE && p[3] == 0xFF)
        return UNIENC_UTF32BE;
    if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        return UNIENC_UTF8_BOM;
    if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE)
        return UNIENC_UTF16LE;
    if (n >= 2 && p[0] == 0xFE && p[1] == 0xFF)
        return UNIENC_UTF16BE;

    bool multi = false;
    const UBYTE *s = first;
    while (s < end) {
        if (end - s >= 16) {
            unsigned m = highOrNul16(s);
            if (m == 0) {
                s += 16;
                continue;
            }
            s += std::countr_zero(m);
        }
        UBYTE c = *s;
        if (c == 0)
            return UNIENC_NONE;
        if (c < 0x80) {
            ++s;
            continue;
        }
        ULONG cp;
        s += decodeOne(s, end, cp);
        if (cp == kBad)
            return std::memchr(s, 0, static_cast<std::size_t>(end - s)) ? UNIENC_NONE : UNIENC_EIGHTBIT;
        multi = true;
    }
    return multi ? UNIENC_UTF8 : UNIENC_ASCII;
}

ULONG UniMarkLength(LONG kind)
{
    switch (kind) {
    case UNIENC_UTF8_BOM:
        return 3;
    case UNIENC_UTF16LE:
    case UNIENC_UTF16BE:
        return 2;
    case UNIENC_UTF32LE:
    case UNIENC_UTF32BE:
        return 4;
    default:
        return 0;
    }
}

void UniToHostOrder(UBYTE *first, UBYTE *end, LONG kind)
{
    if (!first || end <= first)
        return;
    bool big = kind == UNIENC_UTF16BE || kind == UNIENC_UTF32BE;
    bool little = kind == UNIENC_UTF16LE || kind == UNIENC_UTF32LE;
    if (!big && !little)
        return;
    if ((big && std::endian::native == std::endian::big) ||
        (little && std::endian::native == std::endian::little))
        return;
    std::size_t n = static_cast<std::size_t>(end - first);
    std::size_t i = 0;
    if (kind == UNIENC_UTF16LE || kind == UNIENC_UTF16BE) {
#if defined(__SSE2__)
        for (; i + 16 <= n; i += 16) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(first + i));
            v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(first + i), v);
        }
#endif
        for (; i + 2 <= n; i += 2) {
            std::uint16_t u;
            std::memcpy(&u, first + i, 2);
            u = __builtin_bswap16(u);
            std::memcpy(first + i, &u, 2);
        }
    } else {
#if defined(__SSE2__)
        for (; i + 16 <= n; i += 16) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(first + i));
            v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xB1), 0xB1);  // swap the halves of each unit
            v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8)); // and the bytes of each half
            _mm_storeu_si128(reinterpret_cast<__m128i *>(first + i), v);
        }
#endif
        for (; i + 4 <= n; i += 4) {
            std::uint32_t u;
            std::memcpy(&u, first + i, 4);
            u = __builtin_bswap32(u);
            std::memcpy(first + i, &u, 4);
        }
    }
}

ULONG UniCodePointLength(ULONG cp)
{
    if (!validCodePoint(cp))
        return 1;
    return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
}

ULONG UniUTF16UnitLength(UWORD unit)
{
    return unit < 0x80 ? 1 : unit < 0x800 ? 2 : (unit >= 0xD800 && unit <= 0xDFFF) ? 2 : 3;
}

ULONG UniUTF8Chars(const UBYTE *src, ULONG length)
{
    if (!src)
        return 0;
    const UBYTE *s = src, *e = src + length;
    ULONG chars = 0;
    while (s < e) {
        if (e - s >= 16) {
            unsigned m = highBits16(s);
            if (m == 0) {
                s += 16;
                chars += 16;
                continue;
            }
            unsigned n = static_cast<unsigned>(std::countr_zero(m));
            s += n;
            chars += n;
        }
        if (*s < 0x80) {
            ++s;
        } else {
            ULONG cp;
            s += decodeOne(s, e, cp);
        }
        ++chars;
    }
    return chars;
}

ULONG UniUTF8StrLen(CONST_STRPTR text)
{
    return text ? UniUTF8Chars(reinterpret_cast<const UBYTE *>(text), static_cast<ULONG>(std::strlen(text)))
                : 0;
}

namespace
{

// The UTF-8 forms of the bytes under a mapping hook: the page's own, or asked of a foreign
// hook once per conversion.
const ByteUTF8 *utf8Of(Hook *map, std::unique_ptr<ByteUTF8> &own)
{
    if (!map)
        return &latin1UTF8();
    if (const UniCodePage *page = pageOfHook(map, pageToUnicodeEntry))
        return &page->utf8;
    own = std::make_unique<ByteUTF8>();
    for (unsigned b = 0x80; b < 256; ++b)
        own->set(b, static_cast<ULONG>(CallHookPkt(map, nullptr, reinterpret_cast<APTR>(IPTR(b)))));
    return own.get();
}

#if defined(UNI_WIDE)
UNI_WIDE_TARGET std::size_t countUpperWide(const UBYTE *p, std::size_t n, std::size_t &i)
{
    std::size_t total = 0;
    for (; n - i >= 256; i += 256)
        total += _mm_popcnt_u64(_mm512_movepi8_mask(_mm512_loadu_si512(p + i))) +
                 _mm_popcnt_u64(_mm512_movepi8_mask(_mm512_loadu_si512(p + i + 64))) +
                 _mm_popcnt_u64(_mm512_movepi8_mask(_mm512_loadu_si512(p + i + 128))) +
                 _mm_popcnt_u64(_mm512_movepi8_mask(_mm512_loadu_si512(p + i + 192)));
    return total;
}
#endif

// The number of bytes of 0x80 and above.
std::size_t countUpper(const UBYTE *p, std::size_t n)
{
    std::size_t total = 0, i = 0;
#if defined(UNI_WIDE)
    if (wideVectors())
        total = countUpperWide(p, n, i);
#endif
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    while (n - i >= 64) {
        // Each byte lane counts at most four per round: 63 rounds before it could overflow.
        std::size_t rounds = std::min<std::size_t>((n - i) / 64, 63);
        __m128i acc = zero;
        for (std::size_t r = 0; r < rounds; ++r, i += 64) {
            const auto *q = reinterpret_cast<const __m128i *>(p + i);
            __m128i x = _mm_add_epi8(_mm_cmplt_epi8(_mm_loadu_si128(q), zero),
                                     _mm_cmplt_epi8(_mm_loadu_si128(q + 1), zero));
            __m128i y = _mm_add_epi8(_mm_cmplt_epi8(_mm_loadu_si128(q + 2), zero),
                                     _mm_cmplt_epi8(_mm_loadu_si128(q + 3), zero));
            acc = _mm_sub_epi8(acc, _mm_add_epi8(x, y)); // the compares give -1 per upper byte
        }
        __m128i sums = _mm_sad_epu8(acc, zero);
        total += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                 static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
    }
#endif
    for (; i < n; ++i)
        total += p[i] >> 7;
    return total;
}

#if defined(UNI_WIDE)
// 8-bit text to UTF-8, 64 source bytes at a time without a branch on where the upper bytes
// are: each byte's lead and continuation are looked up in registers and interleaved, and the
// leads of the ASCII bytes squeezed out. A three-byte form (the euro sign's) puts its third
// byte where the ASCII byte after it has its lead, which is squeezed out otherwise. A window
// with an upper byte whose form is one byte (a lost byte's '?') or four, or a three-byte form
// not followed by ASCII in the window, has its first upper byte converted alone, and the next
// window starts after it. Stops with fewer than 64 bytes of source or 136 of room left.
UNI_WIDE_TARGET void eightBitToUTF8Wide(const UBYTE *&sp, const UBYTE *e, UBYTE *&dp, UBYTE *dEnd,
                                        const ByteUTF8 &u, ULONG &lost)
{
    alignas(64) UBYTE leads[128], conts[128], thirds[128], kinds[128], interleave[128], before[64];
    for (unsigned i = 0; i < 128; ++i) {
        const unsigned n = u.length[0x80 + i];
        leads[i] = static_cast<UBYTE>(u.packed[0x80 + i]);
        conts[i] = static_cast<UBYTE>(u.packed[0x80 + i] >> 8);
        thirds[i] = static_cast<UBYTE>(u.packed[0x80 + i] >> 16);
        // Bit 0: three bytes long; bit 1: neither two nor three.
        kinds[i] = static_cast<UBYTE>((n == 3) | ((n != 2 && n != 3) << 1));
    }
    for (unsigned i = 0; i < 64; ++i) {
        interleave[2 * i] = static_cast<UBYTE>(i);
        interleave[2 * i + 1] = static_cast<UBYTE>(64 + i);
        before[i] = static_cast<UBYTE>((i + 63) % 64);
    }
    const __m512i leadLo = _mm512_load_si512(leads), leadHi = _mm512_load_si512(leads + 64);
    const __m512i contLo = _mm512_load_si512(conts), contHi = _mm512_load_si512(conts + 64);
    const __m512i thirdLo = _mm512_load_si512(thirds), thirdHi = _mm512_load_si512(thirds + 64);
    const __m512i kindLo = _mm512_load_si512(kinds), kindHi = _mm512_load_si512(kinds + 64);
    const __m512i pairsLo = _mm512_load_si512(interleave), pairsHi = _mm512_load_si512(interleave + 64);
    const __m512i previous = _mm512_load_si512(before);
    const __m512i one = _mm512_set1_epi8(1), two = _mm512_set1_epi8(2);
    const UBYTE *s = sp;
    UBYTE *d = dp;
    std::uint64_t bad = 0;
    while (e - s >= 64 && dEnd - d >= 136) {
        const __m512i v = _mm512_loadu_si512(s);
        const std::uint64_t high = _mm512_movepi8_mask(v);
        const __m512i kind = _mm512_permutex2var_epi8(kindLo, v, kindHi);
        const std::uint64_t three = _mm512_test_epi8_mask(kind, one) & high;
        if (((_mm512_test_epi8_mask(kind, two) | (three & ((high >> 1) | (std::uint64_t(1) << 63)))) &
             high)) {
            // The ASCII before the first upper byte as it is, that byte alone, and on from
            // right after it.
            const unsigned n = static_cast<unsigned>(_tzcnt_u64(high));
            _mm512_storeu_si512(d, v);
            const UBYTE c = s[n];
            std::memcpy(d + n, &u.packed[c], 4);
            d += n + u.length[c];
            bad += u.lost[c];
            s += n + 1;
            continue;
        }
        // The third bytes go one place on, into the leads of the ASCII bytes after them.
        const __m512i third = _mm512_permutex2var_epi8(
            thirdLo, _mm512_maskz_permutexvar_epi8(~std::uint64_t(0), previous, v), thirdHi);
        const std::uint64_t thirdAt = three << 1;
        const __m512i lead =
            _mm512_mask_blend_epi8(thirdAt, _mm512_permutex2var_epi8(leadLo, v, leadHi), third);
        const __m512i cont = _mm512_mask_blend_epi8(high, v, _mm512_permutex2var_epi8(contLo, v, contHi));
        // Lead and continuation side by side, for the first 32 bytes and the last; every
        // continuation (or ASCII byte) stays, and the leads of the upper bytes and third bytes.
        const std::uint64_t withLead = high | thirdAt;
        const std::uint64_t first = static_cast<std::uint32_t>(withLead), second = withLead >> 32;
        const std::uint64_t keep1 = _pdep_u64(first, 0x5555555555555555ULL) | 0xAAAAAAAAAAAAAAAAULL;
        const std::uint64_t keep2 = _pdep_u64(second, 0x5555555555555555ULL) | 0xAAAAAAAAAAAAAAAAULL;
        _mm512_storeu_si512(d,
                            _mm512_maskz_compress_epi8(keep1, _mm512_permutex2var_epi8(lead, pairsLo, cont)));
        d += 32 + _mm_popcnt_u64(first);
        _mm512_storeu_si512(d,
                            _mm512_maskz_compress_epi8(keep2, _mm512_permutex2var_epi8(lead, pairsHi, cont)));
        d += 32 + _mm_popcnt_u64(second);
        s += 64;
    }
    sp = s;
    dp = d;
    lost += static_cast<ULONG>(bad);
}
#endif

} // namespace

ULONG Uni8BitUTF8Length(const UBYTE *src, ULONG length, Hook *map)
{
    if (!src)
        return 0;
    std::unique_ptr<ByteUTF8> own;
    const ByteUTF8 *u = utf8Of(map, own);
    std::uint64_t total = length;
    ULONG i = 0;
    for (; i + 16 <= length; i += 16)
        for (unsigned m = highBits16(src + i); m; m &= m - 1)
            total += u->length[src[i + static_cast<unsigned>(std::countr_zero(m))]] - 1u;
    for (; i < length; ++i)
        total += u->length[src[i]] - 1u;
    return total > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<ULONG>(total);
}

ULONG Uni8BitUTF8Bound(const UBYTE *src, ULONG length, Hook *map)
{
    if (!src)
        return 0;
    std::unique_ptr<ByteUTF8> own;
    const ByteUTF8 *u = utf8Of(map, own);
    std::uint64_t total = length + std::uint64_t(countUpper(src, length)) * (u->longest - 1u);
    return total > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<ULONG>(total);
}

LONG Uni8BitToUTF8Part(const UBYTE *src, ULONG length, UBYTE *dst, ULONG dstSize, Hook *map, ULONG *used,
                       ULONG *lost)
{
    if (used)
        *used = 0;
    if (!src && length)
        return -1;
    std::unique_ptr<ByteUTF8> own;
    const ByteUTF8 *u = utf8Of(map, own);
    const UBYTE *s = src, *e = src + length;
    UBYTE *d = dst, *dEnd = dst + dstSize;
    ULONG bad = 0;
#if defined(UNI_WIDE)
    if (wideVectors())
        eightBitToUTF8Wide(s, e, d, dEnd, *u, bad);
#endif
    for (;;) {
        // 32 bytes at a time, each upper byte found from the window's mask (not from a new load
        // after the one before) and the ASCII before it copied in one go. Room for the longest
        // forms of all 32 and the copy's overshoot.
        while (e - s >= 64 && dEnd - d >= 160) {
            const UBYTE *window = s;
            std::uint32_t m = copyHighBits32(d, s);
            if (m == 0) {
                s += 32;
                d += 32;
                continue;
            }
            do {
                const auto n = static_cast<unsigned>(std::countr_zero(m));
                std::memcpy(d, s, 32);
                d += window + n - s;
                s = window + n;
                put(d, dEnd, u->packed[*s], u->length[*s]);
                bad += u->lost[*s++];
                m &= m - 1;
            } while (m);
            std::memcpy(d, s, 32);
            d += window + 32 - s;
            s = window + 32;
        }
        while (e - s >= 16 && dEnd - d >= 16) {
            unsigned m = highBits16(s);
            copy16(d, s);
            if (m == 0) {
                s += 16;
                d += 16;
                continue;
            }
            unsigned n = static_cast<unsigned>(std::countr_zero(m));
            s += n;
            d += n;
            if (!put(d, dEnd, u->packed[*s], u->length[*s]))
                break;
            bad += u->lost[*s++];
        }
        if (s == e || !put(d, dEnd, u->packed[*s], u->length[*s]))
            break;
        bad += u->lost[*s++];
    }
    if (used)
        *used = static_cast<ULONG>(s - src);
    if (lost)
        *lost += bad;
    return static_cast<LONG>(d - dst);
}

LONG Uni8BitToUTF8(const UBYTE *src, ULONG length, UBYTE *dst, ULONG dstSize, Hook *map, ULONG *lost)
{
    ULONG used, bad = 0;
    LONG r = Uni8BitToUTF8Part(src, length, dst, dstSize, map, &used, &bad);
    if (r < 0 || used != length)
        return -1;
    if (lost)
        *lost += bad;
    return r;
}

LONG UniUTF8To8Bit(const UBYTE *src, ULONG length, UBYTE *dst, ULONG dstSize, Hook *map, ULONG *lost)
{
    if (!src && length)
        return -1;
    ULONG bad = 0;
    LONG r;
    if (!map) {
        Latin1Map m;
        r = utf8To8Bit(src, length, dst, dstSize, m, bad);
    } else if (const UniCodePage *page = pageOfHook(map, pageFromUnicodeEntry)) {
        PageMap m{page};
        r = utf8To8Bit(src, length, dst, dstSize, m, bad);
    } else {
        auto m = std::make_unique<HookMap>(map);
        r = utf8To8Bit(src, length, dst, dstSize, *m, bad);
    }
    if (r >= 0 && lost)
        *lost += bad;
    return r;
}

namespace
{

// UTF-16 (sixteen) or UTF-32 host-order units straight to 8-bit text; the output is never
// longer than the units, so dst may be src.
template <bool sixteen, class Map>
LONG unitsTo8Bit(const UBYTE *src, ULONG units, UBYTE *dst, ULONG dstSize, Map &map, ULONG &lost)
{
    constexpr std::size_t unit = sixteen ? 2 : 4;
    const UBYTE *s = src, *e = src + std::size_t(units) * unit;
    UBYTE *d = dst, *dEnd = dst + dstSize;
    while (s < e) {
#if defined(__SSE2__)
        // Sixteen bytes of units at a time while they are all ASCII.
        while (e - s >= 32 && dEnd - d >= 16) {
            __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s));
            __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + 16));
            __m128i mask = sixteen ? _mm_set1_epi16(static_cast<short>(0xFF80))
                                   : _mm_set1_epi32(static_cast<int>(0xFFFFFF80));
            __m128i zero = _mm_setzero_si128();
            // Bit per byte of the 32: set where the byte belongs to a unit of 0x80 or above.
            std::uint32_t m = ~(
                static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(a, mask), zero))) |
                (static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(b, mask), zero)))
                 << 16));
            // In place the block's own units lie under d: write only what has been read.
            alignas(16) UBYTE packed[16];
            if constexpr (sixteen) {
                _mm_storel_epi64(reinterpret_cast<__m128i *>(packed), _mm_packus_epi16(a, a));
                _mm_storel_epi64(reinterpret_cast<__m128i *>(packed + 8), _mm_packus_epi16(b, b));
            } else {
                __m128i w = _mm_packs_epi32(a, b);
                _mm_storel_epi64(reinterpret_cast<__m128i *>(packed), _mm_packus_epi16(w, w));
            }
            if (m != 0) {
                // The ASCII units before the first other one; their bytes end before its unit.
                std::size_t n = static_cast<std::size_t>(std::countr_zero(m)) / unit;
                std::memcpy(d, packed, n);
                s += n * unit;
                d += n;
                break;
            }
            std::memcpy(d, packed, 32 / unit);
            d += 32 / unit;
            s += 32;
        }
        if (s == e)
            break;
#endif
        ULONG cp;
        if constexpr (sixteen) {
            std::uint16_t u;
            std::memcpy(&u, s, 2);
            s += 2;
            cp = u;
            if (u >= 0xD800 && u <= 0xDFFF) {
                std::uint16_t lo = 0;
                if (u <= 0xDBFF && e - s >= 2)
                    std::memcpy(&lo, s, 2);
                if (lo >= 0xDC00 && lo <= 0xDFFF) {
                    s += 2;
                    cp = 0x10000 + ((ULONG(u) - 0xD800) << 10) + (lo - 0xDC00);
                } else {
                    cp = kBad;
                }
            }
        } else {
            std::memcpy(&cp, s, 4);
            s += 4;
            if (!validCodePoint(cp))
                cp = kBad;
        }
        if (d == dEnd)
            return -1;
        ULONG b = cp < 0x80 ? cp : cp == kBad ? UNIMAP_NONE : map(cp);
        if (b > 0xFF) {
            b = UNI_REPLACEMENT;
            ++lost;
        }
        *d++ = static_cast<UBYTE>(b);
    }
    return static_cast<LONG>(d - dst);
}

template <bool sixteen>
LONG unitsTo8Bit(const UBYTE *src, ULONG units, UBYTE *dst, ULONG dstSize, Hook *map, ULONG *lost)
{
    if (!src && units)
        return -1;
    ULONG bad = 0;
    LONG r;
    if (!map) {
        Latin1Map m;
        r = unitsTo8Bit<sixteen>(src, units, dst, dstSize, m, bad);
    } else if (const UniCodePage *page = pageOfHook(map, pageFromUnicodeEntry)) {
        PageMap m{page};
        r = unitsTo8Bit<sixteen>(src, units, dst, dstSize, m, bad);
    } else {
        auto m = std::make_unique<HookMap>(map);
        r = unitsTo8Bit<sixteen>(src, units, dst, dstSize, *m, bad);
    }
    if (r >= 0 && lost)
        *lost += bad;
    return r;
}

} // namespace

LONG UniUTF16To8Bit(const UBYTE *src, ULONG units, UBYTE *dst, ULONG dstSize, Hook *map, ULONG *lost)
{
    return unitsTo8Bit<true>(src, units, dst, dstSize, map, lost);
}

LONG UniUTF32To8Bit(const UBYTE *src, ULONG units, UBYTE *dst, ULONG dstSize, Hook *map, ULONG *lost)
{
    return unitsTo8Bit<false>(src, units, dst, dstSize, map, lost);
}

LONG UniUTF16ToUTF8(const UBYTE *src, ULONG units, UBYTE *dst, ULONG dstSize, ULONG *lost)
{
    if (!src && units)
        return -1;
    const UBYTE *s = src, *e = src + std::size_t(units) * 2;
    UBYTE *d = dst, *dEnd = dst + dstSize;
    ULONG bad = 0;
    while (s < e) {
#if defined(__SSE2__)
        // Eight units at a time while they are all ASCII.
        while (e - s >= 16 && dEnd - d >= 8) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s));
            __m128i high = _mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xFF80)));
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) != 0xFFFF)
                break;
            _mm_storel_epi64(reinterpret_cast<__m128i *>(d), _mm_packus_epi16(v, v));
            s += 16;
            d += 8;
        }
        if (s == e)
            break;
#endif
        std::uint16_t u;
        std::memcpy(&u, s, 2);
        s += 2;
        ULONG cp = u;
        if (u >= 0xD800 && u <= 0xDFFF) {
            std::uint16_t lo = 0;
            if (u <= 0xDBFF && e - s >= 2)
                std::memcpy(&lo, s, 2);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                s += 2;
                cp = 0x10000 + ((ULONG(u) - 0xD800) << 10) + (lo - 0xDC00);
            } else {
                cp = UNI_REPLACEMENT;
                ++bad;
            }
        }
        std::uint32_t packed;
        ULONG n = encodeOne(cp, packed);
        if (!put(d, dEnd, packed, n))
            return -1;
    }
    if (lost)
        *lost += bad;
    return static_cast<LONG>(d - dst);
}

LONG UniUTF32ToUTF8(const UBYTE *src, ULONG units, UBYTE *dst, ULONG dstSize, ULONG *lost)
{
    if (!src && units)
        return -1;
    const UBYTE *s = src, *e = src + std::size_t(units) * 4;
    UBYTE *d = dst, *dEnd = dst + dstSize;
    ULONG bad = 0;
    while (s < e) {
#if defined(__SSE2__)
        // Four units at a time while they are all ASCII; the write stays behind the read.
        while (e - s >= 16 && dEnd - d >= 4) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s));
            __m128i high = _mm_and_si128(v, _mm_set1_epi32(static_cast<int>(0xFFFFFF80)));
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(high, _mm_setzero_si128())) != 0xFFFF)
                break;
            __m128i w = _mm_packs_epi32(v, v);
            int four = _mm_cvtsi128_si32(_mm_packus_epi16(w, w));
            std::memcpy(d, &four, 4);
            s += 16;
            d += 4;
        }
        if (s == e)
            break;
#endif
        std::uint32_t cp;
        std::memcpy(&cp, s, 4);
        s += 4;
        if (!validCodePoint(cp)) {
            cp = UNI_REPLACEMENT;
            ++bad;
        }
        std::uint32_t packed;
        ULONG n = encodeOne(cp, packed);
        // In place the four bytes ahead of d may still be unread source: write only n.
        if (static_cast<std::size_t>(dEnd - d) < n)
            return -1;
        for (ULONG i = 0; i < n; ++i)
            *d++ = static_cast<UBYTE>(packed >> (8 * i));
    }
    if (lost)
        *lost += bad;
    return static_cast<LONG>(d - dst);
}

const UniCodePage *UniGetCodePage(ULONG codeSet)
{
    if (codeSet == 0 || codeSet == 3)
        codeSet = 4;
    for (const auto &p : pages().list)
        if (p->codeSet == codeSet)
            return p.get();
    return nullptr;
}

ULONG UniPageToUnicode(const UniCodePage *page, UBYTE byte)
{
    return page ? page->toUnicode[byte] : byte;
}

ULONG UniPageFromUnicode(const UniCodePage *page, ULONG codePoint)
{
    if (!page)
        return codePoint <= 0xFF ? codePoint : UNIMAP_NONE;
    return page->fromUnicode(codePoint);
}

Hook *UniPageHook(ULONG codeSet, BOOL toUnicode)
{
    const UniCodePage *page = UniGetCodePage(codeSet);
    return page ? const_cast<Hook *>(&page->hooks[toUnicode ? 0 : 1]) : nullptr;
}

BOOL UniWideVectors(LONG use)
{
#if defined(UNI_WIDE)
    if (use >= 0)
        wideWanted.store(use != 0, std::memory_order_relaxed);
    return wideVectors() ? TRUE : FALSE;
#else
    (void)use;
    return FALSE;
#endif
}

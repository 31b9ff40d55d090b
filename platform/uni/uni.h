// uni.library: encoding detection, byte-order marks, the UTF-8, UTF-16 and UTF-32 transforms
// and the 8-bit code pages.
//
// Every converter checks every write against the destination size it is given and reads
// nothing outside its source. Malformed input never fails a conversion: each character that
// cannot be represented (a malformed UTF-8 sequence, an unpaired surrogate, a value above
// U+10FFFF, a code point the 8-bit page does not hold, the odd last byte of UTF-16) becomes
// one '?' and is counted in *lost when lost is given. A converter gives a negative result
// only when the destination is too small. A converter may write anything into the
// destination beyond its result (it copies in blocks), and writes no NUL.
#pragma once

#include "exec/types.h"
#include "utility/hooks.h"

// Encoding kinds as the detection reports them.
inline constexpr LONG UNIENC_NONE = 0;     // none of the others: the text holds NUL bytes
inline constexpr LONG UNIENC_UTF8_BOM = 1; // EF BB BF
inline constexpr LONG UNIENC_UTF16LE = 2;  // FF FE
inline constexpr LONG UNIENC_UTF16BE = 3;  // FE FF
inline constexpr LONG UNIENC_UTF32LE = 4;  // FF FE 00 00
inline constexpr LONG UNIENC_UTF32BE = 5;  // 00 00 FE FF
inline constexpr LONG UNIENC_UTF8 = 6;     // valid UTF-8 with at least one multi-byte character
inline constexpr LONG UNIENC_EIGHTBIT = 7; // bytes above 0x7F that are not valid UTF-8
inline constexpr LONG UNIENC_ASCII = 8;    // 7-bit only (also the empty text)

// What a mapping hook answers for a character its page does not hold.
inline constexpr ULONG UNIMAP_NONE = 0xFFFFFFFF;
// The converters' replacement for a character that is lost.
inline constexpr UBYTE UNI_REPLACEMENT = '?';

// The kind of a text from its byte-order mark, else from its bytes: a NUL byte gives
// UNIENC_NONE; UTF-8 is accepted only in its strict form (no overlong forms, no surrogates,
// nothing above U+10FFFF, no sequence cut off at the end).
LONG UniDetectEncoding(const UBYTE *first, const UBYTE *end);
// The length of a kind's byte-order mark: 3, 2, 2, 4, 4 for kinds 1 to 5; 0 for the others.
ULONG UniMarkLength(LONG kind);
// Rewrites UTF-16 (kinds 2, 3) or UTF-32 (kinds 4, 5) units in place into this machine's byte
// order, which the UTF-16 and UTF-32 converters read. A partial last unit is left alone.
void UniToHostOrder(UBYTE *first, UBYTE *end, LONG kind);

// The UTF-8 length of a code point; 1 (the '?') for a surrogate or a value above U+10FFFF.
ULONG UniCodePointLength(ULONG codePoint);
// The most UTF-8 bytes one UTF-16 unit contributes (a surrogate half counts 2).
ULONG UniUTF16UnitLength(UWORD unit);
// The number of characters of a NUL-terminated UTF-8 text, as UniUTF8To8Bit would make them.
ULONG UniUTF8StrLen(CONST_STRPTR text);
// The number of characters (8-bit bytes) UniUTF8To8Bit makes of these bytes.
ULONG UniUTF8Chars(const UBYTE *src, ULONG length);

// 8-bit text to UTF-8. The hook (called with the byte as its message word) maps every byte of
// 0x80 and above to its code point; without one the bytes are ISO-8859-1. Bytes written, or
// -1 when dstSize is too small.
LONG Uni8BitToUTF8(const UBYTE *src, ULONG length, UBYTE *dst, ULONG dstSize, Hook *map,
                   ULONG *lost = nullptr);
// The same, but when dstSize runs out it stops before the first character that does not fit
// instead of failing: *used gets the number of source bytes converted (all of them when the
// text fits), the result the bytes written. So a caller can convert into a buffer of a
// guessed size and grow it only when the guess was short, with no counting pass first.
LONG Uni8BitToUTF8Part(const UBYTE *src, ULONG length, UBYTE *dst, ULONG dstSize, Hook *map, ULONG *used,
                       ULONG *lost = nullptr);
// UTF-8 to 8-bit text. The hook maps every code point of 0x80 and above to its byte, or to
// UNIMAP_NONE (or anything above 0xFF) when the page does not hold it; without one only
// U+0000 to U+00FF are held. Bytes written, or -1 when dstSize is too small. dst may also lie
// 64 bytes or more before src in the same buffer: every store stays behind what is still to read.
LONG UniUTF8To8Bit(const UBYTE *src, ULONG length, UBYTE *dst, ULONG dstSize, Hook *map,
                   ULONG *lost = nullptr);
// UTF-16 units in this machine's order to UTF-8. Bytes written, or -1 when dstSize is too small.
LONG UniUTF16ToUTF8(const UBYTE *src, ULONG units, UBYTE *dst, ULONG dstSize, ULONG *lost = nullptr);
// UTF-32 units in this machine's order to UTF-8; dst may be src itself (or lie before it), as
// the UTF-8 form of a unit is never longer than the unit. Bytes written, or -1 when dstSize is
// too small.
LONG UniUTF32ToUTF8(const UBYTE *src, ULONG units, UBYTE *dst, ULONG dstSize, ULONG *lost = nullptr);

// UTF-16 or UTF-32 units in this machine's order straight to 8-bit text, mapped as
// UniUTF8To8Bit maps; one byte per character, so dst may be src. Bytes written, or -1 when
// dstSize is too small.
LONG UniUTF16To8Bit(const UBYTE *src, ULONG units, UBYTE *dst, ULONG dstSize, Hook *map,
                    ULONG *lost = nullptr);
LONG UniUTF32To8Bit(const UBYTE *src, ULONG units, UBYTE *dst, ULONG dstSize, Hook *map,
                    ULONG *lost = nullptr);

// The UTF-8 length of 8-bit text under a mapping hook as Uni8BitToUTF8 takes it.
ULONG Uni8BitUTF8Length(const UBYTE *src, ULONG length, Hook *map);
// An upper bound of that length, counted several times faster: each upper byte as long as the
// longest form of any. It equals length exactly when the text is 7-bit (given a mapping whose
// upper bytes all take more than one byte, as every page's do).
ULONG Uni8BitUTF8Bound(const UBYTE *src, ULONG length, Hook *map);

// The 8-bit pages: ISO-8859-1 to -11, -13 to -16 and Amiga-1251, by IANA number (US-ASCII
// and 0 take ISO-8859-1).
struct UniCodePage;
// nullptr for a code set that is not one of the pages.
const UniCodePage *UniGetCodePage(ULONG codeSet);
ULONG UniPageToUnicode(const UniCodePage *page, UBYTE byte);
// The byte of a code point, or UNIMAP_NONE when the page does not hold it.
ULONG UniPageFromUnicode(const UniCodePage *page, ULONG codePoint);
// Ready mapping hooks over a page, for the converters above: toUnicode selects the hook for
// Uni8BitToUTF8, else the one for UniUTF8To8Bit. nullptr for a code set without a page.
Hook *UniPageHook(ULONG codeSet, BOOL toUnicode);

// Whether the converters use the processor's 512-bit vectors (AVX-512 with byte permutes and
// compression) where it has them: 0 turns them off, 1 back on, -1 only asks. TRUE when they are
// in use. For comparing and testing the paths; the results are the same either way.
BOOL UniWideVectors(LONG use);

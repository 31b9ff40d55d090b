// Text encodings: what a loaded text is, and its conversion to and from the editor's 8-bit
// character set.
//
// The editor's text is in one 8-bit code set, the default locale's, for every page: a text is
// decoded and encoded through that set whatever its kind (UTF-8 with or without mark, UTF-16,
// UTF-32). Wherever a function takes a code set, one that is not an 8-bit set with a page (0,
// 106 UTF-8, 1014 UTF-16LE, ...) stands for the default locale's; ISO-8859-1 is used only when
// no locale can be had. A character the set cannot hold becomes '?', never another character,
// and the conversions that can lose characters count them in *lost (added to, so the caller
// clears it).
//
// Buffers the functions return are allocated with std::malloc, NUL-terminated, and freed by
// the caller with std::free.
#pragma once

#include "exec/types.h"
#include "utility/hooks.h"

// The encoding of a page's text.
using EncodingKind = LONG;
inline constexpr EncodingKind ENC_NONE = 0;      // none of the others (a text with NUL bytes)
inline constexpr EncodingKind ENC_UTF8_BOM = 1;  // UTF-8 with byte-order mark
inline constexpr EncodingKind ENC_UTF16LE = 2;   // loaded, never saved in this form
inline constexpr EncodingKind ENC_UTF16BE = 3;   // loaded, never saved in this form
inline constexpr EncodingKind ENC_UTF32LE = 4;   // loaded, never saved in this form
inline constexpr EncodingKind ENC_UTF32BE = 5;   // loaded, never saved in this form
inline constexpr EncodingKind ENC_UTF8 = 6;      // UTF-8 without mark
inline constexpr EncodingKind ENC_ASCII_EXT = 7; // 8-bit text in the editor's code set
inline constexpr EncodingKind ENC_ASCII = 8;     // 7-bit text; the kind of a new page

// The upper half of an 8-bit code page: one entry per byte 0xA1 to 0xFF, in byte order.
// Bytes 0x00 to 0xA0 stand for the code point of the same number.
struct MappingEntry {
    UWORD byte;
    UWORD code;
};
struct MappingTable {
    MappingEntry entries[95];
};

extern const MappingTable MT_ISO_8859_1, MT_ISO_8859_2, MT_ISO_8859_3, MT_ISO_8859_4, MT_ISO_8859_5,
    MT_ISO_8859_6, MT_ISO_8859_7, MT_ISO_8859_8, MT_ISO_8859_9, MT_ISO_8859_10, MT_ISO_8859_11,
    MT_ISO_8859_13, MT_ISO_8859_14, MT_ISO_8859_15, MT_ISO_8859_16, MT_Amiga_1251;

// The one-character text a lost character becomes.
extern CONST_STRPTR ReplacementChar;

// The table of a code set: 3 and 4 ISO-8859-1, 5 to 13 ISO-8859-2 to -10, 109 to 112
// ISO-8859-13 to -16, 2259 ISO-8859-11, 2104 Amiga-1251; NULL for any other (0 included).
const MappingTable *GetMappingTable(LONG codeSet);

// Mapping hooks: the hook's data is a MappingTable, the message word the value to map.
// LatinToUTF8MapChar gives the code point of a byte; UTF8ToLatinMapChar the byte of a code
// point, or UNIMAP_NONE (uni/uni.h) when the table's set does not hold it, also below 256.
IPTR LatinToUTF8MapChar(Hook *hook, APTR object, APTR value);
IPTR UTF8ToLatinMapChar(Hook *hook, APTR object, APTR value);
// Clears the hook and makes it call the function with the table.
void InitLocalHook(Hook *hook, HookFunction function, const MappingTable *table);

// The default locale's code set; 0 when the locale library or the locale is missing.
LONG defaultCodeSet();
// The 8-bit set a text given with this code set is in: the set itself when it is an 8-bit
// set with a table, else the default locale's.
LONG textCodeSet(LONG codeSet);

// The kind of a loaded text. For kinds 1 to 5 *codeSet gets 106, 1014, 1013, 1019 or 1018,
// for kinds 0 and 6 the default locale's code set; kinds 7 and 8 leave it alone. Without
// uni.library open only kinds 7 and 8 are told apart and nothing is stored.
EncodingKind checkUTF(CONST_STRPTR buffer, LONG length, LONG *codeSet);

// A loaded text of any kind (in practice 0 to 6) in the editor's code set (codeSet as above),
// or NULL when there is no memory. The buffer must have one writable byte beyond length and
// may be changed in place (UTF-16 and UTF-32 units reordered, UTF-32 converted over itself);
// UTF-8 with or without mark is converted over itself and the buffer comes back. The caller
// frees a result that differs from the buffer.
// *outLength gets the result's length (a kind 0 text may hold NUL bytes), *lost the number
// of characters that became '?'.
STRPTR convertUTFbuf(STRPTR buffer, LONG length, EncodingKind kind, LONG codeSet = 0,
                     LONG *outLength = nullptr, ULONG *lost = nullptr);

// The UTF-8 form of the editor's 8-bit text in the given code set (as above), for saving: the
// buffer itself when the text is 7-bit (nothing to convert), else a new buffer; NULL when
// there is no memory. The caller frees a result that differs from the buffer. Nothing is lost
// this way: every byte has a character.
STRPTR convertbufToUTF(STRPTR buffer, LONG length, LONG codeSet, LONG *outLength = nullptr);

// Any kind to UTF-8. On TRUE *out is a new UTF-8 buffer, or NULL when the conversion was done
// inside the given buffer (kinds 1, 4, 5 and 6; the buffer then starts with the UTF-8 text
// and needs one writable byte beyond length for its NUL); *outBytes and *outChars describe the
// UTF-8 text. A kind 6 text with a code set other than 0 is taken as 8-bit text. FALSE when
// there is no memory.
BOOL UniConvertToUTF8(STRPTR buffer, LONG length, LONG codeSet, EncodingKind kind, STRPTR *out,
                      LONG *outBytes, LONG *outChars, ULONG *lost = nullptr);

// UTF-8 text of the given byte length and character count (UniUTF8Chars, or any larger number
// such as the byte length: it only sizes the result) to a new 8-bit buffer in the code set (as
// above) and its length. FALSE when there is no memory or chars is too small for the text.
BOOL UniFromUTF8ToSces(CONST_STRPTR text, LONG bytes, LONG chars, STRPTR *out, LONG *outLength, LONG codeSet,
                       ULONG *lost = nullptr);

// The number of UTF-8 bytes the conversion of the buffer gives at most: kinds 0, 7 and 8 map
// each byte through the table (NULL: ISO-8859-1); kinds 2 to 5 count host-order units, a
// partial last unit as one '?'; other kinds count 0.
LONG UniAccuUTF8StrLen(CONST_STRPTR buffer, LONG length, EncodingKind kind, const MappingTable *table);

// The size the conversions allocate for a result of n bytes: the largest multiple of 32 not
// above n + 32.
inline constexpr LONG codecBufferSize(LONG n)
{
    return (n + 32) / 32 * 32;
}

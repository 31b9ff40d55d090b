// The program's text codec: what a loaded text is, how it reaches the editor's code set, and how
// the editor's text is saved as UTF-8, under several code sets.
#include "core/encodings.h"

#include "core/quillax.h"
#include "exec/exec.h"
#include "uni/codepages.h"
#include "uni/uni.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <optional>
#include <string>
#include <vector>

// The program's library bases; the codec looks at them to see what is open.
Library *UniBase, *LocaleBase;

namespace
{

// Fixture that gives each test both libraries open and ISO-8859-15 as the default locale's code
// set. A test may change the set through codeSet() as often as it likes without cleaning up,
// because TearDown puts the environment back as SetUp found it.
class Codec : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The value is copied into a string at once: the pointer from getenv may go stale as soon
        // as setenv changes the variable.
        const char *old = std::getenv("QUILLAX_CODESET");
        saved_ = old ? std::optional<std::string>(old) : std::nullopt;
        // The entries have to be registered before the opens below, which look the names up among
        // them; 5.14 and 50.0 satisfy the versions 5 and 39 asked for.
        AddLibraryEntry("uni.library", 5, 14);
        AddLibraryEntry("locale.library", 50, 0);
        UniBase = OpenLibrary("uni.library", 5);
        LocaleBase = OpenLibrary("locale.library", 39);
        ASSERT_TRUE(UniBase && LocaleBase);
        codeSet("ISO-8859-15");
    }
    void TearDown() override
    {
        CloseLibrary(UniBase);
        CloseLibrary(LocaleBase);
        // The tests outside this fixture run in the same process, so no pointer to a closed
        // library is left in the globals.
        UniBase = LocaleBase = nullptr;
        // An unset variable and an empty one are different states, so the first is restored with
        // unsetenv and not with an empty value.
        if (saved_)
            setenv("QUILLAX_CODESET", saved_->c_str(), 1);
        else
            unsetenv("QUILLAX_CODESET");
    }
    // The default locale's code set.
    static void codeSet(const char *name) { setenv("QUILLAX_CODESET", name, 1); }

  private:
    // Empty when the variable was not set at all before the test.
    std::optional<std::string> saved_;
};

// One load's outcome: when ok is false the codec returned no buffer and text means nothing; lost
// counts the characters that became '?'.
struct Loaded {
    bool ok;
    std::string text;
    ULONG lost;
};

// Loads bytes as the page does: a buffer with one spare byte, converted with the page's code set.
Loaded load(const std::string &bytes, EncodingKind kind, LONG codeSet = 0)
{
    // The vector has exactly one byte more than the text, which is all the room the codec may use
    // for its terminator when it converts in place.
    std::vector<char> buf(bytes.begin(), bytes.end());
    buf.push_back('\x55'); // the spare byte, deliberately not a NUL
    ULONG lost = 0;
    // Starts at a value no conversion can yield, so a length that is not stored cannot pass for an
    // empty text.
    LONG length = -1;
    STRPTR out = convertUTFbuf(buf.data(), static_cast<LONG>(bytes.size()), kind, codeSet, &length, &lost);
    if (!out)
        return {false, "", lost};
    // The spare byte was 0x55, so a zero here was written by the codec and not left over from the
    // input.
    EXPECT_EQ(out[length], '\0');
    // Built from the length and not up to the first NUL, since binary text may hold NULs, and
    // copied before the buffer is freed.
    std::string text(out, static_cast<std::size_t>(length));
    // The codec may answer with the buffer it was given or with a new one. Only a new one is the
    // caller's to free; the other belongs to the vector.
    if (out != buf.data())
        std::free(out);
    return {true, text, lost};
}

// The way back from load(): the editor's 8-bit text as UTF-8 without a mark. A failed conversion
// returns a visible "<NULL>", so a comparison fails with a readable message and not with a crash.
std::string save(const std::string &text, LONG codeSet)
{
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back('\0');
    LONG length = -1;
    STRPTR out = convertbufToUTF(buf.data(), static_cast<LONG>(text.size()), codeSet, &length);
    if (!out)
        return "<NULL>";
    std::string utf8(out, static_cast<std::size_t>(length));
    // The same ownership rule as in load(): text that needed no conversion comes back in the
    // vector's own memory and must not be freed.
    if (out != buf.data())
        std::free(out);
    return utf8;
}

// Works on UTF-16 units, low byte first, so a character beyond U+FFFF is written as its surrogate
// pair: U+1F600 is D83D DE00 and becomes 3D D8 00 DE.
std::string utf16le(const std::u16string &s, bool mark = true)
{
    std::string b = mark ? "\xFF\xFE" : "";
    for (char16_t c : s)
        b += static_cast<char>(c & 0xFF), b += static_cast<char>(c >> 8);
    return b;
}
// The same with the high byte first: 'h' becomes 00 68 here and 68 00 in utf16le().
std::string utf16be(const std::u16string &s)
{
    std::string b = "\xFE\xFF";
    for (char16_t c : s)
        b += static_cast<char>(c >> 8), b += static_cast<char>(c & 0xFF);
    return b;
}
std::string utf32(const std::u32string &s, bool little)
{
    // Both marks contain NULs, so their length is given; as plain C strings they would end at the
    // first zero byte.
    std::string b = little ? std::string("\xFF\xFE\0\0", 4) : std::string("\0\0\xFE\xFF", 4);
    // The shift runs 0, 8, 16, 24 for little-endian and 24, 16, 8, 0 for big-endian: U+20AC gives
    // AC 20 00 00 or 00 00 20 AC.
    for (char32_t c : s)
        for (int i = 0; i < 4; ++i)
            b += static_cast<char>(c >> (8 * (little ? i : 3 - i)));
    return b;
}

// Code sets go by their IANA MIBenum numbers: ISO-8859-1, ISO-8859-2, ISO-8859-15 and Amiga-1251.
constexpr LONG L1 = 4, L2 = 5, L15 = 111, CYR = 2104;

// A marked file reports the number of its own Unicode encoding, while unmarked UTF-8 and binary
// data report the locale's set. The UTF-32LE mark FF FE 00 00 begins with the UTF-16LE mark FF FE,
// so the longer one has to be recognised first.
TEST_F(Codec, CheckUTFTellsTheKindAndItsCodeSet)
{
    // Different from the fixture's default, so that a result of 5 can only come from the locale in
    // force at the call.
    codeSet("ISO-8859-2");
    struct Case {
        const char *what;
        std::string bytes;
        EncodingKind kind;
        LONG codeSet; // -7: left alone
    } cases[] = {
        {"utf-8 mark", "\xEF\xBB\xBFhi", ENC_UTF8_BOM, 106},
        {"utf-16le", utf16le(u"hi"), ENC_UTF16LE, 1014},
        {"utf-16be", utf16be(u"hi"), ENC_UTF16BE, 1013},
        {"utf-32le", utf32(U"hi", true), ENC_UTF32LE, 1019},
        {"utf-32be", utf32(U"hi", false), ENC_UTF32BE, 1018},
        {"utf-8", "\xC5\xBC\xC3\xB3\xC5\x82w", ENC_UTF8, L2},
        {"8-bit", "\xBF\xF3\xB3w", ENC_ASCII_EXT, -7},
        {"ascii", "plain", ENC_ASCII, -7},
        {"empty", "", ENC_ASCII, -7},
        {"binary", std::string("a\0b", 3), ENC_NONE, L2},
    };
    for (const Case &c : cases) {
        // Set anew for each case; otherwise a number stored by an earlier case would hide that
        // this one stored nothing.
        LONG cs = -7;
        EXPECT_EQ(checkUTF(c.bytes.data(), static_cast<LONG>(c.bytes.size()), &cs), c.kind) << c.what;
        EXPECT_EQ(cs, c.codeSet) << c.what;
    }

    // Without uni.library only the high bit is looked at, and nothing is stored.
    Library *uni = UniBase;
    // The codec consults this global at each call, so clearing it is enough to act as if the
    // library were missing.
    UniBase = nullptr;
    LONG cs = -7;
    // EF is above 7F, so the marked text counts as 8-bit text here although its mark is complete.
    EXPECT_EQ(checkUTF("\xEF\xBB\xBFhi", 5, &cs), ENC_ASCII_EXT);
    EXPECT_EQ(checkUTF("hi", 2, &cs), ENC_ASCII);
    EXPECT_EQ(cs, -7);
    // Put back before TearDown, which closes whatever this pointer holds and would otherwise leave
    // the library open.
    UniBase = uni;
}

TEST_F(Codec, LoadsEveryKindIntoTheCodeSet)
{
    // Some literals are split before a letter such as 'e', because a hex escape takes in every hex
    // digit that follows: "\x9Fe" would be read as one number too large for a char. In the
    // results, a surrogate pair is one character and so becomes one '?' with a count of 1, not
    // two.
    struct Case {
        const char *what;
        std::string bytes;
        EncodingKind kind;
        LONG codeSet;
        std::string text;
        ULONG lost;
    } cases[] = {
        {"utf-8 mark removed",
         "\xEF\xBB\xBFGr\xC3\xBC\xC3\x9F"
         "e",
         ENC_UTF8_BOM, L15,
         "Gr\xFC\xDF"
         "e",
         0},
        {"utf-16le", utf16le(u"A\u00FC\u20AC"), ENC_UTF16LE, L15, "A\xFC\xA4", 0},
        {"utf-16be", utf16be(u"A\u00FC\u20AC"), ENC_UTF16BE, L15, "A\xFC\xA4", 0},
        {"utf-32le", utf32(U"A\u00FC\u20AC", true), ENC_UTF32LE, L15, "A\xFC\xA4", 0},
        {"utf-32be", utf32(U"A\u00FC\u20AC", false), ENC_UTF32BE, L15, "A\xFC\xA4", 0},
        {"utf-16 pair", utf16le(u"x\U0001F600y"), ENC_UTF16LE, L15, "x?y", 1},
        {"ü under latin-1", "\xC3\xBC", ENC_UTF8, L1, "\xFC", 0},
        {"euro under latin-1", "\xE2\x82\xAC", ENC_UTF8, L1, "?", 1},
        {"euro under latin-9", "\xE2\x82\xAC", ENC_UTF8, L15, "\xA4", 0},
        // Below 256 too: ¤ is not in Latin-9, whose 0xA4 is the euro sign.
        {"currency sign under latin-9", "\xC2\xA4", ENC_UTF8, L15, "?", 1},
        {"polish utf-8 under latin-2", "\xC5\xBC\xC3\xB3\xC5\x82w", ENC_UTF8, L2, "\xBF\xF3\xB3w", 0},
        {"cyrillic utf-8 under amiga-1251", "\xD0\x9F\xD1\x80\xD0\xB8", ENC_UTF8, CYR, "\xCF\xF0\xE8", 0},
        // Under a Cyrillic set ü has no byte; 0xFC there would be a different letter.
        {"ü under amiga-1251", "\xC3\xBC", ENC_UTF8, CYR, "?", 1},
        {"cyrillic with mark", "\xEF\xBB\xBF\xD0\x96", ENC_UTF8_BOM, CYR, "\xC6", 0},
        {"8-bit text as it is", "caf\xE9", ENC_ASCII_EXT, L15, "caf\xE9", 0},
        {"binary keeps its NULs", std::string("a\0\xE9", 3), ENC_NONE, L15, std::string("a\0\xE9", 3), 0},
    };
    for (const Case &c : cases) {
        Loaded l = load(c.bytes, c.kind, c.codeSet);
        // Stops the test, since after a failed load the text is empty and the comparisons below
        // would only repeat the failure.
        ASSERT_TRUE(l.ok) << c.what;
        EXPECT_EQ(l.text, c.text) << c.what;
        EXPECT_EQ(l.lost, c.lost) << c.what;
    }
}

TEST_F(Codec, MalformedTextIsReplacedAndCounted)
{
    // Each broken sequence costs one '?' and one count, and valid bytes beside it survive. In C3 (
    // F0 9F the lone lead byte is the first loss, the bracket is kept, and the cut four-byte
    // sequence is the second, giving "?(?" and 2. The single byte FF loaded as UTF-16LE is shorter
    // than the two-byte mark, so taking the mark off must end at an empty text and not at a length
    // of -1.
    struct Case {
        const char *what;
        std::string bytes;
        EncodingKind kind;
        std::string text;
        ULONG lost;
    } cases[] = {
        {"empty utf-8", "", ENC_UTF8, "", 0},
        {"empty 8-bit", "", ENC_NONE, "", 0},
        {"lone utf-8 mark", "\xEF\xBB\xBF", ENC_UTF8_BOM, "", 0},
        {"lone utf-16 mark", "\xFF\xFE", ENC_UTF16LE, "", 0},
        {"lone utf-32 mark", std::string("\xFF\xFE\0\0", 4), ENC_UTF32LE, "", 0},
        {"odd-length utf-16", utf16le(u"AB") + "C", ENC_UTF16LE, "AB?", 1},
        {"utf-32 cut short", utf32(U"AB", true) + std::string("C\0", 2), ENC_UTF32LE, "AB?", 1},
        {"unpaired high surrogate", utf16le(u"a") + "\x3D\xD8" + std::string("b\0", 2), ENC_UTF16LE, "a?b",
         1},
        {"unpaired low surrogate", utf16be(u"a") + "\xDE\x00", ENC_UTF16BE, "a?", 1},
        {"above U+10FFFF", utf32(U"a", false) + std::string("\0\x11\0\0", 4), ENC_UTF32BE, "a?", 1},
        {"surrogate in utf-32", utf32(U"a", true) + std::string("\0\xD8\0\0", 4), ENC_UTF32LE, "a?", 1},
        {"bad utf-8 behind a mark", "\xEF\xBB\xBF\xC3(\xF0\x9F", ENC_UTF8_BOM, "?(?", 2},
        {"a mark shorter than it says", "\xFF", ENC_UTF16LE, "", 0},
    };
    for (const Case &c : cases) {
        Loaded l = load(c.bytes, c.kind, L15);
        ASSERT_TRUE(l.ok) << c.what;
        EXPECT_EQ(l.text, c.text) << c.what;
        EXPECT_EQ(l.lost, c.lost) << c.what;
    }
}

TEST_F(Codec, APageWithoutAnEightBitCodeSetUsesTheLocales)
{
    // What checkUTF stored for a marked file (106, 1014), a new page's 0: all the locale's set.
    codeSet("Amiga-1251");
    // None of these numbers names an 8-bit page, so loading and saving both have to fall back to
    // the locale: D0 96 is U+0416, which is C6 in Amiga-1251.
    for (LONG cs : {0, 106, 1014}) {
        EXPECT_EQ(load("\xEF\xBB\xBF\xD0\x96", ENC_UTF8_BOM, cs).text, "\xC6") << cs;
        EXPECT_EQ(load("\xD0\x96", ENC_UTF8, cs).text, "\xC6") << cs;
        EXPECT_EQ(save("\xC6", cs), "\xD0\x96") << cs;
    }
    // Changed in mid-test: the locale's set must be looked up again for each conversion, because a
    // remembered Amiga-1251 would have no byte for the ü below.
    codeSet("ISO-8859-1");
    EXPECT_EQ(load("\xC3\xBC", ENC_UTF8).text, "\xFC");
    // A4 tells the sets apart: it is the currency sign in Latin-1, C2 A4, but would be the euro,
    // E2 82 AC, under the fixture's Latin-9.
    EXPECT_EQ(save("\xA4", 0), "\xC2\xA4");
}

TEST_F(Codec, SavingConvertsTheTextWithoutGuessingItsKind)
{
    // Editor text is always taken as characters of its code set, even when its bytes would also
    // read as UTF-8. C3 A9 under Latin-9 is the two characters Ã and ©, so four bytes are saved;
    // passing it through unchanged would turn it into é at the next load.
    struct Case {
        const char *what;
        std::string text;
        LONG codeSet;
        std::string utf8;
    } cases[] = {
        {"typed Ã©", "\xC3\xA9", L15, "\xC3\x83\xC2\xA9"},
        {"starts like a mark",
         "\xEF\xBB\xBF"
         "abc",
         L1,
         "\xC3\xAF\xC2\xBB\xC2\xBF"
         "abc"},
        {"euro in latin-9", "5 \xA4", L15, "5 \xE2\x82\xAC"},
        {"cyrillic", "\xCF\xF0\xE8", CYR, "\xD0\x9F\xD1\x80\xD0\xB8"},
        {"thai", "\xA1", 2259, "\xE0\xB8\x81"},
        {"empty", "", L15, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(save(c.text, c.codeSet), c.utf8) << c.what;

    // Texts whose UTF-8 form outgrows the first guess at its size, which holds Western text:
    // the buffer is grown while converting, and nothing is lost or doubled where it was.
    auto times = [](const std::string &s, int n) {
        std::string r;
        for (int i = 0; i < n; ++i)
            r += s;
        return r;
    };
    // Both a short and a long text are tried. Thai grows most here: each pair of 'a' and A1 goes
    // from two bytes to four, so 3000 pairs grow from 6000 bytes to 12000.
    for (int n : {100, 3000}) {
        EXPECT_EQ(save(times("\xE9", n) + "end", L15), times("\xC3\xA9", n) + "end") << n;
        EXPECT_EQ(save(times("a\xA1", n), 2259), times("a\xE0\xB8\x81", n)) << n;
        STRPTR out;
        LONG bytes, chars;
        std::string text = times("\xCF\xF0", n);
        // Called directly because save() does not show the character count.
        ASSERT_TRUE(UniConvertToUTF8(text.data(), static_cast<LONG>(text.size()), CYR, ENC_ASCII_EXT, &out,
                                     &bytes, &chars));
        EXPECT_EQ(std::string(out, static_cast<std::size_t>(bytes)), times("\xD0\x9F\xD1\x80", n)) << n;
        EXPECT_EQ(out[bytes], '\0');
        // Counts characters, not bytes: n pairs of Cyrillic letters are 2n characters but 4n bytes
        // of UTF-8.
        EXPECT_EQ(chars, 2 * n);
        std::free(out);
    }

    // 7-bit text needs no new buffer.
    char ascii[] = "just ascii";
    LONG length = 0;
    // Compares the pointers and not the contents, which proves that the caller's own buffer came
    // back.
    EXPECT_EQ(convertbufToUTF(ascii, 10, L15, &length), ascii);
    EXPECT_EQ(length, 10);
}

TEST_F(Codec, EditorTextSurvivesSaveAndLoadInEveryCodeSet)
{
    // Holds the bytes 1 to 255 in order, so byte b stands at index b - 1. NUL is left out.
    std::string all;
    for (int b = 1; b < 256; ++b)
        all += static_cast<char>(b);
    for (ULONG cs : uni::pageCodeSets) {
        std::string want = all;
        if (cs == 11)
            want[0xD7 - 1] = '\xAA'; // ISO-8859-8's undefined 0xD7 stands for ×, the standard's 0xAA
        for (EncodingKind kind : {ENC_UTF8, ENC_UTF8_BOM}) {
            std::string utf8 = save(all, static_cast<LONG>(cs));
            // Saving writes no mark of its own, so the marked variant is made here.
            if (kind == ENC_UTF8_BOM)
                utf8 = "\xEF\xBB\xBF" + utf8;
            Loaded l = load(utf8, kind, static_cast<LONG>(cs));
            EXPECT_EQ(l.text, want) << cs;
            // With nothing lost and the text unchanged, the pages must give a character even to
            // bytes their standards leave undefined, and a different one to each byte. A new page
            // that breaks this would damage such bytes on a save and reload.
            EXPECT_EQ(l.lost, 0u) << cs;
        }
    }
}

// Checks that the mapping tables with their hooks and the library's code pages, two ways to the
// same conversion, give the same answers in both directions.
TEST_F(Codec, MappingTablesAndHooksAgreeWithThePages)
{
    // Neither 0 nor 106 (UTF-8) names an 8-bit set, so there is no table for them.
    EXPECT_EQ(GetMappingTable(0), nullptr);
    EXPECT_EQ(GetMappingTable(106), nullptr);
    EXPECT_EQ(GetMappingTable(3), &MT_ISO_8859_1);
    EXPECT_EQ(GetMappingTable(5), &MT_ISO_8859_2);
    EXPECT_EQ(GetMappingTable(13), &MT_ISO_8859_10);
    EXPECT_EQ(GetMappingTable(2259), &MT_ISO_8859_11);
    EXPECT_EQ(GetMappingTable(112), &MT_ISO_8859_16);
    EXPECT_EQ(GetMappingTable(2104), &MT_Amiga_1251);
    // The entries start at byte A1, so a byte's index is its value minus A1: A4, the euro in
    // Latin-9, is entry 3.
    EXPECT_EQ(MT_ISO_8859_15.entries[0xA4 - 0xA1].code, 0x20AC);

    for (ULONG cs : uni::pageCodeSets) {
        const MappingTable *t = GetMappingTable(static_cast<LONG>(cs));
        ASSERT_TRUE(t) << cs;
        const UniCodePage *page = UniGetCodePage(cs);
        Hook toUni, fromUni;
        // The hook functions get their table through the hook, so one pair of functions serves all
        // the code sets.
        InitLocalHook(&toUni, LatinToUTF8MapChar, t);
        InitLocalHook(&fromUni, UTF8ToLatinMapChar, t);
        // The byte travels in the message pointer itself; it is a value there and not an address
        // to read from.
        for (IPTR b = 0; b < 256; ++b)
            ASSERT_EQ(CallHookPkt(&toUni, nullptr, reinterpret_cast<APTR>(b)),
                      UniPageToUnicode(page, static_cast<UBYTE>(b)))
                << cs << " byte " << b;
        // Covers all of U+0000 to U+FFFF, so characters the page lacks are compared too. The
        // assertion ends the test at the first difference, where a wrong table could otherwise
        // print thousands.
        for (IPTR cp = 0; cp < 0x10000; ++cp)
            ASSERT_EQ(CallHookPkt(&fromUni, nullptr, reinterpret_cast<APTR>(cp)),
                      UniPageFromUnicode(page, static_cast<ULONG>(cp)))
                << cs << " U+" << std::hex << cp;
    }
}

TEST_F(Codec, UTF8ResultsAreSizedAsCounted)
{
    // The count of 8-bit text's UTF-8 bytes is exact.
    std::string text = "a\xA4\xE9";
    // With the Latin-9 table A4 is the euro and takes three bytes: 1 + 3 + 2 = 6. Without a table
    // it counts as Latin-1 and takes two, giving 5.
    EXPECT_EQ(UniAccuUTF8StrLen(text.data(), 3, ENC_ASCII_EXT, &MT_ISO_8859_15), 6);
    EXPECT_EQ(UniAccuUTF8StrLen(text.data(), 3, ENC_ASCII_EXT, nullptr), 5);
    EXPECT_EQ(UniAccuUTF8StrLen(text.data(), 3, ENC_UTF8, nullptr), 0);
    STRPTR out;
    LONG bytes, chars;
    ASSERT_TRUE(UniConvertToUTF8(text.data(), 3, L15, ENC_ASCII_EXT, &out, &bytes, &chars));
    EXPECT_EQ(std::string(out, static_cast<std::size_t>(bytes)), "a\xE2\x82\xAC\xC3\xA9");
    EXPECT_EQ(chars, 3);
    std::free(out);

    // The size has to exceed the count so that the terminator fits: 31 characters and a NUL just
    // fill 32 bytes, while 32 characters already need 64.
    EXPECT_EQ(codecBufferSize(0), 32);
    EXPECT_EQ(codecBufferSize(31), 32);
    EXPECT_EQ(codecBufferSize(32), 64);

    // A character count too small for the text fails instead of writing past the buffer.
    STRPTR sces;
    LONG len;
    // Eight characters are given with room declared for three. The result pointer must be null
    // after the failure, so the caller has nothing to free.
    EXPECT_FALSE(UniFromUTF8ToSces("abcdefgh", 8, 3, &sces, &len, L15));
    EXPECT_EQ(sces, nullptr);
}

// The bytes through an iconv descriptor; a unit it cannot take becomes one '?' and is counted.
std::string iconvReplacing(const char *to, const char *from, const std::string &in, std::size_t unit,
                           const std::string &replacement, ULONG &lost)
{
    iconv_t cd = iconv_open(to, from);
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << from << " to " << to;
    // Room for the worst case: a single byte of UTF-8, valid or replaced, becomes four bytes of
    // UTF-32.
    std::string out(in.size() * 4 + 16, '\0');
    char *ip = const_cast<char *>(in.data()), *op = out.data();
    std::size_t il = in.size(), ol = out.size();
    // On an error iconv leaves both pointers at the unit it could not take, with everything before
    // it already converted, so the loop can put in the replacement and carry on from there.
    while (il && iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1)) {
        // The last unit may be cut short, so no more is skipped than is left; otherwise il would
        // wrap around.
        const std::size_t skip = std::min(unit, il);
        ip += skip;
        il -= skip;
        std::memcpy(op, replacement.data(), replacement.size());
        op += replacement.size();
        ol -= replacement.size();
        ++lost;
    }
    iconv_close(cd);
    out.resize(static_cast<std::size_t>(op - out.data()));
    return out;
}

TEST_F(Codec, UTF8LoadsAlikeWhereverItsPiecesEnd)
{
    // Large UTF-8 converts in pieces. Wherever a piece's end falls in a character and the stray
    // bytes after it, the text equals glibc's reading of it whole: each byte it cannot decode,
    // and each character Latin-9 lacks, one '?'. (Truncated sequences are left out: glibc
    // replaces each of their bytes, this codec the sequence once.)
    const std::string tails[] = {
        "\xE2\x82\xAC\x80\x80",     "\xC3\xA9\x80\x80\x80", "\xF0\x9F\x98\x80\x80\x80",
        "\x80\x80\x80\x80\x80\x80", "\xC3\xE2\x82\xAC\x80", "\xC5\x93\xE2\x82\xAC\xC3\xA9",
    };
    constexpr std::size_t kPiece = 1 << 16;
    for (const std::string &tail : tails) {
        // Moves the tail across the limit one byte at a time. There are 65537 - before b's: with 0
        // the byte at offset 65536 is still a 'b', with 1 the tail starts there, and with the
        // largest value the tail ends just before it.
        for (std::size_t before = 0; before <= tail.size() + 1; ++before) {
            const std::string text = std::string(kPiece + 1 - before, 'b') + tail + "end";
            ULONG wantLost = 0;
            const std::string utf32 =
                iconvReplacing("UTF-32LE", "UTF-8", text, 1, std::string("?\0\0\0", 4), wantLost);
            // Adds to the same counter: the first pass counted bytes that are not UTF-8, this one
            // counts characters Latin-9 lacks. F0 9F 98 80 80 80 gives two stray bytes there and
            // one emoji here, 3 in all. The '?' put in by the first pass is valid and not counted
            // twice.
            const std::string want = iconvReplacing("ISO-8859-15", "UTF-32LE", utf32, 4, "?", wantLost);
            for (bool mark : {true, false}) {
                const Loaded l =
                    load((mark ? "\xEF\xBB\xBF" : "") + text, mark ? ENC_UTF8_BOM : ENC_UTF8, L15);
                ASSERT_TRUE(l.ok);
                const std::size_t at = kPiece + 1 - before;
                // Compares from eight bytes before the tail, so that a failure does not print 64
                // KB of b's; the size check below covers the length of the rest.
                EXPECT_EQ(l.text.substr(at > 8 ? at - 8 : 0), want.substr(at > 8 ? at - 8 : 0))
                    << "tail " << &tail - tails << ", limit " << before << " bytes before the end of the b's";
                EXPECT_EQ(l.text.size(), want.size());
                EXPECT_EQ(l.lost, wantLost) << "tail " << &tail - tails << ", " << before;
            }
        }
    }
}

} // namespace

// UTF-8 is converted over itself: at every length and place around the wide windows, with and
// without the wide vectors, the result equals the conversion into a buffer of its own.
TEST(CodecInPlace, UTF8OverItselfEqualsAFreshBuffer)
{
    const std::string pieces[] = {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xD0\x9F", "\xFF", "\xC3", " "};
    // With and without the 512-bit vectors (where the processor has them). The long texts are
    // converted straight over themselves after the first piece.
    for (LONG wide : {0, 1}) {
        // The call returns the former setting, which is put back after the round so that other
        // tests are not affected.
        const BOOL before = UniWideVectors(wide);
        for (int seed = 0; seed < 44; ++seed) {
            std::string text;
            // A small generator of its own, seeded by the loop, makes the same text on every
            // machine, so the seed in a failure message is enough to reproduce it.
            unsigned x = static_cast<unsigned>(seed) * 2654435761u + 1;
            // Seeds 0 to 39 give 60 to 333 pieces in steps of 7, which moves the text's end around
            // the vector windows; seeds 40 to 43 give 140000 to 350000, well past the first 64 KB.
            const int length = seed < 40 ? 60 + seed * 7 : 70000 * (seed - 38);
            for (int n = 0; n < length; ++n) {
                x = x * 1103515245u + 12345u;
                // Four picks in five are plain letters, so runs of ASCII alternate with the
                // special and broken sequences.
                text +=
                    (x >> 16) % 5 ? std::string("abcdefgh").substr((x >> 8) % 8, 1) : pieces[(x >> 4) % 7];
            }
            for (bool mark : {false, true}) {
                const std::string bytes = (mark ? "\xEF\xBB\xBF" : "") + text;
                STRPTR fresh = nullptr;
                LONG freshLength = 0;
                ULONG freshLost = 0;
                // The reference: converted without the mark into a new buffer. The byte count
                // serves as the character limit, as UTF-8 never has more characters than bytes.
                ASSERT_TRUE(UniFromUTF8ToSces(text.data(), static_cast<LONG>(text.size()),
                                              static_cast<LONG>(text.size()), &fresh, &freshLength, 111,
                                              &freshLost));
                const Loaded inPlace = load(bytes, mark ? ENC_UTF8_BOM : ENC_UTF8, 111);
                ASSERT_TRUE(inPlace.ok);
                EXPECT_EQ(inPlace.text, std::string(fresh, static_cast<std::size_t>(freshLength)))
                    << "seed " << seed << " wide " << wide << " mark " << mark;
                EXPECT_EQ(inPlace.lost, freshLost);
                std::free(fresh);
            }
        }
        UniWideVectors(before ? 1 : 0);
    }
}

// The 512-bit loop against the one-character-at-a-time path, on texts full of what they treat
// specially: Latin-1 characters the set keeps, moves (¤, œ) or lacks, other two-byte ones,
// three- and four-byte ones, and malformed and cut sequences, at every place around its
// 64-byte windows.
TEST(CodecVectors, TheWideLoopMatchesTheCharacterPath)
{
    // Includes the edges of the sequence lengths, DF BF (U+07FF, the last of two bytes) and E0 A0
    // 80 (U+0800, the first of three), besides the overlong C0 AF and the surrogate ED A0 80. Cut
    // pieces such as E2 82 join whatever piece is drawn next, which makes further malformed
    // sequences.
    const std::string pieces[] = {"a",
                                  "b c",
                                  "\xC3\xA9",
                                  "\xC2\xA0",
                                  "\xC2\xA4",
                                  "\xC5\x93",
                                  "\xD0\x9F",
                                  "\xDF\xBF",
                                  "\xE2\x82\xAC",
                                  "\xE2\x80\x99",
                                  "\xE2\xBF\xBF",
                                  "\xE3\x81\x82",
                                  "\xE0\xA0\x80",
                                  "\xF0\x9F\x98\x80",
                                  "\xE2\x82",
                                  "\xC3",
                                  "\x80",
                                  "\xFF",
                                  "\xC0\xAF",
                                  "\xE2\x28\xA1",
                                  "\xED\xA0\x80"};
    constexpr std::size_t kCount = std::size(pieces);
    for (int seed = 0; seed < 300; ++seed) {
        std::string text;
        unsigned x = static_cast<unsigned>(seed) * 2654435761u + 7;
        const int length = 40 + seed * 3;
        for (int n = 0; n < length; ++n) {
            x = x * 1103515245u + 12345u;
            text +=
                (x >> 16) % 3 ? std::string("abcdefgh").substr((x >> 8) % 8, 1) : pieces[(x >> 4) % kCount];
        }
        const auto *src = reinterpret_cast<const UBYTE *>(text.data());
        // Runs one conversion with the wide loop on or off and restores the switch before
        // returning, so the two calls below do not influence each other.
        auto convert = [&](LONG wide, ULONG &lost) {
            const BOOL wasWide = UniWideVectors(wide);
            // Each 8-bit character comes from at least one byte of input, so the text's own size
            // plus one is enough.
            std::string out(text.size() + 1, '\0');
            lost = 0;
            const LONG r =
                UniUTF8To8Bit(src, static_cast<ULONG>(text.size()), reinterpret_cast<UBYTE *>(out.data()),
                              static_cast<ULONG>(out.size()), UniPageHook(111, FALSE), &lost);
            UniWideVectors(wasWide ? 1 : 0);
            out.resize(r < 0 ? 0 : static_cast<std::size_t>(r));
            return out;
        };
        ULONG wantLost = 0, wideLost = 0;
        // The character path's result is the reference, in text and in the number of characters
        // lost.
        const std::string want = convert(0, wantLost);
        EXPECT_EQ(convert(1, wideLost), want) << "wide, seed " << seed;
        EXPECT_EQ(wideLost, wantLost) << "wide, seed " << seed;
    }
}

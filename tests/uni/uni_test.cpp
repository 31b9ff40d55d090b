// uni.library: detection, the Unicode transforms on good and malformed input, and the 8-bit
// pages checked against glibc's iconv.
#include "uni/codepages.h"
#include "uni/uni.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <random>
#include <string>
#include <vector>

namespace
{

using Bytes = std::vector<UBYTE>;

// Each int is cut down to one byte, so character literals and hex values above 0x7F can stand side
// by side in one list.
Bytes B(std::initializer_list<int> v)
{
    Bytes b;
    for (int x : v)
        b.push_back(static_cast<UBYTE>(x));
    return b;
}
// Copies by the string's own length, so zero bytes inside it survive. A plain literal turned into
// std::string ends at its first zero, which is why the cases with a NUL pass an explicit length.
Bytes S(const std::string &s)
{
    return Bytes(s.begin(), s.end());
}
std::string str(const Bytes &b)
{
    return std::string(b.begin(), b.end());
}

LONG detect(const Bytes &b)
{
    // A copy of exactly the given size, so a read past its end shows under the sanitizers.
    std::vector<UBYTE> exact(b);
    // An empty text gives two equal pointers, which may both be null, so the empty case also
    // covers a range with no memory behind it.
    return UniDetectEncoding(exact.data(), exact.data() + exact.size());
}

TEST(UniDetect, Kinds)
{
    // FF FE opens both a UTF-16LE and a UTF-32LE mark, so the bytes behind it decide: FF FE 'a' 0
    // is expected as UTF-16LE, FF FE 0 0 as UTF-32LE. Zero bytes are normal behind a mark, but in
    // a text without one they give UNIENC_NONE, and that outranks bad UTF-8.
    struct Case {
        const char *what;
        Bytes text;
        LONG kind;
    } cases[] = {
        {"empty", {}, UNIENC_ASCII},
        {"ascii", S("plain text\n"), UNIENC_ASCII},
        {"long ascii", Bytes(100, 'a'), UNIENC_ASCII},
        {"utf-8 mark", B({0xEF, 0xBB, 0xBF, 'a'}), UNIENC_UTF8_BOM},
        {"lone utf-8 mark", B({0xEF, 0xBB, 0xBF}), UNIENC_UTF8_BOM},
        {"utf-16le mark", B({0xFF, 0xFE, 'a', 0}), UNIENC_UTF16LE},
        {"lone utf-16le mark", B({0xFF, 0xFE}), UNIENC_UTF16LE},
        {"utf-16be mark", B({0xFE, 0xFF, 0, 'a'}), UNIENC_UTF16BE},
        {"utf-32le mark", B({0xFF, 0xFE, 0, 0, 'a', 0, 0, 0}), UNIENC_UTF32LE},
        {"utf-32be mark", B({0, 0, 0xFE, 0xFF}), UNIENC_UTF32BE},
        {"utf-8 ü", S("gr\xC3\xBC\xC3\x9F"), UNIENC_UTF8},
        {"utf-8 after 16 ascii", S(std::string(40, 'x') + "\xE2\x82\xAC"), UNIENC_UTF8},
        {"utf-8 four bytes", S("\xF0\x9F\x98\x80"), UNIENC_UTF8},
        {"latin-1 ü", S("gr\xFC\xDF"), UNIENC_EIGHTBIT},
        {"overlong slash", S("a\xC0\xAF"), UNIENC_EIGHTBIT},
        {"overlong three bytes", S("\xE0\x80\xAF"), UNIENC_EIGHTBIT},
        {"surrogate", S("\xED\xA0\x80"), UNIENC_EIGHTBIT},
        {"above U+10FFFF", S("\xF4\x90\x80\x80"), UNIENC_EIGHTBIT},
        {"cut off at the end", S("ab\xE2\x82"), UNIENC_EIGHTBIT},
        {"lone continuation", S("a\x80z"), UNIENC_EIGHTBIT},
        {"NUL byte", S(std::string("a\0b", 3)), UNIENC_NONE},
        {"NUL after bad utf-8",
         S(std::string("\xFF"
                       "abc\0",
                       5)),
         UNIENC_NONE},
        {"NUL after 16 ascii", S(std::string(20, 'a') + std::string(1, '\0')), UNIENC_NONE},
    };
    for (const Case &c : cases)
        EXPECT_EQ(detect(c.text), c.kind) << c.what;
}

TEST(UniDetect, MarkLengthsAndHostOrder)
{
    // Indexed by the number of the kind, so the table depends on the numeric values of the UNIENC_
    // constants. The lengths are those of EF BB BF (3), the two-byte UTF-16 marks and the
    // four-byte UTF-32 marks; kinds that have no mark give 0.
    const ULONG marks[] = {0, 3, 2, 2, 4, 4, 0, 0, 0};
    for (LONG k = 0; k <= 8; ++k)
        EXPECT_EQ(UniMarkLength(k), marks[k]) << k;

    // Five bytes are two whole units and one odd byte. 00 41 and 20 AC must become the numbers
    // 0x0041 and 0x20AC, while the trailing 0x99 has no partner to swap with.
    Bytes be16 = B({0x00, 0x41, 0x20, 0xAC, 0x99});
    UniToHostOrder(be16.data(), be16.data() + be16.size(), UNIENC_UTF16BE);
    UWORD u[2];
    // Copied rather than read through a cast pointer, because a byte buffer promises neither the
    // alignment nor the type of a UWORD. The check then holds whatever the byte order of the
    // machine.
    std::memcpy(u, be16.data(), 4);
    EXPECT_EQ(u[0], 0x0041);
    EXPECT_EQ(u[1], 0x20AC);
    EXPECT_EQ(be16[4], 0x99) << "a partial unit stays as it was";

    // Read with the highest byte first, 00 01 F6 00 is 0x0001F600.
    Bytes be32 = B({0x00, 0x01, 0xF6, 0x00});
    UniToHostOrder(be32.data(), be32.data() + 4, UNIENC_UTF32BE);
    ULONG w;
    std::memcpy(&w, be32.data(), 4);
    EXPECT_EQ(w, 0x1F600u);
}

// Host-order units as bytes.
Bytes units16(std::initializer_list<UWORD> v)
{
    // Two bytes are reserved per UWORD. The plain copy keeps each unit in the machine's own byte
    // order, which is the order the UTF-16 and UTF-32 converters are given in these tests.
    Bytes b(v.size() * 2);
    std::memcpy(b.data(), std::data(v), b.size());
    return b;
}
Bytes units32(std::initializer_list<ULONG> v)
{
    Bytes b(v.size() * 4);
    std::memcpy(b.data(), std::data(v), b.size());
    return b;
}

// What one conversion gave: the returned byte count or a negative failure, the text that count
// covers, and the number of characters replaced by a question mark.
struct Out {
    LONG result;
    std::string text;
    ULONG lost;
};

Out utf16(const Bytes &units)
{
    // units.size() counts bytes, so this is four bytes per unit and four more. A single unit needs
    // at most three bytes in UTF-8 and a surrogate pair four for its two units, so room cannot be
    // what makes a case fail.
    Bytes dst(units.size() * 2 + 4);
    ULONG lost = 0;
    // The source length is given in 16-bit units, hence the division by two, but the room in the
    // destination in bytes.
    LONG r = UniUTF16ToUTF8(units.data(), static_cast<ULONG>(units.size() / 2), dst.data(),
                            static_cast<ULONG>(dst.size()), &lost);
    // The sign is tested first, because a negative result used as an offset would end the range
    // before its beginning.
    return {r, r >= 0 ? std::string(dst.begin(), dst.begin() + r) : "", lost};
}

TEST(UniTransforms, Utf16)
{
    // A surrogate without its partner costs one question mark and does not swallow its neighbour:
    // 'a' D83D 'b' gives "a?b". In D800 D800 DC00 the first high is lost, while the second pairs
    // with DC00 to U+10000, which is F0 90 80 80. The pair D83D DE00 is U+1F600.
    struct Case {
        const char *what;
        Bytes units;
        std::string utf8;
        ULONG lost;
    } cases[] = {
        {"ascii run", units16({'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'}), "abcdefghij", 0},
        {"bmp", units16({0xFC, 0x20AC, 0x0416}), "\xC3\xBC\xE2\x82\xAC\xD0\x96", 0},
        {"pair", units16({0xD83D, 0xDE00}), "\xF0\x9F\x98\x80", 0},
        {"lone high", units16({'a', 0xD83D, 'b'}), "a?b", 1},
        {"high at the end", units16({'a', 0xD83D}), "a?", 1},
        {"lone low", units16({0xDE00, 'x'}), "?x", 1},
        {"two highs", units16({0xD800, 0xD800, 0xDC00}), "?\xF0\x90\x80\x80", 1},
        {"empty", {}, "", 0},
    };
    for (const Case &c : cases) {
        Out o = utf16(c.units);
        EXPECT_EQ(o.text, c.utf8) << c.what;
        EXPECT_EQ(o.lost, c.lost) << c.what;
    }
}

TEST(UniTransforms, Utf32InPlace)
{
    // In place behind a four-byte mark, as a loaded file converts.
    Bytes buf = B({0, 0, 0, 0});
    // 0x110000 lies above the last code point and 0xD800 is a surrogate, so these two are the lost
    // ones. The other units cover UTF-8 forms of one, two, three and four bytes.
    Bytes u = units32({'h', 'i', 0xE9, 0x20AC, 0x1F600, 0x110000, 0xD800, 'a', 'b', 'c', 'd', 'e'});
    buf.insert(buf.end(), u.begin(), u.end());
    ULONG lost = 0;
    // Works in place because a unit takes four bytes and its UTF-8 form at most four, so the
    // writing position cannot overtake the reading one. The twelve units shrink from 48 bytes to
    // 18: 2 + 2 + 3 + 4 + 2 + 5.
    LONG r = UniUTF32ToUTF8(buf.data() + 4, 12, buf.data(), static_cast<ULONG>(buf.size() - 4), &lost);
    ASSERT_GE(r, 0);
    EXPECT_EQ(std::string(buf.begin(), buf.begin() + r), "hi\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80??abcde");
    EXPECT_EQ(lost, 2u);

    // Over itself.
    Bytes self = units32({'a', 'b', 'c', 'd', 'e', 0xFF, 'f'});
    // Source and destination start at the same byte here, without the four bytes of lead the mark
    // gave above. The null pointer shows that the lost count may be left out.
    r = UniUTF32ToUTF8(self.data(), 7, self.data(), static_cast<ULONG>(self.size()), nullptr);
    ASSERT_GE(r, 0);
    // The literal is split because the f would otherwise be read as another hex digit of the
    // escape before it.
    EXPECT_EQ(std::string(self.begin(), self.begin() + r), "abcde\xC3\xBF"
                                                           "f");
}

TEST(UniTransforms, UnitsStraightTo8BitAtEveryPositionOfABlock)
{
    // One character outside ASCII at each place of a text longer than the converters' blocks.
    for (std::size_t at = 0; at < 40; ++at) {
        std::u32string text(40, U'x');
        // Only this one character differs from its neighbours, so a converter that works block by
        // block has to leave its plain path at exactly this place and take it up again behind it.
        text[at] = U'\u20AC';
        std::string want(40, 'x');
        want[at] = '\xA4'; // the euro in ISO-8859-15
        Bytes u16, u32;
        for (char32_t c : text) {
            auto w = static_cast<UWORD>(c);
            auto l = static_cast<ULONG>(c);
            // The bytes of each unit are appended as they lie in memory, so both buffers are in
            // host order like those of units16 and units32.
            u16.insert(u16.end(), reinterpret_cast<UBYTE *>(&w), reinterpret_cast<UBYTE *>(&w) + 2);
            u32.insert(u32.end(), reinterpret_cast<UBYTE *>(&l), reinterpret_cast<UBYTE *>(&l) + 4);
        }
        Bytes out(40);
        // The room is exactly one byte per character. ISO-8859-15 has the euro, so the conversion
        // must succeed without a spare byte at the end.
        ASSERT_EQ(UniUTF16To8Bit(u16.data(), 40, out.data(), 40, UniPageHook(111, FALSE)), 40) << at;
        EXPECT_EQ(str(out), want) << at;
        ASSERT_EQ(UniUTF32To8Bit(u32.data(), 40, out.data(), 40, UniPageHook(111, FALSE)), 40) << at;
        EXPECT_EQ(str(out), want) << at;
        ULONG lost = 0;
        // This has to be the last conversion of the round, as it overwrites its own source: 40
        // bytes go over the 160 they are read from. No hook is given, so the euro has no byte and
        // comes out as one lost question mark.
        ASSERT_EQ(UniUTF32To8Bit(u32.data(), 40, u32.data(), 160, nullptr, &lost), 40) << "over itself";
        EXPECT_EQ(lost, 1u);
        std::string replaced = want;
        replaced[at] = '?';
        EXPECT_EQ(std::string(u32.begin(), u32.begin() + 40), replaced);
    }
}

TEST(UniTransforms, Utf8And8BitAtEveryOffsetOfTheVectorWindows)
{
    // Each kind of character at every place of a text long enough for the vector paths, with
    // and without the processor's wide vectors: each path has its own way of cutting the text
    // into windows and of finishing at its end. Latin-9, the page with the most exceptions in
    // U+0080 to U+00FF.
    struct Case {
        // The start of a valid form that breaks off is replaced as one piece: E2 82 before z gives
        // "?z". Bytes that cannot belong together are replaced one by one: 80 may not follow E0 in
        // UTF-8, so E0 80 80 gives three question marks.
        const char *what;
        std::string utf8, eightBit;
        // Counts the losses of the piece alone. That is enough for the whole text, because the
        // head and the tail around it hold only characters that Latin-9 has.
        ULONG lost;
        bool back; // the 8-bit text gives the UTF-8 back
    } cases[] = {
        {"two-byte, looked up in registers", "\xC3\xA9", "\xE9", 0, true},
        {"two of them side by side", "\xC3\xA9\xC2\xBB", "\xE9\xBB", 0, true},
        {"two-byte the page lacks", "\xC2\xA4", "?", 1, false},
        {"two-byte above U+00FF", "\xC5\x92", "\xBC", 0, true},
        {"three-byte", "\xE2\x82\xAC", "\xA4", 0, true},
        {"two-byte above U+00FF the page lacks", "\xD0\x96", "?", 1, false},
        {"three-byte the page lacks", "\xE2\x80\x94", "?", 1, false},
        {"four-byte", "\xF0\x9F\x98\x80", "?", 1, false},
        {"overlong three-byte", "\xE0\x80\x80", "???", 3, false},
        {"three-byte cut short", "\xE2\x82z", "?z", 1, false},
        {"lone continuation", "\x80", "?", 1, false},
        {"overlong", "\xC1\xA9", "??", 2, false},
        {"lead without continuation", "\xC3z", "?z", 1, false},
        // The page's characters from lead C5 (oe, OE, S, s, Z, z caron, Y diaeresis) and the
        // euro, next to each other, to U+0080..U+00FF, to what the page lacks and to malformed
        // bytes.
        {"oe and OE", "\xC5\x93\xC5\x92", "\xBD\xBC", 0, true},
        {"carons and Y diaeresis", "\xC5\xA0\xC5\xA1\xC5\xBD\xC5\xBE\xC5\xB8", "\xA6\xA8\xB4\xB8\xBE", 0,
         true},
        {"oe, e acute, euro, oe", "\xC5\x93\xC3\xA9\xE2\x82\xAC\xC5\x93", "\xBD\xE9\xA4\xBD", 0, true},
        {"two euros", "\xE2\x82\xAC\xE2\x82\xAC", "\xA4\xA4", 0, true},
        {"euro, then a two-byte", "\xE2\x82\xAC\xC3\xBC", "\xA4\xFC", 0, true},
        {"C5 the page lacks", "\xC5\x81", "?", 1, false},
        {"leads C4, CE, C5 in turn", "\xC4\x80\xCE\xB1\xC5\x93\xC4\x81", "??\xBD?", 3, false},
        {"oe cut short", "\xC5z", "?z", 1, false},
        {"oe with a continuation too many", "\xC5\x93\x93", "\xBD?", 1, false},
        {"euro with a continuation too many", "\xE2\x82\xAC\xAC", "\xA4?", 1, false},
        {"lone lead before a euro", "\xC5\xE2\x82\xAC", "?\xA4", 1, false},
        {"euro cut before a two-byte", "\xE2\x82\xC5\x93", "?\xBD", 1, false},
        {"euro's lead with other continuations", "\xE2\x82\xAD", "?", 1, false},
    };
    // FALSE asks for the hook that takes code points to page bytes, TRUE for the one that takes
    // page bytes to code points. They belong to UniUTF8To8Bit and Uni8BitToUTF8 and cannot change
    // places.
    Hook *from = UniPageHook(111, FALSE), *to = UniPageHook(111, TRUE);
    for (BOOL wide : {TRUE, FALSE}) {
        // The switch holds beyond this call, for the conversions that follow, so one setting
        // covers the whole table before the other is tried.
        UniWideVectors(wide);
        // After plain ASCII, and after ASCII mixed with characters the registers convert:
        // e acute alone, or with oe and euros too.
        const char *const mixUTF8[] = {"\xC3\xA9", "\xC5\x93", "\xE2\x82\xAC"}, *const mixBits[] = {
                                                                                    "\xE9", "\xBD", "\xA4"};
        // 0 puts only the letter a before the piece, 1 makes every third character an e acute, and
        // 2 lets e acute, oe and euro take turns in those places.
        for (int mixed = 0; mixed < 3; ++mixed)
            for (const Case &c : cases) {
                // Goes through 0 to 139 one by one, then takes 140, 169 and 198. The dense part
                // moves the piece across many window edges, and the last three keep the running
                // time down while still reaching further into the text.
                for (std::size_t at = 0; at < 200; at += (at < 140 ? 1 : 29)) {
                    // Head and tail together are 230 characters at any position, so moving the
                    // piece does not change the number of characters around it. Even at 198 there
                    // are 32 bytes of tail behind it.
                    std::string head, headBits, tail(230 - at, 'b');
                    for (std::size_t i = 0; i < at; ++i) {
                        const bool e = mixed && i % 3 == 0;
                        // With mixed at 2, the positions 0, 3 and 6 get the entries 0, 1 and 2,
                        // and position 9 starts over. With mixed at 1, the index stays 0, the e
                        // acute.
                        const std::size_t k = mixed == 2 ? (i / 3) % 3 : 0;
                        head += e ? mixUTF8[k] : "a";
                        headBits += e ? mixBits[k] : "a";
                    }
                    Bytes in = S(head + c.utf8 + tail);
                    std::string want = headBits + c.eightBit + tail;
                    Bytes out(want.size()); // exact, so an overrun shows under the sanitizers
                    ULONG lost = 0;
                    ASSERT_EQ(UniUTF8To8Bit(in.data(), static_cast<ULONG>(in.size()), out.data(),
                                            static_cast<ULONG>(out.size()), from, &lost),
                              static_cast<LONG>(want.size()))
                        << c.what << " at " << at << " wide " << wide << " mixed " << mixed;
                    EXPECT_EQ(str(out), want)
                        << c.what << " at " << at << " wide " << wide << " mixed " << mixed;
                    EXPECT_EQ(lost, c.lost)
                        << c.what << " at " << at << " wide " << wide << " mixed " << mixed;
                    // A question mark no longer tells which character it replaced, so pieces with
                    // a loss cannot be turned back.
                    if (!c.back)
                        continue;
                    // The way back starts from the expected bytes and not from out, so a mistake
                    // in the first direction cannot cause or hide one here. The UTF-8 buffer is
                    // exactly as long as the original text, which also checks the last byte of
                    // room.
                    Bytes latin = S(want), utf8(in.size());
                    ASSERT_EQ(Uni8BitToUTF8(latin.data(), static_cast<ULONG>(latin.size()), utf8.data(),
                                            static_cast<ULONG>(utf8.size()), to),
                              static_cast<LONG>(in.size()))
                        << c.what << " at " << at << " wide " << wide;
                    EXPECT_EQ(utf8, in) << c.what << " at " << at << " wide " << wide;
                }
            }
    }
    // The loop ends with the wide vectors off. Without this line the tests that run later in the
    // same process would go through the narrow paths only.
    UniWideVectors(TRUE);
}

// A foreign mapping to UTF-8 with forms of every length: Latin-9, but 0x80 to 0x87 lost (a
// surrogate), 0x88 to 0x8F four bytes long and 0x90 to 0x97 three.
IPTR mixedLengthsToUnicode(Hook *, APTR, APTR message)
{
    // The byte travels as the value of the message pointer itself; it is cast back to a number and
    // must not be dereferenced.
    const auto b = static_cast<ULONG>(reinterpret_cast<IPTR>(message));
    if (b >= 0x80 && b < 0x88)
        return 0xD800;
    // 0x88 becomes 0x1F688, which is above U+FFFF and so takes four bytes in UTF-8.
    if (b >= 0x88 && b < 0x90)
        return 0x1F600 + b;
    // 0x90 becomes 0x2190, which lies between U+0800 and U+FFFF and so takes three bytes.
    if (b >= 0x90 && b < 0x98)
        return 0x2100 + b;
    return UniPageToUnicode(UniGetCodePage(111), static_cast<UBYTE>(b));
}

// The outcome of one run, kept so that a wide and a narrow run can be compared. out is cut to the
// returned length, and is empty when the result is negative.
struct Converted {
    LONG result;
    Bytes out;
    ULONG lost;
    bool operator==(const Converted &) const = default;
};

// Long texts of characters drawn at random, converted with and without the wide vectors: the
// two must agree to the byte and to the lost count, over pages whose characters take other
// leads (C4/C5, CE/CF, D0/D1), and also when the text is converted over itself.
TEST(UniTransforms, WideVectorsAgreeWithTheNarrowPathsOnRandomText)
{
    // The first four entries must stay plain ASCII, as the loop below draws from them alone with
    // rng() % 4. The six at the end are malformed on their own, but may join with what is drawn
    // next: C5 followed by 93 is a valid oe.
    const char *const pieces[] = {"a",
                                  "b",
                                  " ",
                                  "\n",
                                  ",",
                                  "?",
                                  "\xC3\xA9",
                                  "\xC3\xBC",
                                  "\xC3\x9F",
                                  "\xC2\xAB",
                                  "\xC2\xA4",
                                  "\xC5\x93",
                                  "\xC5\x92",
                                  "\xC5\xA0",
                                  "\xC5\xB8",
                                  "\xC5\xBE",
                                  "\xC4\x85",
                                  "\xC4\x8D",
                                  "\xCE\xB1",
                                  "\xCF\x89",
                                  "\xD0\x96",
                                  "\xD1\x8F",
                                  "\xDF\xBF",
                                  "\xE2\x82\xAC",
                                  "\xE2\x80\x99",
                                  "\xF0\x9F\x98\x80",
                                  "\xC5",
                                  "\x93",
                                  "\xE2\x82",
                                  "\xC0\xAF",
                                  "\xED\xA0\x80",
                                  "\xFF"};
    // The fixed seed gives the same texts from run to run, so a failure can be repeated by its
    // code set and round. A new draw or a new piece changes the texts that come after it.
    std::mt19937 rng(7);
    // Converts one text either into a buffer of its own or over itself. It copies the input before
    // working in place, because the caller needs the same bytes for the next run.
    auto toEightBit = [](const Bytes &in, Hook *map, bool overItself) {
        Converted c{0, {}, 0};
        if (overItself) {
            // 64 bytes of room before the text, as a loaded file converts after its mark.
            Bytes buf(64 + in.size());
            std::copy(in.begin(), in.end(), buf.begin() + 64);
            c.result = UniUTF8To8Bit(buf.data() + 64, static_cast<ULONG>(in.size()), buf.data(),
                                     static_cast<ULONG>(buf.size()), map, &c.lost);
            c.out.assign(buf.begin(), buf.begin() + std::max<LONG>(c.result, 0));
        } else {
            // The UTF-8 length is enough room: a character, or a malformed piece, takes at least
            // one byte in the source and gives one byte in the page.
            c.out.resize(in.size());
            c.result = UniUTF8To8Bit(in.data(), static_cast<ULONG>(in.size()), c.out.data(),
                                     static_cast<ULONG>(c.out.size()), map, &c.lost);
            c.out.resize(static_cast<std::size_t>(std::max<LONG>(c.result, 0)));
        }
        return c;
    };
    // 0 stands for no hook at all. By the numbering in iconvName, 111 is ISO-8859-15, 5 is
    // ISO-8859-2, 10 is ISO-8859-7 and 8 is ISO-8859-5, whose letters bring in the other lead
    // bytes.
    for (ULONG cs : {0u, 111u, 5u, 10u, 8u}) {
        Hook *map = cs ? UniPageHook(cs, FALSE) : nullptr;
        for (int round = 0; round < 18; ++round) {
            // Mostly ASCII in some texts, mostly not in others; the last rounds in long texts
            // whose plain ASCII stretches and accented ones take turns, as in English prose.
            const unsigned plain = 40u + 10u * static_cast<unsigned>(round % 6);
            std::string text;
            while (text.size() < (round < 12 ? 3000u : 20000u)) {
                // In the long rounds about one draw in eight first adds a run of a single letter,
                // 0 to 299 long.
                if (round >= 12 && rng() % 8 == 0)
                    text += std::string(rng() % 300, static_cast<char>('a' + rng() % 26));
                // plain is the percentage drawn from the four ASCII pieces. The rest comes from
                // the whole list, in which six of 32 entries are ASCII, so plain at 40 really
                // makes about 51 of 100 pieces ASCII.
                text += rng() % 100 < plain ? pieces[rng() % 4] : pieces[rng() % std::size(pieces)];
            }
            Bytes in = S(text);
            for (bool overItself : {false, true}) {
                UniWideVectors(TRUE);
                const Converted wide = toEightBit(in, map, overItself);
                UniWideVectors(FALSE);
                const Converted narrow = toEightBit(in, map, overItself);
                EXPECT_EQ(wide.result, narrow.result) << cs << " round " << round;
                EXPECT_EQ(wide.lost, narrow.lost) << cs << " round " << round;
                // Compared as a truth value, so a mismatch reports the round and not two texts of
                // thousands of bytes.
                EXPECT_TRUE(wide.out == narrow.out)
                    << cs << " round " << round << " over itself " << overItself;
            }
        }
    }

    // And 8-bit text to UTF-8, with forms of two and three bytes, and a foreign mapping with
    // lost bytes and four-byte forms.
    Hook mixed{mixedLengthsToUnicode, nullptr, nullptr};
    // Latin-9 gives forms of up to three bytes. In 2104 the bytes from 0xC0 up are Cyrillic
    // letters of two bytes, while its euro and 0xAA take three. The last hook is not one of the
    // library's own, so it covers the way a caller's mapping is handled.
    for (Hook *map : {UniPageHook(111, TRUE), UniPageHook(2104, TRUE), &mixed}) {
        for (int round = 0; round < 12; ++round) {
            const unsigned plain = 40u + 10u * static_cast<unsigned>(round % 6);
            Bytes in(3000);
            for (UBYTE &b : in)
                b = static_cast<UBYTE>(rng() % 100 < plain ? 'a' + rng() % 26 : rng() % 256);
            Converted got[2];
            for (int w = 0; w < 2; ++w) {
                UniWideVectors(w == 0);
                // Four bytes for each source byte is the longest UTF-8 form, so neither run can
                // fail for lack of room.
                got[w].out.resize(in.size() * 4);
                // The array leaves the numbers of its elements unset, so lost gets a value before
                // its address is passed on.
                got[w].lost = 0;
                got[w].result = Uni8BitToUTF8(in.data(), static_cast<ULONG>(in.size()), got[w].out.data(),
                                              static_cast<ULONG>(got[w].out.size()), map, &got[w].lost);
                got[w].out.resize(static_cast<std::size_t>(std::max<LONG>(got[w].result, 0)));
            }
            EXPECT_EQ(got[0].result, got[1].result) << round;
            EXPECT_EQ(got[0].lost, got[1].lost) << round;
            EXPECT_TRUE(got[0].out == got[1].out) << round;
        }
    }
    UniWideVectors(TRUE);
}

TEST(UniTransforms, PartialConversionStopsBetweenCharacters)
{
    // Room runs out in the middle of a character's form: the conversion stops before it, and
    // the rest converted on its own completes the text.
    std::string latin = std::string(150, 'a') + std::string(100, '\xA4') + "end"; // euros, three bytes each
    Bytes in = S(latin);
    std::string want = std::string(150, 'a');
    // The 253 source bytes become 453: 150 letters, 100 euros of three bytes, and "end".
    for (int i = 0; i < 100; ++i)
        want += "\xE2\x82\xAC";
    want += "end";
    for (BOOL wide : {TRUE, FALSE}) {
        UniWideVectors(wide);
        // 149 ends among the letters, while 151 and 152 leave one and two bytes, too few for the
        // first euro. 200 has 50 bytes behind the letters, which is 16 euros and two bytes over,
        // so the result is 198. 449 likewise stops at 447.
        for (ULONG room : {0u, 149u, 151u, 152u, 200u, 449u}) {
            // The buffer has the full length although the first call may use only room bytes of
            // it; the second call appends the rest to the same buffer.
            Bytes out(want.size());
            ULONG used = 0;
            LONG r = Uni8BitToUTF8Part(in.data(), static_cast<ULONG>(in.size()), out.data(), room,
                                       UniPageHook(111, TRUE), &used);
            ASSERT_GE(r, 0);
            ASSERT_LE(static_cast<ULONG>(r), room) << room;
            EXPECT_EQ(std::string(out.begin(), out.begin() + r), want.substr(0, static_cast<std::size_t>(r)))
                << room;
            // Ties the bytes read to the bytes written. With room for 200, used is 166 and the
            // result 150 + 3 * 16 = 198; up to 150 the two counts are equal.
            EXPECT_EQ(static_cast<ULONG>(r), used <= 150 ? used : 150 + 3 * (used - 150)) << room;
            // Three free bytes would have held another euro, so more than two left over means the
            // conversion gave up too soon.
            EXPECT_LE(room - static_cast<ULONG>(r), 2u) << "stopped early at " << room;
            // Goes on at the first byte not yet read and writes right behind the first part. The
            // offsets are worked out before the call, so used can be passed again, but afterwards
            // it no longer holds the count of the first part.
            LONG more = Uni8BitToUTF8Part(
                in.data() + used, static_cast<ULONG>(in.size()) - used, out.data() + r,
                static_cast<ULONG>(want.size()) - static_cast<ULONG>(r), UniPageHook(111, TRUE), &used);
            EXPECT_EQ(r + more, static_cast<LONG>(want.size())) << room;
            EXPECT_EQ(str(out), want) << room;
        }
    }
    UniWideVectors(TRUE);
}

TEST(UniTransforms, Utf8To8BitReplacesEachMalformedSequenceOnce)
{
    // No hook is given in this test, so the target is Latin-1 and the euro is lost. F0 9F 98 at
    // the end is one broken-off form and costs one question mark; F4 90 80 80 would lie above
    // U+10FFFF, so its four bytes fall singly.
    struct Case {
        const char *what;
        std::string in, out;
        ULONG lost;
    } cases[] = {
        {"latin-1 range", "gr\xC3\xBC\xC3\x9F", "gr\xFC\xDF", 0},
        {"outside latin-1", "\xE2\x82\xAC 5", "? 5", 1},
        {"overlong", "a\xC0\xAFz", "a??z", 2},
        {"surrogate", "\xED\xA0\x80x", "???x", 3},
        {"cut-off three-byte sequence",
         "\xE2\x82"
         "A",
         "?A", 1},
        {"cut off at the end", "ab\xF0\x9F\x98", "ab?", 1},
        {"above U+10FFFF", "\xF4\x90\x80\x80", "????", 4},
        {"lone continuation", "\x80", "?", 1},
        {"long ascii then ü", std::string(33, 'a') + "\xC3\xBC" + std::string(20, 'b'),
         std::string(33, 'a') + "\xFC" + std::string(20, 'b'), 0},
    };
    for (const Case &c : cases) {
        Bytes in = S(c.in);
        ULONG chars = UniUTF8Chars(in.data(), static_cast<ULONG>(in.size()));
        // UniUTF8Chars has to count a malformed piece just as the converter replaces it, because
        // its result is used below as the exact size of the destination.
        EXPECT_EQ(chars, c.out.size()) << c.what;
        Bytes dst(chars);
        ULONG lost = 0;
        LONG r = UniUTF8To8Bit(in.data(), static_cast<ULONG>(in.size()), dst.data(), chars, nullptr, &lost);
        ASSERT_EQ(r, static_cast<LONG>(c.out.size())) << c.what;
        EXPECT_EQ(str(dst), c.out) << c.what;
        EXPECT_EQ(lost, c.lost) << c.what;
    }
}

TEST(UniTransforms, ShortDestinationFailsWithoutWritingPastIt)
{
    std::string text = std::string(40, 'a') + "\xC3\xBC" + std::string(40, 'b');
    Bytes in = S(text);
    // The text needs 81 bytes, so 80 is short by only the last letter. 40 ends right before the
    // two-byte character, and 15 and 16 lie on both sides of a 16-byte step.
    for (ULONG size : {0u, 1u, 15u, 16u, 40u, 80u}) {
        Bytes dst(size); // exact, so the sanitizers see any overrun
        EXPECT_EQ(UniUTF8To8Bit(in.data(), static_cast<ULONG>(in.size()), dst.data(), size, nullptr, nullptr),
                  -1)
            << size;
    }
    // 42 bytes become 44 in UTF-8. 41 leaves a single byte for the first two-byte form, and 43 a
    // single byte for the second, so half a form must not be written past the end.
    Bytes latin = S(std::string(40, 'a') + "\xFC\xFC");
    for (ULONG size : {0u, 16u, 41u, 43u}) {
        Bytes dst(size);
        EXPECT_EQ(Uni8BitToUTF8(latin.data(), static_cast<ULONG>(latin.size()), dst.data(), size, nullptr),
                  -1)
            << size;
    }
    // The counterpart to the failures above: room that fits exactly has to be enough, so a
    // converter may not ask for spare bytes.
    Bytes exact(44);
    EXPECT_EQ(Uni8BitToUTF8(latin.data(), static_cast<ULONG>(latin.size()), exact.data(), 44, nullptr), 44);
    // One byte for the letter and three for the euro make four, one more than the buffer has.
    Bytes u16 = units16({'a', 0x20AC});
    Bytes small(3);
    EXPECT_EQ(UniUTF16ToUTF8(u16.data(), 2, small.data(), 3), -1);
}

TEST(UniTransforms, LengthHelpers)
{
    EXPECT_EQ(UniCodePointLength(0x7F), 1u);
    EXPECT_EQ(UniCodePointLength(0x80), 2u);
    EXPECT_EQ(UniCodePointLength(0x20AC), 3u);
    EXPECT_EQ(UniCodePointLength(0x10FFFF), 4u);
    // A value above U+10FFFF and a lone surrogate count as one byte, the length of the question
    // mark the converters write in their place.
    EXPECT_EQ(UniCodePointLength(0x110000), 1u);
    EXPECT_EQ(UniCodePointLength(0xDC00), 1u);
    // Only the sum is checked: the two halves of a pair together must give the four bytes of its
    // UTF-8 form, however they are divided.
    EXPECT_EQ(UniUTF16UnitLength(0xD83D) + UniUTF16UnitLength(0xDE00), 4u);
    // Counts g, r, two accented letters, a space, the euro, another space and the stray 80, which
    // counts as one character.
    EXPECT_EQ(UniUTF8StrLen("gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \x80"), 8u);
}

// ---- The 8-bit pages against glibc.

std::string iconvName(ULONG cs)
{
    // The low numbers follow the rule in the default branch: 10 gives ISO-8859-7 and 11 gives
    // ISO-8859-8. The listed code sets do not fit it and need their names spelled out, so a new
    // one outside the rule needs a case here.
    switch (cs) {
    case 2259:
        return "ISO-8859-11";
    case 109:
        return "ISO-8859-13";
    case 110:
        return "ISO-8859-14";
    case 111:
        return "ISO-8859-15";
    case 112:
        return "ISO-8859-16";
    default:
        return "ISO-8859-" + std::to_string(cs - 3);
    }
}

// The code point of a byte through iconv, or -1 when the standard leaves it undefined.
long iconvToUnicode(iconv_t cd, UBYTE b)
{
    char in[1] = {static_cast<char>(b)};
    ULONG out = 0;
    // iconv writes straight into the number. The target is UTF-32LE, so out holds the code point
    // only on a machine that stores the lowest byte first.
    char *ip = in, *op = reinterpret_cast<char *>(&out);
    size_t il = 1, ol = 4;
    // A call with null pointers puts the descriptor back into its initial state, so that nothing
    // left from the byte before can affect this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1))
        return -1;
    return static_cast<long>(out);
}

// The other direction: the page byte of a code point, or -1 when the page has none. Surrogates are
// not valid UTF-32, so iconv turns them down and they end up as -1 too.
long iconvFromUnicode(iconv_t cd, ULONG cp)
{
    char out[4];
    char *ip = reinterpret_cast<char *>(&cp), *op = out;
    size_t il = 4, ol = 4;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // ol starts at 4, so 3 means that exactly one byte was written. Anything else does not count
    // as a mapping to a single byte.
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || ol != 3)
        return -1;
    // The step through UBYTE keeps bytes from 0x80 up positive; as a signed char they would look
    // like the failure value.
    return static_cast<UBYTE>(out[0]);
}

TEST(UniPages, MatchGlibc)
{
    for (ULONG cs : uni::pageCodeSets) {
        if (cs == 2104)
            continue; // not in glibc; checked below
        std::string name = iconvName(cs);
        // iconv_open takes the target first, so this descriptor turns page bytes into code points
        // and the next one code points into page bytes.
        iconv_t to = iconv_open("UTF-32LE", name.c_str());
        iconv_t from = iconv_open(name.c_str(), "UTF-32LE");
        ASSERT_NE(to, reinterpret_cast<iconv_t>(-1)) << name;
        ASSERT_NE(from, reinterpret_cast<iconv_t>(-1)) << name;
        const UniCodePage *page = UniGetCodePage(cs);
        ASSERT_TRUE(page) << name;
        // Remembers the bytes the standard leaves undefined, for the check of the opposite
        // direction further down.
        std::vector<bool> undefinedSelf(256, false);
        for (unsigned b = 0; b < 256; ++b) {
            long want = iconvToUnicode(to, static_cast<UBYTE>(b));
            if (want < 0) {
                // An undefined byte must stand for the code point of the same number, so that it
                // is not lost on the way to UTF-8.
                EXPECT_EQ(UniPageToUnicode(page, static_cast<UBYTE>(b)), b)
                    << name << " undefined byte " << b;
                undefinedSelf[b] = true;
            } else {
                EXPECT_EQ(UniPageToUnicode(page, static_cast<UBYTE>(b)), static_cast<ULONG>(want))
                    << name << " byte " << b;
            }
        }
        for (ULONG cp = 0; cp < 0x10000; ++cp) {
            long want = iconvFromUnicode(from, cp);
            ULONG got = UniPageFromUnicode(page, cp);
            // Where glibc has a byte, the page must give the same one. A code point that belongs
            // to an undefined byte may give that byte back or nothing. Every other code point of
            // the BMP must give UNIMAP_NONE, so a mapping too many fails as well.
            if (want >= 0)
                EXPECT_EQ(got, static_cast<ULONG>(want)) << name << " U+" << std::hex << cp;
            else if (cp < 256 && undefinedSelf[cp] && got != UNIMAP_NONE)
                EXPECT_EQ(got, cp) << name << " undefined byte back";
            else
                EXPECT_EQ(got, UNIMAP_NONE) << name << " U+" << std::hex << cp;
        }
        iconv_close(to);
        iconv_close(from);
    }
}

TEST(UniPages, Amiga1251)
{
    const UniCodePage *page = UniGetCodePage(2104);
    ASSERT_TRUE(page);
    for (unsigned b = 0; b < 256; ++b) {
        // Bytes stand for the code point of their own number unless listed. From 0xC0 on, the
        // letters run without a gap: 0xC0 is U+0410 and 0xFF is U+044F.
        ULONG want = b;
        if (b == 0xA4)
            want = 0x20AC;
        else if (b == 0xA8)
            want = 0x0401;
        else if (b == 0xAA)
            want = 0x2116;
        else if (b == 0xB8)
            want = 0x0451;
        else if (b >= 0xC0)
            want = 0x0410 + (b - 0xC0);
        EXPECT_EQ(UniPageToUnicode(page, static_cast<UBYTE>(b)), want) << b;
        // Asks for the way back with the expected code point, so no two bytes of this page may
        // share one.
        EXPECT_EQ(UniPageFromUnicode(page, want), b) << b;
    }
    EXPECT_EQ(UniPageFromUnicode(page, 0xE9), UNIMAP_NONE) << "é is not Cyrillic";
    EXPECT_EQ(UniPageFromUnicode(page, 0xA4), UNIMAP_NONE) << "¤ gave its byte to €";
}

// A hook of the caller's own: the converters ask it and remember its answers.
IPTR countingFromUnicode(Hook *hook, APTR, APTR message)
{
    // h_Data points to the caller's counter, which goes up once per question and so shows how
    // often the converter asked the hook.
    ++*static_cast<int *>(hook->h_Data);
    return UniPageFromUnicode(UniGetCodePage(10), static_cast<ULONG>(reinterpret_cast<IPTR>(message)));
}
IPTR greekToUnicode(Hook *, APTR, APTR message)
{
    return UniPageToUnicode(UniGetCodePage(10), static_cast<UBYTE>(reinterpret_cast<IPTR>(message)));
}

TEST(UniPages, ForeignHooksGiveTheSameTextAsThePageHooks)
{
    // Every Greek page byte, then every other code point of the BMP once and some twice.
    std::string text;
    for (unsigned b = 0x20; b < 256; ++b) {
        std::uint32_t cp = UniPageToUnicode(UniGetCodePage(10), static_cast<UBYTE>(b));
        char buf[4];
        // Three bytes cover everything below U+10000. The Greek alpha, U+03B1, takes two: C0 | 0E
        // is CE, and 80 | 31 is B1.
        int n = cp < 0x80 ? 1 : cp < 0x800 ? 2 : 3;
        if (n == 1)
            buf[0] = static_cast<char>(cp);
        else if (n == 2)
            buf[0] = static_cast<char>(0xC0 | (cp >> 6)), buf[1] = static_cast<char>(0x80 | (cp & 0x3F));
        else
            buf[0] = static_cast<char>(0xE0 | (cp >> 12)),
            buf[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
            buf[2] = static_cast<char>(0x80 | (cp & 0x3F));
        text.append(buf, static_cast<std::size_t>(n));
    }
    // Takes every seventh code point from U+0080 to U+2FFF, 1738 of them, and appends each twice
    // in a row, so a converter that remembers its answers has one question to save per pair.
    for (ULONG cp = 0x80; cp < 0x3000; cp += 7) {
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        char buf[3];
        int n = cp < 0x800 ? 2 : 3;
        if (n == 2)
            buf[0] = static_cast<char>(0xC0 | (cp >> 6)), buf[1] = static_cast<char>(0x80 | (cp & 0x3F));
        else
            buf[0] = static_cast<char>(0xE0 | (cp >> 12)),
            buf[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
            buf[2] = static_cast<char>(0x80 | (cp & 0x3F));
        text.append(buf, static_cast<std::size_t>(n));
        text.append(buf, static_cast<std::size_t>(n));
    }
    Bytes in = S(text);
    ULONG chars = UniUTF8Chars(in.data(), static_cast<ULONG>(in.size()));
    Bytes viaPage(chars), viaHook(chars);
    ULONG lostPage = 0, lostHook = 0;
    int calls = 0;
    // The third member is the h_Data that countingFromUnicode increments, so calls has to outlive
    // the conversion.
    Hook own{countingFromUnicode, nullptr, &calls};
    LONG a = UniUTF8To8Bit(in.data(), static_cast<ULONG>(in.size()), viaPage.data(), chars,
                           UniPageHook(10, FALSE), &lostPage);
    LONG b = UniUTF8To8Bit(in.data(), static_cast<ULONG>(in.size()), viaHook.data(), chars, &own, &lostHook);
    ASSERT_EQ(a, static_cast<LONG>(chars));
    ASSERT_EQ(b, a);
    EXPECT_EQ(viaHook, viaPage);
    EXPECT_EQ(lostHook, lostPage);
    // Makes sure that the text really holds many characters the page lacks; otherwise equal lost
    // counts would prove little.
    EXPECT_GT(lostPage, 100u);
    EXPECT_LT(calls, static_cast<int>(chars)) << "repeated characters are not asked again";

    // And back: every byte through both kinds of hook.
    Bytes all(256);
    for (unsigned i = 0; i < 256; ++i)
        all[i] = static_cast<UBYTE>(i);
    Bytes u1(1024), u2(1024);
    Hook greek{greekToUnicode, nullptr, nullptr};
    LONG n1 = Uni8BitToUTF8(all.data(), 256, u1.data(), 1024, UniPageHook(10, TRUE));
    LONG n2 = Uni8BitToUTF8(all.data(), 256, u2.data(), 1024, &greek);
    // Bytes from 0x80 up take at least two bytes in UTF-8, so a correct result is longer than the
    // source.
    ASSERT_GT(n1, 256);
    EXPECT_EQ(n1, n2);
    // Compares the whole buffers, including the zeros behind the text, and not just the part the
    // returned length covers.
    EXPECT_EQ(u1, u2);
}

TEST(UniPages, EveryByteSurvivesTheRoundTrip)
{
    Bytes all(256);
    for (unsigned i = 0; i < 256; ++i)
        all[i] = static_cast<UBYTE>(i);
    for (ULONG cs : uni::pageCodeSets) {
        Bytes utf8(1024), back(256);
        ULONG lost = 0;
        LONG n = Uni8BitToUTF8(all.data(), 256, utf8.data(), 1024, UniPageHook(cs, TRUE), &lost);
        ASSERT_GT(n, 0);
        // The room is exactly 256 bytes. Undefined bytes are included and must come back as well,
        // which is stricter than MatchGlibc, where UNIMAP_NONE is accepted for them.
        LONG m = UniUTF8To8Bit(utf8.data(), static_cast<ULONG>(n), back.data(), 256, UniPageHook(cs, FALSE),
                               &lost);
        ASSERT_EQ(m, 256);
        EXPECT_EQ(lost, 0u) << cs;
        for (unsigned b = 0; b < 256; ++b) {
            // ISO-8859-8 leaves 0xD7 undefined, and its code point × is the standard's 0xAA.
            UBYTE want = (cs == 11 && b == 0xD7) ? 0xAA : static_cast<UBYTE>(b);
            EXPECT_EQ(back[b], want) << cs << " byte " << b;
        }
    }
}

} // namespace

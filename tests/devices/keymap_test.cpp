/*
 * Checks the key translation in both directions it is used: Qt keys and modifiers to raw codes and
 * qualifiers, and raw codes with qualifiers to the bytes they type. The first tests go through
 * rawKeyFromQtKey, the later ones through map, which wraps MapRawKey around a made-up input event.
 * Expected codes for letters and punctuation come from rawKeyForChar, so those rows follow the
 * keymap instead of fixed numbers. The last test joins the two lookups by finding the key of a
 * character and typing it back.
 */
#include "devices/keymap.h"

#include <gtest/gtest.h>

#include <Qt>

#include <string>

namespace
{

// Room must stay within the 8 bytes of buf, because MapRawKey is told it may fill that much. A
// negative count becomes "<overflow>", which keeps it apart from the empty string of a key that
// types nothing.
std::string map(UWORD code, UWORD qual, LONG room = 8)
{
    InputEvent ie;
    ie.ie_Class = IECLASS_RAWKEY;
    ie.ie_Code = code;
    ie.ie_Qualifier = qual;
    char buf[8] = {};
    const LONG n = MapRawKey(&ie, buf, room, nullptr);
    return n < 0 ? std::string("<overflow>") : std::string(buf, static_cast<std::size_t>(n));
}

TEST(Keymap, QtKeysBecomeRawCodes)
{
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        UWORD code;
        UWORD qual;
    };
    const std::vector<Case> cases = {
        {Qt::Key_F1, Qt::NoModifier, 0x50, 0},
        {Qt::Key_F10, Qt::NoModifier, 0x59, 0},
        {Qt::Key_F11, Qt::NoModifier, 0x4B, 0},
        {Qt::Key_F12, Qt::ControlModifier, 0x6F, IEQUALIFIER_CONTROL},
        {Qt::Key_Return, Qt::NoModifier, 68, 0},
        {Qt::Key_Escape, Qt::NoModifier, RAWKEY_ESCAPE, 0},
        {Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier, rawKeyForChar('r'),
         IEQUALIFIER_CONTROL | IEQUALIFIER_LSHIFT},
        {Qt::Key_Greater, Qt::ShiftModifier, rawKeyForChar('.'), IEQUALIFIER_LSHIFT},
        {Qt::Key_Period, Qt::AltModifier, rawKeyForChar('.'), IEQUALIFIER_LALT},
        {Qt::Key_Up, Qt::MetaModifier, RAWKEY_UP, IEQUALIFIER_LCOMMAND},
        {Qt::Key_Tab, Qt::NoModifier, RAWKEY_TAB, 0},
        {Qt::Key_Backspace, Qt::NoModifier, RAWKEY_BACKSPACE, 0},
        {Qt::Key_Delete, Qt::NoModifier, RAWKEY_DELETE, 0},
        {Qt::Key_7, Qt::NoModifier, rawKeyForChar('7'), 0},
        {Qt::Key_unknown, Qt::NoModifier, IECODE_NOKEY, 0},
    };
    for (const Case &c : cases) {
        // The two flags are release and auto-repeat; both are off here, so the qualifier holds the
        // modifiers alone.
        const RawKey r = rawKeyFromQtKey(c.key, static_cast<unsigned>(c.mods.toInt()), false, false);
        EXPECT_EQ(r.code, c.code) << c.key;
        EXPECT_EQ(r.qualifier, c.qual) << c.key;
    }
}

TEST(Keymap, ReleaseAndRepeat)
{
    EXPECT_EQ(rawKeyFromQtKey(Qt::Key_F3, 0, true, false).code, 0x52 | IECODE_UP_PREFIX);
    EXPECT_EQ(rawKeyFromQtKey(Qt::Key_A, 0, false, true).qualifier, IEQUALIFIER_REPEAT);
    EXPECT_EQ(rawKeyFromQtKey(Qt::Key_F4, Qt::ControlModifier, true, true).code, IECODE_NOKEY)
        << "the release of an auto-repeat is no key-up: the key is still held";
    EXPECT_EQ(rawKeyFromQtKey(Qt::Key_unknown, 0, true, false).code, IECODE_NOKEY)
        << "no key-up bit on no key";
}

TEST(Keymap, MapRawKeyCharacters)
{
    const UWORD r = rawKeyForChar('r'), dot = rawKeyForChar('.');
    struct Case {
        UWORD code;
        UWORD qual;
        std::string out;
    };
    const std::vector<Case> cases = {
        {r, 0, "r"},
        {r, IEQUALIFIER_LSHIFT, "R"},
        {r, IEQUALIFIER_CAPSLOCK, "R"},
        {r, IEQUALIFIER_CONTROL | IEQUALIFIER_LSHIFT, "r"}, // Control: the unshifted character
        {dot, IEQUALIFIER_RSHIFT, ">"},
        {dot, IEQUALIFIER_CONTROL | IEQUALIFIER_LSHIFT, "."},
        {rawKeyForChar('t'), IEQUALIFIER_CONTROL, "t"},
        {static_cast<UWORD>(r | IECODE_UP_PREFIX), 0, ""},
        {RAWKEY_RETURN, 0, "\r"},
        {RAWKEY_F1, 0, "\2330~"},
        {RAWKEY_F12, 0, "\23321~"},
        {RAWKEY_UP, 0, "\233A"},
        {RAWKEY_LSHIFT, IEQUALIFIER_LSHIFT, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(map(c.code, c.qual), c.out) << c.code;
    // F12 above types four bytes. With room for two, F11 must report failure and not hand back a
    // cut-off sequence.
    EXPECT_EQ(map(RAWKEY_F11, 0, 2), "<overflow>");
}

TEST(Keymap, EveryPrintableAsciiCharacterRoundTrips)
{
    for (char c = ' '; c < 0x7F; ++c) {
        const UWORD code = rawKeyForChar(c);
        ASSERT_NE(code, IECODE_NOKEY) << c;
        // What the bare key does not type must sit on its shifted level: for 'R' the bare key
        // gives "r", so the next call adds Shift.
        const bool shifted = map(code, 0) != std::string(1, c);
        EXPECT_EQ(map(code, shifted ? IEQUALIFIER_LSHIFT : 0), std::string(1, c)) << c;
    }
}

} // namespace

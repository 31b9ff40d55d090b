// Raw keys: the positional key codes, qualifiers and the key-up bit the program's input
// handlers see, the conversion from Qt's key events, and MapRawKey.
#pragma once

#include "exec/types.h"

class QKeyEvent;

// ---- qualifiers ----
inline constexpr UWORD IEQUALIFIER_LSHIFT = 0x0001;
inline constexpr UWORD IEQUALIFIER_RSHIFT = 0x0002;
inline constexpr UWORD IEQUALIFIER_CAPSLOCK = 0x0004;
inline constexpr UWORD IEQUALIFIER_CONTROL = 0x0008;
inline constexpr UWORD IEQUALIFIER_LALT = 0x0010;
inline constexpr UWORD IEQUALIFIER_RALT = 0x0020;
inline constexpr UWORD IEQUALIFIER_LCOMMAND = 0x0040;
inline constexpr UWORD IEQUALIFIER_RCOMMAND = 0x0080;
inline constexpr UWORD IEQUALIFIER_NUMERICPAD = 0x0100;
inline constexpr UWORD IEQUALIFIER_REPEAT = 0x0200;
inline constexpr UWORD IEQUALIFIER_MIDBUTTON = 0x1000;
inline constexpr UWORD IEQUALIFIER_RBUTTON = 0x2000;
inline constexpr UWORD IEQUALIFIER_LEFTBUTTON = 0x4000;

// The key-up bit of a raw code.
inline constexpr UWORD IECODE_UP_PREFIX = 0x80;
inline constexpr UWORD IECODE_KEY_CODE_LAST = 0x7F;
// No key (a Qt key we do not know).
inline constexpr UWORD IECODE_NOKEY = 0xFF;

// ---- raw key codes of the keys that have no character of their own ----
inline constexpr UWORD RAWKEY_SPACE = 0x40;
inline constexpr UWORD RAWKEY_BACKSPACE = 0x41;
inline constexpr UWORD RAWKEY_TAB = 0x42;
inline constexpr UWORD RAWKEY_ENTER = 0x43; // numeric pad
inline constexpr UWORD RAWKEY_RETURN = 0x44;
inline constexpr UWORD RAWKEY_ESCAPE = 0x45;
inline constexpr UWORD RAWKEY_DELETE = 0x46;
inline constexpr UWORD RAWKEY_INSERT = 0x47;
inline constexpr UWORD RAWKEY_PAGEUP = 0x48;
inline constexpr UWORD RAWKEY_PAGEDOWN = 0x49;
inline constexpr UWORD RAWKEY_F11 = 0x4B;
inline constexpr UWORD RAWKEY_UP = 0x4C;
inline constexpr UWORD RAWKEY_DOWN = 0x4D;
inline constexpr UWORD RAWKEY_RIGHT = 0x4E;
inline constexpr UWORD RAWKEY_LEFT = 0x4F;
inline constexpr UWORD RAWKEY_F1 = 0x50; // F1 to F10 are 0x50 to 0x59
inline constexpr UWORD RAWKEY_F10 = 0x59;
inline constexpr UWORD RAWKEY_HELP = 0x5F;
inline constexpr UWORD RAWKEY_LSHIFT = 0x60;
inline constexpr UWORD RAWKEY_RSHIFT = 0x61;
inline constexpr UWORD RAWKEY_CAPSLOCK = 0x62;
inline constexpr UWORD RAWKEY_CONTROL = 0x63;
inline constexpr UWORD RAWKEY_LALT = 0x64;
inline constexpr UWORD RAWKEY_RALT = 0x65;
inline constexpr UWORD RAWKEY_LCOMMAND = 0x66;
inline constexpr UWORD RAWKEY_RCOMMAND = 0x67;
inline constexpr UWORD RAWKEY_F12 = 0x6F;
inline constexpr UWORD RAWKEY_HOME = 0x70;
inline constexpr UWORD RAWKEY_END = 0x71;

// ---- input events ----
inline constexpr UBYTE IECLASS_NULL = 0x00;
inline constexpr UBYTE IECLASS_RAWKEY = 0x01;
inline constexpr UBYTE IECLASS_RAWMOUSE = 0x02;

struct InputEvent {
    InputEvent *ie_NextEvent = nullptr;
    UBYTE ie_Class = IECLASS_NULL;
    UBYTE ie_SubClass = 0;
    UWORD ie_Code = 0;
    UWORD ie_Qualifier = 0;
    APTR ie_EventAddress = nullptr; // previous down keys, unused here
    WORD ie_X = 0;
    WORD ie_Y = 0;
};

struct RawKey {
    UWORD code = IECODE_NOKEY; // with IECODE_UP_PREFIX on release
    UWORD qualifier = 0;
};

// The raw key of a Qt key event (press or release). Keys are found by the character Qt
// reports, so the code is the one of the key that gives that character on the built-in table:
// MapRawKey of the result gives back the character the user typed. The release of an
// auto-repeat is no raw key (IECODE_NOKEY): only the real release is a key-up.
RawKey rawKeyFromQt(const QKeyEvent *event);
// The same from the parts of an event.
RawKey rawKeyFromQtKey(int qtKey, unsigned qtModifiers, bool release, bool autoRepeat);
// The qualifier bits of Qt keyboard and mouse modifiers.
UWORD qualifierFromQt(unsigned qtModifiers, unsigned qtMouseButtons);

// The raw code of the key that gives character c on the built-in table (shifted or not),
// IECODE_NOKEY when no key gives it.
UWORD rawKeyForChar(char c);

// Maps a raw key event to the characters it types: at most `length` bytes into buffer.
// Returns the number of bytes, 0 for a key-up or a key without characters, -1 when the
// buffer is too small. Under Control the key's unshifted character is returned.
// keyMap is accepted for the call's shape; NULL means the default table.
LONG MapRawKey(const InputEvent *event, STRPTR buffer, LONG length, APTR keyMap);

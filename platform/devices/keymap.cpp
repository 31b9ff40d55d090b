/*
 * Turns Qt key events into positional raw key codes with qualifier bits, and turns such codes back
 * into the bytes they type. Both directions read the same constant tables, laid out as a US
 * keyboard, so a code chosen on the way in has its text on the way out. rawKeyFromQt unpacks the
 * event for rawKeyFromQtKey, which picks the code from the function key range, the character
 * tables or the special key table. MapRawKey then works from an event that carries such a code. No
 * state is kept between calls.
 */
#include "devices/keymap.h"

#include <QKeyEvent>

#include <array>
#include <cstring>
#include <string_view>

namespace
{

// The character keys by position, row by row: code, character, shifted character.
struct CharKey {
    UWORD code;
    char plain;
    char shifted;
};

constexpr CharKey charKeys[] = {
    {0x00, '`', '~'}, {0x01, '1', '!'},  {0x02, '2', '@'}, {0x03, '3', '#'},  {0x04, '4', '$'},
    {0x05, '5', '%'}, {0x06, '6', '^'},  {0x07, '7', '&'}, {0x08, '8', '*'},  {0x09, '9', '('},
    {0x0A, '0', ')'}, {0x0B, '-', '_'},  {0x0C, '=', '+'}, {0x0D, '\\', '|'}, {0x10, 'q', 'Q'},
    {0x11, 'w', 'W'}, {0x12, 'e', 'E'},  {0x13, 'r', 'R'}, {0x14, 't', 'T'},  {0x15, 'y', 'Y'},
    {0x16, 'u', 'U'}, {0x17, 'i', 'I'},  {0x18, 'o', 'O'}, {0x19, 'p', 'P'},  {0x1A, '[', '{'},
    {0x1B, ']', '}'}, {0x20, 'a', 'A'},  {0x21, 's', 'S'}, {0x22, 'd', 'D'},  {0x23, 'f', 'F'},
    {0x24, 'g', 'G'}, {0x25, 'h', 'H'},  {0x26, 'j', 'J'}, {0x27, 'k', 'K'},  {0x28, 'l', 'L'},
    {0x29, ';', ':'}, {0x2A, '\'', '"'}, {0x31, 'z', 'Z'}, {0x32, 'x', 'X'},  {0x33, 'c', 'C'},
    {0x34, 'v', 'V'}, {0x35, 'b', 'B'},  {0x36, 'n', 'N'}, {0x37, 'm', 'M'},  {0x38, ',', '<'},
    {0x39, '.', '>'}, {0x3A, '/', '?'},  {0x40, ' ', ' '},
};

// Numeric pad keys: code and character.
constexpr CharKey padKeys[] = {
    {0x0F, '0', '0'}, {0x1D, '1', '1'}, {0x1E, '2', '2'}, {0x1F, '3', '3'}, {0x2D, '4', '4'},
    {0x2E, '5', '5'}, {0x2F, '6', '6'}, {0x3D, '7', '7'}, {0x3E, '8', '8'}, {0x3F, '9', '9'},
    {0x3C, '.', '.'}, {0x4A, '-', '-'}, {0x5A, '(', '('}, {0x5B, ')', ')'}, {0x5C, '/', '/'},
    {0x5D, '*', '*'}, {0x5E, '+', '+'},
};

struct SpecialKey {
    int qtKey;
    UWORD code;
};

// Several Qt keys may share one raw code. Qt reports Shift+Tab as Key_Backtab, so that needs its
// own row to reach the Tab code.
constexpr SpecialKey specialKeys[] = {
    {Qt::Key_Backspace, RAWKEY_BACKSPACE},
    {Qt::Key_Tab, RAWKEY_TAB},
    {Qt::Key_Backtab, RAWKEY_TAB},
    {Qt::Key_Enter, RAWKEY_ENTER},
    {Qt::Key_Return, RAWKEY_RETURN},
    {Qt::Key_Escape, RAWKEY_ESCAPE},
    {Qt::Key_Delete, RAWKEY_DELETE},
    {Qt::Key_Insert, RAWKEY_INSERT},
    {Qt::Key_PageUp, RAWKEY_PAGEUP},
    {Qt::Key_PageDown, RAWKEY_PAGEDOWN},
    {Qt::Key_Up, RAWKEY_UP},
    {Qt::Key_Down, RAWKEY_DOWN},
    {Qt::Key_Right, RAWKEY_RIGHT},
    {Qt::Key_Left, RAWKEY_LEFT},
    {Qt::Key_Help, RAWKEY_HELP},
    {Qt::Key_Home, RAWKEY_HOME},
    {Qt::Key_End, RAWKEY_END},
    {Qt::Key_F11, RAWKEY_F11},
    {Qt::Key_F12, RAWKEY_F12},
    {Qt::Key_Shift, RAWKEY_LSHIFT},
    {Qt::Key_CapsLock, RAWKEY_CAPSLOCK},
    {Qt::Key_Control, RAWKEY_CONTROL},
    {Qt::Key_Alt, RAWKEY_LALT},
    {Qt::Key_AltGr, RAWKEY_RALT},
    {Qt::Key_Meta, RAWKEY_LCOMMAND},
    {Qt::Key_Super_L, RAWKEY_LCOMMAND},
    {Qt::Key_Super_R, RAWKEY_RCOMMAND},
};

// What the keys without a plain character type (CSI is 0x9B).
struct KeyString {
    UWORD code;
    std::string_view text;
};

// An octal escape ends after three digits, so "\23320~" is the byte 0x9B followed by 20~. A hex
// escape would swallow the digits behind it.
constexpr KeyString keyStrings[] = {
    {RAWKEY_BACKSPACE, "\x08"},   {RAWKEY_TAB, "\t"},         {RAWKEY_ENTER, "\r"},
    {RAWKEY_RETURN, "\r"},        {RAWKEY_ESCAPE, "\x1b"},    {RAWKEY_DELETE, "\x7f"},
    {RAWKEY_UP, "\233A"},         {RAWKEY_DOWN, "\233B"},     {RAWKEY_RIGHT, "\233C"},
    {RAWKEY_LEFT, "\233D"},       {RAWKEY_HELP, "\233?~"},    {RAWKEY_F11, "\23320~"},
    {RAWKEY_F12, "\23321~"},      {RAWKEY_INSERT, "\23340~"}, {RAWKEY_PAGEUP, "\23341~"},
    {RAWKEY_PAGEDOWN, "\23342~"}, {RAWKEY_HOME, "\23344~"},   {RAWKEY_END, "\23345~"},
};

// With pad set only the pad table counts, and a miss sends MapRawKey on to the function keys and
// key strings; that is how pad Enter (0x43) gives its carriage return. Without pad, a pad code is
// still found after the main keys.
const CharKey *charKeyByCode(UWORD code, bool pad)
{
    if (pad) {
        for (const CharKey &k : padKeys)
            if (k.code == code)
                return &k;
        return nullptr;
    }
    for (const CharKey &k : charKeys)
        if (k.code == code)
            return &k;
    for (const CharKey &k : padKeys)
        if (k.code == code)
            return &k;
    return nullptr;
}

} // namespace

// Either level matches, so '1' and '!' both give 0x01 and Shift is left to the qualifier. The pad
// table is not searched: a digit gives its main key.
UWORD rawKeyForChar(char c)
{
    for (const CharKey &k : charKeys)
        if (k.plain == c || k.shifted == c)
            return k.code;
    return IECODE_NOKEY;
}

// Qt's modifier flags do not tell left from right, so Shift, Alt and Meta set the left bit. The
// group switch modifier sets the right Alt bit.
UWORD qualifierFromQt(unsigned mods, unsigned buttons)
{
    UWORD q = 0;
    if (mods & Qt::ShiftModifier)
        q |= IEQUALIFIER_LSHIFT;
    if (mods & Qt::ControlModifier)
        q |= IEQUALIFIER_CONTROL;
    if (mods & Qt::AltModifier)
        q |= IEQUALIFIER_LALT;
    if (mods & Qt::GroupSwitchModifier)
        q |= IEQUALIFIER_RALT;
    if (mods & Qt::MetaModifier)
        q |= IEQUALIFIER_LCOMMAND;
    if (mods & Qt::KeypadModifier)
        q |= IEQUALIFIER_NUMERICPAD;
    if (buttons & Qt::LeftButton)
        q |= IEQUALIFIER_LEFTBUTTON;
    if (buttons & Qt::RightButton)
        q |= IEQUALIFIER_RBUTTON;
    if (buttons & Qt::MiddleButton)
        q |= IEQUALIFIER_MIDBUTTON;
    return q;
}

RawKey rawKeyFromQtKey(int qtKey, unsigned mods, bool release, bool autoRepeat)
{
    RawKey r;
    // A held key repeats on X as release and press pairs; the key is still down, so the
    // release is no key-up (a Control+F-key bubble would go at the first repeat).
    if (release && autoRepeat)
        return r;
    r.qualifier = qualifierFromQt(mods, 0);
    if (autoRepeat)
        r.qualifier |= IEQUALIFIER_REPEAT;
    UWORD code = IECODE_NOKEY;
    // Relies on Qt numbering F1 to F10 in sequence, as the raw codes are: F3 gives 0x50 + 2 =
    // 0x52. F11 and F12 lie outside that run and come from specialKeys.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F10) {
        code = static_cast<UWORD>(RAWKEY_F1 + (qtKey - Qt::Key_F1));
    } else if (qtKey >= 0x20 && qtKey < 0x7F) {
        // Qt reports letters in upper case whatever the shift state.
        char c = static_cast<char>(qtKey);
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        // The pad is tried first, so a pad 7 becomes 0x3D and not the main key's 0x07. A character
        // the pad table lacks falls through to the main keys.
        if (mods & Qt::KeypadModifier) {
            for (const CharKey &k : padKeys)
                if (k.plain == c)
                    code = k.code;
        }
        if (code == IECODE_NOKEY)
            code = rawKeyForChar(c);
    } else {
        for (const SpecialKey &k : specialKeys)
            if (k.qtKey == qtKey)
                code = k.code;
    }
    // The A key is 0x20 when pressed and 0x20 | 0x80 = 0xA0 when released.
    if (code != IECODE_NOKEY && release)
        code |= IECODE_UP_PREFIX;
    r.code = code;
    return r;
}

RawKey rawKeyFromQt(const QKeyEvent *event)
{
    if (!event)
        return {};
    return rawKeyFromQtKey(event->key(), static_cast<unsigned>(event->modifiers().toInt()),
                           event->type() == QEvent::KeyRelease, event->isAutoRepeat());
}

LONG MapRawKey(const InputEvent *event, STRPTR buffer, LONG length, APTR)
{
    if (!event || !buffer || length < 0)
        return -1;
    if (event->ie_Class != IECLASS_RAWKEY || (event->ie_Code & IECODE_UP_PREFIX))
        return 0;
    const UWORD code = event->ie_Code & IECODE_KEY_CODE_LAST;
    const UWORD q = event->ie_Qualifier;
    std::string_view text;
    char one = 0;
    if (const CharKey *k = charKeyByCode(code, q & IEQUALIFIER_NUMERICPAD)) {
        const bool shift = (q & (IEQUALIFIER_LSHIFT | IEQUALIFIER_RSHIFT)) != 0;
        const bool caps = (q & IEQUALIFIER_CAPSLOCK) != 0 && k->plain >= 'a' && k->plain <= 'z';
        // Caps Lock counts for letters alone and cancels against Shift: with both, the A key types
        // 'a', while '1' with Caps Lock stays '1'. Control overrides both.
        one = (q & IEQUALIFIER_CONTROL) ? k->plain : ((shift != caps) ? k->shifted : k->plain);
        text = std::string_view(&one, 1);
    } else if (code >= RAWKEY_F1 && code <= RAWKEY_F10) {
        static constexpr std::array<std::string_view, 10> f = {"\2330~", "\2331~", "\2332~", "\2333~",
                                                               "\2334~", "\2335~", "\2336~", "\2337~",
                                                               "\2338~", "\2339~"};
        text = f[code - RAWKEY_F1];
    } else {
        for (const KeyString &k : keyStrings)
            if (k.code == code)
                text = k.text;
    }
    // Tested before the copy, so a short buffer gets no partial text. A key without text passes
    // even with length 0 and returns 0. No terminator is written.
    if (static_cast<LONG>(text.size()) > length)
        return -1;
    if (text.empty())
        return 0;
    std::memcpy(buffer, text.data(), text.size());
    return static_cast<LONG>(text.size());
}

/*
 * Holds the program's keyboard commands and the keyboard layouts they are typed on, and works out
 * which keystrokes each command takes on each layout. A command becomes strokes through
 * commandStrokes, which asks typeChar where a character sits on a layout and menuShortcutShown
 * whether a menu shortcut is usable there. findClashes compares those strokes, tableProblems
 * checks the entries themselves, and readmeKeysMarkdown prints them as tables that
 * replaceReadmeKeysSection puts between two marker lines. The only changing state is the
 * registered catalog lookup, which must be set before programKeyTable is called if catalog items
 * are to have their shortcuts and labels.
 */
#include "devices/keytable.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <utility>

namespace keytable
{

namespace
{

// ---- the layouts ----

// What one level of a key types: an ASCII character, or 0 for none or a character outside
// ASCII. A dead key types nothing by itself.
struct Sym {
    char c = 0;
    // The character is kept beside the flag, so code that reads c has to test dead as well; charOf
    // and typeChar both do.
    bool dead = false;
    constexpr Sym() = default;
    // Left implicit so that the layout tables can write a bare 'q' where a Sym is expected.
    constexpr Sym(char ch) : c(ch) {}
};
constexpr Sym deadKey(char c)
{
    Sym s(c);
    s.dead = true;
    return s;
}
// Fills a level that types nothing the tables can express. Since typeChar refuses unprintable
// characters, this 0 cannot be found by a search.
constexpr char N = 0;

// One physical key of a layout. The key is named by its place on a US keyboard, so the French row
// for Key::Q holds 'a'. Levels left out stay empty.
struct KeyDef {
    Key key = Key::None;
    Sym plain = {};
    Sym shift = {};
    Sym altGr = {};
};

// c must be a lower case ASCII letter, because the Shift level is computed from it: 'q' gives 'Q'.
// Anything else would yield an unrelated character.
constexpr KeyDef letter(Key key, char c, Sym altGr = {})
{
    return {key, c, static_cast<char>(c - 'a' + 'A'), altGr};
}

// Non-ASCII legends are noted in comments where they explain a gap.
constexpr KeyDef usKeys[] = {
    {Key::Grave, '`', '~'},       {Key::D1, '1', '!'},         {Key::D2, '2', '@'},
    {Key::D3, '3', '#'},          {Key::D4, '4', '$'},         {Key::D5, '5', '%'},
    {Key::D6, '6', '^'},          {Key::D7, '7', '&'},         {Key::D8, '8', '*'},
    {Key::D9, '9', '('},          {Key::D0, '0', ')'},         {Key::Minus, '-', '_'},
    {Key::Equal, '=', '+'},       {Key::Backslash, '\\', '|'}, letter(Key::Q, 'q'),
    letter(Key::W, 'w'),          letter(Key::E, 'e'),         letter(Key::R, 'r'),
    letter(Key::T, 't'),          letter(Key::Y, 'y'),         letter(Key::U, 'u'),
    letter(Key::I, 'i'),          letter(Key::O, 'o'),         letter(Key::P, 'p'),
    {Key::LBracket, '[', '{'},    {Key::RBracket, ']', '}'},   letter(Key::A, 'a'),
    letter(Key::S, 's'),          letter(Key::D, 'd'),         letter(Key::F, 'f'),
    letter(Key::G, 'g'),          letter(Key::H, 'h'),         letter(Key::J, 'j'),
    letter(Key::K, 'k'),          letter(Key::L, 'l'),         {Key::Semicolon, ';', ':'},
    {Key::Apostrophe, '\'', '"'}, letter(Key::Z, 'z'),         letter(Key::X, 'x'),
    letter(Key::C, 'c'),          letter(Key::V, 'v'),         letter(Key::B, 'b'),
    letter(Key::N, 'n'),          letter(Key::M, 'm'),         {Key::Comma, ',', '<'},
    {Key::Period, '.', '>'},      {Key::Slash, '/', '?'},      {Key::Space, ' ', ' '},
};

// UK: " on 2, £ on 3, @ on the quote key, # ~ on the key left of Return, \ | left of Z.
constexpr KeyDef gbKeys[] = {
    {Key::Grave, '`', N /* ¬ */, N /* ¦ */},
    {Key::D1, '1', '!'},
    {Key::D2, '2', '"'},
    {Key::D3, '3', N /* £ */},
    {Key::D4, '4', '$', N /* € */},
    {Key::D5, '5', '%'},
    {Key::D6, '6', '^'},
    {Key::D7, '7', '&'},
    {Key::D8, '8', '*'},
    {Key::D9, '9', '('},
    {Key::D0, '0', ')'},
    {Key::Minus, '-', '_'},
    {Key::Equal, '=', '+'},
    letter(Key::Q, 'q'),
    letter(Key::W, 'w'),
    letter(Key::E, 'e'),
    letter(Key::R, 'r'),
    letter(Key::T, 't'),
    letter(Key::Y, 'y'),
    letter(Key::U, 'u'),
    letter(Key::I, 'i'),
    letter(Key::O, 'o'),
    letter(Key::P, 'p'),
    {Key::LBracket, '[', '{'},
    {Key::RBracket, ']', '}'},
    letter(Key::A, 'a'),
    letter(Key::S, 's'),
    letter(Key::D, 'd'),
    letter(Key::F, 'f'),
    letter(Key::G, 'g'),
    letter(Key::H, 'h'),
    letter(Key::J, 'j'),
    letter(Key::K, 'k'),
    letter(Key::L, 'l'),
    {Key::Semicolon, ';', ':'},
    {Key::Apostrophe, '\'', '@'},
    {Key::Backslash, '#', '~'},
    {Key::Iso102, '\\', '|'},
    letter(Key::Z, 'z'),
    letter(Key::X, 'x'),
    letter(Key::C, 'c'),
    letter(Key::V, 'v'),
    letter(Key::B, 'b'),
    letter(Key::N, 'n'),
    letter(Key::M, 'm'),
    {Key::Comma, ',', '<'},
    {Key::Period, '.', '>'},
    {Key::Slash, '/', '?'},
    {Key::Space, ' ', ' '},
};

// German QWERTZ: Y and Z swapped, ß ü ö ä where US has - [ ; ', ^ and the accents are dead
// keys, and the brackets, braces, @, \, | and ~ need AltGr.
constexpr KeyDef deKeys[] = {
    {Key::Grave, deadKey('^'), N /* ° */},
    {Key::D1, '1', '!'},
    {Key::D2, '2', '"', N /* ² */},
    {Key::D3, '3', N /* § */, N /* ³ */},
    {Key::D4, '4', '$'},
    {Key::D5, '5', '%'},
    {Key::D6, '6', '&'},
    {Key::D7, '7', '/', '{'},
    {Key::D8, '8', '(', '['},
    {Key::D9, '9', ')', ']'},
    {Key::D0, '0', '=', '}'},
    {Key::Minus, N /* ß */, '?', '\\'},
    {Key::Equal, N /* ´ dead */, deadKey('`')},
    letter(Key::Q, 'q', '@'),
    letter(Key::W, 'w'),
    letter(Key::E, 'e' /* AltGr € */),
    letter(Key::R, 'r'),
    letter(Key::T, 't'),
    letter(Key::Y, 'z'),
    letter(Key::U, 'u'),
    letter(Key::I, 'i'),
    letter(Key::O, 'o'),
    letter(Key::P, 'p'),
    {Key::LBracket, N /* ü */, N /* Ü */},
    {Key::RBracket, '+', '*', '~'},
    letter(Key::A, 'a'),
    letter(Key::S, 's'),
    letter(Key::D, 'd'),
    letter(Key::F, 'f'),
    letter(Key::G, 'g'),
    letter(Key::H, 'h'),
    letter(Key::J, 'j'),
    letter(Key::K, 'k'),
    letter(Key::L, 'l'),
    {Key::Semicolon, N /* ö */, N /* Ö */},
    {Key::Apostrophe, N /* ä */, N /* Ä */},
    {Key::Backslash, '#', '\''},
    {Key::Iso102, '<', '>', '|'},
    letter(Key::Z, 'y'),
    letter(Key::X, 'x'),
    letter(Key::C, 'c'),
    letter(Key::V, 'v'),
    letter(Key::B, 'b'),
    letter(Key::N, 'n'),
    letter(Key::M, 'm' /* AltGr µ */),
    {Key::Comma, ',', ';'},
    {Key::Period, '.', ':'},
    {Key::Slash, '-', '_'},
    {Key::Space, ' ', ' '},
};

// French AZERTY: the digits need Shift (the row types & é " ' ( - è _ ç à), A/Q and Z/W
// swapped, M right of L, and the bottom row ends , ; : !.
constexpr KeyDef frKeys[] = {
    {Key::Grave, N /* ² */},
    {Key::D1, '&', '1'},
    {Key::D2, N /* é */, '2', '~'},
    {Key::D3, '"', '3', '#'},
    {Key::D4, '\'', '4', '{'},
    {Key::D5, '(', '5', '['},
    {Key::D6, '-', '6', '|'},
    {Key::D7, N /* è */, '7', '`'},
    {Key::D8, '_', '8', '\\'},
    {Key::D9, N /* ç */, '9', '^'},
    {Key::D0, N /* à */, '0', '@'},
    {Key::Minus, ')', N /* ° */, ']'},
    {Key::Equal, '=', '+', '}'},
    letter(Key::Q, 'a'),
    letter(Key::W, 'z'),
    letter(Key::E, 'e' /* AltGr € */),
    letter(Key::R, 'r'),
    letter(Key::T, 't'),
    letter(Key::Y, 'y'),
    letter(Key::U, 'u'),
    letter(Key::I, 'i'),
    letter(Key::O, 'o'),
    letter(Key::P, 'p'),
    {Key::LBracket, deadKey('^'), N /* ¨ dead */},
    {Key::RBracket, '$', N /* £ */, N /* ¤ */},
    letter(Key::A, 'q'),
    letter(Key::S, 's'),
    letter(Key::D, 'd'),
    letter(Key::F, 'f'),
    letter(Key::G, 'g'),
    letter(Key::H, 'h'),
    letter(Key::J, 'j'),
    letter(Key::K, 'k'),
    letter(Key::L, 'l'),
    letter(Key::Semicolon, 'm'),
    {Key::Apostrophe, N /* ù */, '%'},
    {Key::Backslash, '*', N /* µ */},
    {Key::Iso102, '<', '>'},
    letter(Key::Z, 'w'),
    letter(Key::X, 'x'),
    letter(Key::C, 'c'),
    letter(Key::V, 'v'),
    letter(Key::B, 'b'),
    letter(Key::N, 'n'),
    {Key::M, ',', '?'},
    {Key::Comma, ';', '.'},
    {Key::Period, ':', '/'},
    {Key::Slash, '!', N /* § */},
    {Key::Space, ' ', ' '},
};

// A value outside the four layouts gives an empty span, so searches over it find no key. A new
// layout needs its table here, its names in layoutName and layoutTitle, and a place in allLayouts.
std::span<const KeyDef> layoutKeys(Layout layout)
{
    switch (layout) {
    case Layout::us:
        return usKeys;
    case Layout::gb:
        return gbKeys;
    case Layout::de:
        return deKeys;
    case Layout::fr:
        return frKeys;
    }
    return {};
}

// Returns nullptr for keys the layout has no row for, such as the function keys, Return, or Iso102
// on the US layout.
const KeyDef *findKey(Layout layout, Key key)
{
    for (const KeyDef &d : layoutKeys(layout))
        if (d.key == key)
            return &d;
    return nullptr;
}

// Fallback names for keyLegend and for keys shown without a layout. They follow the US positions,
// so the German ü key, which has no ASCII legend, reads as "[".
struct KeyNameEntry {
    Key key;
    std::string_view name;
};

constexpr KeyNameEntry keyNames[] = {
    {Key::Grave, "`"},      {Key::D1, "1"},
    {Key::D2, "2"},         {Key::D3, "3"},
    {Key::D4, "4"},         {Key::D5, "5"},
    {Key::D6, "6"},         {Key::D7, "7"},
    {Key::D8, "8"},         {Key::D9, "9"},
    {Key::D0, "0"},         {Key::Minus, "-"},
    {Key::Equal, "="},      {Key::Backslash, "\\"},
    {Key::Q, "Q"},          {Key::W, "W"},
    {Key::E, "E"},          {Key::R, "R"},
    {Key::T, "T"},          {Key::Y, "Y"},
    {Key::U, "U"},          {Key::I, "I"},
    {Key::O, "O"},          {Key::P, "P"},
    {Key::LBracket, "["},   {Key::RBracket, "]"},
    {Key::A, "A"},          {Key::S, "S"},
    {Key::D, "D"},          {Key::F, "F"},
    {Key::G, "G"},          {Key::H, "H"},
    {Key::J, "J"},          {Key::K, "K"},
    {Key::L, "L"},          {Key::Semicolon, ";"},
    {Key::Apostrophe, "'"}, {Key::Iso102, "ISO key left of Z"},
    {Key::Z, "Z"},          {Key::X, "X"},
    {Key::C, "C"},          {Key::V, "V"},
    {Key::B, "B"},          {Key::N, "N"},
    {Key::M, "M"},          {Key::Comma, ","},
    {Key::Period, "."},     {Key::Slash, "/"},
    {Key::Space, "Space"},  {Key::Return, "Return"},
    {Key::Escape, "Esc"},   {Key::F1, "F1"},
    {Key::F2, "F2"},        {Key::F3, "F3"},
    {Key::F4, "F4"},        {Key::F5, "F5"},
    {Key::F6, "F6"},        {Key::F7, "F7"},
    {Key::F8, "F8"},        {Key::F9, "F9"},
    {Key::F10, "F10"},      {Key::F11, "F11"},
    {Key::F12, "F12"},
};

// These helpers compare character ranges and not the C library's classes, so the locale has no
// influence and bytes outside ASCII pass through unchanged.
bool isLower(char c)
{
    return c >= 'a' && c <= 'z';
}
bool isUpper(char c)
{
    return c >= 'A' && c <= 'Z';
}
char toUpper(char c)
{
    return isLower(c) ? static_cast<char>(c - 'a' + 'A') : c;
}
char toLower(char c)
{
    return isUpper(c) ? static_cast<char>(c - 'A' + 'a') : c;
}
bool isPrintable(char c)
{
    // Bytes from 0x80 up fail whether char is signed or not: they are either negative, and so
    // below the space, or above 0x7F.
    return c >= ' ' && c < 0x7F;
}

// Menu shortcuts do not care about case: Ctrl+N is the n key without Shift.
char foldMenuChar(char c)
{
    return toLower(c);
}

// The legend a user reads on the key: its unshifted character, upper case for letters.
std::string keyLegend(Key key, Layout layout)
{
    // charOf gives 0 for an empty, dead or non-ASCII level, and a space would be invisible, so
    // both cases use the name from keyNames. Key::Q reads "A" on the French layout, and the space
    // bar reads "Space".
    const char c = charOf(layout, key, false, false);
    if (c && c != ' ')
        return std::string(1, toUpper(c));
    return std::string(keyName(key));
}

// Atomic, so registering on one thread and building a table on another is no data race. It is null
// until registerCatalogLookup is called.
std::atomic<CatalogLookup> registeredLookup{nullptr};

// The commands that work in the program today. Features add their keys here, one line each:
// menuItem(67, "Project"), windowKey("ctrl t", 385), functionKeys(true, "...").
constexpr Command programCommands[] = {
    menuItem(67, "Project"),
    menuItem(68, "Project"),
    menuItem(69, "Project"),
    menuItem(260, "Project", "Open all recently used files"),
    menuItem(292, "Project"),
    menuItem(70, "Project"),
    menuItem(71, "Project"),
    menuItem(247, "Project"),
    menuItem(72, "Project"),
    menuItem(323, "Project", "Print now"),
    menuItem(324, "Project", "Print with options..."),
    menuItem(73, "Project", "Close the current register"),
    menuItem(246, "Project", "Close all registers"),
    menuItem(249, "Project", "Close the other registers"),
    menuItem(74, "Project"),
    menuItem(236, "Project"),
    menuItem(77, "Project"),
    menuItem(79, "Edit"),
    menuItem(80, "Edit"),
    menuItem(81, "Edit"),
    menuItem(82, "Edit"),
    menuItem(83, "Edit"),
    menuItem(84, "Edit"),
    menuItem(85, "Edit"),
    menuItem(86, "Edit"),
    menuItem(92, "Modify", "Wrap marked text at column 79"),
    menuItem(93, "Modify", "Wrap marked text at a column you choose"),
    menuItem(94, "Modify"),
    menuItem(290, "Modify"),
    menuItem(291, "Modify"),
    menuItem(88, "Modify"),
    menuItem(89, "Modify"),
    menuItem(90, "Modify"),
    menuItem(96, "Navigation"),
    menuItem(97, "Navigation"),
    windowKey("-capslock ctrl .", 468L, "Navigation"),
    menuItem(243, "Navigation"),
    menuItem(366, "Navigation"),
    menuItem(98, "Navigation"),
    menuItem(99, "Navigation"),
    windowKey("-capslock ctrl r", 457L, "Navigation"),
    menuItem(100, "Navigation"),
    menuItem(102, "Settings"),
    windowKey("-capslock ctrl t", 385L, "Settings"),
    menuItem(107, "Settings"),
    menuItem(103, "Settings"),
    menuItem(294, "Settings"),
    menuItem(104, "Settings"),
    menuItem(108, "Settings"),
    functionKeys(false, "Types the snippet of that key (replaces the marked text)"),
    functionKeys(true, "Shows the snippet of that key while the key is held"),
    plainKey(Key::Return, "Chooses the default button (the one with the frame)", "Requesters",
             Scope::Requester),
    plainKey(Key::Escape, "Chooses the rightmost button, which cancels", "Requesters", Scope::Requester),
    underlinedLetter("Chooses the button with that letter underlined", "Requesters", Scope::Requester),
};

// Gives "US", "US and UK" or "US, UK and German", depending on the count; an empty list gives an
// empty string.
std::string joinLayoutTitles(const std::vector<Layout> &layouts)
{
    std::string out;
    for (std::size_t i = 0; i < layouts.size(); ++i) {
        if (i > 0)
            out += i + 1 == layouts.size() ? " and " : ", ";
        out += layoutTitle(layouts[i]);
    }
    return out;
}

// Text in a Markdown code span inside a table cell: only the pipe needs escaping.
std::string codeSpan(std::string_view text)
{
    std::string out = "`";
    for (char c : text) {
        // A bare pipe would end the table cell even inside a code span.
        if (c == '|')
            out += '\\';
        out += c;
    }
    out += '`';
    return out;
}

// The text of the Key column. Menu shortcuts are worked out on the US layout, to match the
// introduction that readmeKeysMarkdown prints above the tables.
std::string keyColumn(const KeyTable &table, const Command &cmd)
{
    switch (cmd.kind) {
    case Kind::MenuChar:
    case Kind::MenuCatalog: {
        const char c = commandMenuChar(table, cmd);
        if (!c)
            return "none";
        // As the menu shows it on a US keyboard: a character typed with Shift reads as its key.
        const auto stroke = typeChar(Layout::us, toLower(c));
        // A menu character '?' sits on Shift+/ and so reads "Ctrl+Shift+/". When a window key
        // already holds that stroke, the character itself is shown instead, as in "Ctrl+>",
        // because the US keystroke would name the other command.
        if (stroke && stroke->shift && menuShortcutShown(table, c, Layout::us, cmd.scope)) {
            Stroke shown = *stroke;
            shown.ctrl = true;
            return codeSpan(strokeText(shown));
        }
        return codeSpan(std::string("Ctrl+") + toUpper(c));
    }
    case Kind::WindowString:
        if (auto s = windowKeyStroke(cmd.keyString))
            return codeSpan(strokeText(*s));
        return "none";
    case Kind::FunctionKeys:
        // Only the ends of the range are printed, whereas commandStrokes lists all twelve keys.
        return cmd.ctrl ? codeSpan("Ctrl+F1") + " … " + codeSpan("Ctrl+F12")
                        : codeSpan("F1") + " … " + codeSpan("F12");
    case Kind::Plain:
        return codeSpan(keyName(cmd.key));
    case Kind::Mnemonic:
        return "The underlined letter";
    }
    return {};
}

// What a user of another layout should know about a command's key.
std::string layoutNote(const KeyTable &table, const Command &cmd)
{
    if (cmd.kind == Kind::MenuChar || cmd.kind == Kind::MenuCatalog) {
        const char c = commandMenuChar(table, cmd);
        if (!c)
            return {};
        // Collects the layouts on which the menu would drop the shortcut, so one row can warn
        // users of each. A single miss reads "(no shortcut with the German layout)".
        std::vector<Layout> missing;
        for (Layout l : allLayouts)
            if (!menuShortcutShown(table, c, l, cmd.scope))
                missing.push_back(l);
        if (missing.empty())
            return {};
        return " (no shortcut with the " + joinLayoutTitles(missing) +
               (missing.size() == 1 ? " layout)" : " layouts)");
    }
    if (cmd.kind == Kind::WindowString) {
        const auto s = windowKeyStroke(cmd.keyString);
        if (!s)
            return {};
        std::string note;
        for (Layout l : allLayouts) {
            // A window key stays at the same place on each layout, so a note is needed only where
            // the legend differs. For "ctrl ." the French key at that place types ':' and the note
            // reads "(French layout: `Ctrl+Shift+:`)", while UK and German add nothing.
            if (keyLegend(s->key, l) == keyLegend(s->key, Layout::us))
                continue;
            note += note.empty() ? " (" : "; ";
            note += std::string(layoutTitle(l)) + " layout: " + codeSpan(strokeText(*s, l));
        }
        return note.empty() ? note : note + ")";
    }
    return {};
}

} // namespace

const std::array<Key, 12> functionKeyList = {Key::F1, Key::F2, Key::F3, Key::F4,  Key::F5,  Key::F6,
                                             Key::F7, Key::F8, Key::F9, Key::F10, Key::F11, Key::F12};

// Falls back to "none" for Key::None and for a key that has no row, so callers can print the
// result without a test.
std::string_view keyName(Key key)
{
    for (const KeyNameEntry &e : keyNames)
        if (e.key == key)
            return e.name;
    return "none";
}

// The short names are what layoutByName matches against and what clash messages start with. Text
// for readers uses layoutTitle.
std::string_view layoutName(Layout layout)
{
    switch (layout) {
    case Layout::us:
        return "us";
    case Layout::gb:
        return "gb";
    case Layout::de:
        return "de";
    case Layout::fr:
        return "fr";
    }
    return {};
}

std::string_view layoutTitle(Layout layout)
{
    switch (layout) {
    case Layout::us:
        return "US";
    case Layout::gb:
        return "UK";
    case Layout::de:
        return "German";
    case Layout::fr:
        return "French";
    }
    return {};
}

std::optional<Layout> layoutByName(std::string_view name)
{
    // Drops a variant or option after the layout name: "de(nodeadkeys)" is cut to "de". Without a
    // separator the whole name is compared. The match is case-sensitive, and an unknown or empty
    // name gives nullopt.
    const std::size_t cut = name.find_first_of("(:+ ");
    const std::string_view base = name.substr(0, cut);
    // The table calls this layout "gb", so the other common name needs its own test.
    if (base == "uk")
        return Layout::gb;
    for (Layout l : allLayouts)
        if (base == layoutName(l))
            return l;
    return std::nullopt;
}

std::string strokeText(Stroke stroke, Layout layout)
{
    std::string out;
    if (stroke.ctrl)
        out += "Ctrl+";
    if (stroke.shift)
        out += "Shift+";
    if (stroke.altGr)
        out += "AltGr+";
    // The legend is the unshifted one, so Shift with the 1 key reads "Shift+1" and not "Shift+!".
    out += keyLegend(stroke.key, layout);
    return out;
}

// The inverse of charOf: finds the key and level that type c on this layout. The result has no
// Ctrl; callers add it. Gives nullopt for an unprintable character or one the layout cannot type
// directly.
std::optional<Stroke> typeChar(Layout layout, char c)
{
    if (!isPrintable(c))
        return std::nullopt;
    // Prefer the plain level, then Shift, then AltGr: the stroke a user would reach for.
    std::optional<Stroke> best;
    int bestLevel = 3;
    for (const KeyDef &d : layoutKeys(layout)) {
        const Sym levels[] = {d.plain, d.shift, d.altGr};
        // Only levels better than the best so far are tried, so on equal levels the earlier row
        // stays. Space is on both levels of its key and comes out without Shift.
        for (int level = 0; level < bestLevel; ++level) {
            // A dead key does not deliver its character at once. On the French layout '^' is dead
            // on LBracket, so the stroke found is AltGr with D9; on the German one there is no
            // other '^' and the result is nullopt.
            if (levels[level].c != c || levels[level].dead)
                continue;
            best = Stroke{d.key, false, level == 1, level == 2};
            bestLevel = level;
            break;
        }
    }
    return best;
}

char charOf(Layout layout, Key key, bool shift, bool altGr)
{
    const KeyDef *d = findKey(layout, key);
    // The tables have no level for Shift and AltGr together, so that pair counts as typing
    // nothing.
    if (!d || (shift && altGr))
        return 0;
    const Sym s = altGr ? d->altGr : shift ? d->shift : d->plain;
    return s.dead ? 0 : s.c;
}

KeyTable programKeyTable()
{
    // The lookup is read at this moment. A table built before registerCatalogLookup holds a null
    // lookup, and its catalog items have neither shortcut nor label from the catalog.
    return {programCommands, registeredLookup.load()};
}

void registerCatalogLookup(CatalogLookup lookup)
{
    registeredLookup.store(lookup);
}

// A catalog string with a shortcut is the key character, a NUL and then the label, as in "N\0New".
// Only a string exactly one character long before its first NUL counts; null, empty and longer
// strings give 0.
char catalogShortcut(CatalogLookup lookup, long number)
{
    const char *s = lookup ? lookup(number) : nullptr;
    return s && s[0] && !s[1] ? s[0] : 0;
}

std::string_view catalogLabel(CatalogLookup lookup, long number)
{
    const char *s = lookup ? lookup(number) : nullptr;
    if (!s)
        return {};
    // Skips the key character and its NUL to reach the label, so "N\0New" gives "New". This reads
    // past the first terminator, so the lookup must not return a plain one-character string
    // without a second part. The view points into the lookup's own memory.
    return s[0] && !s[1] ? std::string_view(s + 2) : std::string_view(s);
}

// Returns 0 for kinds that are no menu items and for catalog items without a shortcut, so callers
// test for 0 and need not look at the kind.
char commandMenuChar(const KeyTable &table, const Command &command)
{
    if (command.kind == Kind::MenuChar)
        return command.menuChar;
    if (command.kind == Kind::MenuCatalog)
        return catalogShortcut(table.catalog, command.catalog);
    return 0;
}

std::string commandAction(const KeyTable &table, const Command &command)
{
    // The command's own text wins over the catalog label. A negative catalog number means the
    // command has no catalog string.
    if (!command.action.empty())
        return std::string(command.action);
    if (command.catalog >= 0)
        return std::string(catalogLabel(table.catalog, command.catalog));
    return {};
}

// Reads a string of qualifier words followed by the key. In "-capslock ctrl r" the first word is
// accepted without effect, "ctrl" sets the flag and "r" remains as the key.
std::optional<Stroke> windowKeyStroke(std::string_view keyString)
{
    bool ctrl = false;
    std::string_view last;
    while (!keyString.empty()) {
        const std::size_t space = keyString.find(' ');
        const std::string_view word = keyString.substr(0, space);
        keyString = space == std::string_view::npos ? std::string_view() : keyString.substr(space + 1);
        if (word.empty())
            continue;
        // A word is judged only once another follows it, because the last word is the key and not
        // a qualifier. Empty words from repeated spaces are skipped above, so last.front() has a
        // character to read.
        if (!last.empty()) {
            // The word before was a qualifier.
            if (last == "ctrl" || last == "control")
                ctrl = true;
            else if (last != "shift" && last != "lshift" && last != "rshift" && last.front() != '-')
                return std::nullopt; // "-capslock" and the like only exclude a qualifier
        }
        last = word;
    }
    // Ctrl is required and the key must be a single character, so "ctrl f1" or a string without a
    // qualifier gives nullopt.
    if (!ctrl || last.size() != 1)
        return std::nullopt;
    // The window keys are physical keys: the one that types the character on a US keyboard.
    auto s = typeChar(Layout::us, toLower(last.front()));
    if (!s || s->key == Key::Space)
        return std::nullopt;
    // Shift is set for each window key even when the string does not name it: "ctrl ." becomes
    // Ctrl+Shift+. here. The level that typed the character is dropped, so "ctrl /" and "ctrl ?"
    // are the same stroke.
    return Stroke{s->key, true, true, false};
}

// The strokes that trigger one command on a layout, the common ground for findClashes. An index
// past the end, a shortcut the layout cannot offer or a key string that does not parse gives an
// empty list.
std::vector<Stroke> commandStrokes(const KeyTable &table, std::size_t index, Layout layout)
{
    if (index >= table.commands.size())
        return {};
    const Command &cmd = table.commands[index];
    std::vector<Stroke> out;
    switch (cmd.kind) {
    case Kind::MenuChar:
    case Kind::MenuCatalog: {
        const char c = commandMenuChar(table, cmd);
        if (c && menuShortcutShown(table, c, layout, cmd.scope)) {
            // The dereference relies on the test above: menuShortcutShown returns true only when
            // typeChar finds a stroke for this same folded character. Keep the two foldings alike.
            Stroke s = *typeChar(layout, foldMenuChar(c));
            s.ctrl = true;
            out.push_back(s);
        }
        break;
    }
    case Kind::WindowString:
        // The layout plays no part here, since window keys go by position.
        if (auto s = windowKeyStroke(cmd.keyString))
            out.push_back(*s);
        break;
    case Kind::FunctionKeys:
        for (Key k : functionKeyList)
            out.push_back({k, cmd.ctrl, false, false});
        break;
    case Kind::Plain:
        if (cmd.key != Key::None)
            out.push_back({cmd.key});
        break;
    case Kind::Mnemonic:
        // The requester takes the letter with or without Shift.
        for (char c = 'a'; c <= 'z'; ++c) {
            // Both cases are listed, so on the US layout the command takes 52 strokes. Each of
            // them can collide with another command of the same scope.
            for (char v : {c, toUpper(c)}) {
                auto s = typeChar(layout, v);
                if (s && !s->altGr)
                    out.push_back(*s);
            }
        }
        break;
    }
    return out;
}

// Decides whether a layout can offer a menu shortcut. A character that needs AltGr is refused, one
// on the plain level is accepted, and one that needs Shift must not meet a window key of the same
// scope.
bool menuShortcutShown(const KeyTable &table, char c, Layout layout, Scope scope)
{
    auto s = typeChar(layout, foldMenuChar(c));
    if (!s || s->altGr)
        return false;
    // Window strokes carry Shift in windowKeyStroke, so a stroke without it cannot equal one and
    // the loop is not needed.
    if (!s->shift)
        return true;
    // A window key string wins over a menu character that needs Shift for its key.
    s->ctrl = true;
    for (const Command &cmd : table.commands) {
        if (cmd.kind != Kind::WindowString || cmd.scope != scope)
            continue;
        // With "ctrl ." in the table, a menu '>' is dropped on the US layout, where both are
        // Ctrl+Shift with Key::Period. The German '>' is on Iso102 and stays. A string that does
        // not parse gives nullopt, which differs from the filled s.
        if (windowKeyStroke(cmd.keyString) == s)
            return false;
    }
    return true;
}

bool menuItemShortcutShown(const KeyTable &table, long catalogNumber, Layout layout)
{
    // The first menu entry with this number decides, so a later duplicate has no effect. A number
    // that is not in the table counts as not shown.
    for (const Command &cmd : table.commands) {
        if (cmd.kind == Kind::MenuCatalog && cmd.catalog == catalogNumber) {
            const char c = commandMenuChar(table, cmd);
            return c && menuShortcutShown(table, c, layout, cmd.scope);
        }
    }
    return false;
}

// Groups commands by scope and stroke and reports each group of two or more. Commands of different
// scopes may share a stroke, so Return in a requester does not clash with a command elsewhere.
std::vector<Clash> findClashes(const KeyTable &table, Layout layout)
{
    std::map<std::pair<Scope, Stroke>, std::vector<std::size_t>> taken;
    for (std::size_t i = 0; i < table.commands.size(); ++i) {
        std::vector<Stroke> strokes = commandStrokes(table, i, layout);
        // std::unique removes only neighbours, hence the sort. Without this step a command listing
        // a stroke twice would be reported as clashing with itself.
        std::sort(strokes.begin(), strokes.end());
        strokes.erase(std::unique(strokes.begin(), strokes.end()), strokes.end());
        for (const Stroke &s : strokes)
            taken[{table.commands[i].scope, s}].push_back(i);
    }
    std::vector<Clash> out;
    // The map is ordered, so clashes come out by scope and then stroke, and the indices within one
    // rise in table order. The lists can be moved out because the map is not used again.
    for (auto &[where, commands] : taken)
        if (commands.size() > 1)
            out.push_back({layout, where.first, where.second, std::move(commands)});
    return out;
}

// Clash holds indices, so table must be the one findClashes was given. A message looks like: us:
// Ctrl+N is taken by "New", "Next".
std::string describeClash(const KeyTable &table, const Clash &clash)
{
    std::string out = std::string(layoutName(clash.layout)) + ": " + strokeText(clash.stroke, clash.layout) +
                      " is taken by";
    for (std::size_t i = 0; i < clash.commands.size(); ++i) {
        out += i == 0 ? " \"" : ", \"";
        out += commandAction(table, table.commands[clash.commands[i]]);
        out += '"';
    }
    return out;
}

// Checks each entry by itself; collisions between entries are left to findClashes. An empty result
// means no problem was found, and one command may add several lines.
std::vector<std::string> tableProblems(const KeyTable &table)
{
    std::vector<std::string> out;
    for (const Command &cmd : table.commands) {
        const std::string action = commandAction(table, cmd);
        const std::string what = "\"" + action + "\"";
        if (action.empty())
            out.push_back("a command in \"" + std::string(cmd.group) + "\" has no action text");
        if (cmd.group.empty())
            out.push_back(what + " has no group");
        switch (cmd.kind) {
        case Kind::MenuCatalog:
            // Without a lookup, an item that relies on the catalog for its text is reported twice:
            // once above for the missing action and once here.
            if (!table.catalog)
                out.push_back("menu item " + std::to_string(cmd.catalog) + " but no catalog lookup");
            else if (!catalogShortcut(table.catalog, cmd.catalog))
                out.push_back("catalog string " + std::to_string(cmd.catalog) + " has no shortcut key");
            break;
        case Kind::MenuChar:
            // The space passes isPrintable but is refused as a shortcut, so it needs its own test.
            if (!isPrintable(cmd.menuChar) || cmd.menuChar == ' ')
                out.push_back(what + " has no printable shortcut character");
            break;
        case Kind::WindowString:
            if (!windowKeyStroke(cmd.keyString))
                out.push_back(what + ": window key string \"" + std::string(cmd.keyString) +
                              "\" is not one we understand");
            break;
        case Kind::Plain:
            if (cmd.key == Key::None)
                out.push_back(what + " has no key");
            break;
        case Kind::FunctionKeys:
        // These kinds have no key data of their own to check; their strokes follow from the kind,
        // the Ctrl flag and the layout.
        case Kind::Mnemonic:
            break;
        }
    }
    return out;
}

// Builds the key section as Markdown: first the notes that apply to the kinds present, then one
// table per group. The same table gives the same text, so the result can be compared with a
// section already in a readme.
std::string readmeKeysMarkdown(const KeyTable &table)
{
    std::string out;
    const auto has = [&](auto pred) {
        return std::any_of(table.commands.begin(), table.commands.end(), pred);
    };
    if (has([](const Command &c) { return c.kind == Kind::MenuChar || c.kind == Kind::MenuCatalog; }))
        out += "Menu shortcuts are shown as the menus show them on a US keyboard; on another layout, hold "
               "Ctrl and type the same character (with Shift where your layout needs it).\n";
    if (has([](const Command &c) { return c.kind == Kind::WindowString; }))
        out += "Keys shown with Ctrl+Shift are named by their place on a US keyboard.\n";
    // The blank line ends the introduction; with no notes the text starts directly with a heading.
    if (!out.empty())
        out += '\n';

    // Groups keep the order of their first appearance. Their commands need not be adjacent in the
    // table, because the loop below gathers them by name.
    std::vector<std::string_view> groups;
    for (const Command &c : table.commands)
        if (std::find(groups.begin(), groups.end(), c.group) == groups.end())
            groups.push_back(c.group);
    for (std::string_view group : groups) {
        out += "### " + std::string(group) + "\n\n| Key | Action |\n| --- | --- |\n";
        for (const Command &c : table.commands) {
            if (c.group != group)
                continue;
            out +=
                "| " + keyColumn(table, c) + " | " + commandAction(table, c) + layoutNote(table, c) + " |\n";
        }
        out += '\n';
    }
    return out;
}

namespace
{

// The offsets of the section: from after the begin line to the start of the end line.
std::optional<std::pair<std::size_t, std::size_t>> sectionBounds(std::string_view readme)
{
    std::optional<std::size_t> begin;
    std::size_t pos = 0;
    while (pos < readme.size()) {
        std::size_t eol = readme.find('\n', pos);
        // Points behind the newline, or at the end of the text for a last line without one, so
        // each turn moves forward and the loop ends.
        const std::size_t next = eol == std::string_view::npos ? readme.size() : eol + 1;
        if (eol == std::string_view::npos)
            eol = readme.size();
        std::string_view line = readme.substr(pos, eol - pos);
        // Trailing blanks and the carriage return of CRLF files are ignored, so the markers match
        // with either kind of line end. Leading blanks still prevent a match.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        // An end marker before the begin marker is passed over, and a second begin marker inside
        // the section counts as ordinary content. The first end marker after the begin closes the
        // section; without one the result is nullopt.
        if (!begin && line == readmeBeginMarker)
            begin = next;
        else if (begin && line == readmeEndMarker)
            return std::make_pair(*begin, pos);
        pos = next;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string_view> readmeKeysSection(std::string_view readme)
{
    const auto b = sectionBounds(readme);
    if (!b)
        return std::nullopt;
    // The view points into readme, so the caller must keep that text alive while using it.
    return readme.substr(b->first, b->second - b->first);
}

std::optional<std::string> replaceReadmeKeysSection(std::string_view readme, std::string_view section)
{
    const auto b = sectionBounds(readme);
    if (!b)
        return std::nullopt;
    // Both marker lines are kept, so the result can be updated again. A section that is not empty
    // must end with a newline, or the end marker would join its last line and not be found next
    // time; readmeKeysMarkdown's text does end with one.
    std::string out(readme.substr(0, b->first));
    out += section;
    out += readme.substr(b->second);
    return out;
}

} // namespace keytable

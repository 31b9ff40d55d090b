// The program's keys: one table of commands and their keystrokes, the keyboard layouts we
// check them on, the rule that settles a menu shortcut meeting a window key, the collision
// check, and the README's keyboard section, which is generated from the same table.
//
// Plain C++: the program passes in its catalog lookup, so nothing here knows its strings.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace keytable
{

// Physical keys, named by what they show on a US keyboard. The values are the raw key codes
// of those positions. Iso102 is the extra key left of Z on ISO keyboards (none on US ones).
enum class Key : std::uint16_t {
    Grave = 0x00,
    D1 = 0x01,
    D2 = 0x02,
    D3 = 0x03,
    D4 = 0x04,
    D5 = 0x05,
    D6 = 0x06,
    D7 = 0x07,
    D8 = 0x08,
    D9 = 0x09,
    D0 = 0x0A,
    Minus = 0x0B,
    Equal = 0x0C,
    Backslash = 0x0D, // also the ISO key left of Return (# on UK and German keyboards)
    Q = 0x10,
    W = 0x11,
    E = 0x12,
    R = 0x13,
    T = 0x14,
    Y = 0x15,
    U = 0x16,
    I = 0x17,
    O = 0x18,
    P = 0x19,
    LBracket = 0x1A,
    RBracket = 0x1B,
    A = 0x20,
    S = 0x21,
    D = 0x22,
    F = 0x23,
    G = 0x24,
    H = 0x25,
    J = 0x26,
    K = 0x27,
    L = 0x28,
    Semicolon = 0x29,
    Apostrophe = 0x2A,
    Iso102 = 0x30,
    Z = 0x31,
    X = 0x32,
    C = 0x33,
    V = 0x34,
    B = 0x35,
    N = 0x36,
    M = 0x37,
    Comma = 0x38,
    Period = 0x39,
    Slash = 0x3A,
    Space = 0x40,
    Return = 0x44,
    Escape = 0x45,
    F1 = 0x50,
    F2 = 0x51,
    F3 = 0x52,
    F4 = 0x53,
    F5 = 0x54,
    F6 = 0x55,
    F7 = 0x56,
    F8 = 0x57,
    F9 = 0x58,
    F10 = 0x59,
    F11 = 0x4B,
    F12 = 0x6F,
    None = 0xFF,
};

// The name a user reads on a US keyboard: "T", ".", "Return", "Esc", "F12".
std::string_view keyName(Key key);
// The twelve function keys in order.
extern const std::array<Key, 12> functionKeyList;

enum class Layout { us, gb, de, fr };
inline constexpr std::array<Layout, 4> allLayouts = {Layout::us, Layout::gb, Layout::de, Layout::fr};
// "us", "gb", "de", "fr".
std::string_view layoutName(Layout layout);
// "US", "UK", "German", "French".
std::string_view layoutTitle(Layout layout);
// Accepts the short names, "uk", and names with a variant ("de(nodeadkeys)", "fr:oss").
std::optional<Layout> layoutByName(std::string_view name);

// One keystroke: a physical key and the modifiers held with it.
struct Stroke {
    Key key = Key::None;
    bool ctrl = false;
    bool shift = false;
    bool altGr = false;
    friend auto operator<=>(const Stroke &, const Stroke &) = default;
};
// "Ctrl+Shift+." with the key named by its legend on the layout.
std::string strokeText(Stroke stroke, Layout layout = Layout::us);

// How a layout types a printable ASCII character: its key and Shift or AltGr, without
// Ctrl. Upper-case letters need Shift. A character the layout cannot type, or only through a
// dead key (it then waits for the next key), gives nothing.
std::optional<Stroke> typeChar(Layout layout, char c);
// The character a key gives on a layout with Shift and AltGr as given, 0 when none (or not
// ASCII, or a dead key).
char charOf(Layout layout, Key key, bool shift, bool altGr);

// Where a command is live: commands only clash with commands live at the same time.
enum class Scope { MainWindow, Requester };

enum class Kind {
    MenuChar,     // a menu shortcut character given here (Ctrl + the character)
    MenuCatalog,  // a menu item whose shortcut character is its catalog string's key
    WindowString, // a window key string such as "ctrl t": Ctrl+Shift + the physical key
    FunctionKeys, // F1 to F12, with or without Ctrl
    Plain,        // one key without modifiers (Return, Esc)
    Mnemonic,     // the underlined letter of a button
};

struct Command {
    Kind kind = Kind::Plain;
    Scope scope = Scope::MainWindow;
    std::string_view group = {};     // the README heading it is listed under
    std::string_view action = {};    // the README text; empty: the label of catalog number `catalog`
    long catalog = -1;               // MenuCatalog: the item's number; else an optional label number
    char menuChar = 0;               // MenuChar
    std::string_view keyString = {}; // WindowString
    Key key = Key::None;             // Plain
    bool ctrl = false;               // FunctionKeys
};

// Builders, one line per command in a table.
// action: text for the README when the item's label says too little ("Print now" for "Now!").
constexpr Command menuItem(long catalogNumber, std::string_view group = "Menus", std::string_view action = {})
{
    return {Kind::MenuCatalog, Scope::MainWindow, group, action, catalogNumber};
}
constexpr Command menuShortcut(char c, std::string_view action, std::string_view group = "Menus")
{
    return {Kind::MenuChar, Scope::MainWindow, group, action, -1, c};
}
constexpr Command windowKey(std::string_view keyString, std::string_view action,
                            std::string_view group = "Window")
{
    return {Kind::WindowString, Scope::MainWindow, group, action, -1, 0, keyString};
}
// The same with the label of a catalog number as its action text.
constexpr Command windowKey(std::string_view keyString, long labelNumber, std::string_view group = "Window")
{
    return {Kind::WindowString, Scope::MainWindow, group, {}, labelNumber, 0, keyString};
}
constexpr Command functionKeys(bool withCtrl, std::string_view action, std::string_view group = "Editor")
{
    return {Kind::FunctionKeys, Scope::MainWindow, group, action, -1, 0, {}, Key::None, withCtrl};
}
constexpr Command plainKey(Key key, std::string_view action, std::string_view group, Scope scope)
{
    return {Kind::Plain, scope, group, action, -1, 0, {}, key};
}
constexpr Command underlinedLetter(std::string_view action, std::string_view group, Scope scope)
{
    return {Kind::Mnemonic, scope, group, action};
}

// The text of a catalog number ("" or NULL when it has none); the program passes its
// built-in table so the README and tests read the English strings.
using CatalogLookup = const char *(*)(long number);

struct KeyTable {
    std::span<const Command> commands;
    CatalogLookup catalog = nullptr;
};

// The program's own commands, with the lookup the program registered (none: catalog
// entries have no shortcut and no label).
KeyTable programKeyTable();
void registerCatalogLookup(CatalogLookup lookup);

// A menu string is the key, a NUL and the label: the key, or 0 when the string has none.
char catalogShortcut(CatalogLookup lookup, long number);
// The label of a menu string, any other string as it is ("" without lookup or string).
std::string_view catalogLabel(CatalogLookup lookup, long number);

// A command's shortcut character (menu kinds), 0 when none.
char commandMenuChar(const KeyTable &table, const Command &command);
// The README action text of a command.
std::string commandAction(const KeyTable &table, const Command &command);
// The keystroke of a window key string, nothing when it is not one we know.
std::optional<Stroke> windowKeyStroke(std::string_view keyString);

// The keystrokes a command takes on a layout: empty when it has none there (a menu character
// the layout cannot type without AltGr, or one that yields to a window key).
std::vector<Stroke> commandStrokes(const KeyTable &table, std::size_t index, Layout layout);
// Whether menu shortcut character c is shown on the layout: the layout types it without
// AltGr, and, when it needs Shift, no window key of the scope takes that keystroke.
bool menuShortcutShown(const KeyTable &table, char c, Layout layout, Scope scope = Scope::MainWindow);
// The same for the menu item of a catalog number in the table (false when not in it).
bool menuItemShortcutShown(const KeyTable &table, long catalogNumber, Layout layout);

// Two or more commands live at the same time on one keystroke.
struct Clash {
    Layout layout;
    Scope scope;
    Stroke stroke;
    std::vector<std::size_t> commands; // indices into the table
};
std::vector<Clash> findClashes(const KeyTable &table, Layout layout);
std::string describeClash(const KeyTable &table, const Clash &clash);
// Entries that cannot work: a menu item whose catalog string has no key, a window key string
// we do not understand, a plain key that is none.
std::vector<std::string> tableProblems(const KeyTable &table);

// The README's keyboard section: a Markdown table per group.
std::string readmeKeysMarkdown(const KeyTable &table);
inline constexpr std::string_view readmeBeginMarker = "<!-- keys:begin -->";
inline constexpr std::string_view readmeEndMarker = "<!-- keys:end -->";
// The text between the marker lines (after the begin line, up to the end line), nothing
// when the markers are missing or out of order.
std::optional<std::string_view> readmeKeysSection(std::string_view readme);
// The README with that text replaced, nothing when the markers are missing.
std::optional<std::string> replaceReadmeKeysSection(std::string_view readme, std::string_view section);

} // namespace keytable

/*
 * Tests the table of keyboard commands on the US, UK, German and French layouts: where characters
 * sit, which strokes a command answers to, which commands clash, and the README text made from the
 * table. Most tests build a small KeyTable from local commands, with fakeCatalog as lookup where
 * keys and labels come from numbered strings. The two tests on the program's own table register
 * builtinText as the lookup before they build it. Keys are named by their place on a US keyboard
 * throughout, so a layout decides what a key types, not what it is called.
 */
#include "devices/keytable.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace keytable
{
// Failures name strokes as users read them.
void PrintTo(const Stroke &s, std::ostream *os)
{
    *os << strokeText(s);
}
} // namespace keytable

using namespace keytable;

namespace
{

// The program's built-in strings, as the program registers them.
struct BuiltinText {
    // The rows of the included file initialise these fields by position, so their order and types
    // must match those rows.
    long id;
    const char *text;
    unsigned long length;
};
constexpr BuiltinText builtinTexts[] = {
#include "core/loc_strings.inc"
};

// The first entry with the number wins. An unknown number gives an empty string here, whereas
// fakeCatalog answers null, so the two also stand for the two ways a lookup can come up empty.
const char *builtinText(long number)
{
    for (const BuiltinText &t : builtinTexts)
        if (t.id == number)
            return t.text;
    return "";
}

// A small catalog for the synthetic tables.
const char *fakeCatalog(long number)
{
    // A string with a shortcut is the key character, a NUL, then the label: string 1 gives 'N' and
    // "New Register". String 4 has nothing between its NUL and the literal's own terminator, so
    // its label is empty. A label that began with a digit from 0 to 7 would be swallowed by the \0
    // escape and would need a split literal.
    switch (number) {
    case 1:
        return "N\0New Register";
    case 2:
        return ">\0Justify Block Right";
    case 3:
        return "Find previous"; // a plain label: no key
    case 4:
        return "X\0";
    }
    return nullptr;
}

// Ctrl, the second member, stays off: these are the strokes that type a character, and a command
// adds Ctrl on top of them.
Stroke key(Key k, bool shift = false, bool altGr = false)
{
    return {k, false, shift, altGr};
}

TEST(KeyLayouts, CharactersSitWhereTheChartsPutThem)
{
    struct Case {
        Layout layout;
        char c;
        std::optional<Stroke> stroke;
    };
    // The key is a position, so German 'z' is expected on Key::Y and French 'a' on Key::Q. An
    // empty stroke means that the layout has no direct way to type the character, as with dead
    // keys and control characters.
    const std::vector<Case> cases = {
        {Layout::us, 'n', key(Key::N)},
        {Layout::us, 'N', key(Key::N, true)},
        {Layout::us, '>', key(Key::Period, true)},
        {Layout::us, '"', key(Key::Apostrophe, true)},
        {Layout::us, '\\', key(Key::Backslash)},
        {Layout::us, ' ', key(Key::Space)},
        {Layout::gb, '"', key(Key::D2, true)},
        {Layout::gb, '@', key(Key::Apostrophe, true)},
        {Layout::gb, '#', key(Key::Backslash)},
        {Layout::gb, '~', key(Key::Backslash, true)},
        {Layout::gb, '\\', key(Key::Iso102)},
        {Layout::gb, '>', key(Key::Period, true)},
        {Layout::de, 'z', key(Key::Y)},
        {Layout::de, 'Y', key(Key::Z, true)},
        {Layout::de, '-', key(Key::Slash)},
        {Layout::de, '/', key(Key::D7, true)},
        {Layout::de, '?', key(Key::Minus, true)},
        {Layout::de, '+', key(Key::RBracket)},
        {Layout::de, '*', key(Key::RBracket, true)},
        {Layout::de, '<', key(Key::Iso102)},
        {Layout::de, '>', key(Key::Iso102, true)},
        {Layout::de, '@', key(Key::Q, false, true)},
        {Layout::de, '{', key(Key::D7, false, true)},
        {Layout::de, '^', std::nullopt}, // dead key
        {Layout::fr, 'a', key(Key::Q)},
        {Layout::fr, 'q', key(Key::A)},
        {Layout::fr, 'w', key(Key::Z)},
        {Layout::fr, 'm', key(Key::Semicolon)},
        {Layout::fr, '1', key(Key::D1, true)},
        {Layout::fr, '0', key(Key::D0, true)},
        {Layout::fr, '&', key(Key::D1)},
        {Layout::fr, ',', key(Key::M)},
        {Layout::fr, '.', key(Key::Comma, true)},
        {Layout::fr, '/', key(Key::Period, true)},
        {Layout::fr, '*', key(Key::Backslash)},
        {Layout::fr, '^', key(Key::D9, false, true)}, // the plain ^ key is dead
        {Layout::fr, '@', key(Key::D0, false, true)},
        {Layout::us, '\t', std::nullopt},
        {Layout::us, '\x7f', std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(typeChar(c.layout, c.c), c.stroke) << layoutName(c.layout) << " '" << c.c << "'";
    }
}

TEST(KeyLayouts, EveryPrintableCharacterIsTypedAndComesBack)
{
    // Only the German layout leaves characters to dead keys.
    const std::pair<Layout, std::string> untypable[] = {
        {Layout::us, ""}, {Layout::gb, ""}, {Layout::de, "^`"}, {Layout::fr, ""}};
    for (const auto &[layout, expected] : untypable) {
        // Characters are collected in ASCII order, so the expected text has to list them that way
        // too: '^' (0x5E) before '`' (0x60).
        std::string missing;
        for (char c = ' '; c < 0x7F; ++c) {
            const auto s = typeChar(layout, c);
            if (!s) {
                missing += c;
                continue;
            }
            EXPECT_FALSE(s->ctrl);
            // charOf has to undo typeChar with all three parts of the stroke. German '@' is
            // AltGr+Q; without the AltGr flag the same key would come back as 'q'.
            EXPECT_EQ(charOf(layout, s->key, s->shift, s->altGr), c)
                << layoutName(layout) << " '" << c << "'";
        }
        EXPECT_EQ(missing, expected) << layoutName(layout);
    }
}

TEST(KeyLayouts, NamesAndLegends)
{
    // A variant in parentheses or after a colon does not keep the base layout from being found. An
    // unknown or empty name gives no layout, so the caller has to choose its own fallback.
    EXPECT_EQ(layoutByName("uk"), Layout::gb);
    EXPECT_EQ(layoutByName("de(nodeadkeys)"), Layout::de);
    EXPECT_EQ(layoutByName("fr:oss"), Layout::fr);
    EXPECT_EQ(layoutByName("dvorak"), std::nullopt);
    EXPECT_EQ(layoutByName(""), std::nullopt);
    // Keys are shown with the legend of the layout.
    const Stroke findPrevious{Key::Period, true, true, false};
    EXPECT_EQ(strokeText(findPrevious), "Ctrl+Shift+.");
    EXPECT_EQ(strokeText(findPrevious, Layout::fr), "Ctrl+Shift+:");
    // The text shows the legend, not the position: the key at Y carries Z on a German keyboard.
    // Without a layout argument the US legend is used.
    EXPECT_EQ(strokeText({Key::Y, true}, Layout::de), "Ctrl+Z");
    EXPECT_EQ(strokeText({Key::F12, true}), "Ctrl+F12");
}

TEST(KeyTableTest, WindowKeyStringsArePhysicalKeysWithCtrlShift)
{
    // Shift is part of each accepted stroke even when the string leaves it out, so "ctrl t" and
    // "ctrl shift T" are the same keystroke. "-capslock" is accepted and leaves no trace in the
    // result. A string without ctrl, with alt, or without exactly one key character is refused as
    // a whole.
    const std::pair<std::string_view, std::optional<Stroke>> cases[] = {
        {"ctrl t", Stroke{Key::T, true, true}},
        {"ctrl r", Stroke{Key::R, true, true}},
        {"-capslock ctrl .", Stroke{Key::Period, true, true}},
        {"ctrl shift T", Stroke{Key::T, true, true}},
        {"t", std::nullopt},
        {"ctrl", std::nullopt},
        {"ctrl tt", std::nullopt},
        {"alt t", std::nullopt},
        {"ctrl  ", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &[text, stroke] : cases)
        EXPECT_EQ(windowKeyStroke(text), stroke) << text;
}

// On us, '>' is Shift+period, so its menu shortcut would be Ctrl+Shift+period, the very stroke of
// the window key "ctrl .". The window key keeps it and the menu shortcut is neither shown nor
// given a stroke. On de, '>' has a key of its own and both commands work.
TEST(KeyTableTest, WindowKeyWinsOverShiftedMenuCharacter)
{
    // The order matters: commandStrokes takes an index, so 0 below is '>' and 2 is '.', and the
    // window key must stay last for the span of three to leave it out.
    const Command commands[] = {
        menuShortcut('>', "Justify Block Right"),
        menuShortcut('/', "Save ToolTypes"),
        menuShortcut('.', "Find Next"),
        windowKey("ctrl .", "Find previous"),
    };
    const KeyTable table{commands};
    struct Case {
        Layout layout;
        bool greaterShown; // '>' is Shift+period on us and gb, Shift+<> key on de and fr
        bool slashShown;   // '/' is Shift+period on fr
    };
    for (const Case &c : {Case{Layout::us, false, true}, Case{Layout::gb, false, true},
                          Case{Layout::de, true, true}, Case{Layout::fr, true, false}}) {
        SCOPED_TRACE(layoutName(c.layout));
        EXPECT_EQ(menuShortcutShown(table, '>', c.layout), c.greaterShown);
        // A shortcut that has given way must lose its strokes as well as its label; otherwise
        // findClashes would still report it further down.
        EXPECT_EQ(commandStrokes(table, 0, c.layout).empty(), !c.greaterShown);
        EXPECT_EQ(menuShortcutShown(table, '/', c.layout), c.slashShown);
        EXPECT_TRUE(menuShortcutShown(table, '.', c.layout));
        EXPECT_TRUE(findClashes(table, c.layout).empty());
    }
    // On fr '>' keeps Ctrl+Shift and its own key; '.' there needs Shift but meets no window key.
    EXPECT_EQ(commandStrokes(table, 0, Layout::fr), std::vector<Stroke>{Stroke({Key::Iso102, true, true})});
    // French '.' is Shift+comma, so the shortcut becomes Ctrl+Shift+comma, which is not the window
    // key's Ctrl+Shift+period.
    EXPECT_EQ(commandStrokes(table, 2, Layout::fr), std::vector<Stroke>{Stroke({Key::Comma, true, true})});
    // Without the window key the rule has nothing to settle.
    const KeyTable menusOnly{std::span(commands, 3)};
    EXPECT_TRUE(menuShortcutShown(menusOnly, '>', Layout::us));
}

TEST(KeyTableTest, MenuCharactersTheLayoutCannotTypePlainlyHaveNoShortcut)
{
    const Command commands[] = {menuShortcut('@', "Mail"), menuShortcut('N', "New")};
    const KeyTable table{commands};
    // Shift may join Ctrl in a menu shortcut, so '@' works on us. AltGr may not, which rules out
    // the German '@'.
    EXPECT_TRUE(menuShortcutShown(table, '@', Layout::us));
    EXPECT_FALSE(menuShortcutShown(table, '@', Layout::de)) << "AltGr+Q";
    EXPECT_FALSE(menuShortcutShown(table, '^', Layout::de)) << "dead key";
    // Letters ignore case: Ctrl+N is the N key without Shift.
    EXPECT_EQ(commandStrokes(table, 1, Layout::us), std::vector<Stroke>{Stroke({Key::N, true})});
}

TEST(KeyTableTest, ClashesAreFoundWithinAScopeOnly)
{
    // Just the first two rows are meant to clash, since letters ignore case and both become
    // Ctrl+C. Escape appears twice but in different scopes, and the two function-key rows differ
    // by Ctrl, which the true argument adds.
    const Command commands[] = {
        menuShortcut('C', "Copy"),
        menuShortcut('c', "Cut"),
        plainKey(Key::Escape, "Cancel", "Requesters", Scope::Requester),
        plainKey(Key::Escape, "Leave full screen", "Window", Scope::MainWindow),
        functionKeys(false, "Type the snippet"),
        functionKeys(true, "Show the snippet"),
        underlinedLetter("That button", "Requesters", Scope::Requester),
        plainKey(Key::Return, "Default button", "Requesters", Scope::Requester),
    };
    const KeyTable table{commands};
    for (Layout l : allLayouts) {
        const auto clashes = findClashes(table, l);
        // An assertion that stops the test, because clashes[0] is read right after it and does not
        // exist in an empty list.
        ASSERT_EQ(clashes.size(), 1u) << layoutName(l);
        // The clash names its commands by their index in the table, in table order.
        EXPECT_EQ(clashes[0].commands, (std::vector<std::size_t>{0, 1}));
        EXPECT_EQ(clashes[0].stroke, (Stroke{Key::C, true}));
        EXPECT_EQ(describeClash(table, clashes[0]),
                  std::string(layoutName(l)) + ": Ctrl+C is taken by \"Copy\", \"Cut\"");
    }
    // Within one scope the same plain key clashes.
    const Command inScope[] = {plainKey(Key::Return, "One", "G", Scope::Requester),
                               plainKey(Key::Return, "Two", "G", Scope::Requester)};
    EXPECT_EQ(findClashes(KeyTable{inScope}, Layout::us).size(), 1u);
}

TEST(KeyTableTest, MenuItemsReadTheirKeyAndLabelFromTheCatalog)
{
    // menuItem holds just a string number; its key and label are looked up when asked for. The
    // windowKey row with 3L has its own key string and takes its label alone from the catalog, so
    // string 3 serves there although it has no shortcut.
    const Command commands[] = {
        menuItem(1),
        menuItem(2),
        windowKey("ctrl .", 3L),
        menuItem(3), // no key in its string
        menuItem(4), // a key with an empty label
        windowKey("ctrl f13", "Bad"),
        plainKey(Key::None, "Nothing", "G", Scope::MainWindow),
    };
    const KeyTable table{commands, fakeCatalog};
    EXPECT_EQ(commandMenuChar(table, commands[0]), 'N');
    EXPECT_EQ(commandAction(table, commands[0]), "New Register");
    EXPECT_EQ(commandAction(table, commands[2]), "Find previous");
    EXPECT_TRUE(menuItemShortcutShown(table, 1, Layout::fr));
    // These calls take the catalog number, not the index. Item 2 is '>', which gives way to the
    // window key "ctrl ." on us and keeps its own key on de.
    EXPECT_FALSE(menuItemShortcutShown(table, 2, Layout::us));
    EXPECT_TRUE(menuItemShortcutShown(table, 2, Layout::de));
    EXPECT_FALSE(menuItemShortcutShown(table, 99, Layout::us)) << "not in the table";
    // fakeCatalog returns null for 99. Both helpers must turn that into "no key" and an empty
    // label and not read through the pointer.
    EXPECT_EQ(catalogShortcut(fakeCatalog, 99), 0);
    EXPECT_EQ(catalogLabel(fakeCatalog, 99), "");

    // The problems come in table order. String 4 has no label to quote, so its message names the
    // group instead, which is "Menus" because menuItem was given none.
    const std::vector<std::string> expected = {
        "catalog string 3 has no shortcut key",
        "a command in \"Menus\" has no action text",
        "\"Bad\": window key string \"ctrl f13\" is not one we understand",
        "\"Nothing\" has no key",
    };
    EXPECT_EQ(tableProblems(table), expected);
    // Without a lookup the program's menu items cannot resolve.
    const Command one[] = {menuItem(1)};
    // One item makes two problems: without a lookup it has neither a key nor a label, and the two
    // are reported apart, as strings 3 and 4 show above.
    EXPECT_EQ(tableProblems(KeyTable{one}).size(), 2u);
}

// The program's keys: no two commands live at the same time share a keystroke.
TEST(KeyTableTest, ProgramKeysDoNotCollideOnAnyLayout)
{
    registerCatalogLookup(builtinText);
    const KeyTable table = programKeyTable();
    // An empty table would pass the loops below without checking anything.
    ASSERT_FALSE(table.commands.empty());
    EXPECT_EQ(tableProblems(table), std::vector<std::string>{});
    for (Layout l : allLayouts) {
        for (const Clash &c : findClashes(table, l))
            ADD_FAILURE() << describeClash(table, c);
        for (std::size_t i = 0; i < table.commands.size(); ++i) {
            const Command &cmd = table.commands[i];
            // Menu characters may lack a stroke, because a layout may be unable to type them
            // plainly or a window key may take their place. The other kinds name physical keys, so
            // an empty list there means a command nobody can reach.
            if (cmd.kind != Kind::MenuChar && cmd.kind != Kind::MenuCatalog) {
                EXPECT_FALSE(commandStrokes(table, i, l).empty())
                    << commandAction(table, cmd) << " has no key on " << layoutName(l);
            }
        }
    }
}

TEST(KeyReadme, MarkdownListsEachGroupWithLayoutNotes)
{
    // Pipe and About stand last in the table but are printed under Project: groups appear in the
    // order of their first command, and rows keep the table's order within their group.
    const Command commands[] = {
        menuItem(1, "Project"),
        menuItem(2, "Modify"),
        windowKey("ctrl .", 3L, "Window"),
        functionKeys(false, "Types the snippet of that key"),
        functionKeys(true, "Shows the snippet"),
        plainKey(Key::Escape, "Cancels", "Requesters", Scope::Requester),
        menuShortcut('|', "Pipe", "Project"),
        menuShortcut('?', "About", "Project"),
    };
    // A layout is mentioned only where it departs from the key shown. '|' needs AltGr on de and
    // fr, so it has no shortcut there. '>' has none on us and gb, so its row falls back to the
    // bare character, `Ctrl+>`, where '|' is shown as the US stroke `Ctrl+Shift+\`.
    const std::string expected =
        "Menu shortcuts are shown as the menus show them on a US keyboard; on another layout, hold Ctrl "
        "and type the same character (with Shift where your layout needs it).\n"
        "Keys shown with Ctrl+Shift are named by their place on a US keyboard.\n"
        "\n"
        "### Project\n\n"
        "| Key | Action |\n| --- | --- |\n"
        "| `Ctrl+N` | New Register |\n"
        "| `Ctrl+Shift+\\` | Pipe (no shortcut with the German and French layouts) |\n"
        "| `Ctrl+Shift+/` | About |\n"
        "\n"
        "### Modify\n\n"
        "| Key | Action |\n| --- | --- |\n"
        "| `Ctrl+>` | Justify Block Right (no shortcut with the US and UK layouts) |\n"
        "\n"
        "### Window\n\n"
        "| Key | Action |\n| --- | --- |\n"
        "| `Ctrl+Shift+.` | Find previous (French layout: `Ctrl+Shift+:`) |\n"
        "\n"
        "### Editor\n\n"
        "| Key | Action |\n| --- | --- |\n"
        "| `F1` … `F12` | Types the snippet of that key |\n"
        "| `Ctrl+F1` … `Ctrl+F12` | Shows the snippet |\n"
        "\n"
        "### Requesters\n\n"
        "| Key | Action |\n| --- | --- |\n"
        "| `Esc` | Cancels |\n"
        "\n";
    EXPECT_EQ(readmeKeysMarkdown(KeyTable{commands, fakeCatalog}), expected);
}

TEST(KeyReadme, SectionBetweenTheMarkersIsFoundAndReplaced)
{
    struct Case {
        std::string readme;
        std::optional<std::string> section;
    };
    // The section runs from the line after the begin marker up to the line of the end marker and
    // keeps its own line ends, so the CRLF row yields "x\r\n". Two adjacent markers give an empty
    // section, which counts as found and is not the same as none.
    const std::vector<Case> cases = {
        {"# Q\n<!-- keys:begin -->\nold\ntext\n<!-- keys:end -->\ntail\n", "old\ntext\n"},
        {"<!-- keys:begin -->\n<!-- keys:end -->", ""},
        {"a\r\n<!-- keys:begin -->\r\nx\r\n<!-- keys:end -->\r\n", "x\r\n"},
        {"<!-- keys:end -->\n<!-- keys:begin -->\n", std::nullopt},
        {"<!-- keys:begin -->\nno end\n", std::nullopt},
        {"say <!-- keys:begin -->\n<!-- keys:end -->\n", std::nullopt}, // not a line of its own
        {"", std::nullopt},
    };
    for (const Case &c : cases) {
        const auto got = readmeKeysSection(c.readme);
        EXPECT_EQ(got ? std::optional<std::string>(*got) : std::nullopt, c.section) << c.readme;
        // Replacing must succeed in just the cases where finding does, so a README without usable
        // markers yields no new text at all.
        EXPECT_EQ(replaceReadmeKeysSection(c.readme, "new\n").has_value(), c.section.has_value());
    }
    // Both markers survive the replacement; without them the next run could not find the section
    // again.
    EXPECT_EQ(replaceReadmeKeysSection(cases[0].readme, "new\n"),
              "# Q\n<!-- keys:begin -->\nnew\n<!-- keys:end -->\ntail\n");
}

// The README's keyboard section is generated from the table; this keeps them in step.
TEST(KeyReadme, ReadmeSectionMatchesTheTable)
{
    const std::string path = std::string(QX_SOURCE_DIR) + "/README.md";
    // Binary mode keeps the line ends as stored, since the comparison below is byte for byte. A
    // file that cannot be opened leaves the text empty, which has no section, so the test is
    // skipped and does not fail.
    std::ifstream in(path, std::ios::binary);
    std::stringstream buf;
    buf << in.rdbuf();
    const std::string readme = buf.str();
    const auto section = readmeKeysSection(readme);
    if (!section)
        GTEST_SKIP() << path << " has no keyboard section (lines " << readmeBeginMarker << " and "
                     << readmeEndMarker << "); add them and run the update_readme_keys target";
    // The program's menu items carry string numbers, so the lookup has to be in place before their
    // keys and labels are turned into text.
    registerCatalogLookup(builtinText);
    EXPECT_EQ(*section, readmeKeysMarkdown(programKeyTable()))
        << "README.md's keyboard section differs from the key table: run "
           "`cmake --build <build dir> --target update_readme_keys` to rewrite it "
           "(or paste the output of keytable_readme between the markers)";
}

} // namespace

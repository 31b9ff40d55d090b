/*
 * Checks how text with escape codes becomes formatted lines, plain text and HTML, and how label
 * bytes convert to and from Qt strings. Parsing is driven by a table whose expected lines are
 * built with a small helper and compared whole, so alignment, run boundaries and styles must all
 * match. The other tests call the conversions directly and keep no state between them.
 */
#include "mui/text.h"

#include <gtest/gtest.h>

#include <QString>

namespace
{

using Runs = std::vector<MuiTextRun>;

// Flags left out mean plain text, so a table row names only the styles that are on.
MuiTextRun run(const char *t, bool b = false, bool i = false, bool u = false)
{
    return MuiTextRun{t, b, i, u};
}

struct ParseCase {
    const char *name;
    std::string text;
    std::vector<MuiTextLine> lines;
};

TEST(TextCodes, ParseIntoFormattedRuns)
{
    // Codes with no text between them make no empty run: in "styles add up", bold and italic both
    // precede X and yield a single run. A newline always ends a line, so "\n" alone gives two
    // lines without runs.
    const std::vector<ParseCase> cases = {
        {"plain", "Hello", {{MuiAlign::Left, Runs{run("Hello")}}}},
        {"bold then normal", "a\033bB\033nc", {{MuiAlign::Left, Runs{run("a"), run("B", true), run("c")}}}},
        {"styles add up",
         "\033b\033iX\033uY",
         {{MuiAlign::Left, Runs{run("X", true, true), run("Y", true, true, true)}}}},
        {"number in bold",
         "with \033b3\033n\nopened",
         {{MuiAlign::Left, Runs{run("with "), run("3", true)}}, {MuiAlign::Left, Runs{run("opened")}}}},
        {"centre holds for the lines after",
         "\033cone\ntwo",
         {{MuiAlign::Center, Runs{run("one")}}, {MuiAlign::Center, Runs{run("two")}}}},
        {"alignment of a later line",
         "one\n\033rtwo",
         {{MuiAlign::Left, Runs{run("one")}}, {MuiAlign::Right, Runs{run("two")}}}},
        {"percent and unknown codes stay literal", "100% \033x", {{MuiAlign::Left, Runs{run("100% \033x")}}}},
        {"lone escape at the end stays", "end\033", {{MuiAlign::Left, Runs{run("end\033")}}}},
        {"empty lines", "\n", {{MuiAlign::Left, Runs{}}, {MuiAlign::Left, Runs{}}}},
        {"escape-minus keeps the rest literal",
         "\033b\033-\033nx\033b\ny",
         {{MuiAlign::Left, Runs{run("\033nx\033b\ny", true)}}}},
        {"escape-minus at the end", "a\033-", {{MuiAlign::Left, Runs{run("a")}}}},
        {"style survives a line break",
         "\033bA\nB",
         {{MuiAlign::Left, Runs{run("A", true)}}, {MuiAlign::Left, Runs{run("B", true)}}}},
    };
    for (const ParseCase &c : cases)
        EXPECT_EQ(muiParseTextCodes(c.text), c.lines) << c.name;
}

TEST(TextCodes, StripAndHtml)
{
    EXPECT_EQ(muiStripTextCodes("\033c\033bQuit?\033n\nYes"), "Quit?\nYes");
    const QString html = muiTextToHtml("a<b>&\033bc");
    // The text's own markup characters are escaped, while the bold code becomes a real tag.
    EXPECT_TRUE(html.contains("a&lt;b&gt;&amp;<b>c</b>")) << html.toStdString();
    EXPECT_TRUE(muiTextToHtml("\033cx").contains("align=\"center\""));
    // The key matches regardless of case: 's' underlines the capital S, which keeps its case.
    EXPECT_TRUE(muiTextToHtml("Save", 's').contains("<u>S</u>ave"));
}

// The test runs with the system set ISO-8859-15, where the euro sign and oe have bytes of
// their own and Latin-1's currency sign and fractions are gone.
TEST(TextCodes, LabelsAreUtf8WhenValidElseTheSystemSet)
{
    EXPECT_EQ(muiTextToQString("M\xC3\xBCller.txt"), QString::fromUtf8("Müller.txt"));
    EXPECT_EQ(muiTextToQString("M\xFCller.txt"), QString::fromUtf8("Müller.txt"));
    // A lone C3 is an incomplete UTF-8 sequence, so it is read as a single byte of the system set.
    EXPECT_EQ(muiTextToQString("\xC3"), QString::fromUtf8("Ã"));
    EXPECT_EQ(muiCodesetToQString("c\xBDur, 5 \xA4, \xBE"), QString::fromUtf8("cœur, 5 €, Ÿ"));
    EXPECT_EQ(muiQStringToCodeset(QString::fromUtf8("é€œŸ")), std::string("\xE9\xA4\xBD\xBE"));
    // Characters the set lacks: the currency sign, a Polish l, one beyond the first plane.
    EXPECT_EQ(muiQStringToCodeset(QString::fromUtf8("¤ł😀")), std::string("????"));
    // Every byte must survive the round trip, zero included, hence the explicit length of 1
    // instead of a terminated string.
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        EXPECT_EQ(muiQStringToCodeset(muiCodesetToQString(std::string_view(&c, 1))), std::string(1, c)) << b;
    }
}

} // namespace

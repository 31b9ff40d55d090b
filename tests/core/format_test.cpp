#include "core/format.h"

#include <gtest/gtest.h>

TEST(FormatText, FillsConversionsThatFitTheArguments)
{
    struct Case {
        const char *fmt;
        std::string expected;
    } cases[] = {
        {"Cannot open %s of version %ld.%ld or better.", "Cannot open TheBar.mcc of version 26.5 or better."},
        {"%s: %d%%", "TheBar.mcc: 26%"},
        {"[%-12s|%3ld|%02lu]", "[TheBar.mcc  | 26|05]"},
    };
    for (const Case &c : cases) {
        long n1 = 26, n2 = 5;
        // The format decides how many arguments it gets: one with '|' or '.' holds three
        // conversions and takes the name and both numbers, while "%s: %d%%" has neither sign and
        // takes the name and 26.
        std::string out = std::string(c.fmt).find('|') != std::string::npos
                              ? formatText(c.fmt, "", {"TheBar.mcc", n1, n2})
                              : (std::string(c.fmt).find('.') != std::string::npos
                                     ? formatText(c.fmt, "", {"TheBar.mcc", n1, n2})
                                     : formatText(c.fmt, "", {"TheBar.mcc", n1}));
        EXPECT_EQ(out, c.expected) << c.fmt;
    }
}

TEST(FormatText, ATranslationThatDoesNotFitFallsBack)
{
    const char *fallback = "Cannot open %s of version %ld.%ld or better.";
    const char *damaged[] = {
        "%s %s %s",           // a text where a number is
        "%ld %ld %ld",        // a number where a text is
        "Only %s",            // too few
        "%s %ld.%ld and %ld", // too many
        "Broken %",           // cut conversion
        "%n writes memory",   // not a conversion we take
    };
    for (const char *fmt : damaged) {
        EXPECT_FALSE(formatFits(fmt, {"X", 1L, 2L})) << fmt;
        EXPECT_EQ(formatText(fmt, fallback, {"X", 1L, 2L}), "Cannot open X of version 1.2 or better.") << fmt;
    }
    EXPECT_TRUE(formatFits(fallback, {"X", 1L, 2L}));
}

TEST(FormatText, PercentInATextArgumentStaysLiteral)
{
    // The argument is inserted after the format was read, so its own %s must not ask for a second
    // argument.
    EXPECT_EQ(formatText("File %s saved", "", {"100%s.txt"}), "File 100%s.txt saved");
}

TEST(FormatText, HugeWidthOrPrecisionIsRefused)
{
    const char *fallback = "Cannot open %s of version %ld.%ld or better.";
    // A precision of 1025 is one past the bound. The number of 20 digits does not even fit 64
    // bits, so reading it must not wrap round to a small value that would pass.
    const char *huge[] = {
        "%2000000000s %ld.%ld",
        "%s %.2000000000ld.%ld",
        "%s %ld.%99999999999999999999ld",
        "%.1025s %ld.%ld",
    };
    for (const char *fmt : huge) {
        EXPECT_FALSE(formatFits(fmt, {"X", 1L, 2L})) << fmt;
        EXPECT_EQ(formatText(fmt, fallback, {"X", 1L, 2L}), "Cannot open X of version 1.2 or better.") << fmt;
    }
    // Up to the bound a width is honoured.
    EXPECT_EQ(formatText("%1024s|%.3s|%05ld", "", {"X", "abcdef", 7L}),
              std::string(1023, ' ') + "X|abc|00007");
}

TEST(FormatText, ModifiersAndFlagsAreThoseOfTheArgument)
{
    // A text is a char string whatever length modifier a translation gives; flags that mean
    // nothing for a conversion are dropped.
    EXPECT_EQ(formatText("%ls|%hhs|%#s|%0s|%+5s", "", {"TheBar.mcc", "a", "b", "c", "d"}),
              "TheBar.mcc|a|b|c|    d");
    EXPECT_EQ(formatText("%hd|%#x|%+d|% i|%lld", "", {5L, 255L, 3L, 4L, -6L}), "5|0xff|+3| 4|-6");
}

TEST(FormatText, ATranslationFitsLikeItsModel)
{
    const char *model = "Cannot open %s of version %ld.%ld (100%%)";
    // %d and %lu pass for the model's %ld because the kind of argument counts, not its length or
    // sign. The model's %% takes no argument, so a translation may leave it out.
    EXPECT_TRUE(formatFitsLike("%s ab Version %d.%lu kann nicht geöffnet werden", model));
    EXPECT_FALSE(formatFitsLike("Version %ld.%ld von %s", model)); // order changed
    EXPECT_FALSE(formatFitsLike("%s", model));
    EXPECT_FALSE(formatFitsLike("%s %ld.%ld %s", model));
    EXPECT_FALSE(formatFitsLike("%s %ld.%5000ld", model));
}

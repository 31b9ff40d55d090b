// ReadArgs: templates, keywords, quoting, the "?" dialogue, and argv turned into a line.
#include "dos/dostest.h"
#include "dos/rdargs.h"

#include <optional>
#include <vector>

using namespace dostest;

namespace
{

// Feeds lines to ReadArgs and checks the slots it fills, the errors it sets and the prompt it
// prints. Most cases point an RDArgs at a text and its length, parse it against a template, read
// the slots and then call FreeArgs. That order matters, because strings, numbers and lists are
// reached through pointers that FreeArgs makes invalid. Slots count from 0 in template order, so
// here FILES is 0 and CONVERTTABS is 6. The later cases cover the dialogue, with files as console,
// and the way from argv to a line and back.
constexpr const char *kStartTemplate =
    "FILES/M,NOFXFONT/S,CREATEICON/S,HLIST/S,HTBAR/S,HINFOBAR/S,CONVERTTABS/S";

// Parses one line; the slots come back as text so a table can state them: "-" for an untouched
// 0, "T" for DOSTRUE, "#n" for a number, "[a|b]" for a list, anything else a string.
struct Parsed {
    // 0 means the parse succeeded; otherwise this is the IoErr code and the slots stay empty.
    LONG error = 0;
    std::vector<std::string> slots;
};

// numList names the number slots by their digits, "2" for slot 2, which works for slots 0 to 9. It
// is needed because a slot does not tell whether it points to text or to a number.
Parsed parse(const char *tmpl, const std::string &line, std::size_t count, const char *numList = nullptr)
{
    RDArgs *rd = static_cast<RDArgs *>(AllocDosObject(DOS_RDARGS, nullptr));
    rd->RDA_Source.CS_Buffer = line.c_str();
    rd->RDA_Source.CS_Length = static_cast<LONG>(line.size());
    // Keeps a "?" line from starting the dialogue and waiting for input.
    rd->RDA_Flags = RDAF_NOPROMPT;
    // Starts at zero so that an untouched slot can be told apart, and so that a failed parse can
    // be checked to have written nothing.
    std::vector<IPTR> array(count, 0);
    Parsed p;
    if (!ReadArgs(tmpl, array.data(), rd)) {
        p.error = IoErr();
        for (IPTR w : array)
            EXPECT_EQ(w, 0u) << "array changed by a failed parse of " << line;
    } else {
        std::string nums = numList ? numList : "";
        for (std::size_t i = 0; i < count; ++i) {
            IPTR w = array[i];
            bool isNum = nums.find(static_cast<char>('0' + i)) != std::string::npos;
            if (w == 0)
                p.slots.push_back("-");
            else if (static_cast<LONG>(w) == DOSTRUE)
                p.slots.push_back("T");
            else if (isNum)
                p.slots.push_back("#" + std::to_string(*reinterpret_cast<LONG *>(w)));
            else
                p.slots.push_back(reinterpret_cast<const char *>(w));
        }
    }
    // The slots have been copied into strings by now. FreeArgs comes first because it still needs
    // the object that the next line frees.
    FreeArgs(rd);
    FreeDosObject(DOS_RDARGS, rd);
    return p;
}

// Copies a /M slot, an array of string pointers that ends with a null. An untouched slot is 0 and
// gives an empty list.
std::vector<std::string> list(IPTR w)
{
    std::vector<std::string> out;
    for (auto **p = reinterpret_cast<char **>(w); p && *p; ++p)
        out.emplace_back(*p);
    return out;
}

} // namespace

TEST(ReadArgs, StartTemplateFillsFilesAndSwitches)
{
    struct Case {
        std::string line;
        std::vector<std::string> files;
        // Switches not listed here must be off, so a word wrongly taken as a keyword fails the
        // case too.
        std::vector<int> on; // slots that hold DOSTRUE
    } cases[] = {
        {"a.txt b.txt convertTabs\n", {"a.txt", "b.txt"}, {6}},
        {"\n", {}, {}},
        {"\"my file.txt\" HLIST hinfobar", {"my file.txt"}, {3, 5}},
        {"\"HLIST\"", {"HLIST"}, {}}, // a quoted word is never a keyword
        {"NOFXFONT x FILES=y", {"x", "y"}, {1}},
        {"FILES \"a b\" c", {"a b", "c"}, {}},
    };
    for (const auto &c : cases) {
        RDArgs *rd = static_cast<RDArgs *>(AllocDosObject(DOS_RDARGS, nullptr));
        rd->RDA_Source.CS_Buffer = c.line.c_str();
        rd->RDA_Source.CS_Length = static_cast<LONG>(c.line.size());
        IPTR array[7] = {};
        // On success the result is the very RDArgs that was passed in.
        ASSERT_EQ(ReadArgs(kStartTemplate, array, rd), rd) << c.line << " " << IoErr();
        EXPECT_EQ(list(array[0]), c.files) << c.line;
        // Slot 0 is the file list, so the switches start at 1.
        for (int i = 1; i < 7; ++i) {
            bool on = std::find(c.on.begin(), c.on.end(), i) != c.on.end();
            EXPECT_EQ(static_cast<LONG>(array[i]), on ? DOSTRUE : 0) << c.line << " slot " << i;
        }
        FreeArgs(rd);
        FreeDosObject(DOS_RDARGS, rd);
    }
}

TEST(ReadArgs, KeywordsValuesAndErrors)
{
    // TO and NUM are filled only by keyword. So in "x y   z  " the x goes to FROM and y starts
    // REST, which takes the remainder of the line with its inner blanks but without those at the
    // end.
    const char *tmpl = "FROM/A,TO=AS/K,NUM/K/N,ALL/S,REST/F";
    struct Case {
        // Inside quotes '*' is the escape: *" gives a quote, ** a star and *N a newline.
        // 99999999999 is a bad number because it does not fit the 32 bits of a LONG.
        std::string line;
        LONG error;
        std::vector<std::string> slots;
    } cases[] = {
        {"x TO y", 0, {"x", "y", "-", "-", "-"}},
        {"to y x", 0, {"x", "y", "-", "-", "-"}},
        {"x as=\"a b\"", 0, {"x", "a b", "-", "-", "-"}},
        {"NUM 42 x ALL", 0, {"x", "-", "#42", "T", "-"}},
        {"num=-7 x", 0, {"x", "-", "#-7", "-", "-"}},
        {"x y   z  ", 0, {"x", "-", "-", "-", "y   z"}},
        {"x REST a \"b\" c", 0, {"x", "-", "-", "-", "a \"b\" c"}},
        {"a=b.txt", 0, {"a=b.txt", "-", "-", "-", "-"}}, // '=' after a non-keyword is ordinary
        {"\"a*\"b**c*Nd\"", 0, {"a\"b*c\nd", "-", "-", "-", "-"}},
        {"", ERROR_REQUIRED_ARG_MISSING, {}},
        {"ALL", ERROR_REQUIRED_ARG_MISSING, {}},
        {"x TO", ERROR_KEY_NEEDS_ARG, {}},
        {"NUM abc x", ERROR_BAD_NUMBER, {}},
        {"NUM 99999999999 x", ERROR_BAD_NUMBER, {}},
        {"x ALL=1", ERROR_TOO_MANY_ARGS, {}},
        {"x \"open", ERROR_UNMATCHED_QUOTES, {}},
    };
    for (const auto &c : cases) {
        // "2" marks NUM, the only slot that points to a number.
        Parsed p = parse(tmpl, c.line, 5, "2");
        EXPECT_EQ(p.error, c.error) << c.line;
        if (!c.error) {
            EXPECT_EQ(p.slots, c.slots) << c.line;
        }
    }
    // x fills the only item, and y has nowhere left to go.
    EXPECT_EQ(parse("ONE/A", "x y", 1).error, ERROR_TOO_MANY_ARGS);
}

TEST(ReadArgs, MultiGivesItsLastWordsToRequiredItemsAfterIt)
{
    IPTR array[2] = {};
    std::string line = "a b c";
    RDArgs rd;
    rd.RDA_Source.CS_Buffer = line.c_str();
    rd.RDA_Source.CS_Length = static_cast<LONG>(line.size());
    // FILES could take all three words, but DEST is required and comes after it, so the last word,
    // "c", is given up to it.
    ASSERT_TRUE(ReadArgs("FILES/M/A,DEST/A", array, &rd));
    EXPECT_EQ(list(array[0]), (std::vector<std::string>{"a", "b"}));
    EXPECT_STREQ(reinterpret_cast<char *>(array[1]), "c");
    FreeArgs(&rd);

    line = "c";
    // The text has changed, so the source is described anew; a length left from "a b c" would run
    // past the end of "c".
    rd.RDA_Source.CS_Length = static_cast<LONG>(line.size());
    rd.RDA_Source.CS_Buffer = line.c_str();
    // Both items are required, and one word cannot serve both.
    EXPECT_FALSE(ReadArgs("FILES/M/A,DEST/A", array, &rd));
    EXPECT_EQ(IoErr(), ERROR_REQUIRED_ARG_MISSING);

    line = "1 -2 30";
    rd.RDA_Source.CS_Length = static_cast<LONG>(line.size());
    ASSERT_TRUE(ReadArgs("NUMS/M/N", array, &rd));
    std::vector<LONG> nums;
    // With /N the list holds pointers to LONG values and ends with a null, hence the double
    // dereference.
    for (auto **p = reinterpret_cast<LONG **>(array[0]); *p; ++p)
        nums.push_back(**p);
    EXPECT_EQ(nums, (std::vector<LONG>{1, -2, 30}));
    FreeArgs(&rd);
}

TEST(ReadArgs, ToggleFlipsTheCallersDefault)
{
    struct Case {
        // What the slot holds before the call, which /T takes as the default: a bare VERBOSE turns
        // DOSTRUE into 0 and 0 into DOSTRUE, while a line without the keyword leaves it.
        IPTR preset;
        std::string line;
        LONG expected;
    } cases[] = {
        {toIPTR(DOSTRUE), "VERBOSE", 0},     {0, "verbose", DOSTRUE},     {0, "", 0},
        {toIPTR(DOSTRUE), "VERBOSE=OFF", 0}, {0, "VERBOSE=yes", DOSTRUE},
    };
    for (const auto &c : cases) {
        IPTR array[1] = {c.preset};
        RDArgs rd;
        rd.RDA_Source.CS_Buffer = c.line.c_str();
        rd.RDA_Source.CS_Length = static_cast<LONG>(c.line.size());
        ASSERT_TRUE(ReadArgs("VERBOSE/T", array, &rd)) << c.line;
        EXPECT_EQ(static_cast<LONG>(array[0]), c.expected) << c.line;
        FreeArgs(&rd);
    }
}

// The entries cover an empty or unknown modifier, empty names, modifiers that exclude each other,
// a second /M and two modifiers run together. The code must be ERROR_BAD_TEMPLATE, whatever the
// line holds.
TEST(ReadArgs, BadTemplatesAreRefused)
{
    for (const char *t : {"A//S", "A/X", ",", "A=,B", "A/S/N", "A/M,B/M", "A/SK"}) {
        IPTR array[4] = {};
        RDArgs rd;
        rd.RDA_Source.CS_Buffer = "";
        EXPECT_EQ(ReadArgs(t, array, &rd), nullptr) << t;
        EXPECT_EQ(IoErr(), ERROR_BAD_TEMPLATE) << t;
    }
}

// Stands two files in for the console: answers are read from "in" and prompts are written to
// "out", so the dialogue runs without a terminal.
class ReadArgsPrompt : public DosTest
{
  protected:
    // Runs ReadArgs on "?" with the given typed lines; returns what was printed.
    std::string ask(const std::string &typed, const char *tmpl, IPTR *array, RDArgs *rd, bool *ok)
    {
        writeFile(path("in"), typed);
        BPTR in = Open(path("in").c_str(), MODE_OLDFILE);
        BPTR out = Open(path("out").c_str(), MODE_NEWFILE);
        BPTR oldIn = SelectInput(in), oldOut = SelectOutput(out);
        // Static because the RDArgs keeps a bare pointer to the text and is still used by the
        // caller after this function returns.
        static const std::string question = "?\n";
        rd->RDA_Source.CS_Buffer = question.c_str();
        rd->RDA_Source.CS_Length = static_cast<LONG>(question.size());
        *ok = ReadArgs(tmpl, array, rd) != nullptr;
        // The old streams are put back before the files are closed, so that no closed handle stays
        // selected.
        SelectInput(oldIn);
        SelectOutput(oldOut);
        Close(in);
        // Closed before it is read back, so that everything printed is in the file.
        Close(out);
        return readFile(path("out"));
    }
};

TEST_F(ReadArgsPrompt, QuestionMarkShowsTemplateThenExtendedHelp)
{
    const char *tmpl = "FILE/A,HLIST/S";
    IPTR array[2] = {};
    RDArgs rd;
    rd.RDA_ExtHelp = "Give me a file.";
    bool ok = false;
    // The "?" of the source prints the template, the typed "?" prints the help and the template
    // again, and "foo HLIST" is then parsed. The typed text is not in the output, since it comes
    // from a file.
    std::string shown = ask("?\nfoo HLIST\n", tmpl, array, &rd, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(shown, "FILE/A,HLIST/S: Give me a file.\nFILE/A,HLIST/S: ");
    EXPECT_STREQ(reinterpret_cast<char *>(array[0]), "foo");
    EXPECT_EQ(static_cast<LONG>(array[1]), DOSTRUE);
    FreeArgs(&rd);

    // The answered line is checked like any other.
    IPTR again[2] = {};
    RDArgs rd2;
    shown = ask("HLIST\n", tmpl, again, &rd2, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(IoErr(), ERROR_REQUIRED_ARG_MISSING);
    // One prompt only: a wrong answer ends the call and is not asked for again.
    EXPECT_EQ(shown, "FILE/A,HLIST/S: ");
}

TEST(ReadArgs, ProcessArgumentLineWithoutASourceOfItsOwn)
{
    SetArgStr("one two\n");
    IPTR array[1] = {};
    // With no RDArgs given, ReadArgs takes the line from SetArgStr and makes the object itself.
    RDArgs *rd = ReadArgs("WORDS/M", array, nullptr);
    ASSERT_NE(rd, nullptr);
    EXPECT_EQ(list(array[0]), (std::vector<std::string>{"one", "two"}));
    FreeArgs(rd); // made by ReadArgs, so freed whole
    // The argument line belongs to the whole process, so it is emptied for the cases that follow.
    SetArgStr("");
}

TEST(ReadArgs, ArgvSurvivesTheTripThroughTheLine)
{
    // Blanks, an empty word, quotes, stars and control characters would be split, lost or read as
    // escapes if the line did not quote them properly.
    std::vector<std::vector<const char *>> argvs = {
        {"prog", "plain", "with space", "", "quote\"in", "star*", "\"lead", "tab\there", "nl\nx", "esc\x1b",
         "*", "a=b"},
        {"prog"},
        {"prog", "\"*\"\"", "  "},
    };
    for (const auto &argv : argvs) {
        std::string line = argStrFromArgv(static_cast<int>(argv.size()), argv.data());
        IPTR array[1] = {};
        RDArgs rd;
        rd.RDA_Source.CS_Buffer = line.c_str();
        rd.RDA_Source.CS_Length = static_cast<LONG>(line.size());
        ASSERT_TRUE(ReadArgs("WORDS/M", array, &rd)) << line;
        // The program name is left out, as it is not part of an argument line; "prog" alone
        // therefore gives an empty list.
        std::vector<std::string> expected(argv.begin() + 1, argv.end());
        EXPECT_EQ(list(array[0]), expected) << line;
        FreeArgs(&rd);
    }
    const char *argv[] = {"prog", "a b", "HLIST"};
    // Quotes go only where they are needed: "a b" has a blank, while HLIST stays bare and so can
    // still match a keyword.
    EXPECT_EQ(argStrFromArgv(3, argv), "\"a b\" HLIST\n");
}

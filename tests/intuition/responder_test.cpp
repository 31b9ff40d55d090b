/*
 * Checks how requester and file questions get their answers without a dialog on screen. A question
 * is built from gadget text, an answer line is parsed against it, and the result is turned into
 * one log line. ScriptResponder takes such lines in order and falls back to the default button, or
 * to cancel for files, once they run out. The later tests follow EasyRequest through an installed
 * responder and check the formatting that fills in its texts.
 */
#include "intuition/intuition.h"
#include "intuition/responder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace
{

// A null gadgets pointer leaves the button list empty, as for file questions. The default is
// worked out last because it depends on the buttons.
ResponderQuestion question(const char *kind, const char *title, const char *text, const char *gadgets)
{
    ResponderQuestion q;
    q.kind = kind;
    q.title = title;
    q.text = text;
    if (gadgets)
        q.buttons = splitGadgets(gadgets);
    q.defaultButton = defaultButtonNumber(q.buttons);
    return q;
}

TEST(Responder, ButtonsNumberFromTheLeftWithTheRightmostZero)
{
    // The "_" and "*" marks stay in the split texts; defaultButtonNumber later looks for the star.
    const std::vector<std::string> b = splitGadgets("_Yes|_No|*_Cancel");
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b[2], "*_Cancel");
    // Position i gets i + 1, except the last, which gets 0: three buttons give 1, 2, 0, and a
    // single one gives 0.
    EXPECT_EQ(buttonNumber(0, 3), 1);
    EXPECT_EQ(buttonNumber(1, 3), 2);
    EXPECT_EQ(buttonNumber(2, 3), 0);
    EXPECT_EQ(buttonNumber(0, 1), 0);
    EXPECT_EQ(defaultButtonNumber(b), 0);
    EXPECT_EQ(defaultButtonNumber(splitGadgets("*_Ok|_Cancel")), 1);
    // With no star, the rightmost button is the default.
    EXPECT_EQ(defaultButtonNumber(splitGadgets("_Ok|_Cancel")), 0);
}

TEST(Responder, LogLineAndAnswers)
{
    struct Case {
        const char *name;
        ResponderQuestion q;
        std::string answerLine;
        std::string logged;
    };
    // Escape and line feed are logged as \33 and \n, so an entry stays on one line. Answer "7" to
    // three buttons falls back to the starred first, number 1. A tab divides file paths, so the
    // space in "a b.txt" belongs to the name.
    const std::vector<Case> cases = {
        {"a button by number",
         question("requester", "Confirm quit", "Quit with \033b3\033n\nregisters?", "_Quit|*_Cancel"), "1",
         "requester: Confirm quit | Quit with \\33b3\\33n\\nregisters? | _Quit|*_Cancel -> 1"},
        {"out of range takes the default", question("requester", "T", "x", "*_Yes|_No|_Cancel"), "7",
         "requester: T | x | *_Yes|_No|_Cancel -> 1"},
        {"not a number takes the default", question("requester", "T", "x", "_Ok|*_Cancel"), "yes",
         "requester: T | x | _Ok|*_Cancel -> 0"},
        {"file paths", question("file", "Open", "PROGDIR:", nullptr), "/tmp/a b.txt\t/tmp/c",
         "file: Open | PROGDIR: |  -> /tmp/a b.txt\t/tmp/c"},
        {"empty cancels a file requester", question("file", "Save", "", nullptr), "",
         "file: Save |  |  -> cancel"},
    };
    for (const Case &c : cases) {
        const ResponderAnswer a = parseResponderAnswer(c.q, c.answerLine);
        EXPECT_EQ(responderLine(c.q, a), c.logged) << c.name;
    }
}

TEST(Responder, ScriptAnswersInOrderThenTakesTheDefault)
{
    ScriptResponder r({"2", "0"});
    const ResponderQuestion q = question("requester", "T", "x", "*_Yes|_No|_Cancel");
    EXPECT_EQ(r.respond(q, nullptr).button, 2);
    // The answer "0" is the rightmost button and not a sign that the script has ended.
    EXPECT_EQ(r.respond(q, nullptr).button, 0);
    EXPECT_EQ(r.respond(q, nullptr).button, 1) << "answers ran out: the default";
    const ResponderQuestion f = question("file", "Open", "", nullptr);
    EXPECT_TRUE(r.respond(f, nullptr).cancelled);
}

TEST(Responder, FromFileAndMissingFile)
{
    const std::filesystem::path p = std::filesystem::temp_directory_path() / "quillax-responder-test.txt";
    // The temporary stream closes at the end of this statement, so the text is on disk before it
    // is read. The CR must not end up in the answer.
    std::ofstream(p) << "1\r\n/home/u/x.txt\n";
    auto r = ScriptResponder::fromFile(p.string());
    // The default of "_A|_B" is 0, so a 1 can only have come from the file.
    EXPECT_EQ(r->respond(question("requester", "T", "x", "_A|_B"), nullptr).button, 1);
    EXPECT_EQ(r->respond(question("file", "T", "", nullptr), nullptr).paths,
              (std::vector<std::string>{"/home/u/x.txt"}));
    std::filesystem::remove(p);
    auto none = ScriptResponder::fromFile(p.string());
    // A missing file gives a responder with no answers rather than null, so the starred default is
    // taken.
    EXPECT_EQ(none->respond(question("requester", "T", "x", "*_A|_B"), nullptr).button, 1);
}

// Keeps a copy of each question and always presses button 2, without calling the dialog function.
struct Recorder : Responder {
    std::vector<ResponderQuestion> asked;
    ResponderAnswer respond(const ResponderQuestion &q, const ShowDialog &) override
    {
        asked.push_back(q);
        ResponderAnswer a;
        a.button = 2;
        return a;
    }
};

TEST(EasyRequest, GoesThroughTheResponderWithFormattedTexts)
{
    auto rec = std::make_shared<Recorder>();
    setResponder(rec);
    EasyStruct es;
    es.es_Title = "Quillax Error";
    es.es_TextFormat = "Cannot open %s\nof version %ld.";
    es.es_GadgetFormat = "Ok|%s|Cancel";
    // The text format uses up the first two arguments, and the gadget format goes on with the
    // third, "Retry".
    EXPECT_EQ(EasyRequest(nullptr, &es, nullptr, "uni.library", 5L, "Retry"), 2);
    // The responder is shared by the whole program, so it is taken out again before other tests
    // run; rec still keeps the recorded questions alive.
    setResponder(nullptr);
    ASSERT_EQ(rec->asked.size(), 1u);
    EXPECT_EQ(rec->asked[0].title, "Quillax Error");
    EXPECT_EQ(rec->asked[0].text, "Cannot open uni.library\nof version 5.");
    EXPECT_EQ(rec->asked[0].buttons, (std::vector<std::string>{"Ok", "Retry", "Cancel"}));
}

TEST(FormatArgs, OneWordPerArgument)
{
    struct Case {
        const char *format;
        std::vector<IPTR> args;
        std::string out;
    };
    // An unknown conversion such as %q, or a lone % at the end, is copied as it stands. A null
    // word for %s prints nothing.
    const std::vector<Case> cases = {
        {"%ld pages", {static_cast<IPTR>(-3)}, "-3 pages"},
        {"%lu|%lx|%lX", {10, 255, 255}, "10|ff|FF"},
        {"[%5ld][%-4s][%03ld]", {42, toIPTR("ab"), 7}, "[   42][ab  ][007]"},
        {"%.3s %c %%", {toIPTR("abcdef"), 'x'}, "abc x %"},
        {"%s", {0}, ""},
        {"%q stays", {}, "%q stays"},
        {"trailing %", {}, "trailing %"},
    };
    for (const Case &c : cases) {
        std::vector<IPTR> args = c.args;
        // Keeps data() from being null for an empty list, since a null pointer means that no
        // formatting is done at all.
        args.push_back(0);
        EXPECT_EQ(formatArgs(c.format, args.data()), c.out) << c.format;
    }
    EXPECT_EQ(formatArgs("50% %s", nullptr), "50% %s");
}

} // namespace

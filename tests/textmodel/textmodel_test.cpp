/*
 * Tests a text model by comparing it with simpler answers to the same question: a plain string
 * edited in step, a second model that breaks the same text afresh, a byte-by-byte scan, and a
 * small pattern matcher built on sets of end places. Most tests load text with insertText(text,
 * false), which adds at the bottom and leaves the cursor at the start, then set a cursor or
 * marking and check text, positions or rows. Typing a byte and taking it back is used to move the
 * place where the storage is split without changing the text. Random tests have fixed seeds.
 */
#include "support/resident.h"
#include "textmodel/dospattern.h"
#include "textmodel/needle.h"
#include "textmodel/textmodel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <chrono>
#include <cstring>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

using namespace textmodel;

namespace
{

// Starts with one empty line, as the model does: "" gives one line and "a\n" gives two, "a" and
// "". The line count is the number of line ends plus one.
std::vector<std::string> splitLines(const std::string &t)
{
    std::vector<std::string> out(1);
    for (char c : t) {
        if (c == '\n')
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

// An ASSERT in here leaves this helper, not the test that called it. Callers that must stop at the
// first difference wrap the call in ASSERT_NO_FATAL_FAILURE.
void expectLines(const TextModel &m, const std::string &text)
{
    auto lines = splitLines(text);
    ASSERT_EQ(m.lineCount(), lines.size()) << text;
    for (std::size_t i = 0; i < lines.size(); ++i)
        ASSERT_EQ(m.line(i), lines[i]) << "line " << i;
    ASSERT_EQ(m.size(), text.size());
    ASSERT_EQ(m.exportText(), text);
}

// Every row of a model against a model that broke the same text from scratch.
void expectRowsLikeFresh(const TextModel &m, std::size_t column)
{
    // `column` must be the wrap column `m` has now. `m` reached its rows through edits, while
    // `fresh` breaks the finished text once, so a row that an edit failed to update shows up as a
    // difference.
    TextModel fresh;
    fresh.insertText(m.exportText(), false);
    fresh.setWrapColumn(column);
    ASSERT_EQ(m.rowCount(), fresh.rowCount());
    for (std::size_t r = 0; r < fresh.rowCount(); ++r) {
        auto a = m.row(r), b = fresh.row(r);
        ASSERT_EQ(a.line, b.line) << "row " << r;
        ASSERT_EQ(a.start, b.start) << "row " << r;
        ASSERT_EQ(a.end, b.end) << "row " << r;
    }
    // The way back, from a line to its rows, is checked too, since rows can be right while the
    // line's first row is off.
    for (std::size_t l = 0; l < fresh.lineCount(); ++l) {
        ASSERT_EQ(m.rowsOfLine(l), fresh.rowsOfLine(l));
        ASSERT_EQ(m.firstRowOfLine(l), fresh.firstRowOfLine(l));
    }
}

// The line and column of a byte offset in a text.
Pos posInText(const std::string &t, std::size_t off)
{
    std::size_t nl = off == 0 ? std::string::npos : t.rfind('\n', off - 1);
    std::size_t line =
        static_cast<std::size_t>(std::count(t.begin(), t.begin() + static_cast<long>(off), '\n'));
    return Pos{line, nl == std::string::npos ? off : off - nl - 1};
}

CaseTable latin9()
{
    CaseTable t = CaseTable::ascii();
    auto pair = [&](unsigned up, unsigned low) {
        t.upper[low] = static_cast<unsigned char>(up);
        t.lower[up] = static_cast<unsigned char>(low);
    };
    // Capitals lie 0x20 below their small letters here. 0xD7 is the multiplication sign, which has
    // no case; the letters outside this run are paired one by one below.
    for (unsigned c = 0xC0; c <= 0xDE; ++c)
        if (c != 0xD7)
            pair(c, c + 0x20);
    pair(0xA6, 0xA8); // S and s with caron
    pair(0xB4, 0xB8); // Z and z with caron
    pair(0xBC, 0xBD); // OE ligature
    return t;
}

CaseTable cyrillic1251()
{
    CaseTable t = CaseTable::ascii();
    for (unsigned c = 0xC0; c <= 0xDF; ++c) {
        t.upper[c + 0x20] = static_cast<unsigned char>(c);
        t.lower[c] = static_cast<unsigned char>(c + 0x20);
    }
    return t;
}

} // namespace

// ---------------------------------------------------------------- content

TEST(TextModelContent, ChunkedInsertAtBottomGivesTheTextBack)
{
    const std::vector<std::string> texts = {
        "",         "a",          "a\n",
        "\n",       "\n\n",       "ab\ncd",
        "ab\ncd\n", "x\n\ny\n\n", std::string(1000, 'q') + "\n" + std::string(3, '\n') + "end"};
    // Pieces of 1, 2, 3 and 7 bytes cut the texts at different places, also between two line ends;
    // 4096 puts each in at once. The empty text gets no insert at all and must still show one
    // empty line.
    for (const auto &t : texts)
        for (std::size_t chunk : {1u, 2u, 3u, 7u, 4096u}) {
            TextModel m;
            for (std::size_t i = 0; i < t.size(); i += chunk)
                m.insertText(std::string_view(t).substr(i, chunk), false);
            expectLines(m, t);
            EXPECT_EQ(m.cursor(), (Pos{0, 0})) << "a bottom insert leaves the cursor";
        }
}

TEST(TextModelContent, ALoadTakesTheMemoryItsTextNeedsAsItGoes)
{
    // Room for 8 MB made at once; the first 300 KB take about 300 KB, not a large page's worth.
    TextModel m;
    m.setBulkLoad(true);
    m.reserve(8 << 20);
    m.reserveLines(1000);
    // Measured after the room is reserved, so the difference shows what the inserts touch. Ten
    // chunks of 30,000 bytes make 300,000; the rest of the 1 MB bound leaves room for line tables
    // and the chunk string itself.
    const long before = residentBytes();
    const std::string chunk = std::string(29999, 'w') + "\n";
    for (int i = 0; i < 10; ++i)
        m.insertText(chunk, false);
    EXPECT_LT(residentBytes() - before, 1 << 20);
    m.setBulkLoad(false);
    EXPECT_EQ(m.size(), 10 * chunk.size());
}

TEST(TextModelContent, RandomEditsMatchAStringAndUndoAllTheWayBack)
{
    // The seed is fixed, so a failing step number comes back in the next run. `ref` gets each edit
    // in parallel and is the expected text.
    std::mt19937 rng(7);
    TextModel m;
    m.setWrapColumn(7);
    std::string ref = "first line\nsecond\n\nfourth line is longer than the wrap\nlast";
    m.setUndoLevels(0); // loaded, as a file is: not undoable
    m.insertText(ref, false);
    // Far more levels than the 400 steps below, so the undo at the end can reach the loaded text.
    // Marking that text as saved is what lets hasChanged() become false there again.
    m.setUndoLevels(100000);
    m.setChanged(false);
    std::vector<std::string> history{ref};
    const char *pieces[] = {"x", "\n", "ab cd", "\n\n", " ", "long piece of text with spaces", "z\nq"};
    // Reads `ref` as it is at the time of the call, so positions must be taken before `ref` gets
    // the edit of the step.
    auto posIn = [&](std::size_t off) { return posInText(ref, off); };
    for (int step = 0; step < 400; ++step) {
        std::size_t off = rng() % (ref.size() + 1);
        m.setCursor(posIn(off));
        ASSERT_EQ(m.cursor(), posIn(off));
        switch (rng() % 5) {
        case 0: {
            std::string p = pieces[rng() % 7];
            m.insertText(p, true);
            ref.insert(off, p);
            break;
        }
        case 1:
            m.backspace();
            if (off > 0)
                ref.erase(off - 1, 1);
            break;
        case 2:
            m.deleteForward();
            if (off < ref.size())
                ref.erase(off, 1);
            break;
        case 3: {
            // The length is cut at the end of the text and can be 0, an empty range. `ref` is
            // changed just when replaceMarked() says it replaced something, which keeps both sides
            // equal in that case too.
            std::size_t len = std::min<std::size_t>(rng() % 30, ref.size() - off);
            m.setMark(posIn(off), posIn(off + len));
            std::string p = pieces[rng() % 7];
            if (m.replaceMarked(p))
                ref.replace(off, len, p);
            break;
        }
        default: {
            char c = "ab \n"[rng() % 4];
            m.typeChar(static_cast<unsigned char>(c));
            ref.insert(off, 1, c);
            break;
        }
        }
        history.push_back(ref);
        ASSERT_NO_FATAL_FAILURE(expectLines(m, ref)) << "step " << step;
        ASSERT_EQ(m.checkInvariants(), "") << "step " << step;
        // Breaking the whole text afresh is the slow check, so it runs at steps 0, 50, 100 and so
        // on, and once after the loop.
        if (step % 50 == 0) {
            ASSERT_NO_FATAL_FAILURE(expectRowsLikeFresh(m, 7));
        }
    }
    ASSERT_NO_FATAL_FAILURE(expectRowsLikeFresh(m, 7));
    while (m.undo()) {
    }
    // A loop step need not be an undo step (a backspace at the start changes nothing), so the two
    // ends of the history are compared and not the states between.
    EXPECT_EQ(m.exportText(), history.front());
    EXPECT_FALSE(m.hasChanged()) << "undone back to the saved text";
    ASSERT_NO_FATAL_FAILURE(expectRowsLikeFresh(m, 7));
    while (m.redo()) {
    }
    EXPECT_EQ(m.exportText(), history.back());
    ASSERT_NO_FATAL_FAILURE(expectRowsLikeFresh(m, 7));
}

// Slices taken one after another give the text back wherever the edit point lies, and a slice
// reaching past the end stops there.
TEST(TextModelContent, RangesAcrossTheEditPointJoinToTheText)
{
    const std::string text = "first line\nsecond line\nthird";
    for (const Pos editAt : {Pos{0, 0}, Pos{0, 7}, Pos{1, 3}, Pos{2, 5}}) {
        TextModel m;
        m.insertText(text, false);
        m.setCursor(editAt);
        // The byte and its removal leave the text as it was but put the storage's split at
        // `editAt`, which the slices then have to cross.
        m.typeChar('x');
        m.backspace();
        ASSERT_EQ(m.exportText(), text);
        for (const std::size_t slice : {std::size_t(1), std::size_t(5), text.size(), text.size() + 9}) {
            std::string joined = "kept:";
            // The loop runs one slice past the end on purpose. With 28 bytes and slices of 5, the
            // call at 25 adds 3 bytes and the one at 30 must add none. The prefix in `joined`
            // shows that exportRange() appends.
            for (std::size_t from = 0; from < text.size() + slice; from += slice)
                m.exportRange(from, slice, joined);
            EXPECT_EQ(joined, "kept:" + text)
                << "edit at " << editAt.line << ":" << editAt.col << ", slices of " << slice;
        }
    }
}

TEST(TextModelContent, ClearTextEmptiesAndLeavesNothingChanged)
{
    TextModel m;
    m.insertText("some\ntext", true);
    ASSERT_TRUE(m.hasChanged());
    m.clearText();
    expectLines(m, "");
    EXPECT_FALSE(m.hasChanged());
    // Clearing drops the undo history as well, so the old text cannot be brought back.
    EXPECT_FALSE(m.canUndo());
    EXPECT_EQ(m.cursor(), (Pos{0, 0}));
}

// ---------------------------------------------------------------- editing and marking

TEST(TextModelEditing, KeysAtLineEdges)
{
    TextModel m;
    m.insertText("ab\ncd", false);
    m.setCursor({1, 0});
    m.backspace(); // joins
    expectLines(m, "abcd");
    EXPECT_EQ(m.cursor(), (Pos{0, 2}));
    m.newline();
    expectLines(m, "ab\ncd");
    EXPECT_EQ(m.cursor(), (Pos{1, 0}));
    m.setCursor({0, 2});
    m.deleteForward(); // joins again
    expectLines(m, "abcd");
    m.setCursor({0, 4});
    m.deleteForward(); // at the end: nothing
    m.setCursor({0, 0});
    m.backspace(); // at the start: nothing
    expectLines(m, "abcd");
    m.setCursor({9, 9}); // clamped
    EXPECT_EQ(m.cursor(), (Pos{0, 4}));
}

TEST(TextModelEditing, TypingReplacesTheMarkingAndTabsFollowConvertTabs)
{
    TextModel m;
    m.insertText("hello world", false);
    m.setMark({0, 6}, {0, 11});
    m.typeChar('W');
    expectLines(m, "hello W");
    EXPECT_FALSE(m.hasMark());

    struct Case {
        std::string line;
        std::size_t col;
        std::string want;
    };
    // TAB stops are 8 columns apart and count columns on the screen, not bytes: column 3 needs 5
    // spaces, column 8 is a stop already and needs a full 8, and column 10 needs 6.
    for (const Case &c : std::vector<Case>{{"", 0, "        "},
                                           {"abc", 3, "abc     "},
                                           {"abcdefgh", 8, "abcdefgh        "},
                                           {"\tab", 3, "\tab      "}}) { // after a real TAB: column 10 -> 16
        TextModel t;
        t.insertText(c.line, false);
        t.setConvertTabs(true);
        t.setCursor({0, c.col});
        t.typeChar('\t');
        EXPECT_EQ(t.exportText(), c.want) << c.line;
    }
    TextModel raw;
    raw.typeChar('\t');
    EXPECT_EQ(raw.exportText(), "\t");
}

TEST(TextModelEditing, MarkingExtendsFromTheAnchorInEitherDirection)
{
    TextModel m;
    m.insertText("one two\nthree", false);
    m.setCursor({0, 4});
    m.setCursor({1, 2}, true);
    ASSERT_TRUE(m.hasMark());
    EXPECT_EQ(m.mark().start, (Pos{0, 4}));
    EXPECT_EQ(m.mark().end, (Pos{1, 2}));
    EXPECT_EQ(m.markedText(), "two\nth");
    m.setCursor({0, 1}, true); // past the anchor: the range flips
    EXPECT_EQ(m.markedText(), "ne ");
    m.setCursor({0, 4}, true); // back on the anchor: nothing marked
    EXPECT_FALSE(m.hasMark());
    m.selectAll();
    EXPECT_EQ(m.markedText(), "one two\nthree");
    EXPECT_TRUE(m.deleteMarked());
    EXPECT_FALSE(m.deleteMarked());
    expectLines(m, "");
}

TEST(TextModelEditing, WordsAndLines)
{
    TextModel m;
    m.insertText("foo_1, bar  baz\nnext", false);
    struct Case {
        std::size_t col, start, end;
    };
    // Letters, digits and "_" form one run (0 to 5), the comma stands alone, and the two spaces at
    // 10 are a run of their own. Column 15 is the line end, where the word before it is taken.
    for (Case c : {Case{1, 0, 5}, Case{5, 5, 6}, Case{7, 7, 10}, Case{10, 10, 12}, Case{15, 12, 15}}) {
        Range r = m.wordAt({0, c.col});
        EXPECT_EQ(r.start.col, c.start) << c.col;
        EXPECT_EQ(r.end.col, c.end) << c.col;
    }
    // A word move skips ", " to the next word at 7. At a line's edge it stops at the neighbouring
    // line's edge instead of entering its words.
    EXPECT_EQ(m.wordRight({0, 0}), (Pos{0, 7}));
    EXPECT_EQ(m.wordRight({0, 15}), (Pos{1, 0}));
    EXPECT_EQ(m.wordLeft({0, 12}), (Pos{0, 7}));
    EXPECT_EQ(m.wordLeft({1, 0}), (Pos{0, 15}));
    // A line's range takes in its line end, so it stops at the start of the next line; the last
    // line has none and stops at its own end.
    EXPECT_EQ(m.lineAt({0, 3}).end, (Pos{1, 0}));
    EXPECT_EQ(m.lineAt({1, 3}).end, (Pos{1, 4}));
}

// ---------------------------------------------------------------- undo

TEST(TextModelUndo, LevelsBoundTheHistory)
{
    struct Case {
        int levels;
        int edits;
        int undoable;
    };
    // The steps that can be undone are the smaller of levels and edits: 3 levels and 5 edits keep
    // the newest 3. All of those can be redone.
    for (Case c : {Case{3, 5, 3}, Case{10, 5, 5}, Case{1, 2, 1}, Case{0, 4, 0}}) {
        TextModel m;
        m.setUndoLevels(c.levels);
        for (int i = 0; i < c.edits; ++i)
            m.insertText("line\n", true); // each insert is its own step
        int undone = 0;
        while (m.undo())
            ++undone;
        EXPECT_EQ(undone, c.undoable) << c.levels;
        int redone = 0;
        while (m.redo())
            ++redone;
        EXPECT_EQ(redone, c.undoable);
    }
    TextModel m;
    m.insertText("a", true);
    m.insertText("b", true);
    m.setUndoLevels(0); // switches undo off and empties it
    EXPECT_FALSE(m.canUndo());
    m.insertText("c", true);
    EXPECT_FALSE(m.canUndo());
    m.setUndoLevels(5);
    m.insertText("d", true);
    ASSERT_TRUE(m.undo());
    // Just "d" was recorded; "c" came in while undo was off, and raising the levels again does not
    // make it undoable.
    EXPECT_EQ(m.exportText(), "abc");
}

TEST(TextModelUndo, TypingMergesPerWordAndAnyMoveBreaksIt)
{
    TextModel m;
    for (char c : std::string("hello world"))
        m.typeChar(static_cast<unsigned char>(c));
    // The space closes the first step, so eleven typed bytes make two steps, "hello " and "world".
    ASSERT_TRUE(m.undo());
    EXPECT_EQ(m.exportText(), "hello ");
    ASSERT_TRUE(m.undo());
    EXPECT_EQ(m.exportText(), "");
    ASSERT_TRUE(m.redo());
    ASSERT_TRUE(m.redo());
    EXPECT_EQ(m.exportText(), "hello world");
    EXPECT_EQ(m.cursor(), (Pos{0, 11}));

    m.setCursor({0, 5});
    m.typeChar('X');
    m.setCursor({0, 0});
    m.typeChar('Y');
    // The cursor moved between 'X' and 'Y', so they are separate steps although both were typed.
    ASSERT_TRUE(m.undo());
    EXPECT_EQ(m.exportText(), "helloX world");
    // Backspaces in a row go in one step; a new edit drops the redo.
    m.setCursor({0, 12});
    m.backspace();
    m.backspace();
    m.backspace();
    EXPECT_EQ(m.exportText(), "helloX wo");
    ASSERT_TRUE(m.undo());
    EXPECT_EQ(m.exportText(), "helloX world");
    m.typeChar('!');
    EXPECT_FALSE(m.canRedo());
}

TEST(TextModelUndo, ChangedFlagFollowsTheSavedState)
{
    TextModel m;
    m.insertText("base", false);
    m.setChanged(false);
    m.setCursor({0, 4});
    m.typeChar('1');
    EXPECT_TRUE(m.hasChanged());
    m.undo();
    EXPECT_FALSE(m.hasChanged()) << "back at the saved text";
    m.redo();
    EXPECT_TRUE(m.hasChanged());
    // The '2' typed next must not join the step of the '1': one undo would then take both away and
    // jump over the saved text.
    m.setChanged(false); // saved here, in the middle of a typing run
    m.typeChar('2');
    m.undo();
    EXPECT_EQ(m.exportText(), "base1") << "a save splits the typing step";
    EXPECT_FALSE(m.hasChanged());
    // The redo ends on "base1", the very text saved above, and the flag must stay on all the same.
    m.setChanged(true); // set by hand: no undo brings the saved state back
    m.undo();
    m.redo();
    EXPECT_TRUE(m.hasChanged());
    // Without undo, an edit still changes the text.
    TextModel off;
    off.setUndoLevels(0);
    off.insertText("x", false);
    EXPECT_TRUE(off.hasChanged());
}

TEST(TextModelUndo, UndoRestoresTheMarkingOfAReplace)
{
    TextModel m;
    m.insertText("alpha beta", false);
    m.setMark({0, 6}, {0, 10});
    ASSERT_TRUE(m.replaceMarked("gamma\ndelta"));
    EXPECT_EQ(m.cursor(), (Pos{1, 5})) << "the cursor ends after the new text";
    m.undo();
    EXPECT_EQ(m.exportText(), "alpha beta");
    ASSERT_TRUE(m.hasMark());
    EXPECT_EQ(m.markedText(), "beta");
    m.clearMark();
    EXPECT_FALSE(m.replaceMarked("x"));
}

// ---------------------------------------------------------------- notifications

TEST(TextModelNotify, OneReportPerChangeWithWhatChanged)
{
    TextModel m;
    std::vector<ChangeInfo> got;
    m.setListener([&](const ChangeInfo &c) { got.push_back(c); });
    m.typeChar('a');
    ASSERT_EQ(got.size(), 1u);
    // The first edit turns undo and the changed flag on, so their bits come along with text and
    // cursor. They report a switch from off to on, not that the state is on.
    EXPECT_EQ(got[0].what & (CHANGE_TEXT | CHANGE_CURSOR | CHANGE_UNDO | CHANGE_MODIFIED),
              unsigned(CHANGE_TEXT | CHANGE_CURSOR | CHANGE_UNDO | CHANGE_MODIFIED));
    got.clear();
    m.typeChar('b'); // undo and changed flag are already on
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].what & (CHANGE_UNDO | CHANGE_MODIFIED), 0u);
    got.clear();
    m.setCursor(m.cursor()); // nothing changes: no report
    EXPECT_TRUE(got.empty());
    m.selectAll();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].what & CHANGE_MARK);
    got.clear();
    EXPECT_FALSE(m.search("zzz", SEARCH_FROM_TOP));
    EXPECT_TRUE(got.empty()) << "a failed search changes nothing";
    m.insertText("\nx\ny", false);
    got.clear();
    m.setCursor({2, 0});
    m.setFlow(Flow::Center);
    m.setCursor({0, 0});
    m.setCursor({2, 1});
    ASSERT_EQ(got.size(), 4u);
    EXPECT_TRUE(got[2].what & CHANGE_FLOW) << "moving into a line of another alignment";
    EXPECT_TRUE(got[3].what & CHANGE_FLOW);
}

TEST(TextModelFlow, PerParagraphAndCarriedBySplits)
{
    TextModel m;
    m.insertText("a\nb\nc\nd", false);
    m.setMark({1, 0}, {3, 0}); // ends at line 3's start: lines 1 and 2
    m.setFlow(Flow::Right);
    EXPECT_EQ(m.flow(0), Flow::Left);
    EXPECT_EQ(m.flow(1), Flow::Right);
    EXPECT_EQ(m.flow(2), Flow::Right);
    EXPECT_EQ(m.flow(3), Flow::Left);
    m.setCursor({1, 1});
    // Splitting "b" after its byte puts an empty line at 2 and pushes "c" to 3 and "d" to 4, which
    // is why the last line is now looked up at 4.
    m.newline();
    EXPECT_EQ(m.flow(2), Flow::Right) << "the new paragraph keeps the alignment";
    EXPECT_EQ(m.flow(4), Flow::Left);
    EXPECT_EQ(m.exportText(), "a\nb\n\nc\nd") << "alignment never enters the text";
}

// ---------------------------------------------------------------- search

struct SearchCase {
    const char *name;
    std::string text;
    Pos anchor, cursor; // a marking when they differ
    std::string needle;
    unsigned flags;
    // When false, `start` and `end` are not read; the cursor and the marking must then be as
    // before the search.
    bool found;
    Pos start, end;
};

TEST(TextModelSearch, FlagsAndStartingPoints)
{
    const std::string t = "Foo bar foo\nbar FOO\nend";
    // "flag 2" in the names is SEARCH_FROM_CURSOR. With a marking, a search without it starts at
    // the near side and can find the marked text again; with it, the search starts at the far
    // side. Backwards, a match must end at or before the starting point, so from {1,4} the "FOO"
    // at 4 to 7 is out and {0,8} is found. Together with SEARCH_BACKWARDS, SEARCH_FROM_TOP starts
    // at the bottom. A search does not wrap round: from {2,3} nothing follows. A pattern takes the
    // first start and then its longest end, here "o" at 1 up to the "o" at 10.
    const std::vector<SearchCase> cases = {
        {"from the top", t, {1, 0}, {1, 0}, "foo", SEARCH_FROM_TOP, true, {0, 0}, {0, 3}},
        {"from the cursor", t, {0, 1}, {0, 1}, "foo", 0, true, {0, 8}, {0, 11}},
        {"case-sensitive", t, {0, 0}, {0, 0}, "FOO", SEARCH_CASE, true, {1, 4}, {1, 7}},
        {"case-sensitive miss", t, {0, 0}, {0, 0}, "fOO", SEARCH_CASE, false, {}, {}},
        {"flag 0 finds the marked match again", t, {0, 8}, {0, 11}, "foo", 0, true, {0, 8}, {0, 11}},
        {"flag 2 goes past the marking", t, {0, 8}, {0, 11}, "foo", SEARCH_FROM_CURSOR, true, {1, 4}, {1, 7}},
        {"across a line end", t, {0, 0}, {0, 0}, "foo\nbar", 0, true, {0, 8}, {1, 3}},
        {"backwards from the cursor", t, {1, 4}, {1, 4}, "foo", SEARCH_BACKWARDS, true, {0, 8}, {0, 11}},
        {"backwards from the bottom",
         t,
         {0, 0},
         {0, 0},
         "foo",
         SEARCH_BACKWARDS | SEARCH_FROM_TOP,
         true,
         {1, 4},
         {1, 7}},
        {"backwards, flag 2 past the marking",
         t,
         {0, 8},
         {0, 11},
         "foo",
         SEARCH_BACKWARDS | SEARCH_FROM_CURSOR,
         true,
         {0, 0},
         {0, 3}},
        {"backwards, flag 0 the marking again",
         t,
         {0, 8},
         {0, 11},
         "foo",
         SEARCH_BACKWARDS,
         true,
         {0, 8},
         {0, 11}},
        {"backwards, case", t, {2, 3}, {2, 3}, "Foo", SEARCH_BACKWARDS | SEARCH_CASE, true, {0, 0}, {0, 3}},
        {"at the end: nothing after", t, {2, 3}, {2, 3}, "end", 0, false, {}, {}},
        {"pattern", t, {0, 0}, {0, 0}, "b#?r", SEARCH_PATTERN, true, {0, 4}, {0, 7}},
        {"pattern, longest at the first start",
         t,
         {0, 0},
         {0, 0},
         "o#?o",
         SEARCH_PATTERN,
         true,
         {0, 1},
         {0, 11}},
        {"pattern stays in a line", t, {0, 0}, {0, 0}, "foo?end", SEARCH_PATTERN, false, {}, {}},
        {"pattern, case", t, {0, 1}, {0, 1}, "[A-Z]#?", SEARCH_PATTERN | SEARCH_CASE, true, {1, 4}, {1, 7}},
        {"pattern backwards",
         t,
         {2, 0},
         {2, 0},
         "(foo|bar)",
         SEARCH_PATTERN | SEARCH_BACKWARDS,
         true,
         {1, 4},
         {1, 7}},
        {"pattern from the top, flag 2 ignored",
         t,
         {1, 0},
         {1, 3},
         "f?o",
         SEARCH_PATTERN | SEARCH_FROM_TOP | SEARCH_FROM_CURSOR,
         true,
         {0, 0},
         {0, 3}},
        {"bad pattern", t, {0, 0}, {0, 0}, "(foo", SEARCH_PATTERN, false, {}, {}},
        {"empty needle", t, {0, 0}, {0, 0}, "", SEARCH_FROM_TOP, false, {}, {}},
    };
    for (const auto &c : cases) {
        TextModel m;
        m.insertText(c.text, false);
        // setMark() takes the anchor first and leaves the cursor at its second argument, so
        // `c.cursor` is where the cursor stands in both branches.
        if (c.anchor != c.cursor)
            m.setMark(c.anchor, c.cursor);
        else
            m.setCursor(c.cursor);
        bool hadMark = m.hasMark();
        EXPECT_EQ(m.search(c.needle, c.flags), c.found) << c.name;
        if (c.found) {
            ASSERT_TRUE(m.hasMark()) << c.name;
            EXPECT_EQ(m.mark().start, c.start) << c.name;
            EXPECT_EQ(m.mark().end, c.end) << c.name;
            EXPECT_EQ(m.cursor(), c.end) << c.name << ": the cursor at the match's end";
        } else {
            EXPECT_EQ(m.cursor(), c.cursor) << c.name;
            EXPECT_EQ(m.hasMark(), hadMark) << c.name;
        }
    }
}

TEST(TextModelSearch, MatchesAcrossTheEditPointAndInLongTexts)
{
    // The storage splits where the last edit was; matches over that place must still be found,
    // in both directions and both cases.
    TextModel m;
    std::string filler(5000, 'x');
    m.insertText(filler + "needle in\nthe haystack" + filler, false);
    for (std::size_t split : {5000u, 5001u, 5003u, 5006u, 5009u, 5010u, 5013u}) {
        std::size_t line = split > 5009 ? 1 : 0, col = split > 5009 ? split - 5010 : split;
        m.setCursor({line, col});
        m.typeChar('#');
        m.backspace(); // the split now sits at `split`
        for (unsigned flags : {0u, unsigned(SEARCH_CASE), unsigned(SEARCH_BACKWARDS | SEARCH_FROM_TOP),
                               unsigned(SEARCH_BACKWARDS | SEARCH_FROM_TOP | SEARCH_CASE)}) {
            m.setCursor({0, 0});
            // The needle in capitals can match just without regard to case, so that bit is taken
            // out here; the needle as written runs with the flags unchanged.
            ASSERT_TRUE(m.search("NEEDLE IN\nTHE", flags & ~unsigned(SEARCH_CASE))) << split << " " << flags;
            EXPECT_EQ(m.mark().start, (Pos{0, 5000}));
            EXPECT_EQ(m.mark().end, (Pos{1, 3}));
            m.setCursor({0, 0});
            ASSERT_TRUE(m.search("needle in\nthe", flags)) << split << " " << flags;
            EXPECT_EQ(m.mark().start, (Pos{0, 5000}));
        }
    }
}

// Plain searches against a scan of the exported text: every flag, both cases, the storage split
// at random places, and code sets where a letter has two, four or nine forms, and two forms that
// differ in one bit or in several.
TEST(TextModelSearch, PlainSearchAgreesWithAScanOfTheText)
{
    // 'a' has nine forms: the two usual ones and 0x80 to 0x86. 'b' has four with 0x87 and 0x88,
    // and 't' keeps two. In the other pairs, 0xC9 and 0xE9 differ by 0x20, while 0xBE and 0xFF
    // differ by 0x41.
    CaseTable many = CaseTable::ascii();
    for (unsigned c = 0x80; c <= 0x86; ++c)
        many.lower[c] = 'a';
    many.lower[0x87] = many.lower[0x88] = 'b';
    many.lower[0xC9] = 0xE9; // one bit apart
    many.lower[0xBE] = 0xFF; // two bits apart
    const std::string alphabet = "aAbB \n\x80\x85\x87tT\xC9\xE9\xBE\xFF";
    std::mt19937 rng(3);
    for (int round = 0; round < 200; ++round) {
        TextModel m;
        if (round % 2)
            m.setCaseTable(many);
        const CaseTable &table = m.caseTable();
        std::string text(rng() % 200, ' ');
        for (char &c : text)
            c = alphabet[rng() % alphabet.size()];
        m.insertText(text, false);
        m.setCursor(posInText(text, rng() % (text.size() + 1)));
        m.typeChar('x');
        m.backspace(); // the storage now splits there
        for (int k = 0; k < 20; ++k) {
            std::string needle = "a";
            if (text.size() > 2) { // a piece of the text, its case changed here and there
                // `at` stops one byte before the last and `n` is cut at the end of the text, so
                // the piece lies inside the text. With case ignored the needle occurs there,
                // though the starting point may leave it out of reach.
                const std::size_t at = rng() % (text.size() - 1),
                                  n = 1 + rng() % std::min<std::size_t>(24, text.size() - at);
                needle = text.substr(at, n);
                for (char &c : needle)
                    if (rng() % 3 == 0)
                        c = static_cast<char>(table.upper[static_cast<unsigned char>(c)]);
            }
            const unsigned flags =
                rng() % 2 * SEARCH_FROM_TOP | rng() % 2 * SEARCH_CASE | rng() % 2 * SEARCH_BACKWARDS;
            const std::size_t from = rng() % (text.size() + 1);
            m.setCursor(posInText(text, from));

            const bool cs = flags & SEARCH_CASE, back = flags & SEARCH_BACKWARDS;
            // Compares at one place without a bounds check, so both loops below test that the
            // needle fits before they call it.
            auto at = [&](std::size_t i) {
                for (std::size_t j = 0; j < needle.size(); ++j) {
                    const auto a = static_cast<unsigned char>(text[i + j]),
                               b = static_cast<unsigned char>(needle[j]);
                    if (cs ? a != b : table.lower[a] != table.lower[b])
                        return false;
                }
                return true;
            };
            const std::size_t start = flags & SEARCH_FROM_TOP ? (back ? text.size() : 0) : from;
            std::size_t want = std::string::npos;
            if (!back) {
                for (std::size_t i = start; i + needle.size() <= text.size() && want == std::string::npos;
                     ++i)
                    if (at(i))
                        want = i;
            } else {
                // Runs from `start` down to 0, testing i before it is lowered because it is
                // unsigned. The first hit is the rightmost match that ends by `start`: for "ab" in
                // "abab" from 3, place 2 would end at 4 and is passed over, and 0 is the answer.
                for (std::size_t i = start + 1; i-- > 0 && want == std::string::npos;)
                    if (i + needle.size() <= start && at(i))
                        want = i;
            }
            const std::string what = "round " + std::to_string(round) + " flags " + std::to_string(flags);
            ASSERT_EQ(m.search(needle, flags), want != std::string::npos) << what;
            if (want != std::string::npos) {
                ASSERT_EQ(m.mark().start, posInText(text, want)) << what;
                ASSERT_EQ(m.mark().end, posInText(text, want + needle.size())) << what;
            }
        }
    }
}

// The scan stops at the first match it meets: with the match right beside an unreadable page, a
// scan that read on past it (say for the other case of a letter the text never holds) would fault.
TEST(NeedleScan, ReadsNothingPastTheMatchItReturns)
{
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // Three pages in a row, the outer two then closed to reading. The word stands at both edges of
    // the middle page, so a read one byte too far in either direction ends the test with a fault.
    auto *mem = static_cast<char *>(
        mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(mem, MAP_FAILED);
    ASSERT_EQ(mprotect(mem, page, PROT_NONE), 0);
    ASSERT_EQ(mprotect(mem + 2 * page, page, PROT_NONE), 0);
    char *text = mem + page;
    std::memset(text, 'x', page);
    std::memcpy(text, "the", 3);
    std::memcpy(text + page - 3, "the", 3);
    for (bool cs : {false, true}) {
        Needle n;
        n.prepare("the", cs, CaseTable::ascii().lower);
        // Forward from the page's start, claiming the whole next page too.
        EXPECT_EQ(n.findIn(text, 2 * page), 0u);
        // Backwards from the page's end, claiming the page before too.
        EXPECT_EQ(n.rfindIn(text - page, 2 * page), 2 * page - 3);
    }
    munmap(mem, 3 * page);
}

// A pattern search that reads a lot tells its caller now and then, across lines and inside one
// long line alike.
TEST(TextModelSearch, LongPatternSearchesCallTheBusyHook)
{
    // Both texts hold an 'm' again and again but no 'z', so "m#?z" has to read to the line's end
    // before it can fail. One has a megabyte in short lines, the other in a single line.
    std::string lines, line;
    while (lines.size() < (1u << 20))
        lines += "no match on this line\n";
    while (line.size() < (1u << 20))
        line += "no match on this line ";
    for (const std::string *text : {&lines, &line}) {
        TextModel m;
        m.insertText(*text, false);
        int calls = 0;
        m.setBusyHook([&] { ++calls; });
        EXPECT_FALSE(m.search("m#?z", SEARCH_PATTERN | SEARCH_FROM_TOP));
        EXPECT_GE(calls, 3);
    }
}

TEST(TextModelSearch, ReplaceAllLoopAndCaseTables)
{
    TextModel m;
    m.insertText("cat dog cat\ncatcat", false);
    int replaced = 0;
    ASSERT_TRUE(m.search("cat", SEARCH_FROM_TOP));
    // Each search leaves its match marked, and replaceMarked() works on that marking. Going on
    // from the cursor keeps the loop out of the text just put in, so it also ends when a
    // replacement contains the needle. The four matches include the two that touch in "catcat".
    while (m.replaceMarked("kitten")) {
        ++replaced;
        if (!m.search("cat", SEARCH_FROM_CURSOR))
            break;
    }
    EXPECT_EQ(replaced, 4);
    EXPECT_EQ(m.exportText(), "kitten dog kitten\nkittenkitten");

    // Case-insensitive search folds through the code set's table.
    TextModel l;
    l.setCaseTable(latin9());
    l.insertText("x \xC9t\xC9 \xBC", false); // "ÉtÉ Œ"
    EXPECT_TRUE(l.search("\xE9t\xE9", 0));   // "été"
    EXPECT_TRUE(l.search("\xBD", SEARCH_FROM_TOP));
    // The text holds the letter as 0xC9 alone, so the search by exact case has to fail.
    EXPECT_FALSE(l.search("\xE9t\xE9", SEARCH_FROM_TOP | SEARCH_CASE));
    EXPECT_TRUE(l.search("\xE9t\xE9", SEARCH_FROM_TOP | SEARCH_PATTERN));
}

TEST(TextModelCase, UpperAndLowerInTwoCodeSets)
{
    struct Case {
        const char *name;
        CaseTable table;
        std::string text, upper, lower;
    };
    const std::vector<Case> cases = {
        {"latin-9", latin9(), "caf\xE9 \xBD\xA8 1!", "CAF\xC9 \xBC\xA6 1!", "caf\xE9 \xBD\xA8 1!"},
        {"cyrillic", cyrillic1251(), "\xEC\xE8\xF0 ok", "\xCC\xC8\xD0 OK", "\xEC\xE8\xF0 ok"},
    };
    for (const auto &c : cases) {
        TextModel m;
        m.insertText(c.text, false);
        m.selectAll();
        m.toUpper(c.table);
        EXPECT_EQ(m.exportText(), c.upper) << c.name;
        EXPECT_EQ(m.markedText(), c.upper) << c.name << ": the marking stays";
        m.toLower(c.table);
        EXPECT_EQ(m.exportText(), c.lower) << c.name;
        // One undo takes back the lowering and leaves the raising before it, so each conversion is
        // one step.
        m.undo();
        EXPECT_EQ(m.exportText(), c.upper) << c.name;
    }
    // Without a marking: the byte under the cursor, and the cursor moves on.
    TextModel m;
    m.insertText("ab\ncd", false);
    m.setCursor({0, 1});
    m.toUpper(CaseTable::ascii());
    m.toUpper(CaseTable::ascii()); // at the line end: nothing to change
    EXPECT_EQ(m.exportText(), "aB\ncd");
    EXPECT_EQ(m.cursor(), (Pos{0, 2}));
}

TEST(TextModelGoto, ClampedAndReportsTheLineReached)
{
    TextModel m;
    m.insertText("1\n2\n3\n4", false);
    struct Case {
        long n;
        std::size_t reached;
    };
    // Lines count from 0 and the last one is 3, so 4 and a million both end there, and negative
    // numbers give 0. The marking is set again for each case to show that the jump clears it.
    for (Case c :
         {Case{0, 0}, Case{2, 2}, Case{3, 3}, Case{4, 3}, Case{1000000, 3}, Case{-1, 0}, Case{-7, 0}}) {
        m.setMark({0, 0}, {1, 1});
        EXPECT_EQ(m.gotoLine(c.n), c.reached) << c.n;
        EXPECT_EQ(m.cursor(), (Pos{c.reached, 0}));
        EXPECT_FALSE(m.hasMark());
    }
}

// ---------------------------------------------------------------- export wrap

TEST(TextModelExport, BlockBreaksLongLinesAtTheLastSpace)
{
    struct Case {
        std::string block;
        std::size_t column;
        std::string want;
    };
    // The count starts anew after each line end, old or new. "ab cdefghijk" at 4 breaks at its
    // space, then has no more and is cut after "cdef" and "ghij". In "longer line here" at 8 the
    // last space within reach is the one after "longer"; the "line here" left over is 9 bytes and
    // breaks again.
    const std::vector<Case> cases = {
        {"aaa bbb ccc", 0, "aaa bbb ccc"},
        {"aaa bbb ccc", 11, "aaa bbb ccc"},
        {"aaa bbb ccc", 7, "aaa bbb\nccc"},  // the space right at the column becomes the break
        {"aaa bbb ccc", 6, "aaa\nbbb\nccc"}, // last space before the column
        {"abcdefghij", 4, "abcd\nefgh\nij"}, // no space: hard at the column
        {"ab cdefghijk", 4, "ab\ncdef\nghij\nk"},
        {" abcdef", 3, " ab\ncde\nf"}, // a leading space makes no empty line
        {"short\nlonger line here", 8, "short\nlonger\nline\nhere"},
        {"x\n", 3, "x\n"},
    };
    for (const auto &c : cases) {
        TextModel m;
        m.insertText(c.block, false);
        m.setExportWrap(c.column);
        m.selectAll();
        EXPECT_EQ(m.exportBlock(), c.want) << c.block << " at " << c.column;
    }
    TextModel none;
    none.insertText("text", false);
    EXPECT_EQ(none.exportBlock(), "") << "nothing marked";
}

// ---------------------------------------------------------------- visual rows

TEST(TextModelRows, ColumnWrapBreaksAfterSpacesWithoutTouchingTheText)
{
    TextModel m;
    m.insertText("aaa bbb ccc\n\nabcdefghij", false);
    m.setWrapColumn(6);
    struct Row {
        std::size_t line, start, end;
    };
    // Unlike the export wrap, a row keeps the space it breaks after: six columns would cut "bbb",
    // so the row goes back to end at 4, just behind the space. The empty line still has one row,
    // with start and end 0, and the line without spaces is cut at 6.
    const std::vector<Row> want = {{0, 0, 4}, {0, 4, 8}, {0, 8, 11}, {1, 0, 0}, {2, 0, 6}, {2, 6, 10}};
    ASSERT_EQ(m.rowCount(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        auto r = m.row(i);
        EXPECT_EQ(r.line, want[i].line) << i;
        EXPECT_EQ(r.start, want[i].start) << i;
        EXPECT_EQ(r.end, want[i].end) << i;
    }
    EXPECT_EQ(m.rowOf({0, 3}), 0u);
    EXPECT_EQ(m.rowOf({0, 4}), 1u) << "a break position starts the next row";
    EXPECT_EQ(m.rowOf({0, 11}), 2u);
    EXPECT_EQ(m.rowOf({2, 10}), 5u) << "the line end sits on its last row";
    EXPECT_EQ(m.firstRowOfLine(2), 4u);
    EXPECT_EQ(m.exportText(), "aaa bbb ccc\n\nabcdefghij");
    m.setWrapColumn(0);
    EXPECT_EQ(m.rowCount(), 3u);
}

TEST(TextModelRows, UpAndDownMoveByRows)
{
    TextModel m;
    m.insertText("aaa bbb ccc\nxy", false);
    m.setWrapColumn(6);
    EXPECT_EQ(m.rowDown({0, 1}, 1), (Pos{0, 5}));
    EXPECT_EQ(m.rowDown({0, 5}, 3), (Pos{0, 11}));
    EXPECT_EQ(m.rowDown({0, 9}, 3), (Pos{1, 2})) << "clamped to the shorter row";
    EXPECT_EQ(m.rowUp({1, 0}, 9), (Pos{0, 11}));
    EXPECT_EQ(m.rowUp({0, 4}, 9), (Pos{0, 3})) << "a row that ends at a break cannot hold its end";
    EXPECT_EQ(m.rowUp({0, 2}, 0), (Pos{0, 2})) << "the first row stays";
    EXPECT_EQ(m.rowDown({1, 1}, 0), (Pos{1, 1})) << "the last row stays";
}

TEST(TextModelRows, WidthWrapUsesTheMeasure)
{
    TextModel m;
    int calls = 0;
    // 10 pixels a byte, 'W' 30; a run with "WW" in it is 5 pixels wider than its bytes (kerning).
    auto measure = [&](std::string_view s) {
        ++calls;
        int w = 0;
        for (char c : s)
            w += c == 'W' ? 30 : 10;
        return w + (s.find("WW") != std::string_view::npos ? 5 : 0);
    };
    m.insertText("ab cd ef\nWWabcd\nabcdefg", false);
    m.setWrapWidth(60, measure);
    struct Row {
        std::size_t line, start, end;
    };
    // "WWabcd" is 100 px: "WW" fits by the sum (60) but measures 65, so one byte goes back.
    const std::vector<Row> want = {{0, 0, 6}, {0, 6, 8}, {1, 0, 1}, {1, 1, 5},
                                   {1, 5, 6}, {2, 0, 6}, {2, 6, 7}};
    ASSERT_EQ(m.rowCount(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        auto r = m.row(i);
        EXPECT_EQ(r.line, want[i].line) << i;
        EXPECT_EQ(r.start, want[i].start) << i;
        EXPECT_EQ(r.end, want[i].end) << i;
    }
    m.setWrapWidth(0, measure);
    EXPECT_EQ(m.rowCount(), 3u) << "no width: no wrap";
}

TEST(TextModelRows, ShortLinesFitUnlessATabOrAWideByteTakesTheRoom)
{
    // 10 pixels a byte, 'W' 30, a TAB to the next 80; 100 pixels a row.
    auto measure = [](std::string_view s) {
        int x = 0;
        for (char c : s)
            x = c == '\t' ? (x / 80 + 1) * 80 : x + (c == 'W' ? 30 : 10);
        return x;
    };
    struct Case {
        const char *line;
        std::size_t rows;
    };
    // Ten letters measure exactly 100 and fit in one row. The second TAB would reach 160 and goes
    // to a new row. "WWWW" has just four bytes but needs 120 pixels, so the number of bytes alone
    // cannot settle whether a line fits.
    const Case cases[] = {{"abcdefghij", 1}, {"abc", 1}, {"\t\tb", 2}, {"WWWW", 2}, {"", 1}};
    for (const Case &c : cases) {
        // Put in after the width is known (a load) and before it (a resize): the same rows.
        TextModel loaded, resized;
        loaded.setWrapWidth(100, measure);
        loaded.insertText(std::string("x\n") + c.line, false);
        resized.insertText(std::string("x\n") + c.line, false);
        resized.setWrapWidth(100, measure);
        EXPECT_EQ(loaded.rowsOfLine(1), c.rows) << c.line;
        EXPECT_EQ(resized.rowsOfLine(1), c.rows) << c.line;
    }
}

TEST(TextModelRows, EditsInALongWrappedLineReBreakLocally)
{
    // Typing at the end of a long line with cached rows must not re-measure the whole line.
    TextModel m;
    std::string words;
    // At 8 pixels a byte and 400 a row, a row holds 50 bytes, ten whole words. The line has 4000
    // such rows, so measuring them anew for an edit would go far past the bound of 50 calls.
    while (words.size() < 200000)
        words += "word ";
    m.insertText(words, false);
    long calls = 0;
    m.setWrapWidth(400, [&](std::string_view s) {
        ++calls;
        return static_cast<int>(s.size()) * 8;
    });
    m.row(m.rowCount() - 1); // the view has drawn the line: its rows are known
    calls = 0;
    m.setCursor({0, words.size()});
    for (char c : std::string("more"))
        m.typeChar(static_cast<unsigned char>(c));
    m.setCursor({0, 100000});
    m.typeChar('x');
    // The byte goes in and out in the middle, so the text to expect is the words with "more" at
    // the end.
    m.backspace();
    EXPECT_LT(calls, 50);
    ASSERT_NO_FATAL_FAILURE(expectLines(m, words + "more"));
    TextModel fresh;
    fresh.insertText(m.exportText(), false);
    fresh.setWrapWidth(400, [](std::string_view s) { return static_cast<int>(s.size()) * 8; });
    ASSERT_EQ(m.rowCount(), fresh.rowCount());
    for (std::size_t r = 0; r < m.rowCount(); r += 97)
        ASSERT_EQ(m.row(r).start, fresh.row(r).start) << r;
}

// ---------------------------------------------------------------- cursor moves

TEST(TextModelMoves, KeysMoveByBytesRowsAndPages)
{
    // Rows at 4 columns: "abcd|efgh |ij", "xy", "", "last |line".
    TextModel m;
    m.insertText("abcdefgh ij\nxy\n\nlast line", false);
    m.setWrapColumn(4);
    ASSERT_EQ(m.rowCount(), 7u);
    struct Case {
        Pos from;
        Move move;
        std::size_t goal, page;
        Pos want;
        const char *what;
    };
    // `goal` is the column wanted within the row and `page` the number of rows; they matter for
    // moves up and down, and the other cases carry fillers. A page of 3 from row 0 lands on "xy",
    // and with goal 1 on {1,1}. A page of 100 stops on the last row, which starts at 5, so 5 + 1
    // gives {3,6}.
    const Case cases[] = {
        {{1, 0}, Move::Left, 0, 1, {0, 11}, "left at column 0 goes to the end of the line above"},
        {{0, 0}, Move::Left, 0, 1, {0, 0}, "left at the start stays"},
        {{0, 11}, Move::Right, 0, 1, {1, 0}, "right at the line end goes to the next line"},
        {{3, 9}, Move::Right, 0, 1, {3, 9}, "right at the end stays"},
        {{0, 6}, Move::RowStart, 0, 1, {0, 4}, "home goes to the start of the wrapped row"},
        {{0, 6}, Move::RowEnd, 0, 1, {0, 8}, "end stops before a soft break"},
        {{0, 4}, Move::RowEnd, 0, 1, {0, 8}, "a break column belongs to the row after it"},
        {{0, 9}, Move::RowEnd, 0, 1, {0, 11}, "end of a line's last row is the line end"},
        {{2, 0}, Move::RowEnd, 0, 1, {2, 0}, "an empty line"},
        {{0, 6}, Move::Up, 2, 1, {0, 2}, "up within a wrapped line"},
        {{0, 10}, Move::Down, 1, 1, {1, 1}, "down from a line's last row"},
        {{1, 1}, Move::Down, 7, 1, {2, 0}, "down onto an empty line"},
        {{3, 6}, Move::Down, 1, 1, {3, 6}, "down on the last row stays"},
        {{0, 1}, Move::PageDown, 1, 3, {1, 1}, "a page down keeps the goal"},
        {{0, 1}, Move::PageDown, 1, 100, {3, 6}, "a page past the end stops on the last row"},
        {{3, 7}, Move::PageUp, 2, 2, {2, 0}, "a page up onto an empty line"},
        {{3, 7}, Move::PageUp, 9, 100, {0, 3}, "a page past the top, goal clipped before the soft break"},
        {{3, 7}, Move::WordLeft, 0, 1, {3, 5}, "word left"},
        {{2, 0}, Move::TextStart, 0, 1, {0, 0}, "ctrl+home"},
        {{0, 0}, Move::TextEnd, 0, 1, {3, 9}, "ctrl+end"},
    };
    for (const Case &c : cases) {
        // moveTarget() returns a place and leaves the cursor to the caller, so each case sets its
        // own start.
        m.setCursor(c.from);
        EXPECT_EQ(m.moveTarget({c.move, c.goal, c.page, false}), c.want) << c.what;
    }
    // The goal is counted from the start of the wrapped row: 6 - 4 in the first case, 7 - 5 in the
    // second.
    EXPECT_EQ(m.goalColumn({0, 6}), 2u);
    EXPECT_EQ(m.goalColumn({3, 7}), 2u);
}

TEST(TextModelMoves, ArrowsLeaveAMarkingAtItsSideUnlessExtending)
{
    TextModel m;
    m.insertText("one two\nthree", false);
    // The cursor is at {1,3}, the second argument. A plain Left goes to the start of the marking,
    // while an extending one steps back from the cursor to {1,2}.
    m.setMark({0, 2}, {1, 3});
    EXPECT_EQ(m.moveTarget({Move::Left, 0, 1, false}), (Pos{0, 2}));
    EXPECT_EQ(m.moveTarget({Move::Right, 0, 1, false}), (Pos{1, 3}));
    EXPECT_EQ(m.moveTarget({Move::Left, 0, 1, true}), (Pos{1, 2})) << "shift extends from the cursor";
    EXPECT_EQ(m.moveTarget({Move::WordLeft, 0, 1, false}), (Pos{1, 0})) << "word moves start at the cursor";
    m.setMark({1, 3}, {0, 2}); // marked upwards: the sides stay start and end
    EXPECT_EQ(m.moveTarget({Move::Right, 0, 1, false}), (Pos{1, 3}));
}

// ---------------------------------------------------------------- limits and self-check

TEST(TextModelLimits, SmallLimitsKeepTheModelWhole)
{
    // Storage that moves in and out of its own mapping, a break cache of two lines and a bulk
    // load that trims its gap, all with a text of a few KB.
    Limits small;
    // The 300 lines below come to 5890 bytes, so the load itself passes 4096, and two cached lines
    // are far fewer than the checks walk through.
    small.mappedBytes = 4096;
    small.breakCacheLines = 2;
    small.trimKeep = 16;
    TextModel m;
    m.setLimits(small);
    m.setWrapColumn(6);
    std::string ref;
    m.setUndoLevels(0); // loaded, as a file is: not undoable
    m.setBulkLoad(true);
    for (int i = 0; i < 300; ++i) {
        const std::string ln = "line " + std::to_string(i) + " with words\n";
        m.insertText(ln, false);
        ref += ln;
    }
    m.setBulkLoad(false);
    m.setUndoLevels(100);
    ASSERT_EQ(m.checkInvariants(), "");
    ASSERT_NO_FATAL_FAILURE(expectLines(m, ref));
    ASSERT_NO_FATAL_FAILURE(expectRowsLikeFresh(m, 6));
    // Edits spread over many lines go through the small cache; the text shrinks below the
    // mapping threshold and grows past it again.
    for (std::size_t l = 0; l < 300; l += 37) {
        m.setCursor({l, 3});
        m.typeChar(' ');
        m.newline();
        ASSERT_EQ(m.checkInvariants(), "") << l;
    }
    // Leaves the first two lines and the last three, the very last being the empty one after the
    // final line end.
    m.setMark({2, 0}, {m.lineCount() - 3, 0});
    ASSERT_TRUE(m.deleteMarked());
    ASSERT_LT(m.size(), small.mappedBytes);
    m.setBulkLoad(true); // the end of a load trims the storage below the threshold: the heap again
    m.setBulkLoad(false);
    ASSERT_EQ(m.checkInvariants(), "");
    ASSERT_NO_FATAL_FAILURE(expectRowsLikeFresh(m, 6));
    ASSERT_TRUE(m.undo());
    ASSERT_GT(m.size(), small.mappedBytes);
    ASSERT_EQ(m.checkInvariants(), "");
    ASSERT_NO_FATAL_FAILURE(expectRowsLikeFresh(m, 6));
    // The load ran with no undo levels, so undoing everything ends at the loaded text and not at
    // an empty one.
    while (m.undo()) {
    }
    ASSERT_NO_FATAL_FAILURE(expectLines(m, ref));
    ASSERT_NO_FATAL_FAILURE(expectRowsLikeFresh(m, 6));
}

TEST(DosPatternMatch, FindsTheFirstLongestMatchInALine)
{
    // Static because the table below keeps a plain pointer into it.
    static const std::string longLine(3000, 'q');
    struct Case {
        const char *pattern, *line;
        bool cs, back;
        std::size_t from;
        bool found;
        std::size_t start, length;
    };
    // Backwards, `from` bounds the end of the match: "cats" ends at 11, so from 10 the answer is
    // "dogs" at 2. "~(b)" takes any stretch but exactly "b". In "a~(b)c" it can therefore take "bc
    // ax", and the match is the whole line of 7; in "xb" it can take nothing at all, which leaves
    // a match of length 1. A bracket left open or closed too often makes the pattern match
    // nowhere.
    const std::vector<Case> cases = {
        {"a?c", "xxabcx", false, false, 0, true, 2, 3},
        {"#?", "abc", false, false, 0, true, 0, 3},
        {"#?", "", false, false, 0, false, 0, 0},
        {"#a", "baaab", false, false, 0, true, 1, 3}, // an empty match never counts
        {"(cat|dog)s", "a dogs cats", false, false, 0, true, 2, 4},
        {"(cat|dog)s", "a dogs cats", false, false, 3, true, 7, 4},
        {"(cat|dog)s", "a dogs cats", false, true, 11, true, 7, 4},
        {"(cat|dog)s", "a dogs cats", false, true, 10, true, 2, 4},
        {"[a-c]#[0-9]", "zz b12 c", false, false, 0, true, 3, 3},
        {"[~a-z]", "abc1", false, false, 0, true, 3, 1},
        {"'#1", "x#1", false, false, 0, true, 1, 2},
        {"'?", "a?", false, false, 0, true, 1, 1},
        {"ABC", "xabc", false, false, 0, true, 1, 3},
        {"ABC", "xabc", true, false, 0, false, 0, 0},
        {"a~(b)c", "abc axc", false, false, 0, true, 0, 7},
        {"x~(b)", "xb", false, false, 0, true, 0, 1},
        {"a%b", "ab", false, false, 0, true, 0, 2},
        {"(a", "a", false, false, 0, false, 0, 0},
        {"[ab", "a", false, false, 0, false, 0, 0},
        {"a)", "a", false, false, 0, false, 0, 0},
        {"#?zzz", longLine.c_str(), false, false, 0, false, 0, 0},
    };
    for (const auto &c : cases) {
        // 99 is not a result in the table, so a match that fails to set its two outputs is
        // noticed.
        std::size_t s = 99, l = 99;
        EXPECT_EQ(matchPatternInLine(c.pattern, c.line, c.cs, c.from, c.back, s, l), c.found) << c.pattern;
        if (c.found) {
            EXPECT_EQ(s, c.start) << c.pattern << " in " << c.line;
            EXPECT_EQ(l, c.length) << c.pattern << " in " << c.line;
        }
    }
}

// A plain matcher to check the automaton against, straight from the pattern's meaning: for each
// piece of the pattern, the set of places where a match of it from a given place can end.
class PlainPattern
{
  public:
    // Parses by recursive descent: the methods share the reading place at_ and the error flag ok_.
    // The fold table must be filled first, since pieces are built with it. Text left over, such as
    // the ")" in "a)", makes the pattern invalid. The pattern is kept as a view and must outlive
    // the object.
    PlainPattern(std::string_view pattern, bool cs) : src_(pattern)
    {
        for (int b = 0; b < 256; ++b)
            fold_[b] = cs ? static_cast<unsigned char>(b) : CaseTable::ascii().lower[b];
        root_ = alternatives();
        ok_ = ok_ && at_ == src_.size();
    }
    // Leftmost start, then longest end, non-empty; backwards the rightmost start ending by `from`.
    bool find(std::string_view line, std::size_t from, bool back, std::size_t &start,
              std::size_t &length) const
    {
        if (!ok_)
            return false;
        // Forwards `from` bounds the start, backwards it bounds the end; the other side is free up
        // to the line's edge.
        const std::size_t limit = back ? from : line.size();
        for (std::size_t k = 0; k < line.size(); ++k) {
            const std::size_t s = back ? line.size() - 1 - k : k;
            if (!back && s < from)
                continue;
            // 0 can stand for "no match" because an end that counts lies past its start and so is
            // at least 1.
            std::size_t best = 0;
            for (std::size_t e : ends(root_, line, s))
                if (e > s && e <= limit)
                    best = std::max(best, e);
            if (best) {
                start = s;
                length = best - s;
                return true;
            }
        }
        return false;
    }

  private:
    struct Piece {
        char kind; // 'b' bytes, 'e' empty, 's' sequence, 'a' alternatives, '#' repeat, '~' not
        std::bitset<256> bytes;
        // '#' and '~' have exactly one part, which ends() reads as parts[0]; bytes and the empty
        // piece have none.
        std::vector<Piece> parts;
    };
    // Stops before "|" and ")" without taking them, so they are left to alternatives() and to the
    // bracket that called it.
    bool more() const { return at_ < src_.size() && src_[at_] != '|' && src_[at_] != ')'; }
    Piece alternatives()
    {
        Piece a{'a', {}, {sequence()}};
        while (at_ < src_.size() && src_[at_] == '|') {
            ++at_;
            a.parts.push_back(sequence());
        }
        return a;
    }
    Piece sequence()
    {
        Piece s{'s', {}, {}};
        while (ok_ && more())
            s.parts.push_back(item());
        return s;
    }
    Piece byte(unsigned char c)
    {
        Piece p{'b', {}, {}};
        for (int b = 0; b < 256; ++b)
            p.bytes[static_cast<std::size_t>(b)] = fold_[b] == fold_[c];
        return p;
    }
    Piece item()
    {
        const auto c = static_cast<unsigned char>(src_[at_++]);
        if (c == '?')
            return {'b', std::bitset<256>().set(), {}};
        if (c == '%')
            return {'e', {}, {}};
        // Both signs bind to the one item after them, so "#ab" repeats just the "a". With no item
        // after them they stand for themselves.
        if (c == '#' || c == '~')
            return more() ? Piece{static_cast<char>(c), {}, {item()}} : byte(c);
        if (c == '\'')
            return at_ < src_.size() ? byte(static_cast<unsigned char>(src_[at_++])) : byte(c);
        if (c == '(') {
            Piece inner = alternatives();
            // The closing bracket is consumed here; a missing one, at the end of the pattern too,
            // makes the whole pattern invalid.
            ok_ = ok_ && at_ < src_.size() && src_[at_++] == ')';
            return inner;
        }
        if (c != '[')
            return byte(c);
        Piece set{'b', {}, {}};
        const bool negate = at_ < src_.size() && src_[at_] == '~';
        at_ += negate;
        auto next = [&] {
            auto b = static_cast<unsigned char>(src_[at_++]);
            return b == '\'' && at_ < src_.size() ? static_cast<unsigned char>(src_[at_++]) : b;
        };
        std::bitset<256> raw, folded;
        while (at_ < src_.size() && src_[at_] != ']') {
            unsigned char lo = next(), hi = lo;
            // A "-" right before the "]" is a member, not a range: "[a-]" holds "a" and "-". The
            // counter below is wider than a byte, so a range up to 255 ends.
            if (at_ + 1 < src_.size() && src_[at_] == '-' && src_[at_ + 1] != ']') {
                ++at_;
                hi = next();
            }
            for (unsigned b = lo; b <= hi; ++b)
                raw.set(b);
        }
        // For "[A-B]" without regard to case the members fold to "a" and "b", and the set becomes
        // A, B, a and b. With case the fold table changes nothing.
        for (int b = 0; b < 256; ++b) // case-insensitive: every byte that folds like a member
            if (raw[static_cast<std::size_t>(b)])
                folded.set(fold_[b]);
        for (int b = 0; b < 256; ++b)
            set.bytes[static_cast<std::size_t>(b)] = folded[fold_[b]];
        ok_ = ok_ && at_ < src_.size();
        ++at_;
        // Turned round after the folding, so "[~a]" without regard to case leaves out "A" as well
        // as "a".
        if (negate)
            set.bytes.flip();
        return set;
    }

    // Returns each place where a match of the piece starting at `from` can end, and an empty set
    // when there is none. Working with sets follows the choices of a pattern side by side, and two
    // ways to the same place count once.
    std::set<std::size_t> ends(const Piece &p, std::string_view line, std::size_t from) const
    {
        std::set<std::size_t> out;
        switch (p.kind) {
        case 'b':
            if (from < line.size() && p.bytes[static_cast<unsigned char>(line[from])])
                out.insert(from + 1);
            break;
        case 'e':
            out.insert(from);
            break;
        // Each part goes on from every place the parts before it could reach; once no place is
        // left, the set stays empty.
        case 's': {
            out.insert(from);
            for (const Piece &part : p.parts) {
                std::set<std::size_t> next;
                for (std::size_t q : out)
                    for (std::size_t e : ends(part, line, q))
                        next.insert(e);
                out.swap(next);
            }
            break;
        }
        case 'a':
            for (const Piece &part : p.parts)
                for (std::size_t e : ends(part, line, from))
                    out.insert(e);
            break;
        // `from` itself is in the result, as no repeat is a match too. A place is followed just
        // the first time it is reached, so a part that matches nothing, as in "#%", does not loop
        // for ever.
        case '#': {
            std::vector<std::size_t> todo{from};
            while (!todo.empty()) {
                const std::size_t q = todo.back();
                todo.pop_back();
                if (out.insert(q).second)
                    for (std::size_t e : ends(p.parts[0], line, q))
                        todo.push_back(e);
            }
            break;
        }
        // The places from `from` to the line's end that the part cannot reach. For "~(b)" at place
        // 1 of "xb" the part ends at 2, which leaves 1, the empty match.
        case '~': {
            const std::set<std::size_t> matched = ends(p.parts[0], line, from);
            for (std::size_t q = from; q <= line.size(); ++q)
                if (!matched.count(q))
                    out.insert(q);
            break;
        }
        }
        return out;
    }

    std::string_view src_;
    std::size_t at_ = 0;
    bool ok_ = true;
    std::array<unsigned char, 256> fold_{};
    Piece root_;
};

// Random patterns and lines against the plain matcher, in both directions and cases, also with
// an automaton so small that it is rebuilt at almost every byte.
TEST(DosPatternMatch, AgreesWithAPlainMatcher)
{
    std::mt19937 rng(5);
    const std::string atoms[] = {"a", "b", "A", "?", "%", "'#", "[a-b]", "[~a]", "[A-B]", "c"};
    // The function gets itself as an argument because a lambda cannot name itself. Past depth 3 it
    // picks a single atom, so patterns stay finite.
    auto pattern = [&](auto &self, int depth) -> std::string {
        switch (depth > 3 ? 0 : rng() % 7) {
        case 0:
        case 1:
            return atoms[rng() % std::size(atoms)];
        case 2:
            return self(self, depth + 1) + self(self, depth + 1);
        case 3:
            return "#" + self(self, depth + 1);
        case 4:
            return "~" + self(self, depth + 1);
        case 5:
            return "(" + self(self, depth + 1) + "|" + self(self, depth + 1) + ")";
        default:
            return self(self, depth + 1) + self(self, depth + 1) + self(self, depth + 1);
        }
    };
    for (int round = 0; round < 1500; ++round) {
        std::string p = pattern(pattern, 0);
        if (round % 50 == 0)
            p.insert(rng() % (p.size() + 1), 1, "()[|"[rng() % 4]); // now and then malformed
        // At most 23 bytes from five letters: short enough for the slow matcher, and with so few
        // letters matches are frequent.
        std::string line(rng() % 24, 'a');
        for (char &c : line)
            c = "abcAB"[rng() % 5];
        const bool cs = rng() % 2, back = rng() % 2;
        const std::size_t from = rng() % (line.size() + 1);
        std::size_t ws = 0, wl = 0;
        // A malformed pattern gives false here, and the automaton must agree, be it by refusing to
        // compile or by finding nothing.
        const bool want = PlainPattern(p, cs).find(line, from, back, ws, wl);
        for (std::size_t limit : {DosPattern::kDefaultTransitions, std::size_t(40)}) {
            DosPattern d(limit);
            std::size_t s = 0, l = 0;
            const bool got = d.compile(p, cs, CaseTable::ascii().lower) && d.find(line, from, back, s, l);
            const std::string what = p + " in " + line + (back ? " back" : "") + (cs ? " cs" : "") +
                                     " from " + std::to_string(from) + " limit " + std::to_string(limit);
            ASSERT_EQ(got, want) << what;
            if (want) {
                ASSERT_EQ(s, ws) << what;
                ASSERT_EQ(l, wl) << what;
            }
        }
    }
}

// Every start is followed in one pass: patterns that try each start against the whole rest of
// the line would take hours here.
TEST(DosPatternMatch, LongLinesTakeLinearTime)
{
    // 262,144 bytes or a little more, without a "z" and with a space as the last byte.
    std::string line;
    while (line.size() < (1u << 18))
        line += "a long line of words with no letter after y in it ";
    struct Case {
        const char *pattern;
        bool back, found;
        std::size_t start, length;
    };
    // "a#?z" can fail just at the line's end, for each "a" in it. "~(#?a)" excludes stretches that
    // end in "a"; the line ends in a space, so all of it matches. "#(?|?)" can take each byte in
    // two ways, which doubles the paths with every byte for a matcher that tries them one by one;
    // the longest match ends at the last "e".
    const Case cases[] = {
        {"a#?z", false, false, 0, 0},
        {"a#?z", true, false, 0, 0},
        {"~(#?a)", false, true, 0, line.size()},
        {"(a|w)#(?|?)e", false, true, 0, line.rfind('e') + 1},
    };
    for (const Case &c : cases) {
        const auto t0 = std::chrono::steady_clock::now();
        std::size_t s = 0, l = 0;
        EXPECT_EQ(matchPatternInLine(c.pattern, line, false, c.back ? line.size() : 0, c.back, s, l), c.found)
            << c.pattern;
        if (c.found) {
            EXPECT_EQ(s, c.start) << c.pattern;
            EXPECT_EQ(l, c.length) << c.pattern;
        }
        // The bound takes in compiling the pattern and is wide enough for a slow machine, as it is
        // there to tell linear from quadratic time.
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10)) << c.pattern;
    }
}

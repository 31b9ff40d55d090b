// The editor used as a writer uses it: the real program on a virtual X display under a window
// manager, driven only by keys through xdotool, with real files in a private folder.
#include "bench/prose.h"
#include "support/filebytes.h"
#include "support/filereads.h"
#include "support/process.h"
#include "support/programtest.h"
#include "support/sandbox.h"
#include "support/xdisplay.h"
#include "workspace/mgroup.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{

const char *const MainTitle = "^Quillax, ";
const char *const MessageTitle = "^Quillax Message$";
const char *const OpenTitle = "^Open text\\.\\.\\.$";
const char *const SaveTitle = "^Save text\\.\\.\\.$";
const char *const PrefsTitle = "Duvirud Preferences!$";
const char *const WrapTitle = "^Custom Wrapping$";
const char *const ExportTitle = "^Request for exporting$";
const char *const AboutTitle = "^About Quillax$";
const char *const ToolbarPrefsTitle = "^Toolbars prefs$";

std::string quoted(const fs::path &p)
{
    return "\"" + p.string() + "\"";
}

class Editor : public ProgramTest
{
  public:
    void SetUp() override
    {
        box = std::make_unique<Sandbox>("editor");
        docs = box->root() / "docs";
        fs::create_directories(docs);
        addPictures(QX_IMAGES);
        wm = WindowManager::start();
        ASSERT_NE(wm, nullptr) << "openbox did not start";
    }

    std::map<std::string, std::string> env() const
    {
        std::map<std::string, std::string> e = displayEnv();
        e.insert({"QUILLAX_CODESET", "ISO-8859-15"});
        return e;
    }

    // Starts the program and waits for its main window, which gets the keyboard.
    void start(const std::vector<std::string> &args = {})
    {
        program = std::make_unique<Child>(QX_EXE_MOS, args, env());
        mainWindow = visibleWindow(*program, MainTitle);
        ASSERT_FALSE(mainWindow.empty()) << program->finish(5s).err;
        focusMain();
    }

    // The main window may come anew (hiding the file list for a quit opens it again), so it is
    // looked up each time.
    void focusMain()
    {
        mainWindow = visibleWindow(*program, MainTitle);
        if (!mainWindow.empty())
            xdotool({"windowactivate", "--sync", mainWindow});
    }

    static void type(const std::string &text) { xdotool({"type", "--delay", "30", text}); }

    // Waits for a window of the program whose title matches and gives it the keyboard.
    std::string awaitWindow(const std::string &title)
    {
        const std::string w = visibleWindow(*program, title);
        if (!w.empty())
            xdotool({"windowactivate", "--sync", w});
        return w;
    }

    // Answers the next requester with a key; false when none came.
    bool answer(const std::string &key)
    {
        const std::string w = awaitWindow(MessageTitle);
        if (w.empty())
            return false;
        keys({key});
        // An answer that ends the program takes its windows with it.
        const bool gone = waitUntilHidden(*program, w) || !program->running();
        if (!program->running())
            return gone;
        // The next question, if one follows, keeps the keyboard.
        if (runChild(QX_XDOTOOL, {"search", "--onlyvisible", "--name", MessageTitle}, {}).out.empty())
            focusMain();
        return gone && settled();
    }

    // Names files in the file requester that the last key opened, as a user types them.
    bool chooseFiles(const std::string &title, const std::vector<fs::path> &files)
    {
        const std::string w = awaitWindow(title);
        if (w.empty())
            return false;
        std::string line;
        for (const fs::path &f : files)
            line += (line.empty() ? "" : " ") + (files.size() > 1 ? quoted(f) : f.string());
        // A file that is read is closed again once its page holds it: as a writer waits to see
        // the text before typing, the test waits for that.
        Reads reads(title == OpenTitle ? files : std::vector<fs::path>{});
        type(line);
        keys({"Return"});
        const bool gone = waitUntilHidden(*program, w);
        const bool read = reads.waitForAll(20s);
        focusMain();
        return gone && read && settled();
    }

    // Waits until the main window looks the same a few times in a row.
    bool settled() const
    {
        std::string last;
        int same = 0;
        for (int i = 0; i < 200 && same < 3; ++i) {
            const ChildResult r = runChild(QX_IMPORT, {"-window", mainWindow, "-format", "%#", "info:"}, {});
            same = r.out == last ? same + 1 : 0;
            last = r.out;
            std::this_thread::sleep_for(100ms);
        }
        return same >= 3;
    }

    // Waits until the file holds `bytes`; the program writes it in its own time.
    static bool waitForContents(const fs::path &p, const std::string &bytes)
    {
        for (int i = 0; i < 400; ++i) {
            if (readBytes(p) == bytes)
                return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    // Goes to another page through the file list: a click on its empty lower part gives it the
    // keyboard, a key moves its choice, and the chosen page takes the keyboard back.
    void pageFromList(const std::string &key)
    {
        const Geometry g = geometryOf(mainWindow);
        // No --sync: it never returns when the pointer is already there.
        xdotool({"mousemove", std::to_string(g.x + 40), std::to_string(g.y + g.h - 40), "click", "1"});
        keys({key});
    }

    fs::path docs;
    std::string mainWindow;
};

// Three texts as writers keep them: UTF-8 with CR+LF, 8-bit with LF, UTF-16 with CR.
const std::string cafe = "Caf\xc3\xa9 cr\xc3\xa8me\r\nligne deux\r\n";
const std::string naive = "Na\xefve d\xe9j\xe0 vu\nsecond\n";
// A line far enough down the page to stand below the bars.
const std::string midText = std::string(15, '\n') + "mid";
const std::string two16 = std::string("\xff\xfeO\0n\0e\0\r\0T\0w\0o\0\r\0", 18);

TEST_F(Editor, AWritersSessionKeepsEachFileInItsOwnEncodingAndLineEnds)
{
    const fs::path a = docs / "a.txt", b = docs / "b.txt", c = docs / "c.txt";
    writeBytes(a, cafe);
    writeBytes(b, naive);
    writeBytes(c, two16);
    start();

    keys({"ctrl+o"}); // into the start page
    ASSERT_TRUE(chooseFiles(OpenTitle, {a}));
    for (const fs::path &f : {b, c}) { // each into a page of its own
        keys({"ctrl+0"});
        ASSERT_TRUE(chooseFiles(OpenTitle, {f}));
    }

    type("C3"); // the page opened last is in front
    pageFromList("Home");
    type("A1");
    keys({"ctrl+s"});
    EXPECT_TRUE(waitForContents(a, "A1" + cafe)) << readBytes(a);

    pageFromList("Down"); // b.txt
    type("B2");

    // Closing the modified c.txt without saving it.
    pageFromList("End");
    keys({"ctrl+k"});
    ASSERT_TRUE(answer("n"));

    // Quitting asks about b.txt: Cancel keeps everything, Yes saves it and ends.
    keys({"ctrl+q"});
    ASSERT_TRUE(answer("Escape"));
    EXPECT_TRUE(program->running());
    EXPECT_FALSE(visibleWindow(*program, MainTitle).empty()) << "the window stays";
    EXPECT_EQ(readBytes(b), naive) << "Cancel saves nothing";
    // The pages that were there still are: the first is a.txt, the last the unsaved b.txt.
    pageFromList("Home");
    type("Z");
    keys({"ctrl+s"});
    EXPECT_TRUE(waitForContents(a, "A1Z" + cafe)) << readBytes(a); // back where the cursor was
    pageFromList("End");

    keys({"ctrl+q"});
    ASSERT_TRUE(answer("y"));
    const ChildResult r = program->finish(20s);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readBytes(a), "A1Z" + cafe);
    EXPECT_EQ(readBytes(b), "B2" + naive);
    EXPECT_EQ(readBytes(c), two16) << "closed with No: unchanged";
}

TEST_F(Editor, ASecondStartOpensItsFilesInTheRunningOneFirstInTheStartPage)
{
    const fs::path one = docs / "one.txt", two = docs / "two.txt";
    writeBytes(one, "first\n");
    writeBytes(two, "second\n");
    start();

    const ChildResult second = runChild(QX_EXE_MOS, {one.string(), two.string()}, env());
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_TRUE(program->running());

    // Two pages, in the order given: no untitled page is left before them.
    focusMain();
    pageFromList("Home");
    type("1");
    pageFromList("End");
    type("2");
    keys({"ctrl+2"}); // Save All: an untitled page would ask for a name
    EXPECT_TRUE(waitForContents(one, "1first\n")) << readBytes(one);
    EXPECT_TRUE(waitForContents(two, "2second\n")) << readBytes(two);
    keys({"ctrl+q"});
    const ChildResult r = program->finish(20s);
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST_F(Editor, AFirstStartShowsOneEmptyPageReadyForTyping)
{
    start();
    const Geometry g = settledGeometry(mainWindow);
    EXPECT_GE(g.w, MGROUP_DEFAULT_WIDTH) << g;
    EXPECT_GT(g.h, MGROUP_DEFAULT_HEIGHT) << g;

    type("Hello");
    keys({"ctrl+w"});
    const fs::path saved = docs / "hello.txt";
    ASSERT_TRUE(chooseFiles(SaveTitle, {saved}));
    EXPECT_TRUE(waitForContents(saved, "Hello")) << readBytes(saved);
    keys({"ctrl+q"});
    EXPECT_EQ(program->finish(20s).exitCode, 0);
}

// Five pages, three of which hold the word: the search of all pages lists those three, leads to
// a hit in the third, and after the second page is closed its node still leads there.
TEST_F(Editor, TheSearchOfAllPagesLeadsToAHitAndFollowsAClosedPage)
{
    const std::vector<std::pair<std::string, std::string>> texts = {{"p1.txt", "alpha\n"},
                                                                    {"p2.txt", "one lighthouse\n"},
                                                                    {"p3.txt", "nothing\n"},
                                                                    {"p4.txt", "two lighthouse here\n"},
                                                                    {"p5.txt", "lighthouse three\n"}};
    std::vector<std::string> args;
    for (const auto &[name, bytes] : texts) {
        writeBytes(docs / name, bytes);
        args.push_back((docs / name).string());
    }
    start(args);
    ASSERT_TRUE(settled());
    keys({"ctrl+u"}); // Navigation: Find in opened documents
    type("lighthouse");
    keys({"Return"});
    ASSERT_TRUE(settled());
    // The tree has the keys: p2, its hit, p4, its hit, p5, its hit.
    keys({"Down", "Down", "Down", "Down", "Down", "Down", "Return"});
    ASSERT_TRUE(settled());
    // The second page goes, chosen in the file list (the panel takes the window's lower part);
    // its node goes with it.
    const Geometry g = geometryOf(mainWindow);
    for (const char *key : {"Home", "Down"}) { // each choice gives the page the keys
        xdotool({"mousemove", std::to_string(g.x + 40), std::to_string(g.y + 240), "click", "1"});
        keys({key});
    }
    keys({"ctrl+k"});
    ASSERT_TRUE(settled());
    // Back in the tree (a click below its lines): p4, its hit, p5, its hit.
    xdotool({"mousemove", std::to_string(g.x + g.w * 3 / 4), std::to_string(g.y + g.h - 50), "click", "1"});
    keys({"Home", "Down", "Down", "Down", "Return"});
    ASSERT_TRUE(settled());
    // The hit is marked in its page; with the panel closed the keys are the page's again.
    keys({"ctrl+u"});
    type("X");
    keys({"ctrl+s"});
    EXPECT_TRUE(waitForContents(docs / "p5.txt", "X\n")) << readBytes(docs / "p5.txt");
    for (const char *unchanged : {"p2.txt", "p4.txt"})
        EXPECT_EQ(readBytes(docs / unchanged), texts[unchanged[1] - '1'].second) << unchanged;
    keys({"ctrl+q"});
    EXPECT_EQ(program->finish(20s).exitCode, 0);
}

} // namespace

// The shortcuts of the keyboard table, in one run of the program. Each case leaves the page as
// the next one expects it.
class Shortcuts : public Editor
{
  public:
    fs::path text, other, inserted;

    void SetUp() override
    {
        Editor::SetUp();
        text = docs / "text.txt";
        other = docs / "other.txt";
        inserted = docs / "inserted.txt";
        writeBytes(text, "one two\n");
        writeBytes(other, "other\n");
        writeBytes(inserted, "in ");
    }

    // Saves the page and waits for the file to hold `bytes`.
    void savedAs(const fs::path &p, const std::string &bytes)
    {
        keys({"ctrl+s"});
        EXPECT_TRUE(waitForContents(p, bytes)) << readBytes(p);
    }
    void textIs(const std::string &bytes) { savedAs(text, bytes); }
    // The whole page becomes these lines.
    void replaceText(const std::vector<std::string> &lines)
    {
        keys({"ctrl+Home", "ctrl+shift+End", "Delete"});
        for (const std::string &line : lines) {
            type(line);
            keys({"Return"});
        }
    }
    void markFirstLine() { keys({"ctrl+Home", "shift+End"}); }

    void opensFileRequester(const char *title)
    {
        const std::string w = awaitWindow(title);
        ASSERT_FALSE(w.empty()) << title;
        keys({"Escape"});
        EXPECT_TRUE(waitUntilHidden(*program, w));
        focusMain();
    }
    // Whether the lower right part of the page shows any ink: the text, or the cursor.
    bool inkRightOfMiddle() const
    {
        const Geometry g = geometryOf(mainWindow);
        const int x = g.x + g.w * 45 / 100, y = g.y + g.h * 45 / 100;
        const std::string crop = std::to_string(g.x + g.w - 40 - x) + "x" +
                                 std::to_string(g.y + g.h - 40 - y) + "+" + std::to_string(x) + "+" +
                                 std::to_string(y);
        const ChildResult r = runChild(
            QX_IMPORT,
            {"-window", "root", "-crop", crop, "-colorspace", "Gray", "-format", "%[fx:minima]", "info:"},
            {});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return std::atof(r.out.c_str()) < 0.5;
    }
    bool waitForInk(bool wanted) const
    {
        for (int i = 0; i < 100; ++i) {
            if (inkRightOfMiddle() == wanted)
                return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }
    std::string toolTypes() const { return readBytes(box->root() / "progdir" / "Quillax_MOS.info"); }
};

TEST_F(Shortcuts, EveryShortcutOfTheKeyboardTableDoesItsCommand)
{
    start({text.string()});
    using S = Shortcuts;
    const std::vector<std::pair<const char *, std::function<void(S &)>>> cases = {
        // Edit
        {"ctrl+x",
         [](S &t) {
             t.markFirstLine();
             keys({"ctrl+x"});
             t.textIs("\n");
         }},
        {"ctrl+v",
         [](S &t) {
             keys({"ctrl+v"});
             t.textIs("one two\n");
         }},
        {"ctrl+c",
         [](S &t) {
             t.markFirstLine();
             keys({"ctrl+c", "End", "ctrl+v"});
             t.textIs("one twoone two\n");
         }},
        {"ctrl+z",
         [](S &t) {
             keys({"ctrl+z"});
             t.textIs("one two\n");
         }},
        {"ctrl+y",
         [](S &t) {
             keys({"ctrl+y"});
             t.textIs("one twoone two\n");
         }},
        {"ctrl+d",
         [](S &t) {
             keys({"ctrl+Home", "ctrl+d"});
             t.textIs("ne twoone two\n");
         }},
        {"ctrl+3",
         [](S &t) {
             keys({"ctrl+Home", "shift+Right", "shift+Right", "ctrl+3"});
             t.textIs(" twoone two\n");
         }},
        {"ctrl+a",
         [](S &t) {
             keys({"ctrl+a"});
             t.type("all");
             t.textIs("all");
         }},
        // Modify
        {"ctrl+6",
         [](S &t) {
             t.markFirstLine();
             keys({"ctrl+6"});
             t.textIs("ALL");
         }},
        {"ctrl+8",
         [](S &t) {
             t.markFirstLine();
             keys({"ctrl+8"});
             t.textIs("all");
         }},
        {"ctrl+7",
         [](S &t) {
             keys({"ctrl+a"});
             std::string words;
             for (int i = 0; i < 20; ++i)
                 words += "word ";
             t.type(words); // 100 characters
             keys({"ctrl+a", "ctrl+7"});
             std::string wrapped = words;
             wrapped[75 - 1] = '\n';
             t.textIs(wrapped.substr(0, wrapped.size()));
         }},
        {"ctrl+5",
         [](S &t) {
             keys({"ctrl+a", "ctrl+5"});
             std::string words;
             for (int i = 0; i < 20; ++i)
                 words += "word ";
             t.textIs(words);
         }},
        // Justifying changes how the paragraphs are shown, not the text: a centred line far
        // down the page has ink right of the middle, a left one has none.
        {"ctrl+b",
         [](S &t) {
             keys({"ctrl+a"});
             keys(std::vector<std::string>(15, "Return"));
             t.type("mid");
             t.textIs(midText);
             EXPECT_FALSE(t.inkRightOfMiddle());
             keys({"ctrl+a", "ctrl+b", "ctrl+End"});
             EXPECT_TRUE(t.waitForInk(true));
         }},
        {"ctrl+less",
         [](S &t) {
             keys({"ctrl+a", "ctrl+less", "ctrl+End"});
             EXPECT_TRUE(t.waitForInk(false));
         }},
        // A chosen column of 40 wraps the marked text at column 39 (no line is longer than 39
        // characters), as Column 79 does at 78; the page comes back to its
        // text afterwards for the cases that follow.
        {"ctrl+9",
         [](S &t) {
             keys({"ctrl+a"});
             std::string words;
             for (int i = 0; i < 20; ++i)
                 words += "word ";
             t.type(words);
             keys({"ctrl+a", "ctrl+9"});
             const std::string w = t.awaitWindow(WrapTitle);
             ASSERT_FALSE(w.empty()) << "the wrap-column window";
             t.type("40");
             keys({"Return"});
             EXPECT_TRUE(waitUntilHidden(*t.program, w));
             t.focusMain();
             std::string wrapped = words;
             wrapped[40 - 1] = '\n';
             wrapped[80 - 1] = '\n';
             t.textIs(wrapped);
             keys({"ctrl+a"});
             keys(std::vector<std::string>(15, "Return"));
             t.type("mid");
             t.textIs(midText);
         }},
        // Project
        {"ctrl+t",
         [](S &t) {
             keys({"ctrl+Home", "ctrl+t"});
             ASSERT_TRUE(t.chooseFiles(OpenTitle, {t.inserted}));
             t.textIs("in " + midText);
         }},
        {"ctrl+o",
         [](S &t) {
             keys({"ctrl+o"});
             t.opensFileRequester(OpenTitle);
         }},
        {"ctrl+0",
         [](S &t) {
             keys({"ctrl+0"});
             ASSERT_TRUE(t.chooseFiles(OpenTitle, {t.other}));
             t.type("+");
             t.savedAs(t.other, "+other\n");
         }},
        {"ctrl+n",
         [](S &t) {
             keys({"ctrl+n"});
             t.type("new");
             keys({"ctrl+s"}); // an untitled page asks for a name
             ASSERT_TRUE(t.chooseFiles(SaveTitle, {t.docs / "new.txt"}));
             EXPECT_TRUE(t.waitForContents(t.docs / "new.txt", "new"));
         }},
        {"ctrl+w",
         [](S &t) {
             keys({"ctrl+w"});
             ASSERT_TRUE(t.chooseFiles(SaveTitle, {t.docs / "copy.txt"}));
             EXPECT_TRUE(t.waitForContents(t.docs / "copy.txt", "new"));
         }},
        {"ctrl+2",
         [](S &t) {
             t.type("2");
             t.pageFromList("Home");
             t.type("2");
             keys({"ctrl+2"});
             EXPECT_TRUE(t.waitForContents(t.text, "in 2" + midText))
                 << readBytes(t.text); // where the insert left the cursor
             EXPECT_TRUE(t.waitForContents(t.docs / "copy.txt", "new2"));
         }},
        // The export window comes; Cancel (its key c) exports nothing.
        {"ctrl+g",
         [](S &t) {
             keys({"ctrl+g"});
             const std::string w = t.awaitWindow(ExportTitle);
             ASSERT_FALSE(w.empty()) << "the export window";
             keys({"c"});
             EXPECT_TRUE(waitUntilHidden(*t.program, w));
             t.focusMain();
         }},
        {"ctrl+p",
         [](S &t) {
             // The test's machine has no printer for it: the job says so.
             keys({"ctrl+p"});
             const std::string w = t.awaitWindow("^Quillax Error$");
             ASSERT_FALSE(w.empty()) << "the print job did not answer";
             keys({"Return"});
             EXPECT_TRUE(waitUntilHidden(*t.program, w));
             t.focusMain();
         }},
        {"ctrl+1",
         [](S &t) {
             keys({"ctrl+1"});
             const std::string w = t.awaitWindow("^Custom Print$");
             ASSERT_FALSE(w.empty()) << "the print options did not open";
             keys({"c"}); // Cancel
             EXPECT_TRUE(waitUntilHidden(*t.program, w));
             t.focusMain();
         }},
        {"ctrl+question",
         [](S &t) {
             keys({"ctrl+question"});
             const std::string w = t.awaitWindow(AboutTitle);
             ASSERT_FALSE(w.empty()) << "the About window";
             keys({"o"}); // Ok
             EXPECT_TRUE(waitUntilHidden(*t.program, w));
             t.focusMain();
         }},
        // Navigation
        {"ctrl+f ctrl+period ctrl+shift+period",
         [](S &t) {
             t.replaceText({"cat one cat two cat"});
             // Typing finds from the top; Next and Previous go on from there; closed again,
             // the keys go back to the page, where the third cat is marked.
             keys({"ctrl+f"});
             t.type("cat");
             keys({"ctrl+period", "ctrl+period", "ctrl+shift+period", "ctrl+f"});
             t.type("X");
             t.textIs("cat one X two cat\n");
         }},
        {"ctrl+h",
         [](S &t) {
             t.replaceText({"one two one"});
             keys({"ctrl+Home", "shift+Right", "shift+Right", "shift+Right", "ctrl+h"});
             t.type("1");
             t.textIs("one two 1\n");
         }},
        {"ctrl+u",
         [](S &t) {
             t.replaceText({"one two three"});
             // The search panel takes the keys while it is shown and gives them back to the page.
             keys({"ctrl+u"});
             t.type("two");
             keys({"ctrl+u"});
             t.type("X");
             t.textIs("one two three\nX");
         }},
        {"ctrl+r ctrl+comma ctrl+shift+r",
         [](S &t) {
             t.replaceText({"a cat b cat c cat"});
             // The marked word becomes the text to find; Return in the replacement replaces
             // one, Replace Next the next, Replace All the rest.
             keys({"ctrl+Home", "Right", "Right", "shift+Right", "shift+Right", "shift+Right", "ctrl+r"});
             t.type("dog");
             keys({"Return"});
             keys({"ctrl+comma"});
             t.textIs("a dog b dog c cat\n");
             keys({"ctrl+shift+r", "ctrl+f"});
             t.textIs("a dog b dog c dog\n");
         }},
        {"ctrl+j",
         [](S &t) {
             t.replaceText({"a", "b", "c"});
             // The panel takes the keys: a letter is refused, Return goes to the second line;
             // closed again, the keys go back to the page.
             keys({"ctrl+j"});
             t.type("x2");
             keys({"Return", "ctrl+j"});
             t.type("X");
             t.textIs("a\nXb\nc\n");
         }},
        // Settings
        {"ctrl+e",
         [](S &t) {
             keys({"ctrl+e"});
             const std::string w = t.awaitWindow(PrefsTitle);
             ASSERT_FALSE(w.empty()) << "the preferences window";
             keys({"ctrl+q"}); // its Quit is Cancel
             EXPECT_TRUE(waitUntilHidden(*t.program, w));
             t.focusMain();
         }},
        {"ctrl+shift+t",
         [](S &t) {
             keys({"ctrl+shift+t"});
             const std::string w = t.awaitWindow(ToolbarPrefsTitle);
             ASSERT_FALSE(w.empty()) << "the tool-bar settings window";
             keys({"Escape"}); // as Cancel
             EXPECT_TRUE(waitUntilHidden(*t.program, w));
             t.focusMain();
         }},
        {"ctrl+m",
         [](S &t) {
             keys({"ctrl+m"});
             const std::string w = t.awaitWindow("^MUI");
             ASSERT_FALSE(w.empty()) << "the settings window";
             keys({"Escape"});
             waitUntilHidden(*t.program, w);
             t.focusMain();
         }},
        {"ctrl+asterisk ctrl+plus ctrl+minus ctrl+slash",
         [](S &t) {
             keys({"ctrl+asterisk", "ctrl+plus", "ctrl+minus", "ctrl+slash"});
             for (const char *hidden : {"HTBAR", "HINFOBAR", "HLIST"}) {
                 for (int i = 0; i < 400 && t.toolTypes().find(hidden) == std::string::npos; ++i)
                     std::this_thread::sleep_for(50ms);
                 EXPECT_NE(t.toolTypes().find(std::string(hidden) + "\n"), std::string::npos)
                     << t.toolTypes();
             }
         }},
        {"ctrl+i",
         [](S &t) {
             keys({"ctrl+i"});
             EXPECT_TRUE(waitUntilHidden(*t.program, t.mainWindow)) << "iconified";
             const std::string icon = visibleWindow(*t.program, "^Quillax$");
             ASSERT_FALSE(icon.empty()) << "the program's icon";
             const Geometry at = settledGeometry(icon);
             xdotool(
                 {"mousemove", "--sync", std::to_string(at.x + at.w / 2), std::to_string(at.y + at.h / 2)});
             xdotool({"click", "--repeat", "2", "--delay", "80", "1"});
             t.mainWindow = t.awaitWindow(MainTitle);
             ASSERT_FALSE(t.mainWindow.empty()) << "back from the icon";
         }},
    };
    for (const auto &[key, run] : cases) {
        SCOPED_TRACE(key);
        run(*this);
        if (HasFatalFailure())
            return;
    }
    keys({"ctrl+q"});
    while (answer("n")) {
    }
    const ChildResult r = program->finish(20s);
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

// The closing shortcuts, each answered as its question comes.
TEST_F(Shortcuts, TheClosingShortcutsAskAboutChangedPages)
{
    start({text.string(), other.string()});
    // Close the other registers, from the last page: the first one is asked about.
    type("4");
    pageFromList("Home");
    type("4");
    pageFromList("End");
    keys({"ctrl+4"});
    ASSERT_TRUE(answer("y"));
    EXPECT_TRUE(waitForContents(text, "4one two\n")) << readBytes(text);

    // Close the current register: Yes saves it first.
    keys({"ctrl+k"});
    ASSERT_TRUE(answer("y"));
    EXPECT_TRUE(waitForContents(other, "4other\n")) << readBytes(other);

    // Close all registers (with two pages; one page has nothing else to close): each changed
    // page is asked about, and one empty page is left.
    type("x");
    keys({"ctrl+n"});
    ASSERT_TRUE(settled()) << "the new page is there";
    type("y");
    keys({"ctrl+l"});
    ASSERT_TRUE(answer("n"));
    ASSERT_TRUE(answer("n"));
    type("fresh");
    keys({"ctrl+s"});
    ASSERT_TRUE(chooseFiles(SaveTitle, {docs / "fresh.txt"}));
    EXPECT_TRUE(waitForContents(docs / "fresh.txt", "fresh"));

    keys({"ctrl+q"});
    const ChildResult r = program->finish(20s);
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

// Open all recently used files: after everything is closed, the files used last come back, the
// most recent in the empty page and the others each in a page of its own.
TEST_F(Shortcuts, OpenAllBringsBackTheFilesUsedLately)
{
    start({text.string(), other.string()}); // `other` is opened last: the most recent
    keys({"ctrl+l"});                       // nothing changed: no question
    ASSERT_TRUE(settled());
    keys({"ctrl+equal"});
    ASSERT_TRUE(settled());
    pageFromList("Home");
    type("a");
    pageFromList("End");
    type("b");
    keys({"ctrl+2"});
    EXPECT_TRUE(waitForContents(other, "aother\n")) << readBytes(other);
    EXPECT_TRUE(waitForContents(text, "bone two\n")) << readBytes(text);
    keys({"ctrl+q"});
    const ChildResult r = program->finish(20s);
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

// ---- the tool bar, found on screen by its pictures ----

// Where a picture of the strips stands in the main window, and how closely it matches.
struct Found {
    int x = -1, y = -1; // its top left corner on screen
    double error = 1;   // 0 for a perfect match
    bool seen() const { return error < 0.07; }
};

class ToolBar : public Shortcuts
{
  public:
    static constexpr int Cell = 24;    // the pictures' size in the strips
    static constexpr int BarRows = 64; // the top of the window, where the tool bar is

    // The picture of a button in one of the three strips, over a button's face.
    std::string picture(int id, const char *strip, const char *background = "#efefef")
    {
        const fs::path out = box->root() / (std::string(strip) + "-" + std::to_string(id) + "-" +
                                            std::string(background).substr(1) + ".png");
        if (!fs::exists(out)) {
            const ChildResult r = runChild(
                QX_CONVERT,
                {std::string(QX_IMAGES) + "/" + strip + ".png", "-crop",
                 std::to_string(Cell) + "x" + std::to_string(Cell) + "+" + std::to_string(id * Cell) + "+0",
                 "+repage", "-background", background, "-flatten", out.string()},
                {});
            EXPECT_EQ(r.exitCode, 0) << r.err;
        }
        return out.string();
    }
    // A part of the screen, as a file.
    fs::path grab(int x, int y, int w, int h)
    {
        const fs::path shot = box->root() / "shot.png";
        const std::string crop =
            std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" + std::to_string(y);
        const ChildResult r =
            runChild(QX_IMPORT, {"-window", "root", "-crop", crop, "+repage", shot.string()}, {});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return shot;
    }
    // compare's answer: "2191.23 (0.0334)", with " @ x,y" for a search.
    static Found parse(const std::string &answer)
    {
        Found f;
        std::istringstream in(answer);
        std::string absolute, at;
        char c = 0;
        if (!(in >> absolute >> c >> f.error))
            f.error = 1;
        if (in >> c >> at >> f.x >> c >> f.y)
            return f;
        f.x = f.y = -1;
        return f;
    }
    // Where the button's picture (normal or ghosted) stands in the tool bar now.
    Found find(int id, const char *strip = "strip")
    {
        const Geometry g = geometryOf(mainWindow);
        return findIn({g.x, g.y, g.w, BarRows}, id, strip);
    }
    // Where the button's picture stands in a part of the screen, over a background.
    Found findIn(const Geometry &g, int id, const char *strip = "strip", const char *background = "#efefef")
    {
        const fs::path shot = grab(g.x, g.y, g.w, g.h);
        Found f = parse(runChild(QX_COMPARE,
                                 {"-metric", "RMSE", "-subimage-search", shot.string(),
                                  picture(id, strip, background), "null:"},
                                 {})
                            .err);
        f.x += g.x;
        f.y += g.y;
        return f;
    }
    // Which of the three pictures the button at a known place shows now: "strip" (enabled),
    // "strip_g" (ghosted) or "strip_s" (selected).
    std::string looks(int id, const Found &at, const char *background = "#efefef")
    {
        const fs::path cell = grab(at.x, at.y, Cell, Cell);
        std::string best;
        double least = 2;
        for (const char *strip : {"strip", "strip_g", "strip_s"}) {
            const double e =
                parse(runChild(QX_COMPARE,
                               {"-metric", "RMSE", cell.string(), picture(id, strip, background), "null:"},
                               {})
                          .err)
                    .error;
            if (e < least)
                least = e, best = strip;
        }
        return best;
    }
    // Waits until the button shows that picture.
    bool shows(int id, const Found &at, const std::string &strip, const char *background = "#efefef")
    {
        for (int i = 0; i < 50; ++i) {
            if (looks(id, at, background) == strip)
                return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }
    void clickAt(const Found &f)
    {
        ASSERT_TRUE(f.seen());
        xdotool({"mousemove", std::to_string(f.x + Cell / 2), std::to_string(f.y + Cell / 2), "click", "1"});
    }
};

TEST_F(ToolBar, TheDefaultBarGivesItsCommandsAndFollowsTheMarkedText)
{
    start({text.string()});
    ASSERT_TRUE(settled());
    // The default bar with its pictures: New, Open, Save | Cut, Copy, Paste | Select All |
    // Undo, Redo | Find, GoToLine; what needs a change or marked text is ghosted.
    std::map<int, Found> at;
    for (int id : {4, 5, 28, 34, 41})
        EXPECT_TRUE((at[id] = find(id)).seen()) << "button " << id;
    for (int id : {9, 21, 22, 23, 25, 26})
        EXPECT_TRUE((at[id] = find(id, "strip_g")).seen()) << "ghosted button " << id;
    ASSERT_TRUE(at[21].seen() && at[22].seen());
    EXPECT_LT(at[4].x, at[5].x);
    EXPECT_LT(at[34].x, at[41].x);

    // Marked text enables Cut and Copy; unmarked they are ghosted again.
    markFirstLine();
    EXPECT_TRUE(shows(21, at[21], "strip"));
    EXPECT_TRUE(shows(22, at[22], "strip"));
    keys({"Right"});
    EXPECT_TRUE(shows(21, at[21], "strip_g"));
    EXPECT_TRUE(shows(22, at[22], "strip_g"));

    // New twice: two new pages, each taking what is typed into it.
    const fs::path first = docs / "first.txt", second = docs / "second.txt";
    for (const auto &[name, typed] : {std::pair{first, "first"}, std::pair{second, "second"}}) {
        clickAt(at[4]);
        ASSERT_TRUE(settled());
        type(typed);
        keys({"ctrl+w"});
        ASSERT_TRUE(chooseFiles(SaveTitle, {name}));
        EXPECT_TRUE(waitForContents(name, typed)) << readBytes(name);
    }
    EXPECT_EQ(readBytes(text), "one two\n");
    EXPECT_TRUE(shows(9, at[9], "strip_g")) << "the saved page needs no Save";

    // Find opens the find bar and stays pressed while it is open; typing finds, and closed
    // again the page takes the keys with the text found marked.
    clickAt(at[34]);
    EXPECT_TRUE(shows(34, at[34], "strip_s")) << "Find is pressed while its bar is open";
    type("cond");
    clickAt(at[34]);
    EXPECT_TRUE(shows(34, at[34], "strip"));
    type("X");
    keys({"ctrl+s"});
    EXPECT_TRUE(waitForContents(second, "seX")) << readBytes(second);
    keys({"ctrl+q"});
    const ChildResult r = program->finish(20s);
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST_F(ToolBar, ANarrowWindowScrollsTheBarAndAWideOneShowsItWhole)
{
    start({text.string()});
    ASSERT_TRUE(settled());
    const Found goToLine = find(41);
    ASSERT_TRUE(goToLine.seen());
    xdotool({"windowsize", "--sync", mainWindow, "320", "400"});
    ASSERT_TRUE(settled());
    EXPECT_FALSE(find(41).seen()) << "GoToLine is beyond the window's edge";
    // The right arrow at the bar's right end, held until the bar's end comes into view.
    const Geometry g = geometryOf(mainWindow);
    const Found add = find(4);
    ASSERT_TRUE(add.seen());
    xdotool({"mousemove", std::to_string(g.x + g.w - 6), std::to_string(add.y + Cell / 2), "mousedown", "1"});
    bool reached = false;
    for (int i = 0; i < 40 && !reached; ++i)
        reached = find(41).seen();
    xdotool({"mouseup", "1"});
    EXPECT_TRUE(reached) << "holding the arrow scrolls to the end";
    EXPECT_FALSE(find(4).seen()) << "New went out at the left";
    xdotool({"windowsize", "--sync", mainWindow, "1000", "500"});
    ASSERT_TRUE(settled());
    EXPECT_TRUE(find(4).seen());
    EXPECT_TRUE(find(41).seen());
    keys({"ctrl+q"});
    EXPECT_EQ(program->finish(20s).exitCode, 0);
}

// A damaged tool-bar file gives the default bar.
TEST_F(ToolBar, ADamagedToolBarFileGivesTheDefaultBar)
{
    writeBytes(box->root() / "progdir" / "quillaxTB.prefs",
               "FORM\0\0\0\x10PREFPRHD\0\0\0\x06\x01\0\0\0\0\0junk");
    start({text.string()});
    ASSERT_TRUE(settled());
    EXPECT_TRUE(find(4).seen());
    EXPECT_TRUE(find(41).seen());
    keys({"ctrl+q"});
    EXPECT_EQ(program->finish(20s).exitCode, 0);
}

// ---- the search panel's buttons, found on screen by their pictures ----

class SearchPanelOnScreen : public ToolBar
{
  public:
    // A picture of the panel's bar (a file of its own) over a button's face.
    std::string panelPicture(const std::string &name)
    {
        const fs::path out = box->root() / (name + "-face.png");
        if (!fs::exists(out)) {
            const ChildResult r = runChild(QX_CONVERT,
                                           {std::string(QX_IMAGES) + "/" + name + ".png", "-background",
                                            "#efefef", "-flatten", out.string()},
                                           {});
            EXPECT_EQ(r.exitCode, 0) << r.err;
        }
        return out.string();
    }
    // The window's lower half, where the panel is, as one picture; or its columns from x to
    // x + w (the panel's bar moves up when its results come).
    struct Shot {
        fs::path file;
        int x = 0, y = 0; // its top left corner on screen
    };
    Shot panelShot(int x = -1, int w = 0)
    {
        const Geometry g = geometryOf(mainWindow);
        if (x < 0)
            x = g.x, w = g.w;
        return {grab(x, g.y + g.h / 2, w, g.h - g.h / 2), x, g.y + g.h / 2};
    }
    // Where the picture stands in the shot, on screen.
    Found findInShot(const Shot &shot, const std::string &name)
    {
        Found f = parse(
            runChild(QX_COMPARE,
                     {"-metric", "RMSE", "-subimage-search", shot.file.string(), panelPicture(name), "null:"},
                     {})
                .err);
        f.x += shot.x;
        f.y += shot.y;
        return f;
    }
    Found inPanel(const std::string &name) { return findInShot(panelShot(), name); }
    // Whether the button at a place in the shot shows that picture (and not its other ones).
    bool showsPicture(const Shot &shot, const Found &at, const std::string &name)
    {
        const fs::path cell = box->root() / "cell.png";
        const ChildResult cut =
            runChild(QX_CONVERT,
                     {shot.file.string(), "-crop",
                      std::to_string(Cell) + "x" + std::to_string(Cell) + "+" +
                          std::to_string(at.x - shot.x) + "+" + std::to_string(at.y - shot.y),
                      "+repage", cell.string()},
                     {});
        EXPECT_EQ(cut.exitCode, 0) << cut.err;
        const auto error = [&](const std::string &n) {
            return parse(
                       runChild(QX_COMPARE, {"-metric", "RMSE", cell.string(), panelPicture(n), "null:"}, {})
                           .err)
                .error;
        };
        const std::string base =
            name.ends_with("_g") || name.ends_with("_s") ? name.substr(0, name.size() - 2) : name;
        const double e = error(name);
        for (const std::string &other : {base, base + "_g", base + "_s"})
            if (other != name && error(other) <= e)
                return false;
        return true;
    }
    // Waits, bounded in time, until Find and Stop show those pictures; they are found again, in
    // their columns. Both are judged in one shot: the bar moves when the results come, and two
    // shots taken apart on a loaded machine may hold it at two places.
    bool waitForLooks(Found &find, const std::string &findLook, Found &stop, const std::string &stopLook)
    {
        const int x = find.x - 4, w = stop.x + Cell + 4 - x;
        const auto end = std::chrono::steady_clock::now() + testTime(60s);
        do {
            const Shot shot = panelShot(x, w);
            const Found f = findInShot(shot, findLook), s = findInShot(shot, stopLook);
            if (f.seen() && s.seen() && showsPicture(shot, f, findLook) && showsPicture(shot, s, stopLook)) {
                find = f, stop = s;
                return true;
            }
            std::this_thread::sleep_for(20ms);
        } while (std::chrono::steady_clock::now() < end);
        return false;
    }
};

// A long search of a common letter in pages of 8 MB of prose, stopped while it runs: it ends
// well before the last page's end, and the next search lists the pages that hold its word.
TEST_F(SearchPanelOnScreen, StopDuringALongSearchEndsItAndTheNextSearchWorks)
{
    // One 8 MB page is searched in well under a second: a dozen make a search long enough to
    // stop. The last page ends with a line found nowhere else, where a search that went on to
    // the end would lead.
    constexpr int Bigs = 12;
    const std::string prose = bench::prose(bench::Language::English, 8'000'000, 3);
    const std::string last = prose + "Signed, the keeper 7731 at its close\n";
    std::vector<fs::path> bigs;
    std::vector<std::string> args;
    for (int i = 0; i < Bigs; ++i) {
        bigs.push_back(docs / ("big" + std::to_string(10 + i) + ".txt"));
        writeBytes(bigs.back(), i + 1 < Bigs ? prose : last);
        args.push_back(bigs.back().string());
    }
    const std::vector<std::pair<std::string, std::string>> texts = {{"p1.txt", "one lighthouse\n"},
                                                                    {"p2.txt", "nothing\n"},
                                                                    {"p3.txt", "two lighthouse\n"},
                                                                    {"p4.txt", "lighthouse three\n"}};
    for (const auto &[name, bytes] : texts) {
        writeBytes(docs / name, bytes);
        args.push_back((docs / name).string());
    }
    start(args);
    ASSERT_TRUE(settled());
    keys({"ctrl+u"});
    type("e");
    // The panel's string keeps blinking: its buttons are waited for instead.
    Found find, stop;
    for (int i = 0; i < 50 && !(find.seen() && stop.seen()); ++i)
        find = inPanel("page_next"), stop = inPanel("stop_g");
    ASSERT_TRUE(find.seen()) << find.error;
    ASSERT_TRUE(stop.seen()) << stop.error;
    keys({"Return"});
    ASSERT_TRUE(waitForLooks(find, "page_next_g", stop, "stop")) << "the search runs";
    clickAt(stop);
    ASSERT_TRUE(waitForLooks(find, "page_next", stop, "stop_g")) << "Stop ended the search";
    ASSERT_TRUE(settled()) << "nothing more comes into the tree";

    // The tree holds only the hits found before the stop and still leads to them: its last hit
    // is marked in a big page, far from the last page's end.
    const Geometry g = geometryOf(mainWindow);
    const auto toTree = [&] { // a click below its lines gives it the keys
        xdotool(
            {"mousemove", std::to_string(g.x + g.w * 3 / 4), std::to_string(g.y + g.h - 30), "click", "1"});
    };
    toTree();
    keys({"End", "Return"});
    ASSERT_TRUE(settled());
    keys({"ctrl+u"}); // the panel goes, the page takes the keys with the hit marked
    type("X");
    keys({"ctrl+s"});
    int savedPage = -1;
    std::string saved;
    // Saving 8 MB on a loaded machine takes its time.
    for (const auto end = std::chrono::steady_clock::now() + testTime(60s);
         savedPage < 0 && std::chrono::steady_clock::now() < end;) {
        for (int b = 0; b < Bigs && savedPage < 0; ++b)
            if ((saved = readBytes(bigs[static_cast<std::size_t>(b)])) != (b + 1 < Bigs ? prose : last))
                savedPage = b;
        if (savedPage < 0)
            std::this_thread::sleep_for(50ms);
    }
    ASSERT_GE(savedPage, 0) << "a big page was saved";
    const std::string &was = savedPage + 1 < Bigs ? prose : last;
    const size_t changedAt =
        std::mismatch(saved.begin(), saved.end(), was.begin(), was.end()).first - saved.begin();
    EXPECT_TRUE(savedPage + 1 < Bigs || changedAt < was.size() / 2)
        << "the search went on after Stop: page " << savedPage << " at " << changedAt;

    // The next search lists the three pages that hold its word, and its last hit leads there.
    keys({"ctrl+u"});
    keys({"ctrl+a"});
    type("lighthouse");
    keys({"Return"});
    ASSERT_TRUE(waitForLooks(find, "page_next", stop, "stop_g"));
    ASSERT_TRUE(settled());
    toTree(); // p1, its hit, p3, its hit, p4, its hit
    keys({"Home", "Down", "Down", "Down", "Down", "Down", "Return"});
    ASSERT_TRUE(settled());
    keys({"ctrl+u"});
    type("Y");
    keys({"ctrl+s"});
    EXPECT_TRUE(waitForContents(docs / "p4.txt", "Y\n")) << readBytes(docs / "p4.txt");
    keys({"ctrl+q"});
    EXPECT_EQ(program->finish(20s).exitCode, 0);
}

// ---- the tool-bar settings window ----

class ToolbarPrefs : public ToolBar
{
  public:
    static constexpr const char *Shine = "#ffffff"; // the palette's and the edited bar's background
    std::string window;

    void openToolbarPrefs()
    {
        focusMain();
        keys({"ctrl+shift+t"});
        window = awaitWindow(ToolbarPrefsTitle);
        ASSERT_FALSE(window.empty()) << "the tool-bar settings window";
        // Below the main window, where both are seen whole.
        xdotool({"windowsize", "--sync", mainWindow, "900", "300"});
        xdotool({"windowmove", "--sync", mainWindow, "0", "0"});
        xdotool({"windowmove", "--sync", window, "0", "360"});
        ASSERT_TRUE(settled());
    }
    // A button of the edited bar, waited for: the bar is made anew for the window.
    Found onBar(int id, bool wait = true)
    {
        Found f;
        for (int i = 0; i < (wait ? 20 : 1) && !f.seen(); ++i) {
            const Geometry g = geometryOf(mainWindow);
            f = findIn({g.x, g.y, g.w, BarRows}, id, "strip", Shine);
        }
        return f;
    }
    // A button in the palette, looked for in the sixth of the window its column stands in
    // (eight buttons a column, the sixth holding the rest): a search of the whole window is slow.
    Found inPalette(int id, const char *strip = "strip")
    {
        const Geometry g = geometryOf(window);
        const int column = std::min(id / 8, 5);
        const int left = std::max(0, g.w * column / 6 - Cell);
        const int right = std::min(g.w, g.w * (column + 1) / 6 + Cell);
        return findIn({g.x + left, g.y, right - left, g.h}, id, strip, Shine);
    }
    // A drag with the left button held, as a hand makes one: a few steps, so that the drag
    // starts before the pointer reaches its goal.
    static void drag(int fromX, int fromY, int toX, int toY)
    {
        auto at = [](int x, int y) {
            return std::vector<std::string>{"mousemove", std::to_string(x), std::to_string(y)};
        };
        std::vector<std::string> args = at(fromX, fromY);
        args.insert(args.end(), {"mousedown", "1"});
        for (int step = 1; step <= 6; ++step) {
            auto m = at(fromX + (toX - fromX) * step / 6, fromY + (toY - fromY) * step / 6);
            args.insert(args.end(), m.begin(), m.end());
            args.insert(args.end(), {"sleep", "0.1"});
        }
        auto last = at(toX + 1, toY);
        args.insert(args.end(), last.begin(), last.end());
        args.insert(args.end(), {"sleep", "0.1", "mouseup", "1"});
        xdotool(args);
    }
    // The layout the tool-bar file holds (this build writes its LONGs big-endian).
    std::vector<LONG> savedLayout() const
    {
        const std::string bytes = readBytes(box->root() / "progdir" / "quillaxTB.prefs");
        std::vector<LONG> ids;
        constexpr std::size_t first = 34; // FORM, PRHD, then TBID's data
        for (std::size_t at = first; at + 4 <= bytes.size() && ids.size() < 98; at += 4) {
            const auto b = [&](std::size_t i) {
                return static_cast<ULONG>(static_cast<unsigned char>(bytes[at + i]));
            };
            const auto v = static_cast<LONG>(b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3));
            if (v == -300)
                break;
            ids.push_back(v);
        }
        return ids;
    }
};

// Print dragged from the palette onto the right half of Cut goes after Cut, Find dragged from
// the bar onto the palette leaves the bar, Save keeps the layout for the next start; a Cancel
// after more rearranging gives back the layout the window opened with.
TEST_F(ToolbarPrefs, DraggedButtonsAreKeptBySaveAndGivenBackByCancel)
{
    start({text.string()});
    ASSERT_TRUE(settled());
    openToolbarPrefs();
    const Found cut = onBar(21);
    ASSERT_TRUE(cut.seen());
    // Found once in the palette; from then on their places are watched.
    const Found printPal = inPalette(13), findPal = inPalette(34, "strip_g");
    ASSERT_TRUE(printPal.seen());
    ASSERT_TRUE(findPal.seen()) << "Find is on the bar: ghosted in the palette";
    drag(printPal.x + Cell / 2, printPal.y + Cell / 2, cut.x + Cell / 2 + 6, cut.y + Cell / 2);
    const Found printOnBar = onBar(13);
    ASSERT_TRUE(printOnBar.seen()) << "Print came onto the bar";
    EXPECT_GT(printOnBar.x, cut.x);
    EXPECT_LT(printOnBar.x, onBar(22).x) << "between Cut and Copy";
    EXPECT_TRUE(shows(13, printPal, "strip_g", Shine)) << "and is ghosted in the palette";

    const Found findNow = onBar(34);
    ASSERT_TRUE(findNow.seen());
    const Geometry pal = geometryOf(window);
    drag(findNow.x + Cell / 2, findNow.y + Cell / 2, pal.x + pal.w / 2, pal.y + pal.h / 2);
    EXPECT_TRUE(shows(34, findPal, "strip", Shine)) << "Find is enabled in the palette again";
    EXPECT_FALSE(onBar(34, false).seen()) << "and gone from the bar";

    xdotool({"windowactivate", "--sync", window});
    keys({"s"}); // Save
    EXPECT_TRUE(waitUntilHidden(*program, window));
    const std::vector<LONG> layout{4, 5, 9, 510, 21, 13, 22, 23, 511, 28, 512, 25, 26, 513, 41};
    for (int i = 0; i < 100 && savedLayout() != layout; ++i)
        std::this_thread::sleep_for(50ms);
    EXPECT_EQ(savedLayout(), layout);
    focusMain();
    keys({"ctrl+q"});
    ASSERT_EQ(program->finish(20s).exitCode, 0);

    // The next start shows the saved layout (Cut and Copy ghosted without marked text).
    start({text.string()});
    ASSERT_TRUE(settled());
    const Found cut2 = find(21, "strip_g"), print2 = find(13), copy2 = find(22, "strip_g");
    ASSERT_TRUE(cut2.seen() && print2.seen() && copy2.seen());
    EXPECT_TRUE(cut2.x < print2.x && print2.x < copy2.x);
    EXPECT_FALSE(find(34).seen());

    // Print taken off again, then Cancel: the bar is as it was when the window opened.
    openToolbarPrefs();
    const Found print3 = onBar(13), printPal3 = inPalette(13, "strip_g");
    ASSERT_TRUE(print3.seen() && printPal3.seen());
    const Geometry pal3 = geometryOf(window);
    drag(print3.x + Cell / 2, print3.y + Cell / 2, pal3.x + pal3.w / 2, pal3.y + pal3.h / 2);
    ASSERT_TRUE(shows(13, printPal3, "strip", Shine)) << "Print left the bar";
    xdotool({"windowactivate", "--sync", window});
    keys({"c"}); // Cancel
    EXPECT_TRUE(waitUntilHidden(*program, window));
    focusMain();
    ASSERT_TRUE(settled());
    EXPECT_TRUE(find(13).seen()) << "Cancel gave Print back";
    EXPECT_EQ(savedLayout(), layout) << "and wrote nothing";
    keys({"ctrl+q"});
    EXPECT_EQ(program->finish(20s).exitCode, 0);
}

// The preferences window as a writer uses it: by keys where its gadgets take them, its pages
// chosen by their pictures.
class Preferences : public ToolBar
{
  public:
    std::string prefs;

    void openPrefs()
    {
        focusMain();
        keys({"ctrl+e"});
        prefs = awaitWindow(PrefsTitle);
        ASSERT_FALSE(prefs.empty()) << "the preferences window";
    }
    // The information bar below the editor, then the line-end indicator on; the first Tab
    // of a fresh window reaches the information bar's choice.
    void barBelowAndLineEndsShown() { keys({"Tab", "Right", "Tab", "Tab", "Tab", "Tab", "space"}); }
    // The main window's look once it stops changing.
    std::string mainLook()
    {
        EXPECT_TRUE(settled());
        return runChild(QX_IMPORT, {"-window", mainWindow, "-format", "%#", "info:"}, {}).out;
    }
    // Where a page button's picture stands in the preferences window.
    Found pageButton(const std::string &name)
    {
        const fs::path pic = box->root() / (name + "-page.png");
        if (!fs::exists(pic)) {
            const ChildResult r = runChild(QX_CONVERT,
                                           {std::string(QX_IMAGES) + "/" + name + ".png", "-background",
                                            "white", "-flatten", pic.string()},
                                           {});
            EXPECT_EQ(r.exitCode, 0) << r.err;
        }
        const Geometry g = geometryOf(prefs);
        const fs::path shot = grab(g.x, g.y, g.w, BarRows + 40);
        Found f =
            parse(runChild(QX_COMPARE,
                           {"-metric", "RMSE", "-subimage-search", shot.string(), pic.string(), "null:"}, {})
                      .err);
        f.x += g.x;
        f.y += g.y;
        return f;
    }
    void restart()
    {
        program->interrupt();
        program->finish(20s);
        start({text.string()});
    }
};

TEST_F(Preferences, ChangesShowAtOnceCancelTakesThemBackAndSaveKeepsThem)
{
    start({text.string()});
    const std::string plain = mainLook();
    openPrefs();
    barBelowAndLineEndsShown();
    EXPECT_NE(mainLook(), plain) << "the main window did not follow";
    keys({"ctrl+q"}); // Cancel
    ASSERT_TRUE(waitUntilHidden(*program, prefs));
    focusMain();
    EXPECT_EQ(mainLook(), plain) << "Cancel left a change";

    openPrefs();
    barBelowAndLineEndsShown();
    keys({"s"}); // Save
    ASSERT_TRUE(waitUntilHidden(*program, prefs));
    const fs::path file = box->root() / "progdir" / "quillax.prefs";
    const std::string bytes = readBytes(file);
    EXPECT_NE(bytes.find(std::string("IBO2\0\0\0\4\0\0\0\4", 12)), std::string::npos) << "bar below";
    EXPECT_NE(bytes.find(std::string("EOLT\0\0\0\4\0\0\0\1", 12)), std::string::npos) << "line ends shown";
    focusMain();
    const std::string saved = mainLook();
    EXPECT_NE(saved, plain);
    restart();
    EXPECT_EQ(mainLook(), saved) << "the settings did not hold";
}

TEST_F(Preferences, AFunctionKeyTypesItsSnippetAndTheProfileKeepsIt)
{
    start({text.string()});
    openPrefs();
    const Found smartCuts = pageButton("key_fn");
    clickAt(smartCuts);
    // The profile's path stands right under the page bar; from it, F1, F2 and F3 follow.
    xdotool({"mousemove", std::to_string(smartCuts.x + Cell / 2), std::to_string(smartCuts.y + Cell / 2 + 66),
             "click", "1"});
    keys({"Tab", "Tab", "Tab"});
    type("XYZ");
    focusMain();
    keys({"ctrl+End", "F3"});
    textIs("one two\nXYZ");

    // Saved with the settings into the profile, and typed again after a new start.
    xdotool({"windowactivate", "--sync", prefs});
    clickAt(pageButton("brush"));
    keys({"s"});
    ASSERT_TRUE(waitUntilHidden(*program, prefs));
    const std::string profile = readBytes(box->root() / "progdir" / "profiles" / "default.profile");
    EXPECT_NE(profile.find("XYZ"), std::string::npos);
    EXPECT_NE(profile.find("<B></B>"), std::string::npos);
    restart();
    keys({"ctrl+End", "F3"});
    textIs("one two\nXYZXYZ");
}

// The workspace with its pages: new pages and their names, switching, the document commands,
// and closing one, all or the other pages and quitting, each question answered every way.
#include "bars/infoBar.h"
#include "core/encodings.h"
#include "core/loc.h"
#include "core/quillax.h"
#include "core/recents.h"
#include "dos/dos.h"
#include "intuition/classes.h"
#include "intuition/responder.h"
#include "mcc/thebar.h"
#include "mui/application.h"
#include "mui/appmessage.h"
#include "mui/area.h"
#include "mui/area_p.h"
#include "mui/calls.h"
#include "mui/group.h"
#include "mui/muimaster.h"
#include "mui/text.h"
#include "mui/widgets.h"
#include "mui/window.h"
#include "support/filebytes.h"
#include "support/objecttree.h"
#include "support/program_main.h"
#include "system/entry.h"
#include "workspace/ed.h"
#include "workspace/findBar.h"
#include "workspace/gotoline.h"
#include "workspace/grpED.h"
#include "workspace/listED.h"
#include "workspace/mgroup.h"
#include "workspace/paged.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPalette>
#include <QRect>
#include <QWidget>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// Answers to the three-button close question. In a MUI requester the rightmost button returns 0
// and the others count from 1 on the left, so Cancel is 0 and not 3. The question about a file
// changed on disk has two buttons; its test queues 1 for Yes and 0 for No directly.
constexpr LONG YES = 1, NO = 2, CANCEL = 0;

// Answers requesters with buttons and file requesters with paths, in order; records each question.
class Script : public Responder
{
  public:
    // A question takes its answer from the front of the matching queue, so the answers must be
    // queued in the order the questions will come. In the result the first field is the button,
    // the second the chosen paths, and the third is true when no path was chosen.
    ResponderAnswer respond(const ResponderQuestion &q, const ShowDialog &) override
    {
        // Recorded before an answer is looked for, so a question nobody expected still shows up in
        // the count. The form is kind, colon, text, which one test compares in full.
        asked.push_back(q.kind + ": " + q.text);
        if (q.kind == "file") {
            // With no path queued a file requester counts as cancelled, the same as with an empty
            // string in the queue.
            if (paths.empty())
                return {0, {}, true};
            std::string line = paths.front();
            paths.pop_front();
            std::vector<std::string> chosen;
            // One entry may name several files, split at tabs. "a\tb" gives "a" with at moving to
            // 2, then finds no further tab, takes the rest "b" and stops. An empty entry skips the
            // loop and leaves nothing chosen.
            for (size_t at = 0; !line.empty() && at != std::string::npos;) {
                const size_t tab = line.find('\t', at);
                chosen.push_back(line.substr(at, tab == std::string::npos ? tab : tab - at));
                at = tab == std::string::npos ? tab : tab + 1;
            }
            return {0, chosen, chosen.empty()};
        }
        // An unscripted question gets its own default button. The test of changed files uses this
        // to see what an autosave does when no user answers.
        if (buttons.empty())
            return {q.defaultButton, {}, false};
        const LONG b = buttons.front();
        buttons.pop_front();
        return {b, {}, false};
    }
    std::deque<LONG> buttons;
    std::deque<std::string> paths;
    // Grows through the whole test; a test that counts the questions of a later step clears it
    // first.
    std::vector<std::string> asked;
};

// Fixture that builds an application, a window and the workspace for each test, and stands in for
// the user. Tests send methods to the workspace (ws) or to its group of pages (grp); what these
// push onto the application runs in runPushed(), so state is read after that call. Questions go to
// the Script, which must hold its answers before the method that asks is sent. Files live in a
// directory of the test's own.
class Pages : public ::testing::Test
{
  protected:
    // Runs once for each suite, including the suites of the derived fixtures, since they inherit
    // it. The class pointers such as MGroupClass are used from SetUp on, so they have to exist by
    // then.
    static void SetUpTestSuite() { ASSERT_EQ(openStuff(), 0); }
    static void TearDownTestSuite() { closeStuff(); }
    void SetUp() override
    {
        // The counter is static and goes up with each test, so no two tests of one process share a
        // directory.
        dir = testSandbox().root() / ("pages-" + std::to_string(++counter));
        fs::create_directories(dir);
        app = MUI_NewObject(MUIC_Application);
        ws = NewObject(MGroupClass->mcc_Class, nullptr);
        ASSERT_NE(ws, nullptr);
        win = MUI_NewObject(MUIC_Window, MUIA_Window_RootObject, ws, MUIA_Window_Width, 800,
                            MUIA_Window_Height, 500);
        // From here the application owns the window, and the window its root object. Disposing the
        // application in TearDown therefore takes the whole tree with it.
        DoMethod(app, OM_ADDMEMBER, win);
        SetAttrs(win, MUIA_Window_Open, TRUE);
        grp = findGroup();
        ASSERT_NE(grp, nullptr);
        script = std::make_shared<Script>();
        // The responder that was there before is kept and put back in TearDown, so that one test's
        // queued answers cannot reach the next test.
        previous = setResponder(script);
    }
    void TearDown() override
    {
        setResponder(previous);
        MUI_DisposeObject(app);
        // Qt deletes objects given to deleteLater() only from a running event loop, and none runs
        // here. Delivering those events by hand gets the widgets destroyed before the objects are
        // counted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The baseline was taken when the fixture was constructed, after the suite's set-up and
        // before SetUp made the first object, so an equal count means the test's whole tree is
        // gone.
        EXPECT_EQ(LiveObjectCount(), baseline) << "objects left behind";
        fs::remove_all(dir);
    }

    Object *findGroup() { return findOfClass(ws, grpEDClass->mcc_Class); }
    // Runs what was pushed, as the input loop would.
    void runPushed()
    {
        // NewInput runs the queued methods and returns without waiting. The Qt events this leaves
        // behind, such as layout and focus changes, are handled right after it.
        ULONG sigs = 0;
        DoMethod(app, MUIM_Application_NewInput, &sigs);
        QApplication::processEvents();
    }

    fs::path file(const std::string &name, const std::string &bytes)
    {
        writeBytes(dir / name, bytes);
        return dir / name;
    }
    // Opens files as a second start hands them over: the first into the untouched start page.
    void openFiles(std::vector<fs::path> paths)
    {
        // Filled completely before a pointer is taken: a later push_back could move the strings,
        // short ones with their characters inside, and leave the pointers in list dangling.
        std::vector<std::string> text;
        for (const fs::path &p : paths)
            text.push_back(p.string());
        std::vector<STRPTR> list;
        for (std::string &t : text)
            list.push_back(t.data());
        // The method gets no count; the null pointer ends the list.
        list.push_back(nullptr);
        DoMethod(ws, MUIM_MGroup_AskMeOpenGivenFiles, list.data(), FALSE);
        runPushed();
    }
    void select(LONG index)
    {
        DoMethod(listOf(), MUIM_listED_Select, index);
        runPushed();
    }
    Object *listOf() { return findOfClass(ws, listClass->mcc_Class); }
    // Types into the current page.
    void modify(const char *text = "typed ")
    {
        // The text goes in at the cursor, which is at the start of a freshly opened page: "one\n"
        // becomes "more one\n". A second call goes on behind the first, because the cursor has
        // moved along.
        DoMethod(grp, MUIM_grpED_InsertLinkInCurrPage, text);
        runPushed();
    }
    // A press of a panel bar's button, as a click ends inside it.
    void press(Object *bar, LONG id = 0)
    {
        auto *button = reinterpret_cast<Object *>(DoMethod(bar, MUIM_TheBar_GetObject, id));
        // Down and up again, so the button ends unpressed and the next press is a change once
        // more. Tests that press the same button twice need this.
        SetAttrs(button, MUIA_Pressed, TRUE);
        SetAttrs(button, MUIA_Pressed, FALSE);
        runPushed();
    }
    // Return in a panel's string.
    void enter(Object *string)
    {
        // Sets the attribute that Return would set, with the text the string holds now. What
        // listens for Return runs, and the contents stay as they are.
        SetAttrs(string, MUIA_String_Acknowledge, xget(string, MUIA_String_Contents));
        runPushed();
    }
    // The find bar is a member of the group only while it is shown, so a hidden one gives nullptr.
    Object *findPanel()
    {
        for (Object *m : members(grp))
            if (OCLASS(m) == findBarClass->mcc_Class)
                return m;
        return nullptr;
    }
    // The attribute is the index of the last page, counted from 0: three pages report 2.
    LONG pageCount() { return static_cast<LONG>(xget(grp, MUIA_grpED_LastPageIndex)) + 1; }
    LONG current() { return static_cast<LONG>(xget(grp, MUIA_grpED_ActivePage)); }
    std::string title() { return reinterpret_cast<CONST_STRPTR>(xget(grp, MUIA_grpED_Title)); }
    std::vector<std::string> titles()
    {
        std::vector<std::string> out;
        // The pages sit in the group's first member; the panels, when shown, come after it.
        Object *pageGroup = members(grp).front();
        for (Object *p : members(pageGroup)) {
            CONST_STRPTR f = reinterpret_cast<CONST_STRPTR>(xget(p, MUIA_pagED_FileName));
            // An untitled page has an empty file name, not a null one, and is then listed by its
            // untitled name. The result is thus what the user reads in the list, in page order.
            out.push_back(*f ? f : reinterpret_cast<CONST_STRPTR>(xget(p, MUIA_pagED_UntitledName)));
        }
        return out;
    }
    // Returns what the method itself answered, taken before the pushed work runs. It passes no
    // arguments, so it suits methods that consist of their number alone.
    IPTR run(IPTR method)
    {
        const IPTR rc = DoMethod(ws, method);
        runPushed();
        return rc;
    }

    static inline int counter = 0;
    // Set by its initialiser when the fixture is constructed, which is before SetUp runs.
    ULONG baseline = LiveObjectCount();
    fs::path dir;
    Object *app = nullptr, *ws = nullptr, *win = nullptr, *grp = nullptr;
    std::shared_ptr<Script> script;
    std::shared_ptr<Responder> previous;
};

TEST_F(Pages, UntitledPagesAreNumberedAndTheCountRestartsAfterTheOnlyPageIsReset)
{
    EXPECT_EQ(title(), "New File");
    run(MUIM_MGroup_AskMeNewPage);
    run(MUIM_MGroup_AskMeNewPage);
    // The first untitled page carries no number, the next ones count from 1.
    EXPECT_EQ(titles(), (std::vector<std::string>{"New File", "New File(1)", "New File(2)"}));
    EXPECT_EQ(current(), 2);
    // The window title follows a plain New too.
    EXPECT_STREQ(reinterpret_cast<CONST_STRPTR>(xget(grp, MUIA_grpED_Path)), "New File(2)");
    // No page is modified, so this asks nothing. It leaves one reset page, and the next new page
    // is "New File(1)" again; without the restart it would be "New File(3)".
    run(MUIM_MGroup_AskMeCloseAllPages);
    EXPECT_EQ(pageCount(), 1);
    run(MUIM_MGroup_AskMeNewPage);
    EXPECT_EQ(titles(), (std::vector<std::string>{"New File", "New File(1)"}));
}

TEST_F(Pages, ASwitchPublishesTheWholeStateEvenWhenItEqualsThePreviousPages)
{
    run(MUIM_MGroup_AskMeNewPage);
    std::vector<IPTR> lines;
    muiNotify(ws, MUIA_MGroup_CursorY, MUIV_EveryTime, ws, MUIM_CallHook, nullptr, 0);
    // A lambda turned into a plain function pointer cannot capture, so the hook carries the
    // address of the recorder in h_Data.
    auto recorder = std::make_shared<std::vector<IPTR>>();
    Hook hook{[](Hook *h, APTR, APTR msg) -> IPTR {
                  static_cast<std::vector<IPTR> *>(h->h_Data)->push_back(static_cast<IPTR *>(msg)[0]);
                  return 0;
              },
              nullptr, recorder.get()};
    // The placeholder for the trigger value is replaced by the attribute's new value, and the hook
    // gets the words after its own address as its message. So msg[0] is the line just published.
    muiNotify(ws, MUIA_MGroup_CursorY, MUIV_EveryTime, ws, MUIM_CallHook, &hook, MUIV_TriggerValue);
    select(0);
    select(1);
    ASSERT_EQ(recorder->size(), 2u);
    EXPECT_EQ((*recorder)[0], 0u);
    EXPECT_EQ((*recorder)[1], 0u);
}

TEST_F(Pages, OpenGoesIntoTheUntouchedStartPageAndFurtherFilesIntoNewPages)
{
    const fs::path a = file("a.txt", "alpha\n"), b = file("b.txt", "beta\r\n");
    openFiles({a, b});
    EXPECT_EQ(titles(), (std::vector<std::string>{"a.txt", "b.txt"}));
    // The page opened last is the current one.
    EXPECT_EQ(current(), 1);
    // A file that cannot be read leaves no page behind.
    openFiles({dir / "missing.txt"});
    EXPECT_EQ(pageCount(), 2);
}

// Closing, each way, with one modified page answered Yes, No or Cancel.
struct CloseCase {
    // Used as the name of the generated test, so it may hold only letters, digits and underscores.
    const char *name;
    IPTR method;
    int pages;    // titled pages loaded; 0: the untitled start page alone
    int modified; // which page gets typed into
    // The page that is current when the method is sent. It equals modified where the current page
    // itself is closed, and differs where the question concerns another page than the one in view.
    int currentAt;
    LONG answer;
    // Never 0 in these cases, because the workspace keeps one page even when its last one closes.
    int pagesLeft;
    bool lastClosed;  // the workspace said the last page went away
    bool savedToDisk; // the modified page's file holds the typed text
    // Titles in page order afterwards. "New File" stands where the one remaining page was reset.
    std::vector<std::string> left;
};

// GoogleTest finds this by the type of its argument and prints the name of a failing case. It has
// to stay in the namespace of CloseCase; without it the raw bytes of the struct would be printed.
void PrintTo(const CloseCase &c, std::ostream *os)
{
    *os << c.name;
}

// Takes the parameter through WithParamInterface because Pages already derives from testing::Test;
// TestWithParam would bring in a second copy of that base.
class Closing : public Pages, public ::testing::WithParamInterface<CloseCase>
{
};

TEST_P(Closing, EachQuestionIsAnsweredForItsOwnPage)
{
    const CloseCase &c = GetParam();
    std::vector<fs::path> paths;
    for (int i = 0; i < c.pages; ++i)
        paths.push_back(file("p" + std::to_string(i) + ".txt", "page " + std::to_string(i) + "\n"));
    if (!paths.empty())
        openFiles(paths);
    // The order matters: text goes into the current page, so the page to modify is selected first,
    // and the page the method acts from only after the typing.
    select(c.modified);
    modify();
    select(c.currentAt);
    // A single answer is queued. A second question would quietly take its default button, which is
    // why the number of questions is checked at the end.
    script->buttons = {c.answer};
    std::vector<IPTR> closed;
    run(c.method);
    EXPECT_EQ(pageCount(), c.pagesLeft);
    EXPECT_EQ(xget(ws, MUIA_MGroup_LastPageClosed) != 0, c.lastClosed);
    if (c.pages > 0) {
        // Read back from the disk, not from the page, which may be closed by now. With page 1
        // modified, Yes leaves "typed page 1\n" in the file and No or Cancel leaves "page 1\n".
        const std::string bytes = readBytes(paths[static_cast<size_t>(c.modified)]);
        EXPECT_EQ(bytes.find("typed") != std::string::npos, c.savedToDisk) << bytes;
    }
    EXPECT_EQ(titles(), c.left);
    EXPECT_EQ(script->asked.size(), 1u) << "one question, for the modified page";
}

const std::vector<std::string> p012{"p0.txt", "p1.txt", "p2.txt"};

// With a single page the two closing methods differ. Closing the current page resets it to "New
// File" and does not report the last page as closed. AskMeClosePage leaves the titled page in
// place and reports the last page as closed, unless the answer was Cancel.
INSTANTIATE_TEST_SUITE_P(
    Pages, Closing,
    ::testing::Values(
        CloseCase{"CloseYes",
                  MUIM_MGroup_AskMeCloseCurrentPage,
                  3,
                  1,
                  1,
                  YES,
                  2,
                  false,
                  true,
                  {"p0.txt", "p2.txt"}},
        CloseCase{
            "CloseNo", MUIM_MGroup_AskMeCloseCurrentPage, 3, 1, 1, NO, 2, false, false, {"p0.txt", "p2.txt"}},
        CloseCase{"CloseCancel", MUIM_MGroup_AskMeCloseCurrentPage, 3, 1, 1, CANCEL, 3, false, false, p012},
        CloseCase{
            "CloseOnlyYes", MUIM_MGroup_AskMeCloseCurrentPage, 1, 0, 0, YES, 1, false, true, {"New File"}},
        CloseCase{
            "CloseOnlyNo", MUIM_MGroup_AskMeCloseCurrentPage, 1, 0, 0, NO, 1, false, false, {"New File"}},
        CloseCase{"CloseOnlyCancel",
                  MUIM_MGroup_AskMeCloseCurrentPage,
                  1,
                  0,
                  0,
                  CANCEL,
                  1,
                  false,
                  false,
                  {"p0.txt"}},
        CloseCase{"AllYes", MUIM_MGroup_AskMeCloseAllPages, 3, 2, 1, YES, 1, false, true, {"New File"}},
        CloseCase{"AllNo", MUIM_MGroup_AskMeCloseAllPages, 3, 2, 1, NO, 1, false, false, {"New File"}},
        // Close All closes the current page each time: p1, then its neighbour p2, whose question stops it.
        CloseCase{"AllCancel",
                  MUIM_MGroup_AskMeCloseAllPages,
                  3,
                  2,
                  1,
                  CANCEL,
                  2,
                  false,
                  false,
                  {"p0.txt", "p2.txt"}},
        CloseCase{"OthersYes", MUIM_MGroup_AskMeCloseOtherPages, 3, 0, 1, YES, 1, false, true, {"p1.txt"}},
        CloseCase{"OthersNo", MUIM_MGroup_AskMeCloseOtherPages, 3, 0, 1, NO, 1, false, false, {"p1.txt"}},
        // A Cancel in front of the kept page stops only that pass; the page behind still goes.
        CloseCase{"OthersCancel",
                  MUIM_MGroup_AskMeCloseOtherPages,
                  3,
                  0,
                  1,
                  CANCEL,
                  2,
                  false,
                  false,
                  {"p0.txt", "p1.txt"}},
        CloseCase{"SelectedOnlyYes", MUIM_MGroup_AskMeClosePage, 1, 0, 0, YES, 1, true, true, {"p0.txt"}},
        CloseCase{"SelectedOnlyNo", MUIM_MGroup_AskMeClosePage, 1, 0, 0, NO, 1, true, false, {"p0.txt"}},
        CloseCase{
            "SelectedOnlyCancel", MUIM_MGroup_AskMeClosePage, 1, 0, 0, CANCEL, 1, false, false, {"p0.txt"}}),
    [](const ::testing::TestParamInfo<CloseCase> &i) { return std::string(i.param.name); });

// k0 is modified and k2 is kept. k1 is unchanged and would close without a question, but the
// Cancel at k0 ends the pass in front before k1 is reached, so k1 stays too. Behind the kept page
// k3 closes.
TEST_F(Pages, CloseOthersKeepsItsPageAfterACancelInFrontOfIt)
{
    std::vector<fs::path> paths;
    for (int i = 0; i < 4; ++i)
        paths.push_back(file("k" + std::to_string(i) + ".txt", "k\n"));
    openFiles(paths);
    select(0);
    modify();
    select(2);
    script->buttons = {CANCEL};
    run(MUIM_MGroup_AskMeCloseOtherPages);
    // The Cancel ends the pass in front of the kept page; the pass behind it still runs.
    EXPECT_EQ(titles(), (std::vector<std::string>{"k0.txt", "k1.txt", "k2.txt"}));
    EXPECT_EQ(title(), "k2.txt") << "the kept page is current again";
    // Both pages in front of it stayed, so the kept page still has index 2.
    EXPECT_EQ(current(), 2);
}

// Yes on a page without a file leads to two questions, the close question and then the file
// requester. Cancelling the second must count as cancelling the first, or the text would be lost.
TEST_F(Pages, YesOnAnUntitledPageAsksWhereToSaveAndItsCancelIsACancel)
{
    run(MUIM_MGroup_AskMeNewPage);
    modify("draft");
    script->buttons = {YES};
    // The empty entry is the requester left without a file.
    script->paths = {""};
    EXPECT_EQ(run(MUIM_MGroup_AskMeCloseCurrentPage), 1u);
    EXPECT_EQ(pageCount(), 2) << "cancelled in the requester: the page stays";
    ASSERT_EQ(script->asked.size(), 2u);
    EXPECT_NE(script->asked[0].find("New File(1)"), std::string::npos) << "asked by the name the list shows";
    // A search backwards from position 0 can match only at the start, so this says the second
    // record is of the kind "file".
    EXPECT_EQ(script->asked[1].rfind("file", 0), 0u);

    script->asked.clear();
    // The page is still modified after the cancelled attempt, so closing it again asks both
    // questions again.
    script->buttons = {YES};
    script->paths = {(dir / "draft.txt").string()};
    run(MUIM_MGroup_AskMeCloseCurrentPage);
    EXPECT_EQ(pageCount(), 1);
    // Exactly what was typed: no line end is added on saving.
    EXPECT_EQ(readBytes(dir / "draft.txt"), "draft");
}

TEST_F(Pages, QuitStoppedByCancelShowsTheListAgainWithoutTouchingItsSetting)
{
    openFiles({file("q0.txt", "q\n"), file("q1.txt", "q\n")});
    // Goes into q1.txt, the file opened last and therefore the current page.
    modify();
    std::vector<IPTR> hiddenStates;
    Hook hook{[](Hook *h, APTR, APTR msg) -> IPTR {
                  static_cast<std::vector<IPTR> *>(h->h_Data)->push_back(static_cast<IPTR *>(msg)[0]);
                  return 0;
              },
              nullptr, &hiddenStates};
    // Listens for changes of the list's hidden setting. Quitting may take the list out of the
    // window for a while, but a change of the setting would be recorded here, so the vector has to
    // stay empty.
    muiNotify(ws, MUIA_MGroup_ListHiddenState, MUIV_EveryTime, ws, MUIM_CallHook, &hook, MUIV_TriggerValue);
    script->buttons = {CANCEL};
    EXPECT_EQ(static_cast<LONG>(run(MUIM_MGroup_AskMeQuit)), PAGE_CLOSE_CANCELLED);
    EXPECT_EQ(pageCount(), 2);
    EXPECT_FALSE(xget(ws, MUIA_MGroup_LastPageClosed));
    EXPECT_TRUE(hiddenStates.empty());
    Object *list = listOf();
    // An object has a parent only while it is a member of a group, so this tells a list that is
    // shown from one merely kept.
    EXPECT_NE(xget(list, MUIA_Parent), 0u) << "the list is in the window again";

    // The first quit used up its Cancel. This time the question for the modified page is answered
    // No, its changes are dropped and the quit returns 0.
    script->buttons = {NO};
    EXPECT_EQ(run(MUIM_MGroup_AskMeQuit), 0u);
    EXPECT_TRUE(xget(ws, MUIA_MGroup_LastPageClosed));
    EXPECT_NE(xget(list, MUIA_Parent), 0u) << "back after a quit that went through, too";
}

// The application refuses to end while a printout runs: the quit is refused before a page
// closes or a question is asked, and the list stays where it was.
TEST_F(Pages, QuitWhilePrintingIsRefusedBeforeAnyPageCloses)
{
    openFiles({file("p0.txt", "p\n"), file("p1.txt", "p\n"), file("p2.txt", "p\n")});
    modify();
    set(ws, MUIA_MGroup_Printing, TRUE);
    script->asked.clear();
    EXPECT_EQ(static_cast<LONG>(run(MUIM_MGroup_AskMeQuit)), PAGE_CLOSE_CANCELLED);
    EXPECT_EQ(pageCount(), 3);
    EXPECT_FALSE(xget(ws, MUIA_MGroup_LastPageClosed));
    // Compares the whole record, which also shows that no question about the modified page came
    // before or after the notice.
    EXPECT_EQ(script->asked,
              std::vector<std::string>{"requester: A printout is processing,\nplease wait its end to quit."});
    EXPECT_NE(xget(listOf(), MUIA_Parent), 0u);

    set(ws, MUIA_MGroup_Printing, FALSE);
    // Queued only now: the notice during printing would have taken this answer from the queue, and
    // the close question would have been left with its default.
    script->buttons = {NO};
    EXPECT_EQ(run(MUIM_MGroup_AskMeQuit), 0u);
    EXPECT_TRUE(xget(ws, MUIA_MGroup_LastPageClosed));
}

TEST_F(Pages, SaveLeavesAnUnchangedPageAloneAndSaveAllSavesOnlyChangedOnes)
{
    const fs::path a = file("s0.txt", "zero\n"), b = file("s1.txt", "one\n");
    openFiles({a, b});
    // Reading the file back could not reveal a second write of the same bytes; the time of the
    // last write can.
    const auto before = fs::last_write_time(a);
    select(0);
    run(MUIM_MGroup_AskMeSaveFile);
    EXPECT_TRUE(script->asked.empty()) << "no Save As for a page that is on disk as it stands";
    EXPECT_EQ(fs::last_write_time(a), before);

    select(1);
    modify("more ");
    run(MUIM_MGroup_AskMeSaveAllPages);
    // The page has a file already, so Save All writes to it without opening a requester.
    EXPECT_TRUE(script->asked.empty());
    EXPECT_EQ(readBytes(a), "zero\n");
    EXPECT_EQ(readBytes(b), "more one\n");
    EXPECT_EQ(current(), 1) << "the page that was current before";
}

// Save All makes current only the pages it saves, and then the one that was current: with one
// changed page among many it costs what saving that page costs.
TEST_F(Pages, SaveAllVisitsOnlyTheChangedPages)
{
    std::vector<fs::path> paths;
    for (int i = 0; i < 6; ++i)
        paths.push_back(file("v" + std::to_string(i) + ".txt", std::to_string(i) + "\n"));
    openFiles(paths);
    select(3);
    modify("more ");
    select(5);
    // Collects the index of each page made current, in order, while Save All runs.
    std::vector<IPTR> shown;
    Hook record{[](Hook *h, APTR, APTR msg) -> IPTR {
                    static_cast<std::vector<IPTR> *>(h->h_Data)->push_back(static_cast<IPTR *>(msg)[0]);
                    return 0;
                },
                nullptr, &shown};
    muiNotify(grp, MUIA_grpED_ActivePage, MUIV_EveryTime, ws, MUIM_CallHook, &record, MUIV_TriggerValue);
    run(MUIM_MGroup_AskMeSaveAllPages);
    // Page 3 is made current to be saved, then page 5 comes back. The four unchanged pages do not
    // appear.
    EXPECT_EQ(shown, (std::vector<IPTR>{3, 5}));
    EXPECT_EQ(readBytes(paths[3]), "more 3\n");
    EXPECT_EQ(current(), 5);

    shown.clear();
    run(MUIM_MGroup_AskMeSaveAllPages);
    // The hook and its vector live in this function, so the notification is taken off before they
    // go out of scope.
    DoMethod(grp, MUIM_KillNotifyObj, MUIA_grpED_ActivePage, ws);
    EXPECT_TRUE(shown.empty()) << "nothing changed, nothing made current";
}

// More pages than the input loop's push queue holds: Save All runs from the loop without
// waiting on it, and saves every one. (The window is closed, as when iconified: drawing a
// thousand tabs is not what this is about.)
TEST_F(Pages, SaveAllOfAThousandPagesSavesEveryOne)
{
    constexpr int count = 1000;
    SetAttrs(win, MUIA_Window_Open, FALSE);
    // In memory where there is room: a thousand synced writes to a disk are slow under load.
    const fs::path shm = "/dev/shm";
    // /dev/shm lies outside the test's sandbox and is shared by all processes, so the process
    // number keeps parallel runs apart. Where it does not exist, the test's own directory serves.
    const fs::path where = fs::is_directory(shm) ? shm / ("quillax-pages-" + std::to_string(getpid())) : dir;
    fs::create_directories(where);
    std::vector<fs::path> paths;
    for (int i = 0; i < count; ++i) {
        paths.push_back(where / ("many" + std::to_string(i) + ".txt"));
        writeBytes(paths.back(), std::to_string(i) + "\n");
    }
    openFiles(paths);
    ASSERT_EQ(pageCount(), count);
    // Each page has to be current to be typed into, so this loop runs the input loop twice per
    // page. The single run of Save All that follows is what the test is about.
    for (LONG i = 0; i < count; ++i) {
        select(i);
        modify("saved ");
    }
    select(7);
    run(MUIM_MGroup_AskMeSaveAllPages);
    int saved = 0;
    // Each comparison adds 0 or 1. Page 41, for instance, has to read "saved 41\n". One sum keeps
    // a failure to a single line instead of a thousand.
    for (int i = 0; i < count; ++i)
        saved += readBytes(paths[static_cast<std::size_t>(i)]) == "saved " + std::to_string(i) + "\n";
    EXPECT_EQ(saved, count);
    EXPECT_TRUE(script->asked.empty());
    EXPECT_EQ(current(), 7) << "the page that was current before";
    // The fixture's clean-up removes only its own directory.
    if (where != dir)
        fs::remove_all(where);
}

// Files given at start open a few at a time inside one change of the window, laid out once
// at its end. What the platform does for one more page must not grow with the pages already
// open, and the layout at the end of a change no more than the pages do: counted in the areas
// it looks at, which no load of the machine changes.
TEST_F(Pages, APageOpenedAtStartCostsTheSameWithTwiceThePagesOpen)
{
    // Held in a named string because the loop passes its characters on again and again. The same
    // file can be opened in many pages, so one is enough.
    const std::string path = file("same.txt", "one line\n").string();
    struct Cost {
        double page = 0;   // a page opened, with what it pushed
        double layout = 0; // the layout ending one change
    };
    // Twenty measured pages at five per change make four changes, which are the divisors used for
    // the two averages.
    constexpr LONG added = 20, perChange = 5;
    auto costOfMore = [&](LONG before) {
        Cost c;
        // The first round only fills the workspace up to the starting number, unmeasured. The
        // second adds twenty pages and sums their cost.
        for (bool measured : {false, true}) {
            const LONG until = measured ? before + added : before;
            while (pageCount() < until) {
                const std::uint64_t start = muiAreaLookups();
                // Changes to the group are held back until the matching ExitChange, so the layout
                // falls between the two readings of the counter around that call.
                DoMethod(ws, MUIM_Group_InitChange);
                for (LONG i = 0; i < perChange && pageCount() < until; ++i) {
                    STRPTR one[] = {const_cast<STRPTR>(path.c_str()), nullptr};
                    DoMethod(ws, MUIM_MGroup_AskMeOpenGivenFiles, one, TRUE);
                }
                const std::uint64_t opened = muiAreaLookups();
                DoMethod(ws, MUIM_Group_ExitChange);
                const std::uint64_t laidOut = muiAreaLookups();
                runPushed();
                if (measured) {
                    // Lookups while the files opened, plus those of the pushed work that ran after
                    // the layout. The layout's own share, from opened to laidOut, is left out and
                    // goes into the other average.
                    c.page += static_cast<double>(opened - start + muiAreaLookups() - laidOut) / added;
                    c.layout += static_cast<double>(laidOut - opened) / (added / perChange);
                }
            }
        }
        return c;
    };
    // Pages are only added, so the smaller measurement has to come first: it ends at 120 pages,
    // and the next one fills up to 200 from there.
    const Cost at100 = costOfMore(100);
    const Cost at200 = costOfMore(200);
    // The cost of one page should stay level; the tenth on top leaves room for small differences.
    // A cost that grew with the open pages would come out near double.
    EXPECT_LT(at200.page, at100.page * 1.1)
        << "a page with 100 open: " << at100.page << ", with 200: " << at200.page;
    // The pages about double, so a layout that looks at each page a fixed number of times about
    // doubles as well. One that compared each page with each other page would cost nearly four
    // times as much and fail.
    EXPECT_LT(at200.layout, at100.layout * 2.2)
        << "a layout with 100 open: " << at100.layout << ", with 200: " << at200.layout;
    EXPECT_EQ(pageCount(), 220);
}

// The tab's modified mark follows the page: set by typing, gone with the save.
TEST_F(Pages, SavingTakesTheModifiedMarkOffTheTab)
{
    const fs::path a = file("m0.txt", "zero\n"), b = file("m1.txt", "one\n");
    openFiles({a, b});
    Object *info = findOfClass(ws, infoBarClass->mcc_Class);
    ASSERT_NE(info, nullptr);
    // Copied into a string at each call, so the title is read afresh after the save.
    auto tab = [&] { return std::string(reinterpret_cast<CONST_STRPTR>(xget(info, MUIA_infoBar_Title))); };
    select(1);
    modify("more ");
    // "\033b" is the MUI text code for bold, which is how the tab marks a modified page. An octal
    // escape takes at most three digits, so the b after it is a letter of its own.
    EXPECT_EQ(tab(), "\033bm1.txt");
    run(MUIM_MGroup_AskMeSaveFile);
    EXPECT_EQ(readBytes(b), "more one\n");
    // Three places have to agree after a save: the workspace's flag for changes, the page group's
    // flag and the tab's title.
    EXPECT_FALSE(xget(ws, MUIA_MGroup_Changes));
    EXPECT_FALSE(xget(grp, MUIA_grpED_Changed));
    EXPECT_EQ(tab(), "m1.txt");
}

// The indicators show the current page's line ends and encoding, and follow a switch.
TEST_F(Pages, TheIndicatorsFollowThePageShown)
{
    SetAttrs(ws, MUIA_MGroup_ShowEOL, TRUE, MUIA_MGroup_ShowEncoding, TRUE);
    // The accented letters are two bytes each in UTF-8, which makes this page UTF8. The other file
    // holds nothing above 7 bits and is shown as ASCII.
    const fs::path crlf = file("crlf.txt", "Caf\xc3\xa9 cr\xc3\xa8me\r\nsuite\r\n"),
                   lf = file("lf.txt", "plain\ntext\n");
    openFiles({crlf, lf});
    // The texts of the bar's fields that start with a label.
    auto shown = [&](const std::string &label) {
        // Finds the first text object whose contents begin with the label. If there is none,
        // "(none)" is returned, so a missing field fails with a readable message instead of a
        // crash.
        Object *field = findIn(ws, [&](Object *o) {
            return OCLASS(o) == TextClass() &&
                   std::string(reinterpret_cast<CONST_STRPTR>(xget(o, MUIA_Text_Contents))).rfind(label, 0) ==
                       0;
        });
        return field ? std::string(reinterpret_cast<CONST_STRPTR>(xget(field, MUIA_Text_Contents)))
                     : std::string("(none)");
    };
    // Page 0 comes twice, so that the way back from page 1 is checked as well. The texts are
    // padded with spaces to one width, 10 characters for the line end and 15 for the encoding, and
    // the padding is compared too.
    const struct {
        LONG page;
        const char *eol, *encoding;
    } cases[] = {
        {0, "EOL:CR+LF ", "ECD:UTF8       "},
        {1, "EOL:LF    ", "ECD:ASCII      "},
        {0, "EOL:CR+LF ", "ECD:UTF8       "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.page);
        select(c.page);
        EXPECT_EQ(shown("EOL:"), c.eol);
        EXPECT_EQ(shown("ECD:"), c.encoding);
        EXPECT_EQ(shown("L:"), "L:1     ");
    }
}

TEST_F(Pages, PanelsStayInTheirOrderWhicheverOpensFirst)
{
    // The second round starts from a group without panels because the first closes both of them at
    // its end.
    for (bool findFirst : {true, false}) {
        SCOPED_TRACE(findFirst ? "find first" : "go-to-line first");
        if (findFirst) {
            DoMethod(ws, MUIM_MGroup_AskMeHSFind, FALSE);
            DoMethod(ws, MUIM_MGroup_AskMeHSGoToLine);
        } else {
            DoMethod(ws, MUIM_MGroup_AskMeHSGoToLine);
            DoMethod(ws, MUIM_MGroup_AskMeHSFind, FALSE);
        }
        const std::vector<Object *> rows = members(grp);
        // The member with the pages, then the go-to-line panel, then the find bar, whichever was
        // asked for first.
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(OCLASS(rows[1]), goToLineClass->mcc_Class);
        EXPECT_EQ(OCLASS(rows[2]), findBarClass->mcc_Class);
        // Closed by their own buttons.
        SetAttrs(findPanel(), MUIA_findBar_Close, TRUE);
        SetAttrs(members(grp)[1], MUIA_goToLine_Close, TRUE);
        // Only the member with the pages is left.
        EXPECT_EQ(members(grp).size(), 1u);
        EXPECT_TRUE(xget(ws, MUIA_MGroup_FindHidden));
        EXPECT_FALSE(xget(ws, MUIA_MGroup_GoToLineShown));
    }
}

TEST_F(Pages, TheSameSearchHitChosenTwiceFindsTheNextOccurrence)
{
    openFiles({file("h.txt", "one hit\ntwo hit\n")});
    for (int n = 0; n < 2; ++n)
        DoMethod(grp, MUIM_grpED_FindIntoSpecifiedPage, new FoundEntry{"hit", 0});
    EXPECT_EQ(xget(grp, MUIA_grpED_CursorY), 1u);
    // Another hit starts from the top again.
    DoMethod(grp, MUIM_grpED_FindIntoSpecifiedPage, new FoundEntry{"one", 0});
    EXPECT_EQ(xget(grp, MUIA_grpED_CursorY), 0u);
}

// Two hits that begin alike are told apart by their whole text: choosing the second is no
// repeat of the first.
TEST_F(Pages, AHitIsComparedWithTheLastOneWhole)
{
    // The two texts share their first 127 characters, so a comparison that stops there would take
    // them for the same hit.
    const std::string common(127, 'a');
    const std::string first = common + "first", second = common + "second";
    openFiles({file("w.txt", second + "\n" + first + "\n" + second + "\n")});
    DoMethod(grp, MUIM_grpED_FindIntoSpecifiedPage, new FoundEntry{first.c_str(), 0});
    EXPECT_EQ(xget(grp, MUIA_grpED_CursorY), 1u);
    DoMethod(grp, MUIM_grpED_FindIntoSpecifiedPage, new FoundEntry{second.c_str(), 0});
    EXPECT_EQ(xget(grp, MUIA_grpED_CursorY), 0u);
}

TEST_F(Pages, AFileDroppedOnTheListOpensWhateverTheLengthOfItsPath)
{
    // Longer than the few hundred bytes a fixed buffer would have held.
    fs::path deep = dir;
    // Six nested directories with names of 60 letters, "aaa..." to "fff...". With their separators
    // they add 366 characters to the path.
    for (int i = 0; i < 6; ++i)
        deep /= std::string(60, static_cast<char>('a' + i));
    fs::create_directories(deep);
    writeBytes(deep / "deep.txt", "deep\n");
    ASSERT_GT((deep / "deep.txt").string().size(), 380u);
    // A dropped file arrives as Workbench passes it: a lock on its directory and its bare name.
    // The receiver has to join the two, which is where the length matters.
    std::vector<WBArg> args{{Lock(deep.c_str(), ACCESS_READ), const_cast<STRPTR>("deep.txt")}};
    AppMessage msg;
    msg.am_NumArgs = 1;
    msg.am_ArgList = args.data();
    SetAttrs(listOf(), MUIA_AppMessage, &msg);
    runPushed();
    // Released after the pushed work, so the lock is still valid while the file is being opened.
    UnLock(args[0].wa_Lock);
    EXPECT_EQ(titles(), (std::vector<std::string>{"deep.txt"})) << "into the untouched start page";
    EXPECT_EQ(title(), "deep.txt");
}

TEST_F(Pages, OpenAsksAboutChangesOnceBeforeTheRequesterAndFillsPagesInOrder)
{
    const fs::path a = file("o1.txt", "one\n"), b = file("o2.txt", "two\n");
    modify("unsaved ");
    // This method has arguments, so its message is built as a struct and sent whole with
    // DoMethodA. It is used twice unchanged.
    const MUIP_MGroup_AskMeOpenOneOrMoreFiles open{MUIM_MGroup_AskMeOpenOneOrMoreFiles, TRUE, PAGE_OPEN_LOAD,
                                                   0};
    script->buttons = {CANCEL};
    DoMethodA(ws, reinterpret_cast<Msg>(const_cast<MUIP_MGroup_AskMeOpenOneOrMoreFiles *>(&open)));
    ASSERT_EQ(script->asked.size(), 1u) << "Cancel opens no requester";

    script->asked.clear();
    script->buttons = {NO};
    // Two files chosen in one requester, separated by a tab as the Script expects.
    script->paths = {a.string() + "\t" + b.string()};
    DoMethodA(ws, reinterpret_cast<Msg>(const_cast<MUIP_MGroup_AskMeOpenOneOrMoreFiles *>(&open)));
    runPushed();
    EXPECT_EQ(script->asked.size(), 2u) << "the question once, then the requester";
    EXPECT_EQ(titles(), (std::vector<std::string>{"o1.txt", "o2.txt"}));
    // Both are recent files now, the newest first.
    STRPTR recents = loadRecents();
    ASSERT_NE(recents, nullptr);
    // The list has one path per line. The record begins with o2.txt, opened last, and then o1.txt.
    EXPECT_EQ(std::string(recents).rfind(b.string() + "\n" + a.string() + "\n", 0), 0u) << recents;
    // The caller owns the returned text and releases it with free().
    std::free(recents);
}

TEST_F(Pages, ExportWritesTheChosenFormAndThePageTakesItsName)
{
    modify("x");
    // Typed in two steps, giving "x", a line end and "y". The page holds a plain line feed, and
    // the export below turns it into CR+LF.
    DoMethod(grp, MUIM_grpED_InsertLinkInCurrPage, "\ny");
    script->paths = {(dir / "out.txt").string()};
    EXPECT_EQ(DoMethod(ws, MUIM_MGroup_AskMeExport, ENC_UTF8, EOL_CRLF), 1u);
    runPushed();
    EXPECT_EQ(readBytes(dir / "out.txt"), "x\r\ny");
    EXPECT_EQ(titles(), (std::vector<std::string>{"out.txt"}));
}

TEST_F(Pages, AutosaveWritesAChangedTitledPageOnly)
{
    const fs::path a = file("auto.txt", "base\n");
    openFiles({a});
    EXPECT_EQ(run(MUIM_MGroup_AskMeAutoSave), 0u) << "nothing changed";
    modify("more ");
    // 1 says that the page was written; 0, before and after, that there was nothing to do.
    EXPECT_EQ(run(MUIM_MGroup_AskMeAutoSave), 1u);
    EXPECT_EQ(readBytes(a), "more base\n");
    EXPECT_EQ(run(MUIM_MGroup_AskMeAutoSave), 0u) << "saved already";
    // An autosave comes in the middle of the user's work, so it must not cost the ability to undo.
    EXPECT_TRUE(xget(grp, MUIA_grpED_UndoAvailable)) << "the undo history stays";
}

// A file written since a page read it, by another program or by another page of the same
// file, is not overwritten unasked: not by Save All, not by a Save, not by an autosave. An
// autosave, which the user did not start, asks once about each state of the file.
TEST_F(Pages, SavesAskBeforeOverwritingAFileChangedOnDisk)
{
    const fs::path a = file("a.txt", "alpha\n"), b = file("b.txt", "beta\n");
    // Two pages show the same file, each with its own copy of the text as it was when opened. Page
    // 2 will therefore be out of date once page 0 is saved.
    openFiles({a, b, a});
    ASSERT_EQ(titles(), (std::vector<std::string>{"a.txt", "b.txt", "a.txt"}));
    // Reduces each question to the name of the file it mentions and empties the record. A call
    // reports just the questions since the call before.
    auto asked = [&] {
        std::vector<std::string> names;
        for (const std::string &q : script->asked)
            for (const fs::path &p : {a, b})
                if (q.find(p.string()) != std::string::npos)
                    names.push_back(p.filename().string());
        script->asked.clear();
        return names;
    };
    // Reads the flag of the current page, so it has to select that page first and leaves it
    // selected. Later steps depend on this: the autosaves work on page 2 because changed(2) came
    // before them.
    auto changed = [&](LONG index) {
        select(index);
        return xget(grp, MUIA_grpED_Changed) != 0;
    };
    using Names = std::vector<std::string>;

    // Save All: another program wrote b.txt; No keeps its text and the page modified.
    select(0);
    modify("mine ");
    select(1);
    modify("mine ");
    // Written behind the program's back after page 1 read the file, which is what makes its save a
    // conflict. Page 0 has none and is saved without a question.
    writeBytes(b, "their beta\n");
    script->buttons = {0};
    run(MUIM_MGroup_AskMeSaveAllPages);
    EXPECT_EQ(asked(), Names{"b.txt"});
    EXPECT_EQ(readBytes(a), "mine alpha\n");
    EXPECT_EQ(readBytes(b), "their beta\n");
    EXPECT_TRUE(changed(1));
    EXPECT_FALSE(changed(0));

    // The second page of a.txt read it before the first page saved it.
    select(2);
    modify("other ");
    script->buttons = {0};
    run(MUIM_MGroup_AskMeSaveFile);
    EXPECT_EQ(asked(), Names{"a.txt"});
    // The text saved from page 0 is still there; the older copy in page 2 did not replace it.
    EXPECT_EQ(readBytes(a), "mine alpha\n");
    EXPECT_TRUE(changed(2));

    // An autosave does not ask again about the state the user kept, and never overwrites it.
    EXPECT_EQ(run(MUIM_MGroup_AskMeAutoSave), 0u);
    EXPECT_EQ(asked(), Names{});
    // A new write is asked about once; unanswered by a user, the question defaults to No.
    writeBytes(a, "their alpha, again\n");
    // No button is queued, so the question of the first autosave takes its default and the file is
    // kept. The second finds the same state of the file and stays silent, hence one name in the
    // record.
    EXPECT_EQ(run(MUIM_MGroup_AskMeAutoSave), 0u);
    EXPECT_EQ(run(MUIM_MGroup_AskMeAutoSave), 0u);
    EXPECT_EQ(asked(), Names{"a.txt"});
    EXPECT_EQ(readBytes(a), "their alpha, again\n");
    EXPECT_TRUE(changed(2));
    // Yes overwrites; from then on the page's own write is what it compares with.
    script->buttons = {1};
    EXPECT_EQ(run(MUIM_MGroup_AskMeSaveFile), 1u);
    EXPECT_EQ(asked(), Names{"a.txt"});
    // Page 2 read "alpha\n" at the start and had "other " typed in front. Yes writes just that,
    // and the text of the other program is gone.
    EXPECT_EQ(readBytes(a), "other alpha\n");
    modify("more ");
    // The file is now as this page wrote it, so no question is asked and the autosave goes
    // through.
    EXPECT_EQ(run(MUIM_MGroup_AskMeAutoSave), 1u);
    EXPECT_EQ(asked(), Names{});
    EXPECT_EQ(readBytes(a), "other more alpha\n");
}

struct DropCase {
    const char *name;
    LONG mode;
    // The titles in page order after two files, d1.txt and d2.txt, were dropped at once.
    std::vector<std::string> titles;
    std::string startText; // the start page's text afterwards
};

class Drops : public Pages, public ::testing::WithParamInterface<DropCase>
{
};

void PrintTo(const DropCase &c, std::ostream *os)
{
    *os << c.name;
}

TEST_P(Drops, FilesDroppedOnThePagesFollowTheDropMode)
{
    const DropCase &c = GetParam();
    file("d1.txt", "one\n");
    file("d2.txt", "two\n");
    SetAttrs(ws, MUIA_MGroup_DropMode, c.mode);
    // Both files lie in the same directory and share this one lock, so it is released once.
    BPTR lock = Lock(dir.c_str(), ACCESS_READ);
    std::vector<WBArg> args{{lock, const_cast<STRPTR>("d1.txt")}, {lock, const_cast<STRPTR>("d2.txt")}};
    AppMessage msg;
    msg.am_NumArgs = 2;
    msg.am_ArgList = args.data();
    // The message and its arguments are locals of this test, so runPushed() has to finish the drop
    // before they go.
    SetAttrs(grp, MUIA_AppMessage, &msg);
    runPushed();
    UnLock(lock);
    EXPECT_EQ(titles(), c.titles);
    select(0);
    Object *start = members(members(grp).front()).front();
    // The text is a copy that the caller frees. A null pointer is treated as an empty text.
    char *text = reinterpret_cast<char *>(xget(start, MUIA_pagED_TextLF));
    EXPECT_EQ(std::string(text ? text : ""), c.startText);
    std::free(text);
}

// Dropped on the current page, the first file fills it and the second gets a page of its own. In
// the new-page mode the start page stays empty and untitled. In the last mode no file is opened
// and the two names are inserted with a space between them.
INSTANTIATE_TEST_SUITE_P(
    Pages, Drops,
    ::testing::Values(DropCase{"CurrentPage", DROP_CURRENT_PAGE, {"d1.txt", "d2.txt"}, "one\n"},
                      DropCase{"NewPage", DROP_NEW_PAGE, {"New File", "d1.txt", "d2.txt"}, ""},
                      DropCase{"InsertName", DROP_INSERT_NAME, {"New File"}, "d1.txt d2.txt"}),
    [](const ::testing::TestParamInfo<DropCase> &i) { return std::string(i.param.name); });

TEST_F(Pages, SettingsReachOnlyThePagesStillOpen)
{
    run(MUIM_MGroup_AskMeNewPage);
    run(MUIM_MGroup_AskMeNewPage);
    // Two of the three pages remain. The settings are made after this, so a group that still
    // passed them on to the closed page would be caught.
    run(MUIM_MGroup_AskMeCloseCurrentPage);
    SetAttrs(grp, MUIA_grpED_WrapColumn, 33);
    SetAttrs(grp, MUIA_grpED_ContextMenu, TRUE);
    for (Object *p : members(members(grp).front())) {
        EXPECT_EQ(xget(p, MUIA_pagED_WrapColumn), 33u);
        EXPECT_EQ(xget(p, MUIA_pagED_ContextMenu), 1u);
    }
}

} // namespace

// ---- the go-to-line panel ----

class GoToLine : public Pages
{
  protected:
    // Opens a file of 300 lines and shows the panel. The text ends in a line end, so the editor
    // has one more, empty line: indexes run from 0 to 300.
    void SetUp() override
    {
        Pages::SetUp();
        openFiles({file("lines.txt", lines(300))});
        show();
    }
    static std::string lines(int n)
    {
        std::string t;
        for (int i = 1; i <= n; ++i)
            t += "line " + std::to_string(i) + "\n";
        return t;
    }
    // The method switches the panel on and off, so this may be called only while it is hidden. The
    // pointers to the panel and its row are fetched anew each time.
    void show()
    {
        DoMethod(ws, MUIM_MGroup_AskMeHSGoToLine);
        runPushed();
        // With no find bar open, the panel is the member right behind the pages.
        panel = members(grp).at(1);
        ASSERT_EQ(OCLASS(panel), goToLineClass->mcc_Class);
        // The panel's row: close bar, label, number field, Go! bar.
        row = members(members(panel).at(0));
        ASSERT_EQ(row.size(), 4u);
    }
    Object *number() { return row[2]; }
    using Pages::enter;
    // Sets the field and then sends Return through the fixture's own enter(). The using
    // declaration above is needed because this overload would otherwise hide that one.
    void enter(const char *digits)
    {
        SetAttrs(number(), MUIA_String_Contents, digits);
        enter(number());
    }
    std::string command() { return str(xget(panel, MUIA_goToLine_Command)); }
    // Tells an attribute that is null from one that is an empty string, which the tests treat as
    // different answers.
    static std::string str(IPTR p) { return p ? reinterpret_cast<const char *>(p) : "(null)"; }
    // The background of the field's widget, which the panel changes to show success or failure.
    QColor fieldColour() { return muiAreaContent(number())->palette().color(QPalette::Base); }

    Object *panel = nullptr;
    std::vector<Object *> row;
};

TEST_F(GoToLine, EnterOrGoMovesTheCursorToTheLineCountedFromOne)
{
    struct Case {
        const char *typed;
        std::string command;
        LONG line;  // the cursor's line after, from 0
        LONG state; // 1 reached; 0 not: a line past the end takes the cursor to the last
    };
    // The user counts from 1 and the command from 0, so 250 sends "GOTOLINE 249". The last case
    // asks for a line far past the end: the cursor stops at index 300, the empty last line, and
    // the state is 0.
    for (const Case &c : {Case{"1", "GOTOLINE 0", 0, 1}, Case{"250", "GOTOLINE 249", 249, 1},
                          Case{"7", "GOTOLINE 6", 6, 1}, Case{"999999999", "GOTOLINE 999999998", 300, 0}}) {
        SCOPED_TRACE(c.typed);
        enter(c.typed);
        EXPECT_EQ(command(), c.command);
        EXPECT_EQ(static_cast<LONG>(xget(grp, MUIA_grpED_CursorY)), c.line);
        EXPECT_EQ(static_cast<LONG>(xget(panel, MUIA_goToLine_State)), c.state);
    }
    // Go! with what the field holds.
    SetAttrs(number(), MUIA_String_Contents, "12");
    press(row[3]);
    EXPECT_EQ(command(), "GOTOLINE 11");
    EXPECT_EQ(static_cast<LONG>(xget(grp, MUIA_grpED_CursorY)), 11);
}

TEST_F(GoToLine, AnEmptyFieldSendsAnEmptyCommandThatFailsRed)
{
    enter("5");
    const QColor green = fieldColour();
    EXPECT_GT(green.green(), 200);
    EXPECT_LT(green.red(), 120);
    // "0" names no line when counting from 1, so it is treated like an empty field.
    for (const char *typed : {"", "0"}) {
        SCOPED_TRACE(typed);
        enter(typed);
        EXPECT_EQ(command(), "");
        EXPECT_EQ(static_cast<LONG>(xget(panel, MUIA_goToLine_State)), 0);
        EXPECT_GT(fieldColour().red(), 200);
        EXPECT_LT(fieldColour().green(), 120);
        EXPECT_EQ(static_cast<LONG>(xget(grp, MUIA_grpED_CursorY)), 4);
    }
    // Any other state gives the field its usual colour back.
    SetAttrs(panel, MUIA_goToLine_State, 2);
    EXPECT_EQ(fieldColour(), QApplication::palette(muiAreaContent(number())).color(QPalette::Base));
}

TEST_F(GoToLine, GoTwiceRunsTheCommandTwice)
{
    int heard = 0;
    Hook count{[](Hook *h, APTR, APTR) -> IPTR {
                   ++*static_cast<int *>(h->h_Data);
                   return 0;
               },
               nullptr, &heard};
    muiNotify(panel, MUIA_goToLine_Command, MUIV_EveryTime, panel, MUIM_CallHook, &count);
    SetAttrs(number(), MUIA_String_Contents, "3");
    press(row[3]);
    DoMethod(grp, MUIM_grpED_ClipProc, "GOTOLINE 0");
    press(row[3]);
    // The command attribute gets an equal value the second time, and its listeners have to be
    // called all the same.
    EXPECT_EQ(heard, 2);
    EXPECT_EQ(static_cast<LONG>(xget(grp, MUIA_grpED_CursorY)), 2);
    // The hook and the counter end with this function, so the notification is removed first.
    DoMethod(panel, MUIM_KillNotify, MUIA_goToLine_Command);
}

TEST_F(GoToLine, CloseHidesItAndShowingAgainEmptiesTheFieldAndGivesItTheKeys)
{
    enter("9");
    press(row[0]);
    EXPECT_EQ(members(grp).size(), 1u);
    EXPECT_FALSE(xget(ws, MUIA_MGroup_GoToLineShown));
    EXPECT_TRUE(xget(panel, MUIA_goToLine_Close));
    show();
    EXPECT_EQ(str(xget(number(), MUIA_String_Contents)), "");
    // The field has the keys at once, so a number can be typed without a click.
    EXPECT_EQ(reinterpret_cast<Object *>(xget(win, MUIA_Window_ActiveObject)), number());
    EXPECT_FALSE(xget(panel, MUIA_goToLine_Close));
    // Closed while it has the keys, the page's editor takes them back.
    DoMethod(ws, MUIM_MGroup_AskMeHSGoToLine);
    runPushed();
    auto *active = reinterpret_cast<Object *>(xget(win, MUIA_Window_ActiveObject));
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(OCLASS(active), EDClass->mcc_Class);
}

TEST_F(GoToLine, TheFieldTakesNineDigitsAndNothingElse)
{
    QWidget *field = muiAreaContent(number());
    field->setFocus();
    // Ten digits with a letter, a dash and a space among them. The three others are refused, and
    // so is the final 0, being the tenth digit.
    for (char c : std::string("1a2- 34567890")) {
        const QString text(QLatin1Char{c});
        // The key code is 0 and only the text is set, so the field has to judge by the character
        // itself.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
        QCoreApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, text);
        QCoreApplication::sendEvent(field, &release);
    }
    runPushed();
    EXPECT_EQ(str(xget(number(), MUIA_String_Contents)), "123456789");
}

TEST_F(GoToLine, NoImagesShowsTheButtonsAsText)
{
    auto mode = [](Object *bar) { return static_cast<LONG>(xget(bar, MUIA_TheBar_ViewMode)); };
    EXPECT_EQ(mode(row[0]), MUIV_TheBar_ViewMode_Images);
    EXPECT_EQ(mode(row[3]), MUIV_TheBar_ViewMode_ImagesAndText);
    SetAttrs(grp, MUIA_grpED_NoImages, TRUE);
    EXPECT_EQ(mode(row[0]), MUIV_TheBar_ViewMode_Text);
    EXPECT_EQ(mode(row[3]), MUIV_TheBar_ViewMode_Text);
    // As text the buttons get a border, since without an image nothing else would show them as
    // buttons. The borderless look returns with the images.
    EXPECT_FALSE(xget(row[0], MUIA_TheBar_Borderless));
    SetAttrs(grp, MUIA_grpED_NoImages, FALSE);
    EXPECT_EQ(mode(row[0]), MUIV_TheBar_ViewMode_Images);
    EXPECT_EQ(mode(row[3]), MUIV_TheBar_ViewMode_ImagesAndText);
    EXPECT_TRUE(xget(row[3], MUIA_TheBar_Borderless));
}

// ---- the find panel ----

class FindPanel : public Pages
{
  protected:
    // The notification is set once the panel is open, so whatever showing it causes is not
    // recorded as a search.
    void SetUp() override
    {
        Pages::SetUp();
        openFiles({file("cats.txt", "one cat two cat\nCat three\n")});
        show(FALSE);
        muiNotify(panel, MUIA_findBar_Search, MUIV_EveryTime, panel, MUIM_CallHook, &heardHook);
    }
    void TearDown() override
    {
        // The hook is a member of this fixture and points back to it. It is taken off while the
        // panel still exists, before the base class disposes the tree.
        DoMethod(panel, MUIM_KillNotify, MUIA_findBar_Search);
        Pages::TearDown();
    }
    // Switches the find bar, so it is meant for a hidden one, and collects its parts again. The
    // main row holds the close bar, the search string and the bar with Next and Prev., in this
    // order; the replace row is a fourth member while it is shown.
    void show(BOOL replace)
    {
        DoMethod(ws, MUIM_MGroup_AskMeHSFind, replace);
        runPushed();
        panel = findPanel();
        ASSERT_NE(panel, nullptr);
        parts = members(panel);
        ASSERT_EQ(parts.size(), 4u);
        mainRow = members(parts[0]);
        ASSERT_GE(mainRow.size(), 3u);
        const std::vector<Object *> options = members(members(parts[2]).at(0));
        fromTop = members(options.at(0)).at(0);
        caseSensitive = members(options.at(1)).at(0);
    }
    Object *search() { return mainRow[1]; }
    // Looks at the row as it is now and not at mainRow, which was read when the panel opened and
    // does not follow the replace row. Gives nullptr while that row is hidden.
    Object *replaceRow() { return members(parts[0]).size() > 3 ? members(parts[0])[3] : nullptr; }
    Object *replacement() { return members(replaceRow()).at(0); }
    // Typed into a string: every change of its contents.
    void type(Object *string, const std::string &text)
    {
        std::string now = contents(string);
        for (char c : text) {
            now += c;
            SetAttrs(string, MUIA_String_Contents, now.c_str());
        }
        runPushed();
    }
    static std::string contents(Object *string)
    {
        const auto *s = reinterpret_cast<const char *>(xget(string, MUIA_String_Contents));
        return s ? s : "";
    }
    // The text with plain line feeds. The page hands out a copy, freed here.
    std::string pageText()
    {
        auto *page = reinterpret_cast<Object *>(xget(grp, MUIA_grpED_CurrentPage));
        char *t = reinterpret_cast<char *>(xget(page, MUIA_pagED_TextLF));
        std::string s = t ? t : "";
        std::free(t);
        return s;
    }
    LONG state(IPTR attr) { return static_cast<LONG>(xget(panel, attr)); }
    QColor colour(Object *string) { return muiAreaContent(string)->palette().color(QPalette::Base); }

    struct Heard {
        std::string text;
        ULONG flags;
    };
    std::vector<Heard> heard;
    static IPTR heardFunc(Hook *h, APTR obj, APTR)
    {
        // A plain function has no this, so the fixture comes from h_Data. The notification passes
        // no trigger value, so the request is read from the panel itself.
        auto *self = static_cast<FindPanel *>(h->h_Data);
        const auto *r =
            reinterpret_cast<const SearchRequest *>(xget(static_cast<Object *>(obj), MUIA_findBar_Search));
        // Text and flags are copied at once, as the request may be reused for the next search.
        self->heard.push_back({r->text, r->flags});
        return 0;
    }
    Hook heardHook{heardFunc, nullptr, this};

    Object *panel = nullptr, *fromTop = nullptr, *caseSensitive = nullptr;
    std::vector<Object *> parts, mainRow;
};

// However narrow the window is made, the panel keeps its check marks whole and in view; the
// strings give way.
TEST_F(FindPanel, TheCheckMarksStayWholeInTheNarrowestWindow)
{
    DoMethod(panel, MUIM_findBar_SHReplace, TRUE); // the widest the panel gets
    QWidget *top = muiWindowWidget(win);
    ASSERT_NE(top, nullptr);
    // Asks for 100 pixels; Qt stops at the window's minimum width if that is larger. The test thus
    // gets the narrowest window there can be.
    top->resize(100, top->height());
    // Qt posts the layout work, so it has to be delivered before positions are measured.
    QCoreApplication::sendPostedEvents();
    auto box = [&](Object *o) {
        QWidget *w = muiWidget(o);
        return QRect(w->mapTo(top, QPoint(0, 0)), w->size());
    };
    // The part of the panel that lies inside the window. A check mark reaching beyond it would be
    // cut off.
    const QRect shown = box(panel).intersected(top->rect());
    for (Object *check : {fromTop, caseSensitive}) {
        const QRect mark = box(check);
        // A mark squeezed to nothing would pass the next check wherever it stood, so its width is
        // tested first.
        EXPECT_GT(mark.width(), 4);
        EXPECT_TRUE(shown.contains(mark))
            << "check mark at " << mark.x() << "," << mark.y() << " " << mark.width() << "x" << mark.height()
            << " outside " << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height();
    }
}

TEST_F(FindPanel, EachSearchCarriesTheFlagsOfItsOptions)
{
    struct Case {
        bool fromTop, caseSensitive;
        ULONG typing, next, previous;
    };
    // Previous goes on from the cursor as Next does (18, 22).
    for (const Case &c : {Case{true, false, 3, 2, 18}, Case{false, false, 2, 2, 18},
                          Case{true, true, 5, 6, 22}, Case{false, true, 6, 6, 22}}) {
        SCOPED_TRACE(std::to_string(c.fromTop) + " " + std::to_string(c.caseSensitive));
        SetAttrs(fromTop, MUIA_Selected, c.fromTop);
        SetAttrs(caseSensitive, MUIA_Selected, c.caseSensitive);
        SetAttrs(search(), MUIA_String_Contents, "");
        // Emptying the string and setting the options may have caused requests, which are not part
        // of the count below.
        heard.clear();
        // Typing a, b, c searches for a, ab and abc.
        type(search(), "cat");
        enter(search());
        press(mainRow[2], 0); // Next
        press(mainRow[2], 1); // Prev.
        ASSERT_EQ(heard.size(), 6u);
        const std::vector<std::string> texts{"c", "ca", "cat", "cat", "cat", "cat"};
        for (std::size_t i = 0; i < heard.size(); ++i) {
            EXPECT_EQ(heard[i].text, texts[i]) << i;
            // The first four requests come from typing three letters and from Return, the fifth
            // from Next and the last from Prev.
            EXPECT_EQ(heard[i].flags, i < 4 ? c.typing : i == 4 ? c.next : c.previous) << i;
        }
    }
}

TEST_F(FindPanel, FoundIsGreenNotFoundRedAndAReplacementColoursItsString)
{
    type(search(), "two");
    EXPECT_EQ(state(MUIA_findBar_SearchState), 1);
    EXPECT_GT(colour(search()).green(), 200);
    // The string is now "twox", which the page does not hold.
    type(search(), "x");
    EXPECT_EQ(state(MUIA_findBar_SearchState), 0);
    EXPECT_GT(colour(search()).red(), 200);
    EXPECT_LT(colour(search()).green(), 120);
    DoMethod(panel, MUIM_findBar_SHReplace, TRUE);
    // Searches again and so selects "two", which is what the replacement will replace.
    SetAttrs(search(), MUIA_String_Contents, "two");
    type(replacement(), "2");
    enter(replacement());
    EXPECT_EQ(pageText(), "one cat 2 cat\nCat three\n");
    EXPECT_EQ(state(MUIA_findBar_ReplaceState), 1);
    EXPECT_GT(colour(replacement()).green(), 200);
}

TEST_F(FindPanel, AnEmptySearchStringReplacesNothingAndTurnsRed)
{
    DoMethod(panel, MUIM_findBar_SHReplace, TRUE);
    type(replacement(), "dog");
    // Two buttons of the replace bar; 40 is the one for All. Neither may touch the text when there
    // is nothing to search for.
    for (LONG id : {38, 40}) {
        press(members(replaceRow()).at(1), id);
        EXPECT_EQ(state(MUIA_findBar_SearchState), 0) << id;
        EXPECT_EQ(pageText(), "one cat two cat\nCat three\n") << id;
    }
    // The string turned red without a search request being sent.
    EXPECT_TRUE(heard.empty());
}

TEST_F(FindPanel, EnterInTheReplacementReplacesOnceAndAllReplacesEveryOne)
{
    DoMethod(panel, MUIM_findBar_SHReplace, TRUE);
    SetAttrs(search(), MUIA_String_Contents, "cat");
    type(replacement(), "dog");
    enter(replacement());
    EXPECT_EQ(pageText(), "one dog two cat\nCat three\n");
    // From the top, case sensitive off: every cat, Cat too.
    press(members(replaceRow()).at(1), 40);
    EXPECT_EQ(pageText(), "one dog two dog\ndog three\n");
}

// Every match left to right, none overlapping, as a plain reference for the page's Replace All.
// Without case, the code set's (ISO-8859-15) case pairs are one letter; ß has no capital.
std::string replacedEverywhere(const std::string &text, const std::string &what, const std::string &with,
                               bool caseSensitive)
{
    // The parameter is unsigned, so bytes above 127 fall into the ranges below even where char is
    // signed.
    auto fold = [&](unsigned char c) -> unsigned char {
        if (caseSensitive)
            return c;
        // Capitals lie 32 below their small letters: 0xC9 (É) becomes 0xE9 (é). 0xD7 is the
        // multiplication sign and has no case, and the range ends at 0xDE, before ß at 0xDF.
        if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
            return static_cast<unsigned char>(c + 32);
        // These pairs do not lie 32 apart in this code set, so each is listed by itself.
        switch (c) {
        case 0xA6:
            return 0xA8; // Š
        case 0xB4:
            return 0xB8; // Ž
        case 0xBC:
            return 0xBD; // Œ
        case 0xBE:
            return 0xFF; // Ÿ
        default:
            return c;
        }
    };
    auto matchesAt = [&](std::size_t i) {
        // A match that would run past the end of the text is no match. Nothing is read beyond the
        // end, since the length is tested before the character.
        for (std::size_t k = 0; k < what.size(); ++k)
            if (i + k >= text.size() || fold(text[i + k]) != fold(what[k]))
                return false;
        return true;
    };
    std::string out;
    for (std::size_t i = 0; i < text.size();)
        if (matchesAt(i)) {
            out += with;
            // Goes on behind the whole match, so "aa" in "aaaa" is found twice and not three
            // times. The text searched for must not be empty, or this would not advance.
            i += what.size();
        } else {
            out += text[i++];
        }
    return out;
}

TEST_F(FindPanel, AllReplacesTheMatchesOfTheChosenCaseAndSaysWhenThereWereNone)
{
    // In the table below, some literals break after \xDF because the following e would be read as
    // one more hex digit.
    struct Case {
        const char *text, *what, *with;
    };
    // Texts in the editor's 8-bit set: É/é, Œ/œ, Ÿ/ÿ, Š/š, ß, and a text that holds its match
    // twice over.
    const Case cases[] = {
        {"one cat two cat\nCat three\n", "cat", "dog"},
        {"\xC9t\xE9 \xE9t\xE9 \xC9T\xC9 \xE9T\xE9\n", "\xE9t\xE9", "summer"},
        {"\xC9T\xC9 only\n", "\xE9t\xE9", "summer"},
        {"\xBCuvre \xBDuvre \xBDUVRE\n", "\xBDuvre", "work"},
        {"\xBEonne \xFFonne \xBE\xFF\n", "\xFF", "y"},
        {"\xA6koda \xA8koda \xA6KODA\n", "\xA6koda", "car"},
        {"Stra\xDF"
         "e STRASSE stra\xDF"
         "e\n",
         "stra\xDF", "road"},
        {"aaaa AAAA aAaA a\n", "aa", "b"},
    };
    DoMethod(panel, MUIM_findBar_SHReplace, TRUE);
    // Numbers the files, so that each of the fourteen runs opens one of its own with the text
    // unchanged by the run before.
    int n = 0;
    for (const Case &c : cases)
        for (bool cs : {false, true}) {
            SCOPED_TRACE(std::string(c.text) + (cs ? " case-sensitive" : " any case"));
            const fs::path in = file("case" + std::to_string(++n) + ".txt", c.text);
            ASSERT_NE(DoMethod(grp, MUIM_grpED_Open, in.c_str(), 60), 0u);
            // Makes sure the 8-bit letters came through the opening as they were, since the
            // reference works on the same bytes.
            ASSERT_EQ(pageText(), c.text);
            SetAttrs(caseSensitive, MUIA_Selected, cs);
            SetAttrs(search(), MUIA_String_Contents, c.what);
            SetAttrs(replacement(), MUIA_String_Contents, c.with);
            press(members(replaceRow()).at(1), 40);
            // Computed by the simple reference, so the table needs no results of its own. For "ÉTÉ
            // only" and "été" it gives "summer only" in any case and the unchanged text when case
            // counts.
            const std::string expected = replacedEverywhere(c.text, c.what, c.with, cs);
            EXPECT_EQ(pageText(), expected);
            // Something replaced: the replacement turns green; nothing: the search turns red.
            const bool replaced = expected != c.text;
            // 1 is success, 0 failure and 2 neither, so just one of the two strings is coloured at
            // a time.
            EXPECT_EQ(state(MUIA_findBar_ReplaceState), replaced ? 1 : 2);
            EXPECT_EQ(state(MUIA_findBar_SearchState), replaced ? 2 : 0);
        }
}

TEST_F(FindPanel, AllTakesTheCaseBoxAsItIsNowAlsoWhenTheTextIsReplacedByItself)
{
    type(search(), "cat"); // searched without case
    DoMethod(panel, MUIM_findBar_SHReplace, TRUE);
    // Changed after the search and without a new one. If All used the case setting of that search,
    // "Cat three" would turn into "cat three".
    SetAttrs(caseSensitive, MUIA_Selected, TRUE);
    SetAttrs(replacement(), MUIA_String_Contents, "cat");
    press(members(replaceRow()).at(1), 40);
    EXPECT_EQ(pageText(), "one cat two cat\nCat three\n");
}

TEST_F(FindPanel, AReplacementEqualToTheSearchTextReplacesTheSelectionWithoutSearching)
{
    type(search(), "two");
    DoMethod(panel, MUIM_findBar_SHReplace, TRUE);
    heard.clear();
    // Without notification no search starts, so "two" stays selected although the string now says
    // "cat". Both strings are then equal, which is the case under test.
    SetAttrs(search(), MUIA_NoNotify, TRUE, MUIA_String_Contents, "cat");
    SetAttrs(replacement(), MUIA_String_Contents, "cat");
    enter(replacement());
    EXPECT_TRUE(heard.empty());
    // The selection was "two".
    EXPECT_EQ(pageText(), "one cat cat cat\nCat three\n");
}

TEST_F(FindPanel, ShowingItPutsTheMarkedTextInWithoutSearching)
{
    // The panel is open from SetUp, so this call hides it.
    DoMethod(ws, MUIM_MGroup_AskMeHSFind, FALSE); // hide
    runPushed();
    heard.clear();
    DoMethod(grp, MUIM_grpED_ClipProc, "GOTOLINE 0");
    auto *page = reinterpret_cast<Object *>(xget(grp, MUIA_grpED_CurrentPage));
    // Searches in the page directly and so marks "two" without the panel taking part. The 3 is the
    // length of the text.
    DoMethod(page, MUIM_pagED_Search, "two", 3, MUIV_pagED_Search_Find);
    show(FALSE);
    EXPECT_EQ(contents(search()), "two");
    // A search on opening would move the selection away from the word the user has just marked.
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(reinterpret_cast<Object *>(xget(win, MUIA_Window_ActiveObject)), search());
}

TEST_F(FindPanel, ClipboardCommandsGoToThePanelsStringThatHasTheKeys)
{
    DoMethod(panel, MUIM_findBar_SHReplace, TRUE);
    SetAttrs(search(), MUIA_String_Contents, "three");
    SetAttrs(win, MUIA_Window_ActiveObject, search());
    // Sent to the group and not to the string: the group has to find out which object has the keys
    // and pass the command on.
    for (const char *c : {"SELECTALL", "COPY"})
        EXPECT_NE(DoMethod(grp, MUIM_grpED_ClipProc, c), 0u) << c;
    SetAttrs(win, MUIA_Window_ActiveObject, replacement());
    EXPECT_NE(DoMethod(grp, MUIM_grpED_ClipProc, "PASTE"), 0u);
    EXPECT_EQ(contents(replacement()), "three");
    // Had one of the commands reached the editor, the paste would have changed the page.
    EXPECT_EQ(pageText(), "one cat two cat\nCat three\n");
    // Hiding the replace row empties its string.
    DoMethod(panel, MUIM_findBar_SHReplace, FALSE);
    EXPECT_EQ(replaceRow(), nullptr);
    DoMethod(panel, MUIM_findBar_SHReplace, TRUE);
    // Hiding the row emptied its string, so a forgotten replacement does not come back with it.
    EXPECT_EQ(contents(replacement()), "");
    // Closed while it has the keys, the page's editor takes them back.
    SetAttrs(panel, MUIA_findBar_Close, TRUE);
    runPushed();
    auto *active = reinterpret_cast<Object *>(xget(win, MUIA_Window_ActiveObject));
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(OCLASS(active), EDClass->mcc_Class);
}

TEST_F(FindPanel, NoImagesShowsEveryBarAsText)
{
    DoMethod(panel, MUIM_findBar_SHReplace, TRUE);
    // The close bar, the bar with Next and Prev., the bar of the replace row and the one in the
    // panel's last part. The replace row must be shown, as its bar is looked up here.
    const std::vector<Object *> bars{mainRow[0], mainRow[2], members(replaceRow()).at(1),
                                     members(parts[3]).at(0)};
    auto modes = [&] {
        std::vector<LONG> m;
        for (Object *bar : bars)
            m.push_back(static_cast<LONG>(xget(bar, MUIA_TheBar_ViewMode)));
        return m;
    };
    const LONG I = MUIV_TheBar_ViewMode_Images, IT = MUIV_TheBar_ViewMode_ImagesAndText,
               T = MUIV_TheBar_ViewMode_Text;
    EXPECT_EQ(modes(), (std::vector<LONG>{I, IT, IT, IT}));
    SetAttrs(grp, MUIA_grpED_NoImages, TRUE);
    EXPECT_EQ(modes(), (std::vector<LONG>{T, T, T, T}));
    SetAttrs(grp, MUIA_grpED_NoImages, FALSE);
    EXPECT_EQ(modes(), (std::vector<LONG>{I, IT, IT, IT}));
}

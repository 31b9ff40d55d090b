// The panel that searches every open document, in the workspace with real pages: what the tree
// shows, choosing a hit, closing pages, Stop, the edit commands, and the panel going while its
// search runs.
#include "core/catalog_ids.h"
#include "core/loc.h"
#include "core/quillax.h"
#include "exec/exec.h"
#include "intuition/classes.h"
#include "intuition/responder.h"
#include "mcc/nlisttree.h"
#include "mcc/thebar.h"
#include "mui/application.h"
#include "mui/area.h"
#include "mui/gadgets.h"
#include "mui/group.h"
#include "mui/muimaster.h"
#include "mui/window.h"
#include "support/objecttree.h"
#include "support/program_main.h"
#include "workspace/findIntoFilesBar.h"
#include "workspace/grpED.h"
#include "workspace/listED.h"
#include "workspace/mgroup.h"
#include "workspace/paged.h"
#include "workspace/subNListtree.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QThread>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

class Recorder : public Responder
{
  public:
    ResponderAnswer respond(const ResponderQuestion &q, const ShowDialog &) override
    {
        asked.push_back(q.text);
        return {q.defaultButton, {}, false};
    }
    std::vector<std::string> asked;
};

using Node = MUI_NListtree_TreeNode;

class SearchPanel : public ::testing::Test
{
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(openStuff(), 0); }
    static void TearDownTestSuite() { closeStuff(); }
    void SetUp() override
    {
        dir = testSandbox().root() / ("search-" + std::to_string(++counter));
        fs::create_directories(dir);
        app = MUI_NewObject(MUIC_Application);
        ws = NewObject(MGroupClass->mcc_Class, nullptr);
        ASSERT_NE(ws, nullptr);
        win = MUI_NewObject(MUIC_Window, MUIA_Window_RootObject, ws, MUIA_Window_Width, 800,
                            MUIA_Window_Height, 600);
        DoMethod(app, OM_ADDMEMBER, win);
        SetAttrs(win, MUIA_Window_Open, TRUE);
        grp = findIn(ws, [](Object *o) { return OCLASS(o) == grpEDClass->mcc_Class; });
        recorder = std::make_shared<Recorder>();
        previous = setResponder(recorder);
    }
    void TearDown() override
    {
        setResponder(previous);
        if (app)
            MUI_DisposeObject(app);
        EXPECT_EQ(RunningProcessCount(), 0u);
        fs::remove_all(dir);
    }

    void runPushed()
    {
        ULONG sigs = 0;
        DoMethod(app, MUIM_Application_NewInput, &sigs);
        QApplication::processEvents();
    }
    // Turns the input loop, answering the search, until `done` (at most a few seconds).
    bool runUntil(const std::function<bool()> &done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        ULONG waitFor = 0;
        DoMethod(app, MUIM_Application_NewInput, &waitFor);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            ULONG got = SetSignal(0, 0) & waitFor;
            if (!got) {
                QApplication::processEvents();
                QThread::yieldCurrentThread();
                continue;
            }
            SetSignal(0, got);
            waitFor = got;
            DoMethod(app, MUIM_Application_NewInput, &waitFor);
        }
        return true;
    }
    bool searchEnds()
    {
        return runUntil([this] { return !disabled(findButton()); });
    }

    void openFiles(const std::vector<std::pair<std::string, std::string>> &files)
    {
        std::vector<std::string> paths;
        for (const auto &[name, bytes] : files) {
            std::ofstream(dir / name, std::ios::binary) << bytes;
            paths.push_back((dir / name).string());
        }
        std::vector<STRPTR> list;
        for (std::string &p : paths)
            list.push_back(p.data());
        list.push_back(nullptr);
        DoMethod(ws, MUIM_MGroup_AskMeOpenGivenFiles, list.data(), FALSE);
        runPushed();
    }
    void showPanel()
    {
        DoMethod(ws, MUIM_MGroup_AskMeHSFindFiles);
        runPushed();
        panel = findIn(ws, [](Object *o) { return OCLASS(o) == findIntoFilesBarClass->mcc_Class; });
        ASSERT_NE(panel, nullptr);
        string = findIn(panel, [](Object *o) { return OCLASS(o) == customStrClass->mcc_Class; });
        findBar = findIn(panel, [](Object *o) {
            return OCLASS(o) == TheBarClass() && DoMethod(o, MUIM_TheBar_GetObject, 1) != 0;
        });
        closeBar = findIn(panel, [this](Object *o) { return OCLASS(o) == TheBarClass() && o != findBar; });
    }
    Object *button(Object *bar, LONG id)
    {
        return reinterpret_cast<Object *>(DoMethod(bar, MUIM_TheBar_GetObject, id));
    }
    Object *findButton() { return button(findBar, 0); }
    Object *stopButton() { return button(findBar, 1); }
    static bool disabled(Object *o) { return xget(o, MUIA_Disabled) != 0; }
    void press(Object *b)
    {
        SetAttrs(b, MUIA_Pressed, TRUE);
        SetAttrs(b, MUIA_Pressed, FALSE);
    }
    // Types the string and presses Find; the search runs until answered.
    void find(const char *text)
    {
        SetAttrs(string, MUIA_String_Contents, text);
        press(findButton());
    }
    Object *caseCheck()
    {
        Object *probe = muiMakeCheckMark(FALSE);
        IClass *checkMark = OCLASS(probe);
        MUI_DisposeObject(probe);
        return findIn(panel, [checkMark](Object *o) { return OCLASS(o) == checkMark; });
    }
    static std::string repeat(const std::string &piece, int times)
    {
        std::string out;
        for (int i = 0; i < times; ++i)
            out += piece;
        return out;
    }
    Object *tree()
    {
        return findIn(panel, [](Object *o) { return OCLASS(o) == subNListtreeClass->mcc_Class; });
    }
    // The tree as text: "index: name [line, line]" per document.
    std::string shown()
    {
        Object *t = tree();
        if (!t)
            return "detached";
        std::string out;
        for (Node *doc : muiNListtreeChildren(t, nullptr)) {
            out += std::to_string(static_cast<ResultEntry *>(doc->tn_User)->pageIndex) + ": " +
                   muiNListtreeShownText(t, doc) + " [";
            bool first = true;
            for (Node *hit : muiNListtreeChildren(t, doc)) {
                out += (first ? "" : ", ") + muiNListtreeShownText(t, hit);
                first = false;
            }
            out += "]\n";
        }
        return out;
    }
    Node *hitOf(int doc, int hit)
    {
        auto docs = muiNListtreeChildren(tree(), nullptr);
        return muiNListtreeChildren(tree(), docs.at(static_cast<std::size_t>(doc)))
            .at(static_cast<std::size_t>(hit));
    }
    std::string name(const char *file) { return file; }
    LONG current() { return static_cast<LONG>(xget(grp, MUIA_grpED_ActivePage)); }
    std::string marked()
    {
        auto *m = reinterpret_cast<char *>(xget(grp, MUIA_grpED_MarkedText));
        std::string out = m ? m : "";
        std::free(m);
        return out;
    }
    std::string pageText()
    {
        auto *page = reinterpret_cast<Object *>(xget(grp, MUIA_grpED_CurrentPage));
        char *t = reinterpret_cast<char *>(xget(page, MUIA_pagED_TextLF));
        std::string out = t ? t : "";
        std::free(t);
        return out;
    }
    void closePage(LONG index)
    {
        DoMethod(findIn(ws, [](Object *o) { return OCLASS(o) == listClass->mcc_Class; }), MUIM_listED_Select,
                 index);
        runPushed();
        DoMethod(ws, MUIM_MGroup_AskMeClosePage);
        runPushed();
    }

    fs::path dir;
    Object *app = nullptr, *ws = nullptr, *win = nullptr, *grp = nullptr;
    Object *panel = nullptr, *string = nullptr, *findBar = nullptr, *closeBar = nullptr;
    std::shared_ptr<Recorder> recorder;
    std::shared_ptr<Responder> previous;
    static inline int counter = 0;
};

TEST_F(SearchPanel, ListsEachDocumentWithHitsAndItsHitLines)
{
    const std::string longLine = "Cat" + std::string(120, '.');
    openFiles(
        {{"a.txt", "a cat\nnothing\nCAT again\n"}, {"b.txt", "dog\n"}, {"c.txt", longLine + "\nlast cat"}});
    showPanel();
    EXPECT_EQ(shown(), "detached");
    find("cat");
    // While it runs, only Stop can be used.
    EXPECT_FALSE(disabled(stopButton()));
    EXPECT_TRUE(disabled(findButton()));
    EXPECT_TRUE(disabled(string));
    ASSERT_TRUE(searchEnds());
    EXPECT_EQ(shown(), "0: " + name("a.txt") + " [cat, CAT again]\n2: " + name("c.txt") + " [" +
                           longLine.substr(0, HIT_LINE_MAX) + ", cat]\n");
    EXPECT_EQ(muiNListtreeTitle(tree()), "Find in opened document result:");
    auto docs = muiNListtreeChildren(tree(), nullptr);
    EXPECT_TRUE(muiNListtreeShownBoldItalic(tree(), docs[0]));
    EXPECT_FALSE(muiNListtreeShownBoldItalic(tree(), hitOf(0, 0)));
    EXPECT_TRUE(muiNListtreeShownOpen(tree(), docs[1]));
    EXPECT_TRUE(disabled(stopButton()));
    EXPECT_FALSE(disabled(string));
    // Case sensitive, found nowhere: the tree is cleared and stays so.
    Object *probe = muiMakeCheckMark(FALSE);
    IClass *checkMark = OCLASS(probe);
    MUI_DisposeObject(probe);
    SetAttrs(findIn(panel, [checkMark](Object *o) { return OCLASS(o) == checkMark; }), MUIA_Selected, TRUE);
    find("CAT AGAIN!");
    ASSERT_TRUE(searchEnds());
    EXPECT_EQ(shown(), "");
    // An empty string starts nothing, and clears too.
    find("cat");
    ASSERT_TRUE(searchEnds());
    find("");
    EXPECT_FALSE(disabled(findButton()));
    EXPECT_EQ(shown(), "");
}

TEST_F(SearchPanel, HitLinesAndNamesAreShownAsTheyStand)
{
    openFiles({{"x.txt", "cat \33b not bold \33i\n"}});
    showPanel();
    find("cat");
    ASSERT_TRUE(searchEnds());
    EXPECT_EQ(muiNListtreeShownText(tree(), hitOf(0, 0)), "cat \u241Bb not bold \u241Bi");
    EXPECT_FALSE(muiNListtreeShownBoldItalic(tree(), hitOf(0, 0)));
}

TEST_F(SearchPanel, AChosenHitShowsItsPageWithTheHitMarked)
{
    openFiles({{"a.txt", "cat\n"}, {"b.txt", "b\n"}, {"c.txt", "one\nthe cat sat\nthe cat sat\n"}});
    showPanel();
    find("cat");
    ASSERT_TRUE(searchEnds());
    muiNListtreeDoubleClick(tree(), hitOf(1, 1));
    runPushed();
    EXPECT_EQ(current(), 2);
    EXPECT_EQ(marked(), "cat sat");
    EXPECT_EQ(xget(grp, MUIA_grpED_CursorY), 2u);
    // Return in the tree chooses the active one; the same hit again stays where it is.
    SetAttrs(tree(), MUIA_NListtree_Active, hitOf(1, 0));
    SetAttrs(tree(), MUIA_subNListtree_ReturnKey, TRUE);
    runPushed();
    EXPECT_EQ(xget(grp, MUIA_grpED_CursorY), 1u);
    SetAttrs(tree(), MUIA_subNListtree_ReturnKey, TRUE);
    runPushed();
    EXPECT_EQ(xget(grp, MUIA_grpED_CursorY), 1u);
    // The chosen entry belongs to its receiver, which has freed it: the panel keeps none.
    EXPECT_EQ(xget(panel, MUIA_findIntoFilesBar_DoubleClicked), 0u);
    // A document node only opens: nothing is published.
    muiNListtreeDoubleClick(tree(), muiNListtreeChildren(tree(), nullptr)[0]);
    runPushed();
    EXPECT_EQ(xget(panel, MUIA_findIntoFilesBar_DoubleClicked), 0u);
    EXPECT_EQ(current(), 2);
    EXPECT_EQ(xget(grp, MUIA_grpED_CursorY), 1u);
}

// A hit leads to the place it was found at, whatever else on the page looks like it.
TEST_F(SearchPanel, AChosenHitMarksTheOccurrenceItWasFoundAt)
{
    struct Case {
        const char *what;
        std::string text;
        const char *needle;
        bool caseSensitive;
        int hit;
        ULONG line, column;
        std::string marked;
    } cases[] = {
        {"not the same words in another case", "The cat sat\nthe cat sat\n", "the cat sat", true, 0, 1, 11,
         "the cat sat"},
        {"the second of two equal lines", "x\nsame\nsame\n", "same", false, 1, 2, 4, "same"},
        {"the second hit of a line", "cat and cat\n", "cat", false, 1, 0, 11, "cat"},
        {"the last line of many", repeat("cat sat\n", 3000), "cat", false, 2999, 2999, 7, "cat sat"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        openFiles({{"a.txt", c.text}});
        showPanel();
        if (c.caseSensitive)
            SetAttrs(caseCheck(), MUIA_Selected, TRUE);
        find(c.needle);
        ASSERT_TRUE(searchEnds());
        muiNListtreeDoubleClick(tree(), hitOf(0, c.hit));
        runPushed();
        EXPECT_EQ(xget(grp, MUIA_grpED_CursorY), c.line);
        EXPECT_EQ(xget(grp, MUIA_grpED_CursorX), c.column);
        EXPECT_EQ(marked(), c.marked);
        EXPECT_TRUE(recorder->asked.empty());
    }
}

// The page changed after the search: a hit whose line no longer holds it says so and marks
// nothing; one whose line still holds it is marked there.
TEST_F(SearchPanel, AHitWhosePageChangedIsMarkedOnItsLineOrToldGone)
{
    openFiles({{"a.txt", "a cat\nb big cat\n"}});
    showPanel();
    find("cat");
    ASSERT_TRUE(searchEnds());
    DoMethod(grp, MUIM_grpED_InsertLinkInCurrPage, "gone\n");
    runPushed();
    muiNListtreeDoubleClick(tree(), hitOf(0, 0));
    runPushed();
    EXPECT_EQ(recorder->asked, std::vector<std::string>{_(MSG_HIT_NO_LONGER_THERE)});
    EXPECT_EQ(marked(), "");
    recorder->asked.clear();
    muiNListtreeDoubleClick(tree(), hitOf(0, 1));
    runPushed();
    EXPECT_TRUE(recorder->asked.empty());
    EXPECT_EQ(marked(), "cat");
    EXPECT_EQ(xget(grp, MUIA_grpED_CursorY), 1u);
    EXPECT_EQ(xget(grp, MUIA_grpED_CursorX), 5u);
}

// A hit line is document text: it goes through the code set, whatever its bytes look like.
TEST_F(SearchPanel, HitLinesAreShownThroughTheCodeSet)
{
    // Loaded from UTF-8: the page holds "Ã©" as the two bytes C3 A9, which happen to be UTF-8.
    openFiles({{"u.txt", "cat \u00C3\u00A9t\u00C3\u00A9\n"}, {"t.txt", "x\tcat\tsat\x01\n"}});
    showPanel();
    find("cat");
    ASSERT_TRUE(searchEnds());
    EXPECT_EQ(muiNListtreeShownText(tree(), hitOf(0, 0)), "cat \u00C3\u00A9t\u00C3\u00A9");
    EXPECT_EQ(muiNListtreeShownText(tree(), hitOf(1, 0)), "cat     sat\u2401");
    // Copy takes the line as shown.
    SetAttrs(win, MUIA_Window_ActiveObject, tree());
    SetAttrs(tree(), MUIA_NListtree_Active, hitOf(0, 0));
    DoMethod(ws, MUIM_MGroup_AskMeClip, "COPY");
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "cat \u00C3\u00A9t\u00C3\u00A9");
}

// Without case, letters fold as the find bar folds them: by the code set's own pairs
// (ISO-8859-15 here, whose \u0152/\u0153, \u0160/\u0161, \u017D/\u017E and \u0178/\u00FF are not Latin-1's).
TEST_F(SearchPanel, WithoutCaseLettersFoldAsTheFindBarFoldsThem)
{
    openFiles({{"a.txt", "\xBC\xBD \xA6\xA8 \xB4\xB8 \xBE\xFF\n"}});
    showPanel();
    for (const char *needle : {"\xBD", "\xA8", "\xB8", "\xFF"}) {
        find(needle);
        ASSERT_TRUE(searchEnds());
        ASSERT_EQ(muiNListtreeChildren(tree(), nullptr).size(), 1u) << int(UBYTE(needle[0]));
        EXPECT_EQ(muiNListtreeChildren(tree(), muiNListtreeChildren(tree(), nullptr)[0]).size(), 2u)
            << int(UBYTE(needle[0]));
    }
}

TEST_F(SearchPanel, ClosingPagesDropsTheirNodesAndRenumbersTheRest)
{
    openFiles({{"a.txt", "cat\n"}, {"b.txt", "b cat\n"}, {"c.txt", "no\n"}, {"d.txt", "d cat\n"}});
    showPanel();
    find("cat");
    ASSERT_TRUE(searchEnds());
    closePage(1); // with hits
    EXPECT_EQ(shown(), "0: " + name("a.txt") + " [cat]\n2: " + name("d.txt") + " [cat]\n");
    closePage(1); // without
    EXPECT_EQ(shown(), "0: " + name("a.txt") + " [cat]\n1: " + name("d.txt") + " [cat]\n");
    muiNListtreeDoubleClick(tree(), hitOf(1, 0));
    runPushed();
    EXPECT_EQ(current(), 1);
    EXPECT_EQ(pageText(), "d cat\n");
}

// Pages closed while the process still reports by the numbers they had when it started.
TEST_F(SearchPanel, APageClosedDuringTheSearchNeverLeadsToTheWrongPage)
{
    openFiles({{"a.txt", "a cat\n"}, {"b.txt", "b cat\n"}, {"c.txt", "c cat\n"}});
    showPanel();
    find("cat");
    closePage(0); // before the process's first report is answered
    ASSERT_TRUE(searchEnds());
    EXPECT_EQ(shown(), "0: " + name("b.txt") + " [cat]\n1: " + name("c.txt") + " [cat]\n");
    muiNListtreeDoubleClick(tree(), hitOf(1, 0));
    runPushed();
    EXPECT_EQ(pageText(), "c cat\n");
}

TEST_F(SearchPanel, StopEndsTheSearchAfterTheNextHitAndTheNextSearchWorks)
{
    openFiles({{"a.txt", "cat cat cat\n"}, {"b.txt", "cat\n"}});
    showPanel();
    find("cat");
    press(stopButton());
    ASSERT_TRUE(searchEnds());
    EXPECT_EQ(shown(), "0: " + name("a.txt") + " [cat cat cat]\n");
    find("cat");
    ASSERT_TRUE(searchEnds());
    EXPECT_EQ(shown(),
              "0: " + name("a.txt") + " [cat cat cat, cat cat, cat]\n1: " + name("b.txt") + " [cat]\n");
}

// Closed (which stops it) and shown again before the search has ended: the fresh panel shows
// nothing of it, and the stopped search does not go on.
TEST_F(SearchPanel, ShownAgainBeforeAStoppedSearchEndedTheTreeStaysFresh)
{
    openFiles({{"a.txt", "cat cat\n"}, {"b.txt", "cat\n"}, {"c.txt", "cat\n"}});
    showPanel();
    find("cat");
    SetAttrs(panel, MUIA_findIntoFilesBar_Close, TRUE);
    runPushed();
    DoMethod(ws, MUIM_MGroup_AskMeHSFindFiles);
    runPushed();
    ASSERT_TRUE(searchEnds());
    EXPECT_EQ(shown(), "detached");
    EXPECT_FALSE(disabled(string));
    find("cat");
    ASSERT_TRUE(searchEnds());
    EXPECT_EQ(muiNListtreeChildren(tree(), nullptr).size(), 3u);
}

// The search reads its own copy of the string: a new one set on the panel meanwhile (which
// frees the panel's old copy) changes nothing of it.
TEST_F(SearchPanel, TheSearchKeepsItsOwnString)
{
    openFiles({{"a.txt", "alpha beta alpha\n"}, {"b.txt", "beta\n"}});
    showPanel();
    find("alpha");
    SetAttrs(panel, MUIA_findIntoFilesBar_SearchString, "beta!");
    ASSERT_TRUE(searchEnds());
    EXPECT_EQ(shown(), "0: " + name("a.txt") + " [alpha beta alpha, alpha]\n");
}

TEST_F(SearchPanel, ASearchThatCannotStartGivesTheGadgetsBackAndSaysSo)
{
    openFiles({{"a.txt", "cat\n"}});
    showPanel();
    // No signal left for the reply port.
    std::vector<BYTE> taken;
    for (BYTE s; (s = AllocSignal(-1)) != -1;)
        taken.push_back(s);
    find("cat");
    for (BYTE s : taken)
        FreeSignal(s);
    EXPECT_EQ(recorder->asked, std::vector<std::string>{_(MSG_SEARCH_NOT_STARTED)});
    EXPECT_TRUE(disabled(stopButton()));
    EXPECT_FALSE(disabled(findButton()));
    EXPECT_FALSE(disabled(string));
    find("cat");
    ASSERT_TRUE(searchEnds());
    EXPECT_EQ(muiNListtreeChildren(tree(), nullptr).size(), 1u);
}

// While the panel has the keys, no edit command reaches the document.
TEST_F(SearchPanel, EditCommandsWhileThePanelHasTheKeysLeaveTheDocumentAlone)
{
    openFiles({{"a.txt", "cat\n"}});
    DoMethod(grp, MUIM_grpED_InsertLinkInCurrPage, "typed ");
    runPushed();
    DoMethod(grp, MUIM_grpED_ClipProc, "SELECTALL");
    const std::string before = pageText();
    showPanel();
    ASSERT_EQ(reinterpret_cast<Object *>(xget(win, MUIA_Window_ActiveObject)), string);
    for (const char *c : {"UNDO", "DELETE", "ERASE", "ToUpper", "ToLower", "PASTE", "CUT", "REDO"}) {
        DoMethod(ws, MUIM_MGroup_AskMeClip, c);
        EXPECT_EQ(pageText(), before) << c;
    }
    // In the tree, Copy takes the active line; Paste never overwrites the clipboard.
    find("cat");
    ASSERT_TRUE(searchEnds());
    SetAttrs(win, MUIA_Window_ActiveObject, tree());
    SetAttrs(tree(), MUIA_NListtree_Active, hitOf(0, 0));
    QApplication::clipboard()->setText("kept");
    for (const char *c : {"PASTE", "CUT", "UNDO", "DELETE"}) {
        DoMethod(ws, MUIM_MGroup_AskMeClip, c);
        EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "kept") << c;
        EXPECT_EQ(pageText(), before) << c;
    }
    DoMethod(ws, MUIM_MGroup_AskMeClip, "COPY");
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "cat");
}

// The panel goes (the window is disposed, as at quit) with its search at every point of the
// exchange: the process is told to quit, joined, and nothing is left.
TEST_F(SearchPanel, DisposedDuringASearchItsProcessEndsCleanly)
{
    enum class When { Unanswered, Searching, PanelHidden, AfterTheEnd };
    for (When when : {When::Unanswered, When::Searching, When::PanelHidden, When::AfterTheEnd}) {
        SCOPED_TRACE(static_cast<int>(when));
        TearDown();
        SetUp();
        const std::string big = std::string(6'000'000, 'x') + " cat\n";
        openFiles({{"a.txt", when == When::Searching ? big : "cat\n"}, {"b.txt", "cat\n"}});
        showPanel();
        find("cat");
        if (when == When::PanelHidden) {
            DoMethod(ws, MUIM_MGroup_AskMeHSFindFiles);
            runPushed();
        }
        if (when == When::AfterTheEnd) {
            ASSERT_TRUE(searchEnds());
        }
        MUI_DisposeObject(app);
        app = nullptr;
        EXPECT_EQ(RunningProcessCount(), 0u);
    }
}

} // namespace

// The main window's menu strip on a real (offscreen) window: what each item sends, how the
// items follow the page state, and the recently-used-files submenu rebuilt from the file.
#include "workspace/win_p.h"

#include "core/recents.h"
#include "mui/application.h"
#include "mui/menu.h"
#include "mui/window.h"
#include "workspace/mgroup.h"
#include "workspace/win.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// What reached the window and the workspace stand-ins, in order: a method with its words (and
// the strings they point to), or a set of one of their own attributes.
struct Call {
    Object *target = nullptr;
    IPTR id = 0; // method or attribute
    std::vector<IPTR> words;
    std::vector<std::string> strings;
    bool operator==(const Call &) const = default;
};
std::vector<Call> calls;

void PrintTo(const Call &c, std::ostream *os)
{
    *os << std::hex << "0x" << c.id << std::dec << " (";
    for (IPTR w : c.words)
        *os << w << " ";
    for (const std::string &s : c.strings)
        *os << '"' << s << "\" ";
    *os << ")";
}

bool isOwnAttr(IPTR tag)
{
    return (tag >= MUIA_Win_About && tag <= MUIA_Win_ConvertTabs) ||
           (tag >= MUIA_MGroup_Sleep && tag <= MUIA_MGroup_ConvertTabs);
}

// The words each method takes, and which of them are strings or a path list.
struct MethodShape {
    IPTR id;
    int words;
    int stringWord = -1; // a STRPTR
    int listWord = -1;   // a NULL-ended STRPTR array
};
constexpr MethodShape shapes[] = {
    {MUIM_Application_OpenConfigWindow, 1},
    {MUIM_Win_NewPage, 0},
    {MUIM_Win_OpenOneFile, 2, 0},
    {MUIM_MGroup_AskMeOpenOneOrMoreFiles, 3},
    {MUIM_MGroup_AskMeSaveFile, 0},
    {MUIM_MGroup_AskMeSaveAsFile, 0},
    {MUIM_MGroup_AskMeSaveAllPages, 0},
    {MUIM_MGroup_AskMeCloseCurrentPage, 0},
    {MUIM_MGroup_AskMeCloseAllPages, 0},
    {MUIM_MGroup_AskMeCloseOtherPages, 0},
    {MUIM_MGroup_AskMeQuit, 0},
    {MUIM_MGroup_AskMeClip, 1, 0},
    {MUIM_MGroup_AskMeWrapMarkedToN, 1},
    {MUIM_MGroup_AskMeUnwrapMarkedT, 0},
    {MUIM_MGroup_AskMeChangeAlignText, 1},
    {MUIM_MGroup_AskMeHSFind, 1},
    {MUIM_MGroup_AskMeFindMarked, 0},
    {MUIM_MGroup_AskMeHSFindFiles, 0},
    {MUIM_MGroup_AskMeReplaceAllInCurrPage, 0},
    {MUIM_MGroup_AskMeHSGoToLine, 0},
    {MUIM_MGroup_AskMeHSToolBar, 1},
    {MUIM_MGroup_AskMeHSInfoBar, 1},
    {MUIM_MGroup_AskMeHSList, 1},
    {MUIM_MGroup_AskMeOpenGivenFiles, 2, -1, 0},
    {MUIM_MGroup_AskMeUpdateRecentsLabels, 1},
};

// Records the call when it is one of ours; false otherwise.
bool recordMethod(Object *obj, Msg msg)
{
    const auto *w = reinterpret_cast<const IPTR *>(msg);
    for (const MethodShape &s : shapes) {
        if (s.id != msg->MethodID)
            continue;
        Call c{obj, s.id, {}, {}};
        for (int i = 0; i < s.words; ++i) {
            const IPTR word = w[1 + i];
            if (i == s.stringWord) {
                c.strings.emplace_back(word ? reinterpret_cast<const char *>(word) : "<null>");
            } else if (i == s.listWord) {
                for (auto *p = reinterpret_cast<const char *const *>(word); p && *p; ++p)
                    c.strings.emplace_back(*p);
                c.words.push_back(word != 0);
            } else {
                c.words.push_back(word);
            }
        }
        calls.push_back(std::move(c));
        return true;
    }
    return false;
}

// The window and workspace stand-ins: they record what the menu sends them; the workspace also
// keeps every value of its own attributes, so sets notify and gets answer as the real one does.
std::map<IPTR, IPTR> workspaceValues;

IPTR recordSets(Object *obj, opSet *msg, bool keep)
{
    TagItem *walk = msg->ops_AttrList;
    while (TagItem *t = NextTagItem(&walk)) {
        if (!isOwnAttr(t->ti_Tag))
            continue;
        calls.push_back({obj, t->ti_Tag, {t->ti_Data}, {}});
        if (keep)
            workspaceValues[t->ti_Tag] = t->ti_Data;
    }
    return 0;
}

IPTR workspaceDispatcher(IClass *cl, Object *obj, Msg msg)
{
    if (msg->MethodID == OM_SET)
        recordSets(obj, reinterpret_cast<opSet *>(msg), true);
    if (msg->MethodID == OM_GET) {
        auto *g = reinterpret_cast<opGet *>(msg);
        if (isOwnAttr(g->opg_AttrID)) {
            *g->opg_Storage = workspaceValues[g->opg_AttrID];
            return TRUE;
        }
    }
    if (recordMethod(obj, msg))
        return 1;
    return DoSuperMethodA(cl, obj, msg);
}

IPTR applicationDispatcher(IClass *cl, Object *obj, Msg msg)
{
    if (recordMethod(obj, msg))
        return 1;
    return DoSuperMethodA(cl, obj, msg);
}

IPTR windowDispatcher(IClass *cl, Object *obj, Msg msg)
{
    if (msg->MethodID == OM_SET)
        recordSets(obj, reinterpret_cast<opSet *>(msg), false);
    if (recordMethod(obj, msg))
        return 1;
    return DoSuperMethodA(cl, obj, msg);
}

// Every item of a family with its user data, depth first.
void collectItems(Object *family, std::vector<Object *> &out)
{
    auto **list = reinterpret_cast<Object **>(xget(family, MUIA_Family_List));
    std::vector<Object *> children;
    for (; list && *list; ++list)
        children.push_back(*list);
    for (Object *c : children) {
        if (IsInstanceOf(c, MenuitemClass()) && xget(c, MUIA_Menuitem_Title) != NM_BARLABEL)
            out.push_back(c);
        collectItems(c, out);
    }
}

std::vector<QString> texts(QMenu *m)
{
    std::vector<QString> out;
    if (!m)
        return out;
    for (QAction *a : m->actions())
        out.push_back(a->isSeparator() ? QStringLiteral("---") : a->text());
    return out;
}

class WinMenuTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        winClass = MUI_CreateCustomClass(nullptr, MUIC_Window, nullptr, 0, windowDispatcher);
        workspaceClass = MUI_CreateCustomClass(nullptr, MUIC_Group, nullptr, 0, workspaceDispatcher);
        appClass = MUI_CreateCustomClass(nullptr, MUIC_Application, nullptr, 0, applicationDispatcher);
    }
    static void TearDownTestSuite()
    {
        MUI_DeleteCustomClass(winClass);
        MUI_DeleteCustomClass(workspaceClass);
        MUI_DeleteCustomClass(appClass);
    }

    void SetUp() override
    {
        ASSERT_NE(winClass, nullptr);
        ASSERT_NE(workspaceClass, nullptr);
        setenv("QUILLAX_KEYBOARD_LAYOUT", "us", 1);
        progDir = fs::temp_directory_path() / ("quillax-winmenu-" + std::to_string(getpid()));
        fs::create_directories(progDir);
        setenv("QUILLAX_PROGDIR", progDir.c_str(), 1);
        QGuiApplication::clipboard()->clear();
        workspaceValues.clear();
        calls.clear();

        data.fixedFont = TRUE;
        data.createIcon = FALSE;
        data.listHidden = TRUE;
        data.toolBarHidden = FALSE;
        data.infoBarHidden = TRUE;
        data.convertTabs = TRUE;
        data.workspace = NewObject(workspaceClass->mcc_Class, nullptr, TAG_DONE, 0);
        ASSERT_NE(data.workspace, nullptr);
        ASSERT_NE(createMenu(&data), nullptr);
        win = NewObject(winClass->mcc_Class, nullptr, MUIA_Window_Title, "Quillax", MUIA_Window_RootObject,
                        data.workspace, MUIA_Window_Menustrip, data.menuStrip, TAG_DONE, 0);
        ASSERT_NE(win, nullptr);
        setInitialMenuState(&data);
        notifyMenu(&data, win);
        runMenuStateHooks(&data, win);
        calls.clear();
    }

    void TearDown() override
    {
        disposeDetachedRecentItems(&data);
        DisposeObject(win);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(LiveObjectCount(), baseline) << "objects leaked";
        fs::remove_all(progDir);
        unsetenv("QUILLAX_PROGDIR");
    }

    Object *item(LONG number)
    {
        Object *it = menuItem(&data, number);
        EXPECT_NE(it, nullptr) << "no item " << number;
        return it;
    }
    bool enabled(LONG number) { return xget(item(number), MUIA_Menuitem_Enabled) != 0; }
    bool checked(LONG number) { return xget(item(number), MUIA_Menuitem_Checked) != 0; }
    std::string title(LONG number)
    {
        return reinterpret_cast<const char *>(xget(item(number), MUIA_Menuitem_Title));
    }
    void choose(Object *it) { muiMenuAction(it)->trigger(); }
    void choose(LONG number) { choose(item(number)); }
    void workspaceSet(IPTR attr, IPTR value) { SetAttrs(data.workspace, attr, value); }

    void writeRecents(const std::string &text)
    {
        std::ofstream(progDir / "recents.cfg", std::ios::binary) << text;
    }
    std::vector<QString> recentsMenu() { return texts(muiMenuQMenu(data.recentsMenu)); }

    static inline MUI_CustomClass *winClass = nullptr;
    static inline MUI_CustomClass *workspaceClass = nullptr;
    static inline MUI_CustomClass *appClass = nullptr;
    ULONG baseline = LiveObjectCount();
    fs::path progDir;
    WinData data;
    Object *win = nullptr;
};

TEST_F(WinMenuTest, StripReadsAsTheFiveMenus)
{
    std::vector<Object *> menus;
    for (auto **m = reinterpret_cast<Object **>(xget(data.menuStrip, MUIA_Family_List)); *m; ++m)
        menus.push_back(*m);
    std::vector<QString> titles;
    for (Object *m : menus)
        titles.push_back(muiMenuQMenu(m)->title());
    EXPECT_EQ(titles, (std::vector<QString>{"Project", "Edit", "Modify", "Navigation", "Settings"}));
    EXPECT_EQ(texts(muiMenuQMenu(menus[1])),
              (std::vector<QString>{"Cut\tCtrl+X", "Copy\tCtrl+C", "Paste\tCtrl+V", "---", "Delete\tCtrl+D",
                                    "---", "Undo\tCtrl+Z", "Redo\tCtrl+Y", "---", "Erase\tCtrl+3", "---",
                                    "Select All\tCtrl+A"}));
    // Key strings show their keystroke; '>' yields to the window's Ctrl+Shift+. on a US keyboard;
    // labels without a key get none.
    EXPECT_EQ(texts(muiMenuQMenu(menus[3]))[2], "Find previous\tCtrl+Shift+.");
    EXPECT_EQ(muiMenuAction(item(89))->text(), "Justify Block Right");
    EXPECT_EQ(muiMenuAction(item(105))->text(), "Fixed Font?");
    EXPECT_EQ(texts(muiMenuQMenu(item(293))).size(), 6u);
    EXPECT_EQ(recentsMenu(), (std::vector<QString>{"---", "Open All\tCtrl+="}));
}

TEST_F(WinMenuTest, InitialStateFollowsTheSettingsAndDisablesWhatNeedsAPage)
{
    const std::map<LONG, bool> checks = {{105, true}, {106, false}, {104, false}, {103, true}, {294, false},
                                         {472, true}, {88, false},  {89, false},  {90, false}};
    for (const auto &[number, on] : checks)
        EXPECT_EQ(checked(number), on) << number;

    // Paste was checked once at start against the (empty) clipboard.
    const std::vector<IPTR> expected = {70,  247, 246, 249, 79, 80, 81, 83,  84, 85,
                                        243, 88,  89,  90,  92, 93, 94, 290, 291};
    std::vector<Object *> items;
    collectItems(data.menuStrip, items);
    std::vector<IPTR> disabled;
    for (Object *it : items)
        if (!xget(it, MUIA_Menuitem_Enabled))
            disabled.push_back(xget(it, MUIA_UserData));
    std::sort(disabled.begin(), disabled.end());
    std::vector<IPTR> sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(disabled, sorted);
    EXPECT_TRUE(calls.empty()) << "setting the start state sent nothing";

    // With text on the clipboard and a modified page at start, the hooks enable Paste and Save.
    QGuiApplication::clipboard()->setText(QStringLiteral("clip"));
    workspaceValues[MUIA_MGroup_Changes] = TRUE;
    runMenuStateHooks(&data, win);
    EXPECT_TRUE(enabled(81));
    EXPECT_TRUE(enabled(70));
    EXPECT_FALSE(enabled(79)) << "nothing marked";
    EXPECT_FALSE(enabled(83));
}

TEST_F(WinMenuTest, EveryItemSendsItsCommand)
{
    std::vector<Object *> items;
    collectItems(data.menuStrip, items);
    for (Object *it : items)
        SetAttrs(it, MUIA_Menuitem_Enabled, TRUE);
    Object *ws = data.workspace;
    auto clip = [&](const char *cmd) { return Call{ws, MUIM_MGroup_AskMeClip, {}, {cmd}}; };
    auto wsSet = [&](IPTR attr, IPTR v) { return Call{ws, attr, {v}, {}}; };
    auto winSet = [&](IPTR attr) { return Call{win, attr, {TRUE}, {}}; };
    auto wsDo = [&](IPTR method, std::vector<IPTR> words = {}) { return Call{ws, method, words, {}}; };
    const std::vector<std::pair<LONG, Call>> cases = {
        {67, Call{win, MUIM_Win_NewPage, {}, {}}},
        {68, wsDo(MUIM_MGroup_AskMeOpenOneOrMoreFiles, {TRUE, PAGE_OPEN_LOAD, 0})},
        {69, wsDo(MUIM_MGroup_AskMeOpenOneOrMoreFiles, {FALSE, PAGE_OPEN_LOAD, 0})},
        {292, wsDo(MUIM_MGroup_AskMeOpenOneOrMoreFiles, {TRUE, PAGE_OPEN_INSERT, 0})},
        {70, wsDo(MUIM_MGroup_AskMeSaveFile)},
        {71, wsDo(MUIM_MGroup_AskMeSaveAsFile)},
        {247, wsDo(MUIM_MGroup_AskMeSaveAllPages)},
        {72, winSet(MUIA_Win_Export)},
        {323, winSet(MUIA_Win_PrintNow)},
        {324, winSet(MUIA_Win_PrintCustom)},
        {73, wsDo(MUIM_MGroup_AskMeCloseCurrentPage)},
        {246, wsDo(MUIM_MGroup_AskMeCloseAllPages)},
        {249, wsDo(MUIM_MGroup_AskMeCloseOtherPages)},
        {74, winSet(MUIA_Win_About)},
        {236, winSet(MUIA_Win_Iconify)},
        {77, wsDo(MUIM_MGroup_AskMeQuit)},
        {79, clip("CUT")},
        {80, clip("COPY")},
        {81, clip("PASTE")},
        {82, clip("DELETE")},
        {83, clip("UNDO")},
        {84, clip("REDO")},
        {85, clip("ERASE")},
        {86, clip("SELECTALL")},
        {92, wsDo(MUIM_MGroup_AskMeWrapMarkedToN, {78})},
        {93, winSet(MUIA_Win_WrapCustom)},
        {94, wsDo(MUIM_MGroup_AskMeUnwrapMarkedT)},
        {290, clip("ToUpper")},
        {291, clip("ToLower")},
        {88, wsDo(MUIM_MGroup_AskMeChangeAlignText, {ALIGN_LEFT})},
        {89, wsDo(MUIM_MGroup_AskMeChangeAlignText, {ALIGN_RIGHT})},
        {90, wsDo(MUIM_MGroup_AskMeChangeAlignText, {ALIGN_CENTER})},
        {96, wsDo(MUIM_MGroup_AskMeHSFind, {FALSE})},
        {97, wsSet(MUIA_MGroup_FindNext, TRUE)},
        {468, wsSet(MUIA_MGroup_FindPrevious, TRUE)},
        {243, wsDo(MUIM_MGroup_AskMeFindMarked)},
        {366, wsDo(MUIM_MGroup_AskMeHSFindFiles)},
        {98, wsDo(MUIM_MGroup_AskMeHSFind, {TRUE})},
        {99, wsSet(MUIA_MGroup_ReplaceNext, TRUE)},
        {457, wsDo(MUIM_MGroup_AskMeReplaceAllInCurrPage)},
        {100, wsDo(MUIM_MGroup_AskMeHSGoToLine)},
        {102, winSet(MUIA_Win_EditPrefs)},
        {385, winSet(MUIA_Win_ToolbarPrefs)},
        {108, winSet(MUIA_Win_SaveToolTypes)},
        // The toggles pass on the new check mark: the show/hide methods take its opposite.
        {103, wsDo(MUIM_MGroup_AskMeHSToolBar, {TRUE})}, // shown at start: now hide
        {294, wsDo(MUIM_MGroup_AskMeHSInfoBar, {FALSE})},
        {104, wsDo(MUIM_MGroup_AskMeHSList, {FALSE})},
        {105, wsSet(MUIA_MGroup_FixedFont, FALSE)},
        {106, wsSet(MUIA_MGroup_CreateIcon, TRUE)},
        {472, wsSet(MUIA_MGroup_ConvertTabs, FALSE)},
    };
    for (const auto &[number, expected] : cases) {
        calls.clear();
        choose(number);
        EXPECT_EQ(calls, std::vector<Call>{expected}) << "item " << number;
    }
    // MUI... opens the platform's settings window through the application.
    Object *app = NewObject(appClass->mcc_Class, nullptr, TAG_DONE, 0);
    ASSERT_NE(app, nullptr);
    data.application = app;
    calls.clear();
    choose(107);
    EXPECT_EQ(calls, (std::vector<Call>{{app, MUIM_Application_OpenConfigWindow, {0}, {}}}));
    data.application = nullptr;
    DisposeObject(app);
}

TEST_F(WinMenuTest, MarkingEnablesTheMarkedTextItemsTogetherAndPasteFollowsTheClipboard)
{
    const std::vector<LONG> markedItems = {79, 80, 85, 92, 93, 94, 290, 291, 243, 88, 89, 90};
    struct Step {
        IPTR marked;
        bool clipboardText;
    };
    for (const Step &s : {Step{TRUE, false}, Step{FALSE, true}, Step{TRUE, true}}) {
        SCOPED_TRACE(testing::Message() << "marked " << s.marked << ", clipboard " << s.clipboardText);
        if (s.clipboardText)
            QGuiApplication::clipboard()->setText(QStringLiteral("text"));
        else
            QGuiApplication::clipboard()->clear();
        workspaceSet(MUIA_MGroup_Marked, s.marked);
        for (LONG n : markedItems)
            EXPECT_EQ(enabled(n), s.marked != 0) << n;
        EXPECT_EQ(enabled(81), s.clipboardText);
        EXPECT_FALSE(enabled(70)) << "Save follows the changes alone";
    }
}

TEST_F(WinMenuTest, PageStateHooksEnableCheckAndRetitle)
{
    // Several pages: the three items that need a second page come and go together.
    for (IPTR several : {TRUE, FALSE, TRUE}) {
        workspaceSet(MUIA_MGroup_SeveralPages, several);
        for (LONG n : {246, 247, 249})
            EXPECT_EQ(enabled(n), several != 0) << n;
    }
    const std::pair<IPTR, LONG> singles[] = {
        {MUIA_MGroup_Changes, 70}, {MUIA_MGroup_Undo, 83}, {MUIA_MGroup_Redo, 84}};
    for (const auto &[attr, number] : singles) {
        workspaceSet(attr, TRUE);
        EXPECT_TRUE(enabled(number)) << number;
        workspaceSet(attr, FALSE);
        EXPECT_FALSE(enabled(number)) << number;
    }

    // Alignment: exactly one justify item checked; anything unknown counts as centred.
    const std::pair<IPTR, LONG> aligns[] = {{ALIGN_LEFT, 88}, {ALIGN_RIGHT, 89}, {ALIGN_CENTER, 90}, {0, 90}};
    for (const auto &[align, number] : aligns) {
        workspaceSet(MUIA_MGroup_Align, align);
        for (LONG n : {88, 89, 90})
            EXPECT_EQ(checked(n), n == number) << "align " << align << ", item " << n;
    }

    // Panels: the items that open them read as closing them while they are shown.
    struct Retitle {
        IPTR attr;
        IPTR value;
        LONG number;
        const char *title;
    };
    const Retitle retitles[] = {
        {MUIA_MGroup_FindHidden, FALSE, 96, "Close the Find panel"},
        {MUIA_MGroup_FindHidden, TRUE, 96, "Find..."},
        {MUIA_MGroup_FindFilesHidden, FALSE, 366, "Hide Find in opened documents"},
        {MUIA_MGroup_FindFilesHidden, TRUE, 366, "Find in opened documents..."},
        {MUIA_MGroup_GoToLineShown, TRUE, 100, "Close the Go-To-Line panel"},
        {MUIA_MGroup_GoToLineShown, FALSE, 100, "Go to Line..."},
    };
    for (const Retitle &r : retitles) {
        workspaceSet(r.attr, r.value);
        EXPECT_EQ(title(r.number), r.title);
    }
    // The shortcut stays with the retitled item.
    workspaceSet(MUIA_MGroup_FindHidden, FALSE);
    EXPECT_EQ(muiMenuAction(item(96))->text(), "Close the Find panel\tCtrl+F");

    // The replace row: Replace... opens it, Replace Next works while it is there; the find
    // item keeps the panel's title.
    workspaceSet(MUIA_MGroup_ReplaceMode, TRUE);
    EXPECT_FALSE(enabled(98));
    EXPECT_TRUE(enabled(99));
    EXPECT_EQ(title(96), "Close the Find panel");
    workspaceSet(MUIA_MGroup_ReplaceMode, FALSE);
    EXPECT_TRUE(enabled(98));
    EXPECT_FALSE(enabled(99));
    EXPECT_EQ(title(96), "Close the Find panel");
}

TEST_F(WinMenuTest, HidingTheToolBarElsewhereUnchecksToolBarWithoutASecondHide)
{
    ASSERT_TRUE(checked(103));
    checkToolBar(&data, FALSE);
    EXPECT_FALSE(checked(103));
    EXPECT_FALSE(muiMenuAction(item(103))->isChecked());
    EXPECT_TRUE(calls.empty());
    // Choosing the item afterwards shows the bar again.
    choose(103);
    EXPECT_EQ(calls, (std::vector<Call>{{data.workspace, MUIM_MGroup_AskMeHSToolBar, {FALSE}, {}}}));
}

TEST_F(WinMenuTest, RecentsSubmenuIsRebuiltFromTheFile)
{
    const Call relabel{data.workspace, MUIM_MGroup_AskMeUpdateRecentsLabels, {20}, {}};
    struct Step {
        const char *name;
        std::optional<std::string> file; // none: no file
        std::vector<QString> menu;
        bool openAll;
    };
    const std::vector<Step> steps = {
        {"no file at the first start", std::nullopt, {"<Empty>", "---", "Open All\tCtrl+="}, false},
        {"three paths",
         "/d/a.txt\n/d/b.txt\n/d/c.txt\n",
         {"/d/a.txt", "/d/b.txt", "/d/c.txt", "---", "Open All\tCtrl+="},
         true},
        {"one path", "/d/b.txt\n", {"/d/b.txt", "---", "Open All\tCtrl+="}, true},
        {"empty file", "", {"<Empty>", "---", "Open All\tCtrl+="}, false},
        {"six paths: the newest five",
         "/1\n/2\n/3\n/4\n/5\n/6\n",
         {"/1", "/2", "/3", "/4", "/5", "---", "Open All\tCtrl+="},
         true},
        {"two paths", "/x\n/y\n", {"/x", "/y", "---", "Open All\tCtrl+="}, true},
        {"file deleted", std::nullopt, {"<Empty>", "---", "Open All\tCtrl+="}, false},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        if (s.file)
            writeRecents(*s.file);
        else
            fs::remove(progDir / "recents.cfg");
        calls.clear();
        EXPECT_EQ(updateRecentsLabels(&data, win), 1u);
        EXPECT_EQ(recentsMenu(), s.menu);
        EXPECT_EQ(enabled(260), s.openAll);
        if (data.emptyAttached) {
            EXPECT_FALSE(xget(data.emptyItem, MUIA_Menuitem_Enabled));
        }
        EXPECT_EQ(calls, std::vector<Call>{relabel}) << "the tool bar's button is relabelled";
    }
    // With no file, Open All (from the tool bar) has nothing to open.
    calls.clear();
    openAllRecents(&data);
    EXPECT_EQ(calls,
              (std::vector<Call>{{data.workspace, MUIM_MGroup_AskMeOpenGivenFiles, {FALSE, FALSE}, {}}}));
}

TEST_F(WinMenuTest, RecentItemsOpenTheFullPathsAndOpenAllOpensEveryOne)
{
    const std::string longPath = "/home/someone/projects/quillax/notes/2026/december-plans.txt";
    writeRecents(longPath + "\n/tmp/b\n/tmp/c\n");
    ASSERT_EQ(updateRecentsLabels(&data, win), 1u);

    // The long path reads shortened to the label width, its tail kept.
    const std::string label = recentsMenu()[0].toStdString();
    EXPECT_LE(label.size(), 20u);
    EXPECT_NE(label, longPath);
    const std::string tail = label.rfind("...", 0) == 0 ? label.substr(3) : label;
    EXPECT_EQ(longPath.substr(longPath.size() - tail.size()), tail);

    calls.clear();
    choose(data.recentItems[0]);
    choose(data.recentItems[2]);
    EXPECT_EQ(calls, (std::vector<Call>{{win, MUIM_Win_OpenOneFile, {FALSE}, {longPath}},
                                        {win, MUIM_Win_OpenOneFile, {FALSE}, {"/tmp/c"}}}));

    calls.clear();
    choose(260);
    EXPECT_EQ(calls, (std::vector<Call>{{data.workspace,
                                         MUIM_MGroup_AskMeOpenGivenFiles,
                                         {TRUE, FALSE},
                                         {longPath, "/tmp/b", "/tmp/c"}}}));

    // An item beyond the file's lines (not in the menu, but still notified) opens nothing.
    calls.clear();
    SetAttrs(data.recentItems[3], MUIA_Menuitem_Trigger, data.recentItems[3]);
    EXPECT_TRUE(calls.empty());

    // A narrower width is passed on and shortens the labels further.
    data.recentsMenuWidth = 8;
    calls.clear();
    ASSERT_EQ(updateRecentsLabels(&data, win), 1u);
    EXPECT_LE(recentsMenu()[0].size(), 8);
    EXPECT_EQ(calls, (std::vector<Call>{{data.workspace, MUIM_MGroup_AskMeUpdateRecentsLabels, {8}, {}}}));
}

} // namespace

// The main window's menu strip on a real (offscreen) window: what each item sends, how the
// items follow the page state, and the recently-used-files submenu rebuilt from the file.
#include "workspace/win_p.h"

#include "core/catalog_ids.h"
#include "core/recents.h"
#include "mui/application.h"
#include "mui/menu.h"
#include "mui/window.h"
#include "support/recording_responder.h"
#include "system/system.h"
#include "workspace/command_calls.h"
#include "workspace/menu_items.h"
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
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// The window and workspace stand-ins: they record what the menu sends them; the workspace also
// keeps every value of its own attributes, so sets notify and gets answer as the real one does.
std::map<IPTR, IPTR> workspaceValues;

// Stores each of the program's own attributes in the order of the tag list and leaves the list
// unchanged, so the superclass still gets it whole. With keep, the value is also stored for later
// gets; if a tag occurs twice, the last value stays.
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

// A set is stored before it goes on to the superclass, whose notifications may call menu hooks
// that read the attribute back; they must find the new value. Gets of the program's own attributes
// are answered from the map and go no further. A method taken by recordMethod is answered with 1.
IPTR workspaceDispatcher(IClass *cl, Object *obj, Msg msg)
{
    if (msg->MethodID == OM_SET)
        recordSets(obj, reinterpret_cast<opSet *>(msg), true);
    if (msg->MethodID == OM_GET) {
        auto *g = reinterpret_cast<opGet *>(msg);
        // An attribute that was not set before reads as 0, because looking it up in the map
        // creates a zero entry. A fresh workspace therefore has nothing marked, changed or
        // undoable.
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

// Sets are recorded but not kept, as opposed to the workspace: the superclass receives them, and a
// get of the window's own attributes finds no stored value here.
IPTR windowDispatcher(IClass *cl, Object *obj, Msg msg)
{
    if (msg->MethodID == OM_SET)
        recordSets(obj, reinterpret_cast<opSet *>(msg), false);
    if (recordMethod(obj, msg))
        return 1;
    return DoSuperMethodA(cl, obj, msg);
}

// The text of an action includes the shortcut after a tab, as in "Cut\tCtrl+X", so one comparison
// covers labels, keys, order and separators. A null menu gives an empty list.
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
        // The system is chosen before the menu is created. A derived fixture sets the field in its
        // constructor, which runs before SetUp.
        setSystem(system);
        responder = std::make_shared<RecordingResponder>();
        previousResponder = setResponder(responder);
        // The process number keeps test processes that run at the same time out of each other's
        // directory.
        progDir = fs::temp_directory_path() / ("quillax-winmenu-" + std::to_string(getpid()));
        fs::create_directories(progDir);
        setenv("QUILLAX_PROGDIR", progDir.c_str(), 1);
        QGuiApplication::clipboard()->clear();
        // The map and the call list are globals that outlive a fixture, so values of the previous
        // test would otherwise answer the hooks.
        workspaceValues.clear();
        calls.clear();

        // The settings are mixed on purpose, so that some checks start on and others off. For the
        // three Hidden fields, TRUE means an unchecked item.
        data.fixedFont = TRUE;
        data.createIcon = FALSE;
        data.listHidden = TRUE;
        data.toolBarHidden = FALSE;
        data.infoBarHidden = TRUE;
        data.convertTabs = TRUE;
        // The order matters: createMenu works on the settings and workspace in data, and the
        // window then needs both the workspace and the finished menu strip.
        data.workspace = NewObject(workspaceClass->mcc_Class, nullptr, TAG_DONE, 0);
        ASSERT_NE(data.workspace, nullptr);
        ASSERT_NE(createMenu(&data), nullptr);
        win = NewObject(winClass->mcc_Class, nullptr, MUIA_Window_Title, "Quillax", MUIA_Window_RootObject,
                        data.workspace, MUIA_Window_Menustrip, data.menuStrip, TAG_DONE, 0);
        ASSERT_NE(win, nullptr);
        // First the start state is set, then the notifications are added, then the hooks run once.
        // A notification reports only later changes, so the state the workspace already has must
        // be fetched by that one run.
        setInitialMenuState(&data);
        notifyMenu(&data, win);
        runMenuStateHooks(&data, win);
        // Whatever the preparation sent is dropped, so each test begins with an empty list and
        // sees only its own commands.
        calls.clear();
    }

    void TearDown() override
    {
        // Recent items that are not in the submenu have no parent that would free them, so they go
        // separately. The window then disposes of its workspace and menu strip.
        disposeDetachedRecentItems(&data);
        DisposeObject(win);
        // Qt objects marked for later deletion are freed only when these events are delivered.
        // They are delivered before the count of live objects is compared.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(LiveObjectCount(), baseline) << "objects leaked";
        fs::remove_all(progDir);
        unsetenv("QUILLAX_PROGDIR");
        setResponder(previousResponder);
        // The system is a global setting, so it goes back to MOS for the tests that follow a run
        // under another system.
        setSystem(System::MOS);
    }

    Object *item(LONG number)
    {
        // A missing item is reported with its number, but the null pointer is still returned,
        // since a function with a result cannot use a fatal assertion.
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
    // Triggering the action is what a click on the item does: a checkable item flips its check
    // mark first, and its command then reports the new state.
    void choose(Object *it) { muiMenuAction(it)->trigger(); }
    void choose(LONG number) { choose(item(number)); }
    void workspaceSet(IPTR attr, IPTR value) { SetAttrs(data.workspace, attr, value); }

    void writeRecents(const std::string &text)
    {
        // The file is opened anew each time, so the text replaces the earlier contents. Binary
        // mode keeps the line ends exactly as the test wrote them.
        std::ofstream(progDir / "recents.cfg", std::ios::binary) << text;
    }
    std::vector<QString> recentsMenu() { return texts(muiMenuQMenu(data.recentsMenu)); }

    static inline MUI_CustomClass *winClass = nullptr;
    static inline MUI_CustomClass *workspaceClass = nullptr;
    static inline MUI_CustomClass *appClass = nullptr;
    // The commands' wiring is checked with every item sending its command; the items whose
    // window is still missing are checked on their own.
    System system = System::MOS;
    std::shared_ptr<RecordingResponder> responder;
    std::shared_ptr<Responder> previousResponder;
    // The count is taken while the fixture is constructed, before SetUp creates its first object,
    // so TearDown can expect exactly the same number.
    ULONG baseline = LiveObjectCount();
    fs::path progDir;
    WinData data;
    Object *win = nullptr;
};

TEST_F(WinMenuTest, StripReadsAsTheFiveMenus)
{
    std::vector<Object *> menus;
    // The family gives its members as an array that ends with a null pointer, which stops the
    // loop.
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
    EXPECT_EQ(muiMenuAction(item(MSG_MENU_JUSTIFY_BLOCK_RIGHT))->text(), "Justify Block Right");
    EXPECT_EQ(muiMenuAction(item(MSG_FIXED_FONT))->text(), "Fixed Font?");
    // The count includes separators, as texts gives one entry for each of them.
    EXPECT_EQ(texts(muiMenuQMenu(item(MSG_TOOLTYPES))).size(), 6u);
    // The recents file has not been read yet, so only the fixed end of the submenu is there; even
    // the "<Empty>" line appears only with the first update.
    EXPECT_EQ(recentsMenu(), (std::vector<QString>{"---", "Open All\tCtrl+="}));
}

TEST_F(WinMenuTest, InitialStateFollowsTheSettingsAndDisablesWhatNeedsAPage)
{
    const std::map<LONG, bool> checks = {{MSG_FIXED_FONT, true},
                                         {MSG_CREATE_ICON, false},
                                         {MSG_MENU_LIST_FILES, false},
                                         {MSG_MENU_TOOL_BAR, true},
                                         {MSG_MENU_INFOBAR, false},
                                         {MSG_CONVERT_TABS, true},
                                         {MSG_MENU_JUSTIFY_BLOCK_LEFT, false},
                                         {MSG_MENU_JUSTIFY_BLOCK_RIGHT, false},
                                         {MSG_MENU_JUSTIFY_BLOCK_CENTER, false}};
    for (const auto &[number, on] : checks)
        EXPECT_EQ(checked(number), on) << number;

    // Paste was checked once at start against the (empty) clipboard.
    const std::vector<IPTR> expected = {MSG_MENU_SAVE,
                                        MSG_MENU_SAVE_ALL,
                                        MSG_MENU_ALL_REGISTERS,
                                        MSG_MENU_OTHER_REGISTERS,
                                        MSG_MENU_CUT,
                                        MSG_MENU_COPY,
                                        MSG_MENU_PASTE,
                                        MSG_MENU_UNDO,
                                        MSG_MENU_REDO,
                                        MSG_MENU_ERASE,
                                        MSG_MENU_FIND_HIGHLIGHTED_TEXT,
                                        MSG_MENU_JUSTIFY_BLOCK_LEFT,
                                        MSG_MENU_JUSTIFY_BLOCK_RIGHT,
                                        MSG_MENU_JUSTIFY_BLOCK_CENTER,
                                        MSG_MENU_COLUMN_79,
                                        MSG_MENU_CHOOSE,
                                        MSG_MENU_UNWRAP_MARKED_TEXT,
                                        MSG_MENU_MARKED_TEXT_WRITTEN_UPPER_CASE,
                                        MSG_MENU_MARKED_TEXT_WRITTEN_LOWER_CASE};
    std::vector<Object *> items;
    collectItems(data.menuStrip, items);
    std::vector<IPTR> disabled;
    // The strip is searched for disabled items, rather than asking for each expected one, so an
    // item that is disabled without being in the list fails as well.
    for (Object *it : items)
        if (!xget(it, MUIA_Menuitem_Enabled))
            disabled.push_back(xget(it, MUIA_UserData));
    // The list above follows the menus, not the numbers, so both sides are sorted before they are
    // compared.
    std::sort(disabled.begin(), disabled.end());
    std::vector<IPTR> sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(disabled, sorted);
    EXPECT_TRUE(calls.empty()) << "setting the start state sent nothing";

    // With text on the clipboard and a modified page at start, the hooks enable Paste and Save.
    QGuiApplication::clipboard()->setText(QStringLiteral("clip"));
    // The value goes straight into the map, without a set and so without a notification. Only the
    // run of the hooks below can bring it to the Save item.
    workspaceValues[MUIA_MGroup_Changes] = TRUE;
    runMenuStateHooks(&data, win);
    EXPECT_TRUE(enabled(MSG_MENU_PASTE));
    EXPECT_TRUE(enabled(MSG_MENU_SAVE));
    EXPECT_FALSE(enabled(MSG_MENU_CUT)) << "nothing marked";
    EXPECT_FALSE(enabled(MSG_MENU_UNDO));
}

TEST_F(WinMenuTest, EveryItemSendsItsCommand)
{
    std::vector<Object *> items;
    collectItems(data.menuStrip, items);
    // Many items start disabled because the page has nothing marked or changed. They are enabled
    // here, as the test is about what an item sends and not about when it may be chosen.
    for (Object *it : items)
        SetAttrs(it, MUIA_Menuitem_Enabled, TRUE);
    Object *ws = data.workspace;
    // These helpers build the expected calls: the receiver, then the method or attribute, then its
    // number arguments, then its strings. The clipboard commands differ only in the string.
    auto clip = [&](const char *cmd) { return Call{ws, MUIM_MGroup_AskMeClip, {}, {cmd}}; };
    auto wsSet = [&](IPTR attr, IPTR v) { return Call{ws, attr, {v}, {}}; };
    auto winSet = [&](IPTR attr) { return Call{win, attr, {TRUE}, {}}; };
    auto wsDo = [&](IPTR method, std::vector<IPTR> words = {}) { return Call{ws, method, words, {}}; };
    // The pairs fix the arguments as well as the methods. Open and Open in New Register send the
    // same method and differ in the first word, TRUE or FALSE; Find and Replace differ in the same
    // way. The Column 79 item sends 78.
    const std::vector<std::pair<LONG, Call>> cases = {
        {MSG_MENU_NEW_REGISTER, Call{win, MUIM_Win_NewPage, {}, {}}},
        {MSG_MENU_OPEN, wsDo(MUIM_MGroup_AskMeOpenOneOrMoreFiles, {TRUE, PAGE_OPEN_LOAD, 0})},
        {MSG_MENU_OPEN_IN_NEW_REGISTER,
         wsDo(MUIM_MGroup_AskMeOpenOneOrMoreFiles, {FALSE, PAGE_OPEN_LOAD, 0})},
        {MSG_MENU_INSERT, wsDo(MUIM_MGroup_AskMeOpenOneOrMoreFiles, {TRUE, PAGE_OPEN_INSERT, 0})},
        {MSG_MENU_SAVE, wsDo(MUIM_MGroup_AskMeSaveFile)},
        {MSG_MENU_SAVE_AS, wsDo(MUIM_MGroup_AskMeSaveAsFile)},
        {MSG_MENU_SAVE_ALL, wsDo(MUIM_MGroup_AskMeSaveAllPages)},
        {MSG_MENU_EXPORT, winSet(MUIA_Win_Export)},
        {MSG_MENU_NOW, winSet(MUIA_Win_PrintNow)},
        {MSG_MENU_CUSTOM, winSet(MUIA_Win_PrintCustom)},
        {MSG_MENU_CURRENT_REGISTER, wsDo(MUIM_MGroup_AskMeCloseCurrentPage)},
        {MSG_MENU_ALL_REGISTERS, wsDo(MUIM_MGroup_AskMeCloseAllPages)},
        {MSG_MENU_OTHER_REGISTERS, wsDo(MUIM_MGroup_AskMeCloseOtherPages)},
        {MSG_MENU_ABOUT_QUILLAX, winSet(MUIA_Win_About)},
        {MSG_MENU_ICONIFY, winSet(MUIA_Win_Iconify)},
        {MSG_MENU_QUIT, wsDo(MUIM_MGroup_AskMeQuit)},
        {MSG_MENU_CUT, clip("CUT")},
        {MSG_MENU_COPY, clip("COPY")},
        {MSG_MENU_PASTE, clip("PASTE")},
        {MSG_MENU_DELETE, clip("DELETE")},
        {MSG_MENU_UNDO, clip("UNDO")},
        {MSG_MENU_REDO, clip("REDO")},
        {MSG_MENU_ERASE, clip("ERASE")},
        {MSG_MENU_SELECT_ALL, clip("SELECTALL")},
        {MSG_MENU_COLUMN_79, wsDo(MUIM_MGroup_AskMeWrapMarkedToN, {78})},
        {MSG_MENU_CHOOSE, winSet(MUIA_Win_WrapCustom)},
        {MSG_MENU_UNWRAP_MARKED_TEXT, wsDo(MUIM_MGroup_AskMeUnwrapMarkedT)},
        {MSG_MENU_MARKED_TEXT_WRITTEN_UPPER_CASE, clip("ToUpper")},
        {MSG_MENU_MARKED_TEXT_WRITTEN_LOWER_CASE, clip("ToLower")},
        {MSG_MENU_JUSTIFY_BLOCK_LEFT, wsDo(MUIM_MGroup_AskMeChangeAlignText, {ALIGN_LEFT})},
        {MSG_MENU_JUSTIFY_BLOCK_RIGHT, wsDo(MUIM_MGroup_AskMeChangeAlignText, {ALIGN_RIGHT})},
        {MSG_MENU_JUSTIFY_BLOCK_CENTER, wsDo(MUIM_MGroup_AskMeChangeAlignText, {ALIGN_CENTER})},
        {MSG_MENU_FIND, wsDo(MUIM_MGroup_AskMeHSFind, {FALSE})},
        {MSG_MENU_FIND_NEXT, wsSet(MUIA_MGroup_FindNext, TRUE)},
        {MSG_FIND_PREVIOUS, wsSet(MUIA_MGroup_FindPrevious, TRUE)},
        {MSG_MENU_FIND_HIGHLIGHTED_TEXT, wsDo(MUIM_MGroup_AskMeFindMarked)},
        {MSG_MENU_FIND_IN_OPENED_DOCUMENTS, wsDo(MUIM_MGroup_AskMeHSFindFiles)},
        {MSG_MENU_REPLACE, wsDo(MUIM_MGroup_AskMeHSFind, {TRUE})},
        {MSG_MENU_REPLACE_NEXT, wsSet(MUIA_MGroup_ReplaceNext, TRUE)},
        {MSG_REPLACE_ALL, wsDo(MUIM_MGroup_AskMeReplaceAllInCurrPage)},
        {MSG_MENU_GO_TO_LINE, wsDo(MUIM_MGroup_AskMeHSGoToLine)},
        {MSG_MENU_EDIT_PREFERENCES, winSet(MUIA_Win_EditPrefs)},
        {MSG_EDIT_TOOLBAR_PREFS, winSet(MUIA_Win_ToolbarPrefs)},
        {MSG_MENU_SAVE_TOOLTYPES, winSet(MUIA_Win_SaveToolTypes)},
        // The toggles pass on the new check mark: the show/hide methods take its opposite.
        {MSG_MENU_TOOL_BAR, wsDo(MUIM_MGroup_AskMeHSToolBar, {TRUE})}, // shown at start: now hide
        {MSG_MENU_INFOBAR, wsDo(MUIM_MGroup_AskMeHSInfoBar, {FALSE})},
        {MSG_MENU_LIST_FILES, wsDo(MUIM_MGroup_AskMeHSList, {FALSE})},
        {MSG_FIXED_FONT, wsSet(MUIA_MGroup_FixedFont, FALSE)},
        {MSG_CREATE_ICON, wsSet(MUIA_MGroup_CreateIcon, TRUE)},
        {MSG_CONVERT_TABS, wsSet(MUIA_MGroup_ConvertTabs, FALSE)},
    };
    for (const auto &[number, expected] : cases) {
        // The list is emptied for each item and then compared whole, so an item that sends its
        // command twice, or a second command beside it, fails. Each toggle is chosen only once, so
        // its expected value follows from the start state.
        calls.clear();
        choose(number);
        EXPECT_EQ(calls, std::vector<Call>{expected}) << "item " << number;
    }
    // MUI... opens the platform's settings window through the application.
    Object *app = NewObject(appClass->mcc_Class, nullptr, TAG_DONE, 0);
    ASSERT_NE(app, nullptr);
    // The application exists only for this one item. It is taken out of data again before its
    // disposal, so that data keeps no pointer to a freed object.
    data.application = app;
    calls.clear();
    choose(MSG_MENU_MUI);
    EXPECT_EQ(calls, (std::vector<Call>{{app, MUIM_Application_OpenConfigWindow, {0}, {}}}));
    data.application = nullptr;
    DisposeObject(app);
}

TEST_F(WinMenuTest, MarkingEnablesTheMarkedTextItemsTogetherAndPasteFollowsTheClipboard)
{
    // These items share one condition, so they must change together. Save and Paste are left out,
    // as the first follows the changes and the second the clipboard.
    const std::vector<LONG> markedItems = {MSG_MENU_CUT,
                                           MSG_MENU_COPY,
                                           MSG_MENU_ERASE,
                                           MSG_MENU_COLUMN_79,
                                           MSG_MENU_CHOOSE,
                                           MSG_MENU_UNWRAP_MARKED_TEXT,
                                           MSG_MENU_MARKED_TEXT_WRITTEN_UPPER_CASE,
                                           MSG_MENU_MARKED_TEXT_WRITTEN_LOWER_CASE,
                                           MSG_MENU_FIND_HIGHLIGHTED_TEXT,
                                           MSG_MENU_JUSTIFY_BLOCK_LEFT,
                                           MSG_MENU_JUSTIFY_BLOCK_RIGHT,
                                           MSG_MENU_JUSTIFY_BLOCK_CENTER};
    struct Step {
        IPTR marked;
        bool clipboardText;
    };
    // The three steps separate the two conditions: marked without clipboard text, clipboard text
    // without a mark, and both. An item that followed the wrong one would fail in the first or
    // second step.
    for (const Step &s : {Step{TRUE, false}, Step{FALSE, true}, Step{TRUE, true}}) {
        SCOPED_TRACE(testing::Message() << "marked " << s.marked << ", clipboard " << s.clipboardText);
        if (s.clipboardText)
            QGuiApplication::clipboard()->setText(QStringLiteral("text"));
        else
            QGuiApplication::clipboard()->clear();
        // The clipboard already has its new contents when the mark is set. The mark differs from
        // the step before in each step, so the set is a real change each time.
        workspaceSet(MUIA_MGroup_Marked, s.marked);
        for (LONG n : markedItems)
            EXPECT_EQ(enabled(n), s.marked != 0) << n;
        EXPECT_EQ(enabled(MSG_MENU_PASTE), s.clipboardText);
        EXPECT_FALSE(enabled(MSG_MENU_SAVE)) << "Save follows the changes alone";
    }
}

TEST_F(WinMenuTest, PageStateHooksEnableCheckAndRetitle)
{
    // Several pages: the three items that need a second page come and go together.
    for (IPTR several : {TRUE, FALSE, TRUE}) {
        // The way back to TRUE shows that the items can be enabled again after they were disabled.
        workspaceSet(MUIA_MGroup_SeveralPages, several);
        for (LONG n : {MSG_MENU_ALL_REGISTERS, MSG_MENU_SAVE_ALL, MSG_MENU_OTHER_REGISTERS})
            EXPECT_EQ(enabled(n), several != 0) << n;
    }
    const std::pair<IPTR, LONG> singles[] = {{MUIA_MGroup_Changes, MSG_MENU_SAVE},
                                             {MUIA_MGroup_Undo, MSG_MENU_UNDO},
                                             {MUIA_MGroup_Redo, MSG_MENU_REDO}};
    // Each of these attributes controls one item of its own, tested in both directions.
    for (const auto &[attr, number] : singles) {
        workspaceSet(attr, TRUE);
        EXPECT_TRUE(enabled(number)) << number;
        workspaceSet(attr, FALSE);
        EXPECT_FALSE(enabled(number)) << number;
    }

    // Alignment: exactly one justify item checked; anything unknown counts as centred.
    const std::pair<IPTR, LONG> aligns[] = {{ALIGN_LEFT, MSG_MENU_JUSTIFY_BLOCK_LEFT},
                                            {ALIGN_RIGHT, MSG_MENU_JUSTIFY_BLOCK_RIGHT},
                                            {ALIGN_CENTER, MSG_MENU_JUSTIFY_BLOCK_CENTER},
                                            {0, MSG_MENU_JUSTIFY_BLOCK_CENTER}};
    for (const auto &[align, number] : aligns) {
        // All three items are checked after each set, so the old check mark must go when the new
        // one comes. The last row sets 0, which is none of the three alignments, and expects the
        // centre item.
        workspaceSet(MUIA_MGroup_Align, align);
        for (LONG n :
             {MSG_MENU_JUSTIFY_BLOCK_LEFT, MSG_MENU_JUSTIFY_BLOCK_RIGHT, MSG_MENU_JUSTIFY_BLOCK_CENTER})
            EXPECT_EQ(checked(n), n == number) << "align " << align << ", item " << n;
    }
    // Showing the paragraph's alignment applies none.
    EXPECT_TRUE(std::none_of(calls.begin(), calls.end(),
                             [](const Call &c) { return c.id == MUIM_MGroup_AskMeChangeAlignText; }));

    // Panels: the items that open them read as closing them while they are shown.
    struct Retitle {
        // Two of the attributes say that a panel is hidden and the third that it is shown, so the
        // value that gives the closing title is FALSE for the first two and TRUE for the last.
        IPTR attr;
        IPTR value;
        LONG number;
        const char *title;
    };
    const Retitle retitles[] = {
        {MUIA_MGroup_FindHidden, FALSE, MSG_MENU_FIND, "Close the Find panel"},
        {MUIA_MGroup_FindHidden, TRUE, MSG_MENU_FIND, "Find..."},
        {MUIA_MGroup_FindFilesHidden, FALSE, MSG_MENU_FIND_IN_OPENED_DOCUMENTS,
         "Hide Find in opened documents"},
        {MUIA_MGroup_FindFilesHidden, TRUE, MSG_MENU_FIND_IN_OPENED_DOCUMENTS, "Find in opened documents..."},
        {MUIA_MGroup_GoToLineShown, TRUE, MSG_MENU_GO_TO_LINE, "Close the Go-To-Line panel"},
        {MUIA_MGroup_GoToLineShown, FALSE, MSG_MENU_GO_TO_LINE, "Go to Line..."},
    };
    // Each panel is shown and then hidden, so the second row of a pair proves that the first title
    // comes back.
    for (const Retitle &r : retitles) {
        workspaceSet(r.attr, r.value);
        EXPECT_EQ(title(r.number), r.title);
    }
    // The shortcut stays with the retitled item.
    workspaceSet(MUIA_MGroup_FindHidden, FALSE);
    // The text of the action is read here instead of the title attribute, because only the text
    // contains the shortcut column.
    EXPECT_EQ(muiMenuAction(item(MSG_MENU_FIND))->text(), "Close the Find panel\tCtrl+F");

    // The replace row: Replace... opens it, Replace Next works while it is there; the find
    // item keeps the panel's title.
    workspaceSet(MUIA_MGroup_ReplaceMode, TRUE);
    // While the replace row is there, Replace... has nothing left to open and is disabled, and
    // Replace Next becomes usable. Both change back when the row goes.
    EXPECT_FALSE(enabled(MSG_MENU_REPLACE));
    EXPECT_TRUE(enabled(MSG_MENU_REPLACE_NEXT));
    EXPECT_EQ(title(MSG_MENU_FIND), "Close the Find panel");
    workspaceSet(MUIA_MGroup_ReplaceMode, FALSE);
    EXPECT_TRUE(enabled(MSG_MENU_REPLACE));
    EXPECT_FALSE(enabled(MSG_MENU_REPLACE_NEXT));
    // FindHidden is still FALSE from the set above, so the panel counts as shown although its
    // replace row has gone.
    EXPECT_EQ(title(MSG_MENU_FIND), "Close the Find panel");
}

TEST_F(WinMenuTest, HidingTheToolBarElsewhereUnchecksToolBarWithoutASecondHide)
{
    ASSERT_TRUE(checked(MSG_MENU_TOOL_BAR));
    // Stands for the bar being hidden by something other than the menu item. The check mark must
    // follow without passing for a choice of the item, which would send the hide command once
    // more.
    checkToolBar(&data, FALSE);
    EXPECT_FALSE(checked(MSG_MENU_TOOL_BAR));
    // The MUI attribute and the Qt action each hold a check state. Both are tested, since the next
    // choice flips the state of the action.
    EXPECT_FALSE(muiMenuAction(item(MSG_MENU_TOOL_BAR))->isChecked());
    EXPECT_TRUE(calls.empty());
    // Choosing the item afterwards shows the bar again.
    choose(MSG_MENU_TOOL_BAR);
    // The item was unchecked, so choosing it checks it. The method takes the opposite of the new
    // mark, which is FALSE, meaning show.
    EXPECT_EQ(calls, (std::vector<Call>{{data.workspace, MUIM_MGroup_AskMeHSToolBar, {FALSE}, {}}}));
}

TEST_F(WinMenuTest, RecentsSubmenuIsRebuiltFromTheFile)
{
    // The number 20 is the label width that goes along with the request. It is the same in each
    // step, as no step changes recentsMenuWidth.
    const Call relabel{data.workspace, MUIM_MGroup_AskMeUpdateRecentsLabels, {20}, {}};
    struct Step {
        const char *name;
        std::optional<std::string> file; // none: no file
        std::vector<QString> menu;
        bool openAll;
        std::vector<std::string> opens; // what Open All (also the tool bar's) opens afterwards
    };
    // The steps run on one menu, each starting from what the step before it left. The list grows,
    // shrinks, empties and fills again, so items are attached and detached in both directions.
    // With six paths the submenu shows five, while Open All still opens all six.
    const std::vector<Step> steps = {
        {"no file at the first start", std::nullopt, {"<Empty>", "---", "Open All\tCtrl+="}, false, {}},
        {"three paths",
         "/d/a.txt\n/d/b.txt\n/d/c.txt\n",
         {"/d/a.txt", "/d/b.txt", "/d/c.txt", "---", "Open All\tCtrl+="},
         true,
         {"/d/a.txt", "/d/b.txt", "/d/c.txt"}},
        {"one path", "/d/b.txt\n", {"/d/b.txt", "---", "Open All\tCtrl+="}, true, {"/d/b.txt"}},
        {"empty file", "", {"<Empty>", "---", "Open All\tCtrl+="}, false, {}},
        {"six paths: the newest five",
         "/1\n/2\n/3\n/4\n/5\n/6\n",
         {"/1", "/2", "/3", "/4", "/5", "---", "Open All\tCtrl+="},
         true,
         {"/1", "/2", "/3", "/4", "/5", "/6"}},
        {"two paths", "/x\n/y\n", {"/x", "/y", "---", "Open All\tCtrl+="}, true, {"/x", "/y"}},
        {"file deleted", std::nullopt, {"<Empty>", "---", "Open All\tCtrl+="}, false, {}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        if (s.file)
            writeRecents(*s.file);
        else
            fs::remove(progDir / "recents.cfg");
        calls.clear();
        // The result is 1 for a file that is empty or absent too, since the submenu can still be
        // rebuilt with its "<Empty>" line.
        EXPECT_EQ(updateRecentsLabels(&data, win), 1u);
        EXPECT_EQ(recentsMenu(), s.menu);
        EXPECT_EQ(enabled(MSG_MENU_OPEN_ALL), s.openAll);
        // The "<Empty>" line is only information, so it must not be choosable while it is in the
        // submenu.
        if (data.emptyAttached) {
            EXPECT_FALSE(xget(data.emptyItem, MUIA_Menuitem_Enabled));
        }
        EXPECT_EQ(calls, std::vector<Call>{relabel}) << "the tool bar's button is relabelled";
        calls.clear();
        // The function is called directly, because the Open All item is disabled when there are no
        // paths, while the tool bar can still ask for them.
        openAllRecents(&data);
        // The method is sent even without paths. Its first word is then 0, for no list, and the
        // strings are empty.
        EXPECT_EQ(
            calls,
            (std::vector<Call>{
                {data.workspace, MUIM_MGroup_AskMeOpenGivenFiles, {!s.opens.empty(), FALSE}, s.opens}}));
    }
}

// What a menu item reads as on screen: "&&" is one '&', a single '&' marks the key.
QString onScreen(const QString &text)
{
    QString out;
    // Skipping the '&' makes the loop take the character behind it as it is: "a&&b" gives "a&b"
    // and "a&b" gives "ab". A single '&' at the very end has nothing behind it and is kept.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size())
            ++i;
        out += text[i];
    }
    return out;
}

// File names are shown as they are: no mnemonic, markup, text code or shortcut column taken
// from them, and nothing in them invisible.
TEST_F(WinMenuTest, RecentNamesShowLiterally)
{
    // Each name has something that a menu could interpret: an '&', markup, an escape character and
    // a tab. The escape is written in octal, which ends after three digits; in hexadecimal the 'b'
    // of "bold" would be read as another digit.
    writeRecents("/d/a&b\n/d/<b>x</b>\n/d/\033bold\n/d/tab\there\n");
    ASSERT_EQ(updateRecentsLabels(&data, win), 1u);
    std::vector<std::string> shown;
    for (const QString &t : recentsMenu())
        shown.push_back(onScreen(t).toStdString());
    // The escape and the tab appear as the visible symbols U+241B and U+2409. A real tab would
    // start the shortcut column and cut the name in two.
    EXPECT_EQ(shown, (std::vector<std::string>{"/d/a&b", "/d/<b>x</b>", "/d/\u241Bbold", "/d/tab\u2409here",
                                               "---", "Open All\tCtrl+="}));
    calls.clear();
    // Index 3 is the name with the tab. The command must contain the real tab from the file and
    // not the symbol in the label, or the file would not be found.
    choose(data.recentItems[3]);
    EXPECT_EQ(calls, (std::vector<Call>{{win, MUIM_Win_OpenOneFile, {FALSE}, {"/d/tab\there"}}}));
}

TEST_F(WinMenuTest, RecentItemsOpenTheFullPathsAndOpenAllOpensEveryOne)
{
    // The path has 60 characters, three times the label width of 20, so it cannot be shown in
    // full.
    const std::string longPath = "/home/someone/projects/quillax/notes/2026/december-plans.txt";
    writeRecents(longPath + "\n/tmp/b\n/tmp/c\n");
    ASSERT_EQ(updateRecentsLabels(&data, win), 1u);

    // The long path reads shortened to the label width, its tail kept.
    const std::string label = recentsMenu()[0].toStdString();
    EXPECT_LE(label.size(), 20u);
    EXPECT_NE(label, longPath);
    // The leading dots, if there are any, are removed before the comparison. A label
    // "...plans.txt" would leave "plans.txt", which has to be the end of the path.
    const std::string tail = label.rfind("...", 0) == 0 ? label.substr(3) : label;
    EXPECT_EQ(longPath.substr(longPath.size() - tail.size()), tail);

    calls.clear();
    // The first and the last item are chosen, so both the shortened path and the position in the
    // list are covered. The command must have the full path, although the label lost its
    // beginning.
    choose(data.recentItems[0]);
    choose(data.recentItems[2]);
    EXPECT_EQ(calls, (std::vector<Call>{{win, MUIM_Win_OpenOneFile, {FALSE}, {longPath}},
                                        {win, MUIM_Win_OpenOneFile, {FALSE}, {"/tmp/c"}}}));

    calls.clear();
    choose(MSG_MENU_OPEN_ALL);
    EXPECT_EQ(calls, (std::vector<Call>{{data.workspace,
                                         MUIM_MGroup_AskMeOpenGivenFiles,
                                         {TRUE, FALSE},
                                         {longPath, "/tmp/b", "/tmp/c"}}}));

    // An item beyond the file's lines (not in the menu, but still notified) opens nothing.
    calls.clear();
    // The file has three lines, so index 3 is an item without a path. It is not in the submenu and
    // cannot be clicked; setting the trigger attribute reaches its notification all the same.
    SetAttrs(data.recentItems[3], MUIA_Menuitem_Trigger, data.recentItems[3]);
    EXPECT_TRUE(calls.empty());

    // A narrower width is passed on and shortens the labels further.
    data.recentsMenuWidth = 8;
    calls.clear();
    ASSERT_EQ(updateRecentsLabels(&data, win), 1u);
    // The new width applies from the next update on: the same path that fitted into 20 characters
    // now has to fit into 8.
    EXPECT_LE(recentsMenu()[0].size(), 8);
    EXPECT_EQ(calls, (std::vector<Call>{{data.workspace, MUIM_MGroup_AskMeUpdateRecentsLabels, {8}, {}}}));
}

// Every item sends its command; none asks anything in its place.
class WinMenuEveryItem : public WinMenuTest
{
  protected:
    // Chooses every item, enabled for the purpose, and tells which asked what.
    std::map<LONG, std::vector<ResponderQuestion>> chooseEveryItem()
    {
        std::vector<Object *> items;
        collectItems(data.menuStrip, items);
        std::map<LONG, std::vector<ResponderQuestion>> asked;
        for (Object *it : items) {
            // An item with children only opens its submenu and has no command of its own, so it is
            // passed over; the items inside it are visited on their own.
            if (xget(it, MUIA_Family_ChildCount) != 0)
                continue; // a submenu
            SetAttrs(it, MUIA_Menuitem_Enabled, TRUE);
            // The questions of the previous item are removed first, so that the answer belongs to
            // this item alone.
            responder->asked.clear();
            calls.clear();
            choose(it);
            const auto number = static_cast<LONG>(xget(it, MUIA_UserData));
            // Only items that asked something get an entry. An empty map therefore means that no
            // item asked, and a failing test prints the numbers of those that did.
            if (!responder->asked.empty())
                asked[number] = responder->asked;
        }
        return asked;
    }
};

TEST_F(WinMenuEveryItem, NoItemAsksInPlaceOfItsCommand)
{
    EXPECT_TRUE(chooseEveryItem().empty());
}

class WinMenuEveryItemOnAros : public WinMenuEveryItem
{
  protected:
    // The constructor runs before SetUp, so the base fixture already creates its menu under AROS.
    WinMenuEveryItemOnAros() { system = System::AROS; }
};

// The build that cannot print leaves it to the window, which says so.
TEST_F(WinMenuEveryItemOnAros, PrintingIsLeftToTheWindow)
{
    EXPECT_TRUE(chooseEveryItem().empty());
    calls.clear();
    // Without a question the item could also have done nothing. The recorded call shows that the
    // print command still goes to the window under this system.
    choose(MSG_MENU_NOW);
    EXPECT_EQ(calls, (std::vector<Call>{{win, MUIA_Win_PrintNow, {TRUE}, {}}}));
}

TEST_F(WinMenuTest, RecentsRebuildWithoutMemoryHoldsNoPathsAndKeepsReadableTitles)
{
    // A successful update comes first, so there are old titles and old paths that the failing
    // rebuilds below could keep or lose.
    writeRecents("/d/a.txt\n/d/b.txt\n/d/c.txt\n");
    ASSERT_EQ(updateRecentsLabels(&data, win), 1u);
    Object *app = NewObject(appClass->mcc_Class, nullptr, TAG_DONE, 0);
    ASSERT_NE(app, nullptr);
    data.application = app;

    // What convertRecents gives when memory runs out: no array, or a line that got none.
    std::string x = "/x", z = "/z";
    // The gap is in the middle, and the count passed with it is 3. Code that only looks for the
    // first null would see a valid list with the single path "/x" and miss the failure.
    STRPTR halfway[] = {x.data(), nullptr, z.data(), nullptr};
    struct Case {
        const char *name;
        STRPTR *lines;
        LONG count;
    };
    for (const Case &c : {Case{"no array", nullptr, 0}, Case{"a line without memory", halfway, 3}}) {
        SCOPED_TRACE(c.name);
        calls.clear();
        // The result 0 reports the failure, where a completed update gives 1. The second case
        // starts from what the first one left, so a failure after a failure is covered too.
        EXPECT_EQ(rebuildRecents(&data, win, RecentsFile::Read, c.lines, c.count), 0u);
        EXPECT_EQ(calls, (std::vector<Call>{{app, MUIM_Application_InputBuffered, {}, {}}}))
            << "pending input runs; the tool bar is not relabelled";
        // The titles are the menu's own copies: still readable, but they open nothing now.
        EXPECT_EQ(recentsMenu(),
                  (std::vector<QString>{"/d/a.txt", "/d/b.txt", "/d/c.txt", "---", "Open All\tCtrl+="}));
        calls.clear();
        // The items are triggered through their attribute, which works for those outside the
        // submenu as well. Not one of them may send an old path.
        for (Object *it : data.recentItems)
            SetAttrs(it, MUIA_Menuitem_Trigger, it);
        choose(MSG_MENU_OPEN_ALL);
        // The only call comes from Open All, and it has no list. The old titles are still on
        // screen at this point, but no path is left behind them.
        EXPECT_EQ(calls,
                  (std::vector<Call>{{data.workspace, MUIM_MGroup_AskMeOpenGivenFiles, {FALSE, FALSE}, {}}}));
    }
    // The next rebuild that has memory shows the file again.
    ASSERT_EQ(updateRecentsLabels(&data, win), 1u);
    EXPECT_EQ(recentsMenu(),
              (std::vector<QString>{"/d/a.txt", "/d/b.txt", "/d/c.txt", "---", "Open All\tCtrl+="}));
    // The pointer is cleared before the application is disposed of, so TearDown finds no freed
    // object in data.
    data.application = nullptr;
    DisposeObject(app);
}

} // namespace

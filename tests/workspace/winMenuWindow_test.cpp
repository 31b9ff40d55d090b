// The menu strip of the program's own main window and workspace: the state the window starts
// with, the window keys that stand for items, and what the tool bar's recent-files action opens.
#include "core/catalog_ids.h"
#include "core/quillax.h"
#include "mui/application.h"
#include "mui/menu.h"
#include "mui/window.h"
#include "support/program_main.h"
#include "support/recording_responder.h"
#include "workspace/menu_items.h"
#include "workspace/mgroup.h"
#include "workspace/win.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// The workspace's commands that the menu and the tool bar reach, recorded instead of run.
struct Opened {
    // Tells whether the method was given a list at all: a null list gives false, while an array
    // without entries gives true with no paths.
    bool list = false;
    std::vector<std::string> paths;
    bool operator==(const Opened &) const = default;
};
std::vector<Opened> opened;

// GoogleTest finds this by its name and argument type and uses it in failure messages. A call with
// two paths prints as "list /d/a /d/b", a call with a null list as "none".
void PrintTo(const Opened &o, std::ostream *os)
{
    *os << (o.list ? "list" : "none");
    for (const std::string &p : o.paths)
        *os << " " << p;
}
std::vector<IPTR> alignsApplied;
// The search commands the workspace was given: methods, and attributes set to TRUE.
std::vector<IPTR> searchCommands;

// Messages are treated in three ways. Find previous and Replace All are noted and still reach the
// real workspace, so its own reaction is tested too. Opening files and changing the alignment are
// noted and answered with 1, so no file is loaded and no text changes. The rest passes through
// untouched.
IPTR recordingDispatcher(IClass *cl, Object *obj, Msg msg)
{
    // A method message is a row of IPTR-sized words: w[0] is the method ID and w[1] its first
    // argument.
    auto *w = reinterpret_cast<IPTR *>(msg);
    switch (msg->MethodID) {
    case OM_SET: {
        TagItem *walk = reinterpret_cast<opSet *>(msg)->ops_AttrList;
        // Only a non-zero value is a command, so setting the attribute back to FALSE is not
        // counted.
        while (TagItem *t = NextTagItem(&walk))
            if (t->ti_Tag == MUIA_MGroup_FindPrevious && t->ti_Data)
                searchCommands.push_back(t->ti_Tag);
        return DoSuperMethodA(cl, obj, msg);
    }
    case MUIM_MGroup_AskMeReplaceAllInCurrPage:
        searchCommands.push_back(msg->MethodID);
        return DoSuperMethodA(cl, obj, msg);
    case MUIM_MGroup_AskMeOpenGivenFiles: {
        Opened o{w[1] != 0, {}};
        // The array ends with a null pointer, and a null array skips the loop. The paths are
        // copied into strings, as the sender's memory need not outlive the call.
        for (auto *p = reinterpret_cast<const char *const *>(w[1]); p && *p; ++p)
            o.paths.emplace_back(*p);
        opened.push_back(o);
        return 1;
    }
    case MUIM_MGroup_AskMeChangeAlignText:
        alignsApplied.push_back(w[1]);
        return 1;
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

class MainWindowMenu : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(openStuff(), 0);
        realMGroup = MGroupClass;
        // The recording class is made from the real workspace class and then takes its place in
        // the global pointer for the whole suite, so that a window created by a test gets a
        // recording workspace. This has to happen before the first newWin.
        recording = MUI_CreateCustomClass(nullptr, nullptr, realMGroup, 0, recordingDispatcher);
        ASSERT_NE(recording, nullptr);
        MGroupClass = recording;
    }
    static void TearDownTestSuite()
    {
        // The global gets the real class back before the recording one is deleted, so it does not
        // point to a deleted class when closeStuff runs.
        MGroupClass = realMGroup;
        MUI_DeleteCustomClass(recording);
        closeStuff();
    }
    void SetUp() override
    {
        // A fixed layout keeps the window keys independent of the keyboard of the machine that
        // runs the tests.
        setenv("QUILLAX_KEYBOARD_LAYOUT", "us", 1);
        opened.clear();
        alignsApplied.clear();
        // The clipboard outlives a single test, and Paste follows it, so text left by an earlier
        // test would change the start state.
        QApplication::clipboard()->clear();
        app = MUI_NewObject(MUIC_Application);
        ASSERT_NE(app, nullptr);
        responder = std::make_shared<RecordingResponder>();
        previous = setResponder(responder);
    }
    void TearDown() override
    {
        setResponder(previous);
        MUI_DisposeObject(app);
        // The next test has to start without a list of recent files, whatever this one wrote.
        fs::remove(recentsFile());
    }

    Object *newWin(std::initializer_list<std::pair<IPTR, IPTR>> settings)
    {
        std::vector<TagItem> t;
        for (auto [a, v] : settings)
            t.push_back({a, v});
        // NewObjectA reads the tags up to TAG_DONE, so the end mark is added here and the callers
        // pass only their settings.
        t.push_back({TAG_DONE, 0});
        Object *win = NewObjectA(winClass->mcc_Class, nullptr, t.data());
        EXPECT_NE(win, nullptr);
        DoMethod(app, OM_ADDMEMBER, win);
        return win;
    }
    void open(Object *win)
    {
        SetAttrs(win, MUIA_Window_Open, TRUE);
        QApplication::processEvents();
    }

    static Object *strip(Object *win) { return reinterpret_cast<Object *>(xget(win, MUIA_Window_Menustrip)); }
    static Object *workspace(Object *win)
    {
        return reinterpret_cast<Object *>(xget(win, MUIA_Window_RootObject));
    }
    static fs::path recentsFile() { return testSandbox() / "progdir" / "recents.cfg"; }

    Object *app = nullptr;
    std::shared_ptr<RecordingResponder> responder;
    std::shared_ptr<Responder> previous;
    static inline MUI_CustomClass *realMGroup = nullptr;
    static inline MUI_CustomClass *recording = nullptr;
};

// The items' state as the window is created, for two opposite sets of settings: the toggles
// show the settings, the items that need a page state start disabled, Paste follows the
// clipboard, the justify checks show the page's alignment, and every other item starts enabled
// and unchecked.
TEST_F(MainWindowMenu, StartStateFollowsTheSettingsAndThePageState)
{
    // One row gives the expected state of an item under both runs of the loop below: A with an
    // empty clipboard, B with text on it.
    struct Start {
        LONG item;
        bool enabledA, enabledB;
        bool checkedA, checkedB;
    };
    const Start table[] = {
        {MSG_FIXED_FONT, true, true, true, false},
        {MSG_CREATE_ICON, true, true, false, true},
        {MSG_MENU_LIST_FILES, true, true, true, false},
        {MSG_MENU_TOOL_BAR, true, true, true, false},
        {MSG_MENU_INFOBAR, true, true, true, false},
        {MSG_CONVERT_TABS, true, true, true, false},
        {MSG_MENU_SAVE, false, false, false, false},
        {MSG_MENU_SAVE_ALL, false, false, false, false},
        {MSG_MENU_ALL_REGISTERS, false, false, false, false},
        {MSG_MENU_OTHER_REGISTERS, false, false, false, false},
        {MSG_MENU_CUT, false, false, false, false},
        {MSG_MENU_COPY, false, false, false, false},
        {MSG_MENU_PASTE, false, true, false, false},
        {MSG_MENU_UNDO, false, false, false, false},
        {MSG_MENU_REDO, false, false, false, false},
        {MSG_MENU_ERASE, false, false, false, false},
        {MSG_MENU_FIND_HIGHLIGHTED_TEXT, false, false, false, false},
        // The first page's text is left-aligned, as its tool-bar toggle shows.
        {MSG_MENU_JUSTIFY_BLOCK_LEFT, false, false, true, true},
        {MSG_MENU_JUSTIFY_BLOCK_RIGHT, false, false, false, false},
        {MSG_MENU_JUSTIFY_BLOCK_CENTER, false, false, false, false},
        {MSG_MENU_COLUMN_79, false, false, false, false},
        {MSG_MENU_CHOOSE, false, false, false, false},
        {MSG_MENU_UNWRAP_MARKED_TEXT, false, false, false, false},
        {MSG_MENU_MARKED_TEXT_WRITTEN_UPPER_CASE, false, false, false, false},
        {MSG_MENU_MARKED_TEXT_WRITTEN_LOWER_CASE, false, false, false, false},
    };
    for (const bool b : {false, true}) {
        SCOPED_TRACE(b ? "settings B, text on the clipboard" : "settings A, empty clipboard");
        if (b)
            QApplication::clipboard()->setText(QStringLiteral("clip"));
        // The settings named Hidden get the opposite value, since their items are checked while
        // the part is shown. In run A, on is TRUE, so ToolBarHidden is FALSE and the Tool Bar item
        // is checked; CreateIcon is also FALSE, and its item is unchecked.
        const IPTR on = b ? FALSE : TRUE;
        Object *win = newWin({{MUIA_Win_FixedFont, on},
                              {MUIA_Win_CreateIcon, !on},
                              {MUIA_Win_ListHidden, !on},
                              {MUIA_Win_ToolBarHidden, !on},
                              {MUIA_Win_InfoBarHidden, !on},
                              {MUIA_Win_ConvertTabs, on}});
        ASSERT_NE(win, nullptr);
        std::map<LONG, std::pair<bool, bool>> expected; // enabled, checked
        for (const Start &s : table)
            expected[s.item] = b ? std::pair{s.enabledB, s.checkedB} : std::pair{s.enabledA, s.checkedA};
        std::vector<Object *> items;
        collectItems(strip(win), items);
        std::map<LONG, std::pair<bool, bool>> seen;
        for (Object *it : items) {
            // The user data of an item holds its catalog number, which is the key of both maps.
            const auto number = static_cast<LONG>(xget(it, MUIA_UserData));
            const std::pair state{xget(it, MUIA_Menuitem_Enabled) != 0, xget(it, MUIA_Menuitem_Checked) != 0};
            // Items of the table are gathered for one comparison at the end. An item that is not
            // in the table must be enabled and unchecked, so a new item with another start state
            // fails here until it gets a row.
            if (expected.count(number))
                seen[number] = state;
            else
                EXPECT_EQ(state, std::pair(true, false)) << "item " << number;
        }
        // Comparing whole maps also catches an item of the table that is no longer in the strip,
        // as its key is then absent from seen.
        EXPECT_EQ(seen, expected);
        // The window is taken out of the application before its disposal, since TearDown disposes
        // of the application with the windows it still has.
        DoMethod(app, OM_REMMEMBER, win);
        MUI_DisposeObject(win);
    }
}

// Ctrl+Shift+T, Ctrl+Shift+. and Ctrl+Shift+R do what their menu items do: the tool-bar
// settings window is asked for; Find previous and Replace All reach the workspace.
TEST_F(MainWindowMenu, WindowKeysDoWhatTheirItemsDo)
{
    Object *win = newWin({});
    open(win);
    // The keys are sent to the native window, where real key presses arrive, and not straight to a
    // widget. The handle exists only once the window has been opened.
    QWindow *handle = muiWindowWidget(win)->windowHandle();
    ASSERT_NE(handle, nullptr);
    struct Key {
        int key;
        IPTR command; // what the workspace hears, or 0: the window asks for the tool-bar settings
    };
    const Key keys[] = {{Qt::Key_T, 0},
                        {Qt::Key_Period, MUIA_MGroup_FindPrevious},
                        {Qt::Key_R, MUIM_MGroup_AskMeReplaceAllInCurrPage}};
    for (const Key &k : keys) {
        SCOPED_TRACE(k.key);
        // The window and responder are shared by the three keys, so what the previous key left is
        // cleared first.
        responder->asked.clear();
        searchCommands.clear();
        // The attribute is set back to FALSE, so that TRUE after the key press can only come from
        // that key.
        SetAttrs(win, MUIA_Win_ToolbarPrefs, FALSE);
        QKeyEvent press(QEvent::KeyPress, k.key, Qt::ControlModifier | Qt::ShiftModifier, QString());
        QCoreApplication::sendEvent(handle, &press);
        QKeyEvent release(QEvent::KeyRelease, k.key, Qt::ControlModifier | Qt::ShiftModifier, QString());
        QCoreApplication::sendEvent(handle, &release);
        QApplication::processEvents();
        EXPECT_TRUE(responder->asked.empty());
        if (k.command) {
            // The whole list is compared, so a key that reached the workspace twice, or sent
            // another search command as well, would fail.
            EXPECT_EQ(searchCommands, std::vector<IPTR>{k.command});
        } else {
            EXPECT_TRUE(searchCommands.empty());
            EXPECT_EQ(xget(win, MUIA_Win_ToolbarPrefs), static_cast<IPTR>(TRUE));
        }
    }
}

// The tool bar's recent-files action opens what the menu's Open All opens: nothing once the
// file is empty or gone.
TEST_F(MainWindowMenu, ToolBarOpenRecentsForgetsPathsTheFileNoLongerHolds)
{
    Object *win = newWin({});
    open(win);
    struct Step {
        const char *name;
        const char *file; // nullptr: no file
        Opened opens;
    };
    // The steps share one window and run in this order: each must replace what the step before it
    // had read. The empty file follows two paths, and the deletion follows one, so paths kept from
    // the earlier reading would show up.
    const Step steps[] = {
        {"two paths", "/d/a\n/d/b\n", {true, {"/d/a", "/d/b"}}},
        {"empty file", "", {false, {}}},
        {"one path", "/d/c\n", {true, {"/d/c"}}},
        {"file deleted", nullptr, {false, {}}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        if (s.file)
            std::ofstream(recentsFile(), std::ios::binary) << s.file;
        else
            fs::remove(recentsFile());
        // The update reports 1 for an empty or deleted file too; having no recent files is not a
        // failure.
        ASSERT_EQ(DoMethod(win, MUIM_Win_UpdateRecentsLabels), 1u);
        opened.clear();
        SetAttrs(workspace(win), MUIA_MGroup_TbOpenRecents, 1);
        // With no paths the workspace is still called once, with a null list. The expected value
        // is therefore one entry without list and paths, not an empty vector.
        EXPECT_EQ(opened, std::vector<Opened>{s.opens});
    }
}

// The items that open a panel read as closing it while it is shown, whoever opened it: Find...
// keeps that title while the replace row comes and goes.
TEST_F(MainWindowMenu, PanelItemsReadAsClosingWhileTheirPanelIsShown)
{
    Object *win = newWin({});
    open(win);
    Object *ws = workspace(win);
    // The item is looked up by its number at each call, and its title is copied into a string, so
    // a title that changes between steps cannot be mixed up with an older one.
    const auto title = [&](LONG n) {
        auto *it = reinterpret_cast<Object *>(DoMethod(strip(win), MUIM_FindUData, n));
        return std::string(reinterpret_cast<const char *>(xget(it, MUIA_Menuitem_Title)));
    };
    struct Step {
        const char *name;
        std::function<void()> act;
        const char *find, *findFiles, *goToLine;
    };
    // The panels are not reset between the steps, so each row depends on the ones before it. The
    // search panel, for example, opens in the sixth step and is still shown in the seventh, where
    // the go-to-line panel joins it.
    const Step steps[] = {
        {"at start", [] {}, "Find...", "Find in opened documents...", "Go to Line..."},
        {"Replace opens the find panel", [&] { DoMethod(ws, MUIM_MGroup_AskMeHSFind, TRUE); },
         "Close the Find panel", "Find in opened documents...", "Go to Line..."},
        {"the replace row shows", [&] { SetAttrs(ws, MUIA_MGroup_ReplaceMode, TRUE); },
         "Close the Find panel", "Find in opened documents...", "Go to Line..."},
        {"the replace row goes", [&] { SetAttrs(ws, MUIA_MGroup_ReplaceMode, FALSE); },
         "Close the Find panel", "Find in opened documents...", "Go to Line..."},
        {"the find panel closes", [&] { DoMethod(ws, MUIM_MGroup_AskMeHSFind, FALSE); }, "Find...",
         "Find in opened documents...", "Go to Line..."},
        {"the search panel opens", [&] { DoMethod(ws, MUIM_MGroup_AskMeHSFindFiles); }, "Find...",
         "Hide Find in opened documents", "Go to Line..."},
        {"the go-to-line panel opens", [&] { DoMethod(ws, MUIM_MGroup_AskMeHSGoToLine); }, "Find...",
         "Hide Find in opened documents", "Close the Go-To-Line panel"},
        {"both close",
         [&] {
             // The same method that opened the search panel hides it now, while the go-to-line
             // panel is closed through its attribute. Both ways must give the items their first
             // titles back.
             DoMethod(ws, MUIM_MGroup_AskMeHSFindFiles);
             SetAttrs(ws, MUIA_MGroup_GoToLineShown, FALSE);
         },
         "Find...", "Find in opened documents...", "Go to Line..."},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        // All three titles are checked after each step, so a panel that changed the title of
        // another panel's item would be noticed.
        EXPECT_EQ(title(MSG_MENU_FIND), s.find);
        EXPECT_EQ(title(MSG_MENU_FIND_IN_OPENED_DOCUMENTS), s.findFiles);
        EXPECT_EQ(title(MSG_MENU_GO_TO_LINE), s.goToLine);
    }
}

// The alignment of the cursor's paragraph is shown by the justify check marks and the tool bar's
// justify buttons; showing it applies no alignment (a notified button select is a press).
TEST_F(MainWindowMenu, ShownAlignmentAppliesNone)
{
    Object *win = newWin({});
    open(win);
    // A page starts left-aligned, so beginning with right makes each of the three sets a real
    // change. Left comes last and is what the check marks below must show.
    for (IPTR align : {ALIGN_RIGHT, ALIGN_CENTER, ALIGN_LEFT})
        SetAttrs(workspace(win), MUIA_MGroup_Align, align);
    // The recorder answers the alignment method itself, so an entry here means that showing an
    // alignment was taken for a press of a button or item.
    EXPECT_TRUE(alignsApplied.empty()) << alignsApplied.size() << " alignments applied";
    const auto item = [&](LONG n) {
        return reinterpret_cast<Object *>(DoMethod(strip(win), MUIM_FindUData, n));
    };
    EXPECT_TRUE(xget(item(MSG_MENU_JUSTIFY_BLOCK_LEFT), MUIA_Menuitem_Checked));
    EXPECT_FALSE(xget(item(MSG_MENU_JUSTIFY_BLOCK_CENTER), MUIA_Menuitem_Checked));
}

} // namespace

// The main window and its workspace with the program's classes: the order of the rows as
// panels come and go, the list's share of the row, the title, and what the window passes on.
#include "bars/infoBar.h"
#include "bars/rootbar.h"
#include "core/app.h"
#include "core/loc.h"
#include "core/quillax.h"
#include "dos/dos.h"
#include "dos/dostest.h"
#include "exec/exec.h"
#include "icon/icon.h"
#include "intuition/responder.h"
#include "mui/application.h"
#include "mui/appmessage.h"
#include "mui/area.h"
#include "mui/calls.h"
#include "mui/group.h"
#include "mui/mui_test_support.h"
#include "mui/muimaster.h"
#include "mui/widgets.h"
#include "mui/window.h"
#include "support/objecttree.h"
#include "support/program_main.h"
#include "system/entry.h"
#include "system/system.h"
#include "workspace/findIntoFilesBar.h"
#include "workspace/grpED.h"
#include "workspace/listED.h"
#include "workspace/mgroup.h"
#include "workspace/win.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <list>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// Compares the exact class of the object, so an instance of a subclass does not match its parent.
// An object made from the recording class, for example, is not an MGroupClass object here.
bool isA(Object *obj, MUI_CustomClass *mcc)
{
    return OCLASS(obj) == mcc->mcc_Class;
}

// The rows of the workspace and of its main row, named.
std::string rowName(Object *o)
{
    // The four classes that can be told from the object itself are tested first; the plain groups
    // after them are told apart only by their contents.
    if (isA(o, infoBarClass))
        return "info";
    if (isA(o, findIntoFilesBarClass))
        return "panel";
    if (isA(o, listClass))
        return "list";
    if (isA(o, grpEDClass))
        return "pages";
    // The tool bar row is a group around a single root bar, and the main row is whichever group
    // holds the pages. The main row is found by its pages because the list and its divider come
    // and go.
    const std::vector<Object *> inner = members(o);
    if (inner.size() == 1 && isA(inner[0], rootBarClass))
        return "tool";
    if (!inner.empty() &&
        std::any_of(inner.begin(), inner.end(), [](Object *m) { return isA(m, grpEDClass); }))
        return "main";
    // This is the fallback, not a test: a row of an unknown kind is also named "divider" and shows
    // up as a wrong order in the comparison.
    return "divider";
}

// Joins the row names with single spaces and none at the ends, so a whole layout compares as one
// string such as "tool main info". An empty group gives an empty string.
std::string order(Object *group)
{
    std::string out;
    for (Object *m : members(group))
        out += (out.empty() ? "" : " ") + rowName(m);
    return out;
}

// The main row is searched for by content because its index shifts as the tool bar and info bar
// above it are shown or hidden. The result is null if no row holds the pages.
Object *mainRow(Object *ws)
{
    for (Object *m : members(ws))
        if (rowName(m) == "main")
            return m;
    return nullptr;
}

// Records the workspace's document commands, which belong to later parts of the workspace.
struct Recorded {
    std::vector<std::string> calls;
};
// A global, because the dispatcher is a plain function with no pointer to the running test. SetUp
// empties it, so calls do not leak from one test into the next.
Recorded recorded;

IPTR recordingDispatcher(IClass *cl, Object *obj, Msg msg)
{
    // The message is read as an array of IPTR: w[0] is the method ID and the arguments start at
    // w[1]. The path is the first argument of the file command but the third of the drawer
    // command.
    auto *w = reinterpret_cast<IPTR *>(msg);
    switch (msg->MethodID) {
    case MUIM_MGroup_AskMeOpenFilePage:
        recorded.calls.push_back(std::string("file ") + reinterpret_cast<CONST_STRPTR>(w[1]));
        return 1;
    case MUIM_MGroup_AskMeOpenOneOrMoreFiles:
        recorded.calls.push_back(std::string("drawer ") + reinterpret_cast<CONST_STRPTR>(w[3]));
        return 1;
    default:
        // Everything except the two recorded commands goes to the real workspace class, so the
        // object still builds, lays out and answers attributes as usual. The recorded two return 1
        // without reaching it.
        return DoSuperMethodA(cl, obj, msg);
    }
}

// Counts the requesters and answers them with the default button.
class CountingResponder : public Responder
{
  public:
    // Keeps the text and answers at once without using the dialog callback, so no test waits for a
    // user. Tests read the number of questions from the size of texts.
    ResponderAnswer respond(const ResponderQuestion &q, const ShowDialog &) override
    {
        texts.push_back(q.text);
        return {q.defaultButton, {}, false};
    }
    std::vector<std::string> texts;
};

// The classes are opened once for the whole suite, while each test gets its own application and
// responder. Windows are added to that application and go away with it, so tests do not dispose of
// them one by one.
class Workspace : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(openStuff(), 0);
        // The real class is saved before it serves as parent of the recording subclass. TearDown
        // needs this pointer to undo a test's swap of MGroupClass.
        realMGroup = MGroupClass;
        recording = MUI_CreateCustomClass(nullptr, nullptr, realMGroup, 0, recordingDispatcher);
        ASSERT_NE(recording, nullptr);
    }
    static void TearDownTestSuite()
    {
        // The subclass is deleted before closeStuff, the reverse of the order in which
        // SetUpTestSuite set things up.
        MUI_DeleteCustomClass(recording);
        closeStuff();
    }
    void SetUp() override
    {
        recorded = {};
        app = MUI_NewObject(MUIC_Application);
        ASSERT_NE(app, nullptr);
        // A new responder per test starts with no texts, so tests can compare absolute counts. The
        // one it replaces is kept in previous and put back in TearDown.
        responder = std::make_shared<CountingResponder>();
        previous = setResponder(responder);
    }
    void TearDown() override
    {
        setResponder(previous);
        MUI_DisposeObject(app);
        // Done here and not at the end of the test that swaps the class, so that it also happens
        // when an ASSERT leaves that test early.
        MGroupClass = realMGroup;
    }

    // A workspace in an open window of its own.
    Object *openWorkspace(std::initializer_list<std::pair<IPTR, IPTR>> settings = {})
    {
        std::vector<TagItem> t;
        for (auto [a, v] : settings)
            t.push_back({a, v});
        // NewObjectA reads tags until TAG_DONE, so the list needs this end mark even when no
        // settings are given.
        t.push_back({TAG_DONE, 0});
        Object *ws = NewObjectA(MGroupClass->mcc_Class, nullptr, t.data());
        // The workspace becomes the window's root object and belongs to it from here on. The fixed
        // size gives the layout real widths to share out.
        Object *win = MUI_NewObject(MUIC_Window, MUIA_Window_RootObject, ws, MUIA_Window_Width, 800,
                                    MUIA_Window_Height, 500);
        DoMethod(app, OM_ADDMEMBER, win);
        SetAttrs(win, MUIA_Window_Open, TRUE);
        // Lets Qt deliver the pending show and resize events, so that callers can read sizes as
        // soon as the function returns.
        QApplication::processEvents();
        return ws;
    }

    // Opens the program's own window class, which brings its workspace along; workspaceOf reaches
    // it. Use openWorkspace when only the workspace matters.
    Object *openWin(std::initializer_list<std::pair<IPTR, IPTR>> settings = {})
    {
        std::vector<TagItem> t;
        for (auto [a, v] : settings)
            t.push_back({a, v});
        t.push_back({TAG_DONE, 0});
        Object *win = NewObjectA(winClass->mcc_Class, nullptr, t.data());
        // EXPECT and not ASSERT, because a fatal gtest assertion can only be used in a function
        // returning void.
        EXPECT_NE(win, nullptr);
        DoMethod(app, OM_ADDMEMBER, win);
        SetAttrs(win, MUIA_Window_Open, TRUE);
        QApplication::processEvents();
        return win;
    }

    static Object *workspaceOf(Object *win)
    {
        return reinterpret_cast<Object *>(xget(win, MUIA_Window_RootObject));
    }

    Object *app = nullptr;
    std::shared_ptr<CountingResponder> responder;
    std::shared_ptr<Responder> previous;
    // Static because SetUpTestSuite, which fills both, runs without a fixture object.
    static inline MUI_CustomClass *realMGroup = nullptr;
    static inline MUI_CustomClass *recording = nullptr;
};

// The expected rows for the panels shown and the settings.
std::string expectedRows(bool tool, bool info, bool search, LONG infoPos)
{
    // With all panels shown and the info bar above, the result is "tool info main divider panel";
    // with any other position it is "tool main divider panel info". The search panel brings its
    // own divider.
    std::vector<std::string> rows;
    if (tool)
        rows.push_back("tool");
    if (info && infoPos == INFOBAR_ABOVE)
        rows.push_back("info");
    rows.push_back("main");
    if (search) {
        rows.push_back("divider");
        rows.push_back("panel");
    }
    if (info && infoPos != INFOBAR_ABOVE)
        rows.push_back("info");
    std::string out;
    for (const std::string &r : rows)
        out += (out.empty() ? "" : " ") + r;
    return out;
}

// The divider exists only together with the list, so a hidden list leaves the pages alone. Any
// position other than POS_LEFT counts as right.
std::string expectedMain(bool list, LONG listPos)
{
    if (!list)
        return "pages";
    return listPos == POS_LEFT ? "list divider pages" : "pages divider list";
}

// Runs all 24 orders of the four panels for two info bar and two list positions, 96 workspaces in
// all. Each is checked nine times: once with everything shown, then after each of four hides and
// four shows.
TEST_F(Workspace, RowsKeepTheirOrderWhateverOrderPanelsComeAndGoIn)
{
    enum Panel { Tool, Info, List, Search };
    for (const LONG infoPos : {INFOBAR_ABOVE, 6}) {
        for (const LONG listPos : {POS_LEFT, 3}) {
            // The list must start sorted, because next_permutation returns false once it has
            // passed the last order. Starting from 0, 1, 2, 3 it visits every order.
            std::vector<int> perm{Tool, Info, List, Search};
            do {
                Object *ws = openWorkspace({{MUIA_MGroup_InfoBarPos, static_cast<IPTR>(infoPos)}});
                // The info bar's position is given at creation and the list's by a later set, so
                // both ways of setting a position are used.
                SetAttrs(ws, MUIA_MGroup_ListPos, listPos);
                // Mirrors what the workspace should show, indexed by Panel. A new workspace has
                // the first three panels visible and the search panel hidden.
                bool shown[4] = {true, true, true, false};
                auto toggle = [&](int p, bool show) {
                    switch (p) {
                    case Tool:
                        // The hide/show commands for the bars and the list take TRUE to hide,
                        // hence the negation.
                        DoMethod(ws, MUIM_MGroup_AskMeHSToolBar, !show);
                        break;
                    case Info:
                        DoMethod(ws, MUIM_MGroup_AskMeHSInfoBar, !show);
                        break;
                    case List:
                        DoMethod(ws, MUIM_MGroup_AskMeHSList, !show);
                        break;
                    default:
                        // The search panel's command has no argument and flips the state, so it is
                        // sent only when the wanted state differs from the present one.
                        if (shown[Search] != show)
                            DoMethod(ws, MUIM_MGroup_AskMeHSFindFiles);
                        break;
                    }
                    shown[p] = show;
                };
                // Names the failing combination; "order 0312" stands for Tool, Search, Info, List.
                const std::string where = "info at " + std::to_string(infoPos) + ", list at " +
                                          std::to_string(listPos) + ", order " + std::to_string(perm[0]) +
                                          std::to_string(perm[1]) + std::to_string(perm[2]) +
                                          std::to_string(perm[3]);
                auto check = [&] {
                    ASSERT_EQ(order(ws), expectedRows(shown[Tool], shown[Info], shown[Search], infoPos))
                        << where;
                    ASSERT_EQ(order(mainRow(ws)), expectedMain(shown[List], listPos)) << where;
                };
                // The search panel is opened first so that every order starts by hiding four
                // visible panels.
                toggle(Search, true);
                check();
                for (int p : perm) {
                    toggle(p, false);
                    check();
                }
                // The panels return in the order they left, not in reverse, so each one is put
                // back among neighbours that are partly still missing.
                for (int p : perm) {
                    toggle(p, true);
                    check();
                }
                EXPECT_EQ(static_cast<BOOL>(xget(ws, MUIA_MGroup_FindFilesHidden)), FALSE);
                // Disposing of the application also removes this round's window. A new one takes
                // its place for the next round, and the last is left for TearDown.
                MUI_DisposeObject(app);
                app = MUI_NewObject(MUIC_Application);
            } while (std::next_permutation(perm.begin(), perm.end()));
        }
    }
}

TEST_F(Workspace, PositionsSetWhileHiddenTakeEffectWhenShown)
{
    Object *ws = openWorkspace();
    DoMethod(ws, MUIM_MGroup_AskMeHSInfoBar, TRUE);
    DoMethod(ws, MUIM_MGroup_AskMeHSList, TRUE);
    // Setting a position must not bring a hidden panel back, which the next two checks confirm.
    // The new places, below and right, count only once the panels are shown.
    SetAttrs(ws, MUIA_MGroup_InfoBarPos, 6);
    SetAttrs(ws, MUIA_MGroup_ListPos, 3);
    EXPECT_EQ(order(ws), "tool main");
    EXPECT_EQ(order(mainRow(ws)), "pages");
    DoMethod(ws, MUIM_MGroup_AskMeHSInfoBar, FALSE);
    DoMethod(ws, MUIM_MGroup_AskMeHSList, FALSE);
    EXPECT_EQ(order(ws), "tool main info");
    EXPECT_EQ(order(mainRow(ws)), "pages divider list");
}

TEST_F(Workspace, HiddenAtCreationStayOutOfTheTree)
{
    // Here the panels are hidden by creation tags and not by a command. The later steps check that
    // such panels can still be added, while the info bar and list stay out.
    Object *ws = openWorkspace({{MUIA_MGroup_ToolBarHidden, TRUE},
                                {MUIA_MGroup_InfoBarHidden, TRUE},
                                {MUIA_MGroup_ListHidden, TRUE}});
    EXPECT_EQ(order(ws), "main");
    EXPECT_EQ(order(mainRow(ws)), "pages");
    DoMethod(ws, MUIM_MGroup_AskMeHSToolBar, FALSE);
    DoMethod(ws, MUIM_MGroup_AskMeHSFindFiles);
    EXPECT_EQ(order(ws), "tool main divider panel");
}

TEST_F(Workspace, ListShareOfTheRow)
{
    struct Case {
        LONG list, pages, percent, wantList, wantPages;
    };
    // The sum is divided by 100 before the multiplication.
    for (const Case &c :
         {Case{505, 505, 25, 250, 760}, Case{100, 100, 20, 40, 160}, Case{0, 99, 50, 0, 99}}) {
        // Copies, because layoutListAndED writes its result back through the pointers. For 505 and
        // 505 at 25 percent the sum 1010 gives 10, times 25 is 250, and the pages get the
        // remaining 760. Multiplying first would give 252. A sum of 99 gives 0, so the list gets
        // nothing.
        LONG list = c.list, pages = c.pages;
        layoutListAndED(&list, &pages, c.percent);
        EXPECT_EQ(list, c.wantList);
        EXPECT_EQ(pages, c.wantPages);
    }
    // 150 of 600 is exactly 25. 151 of 601 is about 25.12 and must give 26, so a fraction counts
    // upwards. Two zero widths must give 0 and not divide by zero.
    EXPECT_EQ(listSizePercent(150, 450), 25);
    EXPECT_EQ(listSizePercent(151, 450), 26);
    EXPECT_EQ(listSizePercent(0, 0), 0);
}

TEST_F(Workspace, ListPercentProportionsTheRowAndOnlyADividerDragChangesTheSetting)
{
    Object *ws = openWorkspace({{MUIA_MGroup_ListSizePerc, 30}});
    Object *row = mainRow(ws);
    const std::vector<Object *> cells = members(row);
    // List, divider and pages, in that order, as the list starts on the left. The indexes below
    // rely on it.
    ASSERT_EQ(cells.size(), 3u);
    Object *list = cells[0], *divider = cells[1], *pages = cells[2];
    const auto lw = static_cast<LONG>(xget(list, MUIA_HorizWeight));
    const auto pw = static_cast<LONG>(xget(pages, MUIA_HorizWeight));
    // The weights follow the same arithmetic as the widths: with a sum of 1000 the list would have
    // 300.
    EXPECT_EQ(lw, static_cast<LONG>((static_cast<ULONG>(lw + pw) / 100) * 30));
    // setting reads the stored percent, measured works it out from the present widths. Comparing
    // the two tells a remembered value from one taken off the layout.
    auto setting = [&] { return static_cast<LONG>(xget(ws, MUIA_MGroup_ListSizePerc)); };
    auto measured = [&] {
        return listSizePercent(static_cast<LONG>(xget(list, MUIA_Width)),
                               static_cast<LONG>(xget(pages, MUIA_Width)));
    };
    // Opening, hiding and showing the list and resizing the window lay the row out anew; the
    // rounding of the widths must not creep into the setting.
    EXPECT_EQ(setting(), 30);
    QWidget *top = muiWindowWidget(reinterpret_cast<Object *>(xget(ws, MUIA_WindowObject)));
    // None of these widths is a round number, so the division by 100 is likely to leave a
    // remainder and a percent measured back could differ from 30.
    for (const int width : {613, 997, 701}) {
        top->resize(width, top->height());
        QApplication::processEvents();
        EXPECT_EQ(setting(), 30) << "window " << width << " wide";
    }
    DoMethod(ws, MUIM_MGroup_AskMeHSList, TRUE);
    DoMethod(ws, MUIM_MGroup_AskMeHSList, FALSE);
    EXPECT_EQ(setting(), 30);

    // The user's drag becomes the setting, and stays through the next resize.
    muiBalanceMove(divider, 80);
    QApplication::processEvents();
    EXPECT_EQ(setting(), measured());
    // Guards against a drag that did nothing: setting and measured could then still agree near 30,
    // but not above 35.
    EXPECT_GT(setting(), 35);
    // The exact percent depends on the pixel widths, so it is remembered here and not written as a
    // number.
    const LONG dragged = setting();
    top->resize(top->width() + 151, top->height());
    QApplication::processEvents();
    EXPECT_EQ(setting(), dragged);

    // A new percent (the settings' slider) lays the row out at once.
    for (const LONG percent : {60, 30}) {
        SetAttrs(ws, MUIA_MGroup_ListSizePerc, percent);
        // No events are processed between the set and this check, so the layout must happen within
        // the set itself. The widths are whole pixels and get a tolerance of 2, while the stored
        // setting must match exactly.
        EXPECT_NEAR(measured(), percent, 2);
        EXPECT_EQ(setting(), percent);
    }
}

TEST_F(Workspace, MarkedTextSetsTheEditButtonsTogether)
{
    Object *ws = openWorkspace();
    // The first row is the tool bar's group and the root bar is its only member. The check below
    // stops the test if that nesting changes.
    Object *bar = members(members(ws)[0])[0];
    ASSERT_TRUE(isA(bar, rootBarClass));
    const IPTR buttons[] = {MUIA_rootBar_Cut,           MUIA_rootBar_Copy,         MUIA_rootBar_Erase,
                            MUIA_rootBar_WrapAtCol79,   MUIA_rootBar_WrapAtColN,   MUIA_rootBar_UnWrap,
                            MUIA_rootBar_UpperCase,     MUIA_rootBar_LowerCase,    MUIA_rootBar_JustifyLeft,
                            MUIA_rootBar_JustifyCenter, MUIA_rootBar_JustifyRight, MUIA_rootBar_FindMarked};
    // One recorder per button, all writing to one list so the order across buttons shows.
    std::vector<std::pair<IPTR, IPTR>> seen;
    // A list, because it never moves its elements as it grows; the hooks registered for earlier
    // buttons keep their addresses. A vector could move them.
    std::list<muitest::Action> recorders;
    for (IPTR b : buttons)
        muitest::notifyHook(bar, b, MUIV_EveryTime, recorders.emplace_back([&seen, b](IPTR v) {
            seen.push_back({b, v});
        }));
    // Paste is recorded apart from the others because only its place, last in the series, is
    // checked and not its value.
    muitest::notifyHook(bar, MUIA_rootBar_Paste, MUIV_EveryTime, recorders.emplace_back([&seen](IPTR v) {
        seen.push_back({MUIA_rootBar_Paste, v});
    }));
    for (const BOOL marked : {TRUE, FALSE}) {
        seen.clear();
        SetAttrs(ws, MUIA_MGroup_Marked, marked);
        // Twelve buttons plus Paste make 13 notifications for each change. The loop also checks
        // that they arrive in the order of the array.
        ASSERT_EQ(seen.size(), std::size(buttons) + 1);
        for (std::size_t i = 0; i < std::size(buttons); ++i)
            EXPECT_EQ(seen[i], std::make_pair(buttons[i], IPTR(marked ? BUT_ENABLE : BUT_DISABLE)));
        EXPECT_EQ(seen.back().first, MUIA_rootBar_Paste);
    }
}

TEST_F(Workspace, TitleFollowsThePathOnlyWithPathInTitle)
{
    Object *ws = openWorkspace();
    int told = 0;
    muitest::Action count([&](IPTR) { ++told; });
    muiNotify(ws, MUIA_MGroup_Title, MUIV_EveryTime, ws, MUIM_CallHook, &count.hook, MUIV_TriggerValue);
    SetAttrs(ws, MUIA_MGroup_Title, "/home/u/a.txt");
    EXPECT_STREQ(reinterpret_cast<CONST_STRPTR>(xget(ws, MUIA_MGroup_Title)), "/home/u/a.txt");
    EXPECT_EQ(told, 0); // path in title off: the window is not told
    // Turning the switch on does not count as a title change: told is 1 after this and the next
    // title together.
    SetAttrs(ws, MUIA_MGroup_PathInTitle, TRUE);
    SetAttrs(ws, MUIA_MGroup_Title, "/home/u/b.txt");
    EXPECT_EQ(told, 1);

    // A title longer than a path is cut; the text handed out earlier stays where it was.
    const auto *held = reinterpret_cast<CONST_STRPTR>(xget(ws, MUIA_MGroup_Title));
    const std::string longPath = "/" + std::string(3000, 'p');
    SetAttrs(ws, MUIA_MGroup_Title, longPath.c_str());
    // Compares pointers, not text: the new title must be written into the same buffer, so a
    // pointer fetched earlier stays usable and shows the new text. Of the 3001 characters, the
    // slash and 2046 letters remain.
    EXPECT_EQ(reinterpret_cast<CONST_STRPTR>(xget(ws, MUIA_MGroup_Title)), held);
    EXPECT_EQ(std::string(held), longPath.substr(0, 2047));
}

TEST_F(Workspace, WindowTitleIsLiteralAndFollowsPathInTitle)
{
    Object *win = openWin();
    QWidget *w = muiWindowWidget(win);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle().toStdString(), _(MSG_QUILLAX_A_MARRANO_EDITOR));
    Object *ws = workspaceOf(win);
    SetAttrs(win, MUIA_Win_PathInTitle, TRUE);
    // Without a file the brackets hold the text for a new file, not an empty name.
    EXPECT_EQ(w->windowTitle().toStdString(), std::string("Quillax [") + _(MSG_NEW_FILE) + "]");
    // The name holds a percent sign, markup and Qt's marker for modified windows, each of which
    // could be taken for something other than plain text on its way to the title.
    SetAttrs(ws, MUIA_MGroup_Title, "/tmp/100% <b>x</b> [*].txt");
    // What the desktop shows, after Qt's own treatment of "[*]".
    ASSERT_NE(w->windowHandle(), nullptr);
    // Read from the native window, because QWidget::windowTitle returns the string as it was set,
    // before Qt replaces its marker.
    EXPECT_EQ(w->windowHandle()->title().toStdString(), "Quillax [/tmp/100% <b>x</b> [*].txt]");
    SetAttrs(win, MUIA_Win_PathInTitle, FALSE);
    EXPECT_EQ(w->windowTitle().toStdString(), _(MSG_QUILLAX_A_MARRANO_EDITOR));
}

TEST_F(Workspace, FixedFontChangeIsAnnouncedOncePerChange)
{
    Object *win = openWin();
    Object *ws = workspaceOf(win);
    // The font starts as fixed, so the first set is a change and the second is not: one message in
    // all. Going back to TRUE below is a second change and brings the second message.
    SetAttrs(ws, MUIA_MGroup_FixedFont, FALSE);
    SetAttrs(ws, MUIA_MGroup_FixedFont, FALSE);
    EXPECT_EQ(static_cast<BOOL>(xget(win, MUIA_Win_FixedFont)), FALSE);
    ASSERT_EQ(responder->texts.size(), 1u);
    EXPECT_EQ(responder->texts[0], _(MSG_PLEASE_SAVE_TOOLTYPES_AND_RESTART));
    SetAttrs(ws, MUIA_MGroup_FixedFont, TRUE);
    EXPECT_EQ(responder->texts.size(), 2u);
}

TEST_F(Workspace, SettingsTravelFromTheWindowToTheWorkspaceAndPanelStatesBack)
{
    Object *win = openWin();
    Object *ws = workspaceOf(win);
    SetAttrs(win, MUIA_Win_ListSizePerc, 35);
    EXPECT_EQ(xget(ws, MUIA_MGroup_ListSizePerc), 35u);
    // The window and the workspace use different names for this setting. 300 does not fit in one
    // byte, so a value cut to that size would come back as 44.
    SetAttrs(win, MUIA_Win_IntervalMinutes, 300);
    EXPECT_EQ(xget(ws, MUIA_MGroup_BackupMinutes), 300u);
    // The other direction: the command goes to the workspace, and the window's own attribute has
    // to follow.
    DoMethod(ws, MUIM_MGroup_AskMeHSList, TRUE);
    EXPECT_EQ(xget(win, MUIA_Win_ListHidden), 1u);
    DoMethod(ws, MUIM_MGroup_AskMeHSToolBar, TRUE);
    EXPECT_EQ(xget(win, MUIA_Win_ToolBarHidden), 1u);
}

TEST_F(Workspace, IconsDroppedWhileIconifiedOpenInOrderWhenTheWindowReturns)
{
    // Must come before openWin, as the window creates its workspace from whatever class
    // MGroupClass holds at that moment.
    MGroupClass = recording;
    Object *win = openWin();
    const fs::path dir = testSandbox().root() / "drops";
    fs::create_directories(dir / "sub");
    for (const char *name : {"a", "b.txt", "c.txt"})
        std::ofstream(dir / name) << "x";
    auto drop = [&](std::vector<std::string> names) {
        std::vector<WBArg> args;
        // By reference, because wa_Name points into the string itself. The names have to live
        // until the message has been handled.
        for (const std::string &n : names) {
            WBArg a;
            a.wa_Lock = Lock(dir.c_str(), SHARED_LOCK);
            a.wa_Name = const_cast<STRPTR>(n.c_str());
            args.push_back(a);
        }
        AppMessage msg;
        msg.am_Type = AMTYPE_APPICON;
        msg.am_NumArgs = static_cast<LONG>(args.size());
        msg.am_ArgList = args.data();
        SetAttrs(win, MUIA_AppMessage, &msg);
        // The locks are released and the arguments vanish before anything is opened, so the window
        // has to keep its own record of what was dropped.
        for (WBArg &a : args)
            UnLock(a.wa_Lock);
    };
    SetAttrs(win, MUIA_Win_Iconified, TRUE);
    drop({"a", "b.txt"});
    drop({"sub", "c.txt"}); // a second drop before the window is back adds to the first
    SetAttrs(win, MUIA_Win_Iconified, FALSE);
    SetAttrs(win, MUIA_Win_OpenDropped, TRUE);
    const std::string d = dir.string();
    // Both drops arrive as one series in the order of dropping. The directory "sub" comes as a
    // drawer command and keeps its place between the files.
    EXPECT_EQ(recorded.calls, (std::vector<std::string>{"file " + d + "/a", "file " + d + "/b.txt",
                                                        "drawer " + d + "/sub", "file " + d + "/c.txt"}));
    recorded.calls.clear();
    // The first request used up the collected names, so a repeated one opens nothing.
    SetAttrs(win, MUIA_Win_OpenDropped, TRUE);
    EXPECT_TRUE(recorded.calls.empty());
    // Not iconified: a drop on the window is the workspace's business, not collected.
    drop({"b.txt"});
    SetAttrs(win, MUIA_Win_OpenDropped, TRUE);
    EXPECT_TRUE(recorded.calls.empty());
}

TEST_F(Workspace, CloseButtonWithOneUnchangedPageEndsWithoutAQuestion)
{
    Object *win = openWin();
    SetAttrs(win, MUIA_Win_ConfirmQuit, TRUE);
    // Setting the close request stands in for a click on the close button. Confirmation is
    // switched on, so the silence checked below is due to the unchanged page.
    SetAttrs(win, MUIA_Window_CloseRequest, TRUE);
    EXPECT_EQ(xget(win, MUIA_Win_LastPageClosed), 1u);
    EXPECT_TRUE(responder->texts.empty()); // one unchanged page: no question
}

// The application's main window among its windows.
Object *mainWindowOf(Object *application)
{
    // The exact class comparison passes over the application's other windows. The result is null
    // when there is no main window.
    for (Object *w : muiApplicationWindows(application))
        if (OCLASS(w) == winClass->mcc_Class)
            return w;
    return nullptr;
}

TEST_F(Workspace, SaveToolTypesWritesTheWindowsSwitchesIntoTheProgramIcon)
{
    // The icon's own lines stay; each switch is turned in place or added at the end.
    DiskObject *icon = GetDefDiskObject(WBTOOL);
    ASSERT_NE(icon, nullptr);
    STRPTR start[] = {const_cast<STRPTR>("NOFXFONT"), const_cast<STRPTR>("(HLIST)"),
                      const_cast<STRPTR>("OTHER=1"), nullptr};
    // The icon's own array is put aside and restored before FreeDiskObject, so that the call does
    // not meet the local array.
    STRPTR *own = icon->do_ToolTypes;
    icon->do_ToolTypes = start;
    ASSERT_TRUE(PutDiskObject("PROGDIR:Quillax_MOS", icon));
    icon->do_ToolTypes = own;
    FreeDiskObject(icon);

    Object *quillax = NewObject(appClass->mcc_Class, nullptr, MUIA_App_ListHidden, TRUE);
    ASSERT_NE(quillax, nullptr);
    Object *win = mainWindowOf(quillax);
    SetAttrs(win, MUIA_Win_SaveToolTypes, TRUE);
    EXPECT_EQ(xget(win, MUIA_Win_SaveToolTypes), 0u); // set back, so the next request notifies again

    DiskObject *saved = GetDiskObject("PROGDIR:Quillax_MOS");
    ASSERT_NE(saved, nullptr);
    std::vector<std::string> types;
    for (STRPTR *t = saved->do_ToolTypes; t && *t; ++t)
        types.emplace_back(*t);
    FreeDiskObject(saved);
    // Parentheses mark a switch as off. NOFXFONT is turned off in place, HLIST is turned on
    // because the list was hidden at creation, OTHER=1 is left alone, and the four switches that
    // were missing follow at the end.
    EXPECT_EQ(types, (std::vector<std::string>{"(NOFXFONT)", "HLIST", "OTHER=1", "(CREATEICON)", "(HTBAR)",
                                               "(HINFOBAR)", "CONVERTTABS"}));
    MUI_DisposeObject(quillax);
    // Removes the icon so that the next test starts without one.
    fs::remove(testSandbox().root() / "progdir" / "Quillax_MOS.info");
}

TEST_F(Workspace, SaveToolTypesSaysWhenTheIconCannotBeWrittenAndTakesTheNextRequest)
{
    const fs::path progdir = testSandbox().root() / "progdir";
    const std::string info = (progdir / "Quillax_MOS.info").string();
    Object *quillax = NewObject(appClass->mcc_Class, nullptr, MUIA_App_ListHidden, TRUE);
    ASSERT_NE(quillax, nullptr);
    Object *win = mainWindowOf(quillax);

    // An installed program's folder is often read-only; root could write it, so nobody tries.
    if (::geteuid() != 0)
        fs::permissions(progdir, fs::perms::owner_write, fs::perm_options::remove);
    // The child's return value tells where it stopped: 11 or 12 for a switch not set back, 21 or
    // 22 for a missing message, 31 or 32 for a wrong text, 40 for a file that was written after
    // all. The last digit is the request.
    const int rc = dostest::runChild(
        [&] {
            // Two requests, because the second can only bring a message if the first set the
            // switch back despite its failure.
            for (std::size_t request = 1; request <= 2; ++request) {
                SetAttrs(win, MUIA_Win_SaveToolTypes, TRUE);
                if (xget(win, MUIA_Win_SaveToolTypes) != 0)
                    return 10 + int(request);
                if (responder->texts.size() != request)
                    return 20 + int(request); // each request runs and says so
                if (responder->texts.back().find(info) == std::string::npos ||
                    responder->texts.back().find("write protected") == std::string::npos)
                    return 30 + int(request);
            }
            return dostest::exists(info) ? 40 : 0;
        },
        true);
    // The folder must be writable again before the steps below, which create entries in it.
    fs::permissions(progdir, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(rc, 0);

    // A failure of another kind, then the same request once the way is clear.
    fs::create_directory(info);
    SetAttrs(win, MUIA_Win_SaveToolTypes, TRUE);
    // One text, not three: the messages of the two requests in the child are not in this process's
    // list.
    ASSERT_EQ(responder->texts.size(), 1u);
    EXPECT_NE(responder->texts[0].find("could not be written"), std::string::npos) << responder->texts[0];
    fs::remove(info);
    SetAttrs(win, MUIA_Win_SaveToolTypes, TRUE);
    // Still one text, so a successful save says nothing. The directory that blocked the name is
    // gone and a regular file has taken its place.
    EXPECT_EQ(responder->texts.size(), 1u);
    EXPECT_TRUE(fs::is_regular_file(info));
    MUI_DisposeObject(quillax);
    fs::remove(info);
}

} // namespace

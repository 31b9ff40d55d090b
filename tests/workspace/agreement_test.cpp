// The places that show the current page say the same thing after every document command: its tab,
// its file-list entry, its item in the register list, the Save item, the justify checks of the
// menu and the justify toggles of the tool bar, and the window title.
#include "bars/infoBar.h"
#include "bars/listButGrp.h"
#include "bars/rootbar.h"
#include "bars/tabBut.h"
#include "core/catalog_ids.h"
#include "core/loc.h"
#include "core/quillax.h"
#include "intuition/classes.h"
#include "intuition/responder.h"
#include "mcc/texteditor.h"
#include "mui/application.h"
#include "mui/list.h"
#include "mui/menu.h"
#include "mui/muimaster.h"
#include "mui/window.h"
#include "support/objecttree.h"
#include "support/pathlist.h"
#include "support/program_main.h"
#include "system/entry.h"
#include "workspace/grpED.h"
#include "workspace/listED.h"
#include "workspace/mgroup.h"
#include "workspace/paged.h"
#include "workspace/win.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// The button numbers put into Script::buttons. After NO to the question about unsaved changes the
// cases expect an unmodified page, so NO means going on without saving, not calling the command
// off.
constexpr LONG YES = 1, NO = 2;

// Takes the class record by pointer because the global class variables hold such records, while
// the search needs the IClass inside. A null result is possible, so build() asserts on what it
// looks up.
Object *findIn(Object *root, MUI_CustomClass *mcc)
{
    return findOfClass(root, mcc->mcc_Class);
}

// A null string attribute becomes visible text in the mismatch report, since building a
// std::string from null is undefined. An empty string stays empty, which truth() depends on.
std::string text(IPTR p)
{
    return p ? reinterpret_cast<CONST_STRPTR>(p) : "(null)";
}

// The register list button is out of the window while the tabs fit: its objects are caught as
// they are made.
std::vector<Object *> registerLists;
// The class that listButGrpClass held before the suite replaced it. It is both the superclass of
// the catching class and the value put back at the end.
MUI_CustomClass *realListButGrp = nullptr;

// Dispatcher of a subclass without instance data of its own. Every message goes to the real class
// unchanged; only creation and disposal are noted besides.
IPTR catchingDispatcher(IClass *cl, Object *obj, Msg msg)
{
    // The superclass runs first because the new object exists only as the result of OM_NEW; obj is
    // not yet that object when the message arrives.
    const IPTR rc = DoSuperMethodA(cl, obj, msg);
    // A zero result means creation failed, and such an object must not enter the list.
    if (msg->MethodID == OM_NEW && rc)
        registerLists.push_back(reinterpret_cast<Object *>(rc));
    // By now obj has been disposed of, so its pointer is only compared, never followed. Erasing it
    // keeps dead objects out of registerLists.
    if (msg->MethodID == OM_DISPOSE)
        std::erase(registerLists, obj);
    return rc;
}

// Answers requesters with buttons and file requesters with paths, in order.
class Script : public Responder
{
  public:
    // Answers at once from the queues and leaves the dialog callback alone, so no command waits
    // for a user.
    ResponderAnswer respond(const ResponderQuestion &q, const ShowDialog &) override
    {
        asked.push_back(q.kind + ": " + q.text);
        if (q.kind == "file") {
            // With no path left, a file question gets no path and the last field set, the same
            // flag that an empty scripted path produces below.
            if (paths.empty())
                return {0, {}, true};
            // Copied before pop_front, which destroys the string that front() refers to.
            const std::string p = paths.front();
            paths.pop_front();
            return {0, {p}, p.empty()};
        }
        // Without a scripted button the question's own default is taken, so a test has to script
        // only the answers that matter to it.
        if (buttons.empty())
            return {q.defaultButton, {}, false};
        const LONG b = buttons.front();
        // Each answer serves one question: a command that asks twice with {NO, YES} queued gets 2
        // and then 1.
        buttons.pop_front();
        return {b, {}, false};
    }
    // The front is the next answer. Answers a command did not use stay queued for the next one,
    // which is why build() and each step of the random walk clear both queues.
    std::deque<LONG> buttons;
    std::deque<std::string> paths;
    std::vector<std::string> asked;
};

// Fixture with one application and one main window per build(). Tests drive it through the helpers
// that end in run(), then compare what is shown with the page itself through disagreements() and
// markDisagreements(); both return an empty string when nothing differs.
class Agreement : public ::testing::Test
{
  protected:
    // The classes have to be open before the swap, because the subclass is derived from the value
    // listButGrpClass has then. The swap has to come before any window is built, or its register
    // list would not be caught.
    static void SetUpTestSuite()
    {
        ASSERT_EQ(openStuff(), 0);
        realListButGrp = listButGrpClass;
        // With the global replaced, code that creates the button through listButGrpClass gets the
        // catching subclass instead, with no change to that code.
        listButGrpClass = MUI_CreateCustomClass(nullptr, nullptr, realListButGrp, 0, catchingDispatcher);
        ASSERT_NE(listButGrpClass, nullptr);
    }
    static void TearDownTestSuite()
    {
        // Undone in reverse order: a class cannot be freed while a subclass of it exists, so the
        // subclass goes first, and the global points to the real class again before closeStuff()
        // runs.
        MUI_DeleteCustomClass(listButGrpClass);
        listButGrpClass = realListButGrp;
        closeStuff();
    }
    void SetUp() override
    {
        // The script has to exist before build(), which empties its queues, and is installed first
        // so that it also answers questions asked while the window is made.
        script = std::make_shared<Script>();
        previous = setResponder(script);
        build();
    }
    // The window goes while the script is still installed, so a question asked during disposal
    // does not reach the previous responder.
    void TearDown() override
    {
        destroy();
        setResponder(previous);
    }
    // A main window of its own with the path in its title, and a folder for its files.
    void build()
    {
        // The counter grows with each build, giving agree-1, agree-2 and so on, so no case meets
        // the files of another.
        dir = testSandbox().root() / ("agree-" + std::to_string(++counter));
        fs::create_directories(dir);
        // Emptied so that the count checked at the end covers just the objects made for this
        // window.
        registerLists.clear();
        script->buttons.clear();
        script->paths.clear();
        app = MUI_NewObject(MUIC_Application);
        ASSERT_NE(app, nullptr);
        win = NewObject(winClass->mcc_Class, nullptr, TAG_DONE, 0);
        ASSERT_NE(win, nullptr);
        // From here the application owns the window, so destroy() disposes of the application
        // alone.
        DoMethod(app, OM_ADDMEMBER, win);
        // disagreements() expects the full path in the title for a page that has one, which needs
        // this setting.
        SetAttrs(win, MUIA_Win_PathInTitle, TRUE);
        SetAttrs(win, MUIA_Window_Open, TRUE);
        // Lets Qt deliver the events that opening the window queued before its contents are
        // examined.
        QApplication::processEvents();
        ws = reinterpret_cast<Object *>(xget(win, MUIA_Window_RootObject));
        grp = findIn(ws, grpEDClass);
        files = findIn(ws, listClass);
        info = findIn(ws, infoBarClass);
        bar = findIn(ws, rootBarClass);
        ASSERT_TRUE(grp && files && info && bar);
        // Exactly one caught object makes the choice of element 0 certain; two would leave it open
        // which one belongs to the window.
        ASSERT_EQ(registerLists.size(), 1u);
        registerList = registerLists[0];
    }
    // Can be followed by another build() within one test, as the table of cases does.
    void destroy()
    {
        MUI_DisposeObject(app);
        app = nullptr;
        fs::remove_all(dir);
        // This file lies outside dir, so remove_all does not take it; left in place it would carry
        // over to the next window.
        fs::remove(testSandbox().root() / "progdir" / "recents.cfg");
    }

    // Gives the application one pass over its input, where methods pushed for later are run, then
    // lets Qt handle its events. The signal mask is needed for the call but its result is not
    // used.
    void runPushed()
    {
        ULONG sigs = 0;
        DoMethod(app, MUIM_Application_NewInput, &sigs);
        QApplication::processEvents();
    }
    // Every command goes through here so that the checks see the state after deferred updates, not
    // halfway through them. The returned value is the command's own, taken before that pass.
    IPTR run(std::function<IPTR()> command)
    {
        const IPTR rc = command();
        runPushed();
        return rc;
    }
    // Binary mode keeps line ends as given. The temporary stream closes at the end of its
    // statement, so the file is complete when the path is returned. An existing file of that name
    // is overwritten, as happens with ins.txt.
    fs::path file(const std::string &name, const std::string &bytes = "text\n")
    {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return dir / name;
    }
    // The PathList is a local that outlives run(), so the array passed to the method stays valid
    // during the command and the pass after it.
    void openFiles(std::vector<fs::path> paths)
    {
        PathList list(paths);
        run([&] { return DoMethod(win, MUIM_Win_OpenFiles, list.data(), FALSE); });
    }
    // Stands in for typing by inserting at the cursor of the current page. In a freshly opened
    // file holding "text" it gives "typed text", the content the Autosave case looks for on disk.
    void type(const char *t = "typed ")
    {
        run([&] { return DoMethod(grp, MUIM_grpED_InsertLinkInCurrPage, t); });
    }
    // Switches pages through the file list, with indexes counted from 0, so the list's own route
    // to the group is exercised too.
    void select(LONG index)
    {
        run([&] { return DoMethod(files, MUIM_listED_Select, index); });
    }
    IPTR method(IPTR id)
    {
        return run([&] { return DoMethod(ws, id); });
    }
    // The path is queued before the command because the file question comes up while the command
    // runs.
    void insertFile(const fs::path &p)
    {
        script->paths.push_back(p.string());
        run([&] { return DoMethod(ws, MUIM_MGroup_AskMeOpenOneOrMoreFiles, TRUE, PAGE_OPEN_INSERT, 0); });
    }
    void align(LONG code)
    {
        run([&] { return DoMethod(ws, MUIM_MGroup_AskMeChangeAlignText, code); });
    }

    // Asked afresh on every call, since commands replace and switch pages and a stored pointer
    // would go stale.
    Object *page() { return reinterpret_cast<Object *>(xget(grp, MUIA_grpED_CurrentPage)); }
    // The group reports the last index, so one page gives 0 + 1 = 1.
    LONG pageCount() { return static_cast<LONG>(xget(grp, MUIA_grpED_LastPageIndex)) + 1; }
    // Menu items carry their catalogue number as user data, so they are found without relying on
    // their position or their translated title.
    Object *item(LONG number)
    {
        auto *strip = reinterpret_cast<Object *>(xget(win, MUIA_Window_Menustrip));
        return reinterpret_cast<Object *>(DoMethod(strip, MUIM_FindUData, number));
    }
    Object *listObject() { return reinterpret_cast<Object *>(xget(members(files)[0], MUIA_Listview_List)); }
    // Read from the Qt widget rather than from a MUI attribute, so the check covers what is really
    // shown.
    std::string windowTitle() { return muiWindowWidget(win)->windowTitle().toStdString(); }

    // What the page is: its name, whether it holds unsaved changes, its cursor paragraph's alignment.
    struct Truth {
        std::string name;
        bool modified;
        LONG align;
    };
    // Reads only the page and its editor, never the places under test, so an error there cannot
    // hide itself by changing the expected value.
    Truth truth()
    {
        Object *p = page();
        std::string name = text(xget(p, MUIA_pagED_FileName));
        // A page without a file has an empty file name and goes by its untitled name instead.
        if (name.empty())
            name = text(xget(p, MUIA_pagED_UntitledName));
        Object *editor = findIn(p, EDClass);
        const auto flow = static_cast<LONG>(xget(editor, MUIA_TextEditor_Flow));
        // Any flow other than centre or right counts as left.
        const LONG code = flow == MUIV_TextEditor_Flow_Center  ? ALIGN_CENTER
                          : flow == MUIV_TextEditor_Flow_Right ? ALIGN_RIGHT
                                                               : ALIGN_LEFT;
        // The explicit comparison is needed because brace initialisation does not allow narrowing
        // an integer to bool.
        return {name, DoMethod(p, MUIM_pagED_isChangedQuiet) != 0, code};
    }

    // Every place that shows the current page, against the page itself; empty when all agree.
    std::string disagreements()
    {
        const Truth t = truth();
        std::ostringstream out;
        // Collects differences instead of failing at the first, so one report names every place
        // that is out of step.
        auto expect = [&](const char *what, const std::string &seen, const std::string &want) {
            if (seen != want)
                out << what << ": \"" << seen << "\", the page says \"" << want << "\"\n";
        };
        auto flag = [](bool b) { return std::string(b ? "yes" : "no"); };
        // The MUI text escape for bold. A changed a.txt is expected in the tab as this escape
        // followed by the name, an unchanged one as the bare name.
        const std::string mark = t.modified ? "\033b" : "";
        expect("tab", text(xget(info, MUIA_infoBar_Title)), mark + t.name);
        // The page index also serves as the row number below, so the file list has to keep its
        // rows in page order.
        const auto index = static_cast<LONG>(xget(grp, MUIA_grpED_ActivePage));
        expect("list selection", std::to_string(static_cast<LONG>(xget(files, MUIA_listED_Active))),
               std::to_string(index));
        expect("list entry", muiListShownText(listObject(), index), t.name);
        expect("list entry bold", flag(muiListShownBold(listObject(), index)), flag(t.modified));
        // May be null when no item is set; the lines below then report "(none)" and not bold
        // rather than reading from it.
        auto *listItem = reinterpret_cast<Object *>(xget(registerList, MUIA_listButGrp_Item));
        expect("register list item", listItem ? text(xget(listItem, MUIA_Menuitem_Title)) : "(none)",
               listButGrpItemTitle(t.name, t.modified, false));
        expect("register list item bold", flag(listItem && xget(listItem, MUIA_Menuitem_Bold)),
               flag(t.modified));
        expect("Save item enabled", flag(xget(item(MSG_MENU_SAVE), MUIA_Menuitem_Enabled)), flag(t.modified));
        expect("Save button enabled", flag(xget(bar, MUIA_rootBar_Save) == BUT_ENABLE), flag(t.modified));
        const struct {
            LONG code, menuItem;
            IPTR toggle;
        } justify[] = {{ALIGN_LEFT, MSG_MENU_JUSTIFY_BLOCK_LEFT, MUIA_rootBar_JustifyLeft},
                       {ALIGN_CENTER, MSG_MENU_JUSTIFY_BLOCK_CENTER, MUIA_rootBar_JustifyCenter},
                       {ALIGN_RIGHT, MSG_MENU_JUSTIFY_BLOCK_RIGHT, MUIA_rootBar_JustifyRight}};
        // All three codes are compared both ways, so a stale mark is caught as well as a missing
        // one: for a centred paragraph the centre places must say yes, and left and right must say
        // no.
        for (const auto &j : justify) {
            const std::string n = std::to_string(j.code);
            expect(("menu check " + n).c_str(), flag(xget(item(j.menuItem), MUIA_Menuitem_Checked)),
                   flag(t.align == j.code));
            expect(("tool-bar toggle " + n).c_str(), flag(xget(bar, j.toggle) == BUT_SELECT),
                   flag(t.align == j.code));
        }
        // An untitled page has an empty path, and the title then shows its name in the brackets.
        auto *path = reinterpret_cast<CONST_STRPTR>(xget(page(), MUIA_pagED_Path));
        expect("window title", windowTitle(), "Quillax [" + (*path ? std::string(path) : t.name) + "]");
        return out.str();
    }

    // Every page's mark, not only the current one's: its tab, its list entry and its register
    // list item show whether that page holds unsaved changes.
    std::string markDisagreements()
    {
        std::vector<Object *> everything, tabs, items;
        // Gathers the whole tree below the info bar and keeps the tab buttons in the order found.
        // They are matched to pages by position, so that order has to be the page order.
        objecttree_detail::collect(info, everything);
        for (Object *o : everything)
            if (OCLASS(o) == tabButClass->mcc_Class)
                tabs.push_back(o);
        // The register list's items exist as a menu that is built on request. The strip's first
        // menu holds one item for each page.
        auto *strip = reinterpret_cast<Object *>(DoMethod(registerList, MUIM_ContextMenuBuild, 0, 0));
        // A family list is an array that ends with a null pointer. A missing strip or a strip
        // without menus leaves items empty, which the count check then reports.
        auto **menus = strip ? reinterpret_cast<Object **>(xget(strip, MUIA_Family_List)) : nullptr;
        for (auto **i = menus && *menus ? reinterpret_cast<Object **>(xget(*menus, MUIA_Family_List))
                                        : nullptr;
             i && *i; ++i)
            items.push_back(*i);
        // The first member of the group is the container whose members are the pages.
        const std::vector<Object *> all = members(members(grp).front());
        std::ostringstream out;
        if (tabs.size() != all.size() || items.size() != all.size())
            out << all.size() << " pages, " << tabs.size() << " tabs, " << items.size()
                << " register list items\n";
        // Stops at the shortest of the three lists, so differing counts are reported above without
        // reading past an end.
        for (std::size_t i = 0; i < all.size() && i < tabs.size() && i < items.size(); ++i) {
            const bool changed = DoMethod(all[i], MUIM_pagED_isChangedQuiet) != 0;
            const bool tab = xget(tabs[i], MUIA_tabBut_Modified) != 0;
            const bool entry = muiListShownBold(listObject(), static_cast<LONG>(i));
            const bool item = xget(items[i], MUIA_Menuitem_Bold) != 0;
            if (tab != changed || entry != changed || item != changed)
                out << "page " << i << (changed ? " changed" : " unchanged") << ": tab " << tab
                    << ", list entry " << entry << ", register list item " << item << "\n";
        }
        return out.str();
    }
    std::vector<fs::path> backups(int count)
    {
        // Shared by all calls, so names and contents never repeat within a run: a first call for
        // three files uses 0 to 2, the next starts at 3.
        static int made = 0;
        std::vector<fs::path> paths;
        for (int i = 0; i < count; ++i, ++made)
            paths.push_back(file("18.12.2026_14-05-09_" + std::to_string(made) + ".BAK",
                                 "recovered " + std::to_string(made) + "\n"));
        return paths;
    }
    void recoverAll(const std::vector<fs::path> &paths)
    {
        PathList list(paths);
        run([&] { return DoMethod(win, MUIM_Win_RecoverFiles, list.data()); });
    }

    // Static because googletest makes a new fixture object for each test, while folder numbers
    // have to go on rising.
    static inline int counter = 0;
    fs::path dir;
    std::shared_ptr<Script> script;
    // Keeps the earlier responder alive until TearDown() gives it back.
    std::shared_ptr<Responder> previous;
    // Borrowed pointers into the tree that app owns; all of them are dead after destroy() until
    // build() looks them up again.
    Object *app = nullptr, *win = nullptr, *ws = nullptr, *grp = nullptr, *files = nullptr, *info = nullptr,
           *bar = nullptr, *registerList = nullptr;
};

TEST_F(Agreement, AtStart)
{
    EXPECT_EQ(disagreements(), "");
}

// Each case is a short history ending in the command that once left the places disagreeing, with
// what else must hold after it.
TEST_F(Agreement, AfterEachCommandThatOnceLeftThemApart)
{
    // act ends in the command under test, and then states what else must hold. The name appears in
    // failure messages through SCOPED_TRACE.
    struct Case {
        const char *name;
        std::function<void()> act;
        std::function<void()> then;
    };
    // The lambdas reach the window through the fixture's members when they run, so they work on
    // the objects of the latest build().
    const std::vector<Case> cases = {
        {"No on closing the only, modified page",
         [&] {
             type();
             script->buttons = {NO};
             method(MUIM_MGroup_AskMeCloseCurrentPage);
         },
         [&] {
             EXPECT_EQ(truth().name, _(MSG_NEW_FILE));
             EXPECT_FALSE(truth().modified);
             openFiles({file("next.txt")});
             EXPECT_EQ(pageCount(), 1) << "the next file goes into the untouched page";
         }},
        {"No in Close All on the only modified page, the one left",
         [&] {
             openFiles({file("a.txt"), file("b.txt")});
             select(0);
             type();
             select(1);
             // One answer is enough: only page 0 was typed into, so only it has unsaved changes to
             // ask about.
             script->buttons = {NO};
             method(MUIM_MGroup_AskMeCloseAllPages);
         },
         [&] {
             EXPECT_EQ(pageCount(), 1);
             EXPECT_FALSE(truth().modified);
             openFiles({file("next.txt")});
             EXPECT_EQ(pageCount(), 1) << "the next file goes into the untouched page";
         }},
        {"Insert into the untitled start page", [&] { insertFile(file("ins.txt", "inserted\n")); },
         [&] {
             EXPECT_EQ(truth().name, _(MSG_NEW_FILE));
             EXPECT_TRUE(truth().modified);
         }},
        {"Insert into a new untitled page",
         [&] {
             method(MUIM_MGroup_AskMeNewPage);
             insertFile(file("ins.txt", "inserted\n"));
         },
         [&] { EXPECT_EQ(truth().name, std::string(_(MSG_NEW_FILE)) + "(1)"); }},
        {"Insert into a page already modified",
         [&] {
             openFiles({file("a.txt")});
             type();
             insertFile(file("ins.txt", "inserted\n"));
         },
         [&] { EXPECT_TRUE(truth().modified); }},
        {"Autosave",
         [&] {
             openFiles({file("a.txt")});
             type();
             method(MUIM_MGroup_AskMeAutoSave);
         },
         [&] {
             std::ifstream in(dir / "a.txt");
             EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "typed text\n");
         }},
        {"A switch to a page aligned otherwise",
         [&] {
             openFiles({file("a.txt"), file("b.txt")});
             // Opening two files leaves b.txt, page 1, shown, so the centring goes there and a.txt
             // keeps its left alignment for the switch to reveal.
             align(ALIGN_CENTER);
             select(0);
         },
         [&] {
             EXPECT_EQ(truth().align, ALIGN_LEFT);
             select(1);
             EXPECT_EQ(truth().align, ALIGN_CENTER);
             EXPECT_EQ(disagreements(), "") << "switched back";
         }},
        {"Yes, saved under a name, before an Open that fails",
         [&] {
             type();
             script->buttons = {YES};
             // The order matters: the first path names the untitled page for saving, the second is
             // the file to open. That one does not exist, so the page just saved has to stay,
             // under its new name.
             script->paths = {(dir / "kept.txt").string(), (dir / "missing.txt").string()};
             run([&] { return DoMethod(ws, MUIM_MGroup_AskMeOpenOneOrMoreFiles, TRUE, PAGE_OPEN_LOAD, 0); });
         },
         [&] {
             EXPECT_EQ(truth().name, "kept.txt");
             EXPECT_TRUE(fs::exists(dir / "kept.txt"));
         }},
        {"Files named at start, the second in a page of its own",
         [&] {
             openFiles({file("first.txt"), file("second.txt")});
         },
         [&] { EXPECT_EQ(windowTitle(), "Quillax [" + (dir / "second.txt").string() + "]"); }},
        {"Recover All of several backups", [&] { recoverAll(backups(3)); },
         [&] {
             EXPECT_EQ(pageCount(), 3) << "the untouched start page takes the first";
             method(MUIM_MGroup_AskMeNewPage);
         }},
        {"Save All of several changed pages",
         [&] {
             openFiles({file("a.txt"), file("b.txt"), file("c.txt")});
             for (LONG i = 0; i < 3; ++i) {
                 select(i);
                 type();
             }
             // Makes the shown page neither the first nor the last one saved, so the marks of
             // pages on both sides of it are checked.
             select(1);
             method(MUIM_MGroup_AskMeSaveAllPages);
         },
         [&] { EXPECT_FALSE(truth().modified); }},
        {"A file chosen from the recent-files menu",
         [&] {
             openFiles({file("first.txt")});
             const std::string p = file("recent.txt").string();
             run([&] { return DoMethod(win, MUIM_Win_OpenOneFile, p.c_str(), FALSE); });
         },
         [&] { EXPECT_EQ(windowTitle(), "Quillax [" + (dir / "recent.txt").string() + "]"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from a fresh window, including the first, which replaces the one
        // SetUp() made. TearDown() removes the last.
        destroy();
        build();
        c.act();
        // The joined string is empty only if both checks are. It is repeated after then() because
        // that step may run further commands.
        EXPECT_EQ(disagreements() + markDisagreements(), "");
        c.then();
        EXPECT_EQ(disagreements() + markDisagreements(), "");
    }
}

// Document commands in a random order, the places checked after each.
TEST_F(Agreement, AfterEveryStepOfARandomWalk)
{
    // A fixed seed makes every run take the same choices, so a failure can be repeated.
    std::mt19937 rng(11);
    // Numbers the files of the walk, and hides the fixture's list object of the same name within
    // this test; select() still uses the member.
    int files = 0;
    // Counts the pages at the moment of the draw, since earlier steps add and close them.
    auto anyIndex = [&] { return static_cast<LONG>(rng() % static_cast<unsigned>(pageCount())); };
    // Each entry is equally likely, so listing typing and switching twice doubles their share of
    // the steps.
    const std::vector<std::pair<const char *, std::function<void()>>> commands = {
        {"new page", [&] { method(MUIM_MGroup_AskMeNewPage); }},
        {"open", [&] { openFiles({file("w" + std::to_string(++files) + ".txt")}); }},
        {"type", [&] { type(); }},
        {"type", [&] { type("more "); }},
        {"switch", [&] { select(anyIndex()); }},
        {"switch", [&] { select(anyIndex()); }},
        {"insert", [&] { insertFile(file("ins.txt", "inserted\n")); }},
        {"save",
         [&] {
             // Queued whether or not the save asks for a name; a page that already has one leaves
             // it unused, and the next step clears it.
             script->paths = {(dir / ("s" + std::to_string(++files) + ".txt")).string()};
             method(MUIM_MGroup_AskMeSaveFile);
         }},
        {"save as",
         [&] {
             script->paths = {(dir / ("as" + std::to_string(++files) + ".txt")).string()};
             method(MUIM_MGroup_AskMeSaveAsFile);
         }},
        {"open here, Yes",
         [&] {
             const fs::path next = file("w" + std::to_string(++files) + ".txt");
             script->buttons = {YES};
             script->paths = {(dir / ("y" + std::to_string(++files) + ".txt")).string(),
                              (rng() % 2 ? next : dir / "missing.txt").string()};
             run([&] { return DoMethod(ws, MUIM_MGroup_AskMeOpenOneOrMoreFiles, TRUE, PAGE_OPEN_LOAD, 0); });
         }},
        {"autosave", [&] { method(MUIM_MGroup_AskMeAutoSave); }},
        {"save all", [&] { method(MUIM_MGroup_AskMeSaveAllPages); }},
        {"recover all", [&] { recoverAll(backups(static_cast<int>(rng() % 3) + 1)); }},
        {"centre", [&] { align(ALIGN_CENTER); }},
        {"right", [&] { align(ALIGN_RIGHT); }},
        {"left", [&] { align(ALIGN_LEFT); }},
        {"close, No",
         [&] {
             script->buttons = {NO};
             method(MUIM_MGroup_AskMeCloseCurrentPage);
         }},
        {"close another page by its tab, No",
         [&] {
             // Also the shown page's: a click on the tab may have shown it before the close runs.
             const LONG index = anyIndex();
             script->buttons = {NO};
             run([&] { return DoMethod(ws, MUIM_MGroup_AskMeClosePageSmart, index); });
         }},
        {"close all, No",
         [&] {
             script->buttons = {NO, NO, NO, NO, NO, NO, NO, NO};
             // Runs in about one of three draws, so that pages have time to pile up; otherwise the
             // step changes nothing and the places are still checked.
             if (rng() % 3 == 0)
                 method(MUIM_MGroup_AskMeCloseAllPages);
         }},
        {"close others, No",
         [&] {
             script->buttons = {NO, NO, NO, NO, NO, NO, NO, NO};
             method(MUIM_MGroup_AskMeCloseOtherPages);
         }},
    };
    std::string history;
    // All steps share one window, so each command meets whatever state the earlier ones left.
    for (int step = 0; step < 300; ++step) {
        const auto &[name, act] = commands[rng() % commands.size()];
        history += std::string(history.empty() ? "" : ", ") + name;
        // Drops answers the previous command did not use, which would otherwise be given to
        // questions of this one.
        script->buttons.clear();
        script->paths.clear();
        act();
        const std::string wrong = disagreements() + markDisagreements();
        // Stops at the first step that goes wrong, and the message lists every command up to it,
        // such as "after open, type, switch".
        ASSERT_EQ(wrong, "") << "after " << history;
    }
}

} // namespace

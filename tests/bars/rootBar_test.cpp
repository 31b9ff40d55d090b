// The main tool bar: the states it keeps and shows, the presses it tells, its rebuild for the
// settings window and back, and its scroll buttons.

#include "bars/rootbar.h"
#include "bars/scrollButs.h"
#include "bars/subTheBar.h"
#include "bars/subTheButtonDropable.h"
#include "bars/subTheButtonNOTDropable.h"
#include "bars/subTheButtonRecents.h"
#include "bars/toolbarIDs.h"
#include "core/catalog_ids.h"
#include "core/quillax.h"
#include "mcc/thebar.h"
#include "mui/application.h"
#include "mui/group.h"
#include "mui/menu.h"
#include "mui/mui_test_support.h"
#include "mui/virtgroup.h"
#include "mui/widgets.h"
#include "mui/window.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

#include <list>
#include <vector>

namespace
{

// Drives the main tool bar as a user and its owner would: bars are built from ID lists by openBar,
// clicked, dragged over and reconfigured, and then judged by their attributes and by the buttons
// found inside them. Each test has its own application and window, while openStuff and closeStuff
// run once for the suite. Work that the bar puts off reaches the test only through settle, so
// checks on such results come after it. Inner objects are looked up afresh through theBar and
// button, because switching the edit mode rebuilds the bar.
class RootBarTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(openStuff(), 0); }
    static void TearDownTestSuite() { closeStuff(); }
    void SetUp() override
    {
        app = MUI_NewObject(MUIC_Application, MUIA_Application_Title, "rootbar");
        ASSERT_NE(app, nullptr);
    }
    void TearDown() override
    {
        MUI_DisposeObject(app);
        // Widgets released with deleteLater would otherwise wait for an event loop that does not
        // run between tests.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The window joins the application before it is opened, and the application then owns it:
    // TearDown disposes only of the application. The resize comes after opening, when there is a
    // widget to resize.
    void open(Object *content, int w, int h)
    {
        win = MUI_NewObject(MUIC_Window, MUIA_Window_Title, "rootbar", MUIA_Window_RootObject, content);
        ASSERT_NE(win, nullptr);
        DoMethod(app, OM_ADDMEMBER, win);
        SetAttrs(win, MUIA_Window_Open, TRUE);
        top()->resize(w, h);
        settle();
    }
    QWidget *top() { return muiWindowWidget(win); }
    void settle()
    {
        // Several rounds, because handling an event can queue a method and that method can cause
        // new events. Each round runs Qt's events first and then the application's pushed methods.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            ULONG sigs = 0;
            DoMethod(app, MUIM_Application_NewInput, &sigs);
        }
    }

    // A tool bar of the given layout in a window of the given width.
    Object *openBar(const std::vector<LONG> &ids, int width = 900)
    {
        ToolbarIDList list;
        // The copy below writes only the first ids.size() entries; the rest of the list comes from
        // this clearing.
        clearToolbarIDs(&list);
        std::copy(ids.begin(), ids.end(), list.id);
        buildToolbarRecords(list, catalogToolbarTexts, records);
        // The records are a member of the fixture, so the array whose address the bar gets here
        // outlives this call.
        Object *bar = NewObject(rootBarClass->mcc_Class, nullptr, MUIA_rootBar_Buttons, records, TAG_DONE, 0);
        EXPECT_NE(bar, nullptr);
        // The empty rectangle under the bar takes up the height the bar does not need.
        open(NewObject(GroupClass(), nullptr, MUIA_Group_Child, bar, MUIA_Group_Child,
                       NewObject(RectangleClass(), nullptr, TAG_DONE, 0), TAG_DONE, 0),
             width, 200);
        return bar;
    }
    // Do not keep the result across configure: the bar found before it may be gone afterwards.
    Object *theBar(Object *root) { return find(root, subTheBarClass->mcc_Class); }
    Object *button(Object *root, LONG id)
    {
        return reinterpret_cast<Object *>(DoMethod(theBar(root), MUIM_TheBar_GetObject, id));
    }
    bool disabled(Object *root, LONG id) { return xget(button(root, id), MUIA_Disabled) != 0; }
    bool selected(Object *root, LONG id) { return xget(button(root, id), MUIA_Selected) != 0; }
    Object *view(Object *root) { return find(root, VirtgroupClass()); }
    // Searches depth first and returns the first match, the group itself included. The inner loop
    // climbs the superclasses, so an object of a subclass matches too, which lets view ask for the
    // plain virtual group class.
    static Object *find(Object *group, IClass *cl)
    {
        for (IClass *c = OCLASS(group); c; c = c->cl_Super)
            if (c == cl)
                return group;
        for (Object *m : muiMembers(group))
            if (Object *f = find(m, cl))
                return f;
        return nullptr;
    }
    // Opens and closes the settings window's edit mode, as the workspace does.
    void configure(Object *root, bool on)
    {
        DoMethod(root, MUIM_rootBar_ShowHideBarToConfigure, on);
        // The rebuild may leave work in the queue, so it is run before a test looks at the new
        // bar.
        settle();
    }
    // Records every value set of an attribute of the tool bar.
    std::vector<IPTR> &watch(Object *root, IPTR attr)
    {
        // The lambda below keeps a reference to this vector, as does the caller, so it must not
        // move when a test watches a second attribute.
        auto &seen = seenValues.emplace_back();
        muitest::notifyHook(root, attr, MUIV_EveryTime,
                            actions.emplace_back([&seen](IPTR v) { seen.push_back(v); }));
        return seen;
    }

    ToolbarButtonRecord records[TOOLBAR_RECORDS];
    // Lists and not vectors: adding an element leaves the others at their addresses, which the
    // lambdas and the notifications rely on. Both live until the fixture goes, after TearDown has
    // disposed of the objects that notify.
    std::list<std::vector<IPTR>> seenValues;
    std::list<muitest::Action> actions;
    Object *app = nullptr;
    Object *win = nullptr;
};

LONG lvalue(Object *obj, IPTR attr)
{
    // An attribute arrives as an unsigned pointer-sized value; going through the signed type of
    // that size keeps a negative number negative when it is narrowed.
    return static_cast<LONG>(static_cast<SIPTR>(xget(obj, attr)));
}

// Must match the layout the tool bar falls back on without records, which the last test compares
// with it. The entries from 510 to 513 are separators.
const std::vector<LONG> defaultLayout = {4, 5, 9, 510, 21, 22, 23, 511, 28, 512, 25, 26, 513, 34, 41};

TEST_F(RootBarTest, PressesAreToldEveryTime)
{
    Object *root = openBar(defaultLayout);
    std::vector<IPTR> &added = watch(root, MUIA_rootBar_New);
    muitest::click(top(), muiWidget(button(root, TB_NEW)));
    // The second click carries the same value as the first. A notification that fired only on a
    // change would leave one entry here instead of two.
    muitest::click(top(), muiWidget(button(root, TB_NEW)));
    EXPECT_EQ(added, (std::vector<IPTR>{BUT_PRESSED, BUT_PRESSED}));
}

// The page's state reaches the buttons; shown toggles notify nobody, and an unchanged one is
// not even passed on.
TEST_F(RootBarTest, StatesAreShownAndAShownSelectionIsNoPress)
{
    // A layout of its own, since defaultLayout has none of 1, 2, 3 and 37.
    Object *root = openBar({1, 2, 3, 4, 9, 34, 41, 37});
    std::vector<IPTR> &find = watch(root, MUIA_rootBar_FindSelected);
    std::vector<IPTR> &center = watch(root, MUIA_rootBar_JustifyCenter);
    SetAttrs(root, MUIA_rootBar_Save, BUT_DISABLE);
    EXPECT_TRUE(disabled(root, TB_SAVE));
    SetAttrs(root, MUIA_rootBar_Save, BUT_ENABLE);
    EXPECT_FALSE(disabled(root, TB_SAVE));

    SetAttrs(root, MUIA_rootBar_FindSelected, BUT_SELECT);
    SetAttrs(root, MUIA_rootBar_FindSelected, BUT_SELECT);
    EXPECT_TRUE(selected(root, TB_FIND));
    EXPECT_TRUE(find.empty()) << "a shown selection is not a press";

    // The justify buttons: showing one selected deselects the others and tells nobody.
    SetAttrs(root, MUIA_rootBar_JustifyLeft, BUT_SELECT);
    SetAttrs(root, MUIA_rootBar_JustifyCenter, BUT_SELECT);
    EXPECT_TRUE(center.empty());
    EXPECT_TRUE(selected(root, TB_JUSTIFY_CENTER));
    EXPECT_FALSE(selected(root, TB_JUSTIFY_LEFT));
    // The kept state must follow as well as the button on show, or the page would read two justify
    // buttons as selected.
    EXPECT_EQ(lvalue(root, MUIA_rootBar_JustifyLeft), BUT_DESELECT);

    // A click on one is the user's choice: told once, the others deselected.
    std::vector<IPTR> &right = watch(root, MUIA_rootBar_JustifyRight);
    muitest::click(top(), muiWidget(button(root, TB_JUSTIFY_RIGHT)));
    EXPECT_EQ(right, (std::vector<IPTR>{BUT_SELECT}));
    // The click deselects the centre button, yet its watcher hears nothing: only the button that
    // was clicked is told.
    EXPECT_TRUE(center.empty());
    EXPECT_FALSE(selected(root, TB_JUSTIFY_CENTER));
    EXPECT_EQ(lvalue(root, MUIA_rootBar_JustifyCenter), BUT_DESELECT);
}

// What the page did while the bar was being laid out is what the rebuilt bar shows.
TEST_F(RootBarTest, StatesSetWhileConfiguringShowWhenTheBarIsBack)
{
    Object *root = openBar(defaultLayout);
    // The opposite of what is set for Save and Undo during editing, so a bar that came back with
    // its old states would fail.
    SetAttrs(root, MUIA_rootBar_Save, BUT_ENABLE, MUIA_rootBar_Undo, BUT_ENABLE);
    configure(root, true);
    ASSERT_TRUE(theBar(root));
    EXPECT_TRUE(xget(theBar(root), MUIA_Dropable)) << "the edit bar takes drops";
    SetAttrs(root, MUIA_rootBar_Save, BUT_DISABLE, MUIA_rootBar_Undo, BUT_DISABLE, MUIA_rootBar_Cut,
             BUT_ENABLE, MUIA_rootBar_FindSelected, BUT_SELECT, MUIA_rootBar_GoToLineSelected, BUT_SELECT);
    configure(root, false);
    EXPECT_FALSE(xget(theBar(root), MUIA_Dropable));
    EXPECT_TRUE(disabled(root, TB_SAVE));
    EXPECT_TRUE(disabled(root, TB_UNDO));
    EXPECT_FALSE(disabled(root, TB_CUT));
    EXPECT_TRUE(selected(root, TB_FIND));
    EXPECT_TRUE(selected(root, TB_GO_TO_LINE));
    // And the rebuilt buttons tell their presses.
    std::vector<IPTR> &saved = watch(root, MUIA_rootBar_New);
    muitest::click(top(), muiWidget(button(root, TB_NEW)));
    EXPECT_EQ(saved, (std::vector<IPTR>{BUT_PRESSED}));
}

TEST_F(RootBarTest, ScrollButtonsComeWhenTheBarDoesNotFitAndStepByTheReference)
{
    struct Case {
        const char *name;
        std::vector<LONG> ids;
        LONG reference; // the button whose width one step is
    };
    // In the first case New stands second, so the step follows New and not the first button. In
    // the second case the list starts with the separator 510, which is passed over in favour of
    // the first real button, 18.
    const Case cases[] = {
        {"with New", {5, 4, 9, 21, 22, 23, 28, 25, 26, 34, 41, 42, 43, 44, 45}, TB_NEW},
        {"without New: the first button",
         {510, 18, 9, 21, 22, 23, 28, 25, 26, 34, 41, 42, 43, 44, 45},
         TB_ABOUT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Object *root = openBar(c.ids, 250);
        settle();
        Object *v = view(root);
        ASSERT_NE(v, nullptr);
        // The three members are the view with the bar in it and a scroll button on either side,
        // the right one last. When everything fits, the view alone remains.
        EXPECT_EQ(muiMembers(root).size(), 3u) << "both buttons in";
        const LONG step = lvalue(button(root, c.reference), MUIA_Width) + SCROLL_STEP_EXTRA;
        Object *right = muiMembers(root).back();
        muitest::click(top(), muiWidget(right));
        // The view starts at 0, so after one click its offset equals exactly one step.
        EXPECT_EQ(lvalue(v, MUIA_Virtgroup_Left), step);
        // Widened until it fits: the buttons go.
        top()->resize(2000, 200);
        settle();
        EXPECT_EQ(muiMembers(root).size(), 1u);
        // The window leaves the application before it is disposed of, otherwise the application
        // would still list a dead member. The next case then opens its own.
        DoMethod(app, OM_REMMEMBER, win);
        DisposeObject(win);
        win = nullptr;
    }
}

// The bar's own menu: Hide and Configure... reach the tool bar; Hide only once the menu is over,
// since it takes the bar away.
TEST_F(RootBarTest, TheBarsMenuAsksToHideOrConfigure)
{
    Object *root = openBar(defaultLayout);
    Object *bar = theBar(root);
    auto *strip = reinterpret_cast<Object *>(DoMethod(bar, MUIM_ContextMenuBuild, 0, 0));
    ASSERT_NE(strip, nullptr);
    // Entries are found by their user data, which is the catalogue ID of their text, so the test
    // does not depend on the order of the menu.
    auto item = [&](LONG data) { return reinterpret_cast<Object *>(DoMethod(strip, MUIM_FindUData, data)); };
    ASSERT_TRUE(item(MSG_HIDE) && item(MSG_CONFIGURE));
    std::vector<IPTR> &prefs = watch(root, MUIA_rootBar_OpenToolbarPrefs);
    DoMethod(bar, MUIM_ContextMenuChoice, item(MSG_CONFIGURE));
    EXPECT_EQ(prefs, (std::vector<IPTR>{TRUE}));
    DoMethod(bar, MUIM_ContextMenuChoice, item(MSG_HIDE));
    EXPECT_EQ(xget(root, MUIA_rootBar_HideBar), 0u) << "not while the menu's choice runs";
    settle();
    EXPECT_EQ(xget(root, MUIA_rootBar_HideBar), static_cast<IPTR>(TRUE));
}

// The whole row is the bar: right of its last button a right click finds the bar, and in edit
// mode a button dropped there goes to the end.
TEST_F(RootBarTest, TheRoomAfterTheLastButtonIsTheBars)
{
    Object *root = openBar({4, 5, 9}, 900);
    configure(root, true);
    QWidget *barWidget = muiWidget(theBar(root));
    QWidget *rootWidget = muiWidget(root);
    // Twenty pixels in from the right edge at half height; with three buttons in a 900 pixel
    // window nothing stands there. The check below makes sure of it, asking for more than 40
    // pixels between this point and Save's left edge.
    const QPoint empty(rootWidget->width() - 20, rootWidget->height() / 2);
    ASSERT_GT(empty.x(), muiWidget(button(root, 9))->mapTo(rootWidget, QPoint(0, 0)).x() + 40);
    // childAt gives the innermost widget under the point, so the loop climbs the parents until it
    // meets the bar or runs out.
    QWidget *hit = rootWidget->childAt(empty);
    while (hit && hit != barWidget)
        hit = hit->parentWidget();
    ASSERT_EQ(hit, barWidget) << "the row's empty part belongs to the bar";

    // New dropped there goes to the end.
    const QPoint at = barWidget->mapFrom(rootWidget, empty);
    // Drag events carry positions in the coordinates of the widget they are sent to, hence the
    // mapping from the row to the bar.
    QMimeData mime;
    muitest::setObjectDrag(mime, button(root, 4));
    QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(barWidget, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDragMoveEvent move(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(barWidget, &move);
    QDropEvent drop(QPointF(at), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(barWidget, &drop);
    settle();
    const auto *ids = reinterpret_cast<const ToolbarIDList *>(xget(root, MUIA_rootBar_ButtonIDs));
    ASSERT_NE(ids, nullptr);
    // New was first in {4, 5, 9}. It moves and is not copied, so 4 leaves the front and stands
    // once, at the end.
    EXPECT_EQ(std::vector<LONG>(ids->id, ids->id + toolbarEntryCount(*ids)), (std::vector<LONG>{5, 9, 4}));
    configure(root, false);
}

TEST_F(RootBarTest, WithoutRecordsTheDefaultLayoutIsShown)
{
    // No MUIA_rootBar_Buttons is passed here, which is why openBar is not used.
    Object *root = NewObject(rootBarClass->mcc_Class, nullptr, TAG_DONE, 0);
    ASSERT_NE(root, nullptr);
    open(root, 900, 100);
    const auto *ids = reinterpret_cast<const ToolbarIDList *>(xget(root, MUIA_rootBar_ButtonIDs));
    ASSERT_NE(ids, nullptr);
    EXPECT_EQ(std::vector<LONG>(ids->id, ids->id + toolbarEntryCount(*ids)), defaultLayout);
}

} // namespace

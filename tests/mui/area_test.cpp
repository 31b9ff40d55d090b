// The method bridge between areas and their widgets, groups, windows and the small classes,
// on real (offscreen) windows.
#include "devices/keymap.h"
#include "graphics/graphics.h"
#include "graphics/rastport.h"
#include "intuition/intuition.h"
#include "mui/application.h"
#include "mui/group.h"
#include "mui/menu.h"
#include "mui/mui_test_support.h"
#include "mui/muimaster.h"
#include "mui/text.h"
#include "mui/widgets.h"
#include "mui/window.h"
#include "support/paintcounter.h"
#include "support/testwindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>
#include <vector>

using muitest::Action;
using muitest::notifyHook;

namespace
{

// ---- a probe class: counts the bridge's calls and can change its sizes, swallow Disabled and
// listen to raw keys ----

struct ProbeData {
    // The tests rely on a new probe's data being all zero: newProbe() sets none of these fields,
    // and a test fills in what it needs before the window opens.
    int setups, cleanups, shows, hides, draws;
    int fixedWidth;       // AskMinMax: min = def = max width when not 0
    bool swallowDisabled; // OM_SET drops MUIA_Disabled
    bool wantKeys;        // adds a raw-key handler at Setup
    // Despite its name it covers mouse events too: MUIM_HandleEvent answers Eat to everything
    // while it is set.
    bool eatKeys;
    // The window refers to this node from Setup to Cleanup, so it lives in the object and not on
    // the dispatcher's stack.
    MUI_EventHandlerNode node;
    // Belongs to the test and must outlive the events; null means that key codes are not recorded.
    std::vector<UWORD> *keys;
    ULONG mouseEvents; // adds a handler for these (with keys off) at Setup
    // Applies to mouse handlers. A handler for keys is added with priority 1 whatever stands here.
    BYTE priority;
    std::vector<IPTR> *log; // method ids of drag and mouse calls
    bool refreshReports;    // DragReport asks for a refresh unless it is the update call
};

// Made by the first newProbe() and shared by all probes; probe() needs it to find the data in an
// object.
IClass *probeClass = nullptr;

// Counts or records the call, then lets the superclass do the real work in nearly every case, so a
// probe behaves as a plain area unless one of its switches is set.
IPTR probeDispatcher(IClass *cl, Object *obj, Msg msg)
{
    auto *d = INST<ProbeData>(cl, obj);
    switch (msg->MethodID) {
    case MUIM_Setup:
        // The superclass comes first. If it fails, the set-up is not counted and no handler is
        // added, so there is nothing to undo.
        if (!DoSuperMethodA(cl, obj, msg))
            return FALSE;
        ++d->setups;
        // One node serves both kinds of input. If both are asked for, keys win and the mouse
        // events are left out.
        if (d->wantKeys || d->mouseEvents) {
            // Started afresh each time, because an object is set up again whenever its window
            // reopens.
            d->node = MUI_EventHandlerNode{};
            d->node.ehn_Priority = d->wantKeys ? 1 : d->priority;
            d->node.ehn_Object = obj;
            d->node.ehn_Class = cl;
            d->node.ehn_Events = d->wantKeys ? IDCMP_RAWKEY : d->mouseEvents;
            DoMethod(reinterpret_cast<Object *>(xget(obj, MUIA_WindowObject)), MUIM_Window_AddEventHandler,
                     &d->node);
        }
        return TRUE;
    case MUIM_Cleanup:
        ++d->cleanups;
        // Tests the same switches as Setup, so they must not change while the object is set up, or
        // a handler would be removed that was not added, or stay behind. The removal comes before
        // the superclass cleans up, while the window can still be asked for.
        if (d->wantKeys || d->mouseEvents)
            DoMethod(reinterpret_cast<Object *>(xget(obj, MUIA_WindowObject)), MUIM_Window_RemEventHandler,
                     &d->node);
        return DoSuperMethodA(cl, obj, msg);
    case MUIM_Show:
        ++d->shows;
        return DoSuperMethodA(cl, obj, msg);
    case MUIM_Hide:
        ++d->hides;
        return DoSuperMethodA(cl, obj, msg);
    case MUIM_Draw:
        ++d->draws;
        return DoSuperMethodA(cl, obj, msg);
    case MUIM_AskMinMax: {
        // The superclass fills in the sizes first; the fixed width then replaces its values and is
        // not added to them. Heights stay as the superclass made them.
        DoSuperMethodA(cl, obj, msg);
        if (d->fixedWidth) {
            MUI_MinMax *mm = reinterpret_cast<MUIP_AskMinMax *>(msg)->MinMaxInfo;
            mm->MinWidth = mm->DefWidth = mm->MaxWidth = static_cast<WORD>(d->fixedWidth);
        }
        return 0;
    }
    case MUIM_HandleEvent: {
        auto *m = reinterpret_cast<MUIP_HandleEvent *>(msg);
        // Keys are recorded by code, other events by class in the log. A call may come without an
        // IntuiMessage, hence the test for null before looking inside.
        if (d->keys && m->imsg && m->imsg->Class == IDCMP_RAWKEY)
            d->keys->push_back(m->imsg->Code);
        if (d->log && m->imsg && m->imsg->Class != IDCMP_RAWKEY)
            d->log->push_back(m->imsg->Class);
        return d->eatKeys ? MUI_EventHandlerRC_Eat : 0;
    }
    case MUIM_DragQuery:
    case MUIM_DragBegin:
    case MUIM_DragReport:
    case MUIM_DragFinish:
    case MUIM_DragDrop:
        if (d->log) {
            // Each drag call leaves two entries, the method and the dragged object, so the
            // expected logs in the tests are read in pairs.
            d->log->push_back(msg->MethodID);
            d->log->push_back(reinterpret_cast<IPTR *>(msg)[1]); // the dragged object
        }
        // Answers Refresh until the call that carries the update flag, then Continue. Asking again
        // on the update call would request one refresh after another.
        if (msg->MethodID == MUIM_DragReport && d->refreshReports)
            return reinterpret_cast<MUIP_DragReport *>(msg)->update ? MUIV_DragReport_Continue
                                                                    : MUIV_DragReport_Refresh;
        // A query is accepted here without asking the superclass, so whether a drag reaches the
        // probe depends on the caller alone.
        return msg->MethodID == MUIM_DragQuery ? static_cast<IPTR>(MUIV_DragQuery_Accept)
                                               : DoSuperMethodA(cl, obj, msg);
    case OM_SET:
        if (d->swallowDisabled) {
            // The tag is blanked in the caller's own list, so the superclass no longer finds it
            // and the object keeps its old state. The other attributes of the same set pass
            // through.
            TagItem *walk = reinterpret_cast<opSet *>(msg)->ops_AttrList;
            while (TagItem *t = NextTagItem(&walk))
                if (t->ti_Tag == MUIA_Disabled)
                    t->ti_Tag = TAG_IGNORE;
        }
        return DoSuperMethodA(cl, obj, msg);
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

// The height is fixed and the width left free. Further tags are chained on with TAG_MORE, where
// the default null simply ends the list.
Object *newProbe(TagItem *more = nullptr)
{
    if (!probeClass) {
        probeClass = MakeClass(nullptr, nullptr, AreaClass(), sizeof(ProbeData), 0);
        probeClass->cl_Dispatcher = probeDispatcher;
    }
    return NewObject(probeClass, nullptr, MUIA_FixHeight, 20, TAG_MORE, more);
}

// Valid for objects made by newProbe() only, since the data is looked up by that class.
ProbeData *probe(Object *obj)
{
    return INST<ProbeData>(probeClass, obj);
}

// Lists the members after the direction and ends with TAG_DONE. An empty list of children is
// allowed and gives an empty group.
Object *newGroup(bool horiz, std::initializer_list<Object *> children)
{
    std::vector<TagItem> t{{MUIA_Group_Horiz, static_cast<IPTR>(horiz)}};
    for (Object *c : children)
        t.push_back({MUIA_Group_Child, toIPTR(c)});
    t.push_back({TAG_DONE, 0});
    return NewObjectA(GroupClass(), nullptr, t.data());
}

// Made signed so that tests can add, subtract and compare it with plain numbers.
LONG width(Object *o)
{
    return static_cast<LONG>(xget(o, MUIA_Width));
}

// Goes to the window handle as a key from the platform would, so the way from the window to the
// object with the keyboard is tested too. Press and release are both sent, and handlers for raw
// keys see two events.
void sendKey(QWidget *top, int key, Qt::KeyboardModifiers mods, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QCoreApplication::sendEvent(top->windowHandle(), &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QCoreApplication::sendEvent(top->windowHandle(), &release);
}

class WindowTest : public muitest::WindowFixture
{
  protected:
    // A window around content, opened at the given size.
    void open(Object *content, int w = 400, int h = 100) { openWindow(content, "Test", w, h); }
};

// ---- sizes and layout ----

TEST_F(WindowTest, AskMinMaxOverrideDecidesTheLaidOutWidth)
{
    // The probe's width is set before the window opens, because opening asks for the sizes.
    Object *fixed = newProbe();
    probe(fixed)->fixedWidth = 123;
    Object *flexible = newProbe();
    open(newGroup(true, {fixed, flexible}), 500);
    EXPECT_EQ(width(fixed), 123);
    // With the spacing of 4 the flexible member gets 500 - 123 - 4 = 373.
    EXPECT_EQ(width(flexible), 500 - 123 - MUI_DefaultHorizSpacing);
    // The window cannot be made narrower than the fixed member needs.
    EXPECT_GE(top()->minimumWidth(), 123);
}

TEST_F(WindowTest, AFirstOpeningTakesTheDefaultSizeWithTheWholeMenuBar)
{
    struct Case {
        int fixedWidth;
        std::vector<const char *> menus;
    };
    // In the first case the menu bar is wider than the contents and decides the width; in the
    // second the fixed member of 500 does.
    const Case cases[] = {
        {60, {"Project with a long title", "Edit the text at length", "Settings of every kind"}},
        {500, {"P", "E"}},
    };
    for (const Case &c : cases) {
        Object *fixed = newProbe();
        probe(fixed)->fixedWidth = c.fixedWidth;
        Object *root = newGroup(true, {fixed, newProbe()});
        Object *strip = NewObject(MenustripClass(), nullptr, TAG_DONE, 0);
        for (const char *title : c.menus)
            DoMethod(strip, OM_ADDMEMBER,
                     NewObject(MenuClass(), nullptr, MUIA_Menu_Title, title, TAG_DONE, 0));
        // No size is given, so the window has to choose its own for this first opening.
        openWindow(root, "Test", {{MUIA_Window_Menustrip, toIPTR(strip)}});
        const QMenuBar *bar = top()->findChild<QMenuBar *>();
        ASSERT_NE(bar, nullptr);
        const MUI_MinMax mm = muiMinMax(root);
        // The wider of the two wins, so neither the titles nor the contents are cut off.
        EXPECT_EQ(top()->width(), std::max(bar->sizeHint().width(), static_cast<int>(mm.DefWidth)))
            << c.fixedWidth;
        // The bar takes its height on top of the contents and not out of them.
        EXPECT_EQ(top()->height(), mm.DefHeight + bar->sizeHint().height()) << c.fixedWidth;
        // Each case needs a window that has not been open before, since a first opening is what is
        // tested. The pointer is cleared because the object is gone.
        DisposeObject(win);
        win = nullptr;
    }
}

// Without a size gadget the window keeps the size its contents ask for, from its first opening.
TEST_F(WindowTest, AWindowWithoutSizeGadgetOpensAtItsContentsSizeAndKeepsIt)
{
    Object *fixed = newProbe();
    probe(fixed)->fixedWidth = 120;
    Object *root = newGroup(true, {fixed, newProbe()});
    openWindow(root, "", {{MUIA_Window_SizeGadget, FALSE}});
    // Asked for the root, not the window; without a menu bar and a title to show, its default size
    // is the size of the whole window.
    const MUI_MinMax mm = muiMinMax(root);
    EXPECT_EQ(top()->size(), QSize(mm.DefWidth, mm.DefHeight));
    // Equal smallest and largest sizes are what keeps the user from resizing it.
    EXPECT_EQ(top()->minimumSize(), top()->maximumSize());
}

// The user cannot widen it to read its title: it opens as wide as the title needs.
TEST_F(WindowTest, AWindowWithoutSizeGadgetShowsItsWholeTitle)
{
    const char *title = "A rather long title for such a small window";
    openWindow(newGroup(true, {newProbe()}), title, {{MUIA_Window_SizeGadget, FALSE}});
    // Measured in the bold application font. The comparison is strict, so there has to be some
    // room besides the text itself; the probe needs no such width, and the title alone can be the
    // cause.
    QFont bold = QApplication::font();
    bold.setBold(true);
    EXPECT_GT(top()->width(), QFontMetrics(bold).horizontalAdvance(QString::fromLatin1(title)));
    EXPECT_EQ(top()->minimumSize(), top()->maximumSize());
}

// A window the user cannot resize, by its gadgets or by its contents, offers no maximize button
// (which would do nothing); its other buttons stay as asked.
TEST_F(WindowTest, AFixedSizeWindowOffersNoMaximize)
{
    struct Case {
        const char *what;
        IPTR sizeGadget, closeGadget;
        int fixedWidth; // 0: the contents take any width
        bool maximize, close;
    };
    // The first case is fixed by its gadget, the next two by their contents, and the last by
    // neither. The third also shows that the close button follows its own attribute.
    const Case cases[] = {
        {"no size gadget", FALSE, TRUE, 0, false, true},
        {"fixed contents", TRUE, TRUE, 120, false, true},
        {"fixed contents, no close gadget", TRUE, FALSE, 120, false, false},
        {"resizable", TRUE, TRUE, 0, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Object *probeObj = newProbe();
        probe(probeObj)->fixedWidth = c.fixedWidth;
        openWindow(newGroup(true, {probeObj}), "Test",
                   {{MUIA_Window_SizeGadget, c.sizeGadget}, {MUIA_Window_CloseGadget, c.closeGadget}});
        const Qt::WindowFlags f = top()->windowFlags();
        EXPECT_EQ(f.testFlag(Qt::WindowMaximizeButtonHint), c.maximize) << f;
        EXPECT_EQ(f.testFlag(Qt::WindowCloseButtonHint), c.close) << f;
        // Minimizing does not depend on the size, so this button is expected in all the cases.
        EXPECT_TRUE(f.testFlag(Qt::WindowMinimizeButtonHint)) << f;
        DisposeObject(win);
        win = nullptr;
    }
}

TEST_F(WindowTest, WeightsShareTheRoomAndExitChangeLaysOutAtOnce)
{
    Object *a = newProbe();
    Object *root = newGroup(true, {a});
    open(root, 400);
    EXPECT_EQ(width(a), 400);

    // The default weight is 100, so 300 makes this member three times as wide as its neighbour.
    Object *b = newProbe(tags(MUIA_HorizWeight, 300));
    DoMethod(root, MUIM_Group_InitChange);
    DoMethod(root, OM_ADDMEMBER, b);
    // Between InitChange and ExitChange the new member is noted but neither set up nor given room.
    EXPECT_EQ(width(a), 400) << "nothing changes before ExitChange";
    EXPECT_FALSE(muiIsSetup(b));
    DoMethod(root, MUIM_Group_ExitChange);
    // Right after ExitChange: 1 : 3 of what is left after the spacing.
    EXPECT_EQ(width(a), 99);
    // After the spacing of 4 there are 396 pixels for a total weight of 400: 99 for weight 100 and
    // 297 for weight 300.
    EXPECT_EQ(width(b), 297);
    EXPECT_TRUE(muiIsSetup(b));
    EXPECT_EQ(static_cast<LONG>(xget(b, MUIA_Left)), 99 + MUI_DefaultHorizSpacing);

    DoMethod(root, MUIM_Group_InitChange);
    DoMethod(root, OM_REMMEMBER, a);
    EXPECT_TRUE(muiIsSetup(a)) << "nothing goes before ExitChange either";
    EXPECT_TRUE(muiIsShown(a));
    // The widget also stays inside the group's until the change ends, so nothing vanishes from the
    // screen halfway.
    EXPECT_EQ(muiWidget(a)->parentWidget(), muiWidget(root));
    DoMethod(root, MUIM_Group_ExitChange);
    EXPECT_EQ(width(b), 400);
    EXPECT_FALSE(muiIsSetup(a));
    // After the removal the widget has no parent, so disposing the group does not take it along.
    EXPECT_EQ(muiWidget(a)->parentWidget(), nullptr);

    // Taken out and put back within one change, a member simply stays.
    DoMethod(root, MUIM_Group_InitChange);
    DoMethod(root, OM_REMMEMBER, b);
    DoMethod(root, OM_ADDMEMBER, b);
    DoMethod(root, MUIM_Group_ExitChange);
    // Both steps fall into one change, so they cancel out and the member is still set up with its
    // full width.
    EXPECT_TRUE(muiIsSetup(b));
    EXPECT_EQ(width(b), 400);
    DisposeObject(a); // a removed member is its owner's
}

TEST_F(WindowTest, SortReordersMembers)
{
    Object *a = newProbe(), *b = newProbe();
    Object *root = newGroup(true, {a, b});
    open(root, 204);
    // The list of members ends with a null and names them in their new order. No InitChange is
    // needed around a sort: the places checked next are the new ones already.
    DoMethod(root, MUIM_Group_Sort, b, a, nullptr);
    EXPECT_EQ(xget(b, MUIA_Left), 0u);
    // Of 204 pixels 4 go to the spacing, which leaves 100 for each; the second member therefore
    // starts at 104.
    EXPECT_EQ(static_cast<LONG>(xget(a, MUIA_Left)), 100 + MUI_DefaultHorizSpacing);
    // The attribute gives an array of members closed by a null entry.
    auto **list = reinterpret_cast<Object **>(xget(root, MUIA_Group_ChildList));
    EXPECT_EQ(list[0], b);
    EXPECT_EQ(list[1], a);
    EXPECT_EQ(list[2], nullptr);
}

// Across a group every member gets the same room: the group grows no further than its least
// growing member, an empty member bounds nothing, and none is held below what it needs.
TEST_F(WindowTest, AGroupGrowsAcrossNoFurtherThanItsLeastGrowingMember)
{
    // Makes a rectangle with one tag set; TAG_IGNORE as the tag gives one without any limit.
    auto rect = [](IPTR tag, IPTR value) {
        return NewObject(RectangleClass(), nullptr, tag, value, TAG_DONE, 0);
    };
    Object *fixed = rect(MUIA_FixHeight, 20);
    Object *free = rect(TAG_IGNORE, 0);
    Object *empty = newGroup(false, {});
    Object *row = newGroup(true, {fixed, free, empty});
    // Sizes can be asked for without a window, so nothing has to be opened here.
    MUI_MinMax mm = muiMinMax(row);
    EXPECT_EQ(mm.MaxHeight, mm.MinHeight) << "held to the fixed member's height";
    EXPECT_EQ(mm.MaxWidth, MUI_MAXMAX) << "along the row the free member still grows";

    Object *wide = rect(MUIA_FixWidth, 300);
    Object *narrow = rect(MUIA_FixWidth, 50);
    Object *both = newGroup(false, {wide, narrow});
    mm = muiMinMax(both);
    // The narrow member would hold the column at 50, but the wide one needs 300. The need wins, so
    // the column is fixed at the wider value.
    EXPECT_EQ(mm.MaxWidth, mm.MinWidth) << "never below the widest member's need";
    EXPECT_GE(mm.MinWidth, 300);
    // These groups were never put into a window, so the test disposes them, and each takes its
    // members along.
    for (Object *o : {row, both})
        DisposeObject(o);
}

TEST_F(WindowTest, PageModeShowsTheActivePageOnly)
{
    Object *p0 = newProbe(), *p1 = newProbe();
    Object *root = NewObject(GroupClass(), nullptr, MUIA_Group_PageMode, TRUE, MUIA_Group_Child, p0,
                             MUIA_Group_Child, p1);
    open(root);
    EXPECT_TRUE(muiWidget(p0)->isVisible());
    EXPECT_FALSE(muiWidget(p1)->isVisible());
    EXPECT_TRUE(muiIsShown(p0));
    // Next counts from the active page, here from 0 to 1.
    SetAttrs(root, MUIA_Group_ActivePage, MUIV_Group_ActivePage_Next);
    EXPECT_EQ(xget(root, MUIA_Group_ActivePage), 1u);
    // The page left behind gets hidden and the new one shown, both for the class and for the
    // widget.
    EXPECT_FALSE(muiIsShown(p0));
    EXPECT_TRUE(muiIsShown(p1));
    EXPECT_TRUE(muiWidget(p1)->isVisible());
}

// Buttons on the usual background inherit the window's palette, so the style draws them all
// from one cached picture per size; a coloured one has its colour, and keeps the usual
// colour once its background is set back.
TEST_F(WindowTest, OnlyAColouredBackgroundGivesAnAreaItsOwnPalette)
{
    std::vector<Object *> buttons;
    Object *row = NewObject(GroupClass(), nullptr, MUIA_Group_Horiz, TRUE);
    for (int i = 0; i < 6; ++i) {
        // Labels of one to six letters, so the buttons differ in their text and yet none may get a
        // palette of its own.
        const std::string label(static_cast<std::size_t>(i + 1), 'x');
        Object *b = MUI_NewObject(MUIC_Text, MUIA_Frame, MUIV_Frame_Button, MUIA_Background, MUII_ButtonBack,
                                  MUIA_Text_Contents, label.c_str());
        buttons.push_back(b);
        DoMethod(row, OM_ADDMEMBER, b);
    }
    open(row);
    // Qt sets this attribute on a widget that was given a palette of its own; without it the
    // widget takes its parent's.
    for (Object *b : buttons)
        EXPECT_FALSE(muiWidget(b)->testAttribute(Qt::WA_SetPalette));
    // Three components of 32 bits each: full red with no green and no blue, which shows as 255, 0,
    // 0.
    SetAttrs(buttons[0], MUIA_Background, reinterpret_cast<IPTR>("2:ffffffff,00000000,00000000"));
    EXPECT_EQ(muiWidget(buttons[0])->palette().color(QPalette::Window), QColor(255, 0, 0));
    SetAttrs(buttons[0], MUIA_Background, MUII_ButtonBack);
    // The colour is compared, not the attribute, so the button may go on holding a palette as long
    // as it looks as usual.
    EXPECT_EQ(muiWidget(buttons[0])->palette().color(QPalette::Window),
              QApplication::palette(muiWidget(buttons[0])).color(QPalette::Window));
    EXPECT_FALSE(muiWidget(buttons[1])->testAttribute(Qt::WA_SetPalette));
}

// ---- set-up, showing and cleaning up ----

TEST_F(WindowTest, SetupAndCleanupFollowTheWindowAndMembership)
{
    Object *p = newProbe();
    Object *root = newGroup(false, {p});
    // Building a window around the contents does not set them up; that waits for the opening.
    win = NewObject(WindowClass(), nullptr, MUIA_Window_RootObject, root);
    EXPECT_EQ(probe(p)->setups, 0);
    SetAttrs(win, MUIA_Window_Open, TRUE);
    EXPECT_EQ(probe(p)->setups, 1);
    // At least one, since an opening may lay out more than once. The set-ups are counted exactly.
    EXPECT_GE(probe(p)->shows, 1);
    SetAttrs(win, MUIA_Window_Open, FALSE);
    EXPECT_EQ(probe(p)->cleanups, 1);
    EXPECT_EQ(probe(p)->hides, 1);
    SetAttrs(win, MUIA_Window_Open, TRUE);
    EXPECT_EQ(probe(p)->setups, 2);

    // Iconified: cleaned up, and set up again on return.
    muiWindowSetIconified(win, true);
    // The running count goes on: one clean-up came from closing, the second comes from iconifying.
    EXPECT_EQ(probe(p)->cleanups, 2);
    // Iconifying takes the window away without changing what the program asked for, so the
    // attribute still says open.
    EXPECT_TRUE(xget(win, MUIA_Window_Open));
    muiWindowSetIconified(win, false);
    EXPECT_EQ(probe(p)->setups, 3);

    // A member leaving an open window is cleaned up at once.
    DoMethod(root, OM_REMMEMBER, p);
    // A plain removal without InitChange acts at once, and so does the addition after it.
    EXPECT_EQ(probe(p)->cleanups, 3);
    DoMethod(root, OM_ADDMEMBER, p);
    EXPECT_EQ(probe(p)->setups, 4);
    EXPECT_TRUE(muiIsShown(p));
}

TEST_F(WindowTest, ShowFollowsEveryRelayout)
{
    Object *p = newProbe();
    Object *root = newGroup(false, {p});
    open(root);
    // The count is taken after the opening, since the number of layouts an opening needs is not
    // fixed.
    const int before = probe(p)->shows;
    // A change that adds and removes nothing still ends in one layout.
    DoMethod(root, MUIM_Group_InitChange);
    DoMethod(root, MUIM_Group_ExitChange);
    EXPECT_EQ(probe(p)->shows, before + 1);
    top()->resize(300, 200);
    EXPECT_EQ(probe(p)->shows, before + 2);
    // Painting ends with a Draw.
    top()->grab();
    EXPECT_GE(probe(p)->draws, 1);
}

// A relayout skips groups whose box and sizes stayed, so a change deep inside one must still
// reach its neighbours, and a new box still reaches everything.
TEST_F(WindowTest, ARelayoutPlacesWhatChangedDeepInside)
{
    Object *grows = newProbe(), *beside = newProbe();
    // The size changes later in this member, two groups down from the window, while its sister
    // group stays as it is.
    probe(grows)->fixedWidth = 50;
    Object *changing = newGroup(true, {grows, beside});
    Object *quiet = newProbe();
    Object *still = newGroup(true, {quiet, newProbe()});
    open(newGroup(false, {changing, still}), 400, 200);
    const QRect stillBefore = muiWidget(still)->geometry();

    probe(grows)->fixedWidth = 120;
    // Writing the field tells nobody. The area first has to be marked as changed, or the layout
    // would go on with the sizes it remembers.
    muiAreaInvalidate(grows);
    muiWindowRelayout(win);
    EXPECT_EQ(width(grows), 120);
    EXPECT_EQ(muiWidget(beside)->x(), muiWidget(grows)->x() + 120 + MUI_DefaultHorizSpacing);
    // The sister group needs the same room as before, so its box must not move although the window
    // was laid out anew.
    EXPECT_EQ(muiWidget(still)->geometry(), stillBefore);

    top()->resize(300, 200);
    // Two equal members and one gap fill the row: in a width of 300 that is 148 + 4 + 148. A group
    // skipped by mistake would keep its members at their old widths.
    EXPECT_EQ(width(quiet) * 2 + MUI_DefaultHorizSpacing, muiWidget(still)->width());
    // The last member ends where its group ends, so the group that changed before was placed anew
    // as well.
    EXPECT_EQ(muiWidget(beside)->x() + width(beside), muiWidget(changing)->width());
}

TEST_F(WindowTest, NestedInitChangeWaitsForTheOutermostExit)
{
    Object *a = newProbe();
    Object *root = newGroup(true, {a});
    open(root, 400);
    Object *b = newProbe();
    DoMethod(root, MUIM_Group_InitChange);
    // The calls are counted: two openings need two exits, and the first exit leaves the change
    // open.
    DoMethod(root, MUIM_Group_InitChange);
    DoMethod(root, OM_ADDMEMBER, b);
    DoMethod(root, MUIM_Group_ExitChange);
    EXPECT_FALSE(muiIsSetup(b));
    DoMethod(root, MUIM_Group_ExitChange);
    EXPECT_TRUE(muiIsSetup(b));
    // The exact split is not checked here, just that both members and the gap fill the whole
    // width.
    EXPECT_EQ(width(a) + width(b) + MUI_DefaultHorizSpacing, 400);
}

// Changes inside a group that is itself being changed are laid out once, when its change ends:
// closing a hundred pages is one layout of the window, not a hundred.
TEST_F(WindowTest, ChangesInsideAGroupBeingChangedAreLaidOutAtItsExit)
{
    // This probe stands outside the inner group, so its count of shows goes up with each layout of
    // the window and serves as the measure.
    Object *p = newProbe();
    Object *inner = newGroup(true, {newProbe()});
    Object *root = newGroup(false, {inner, p});
    open(root, 400);
    const int before = probe(p)->shows;
    DoMethod(root, MUIM_Group_InitChange);
    std::vector<Object *> added;
    for (int i = 0; i < 10; ++i) {
        added.push_back(newProbe());
        // Each inner change is complete in itself; it is the open change of the outer group that
        // holds the layout back.
        DoMethod(inner, MUIM_Group_InitChange);
        DoMethod(inner, OM_ADDMEMBER, added.back());
        DoMethod(inner, MUIM_Group_ExitChange);
        EXPECT_TRUE(muiIsSetup(added.back())) << "a member at once, laid out later";
    }
    // The removal is included to show that it, too, waits with its layout.
    DoMethod(inner, OM_REMMEMBER, added.front());
    EXPECT_EQ(probe(p)->shows, before) << "no layout yet";
    DoMethod(root, MUIM_Group_ExitChange);
    EXPECT_EQ(probe(p)->shows, before + 1) << "one layout";
    // Ten members are added to the first one and one is taken out again. That leaves ten, with
    // nine gaps between them.
    int sum = 0;
    for (Object *m : muiMembers(inner))
        sum += width(m);
    EXPECT_EQ(sum + 9 * MUI_DefaultHorizSpacing, width(inner)) << "every member in place";
    // It left its group before, so no group disposes it and the test has to.
    DisposeObject(added.front());

    // The outer change is over by now, so the exit of the inner one is the outermost.
    DoMethod(inner, MUIM_Group_InitChange);
    DoMethod(inner, OM_ADDMEMBER, newProbe());
    DoMethod(inner, MUIM_Group_ExitChange);
    EXPECT_EQ(probe(p)->shows, before + 2) << "alone, a change is laid out at once";
}

// ---- disabling ----

TEST_F(WindowTest, DisabledGoesThroughEachMembersOwnSet)
{
    Object *plain = NewObject(StringClass(), nullptr, TAG_DONE, 0);
    Object *stubborn = newProbe();
    // The probe removes the attribute from each set it receives, so it can stay enabled only if
    // the group sends the change through the member's own method.
    probe(stubborn)->swallowDisabled = true;
    Object *inner = newGroup(true, {plain, stubborn});
    Object *root = newGroup(false, {inner});
    open(root);
    SetAttrs(root, MUIA_Disabled, TRUE);
    EXPECT_EQ(xget(plain, MUIA_Disabled), 1u);
    EXPECT_FALSE(muiWidget(plain)->isEnabled());
    EXPECT_EQ(xget(stubborn, MUIA_Disabled), 0u);
    // In Qt a disabled widget disables all the widgets inside it. That this one is still enabled
    // shows that neither group around it disabled its own.
    EXPECT_TRUE(muiWidget(stubborn)->isEnabled()) << "groups never disable their widget";
    SetAttrs(root, MUIA_Disabled, FALSE);
    EXPECT_TRUE(muiWidget(plain)->isEnabled());
}

// ---- input ----

TEST_F(WindowTest, RawKeysReachTheActiveObjectsHandlersOnly)
{
    std::vector<UWORD> keysA, keysB;
    Object *pa = newProbe(), *pb = newProbe();
    probe(pa)->wantKeys = probe(pb)->wantKeys = true;
    probe(pa)->keys = &keysA;
    probe(pb)->keys = &keysB;
    // The first probe eats its keys, which must not matter once the other one is active.
    probe(pa)->eatKeys = true;
    open(newGroup(false, {pa, pb}));

    SetAttrs(win, MUIA_Window_ActiveObject, pa);
    EXPECT_EQ(reinterpret_cast<Object *>(xget(win, MUIA_Window_ActiveObject)), pa);
    // The text of Ctrl+R is a control character, so the raw code has to come from the key and not
    // from the text.
    sendKey(top(), Qt::Key_R, Qt::ControlModifier, "\x12");
    ASSERT_EQ(keysA.size(), 2u) << "press and release";
    EXPECT_EQ(keysA[0], rawKeyForChar('r'));
    // A release carries the same code as the press with the up bit added.
    EXPECT_EQ(keysA[1], rawKeyForChar('r') | IECODE_UP_PREFIX);
    EXPECT_TRUE(keysB.empty());

    SetAttrs(win, MUIA_Window_ActiveObject, pb);
    sendKey(top(), Qt::Key_F1, Qt::NoModifier, "");
    // The count is the same as before: the first probe no longer hears keys, although its handler
    // is still installed.
    EXPECT_EQ(keysA.size(), 2u);
    ASSERT_EQ(keysB.size(), 2u);
    EXPECT_EQ(keysB[0], RAWKEY_F1);
}

TEST_F(WindowTest, ClicksGoThroughTheObjectsOwnSet)
{
    // The underscore marks the letter after it as the button's control character, which the last
    // step uses.
    Object *button = muiMakeButton("_Go");
    std::vector<IPTR> pressed;
    Action onPressed([&](IPTR v) { pressed.push_back(v); });
    notifyHook(button, MUIA_Pressed, MUIV_EveryTime, onPressed);
    std::vector<IPTR> ticks;
    Action onTimer([&](IPTR v) { ticks.push_back(v); });
    notifyHook(button, MUIA_Timer, MUIV_EveryTime, onTimer);
    open(newGroup(false, {button}));
    muitest::click(top(), muiWidget(button));
    // Each change is notified once, down and then up, with no repeats between.
    EXPECT_EQ(pressed, (std::vector<IPTR>{TRUE, FALSE}));
    EXPECT_EQ(xget(button, MUIA_Selected), 0u);
    EXPECT_EQ(ticks.size(), 1u) << "a click is one tick of the repeat";

    // Its control character presses it too.
    sendKey(top(), Qt::Key_G, Qt::NoModifier, "g");
    // The click made two entries, and the key adds a press and a release of its own.
    EXPECT_EQ(pressed.size(), 4u);
}

TEST_F(WindowTest, SleepBlocksInputAndNests)
{
    Object *button = muiMakeButton("Go");
    int clicks = 0;
    Action onClick([&](IPTR) { ++clicks; });
    // Only the release is counted, so a whole click adds one.
    notifyHook(button, MUIA_Pressed, FALSE, onClick);
    open(newGroup(false, {button}));

    SetAttrs(win, MUIA_Window_Sleep, TRUE);
    // Sleep is counted, so two calls need two wake-ups; with a plain flag the first FALSE would
    // wake the window.
    SetAttrs(win, MUIA_Window_Sleep, TRUE);
    EXPECT_EQ(top()->cursor().shape(), Qt::BusyCursor);
    EXPECT_TRUE(muiWidget(button)->isEnabled()) << "asleep, not greyed";
    // One click is tried at each depth: asleep twice, asleep once and awake. Only the last may
    // count.
    muitest::click(top(), muiWidget(button));
    SetAttrs(win, MUIA_Window_Sleep, FALSE);
    muitest::click(top(), muiWidget(button));
    EXPECT_EQ(clicks, 0) << "still asleep once";
    SetAttrs(win, MUIA_Window_Sleep, FALSE);
    muitest::click(top(), muiWidget(button));
    EXPECT_EQ(clicks, 1);
}

// Return presses the window's default button, unless the object with the keyboard takes the
// key itself: a string acknowledges, another button presses itself.
TEST_F(WindowTest, ReturnPressesTheDefaultButtonWhereTheFocusDoesNotTakeIt)
{
    enum Focus { Nowhere, OnString, OnOther };
    struct Case {
        const char *name;
        Focus focus;
        bool disabled;
        int ok, other, acknowledged;
    };
    // The numbers are how often each object has to react to one Return. In the last case nothing
    // reacts at all: a greyed default button does not pass the key to another one.
    const Case cases[] = {
        {"nothing has the keyboard", Nowhere, false, 1, 0, 0},
        {"in a string", OnString, false, 0, 0, 1},
        {"on another button", OnOther, false, 0, 1, 0},
        {"the default button greyed", Nowhere, true, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Object *string = MUI_NewObject(MUIC_String, MUIA_CycleChain, TRUE);
        Object *ok = muiMakeButton("_Ok");
        Object *other = muiMakeButton("Cancel");
        // The counters and actions belong to one case. The window is disposed at the end of the
        // loop body, before they go out of scope.
        int okPressed = 0, otherPressed = 0, acknowledged = 0;
        Action onOk([&](IPTR) { ++okPressed; });
        Action onOther([&](IPTR) { ++otherPressed; });
        Action onAck([&](IPTR) { ++acknowledged; });
        notifyHook(ok, MUIA_Pressed, FALSE, onOk);
        notifyHook(other, MUIA_Pressed, FALSE, onOther);
        notifyHook(string, MUIA_String_Acknowledge, MUIV_EveryTime, onAck);
        openWindow(newGroup(false, {string, newGroup(true, {ok, other})}), "Dialog",
                   {{MUIA_Window_DefaultObject, toIPTR(ok)}});
        SetAttrs(ok, MUIA_Disabled, c.disabled);
        // A null object takes the keyboard away from everything, which leaves the key to the
        // window itself.
        SetAttrs(win, MUIA_Window_ActiveObject,
                 toIPTR(c.focus == OnString  ? string
                        : c.focus == OnOther ? other
                                             : nullptr));
        sendKey(top(), Qt::Key_Return, Qt::NoModifier, "\r");
        // Runs what the key may have queued, so that the counts are final.
        QApplication::processEvents();
        EXPECT_EQ(okPressed, c.ok);
        EXPECT_EQ(otherPressed, c.other);
        EXPECT_EQ(acknowledged, c.acknowledged);
        DisposeObject(win);
        win = nullptr;
    }
}

TEST_F(WindowTest, CloseButtonOnlyRequests)
{
    open(newGroup(false, {newProbe()}));
    int requests = 0;
    Action onClose([&](IPTR) { ++requests; });
    notifyHook(win, MUIA_Window_CloseRequest, TRUE, onClose);
    // Takes the same way as a click on the close button. The window answers with a request and
    // stays open, since closing is up to the program.
    top()->close();
    EXPECT_EQ(requests, 1);
    EXPECT_TRUE(top()->isVisible());
    EXPECT_TRUE(xget(win, MUIA_Window_Open));
}

// Escape asks to close a dialog, as its close button does; a window with a menu stays.
TEST_F(WindowTest, EscapeAsksToCloseADialogOnly)
{
    for (const bool withMenu : {false, true}) {
        SCOPED_TRACE(withMenu);
        Object *strip = withMenu ? NewObject(MenustripClass(), nullptr, TAG_DONE, 0) : nullptr;
        if (strip)
            DoMethod(strip, OM_ADDMEMBER,
                     NewObject(MenuClass(), nullptr, MUIA_Menu_Title, "Project", TAG_DONE, 0));
        // Without a menu the tag carries a null, the same as no menu strip.
        openWindow(newGroup(false, {newProbe()}), "Test", {{MUIA_Window_Menustrip, toIPTR(strip)}});
        int requests = 0;
        Action onClose([&](IPTR) { ++requests; });
        notifyHook(win, MUIA_Window_CloseRequest, TRUE, onClose);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(top()->windowHandle(), &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(top()->windowHandle(), &release);
        QApplication::processEvents();
        // The presence of a menu is the one difference between the two cases, so it alone decides
        // what Escape does.
        EXPECT_EQ(requests, withMenu ? 0 : 1);
        EXPECT_TRUE(xget(win, MUIA_Window_Open)) << "the program decides";
        DisposeObject(win);
        win = nullptr;
    }
}

// A window without a place of its own opens over its reference window, else over the window
// the user is in, as a desktop's dialogs do.
TEST_F(WindowTest, ADialogOpensOverTheWindowItCameFrom)
{
    open(newGroup(false, {newProbe()}), 500, 400);
    top()->move(300, 200);
    top()->activateWindow();
    // Makes the window the active one at once, without waiting for the platform to report it; the
    // second case relies on it.
    QApplication::setActiveWindow(top());
    // The first round names the reference window. The second passes null, so the dialog has to
    // fall back on the active window, which is the same one, and the expected place does not
    // change.
    for (const bool withRef : {true, false}) {
        SCOPED_TRACE(withRef);
        Object *dialog = NewObject(WindowClass(), nullptr, MUIA_Window_Title, "Dialog",
                                   MUIA_Window_RootObject, newGroup(false, {newProbe()}),
                                   MUIA_Window_RefWindow, withRef ? win : nullptr, TAG_DONE, 0);
        ASSERT_NE(dialog, nullptr);
        SetAttrs(dialog, MUIA_Window_Open, TRUE);
        const QPoint centre = muiWindowWidget(dialog)->geometry().center();
        const QPoint wanted = top()->frameGeometry().center();
        // The centre of a rectangle is rounded to whole pixels, and the difference is the sum over
        // both directions, so a distance of two is let through.
        EXPECT_LE((centre - wanted).manhattanLength(), 2) << centre.x() << "," << centre.y();
        // The dialog belongs to no application, so the test disposes it before the next round.
        DisposeObject(dialog);
    }
}

TEST_F(WindowTest, ContextMenuBuildsAndDispatchesTheChoice)
{
    // Static because the callback below is a lambda without captures and can reach no ordinary
    // local variable.
    static Object *chosen = nullptr;
    static Object *item = nullptr;
    // Any object will do in place of a real menu, since the callback looks at its address and
    // opens nothing.
    item = NewObject(NotifyClass(), nullptr, TAG_DONE, 0);
    Object *p = newProbe(tags(MUIA_ContextMenu, item));
    open(newGroup(false, {p}));
    // Replaces the display of the menu, which would otherwise wait for the user. Returning the
    // strip plays the part of a choice.
    muiSetContextMenuPopup([](Object *strip, Object *, LONG, LONG) -> Object * {
        chosen = strip;
        return strip;
    });
    QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(1, 1), QPoint(1, 1));
    QCoreApplication::sendEvent(muiWidget(p), &e);
    // The callback is shared by the whole process, so it is taken out again before other tests
    // open menus.
    muiSetContextMenuPopup(nullptr);
    EXPECT_EQ(chosen, item) << "the default build answers MUIA_ContextMenu";
    DisposeObject(item);
}

TEST_F(WindowTest, MouseEventsGoToHandlersByPriorityUntilEaten)
{
    std::vector<IPTR> low, high;
    Object *pl = newProbe(), *ph = newProbe();
    // Both probes ask for the same events, so priority is all that tells them apart.
    probe(pl)->mouseEvents = probe(ph)->mouseEvents = IDCMP_MOUSEBUTTONS | IDCMP_MOUSEOBJECT;
    probe(pl)->priority = 0;
    probe(ph)->priority = 5;
    probe(pl)->log = &low;
    probe(ph)->log = &high;
    open(newGroup(false, {pl, ph}));
    // A click on the low one's box still goes to both: handlers look at positions themselves.
    muitest::click(top(), muiWidget(pl));
    // Press and release each leave one entry, both of the same class. The equal logs show that
    // without eating the second handler gets all that the first got.
    EXPECT_EQ(high, (std::vector<IPTR>{IDCMP_MOUSEBUTTONS, IDCMP_MOUSEBUTTONS}));
    EXPECT_EQ(low, high);
    high.clear();
    low.clear();
    probe(ph)->eatKeys = true; // eats everything it gets
    muitest::click(top(), muiWidget(pl));
    // The handler with priority 5 is called first and stops the event there, so the one with
    // priority 0 hears nothing of either half of the click.
    EXPECT_EQ(high.size(), 2u);
    EXPECT_TRUE(low.empty());
}

TEST_F(WindowTest, DropsOnADropableObject)
{
    std::vector<IPTR> log;
    Object *source = newProbe(tags(MUIA_Draggable, TRUE));
    Object *target = newProbe(tags(MUIA_Dropable, TRUE));
    probe(target)->log = &log;
    open(newGroup(false, {source, target}));

    QWidget *tw = muiWidget(target);
    ASSERT_TRUE(tw->acceptDrops());
    QMimeData mime;
    // Puts the source into the drag's data, as a drag started on a draggable object would.
    muitest::setObjectDrag(mime, source);
    // These events go straight to the target's widget, so finding the target under the pointer is
    // not part of this test.
    QDragEnterEvent enter(QPoint(2, 2), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tw, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent move(QPoint(3, 3), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tw, &move);
    QDropEvent drop(QPointF(3, 3), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tw, &drop);
    const IPTR s = toIPTR(source);
    // The enter brings the query and the begin, the move brings one report, and the drop brings
    // the finish before the drop itself.
    EXPECT_EQ(log, (std::vector<IPTR>{MUIM_DragQuery, s, MUIM_DragBegin, s, MUIM_DragReport, s,
                                      MUIM_DragFinish, s, MUIM_DragDrop, s}));

    // A target that asks for a refresh takes its mark away and draws it again, then is asked
    // once more with the update flag.
    log.clear();
    probe(target)->refreshReports = true;
    QDragEnterEvent again(QPoint(2, 2), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tw, &again);
    QDragMoveEvent refreshing(QPoint(3, 3), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tw, &refreshing);
    EXPECT_TRUE(refreshing.isAccepted());
    // The first report answers Refresh, which brings the finish and the begin. The second report
    // carries the update flag, and the probe then answers Continue, so the sequence ends there.
    EXPECT_EQ(log, (std::vector<IPTR>{MUIM_DragQuery, s, MUIM_DragBegin, s, MUIM_DragReport, s,
                                      MUIM_DragFinish, s, MUIM_DragBegin, s, MUIM_DragReport, s}));
    // Ends the open drag, so that the next one starts from a target without a drag on it.
    QDragLeaveEvent gone;
    QCoreApplication::sendEvent(tw, &gone);
    probe(target)->refreshReports = false;

    // A drag that is not one of our objects is refused without asking.
    log.clear();
    QMimeData foreign;
    foreign.setText("hello");
    QDragEnterEvent other(QPoint(2, 2), Qt::MoveAction, &foreign, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tw, &other);
    EXPECT_FALSE(other.isAccepted());
    // Not even a query may arrive, because a handler would be asked about an object that does not
    // exist.
    EXPECT_TRUE(log.empty());
}

// ---- the window's remembered box ----

TEST_F(WindowTest, WindowIdKeepsSizeAcrossOpenings)
{
    const std::filesystem::path file = muiWindowGeometryFile();
    // A file left by an earlier run would give the first opening a remembered box.
    std::filesystem::remove(file);
    // The contents are a plain rectangle that can take any size, so it does not stand in the way
    // of the sizes used below.
    win = NewObject(WindowClass(), nullptr, MUIA_Window_ID, 0x514C5831, MUIA_Window_RootObject,
                    newGroup(false, {NewObject(RectangleClass(), nullptr, TAG_DONE, 0)}));
    SetAttrs(win, MUIA_Window_Open, TRUE);
    top()->resize(321, 123);
    SetAttrs(win, MUIA_Window_Open, FALSE);
    ASSERT_TRUE(std::filesystem::exists(file));
    // The widget is given another size while closed, so the size checked after reopening can only
    // come from the remembered box.
    top()->resize(50, 50);
    SetAttrs(win, MUIA_Window_Open, TRUE);
    EXPECT_EQ(top()->size(), QSize(321, 123));
}

// ---- small classes ----

TEST_F(WindowTest, TextKeepsACopyAndShowsTheCodes)
{
    // An array and not a pointer to a literal, because the test changes it afterwards.
    char buf[] = "\033bBold\033n plain";
    Object *t = NewObject(TextClass(), nullptr, MUIA_Text_Contents, buf);
    open(newGroup(false, {t}));
    // Changes the caller's buffer. An object that kept just the pointer would now return the
    // changed text.
    buf[1] = 'x';
    EXPECT_STREQ(reinterpret_cast<const char *>(xget(t, MUIA_Text_Contents)), "\033bBold\033n plain");
    auto *label = qobject_cast<QLabel *>(muiAreaContent(t));
    ASSERT_NE(label, nullptr);
    // The code for bold becomes a tag in the label, and the code for normal closes it before the
    // rest of the text.
    EXPECT_TRUE(label->text().contains("<b>Bold</b>"));
    // Texts do not grow taller than their lines.
    const MUI_MinMax mm = muiMinMax(t);
    EXPECT_EQ(mm.MaxHeight, mm.DefHeight);
}

// A text without formatting codes is a plain label (no rich-text document to build with every
// change of a field shown anew at each key); codes, a highlighted key or an empty text keep the
// rich form, and a plain text shows every character as it stands.
TEST_F(WindowTest, TextsWithoutCodesArePlainLabels)
{
    struct Case {
        const char *contents;
        const char *preParse;
        LONG hiChar;
        bool plain;
        const char *shown; // the plain label's text
    };
    // The plain cases include characters that mean something in rich text, and a line break. The
    // rich ones cover a code in the pre-parse string, a code in the text, a highlighted key and an
    // empty text.
    const Case cases[] = {
        {"L:12", "", 0, true, "L:12"},
        {"a <b> & c", "", 0, true, "a <b> & c"},
        {"two\nlines", "", 0, true, "two\nlines"},
        {"Bold", "\033c", 0, false, nullptr},
        {"\033bBold", "", 0, false, nullptr},
        {"Save", "", 's', false, nullptr},
        {"", "", 0, false, nullptr},
    };
    std::vector<Object *> texts;
    for (const Case &c : cases)
        texts.push_back(NewObject(TextClass(), nullptr, MUIA_Text_Contents, c.contents, MUIA_Text_PreParse,
                                  c.preParse, MUIA_Text_HiChar, c.hiChar, TAG_DONE, 0));
    Object *group = newGroup(false, {});
    for (Object *t : texts)
        DoMethod(group, OM_ADDMEMBER, t);
    open(group);
    // The texts were created in the order of the cases, so one index serves both.
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const Case &c = cases[i];
        auto *label = qobject_cast<QLabel *>(muiAreaContent(texts[i]));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->textFormat() == Qt::PlainText, c.plain) << c.contents;
        if (c.plain) {
            EXPECT_EQ(label->text(), QString::fromLatin1(c.shown)) << c.contents;
        }
    }
    // A plain text turns rich when it gets codes, and plain again without them.
    SetAttrs(texts[0], MUIA_Text_Contents, "\033bL:13");
    // The label is fetched once and used for both changes, so the switch has to happen in the same
    // widget.
    auto *first = qobject_cast<QLabel *>(muiAreaContent(texts[0]));
    EXPECT_EQ(first->textFormat(), Qt::RichText);
    EXPECT_TRUE(first->text().contains("<b>L:13</b>"));
    SetAttrs(texts[0], MUIA_Text_Contents, "L:14");
    EXPECT_EQ(first->textFormat(), Qt::PlainText);
    EXPECT_EQ(first->text(), "L:14");
}

TEST_F(WindowTest, TapeImagesTakeRoomFromTheFontAndTheWindowPointerFollowsItsType)
{
    Object *right = NewObject(ImageClass(), nullptr, MUIA_Image_Spec, MUII_TapePlay, TAG_DONE, 0);
    Object *left = NewObject(ImageClass(), nullptr, MUIA_Image_Spec, MUII_TapePlayBack, TAG_DONE, 0);
    Object *big = NewObject(ImageClass(), nullptr, MUIA_Image_Spec, MUII_TapePlay, MUIA_Font, MUIV_Font_Big,
                            TAG_DONE, 0);
    open(newGroup(true, {right, left, big}));
    // Setting and reading the image must give the same value, and this one is compared as a signed
    // number.
    EXPECT_EQ(static_cast<LONG>(xget(left, MUIA_Image_Spec)), MUII_TapePlayBack);
    const MUI_MinMax small = muiMinMax(right);
    EXPECT_GT(small.MinWidth, 0);
    EXPECT_GT(small.MinHeight, 0);
    // A big font need not be larger than the normal one on every system, so equality is allowed
    // here and for the image's height.
    EXPECT_GE(muiFontHeight(big), muiFontHeight(right));
    EXPECT_GE(muiMinMax(big).MinHeight, small.MinHeight);

    auto *w = reinterpret_cast<Window *>(xget(win, MUIA_Window_Window));
    ASSERT_NE(w, nullptr);
    // Each type replaces the one before, and the normal type leads back to the arrow.
    SetWindowPointer(w, WA_PointerType, POINTERTYPE_HAND);
    EXPECT_EQ(top()->cursor().shape(), Qt::PointingHandCursor);
    SetWindowPointer(w, WA_PointerType, POINTERTYPE_DROP);
    EXPECT_EQ(top()->cursor().shape(), Qt::DragMoveCursor);
    SetWindowPointer(w, WA_PointerType, POINTERTYPE_NORMAL);
    EXPECT_EQ(top()->cursor().shape(), Qt::ArrowCursor);
    SetWindowPointer(static_cast<Window *>(nullptr), WA_PointerType, POINTERTYPE_HAND); // no window: nothing
}

// Printing asks the window's font: it is the window's as it is then, not as it was opened.
TEST_F(WindowTest, AWindowsRastPortGivesItsWidgetsFontAsItIsWhenAsked)
{
    Object *a = newProbe();
    open(a);
    RastPort *rp = _rp(a);
    ASSERT_NE(rp, nullptr);
    QWidget *top = muiWindowWidget(win);
    ASSERT_NE(top, nullptr);
    // Both sizes are set while the window is open, so a font remembered from the opening would
    // fail in at least one round.
    for (int pixels : {13, 21}) {
        SCOPED_TRACE(pixels);
        QFont f = top->font();
        f.setPixelSize(pixels);
        top->setFont(f);
        TextAttr attr{};
        AskFont(rp, &attr);
        ASSERT_NE(attr.ta_Name, nullptr);
        EXPECT_EQ(attr.ta_YSize, pixels) << "a font's size is its em";
        // The family is taken from the font actually found, which may differ from the one asked
        // for. The name carries the usual ending.
        EXPECT_EQ(std::string(attr.ta_Name), QFontInfo(f).family().toStdString() + ".font");
    }
}

// A drawn pointer over a 16 x 2 bitmap of depth 2, its top row in colour c.
Object *newDrawnPointer(UBYTE c)
{
    // The index runs over plane, row and byte. Bit 0 of c fills the first byte of plane 0 and bit
    // 1 that of plane 1, so c = 2 leaves plane 0 empty and gives the first eight pixels of the top
    // row colour 2.
    UBYTE planes[2][2][2] = {{{static_cast<UBYTE>(c & 1 ? 0xFF : 0), 0}, {0, 0}},
                             {{static_cast<UBYTE>(c & 2 ? 0xFF : 0), 0}, {0, 0}}};
    // The bitmap and its planes exist just during this call, so the new object has to take what it
    // needs from them while it is created.
    BitMap bm;
    InitBitMap(&bm, 2, 16, 2);
    bm.Planes[0] = &planes[0][0][0];
    bm.Planes[1] = &planes[1][0][0];
    return NewObject(nullptr, POINTERCLASS, POINTERA_BitMap, &bm, POINTERA_XOffset, 1, POINTERA_YOffset, 1);
}

// The bars set the pointer on every mouse move: the same pointer again builds no new cursor, and
// each pointer object's cursor is made once, whatever was shown between.
TEST_F(WindowTest, ADrawnPointerBuildsItsCursorOnceWhateverIsShownBetween)
{
    open(newGroup(true, {newProbe()}));
    auto *w = reinterpret_cast<Window *>(xget(win, MUIA_Window_Window));
    ASSERT_NE(w, nullptr);
    Object *a = newDrawnPointer(1);
    Object *b = newDrawnPointer(2);
    ASSERT_TRUE(a && b);
    SetWindowPointer(w, WA_Pointer, a);
    const QCursor first = top()->cursor();
    ASSERT_EQ(first.shape(), Qt::BitmapCursor);
    EXPECT_EQ(first.hotSpot(), QPoint(1, 1));
    // The cache key stands for the picture itself: the same key means the same pixmap, not merely
    // one that looks alike.
    const qint64 key = first.pixmap().cacheKey();
    SetWindowPointer(w, WA_Pointer, a);
    EXPECT_EQ(top()->cursor().pixmap().cacheKey(), key);
    // A second object has to give a different picture, which also takes the first cursor off the
    // window.
    SetWindowPointer(w, WA_Pointer, b);
    EXPECT_NE(top()->cursor().pixmap().cacheKey(), key);
    EXPECT_EQ(top()->cursor().pixmap().toImage().pixel(0, 0), pointerColours[2]);
    // A standard pointer comes between, so the key after it shows that the cursor of the first
    // object was kept and not built again.
    SetWindowPointer(w, WA_PointerType, POINTERTYPE_HAND);
    SetWindowPointer(w, WA_Pointer, a);
    EXPECT_EQ(top()->cursor().pixmap().cacheKey(), key);
    EXPECT_EQ(top()->cursor().pixmap().toImage().pixel(0, 0), pointerColours[1]);
    // A sleeping window shows the busy pointer; awake, the drawn one comes back when set.
    SetAttrs(win, MUIA_Window_Sleep, TRUE);
    SetAttrs(win, MUIA_Window_Sleep, FALSE);
    SetWindowPointer(w, WA_Pointer, a);
    EXPECT_EQ(top()->cursor().pixmap().cacheKey(), key);
    // A null object takes the drawn pointer away and leaves the standard arrow.
    SetWindowPointer(w, WA_Pointer, static_cast<Object *>(nullptr));
    EXPECT_EQ(top()->cursor().shape(), Qt::ArrowCursor);
    // The pointers belong to the test. They are disposed after the window has stopped showing
    // them.
    DisposeObject(a);
    DisposeObject(b);
}

TEST_F(WindowTest, LinesDrawnIntoTheWindowStayUntilTheirPlaceIsRedrawn)
{
    Object *a = newProbe();
    Object *b = newProbe();
    open(newGroup(true, {a, b}));
    RastPort *rp = _rp(a);
    ASSERT_NE(rp, nullptr);
    EXPECT_EQ(rp, _rp(b)) << "one per window";
    // Drawing uses the coordinates of the window, so each object's own corner is needed to draw
    // over it.
    const LONG ax = static_cast<LONG>(xget(a, MUIA_Left)), ay = static_cast<LONG>(xget(a, MUIA_Top));
    const LONG bx = static_cast<LONG>(xget(b, MUIA_Left));

    // A dashed column in both pens, the pattern restarting at each line; JAM1 leaves gaps.
    SetDrPt(rp, 0xF0F0);
    SetAPen(rp, MPEN_SHINE);
    SetBPen(rp, MPEN_SHADOW);
    SetDrMd(rp, JAM2);
    // Drawn from the bottom to the top, so the pattern has to follow the direction of the line and
    // not the rows of the window.
    Move(rp, ax, ay + 9);
    Draw(rp, ax, ay);
    SetDrMd(rp, JAM1);
    Move(rp, bx, ay);
    Draw(rp, bx, ay + 9);
    // Starts one pixel beside the column, so the two lines share no pixel and can be read apart.
    Move(rp, bx + 1, ay);
    Draw(rp, bx + 5, ay);
    // The pattern F0F0 is four pixels on and four off, twice. Ten pixels are therefore four on,
    // four off and two on. The off ones read as pen 4 with JAM2 and as -1, nothing drawn, with
    // JAM1.
    const std::vector<LONG> jam2{0, 0, 0, 0, 4, 4, 4, 4, 0, 0}, jam1{0, 0, 0, 0, -1, -1, -1, -1, 0, 0};
    for (LONG i = 0; i < 10; ++i) {
        EXPECT_EQ(ReadPixel(rp, ax, ay + 9 - i), jam2[i]) << "drawn upwards, pixel " << i;
        EXPECT_EQ(ReadPixel(rp, bx, ay + i), jam1[i]) << i;
    }
    EXPECT_EQ(ReadPixel(rp, bx + 4, ay), 0) << "a row, the pattern from its start again";
    // The row starts at bx + 1, so its fifth pixel lies at bx + 5 and falls on the first gap of
    // the pattern.
    EXPECT_EQ(ReadPixel(rp, bx + 5, ay), -1);

    // Redrawing one object takes away only what lies over it, and only inside the clip.
    Region *clip = NewRegion();
    // The edges of a Rectangle belong to it, so this covers the rows ay and ay + 1, and ay + 2 is
    // the first one outside.
    const Rectangle row{static_cast<WORD>(bx), static_cast<WORD>(ay), static_cast<WORD>(bx + 100),
                        static_cast<WORD>(ay + 1)};
    OrRectRegion(clip, &row);
    // Both the column and the row drawn over this object pass through the clip, so each loses the
    // pixels that lie inside it.
    muiRedrawClipped(b, MADF_DRAWOBJECT, clip);
    DisposeRegion(clip);
    EXPECT_EQ(ReadPixel(rp, bx, ay), -1);
    EXPECT_EQ(ReadPixel(rp, bx + 2, ay), -1);
    EXPECT_EQ(ReadPixel(rp, bx, ay + 2), 0) << "outside the clip";
    EXPECT_EQ(ReadPixel(rp, ax, ay), 0) << "over the other object";
    MUI_Redraw(a, MADF_DRAWOBJECT);
    // This pixel was the sixth of the upward line and had the background pen. A redraw without a
    // clip takes it away too.
    EXPECT_EQ(ReadPixel(rp, ax, ay + 4), -1);
    // The column over the other object keeps what the clipped redraw had left.
    EXPECT_EQ(ReadPixel(rp, bx, ay + 9), 0);
}

TEST_F(WindowTest, StringTypingGoesThroughOwnSet)
{
    Object *s = NewObject(StringClass(), nullptr, TAG_DONE, 0);
    EXPECT_EQ(xget(s, MUIA_String_MaxLen), static_cast<IPTR>(MUI_DefaultStringMaxLen));
    std::string seen;
    // The text is copied during the call, so the check does not depend on how long the pointer
    // stays good.
    Action onContents([&](IPTR v) { seen = reinterpret_cast<const char *>(v); });
    notifyHook(s, MUIA_String_Contents, MUIV_EveryTime, onContents);
    open(newGroup(false, {s}));
    auto *edit = qobject_cast<QLineEdit *>(muiAreaContent(s));
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    QKeyEvent k(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    // The key goes to the line edit as if the user typed it, and the notification shows that the
    // change came through the object's attribute.
    QCoreApplication::sendEvent(edit, &k);
    EXPECT_EQ(seen, "a");
    SetAttrs(s, MUIA_String_Integer, 42);
    // Number and text are two views of the same contents, so setting one rewrites the other.
    EXPECT_EQ(edit->text(), "42");
    EXPECT_EQ(xget(s, MUIA_String_Integer), 42u);
}

TEST_F(WindowTest, BalanceMovesNeighbourWeightsAsNumbers)
{
    Object *left = newProbe(), *right = newProbe();
    Object *balance = NewObject(BalanceClass(), nullptr, TAG_DONE, 0);
    open(newGroup(true, {left, balance, right}), 216);
    // 216 - 8 (divider) - 2 spacings = 200 for the two sides.
    EXPECT_EQ(width(balance), 8);
    EXPECT_EQ(width(left), 100);
    // The hook is installed after the opening, so the list holds only what the move causes.
    std::vector<IPTR> notified;
    Action onWeight([&](IPTR v) { notified.push_back(v); });
    notifyHook(left, MUIA_HorizWeight, MUIV_EveryTime, onWeight);

    // The sides have 200 pixels and a total weight of 200, so 20 pixels are worth 20: one side
    // goes to 120, the other to 80, and the total stays.
    muiBalanceMove(balance, 20);
    EXPECT_EQ(xget(left, MUIA_HorizWeight), 120u);
    EXPECT_EQ(xget(right, MUIA_HorizWeight), 80u);
    // One entry shows that a move sets each weight once, with no steps between.
    EXPECT_EQ(notified, (std::vector<IPTR>{120}));
    EXPECT_EQ(width(left), 120);
    EXPECT_EQ(width(right), 80);
}

TEST_F(WindowTest, GaugeShowsItsInfoText)
{
    Object *g = NewObject(GaugeClass(), nullptr, MUIA_Gauge_Horiz, TRUE, MUIA_Gauge_Max, 10,
                          MUIA_Gauge_InfoText, "%ld of 10");
    open(newGroup(false, {g}));
    // The format's number is filled in anew with each change of the current value.
    SetAttrs(g, MUIA_Gauge_Current, 4);
    EXPECT_EQ(xget(g, MUIA_Gauge_Current), 4u);
    QWidget *bar = muiAreaContent(g);
    ASSERT_NE(bar, nullptr);
    // Read as a property by name, so the test does not depend on the class of the widget.
    EXPECT_EQ(bar->property("text").toString(), "4 of 10");
}

// A long operation sets the gauge hundreds of times while it holds the event loop: only a set
// that moves the drawn fill draws, at most about once a frame, and the last fill is drawn at the
// next loop turn; the full bar shows at once.
TEST_F(WindowTest, GaugeDrawsOnlyWhatChangedAndAtMostOnceAFrame)
{
    Object *g = NewObject(GaugeClass(), nullptr, MUIA_Gauge_Horiz, TRUE, MUIA_Gauge_Max, 1000);
    open(newGroup(false, {g}), 200);
    // Lets the paints of the opening pass before the counter is installed.
    QApplication::processEvents();
    QWidget *bar = muiAreaContent(g);
    ASSERT_NE(bar, nullptr);
    // The bar must have fewer pixels than the gauge has steps, or a single step could move the
    // fill by a whole pixel.
    ASSERT_LT(bar->width(), 1000);
    PaintCounter counter;
    bar->installEventFilter(&counter);

    // In a bar of 200 pixels one step of 1000 is a fifth of a pixel. The second set changes
    // nothing at all.
    SetAttrs(g, MUIA_Gauge_Current, 1); // less than a pixel of fill
    SetAttrs(g, MUIA_Gauge_Current, 1);
    EXPECT_EQ(counter.paints, 0);

    QElapsedTimer clock;
    clock.start();
    // No events are handled in this loop, so whatever is painted comes from the sets themselves.
    for (LONG v = 2; v < 900; ++v)
        SetAttrs(g, MUIA_Gauge_Current, v);
    const qint64 ms = clock.elapsed();
    EXPECT_EQ(xget(g, MUIA_Gauge_Current), 899u);
    // The bound grows with the time really taken, so a slow machine does not fail: 48 ms allow 1 +
    // 3 = 4 paints.
    EXPECT_LE(counter.paints, 1 + ms / 16) << "in " << ms << " ms";
    int before = counter.paints;
    QApplication::processEvents(); // the fill the last sets left behind
    EXPECT_GT(counter.paints, before);

    // Sets a frame apart are each drawn at once.
    before = counter.paints;
    // Each wait is longer than a frame of 16 ms, and each step of 20 moves the fill by several
    // pixels, so no set has a reason to be held back.
    for (LONG v : {920, 940, 960}) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        SetAttrs(g, MUIA_Gauge_Current, v);
    }
    EXPECT_EQ(counter.paints, before + 3);

    // The full value follows the last set at once, well within a frame, and still has to be drawn
    // without waiting.
    const int beforeFull = counter.paints;
    SetAttrs(g, MUIA_Gauge_Current, 1000);
    EXPECT_EQ(counter.paints, beforeFull + 1);
}

TEST(Classes, BuiltinClassesAreFoundByName)
{
    // The class pointer is null, so each class has to be found by its name.
    for (const char *name : {"Area.mui", "Window.mui", "Group.mui", "Text.mui", "Rectangle.mui",
                             "Balance.mui", "Gauge.mui", "String.mui", "Image.mui"}) {
        Object *o = NewObject(nullptr, name, TAG_DONE, 0);
        EXPECT_NE(o, nullptr) << name;
        DisposeObject(o);
    }
}

TEST(Classes, GroupWithANullChildFailsAndDisposesTheOthers)
{
    // Counted before the member is made, so the member itself must be gone as well for the numbers
    // to agree.
    const ULONG before = LiveObjectCount();
    Object *a = newProbe();
    // A null child makes the whole creation fail. The member given before it is disposed with the
    // group, so the test must not touch it again.
    Object *g = NewObject(GroupClass(), nullptr, MUIA_Group_Child, a, MUIA_Group_Child, nullptr);
    EXPECT_EQ(g, nullptr);
    EXPECT_EQ(LiveObjectCount(), before);
}

} // namespace

// Virtual groups and scroll groups on real (offscreen) windows: the virtual size, the clamped
// offset and what it shows, subclasses, changes of members, and the scroll bars.
#include "graphics/graphics.h"
#include "mui/mui_test_support.h"
#include "mui/muimaster.h"
#include "mui/scrollgroup.h"
#include "mui/widgets.h"
#include "mui/window.h"
#include "support/testwindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <vector>

using muitest::Action;
using muitest::notifyHook;

namespace
{

constexpr int cell = 100; // every member is this wide and 20 high

Object *newCell()
{
    return NewObject(RectangleClass(), nullptr, MUIA_FixWidth, cell, MUIA_FixHeight, 20);
}

// A horizontal virtual group without spacing holding `n` cells.
Object *newRow(int n, std::vector<Object *> &cells, IClass *cl = nullptr)
{
    std::vector<TagItem> t{{MUIA_Group_Horiz, TRUE}, {MUIA_Group_Spacing, 0}};
    for (int i = 0; i < n; ++i) {
        cells.push_back(newCell());
        t.push_back({MUIA_Group_Child, toIPTR(cells.back())});
    }
    t.push_back({TAG_DONE, 0});
    return NewObjectA(cl ? cl : VirtgroupClass(), nullptr, t.data());
}

LONG attr(Object *o, IPTR a)
{
    return static_cast<LONG>(xget(o, a));
}

class VirtTest : public muitest::WindowFixture
{
  protected:
    void open(Object *content, int w, int h = 40) { openWindow(content, "Test", w, h); }
};

TEST_F(VirtTest, OffsetIsClampedNotifiedAsClampedAndMovesTheMembers)
{
    std::vector<Object *> cells;
    Object *vg = newRow(5, cells);
    open(vg, 230);
    // It may be far narrower than its members; they keep their own widths.
    EXPECT_LT(top()->minimumWidth(), 5 * cell);
    EXPECT_EQ(attr(vg, MUIA_Width), 230);
    EXPECT_EQ(attr(vg, MUIA_Virtgroup_Width), 5 * cell);
    EXPECT_EQ(attr(vg, MUIA_Virtgroup_Height), 40);
    EXPECT_EQ(attr(cells[2], MUIA_Width), cell);
    EXPECT_EQ(attr(cells[2], MUIA_Left), 2 * cell);

    std::vector<LONG> heard;
    Action record([&](IPTR v) { heard.push_back(static_cast<LONG>(v)); });
    notifyHook(vg, MUIA_Virtgroup_Left, MUIV_EveryTime, record);

    struct Case {
        LONG set, left;
    };
    const Case cases[] = {{100, 100}, {1000, 5 * cell - 230}, {-5, 0}, {270, 270}, {271, 270}};
    std::vector<LONG> expected;
    for (const Case &c : cases) {
        SetAttrs(vg, MUIA_Virtgroup_Left, c.set);
        expected.push_back(c.left);
        EXPECT_EQ(attr(vg, MUIA_Virtgroup_Left), c.left) << "set " << c.set;
        EXPECT_EQ(attr(cells[2], MUIA_Left), 2 * cell - c.left) << "set " << c.set;
    }
    EXPECT_EQ(heard, expected) << "every set notifies, with the clamped value";

    // A wider window shows more, so the offset shrinks to fit.
    top()->resize(450, 40);
    EXPECT_EQ(attr(vg, MUIA_Virtgroup_Left), 50);
    EXPECT_EQ(attr(cells[0], MUIA_Left), -50);
    // Wider than the members: the virtual area is the box, nothing to scroll.
    top()->resize(600, 40);
    EXPECT_EQ(attr(vg, MUIA_Virtgroup_Width), 600);
    EXPECT_EQ(attr(vg, MUIA_Virtgroup_Left), 0);
    SetAttrs(vg, MUIA_Virtgroup_Left, 10);
    EXPECT_EQ(attr(vg, MUIA_Virtgroup_Left), 0);
}

TEST_F(VirtTest, VisibilityOfMembersFollowsTheOffset)
{
    std::vector<Object *> cells;
    Object *vg = newRow(5, cells);
    // As wide as the window lets it be: a fixed width would hold the column, and the row, to it.
    Object *other = NewObject(RectangleClass(), nullptr, MUIA_FixHeight, 20);
    open(NewObject(GroupClass(), nullptr, MUIA_Group_Child, vg, MUIA_Group_Child, other), 230, 80);
    ASSERT_EQ(attr(vg, MUIA_Width), 230);

    using V = MuiVisibility;
    struct Case {
        LONG left;
        V seen[5];
    };
    const Case cases[] = {
        {0, {V::Fully, V::Fully, V::Partly, V::None, V::None}},
        {100, {V::None, V::Fully, V::Fully, V::Partly, V::None}},
        {150, {V::None, V::Partly, V::Fully, V::Partly, V::None}},
        {270, {V::None, V::None, V::Partly, V::Fully, V::Fully}},
    };
    for (const Case &c : cases) {
        SetAttrs(vg, MUIA_Virtgroup_Left, c.left);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(muiVirtgroupVisibility(vg, cells[static_cast<std::size_t>(i)]), c.seen[i])
                << "left " << c.left << ", member " << i;
    }
    EXPECT_EQ(muiVirtgroupVisibility(vg, other), V::None) << "not inside the group";
    EXPECT_EQ(muiVirtgroupVisibility(vg, vg), V::None);

    // A member left out of the layout is not shown wherever it would be.
    SetAttrs(vg, MUIA_Virtgroup_Left, 0);
    SetAttrs(cells[0], MUIA_ShowMe, FALSE);
    EXPECT_EQ(muiVirtgroupVisibility(vg, cells[0]), V::None);
    EXPECT_EQ(muiVirtgroupVisibility(vg, cells[1]), V::Fully);
    EXPECT_EQ(attr(cells[1], MUIA_Left), 0);
}

// The contents are as wide as their members, far beyond the sizes a layout passes around, and
// every member can be brought into view.
TEST_F(VirtTest, ContentsWiderThanTheLargestLayoutSizeStayReachable)
{
    std::vector<Object *> cells;
    for (const int n : {99, 101, 300}) {
        SCOPED_TRACE(n);
        cells.clear();
        Object *vg = newRow(n, cells);
        open(vg, 230);
        ASSERT_EQ(attr(vg, MUIA_Virtgroup_Width), n * cell);
        SetAttrs(vg, MUIA_Virtgroup_Left, n * cell);
        EXPECT_EQ(attr(vg, MUIA_Virtgroup_Left), n * cell - 230);
        EXPECT_EQ(attr(cells.back(), MUIA_Left), (n - 1) * cell - (n * cell - 230));
        EXPECT_EQ(muiVirtgroupVisibility(vg, cells.back()), MuiVisibility::Fully);
        EXPECT_EQ(muiVirtgroupVisibility(vg, cells.front()), MuiVisibility::None);
        DisposeObject(win);
        win = nullptr;
    }
}

TEST_F(VirtTest, MembersAreNotDrawnOverTheFrame)
{
    Object *a = newCell(), *b = newCell();
    Object *vg = NewObject(VirtgroupClass(), nullptr, MUIA_Frame, MUIV_Frame_Group, MUIA_Group_Horiz, TRUE,
                           MUIA_Group_Spacing, 0, MUIA_Group_Child, a, MUIA_Group_Child, b);
    open(vg, 150, 60);
    const int inner = attr(vg, MUIA_InnerLeft) + 2; // the frame's own line and the spacing
    // b starts inside the inner box and runs past its right edge.
    const int shown = 150 - inner - (inner + cell);
    EXPECT_EQ(muiVirtgroupVisibility(vg, b), MuiVisibility::Partly);
    EXPECT_EQ(muiWidget(b)->mask().boundingRect().width(), shown);
    EXPECT_TRUE(muiWidget(a)->mask().isEmpty()) << "wholly inside: no mask";
    SetAttrs(vg, MUIA_Virtgroup_Left, 1000);
    EXPECT_TRUE(muiWidget(b)->mask().isEmpty());
    EXPECT_EQ(muiVirtgroupVisibility(vg, a), MuiVisibility::Partly);
}

TEST_F(VirtTest, ChangedMembersChangeTheVirtualSizeAtExitChange)
{
    std::vector<Object *> cells;
    Object *vg = newRow(5, cells);
    open(vg, 230);
    SetAttrs(vg, MUIA_Virtgroup_Left, 270);

    Object *more = newCell();
    DoMethod(vg, MUIM_Group_InitChange);
    DoMethod(vg, OM_ADDMEMBER, more);
    EXPECT_EQ(attr(vg, MUIA_Virtgroup_Width), 5 * cell) << "nothing before ExitChange";
    DoMethod(vg, MUIM_Group_ExitChange);
    EXPECT_EQ(attr(vg, MUIA_Virtgroup_Width), 6 * cell);
    EXPECT_EQ(attr(more, MUIA_Left), 5 * cell - 270);

    // Shorter than the offset allows: it is clamped at the next layout.
    DoMethod(vg, MUIM_Group_InitChange);
    DoMethod(vg, OM_REMMEMBER, more);
    DoMethod(vg, OM_REMMEMBER, cells[4]);
    DoMethod(vg, MUIM_Group_ExitChange);
    EXPECT_EQ(attr(vg, MUIA_Virtgroup_Width), 4 * cell);
    EXPECT_EQ(attr(vg, MUIA_Virtgroup_Left), 4 * cell - 230);
    EXPECT_EQ(attr(cells[3], MUIA_Left), 3 * cell - (4 * cell - 230));
    DisposeObject(more); // removed members are ours
    DisposeObject(cells[4]);
}

TEST_F(VirtTest, VerticalViewOfAWideRowScrollsSideways)
{
    // A bar in a vertical view, as a tool bar sits in its view.
    Object *bar =
        NewObject(GroupClass(), nullptr, MUIA_Group_Horiz, TRUE, MUIA_Group_Spacing, 0, MUIA_Group_Child,
                  newCell(), MUIA_Group_Child, newCell(), MUIA_Group_Child, newCell());
    Object *view = NewObject(VirtgroupClass(), nullptr, MUIA_Group_Child, bar);
    open(view, 120, 20);
    EXPECT_EQ(attr(view, MUIA_Virtgroup_Width), 3 * cell);
    EXPECT_EQ(attr(view, MUIA_Virtgroup_Height), 20);
    SetAttrs(view, MUIA_Virtgroup_Top, 5);
    EXPECT_EQ(attr(view, MUIA_Virtgroup_Top), 0);
    SetAttrs(view, MUIA_Virtgroup_Left, 500);
    EXPECT_EQ(attr(bar, MUIA_Left), 120 - 3 * cell);
}

// ---- a subclass made by the program ----

struct SubData {
    std::vector<LONG> *setsSeen; // Left values as the subclass's OM_SET gets them
    WORD height;                 // AskMinMax: a fixed height when not 0
};

IPTR subDispatcher(IClass *cl, Object *obj, Msg msg)
{
    auto *d = INST<SubData>(cl, obj);
    switch (msg->MethodID) {
    case OM_SET: {
        TagItem *walk = reinterpret_cast<opSet *>(msg)->ops_AttrList;
        while (TagItem *t = NextTagItem(&walk))
            if (t->ti_Tag == MUIA_Virtgroup_Left && d->setsSeen)
                d->setsSeen->push_back(static_cast<LONG>(t->ti_Data));
        return DoSuperMethodA(cl, obj, msg);
    }
    case MUIM_AskMinMax: {
        DoSuperMethodA(cl, obj, msg);
        MUI_MinMax *mm = reinterpret_cast<MUIP_AskMinMax *>(msg)->MinMaxInfo;
        if (d->height)
            mm->MinHeight = mm->DefHeight = mm->MaxHeight = d->height;
        return 0;
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

TEST_F(VirtTest, CustomSubclassSeesSetsAndChangesItsSizes)
{
    MUI_CustomClass *mcc =
        MUI_CreateCustomClass(nullptr, MUIC_Virtgroup, nullptr, sizeof(SubData), subDispatcher);
    ASSERT_NE(mcc, nullptr);
    std::vector<Object *> cells;
    Object *strip = newRow(3, cells, mcc->mcc_Class);
    ASSERT_NE(strip, nullptr);
    std::vector<LONG> seen;
    INST<SubData>(mcc->mcc_Class, strip)->setsSeen = &seen;
    INST<SubData>(mcc->mcc_Class, strip)->height = 30;
    Object *filler = NewObject(RectangleClass(), nullptr, TAG_DONE, 0);
    open(NewObject(GroupClass(), nullptr, MUIA_Group_Child, strip, MUIA_Group_Child, filler), 250, 200);

    EXPECT_EQ(attr(strip, MUIA_Height), 30) << "the subclass's sizes decide";
    EXPECT_EQ(attr(strip, MUIA_Virtgroup_Width), 3 * cell);
    // A set from outside reaches the subclass as given and leaves the class clamped.
    SetAttrs(strip, MUIA_Virtgroup_Left, 80);
    EXPECT_EQ(seen, std::vector<LONG>{80});
    EXPECT_EQ(attr(strip, MUIA_Virtgroup_Left), 50);
    EXPECT_EQ(attr(cells[0], MUIA_Left), -50);

    DisposeObject(win);
    win = nullptr;
    EXPECT_TRUE(MUI_DeleteCustomClass(mcc));
}

// ---- Scrollgroup ----

QScrollBar *bar(Object *sg, Qt::Orientation o)
{
    for (QScrollBar *b : muiWidget(sg)->findChildren<QScrollBar *>(Qt::FindDirectChildrenOnly))
        if (b->orientation() == o)
            return b;
    return nullptr;
}

TEST_F(VirtTest, ScrollBarsMoveTheViewAndFollowIt)
{
    std::vector<Object *> cells;
    Object *vg = newRow(5, cells);
    Object *sg = NewObject(ScrollgroupClass(), nullptr, MUIA_Scrollgroup_Contents, vg,
                           MUIA_Scrollgroup_FreeVert, FALSE);
    ASSERT_NE(sg, nullptr);
    EXPECT_EQ(reinterpret_cast<Object *>(xget(sg, MUIA_Scrollgroup_Contents)), vg);
    open(sg, 230, 60);
    QScrollBar *h = bar(sg, Qt::Horizontal);
    QScrollBar *v = bar(sg, Qt::Vertical);
    ASSERT_TRUE(h && v);
    EXPECT_TRUE(h->isVisible());
    EXPECT_FALSE(v->isVisible());
    EXPECT_EQ(attr(vg, MUIA_Width), 230) << "no room kept for a vertical bar";
    EXPECT_EQ(attr(vg, MUIA_Height), 60 - h->height());
    EXPECT_EQ(h->maximum(), 5 * cell - 230);
    EXPECT_EQ(h->pageStep(), 230);

    std::vector<LONG> heard;
    Action record([&](IPTR x) { heard.push_back(static_cast<LONG>(x)); });
    notifyHook(vg, MUIA_Virtgroup_Left, MUIV_EveryTime, record);
    h->setValue(120); // as a drag does
    EXPECT_EQ(attr(vg, MUIA_Virtgroup_Left), 120);
    EXPECT_EQ(attr(cells[1], MUIA_Left), cell - 120);
    EXPECT_EQ(heard, std::vector<LONG>{120});

    // The program moves the view: the bar follows.
    SetAttrs(vg, MUIA_Virtgroup_Left, 5000);
    EXPECT_EQ(h->value(), 5 * cell - 230);

    // The wheel over the contents turns the bar that can move (a real wheel event climbs from the
    // member under the pointer to the scroll group; a synthetic one is sent there directly).
    const QPointF at(5, 5);
    QWheelEvent wheel(at, muiWidget(sg)->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(muiWidget(sg), &wheel);
    EXPECT_LT(attr(vg, MUIA_Virtgroup_Left), 5 * cell - 230);
    EXPECT_EQ(attr(vg, MUIA_Virtgroup_Left), h->value());

    // The vertical bar comes back when asked for and takes its room.
    SetAttrs(sg, MUIA_Scrollgroup_FreeVert, TRUE);
    EXPECT_TRUE(v->isVisible());
    EXPECT_EQ(attr(vg, MUIA_Width), 230 - v->width());
    EXPECT_EQ(h->maximum(), 5 * cell - (230 - v->width()));
}

TEST_F(VirtTest, ScrollgroupWantsAVirtualGroup)
{
    EXPECT_EQ(NewObject(ScrollgroupClass(), nullptr, TAG_DONE, 0), nullptr);
    Object *plain = NewObject(GroupClass(), nullptr, MUIA_Group_Child, newCell());
    EXPECT_EQ(NewObject(ScrollgroupClass(), nullptr, MUIA_Scrollgroup_Contents, plain), nullptr);
    // The refused contents went with the group (the fixture counts live objects).
}

TEST_F(VirtTest, ScrollgroupOutlivesAViewTakenOutAndDisposed)
{
    std::vector<Object *> cells;
    Object *vg = newRow(3, cells);
    Object *sg = NewObject(ScrollgroupClass(), nullptr, MUIA_Scrollgroup_Contents, vg);
    open(sg, 120, 60);
    DoMethod(sg, MUIM_Group_InitChange);
    DoMethod(sg, OM_REMMEMBER, vg);
    DoMethod(sg, MUIM_Group_ExitChange);
    DisposeObject(vg);
    top()->resize(150, 70);
    bar(sg, Qt::Horizontal)->setValue(10);
    EXPECT_EQ(xget(sg, MUIA_Width), 150u);
}

} // namespace

// The scroll-button group: height floors that the layout honours, and the pointer over the bar
// while it is being configured.
#include "barsfixture.h"

#include "intuition/intuition.h"
#include "mui/widgets.h"
#include "support/testwindow.h"

#include <gtest/gtest.h>

using barstest::BarsFixture;
using barstest::lvalue;

namespace
{

// Checks the scroll-button group at two levels: first the plain function minMaxGrpPointer on fixed
// boxes, then real objects laid out in a window. The window tests build their buttons with
// makeButton, set attributes on them and read back what the layout or the cursor made of it. A
// height floor shows only after muiWindowRelayout, and the pointer only after a mouse event has
// been dispatched, so each check follows one of these two steps.
TEST(MinMaxGrpPointer, FollowsTheBarAndTheButtonsVerticalRange)
{
    // The numbers are left, right, top, bottom, with both ends inside: x 0 and y 49 still belong
    // to the bar, x -1, x 200, y 9 and y 50 do not.
    const MinMaxBox bar{0, 199, 10, 49};
    const MinMaxBox button{150, 169, 20, 39};
    struct Case {
        const char *where;
        LONG x, y;
        MinMaxPointer want;
    };
    // The button's box is not tested the same way on all sides. Its right column 169 and first row
    // 20 count as button, but its left column 150 and last row 39 count as bar. In the button's
    // rows the bar gives Untouched, above or below them Hand: (40, 30) is Untouched, (160, 15) is
    // Hand.
    const Case cases[] = {
        {"left of the bar", -1, 30, MinMaxPointer::Normal},
        {"right of the bar", 200, 30, MinMaxPointer::Normal},
        {"above the bar", 160, 9, MinMaxPointer::Normal},
        {"below the bar", 160, 50, MinMaxPointer::Normal},
        {"over the button", 160, 30, MinMaxPointer::Normal},
        {"the button's right edge", 169, 20, MinMaxPointer::Normal},
        {"the button's left edge is the bar's", 150, 30, MinMaxPointer::Untouched},
        {"beside the button, in its rows", 40, 30, MinMaxPointer::Untouched},
        {"the button's last row is the bar's", 160, 39, MinMaxPointer::Hand},
        {"in the bar above the button", 160, 15, MinMaxPointer::Hand},
        {"in the bar's corner", 0, 49, MinMaxPointer::Hand},
    };
    for (const Case &c : cases)
        EXPECT_EQ(minMaxGrpPointer(c.x, c.y, bar, button), c.want) << c.where;
}

class MinMaxGrpTest : public BarsFixture
{
  protected:
    // The caller must put the result into a group, which then owns it. handleEvents decides
    // whether the button reacts to the mouse events of its window.
    Object *makeButton(BOOL handleEvents)
    {
        return NewObject(minMaxGrpClass->mcc_Class, nullptr, MUIA_minMaxGrp_HandleEvents, handleEvents,
                         MUIA_Frame, MUIV_Frame_Button, MUIA_Group_Child,
                         NewObject(ImageClass(), nullptr, MUIA_Image_Spec, MUII_TapePlay, TAG_DONE, 0),
                         TAG_DONE, 0);
    }
};

TEST_F(MinMaxGrpTest, FloorsRaiseTheHeightsAtTheNextLayoutAndAnEqualFloorIsDropped)
{
    Object *button = makeButton(FALSE);
    Object *plain = NewObject(RectangleClass(), nullptr, TAG_DONE, 0);
    open(NewObject(GroupClass(), nullptr, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, button, MUIA_Group_Child,
                   plain, TAG_DONE, 0),
         200, 120);
    const MUI_MinMax before = muiMinMax(button);
    // The natural minimum must be under 40, or the floor of 40 set below would change nothing and
    // the later checks would prove nothing.
    ASSERT_LT(before.MinHeight, 40);
    EXPECT_EQ(xget(button, MUIA_CycleChain), static_cast<IPTR>(TRUE))
        << "a scroll button is in the cycle chain";

    muitest::NotifyRecorder heard(button, MUIA_minMaxGrp_MinHeight);
    SetAttrs(button, MUIA_minMaxGrp_MinHeight, 40, MUIA_minMaxGrp_DefHeight, 45);
    // Same value as the line before, so the recorder must still hold one entry, the one from the
    // change to 40.
    SetAttrs(button, MUIA_minMaxGrp_MinHeight, 40);
    EXPECT_EQ(heard.values.size(), 1u) << "an unchanged floor notifies nobody";
    EXPECT_EQ(lvalue(button, MUIA_minMaxGrp_DefHeight), 45);

    muiWindowRelayout(win);
    const MUI_MinMax after = muiMinMax(button);
    EXPECT_EQ(after.MinHeight, 40);
    EXPECT_EQ(after.DefHeight, 45);
    // The maximum has to give way too, so that minimum, default and maximum stay in order with a
    // default of 45.
    EXPECT_GE(after.MaxHeight, 45);
    EXPECT_GE(lvalue(button, MUIA_Height), 40);

    SetAttrs(button, MUIA_minMaxGrp_MinHeight, 0, MUIA_minMaxGrp_DefHeight, 0);
    muiWindowRelayout(win);
    EXPECT_EQ(muiMinMax(button).MinHeight, before.MinHeight) << "0 is no floor";
}

TEST_F(MinMaxGrpTest, WhileActiveThePointerIsTheHandOverTheBarAndNormalOverTheButton)
{
    Object *button = makeButton(TRUE);
    Object *bystander = makeButton(FALSE);
    Object *rest = NewObject(RectangleClass(), nullptr, TAG_DONE, 0);
    open(NewObject(GroupClass(), nullptr, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, rest, MUIA_Group_Child,
                   button, MUIA_Group_Child, bystander, TAG_DONE, 0),
         300, 100);
    // Read after the window is open, since the layout is what gives the objects their positions.
    const LONG l = lvalue(button, MUIA_Left), t = lvalue(button, MUIA_Top);
    const LONG w = lvalue(button, MUIA_Width), h = lvalue(button, MUIA_Height);
    // The bar: the whole window width, the button's rows and two more above.
    SetAttrs(button, MUIA_minMaxGrp_BarLeft, 0, MUIA_minMaxGrp_BarRight, 299, MUIA_minMaxGrp_BarTop, t - 2,
             MUIA_minMaxGrp_BarBottom, t + h - 1);
    // The bystander is made active as well, but was built without event handling, so it must not
    // disturb the pointer the other button sets.
    for (Object *b : {button, bystander})
        SetAttrs(b, MUIA_minMaxGrp_Active, TRUE);
    auto move = [&](LONG x, LONG y) {
        IntuiMessage m;
        m.Class = IDCMP_MOUSEOBJECT;
        m.MouseX = static_cast<WORD>(x);
        m.MouseY = static_cast<WORD>(y);
        muiWindowDispatchEvent(win, &m);
        return top()->cursor().shape();
    };
    EXPECT_EQ(move(l + w / 2, t - 1), Qt::PointingHandCursor) << "in the bar, above the button";
    EXPECT_EQ(move(l + w / 2, t + h / 2), Qt::ArrowCursor) << "over the button";
    // Brings the hand back, so that the arrow expected next comes from leaving the bar and is not
    // left over from the button.
    EXPECT_EQ(move(l + w / 2, t - 1), Qt::PointingHandCursor);
    // The bar's top is t - 2, so t - 1 is inside it and t - 5 is outside.
    EXPECT_EQ(move(l + w / 2, t - 5), Qt::ArrowCursor) << "outside the bar";

    SetAttrs(button, MUIA_minMaxGrp_Active, FALSE);
    // The hand is set from outside at a spot where an active button would show the arrow. If it
    // survives the move, the inactive button did not touch it.
    SetWindowPointer(reinterpret_cast<Window *>(xget(win, MUIA_Window_Window)), WA_PointerType,
                     POINTERTYPE_HAND);
    EXPECT_EQ(move(l + w / 2, t + h / 2), Qt::PointingHandCursor)
        << "configuring over: the pointer is left alone";
}

} // namespace

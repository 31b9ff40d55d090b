// The register tab strip on a real (offscreen) window of an application: close buttons, clicks,
// the modified mark, the context menu, the scroll buttons of an overflowing strip and their
// steps, and activation by index.
#include "barsfixture.h"

#include "bars/scrollButs.h"
#include "core/catalog_ids.h"
#include "core/loc.h"
#include "mcc/thebar.h"
#include "mui/menu.h"
#include "mui/mui_test_support.h"
#include "mui/text.h"
#include "mui/virtgroup.h"
#include "support/testwindow.h"

#include <gtest/gtest.h>

#include <QLabel>

#include <string>
#include <vector>

using barstest::BarsFixture;
using barstest::lvalue;
using muitest::NotifyRecorder;

namespace
{

// ---- the arithmetic of the scroll scheme ----

TEST(ScrollButs, OrderByDivisionAndSide)
{
    // Made-up addresses: they are only placed and compared, so the order can be tested without
    // building objects.
    Object *const l = reinterpret_cast<Object *>(1), *const r = reinterpret_cast<Object *>(2),
                  *const v = reinterpret_cast<Object *>(3);
    struct Case {
        LONG division, side;
        std::array<Object *, 3> want;
    };
    // With a button at each end the side makes no difference. On the same side, POS_RIGHT puts v
    // first and the other values tried, 2 and 7, put it last. The unknown division 6 is treated
    // like SCROLL_SAME_SIDE.
    const Case cases[] = {
        {SCROLL_BOTH_ENDS, POS_RIGHT, {l, v, r}}, {SCROLL_BOTH_ENDS, 2, {l, v, r}},
        {SCROLL_SAME_SIDE, POS_RIGHT, {v, l, r}}, {SCROLL_SAME_SIDE, 2, {l, r, v}},
        {SCROLL_SAME_SIDE, 7, {l, r, v}},         {6, POS_RIGHT, {v, l, r}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(scrollButsOrder(c.division, c.side, l, r, v), c.want) << c.division << "/" << c.side;
}

TEST(ScrollButs, OneStepIsTheReferencePlusThreeAndStopsAtTheEnds)
{
    // The target is the current offset moved by ref + 3: from 100 with a reference of 50, a step
    // left gives 100 - 53 = 47. The farthest useful offset is 500 - 200 = 300, and at either end
    // the target equals the current offset.
    struct Case {
        const char *what;
        LONG left, ref, direction, want;
    };
    // A strip of 500 pixels in a view of 200.
    const Case cases[] = {
        {"left at the left end", 0, 50, SCROLL_TO_LEFT, 0},
        {"left", 100, 50, SCROLL_TO_LEFT, 47},
        {"right", 0, 50, SCROLL_TO_RIGHT, 53},
        {"right at the right end", 300, 50, SCROLL_TO_RIGHT, 300},
        {"right just before the end (the view clamps)", 299, 50, SCROLL_TO_RIGHT, 352},
        {"no reference: no step", 100, 0, SCROLL_TO_LEFT, 100},
        {"no reference: no step right", 100, 0, SCROLL_TO_RIGHT, 100},
    };
    // The target may lie past the end, as 299 + 53 = 352 does; only an offset already at the end
    // is held back here.
    for (const Case &c : cases)
        EXPECT_EQ(scrollButsStepTarget(c.left, 500, 200, c.ref, c.direction), c.want) << c.what;
}

TEST(TitleButVisibleSteps, ScrollsTowardsAHiddenTarget)
{
    const bool H = true, S = false; // hidden, shown
    // One flag per tab from left to right, the index of the tab to reach, and the signed number of
    // steps: negative goes left, positive goes right.
    struct Case {
        const char *what;
        std::vector<bool> hidden;
        LONG target;
        int want;
    };
    // The first tab gives steps to the left and the last tab steps to the right even when they are
    // shown, so that the strip ends up at its very end. Hidden tabs on the way add to the count:
    // three hidden with the last as target give 3 + 2 = 5, and two hidden in front give -(2 + 2) =
    // -4. A target of -1 stands for no tab and still gives 2.
    const std::vector<Case> cases = {
        {"no tab of the strip", {S, S}, -1, 2},
        {"the first tab, shown", {S, S, H}, 0, -2},
        {"the first tab behind two hidden", {H, H, S, S}, 0, -4},
        {"all around shown", {S, S, S}, 1, 0},
        {"the next one hidden", {S, S, H}, 1, 2},
        {"the target hidden after a shown one", {S, H, H}, 1, 2},
        {"the last tab after a shown one", {S, S}, 1, 2},
        {"the last tab, hidden with those before", {H, H, H}, 2, 5},
        {"the previous hidden, the next shown", {H, H, S}, 1, -2},
        {"hidden on both sides, shown further right", {H, H, H, S}, 1, -4},
        {"hidden on both sides to the end", {H, H, H}, 1, 4},
        {"shown itself between hidden ones", {H, S, H}, 1, -2},
    };
    for (const Case &c : cases)
        EXPECT_EQ(titleButVisibleSteps(c.hidden, c.target), c.want) << c.what;
}

// ---- the strip ----

class TitleButTest : public BarsFixture
{
  protected:
    void makeStrip(LONG division = SCROLL_BOTH_ENDS, LONG side = POS_RIGHT)
    {
        strip = NewObject(titleButClass->mcc_Class, nullptr, MUIA_titleBut_ScrollButsDivision, division,
                          MUIA_titleBut_ScrollButsSide, side, MUIA_titleBut_ContextMenu, TRUE, TAG_DONE, 0);
        ASSERT_NE(strip, nullptr);
        // The buttons are remembered now because they leave the member list once the tabs fit, and
        // could not be found there later. The left button comes before the list button in each
        // arrangement, so the two positions hold for any division and side.
        const std::vector<Object *> &m = muiMembers(strip);
        ASSERT_EQ(m.size(), 2u) << "the two scroll buttons until the first tab";
        leftButton = m[0];
        listButton = m[1];
    }
    void SetUp() override
    {
        BarsFixture::SetUp();
        makeStrip();
        open(strip, 320, 50);
    }
    // As the workspace does for a new page: a tab, activated by index, then named.
    void add(const char *name)
    {
        // The order matters: the title is set on whichever tab is active, so naming before
        // activating would rename the previous tab. Nothing is settled here; a test that needs the
        // finished layout calls settle itself.
        ASSERT_TRUE(DoMethod(strip, MUIM_titleBut_NewBut));
        SetAttrs(strip, MUIA_titleBut_ActiveIndex, static_cast<LONG>(tabs().size()) - 1);
        SetAttrs(strip, MUIA_titleBut_Title, name);
    }
    void addNumbered(int n)
    {
        for (int i = 0; i < n; ++i)
            add(("page" + std::to_string(i) + ".txt").c_str());
    }
    // Found by class and not by position, since the scroll buttons may stand before it, behind it
    // or not at all. Null until the first tab exists.
    Object *view()
    {
        for (Object *m : muiMembers(strip))
            if (IsInstanceOf(m, buTitleGrpClass->mcc_Class))
                return m;
        return nullptr;
    }
    // Returns a copy, so a list taken before a tab is added or removed does not follow the change;
    // ask again afterwards.
    std::vector<Object *> tabs() { return view() ? muiMembers(view()) : std::vector<Object *>{}; }
    // The bounds check of at() turns a missing tab into a failed test instead of a read past the
    // end.
    Object *tab(std::size_t i) { return tabs().at(i); }
    std::string label(Object *t) { return reinterpret_cast<const char *>(xget(t, MUIA_tabBut_Label)); }
    Object *closeButton(Object *t)
    {
        Object *bar = muiMembers(t).front();
        return reinterpret_cast<Object *>(DoMethod(bar, MUIM_TheBar_GetObject, TABBUT_CLOSE_ID));
    }
    void click(Object *o) { muitest::click(top(), muiWidget(o)); }
    Object *active() { return reinterpret_cast<Object *>(xget(strip, MUIA_titleBut_ActiveBut)); }
    bool selected(Object *o) { return xget(o, MUIA_Selected) != 0; }
    // The markup as the label holds it, which tells a bold name from a plain one and shows how
    // special characters were escaped.
    QString labelHtml(Object *t)
    {
        Object *text = muiMembers(muiMembers(t).back()).front();
        return qobject_cast<QLabel *>(muiAreaContent(text))->text();
    }
    LONG viewLeft() { return lvalue(view(), MUIA_Virtgroup_Left); }
    // A tab that is only partly in view counts as shown; tests that need the whole tab compare
    // with MuiVisibility::Fully.
    bool shown(Object *t) { return muiVirtgroupVisibility(view(), t) != MuiVisibility::None; }

    Object *strip = nullptr;
    Object *leftButton = nullptr;
    Object *listButton = nullptr;
};

TEST_F(TitleButTest, CloseButtonsAskToCloseAllTheSelectedOrAnotherPage)
{
    add("a.txt");
    // The recorders start after the first tab is in place, so they hear the clicks and not the
    // setting up.
    NotifyRecorder all(strip, MUIA_titleBut_MenuCloseAll);
    NotifyRecorder sel(strip, MUIA_titleBut_MenuCloseSelected);
    NotifyRecorder index(strip, MUIA_titleBut_CloseIndex);
    NotifyRecorder chosen(strip, MUIA_titleBut_SelectedIndex);
    // The only tab is also the active one, and the request to close all takes precedence over the
    // one to close the selected page.
    click(closeButton(tab(0)));
    EXPECT_EQ(all.values, std::vector<IPTR>{TRUE}) << "the only tab: close all";

    add("b.txt");
    // Adding b.txt made it active, so tab 1 is the selected page and tab 0 the other one. The
    // strip only publishes the request: no tab goes away, which is why both can still be clicked.
    click(closeButton(tab(1)));
    EXPECT_EQ(sel.values, std::vector<IPTR>{TRUE}) << "the active one of two";
    click(closeButton(tab(0)));
    EXPECT_EQ(index.values, std::vector<IPTR>{0}) << "another tab: its index";
    EXPECT_EQ(all.values.size(), 1u);
    EXPECT_EQ(sel.values.size(), 1u);
    EXPECT_TRUE(chosen.values.empty()) << "a close button does not select its tab";
    EXPECT_EQ(active(), tab(1));
}

TEST_F(TitleButTest, AClickSelectsAnotherTabOnceAndTheActiveOneNot)
{
    add("a.txt");
    add("b.txt");
    add("c.txt");
    NotifyRecorder chosen(strip, MUIA_titleBut_SelectedIndex);
    // The tab added last, c.txt, is the active one.
    click(tab(2));
    EXPECT_TRUE(chosen.values.empty()) << "clicking the active tab publishes nothing";

    click(tab(0));
    EXPECT_EQ(chosen.values, std::vector<IPTR>{0});
    EXPECT_EQ(active(), tab(0));
    EXPECT_EQ(lvalue(listButton, MUIA_listButGrp_Index), 0) << "the register list follows";
    // The old tab loses its selection only after the click has been handled, so the pending work
    // must run before the two checks below.
    settle();
    EXPECT_TRUE(selected(tab(0)));
    EXPECT_FALSE(selected(tab(2))) << "the old tab is deselected once the click is over";

    // Choosing from the register list activates the tab and publishes it, once.
    Object *menu = reinterpret_cast<Object **>(xget(
        reinterpret_cast<Object *>(DoMethod(listButton, MUIM_ContextMenuBuild, 0, 0)), MUIA_Family_List))[0];
    // The register list has one entry per tab in the order of the strip, so entry 2 stands for
    // c.txt.
    Object *third = reinterpret_cast<Object **>(xget(menu, MUIA_Family_List))[2];
    DoMethod(listButton, MUIM_ContextMenuChoice, third);
    EXPECT_EQ(chosen.values, (std::vector<IPTR>{0, 2}));
    EXPECT_EQ(active(), tab(2));
    // Unlike after a click, the selection is already right here without settling.
    EXPECT_TRUE(selected(tab(2)));
    EXPECT_FALSE(selected(tab(0)));
}

TEST_F(TitleButTest, TheModifiedMarkIsAFlagAndNamesShowAsTheyStand)
{
    // An octal escape takes at most three digits, so the b after \033 is a character of its own.
    // If the mark were kept as a prefix of the name, this name would look modified from the start.
    const char *odd = "\033bname<&>.txt"; // a name that starts with the bold code
    add("a.txt");
    add(odd);
    Object *t = tab(1);
    EXPECT_EQ(label(t), odd);
    // The call reports success whenever there is an active tab, even if the mark does not change.
    EXPECT_TRUE(DoMethod(strip, MUIM_titleBut_ChangeSel, FALSE)) << "un-marking a plain label";
    EXPECT_EQ(label(t), odd) << "no character of the name is taken for the mark";
    EXPECT_STREQ(reinterpret_cast<const char *>(xget(strip, MUIA_titleBut_Title)), odd);
    EXPECT_FALSE(labelHtml(t).contains("<b>"));
    // The characters special to HTML are escaped and the bold code passes through as plain text,
    // so a name cannot bring markup of its own.
    EXPECT_TRUE(labelHtml(t).contains("\033bname&lt;&amp;&gt;.txt")) << labelHtml(t).toStdString();

    DoMethod(strip, MUIM_titleBut_ChangeSel, TRUE);
    DoMethod(strip, MUIM_titleBut_ChangeSel, TRUE);
    // The strip's title puts the mark in front when it is read, so this name then starts with the
    // code twice, while the tab's own label stays as given.
    EXPECT_STREQ(reinterpret_cast<const char *>(xget(strip, MUIA_titleBut_Title)),
                 (std::string("\033b") + odd).c_str())
        << "one mark in front, however often";
    EXPECT_EQ(label(t), odd);
    EXPECT_TRUE(labelHtml(t).contains("<b>\033bname&lt;&amp;&gt;.txt</b>")) << labelHtml(t).toStdString();
    EXPECT_FALSE(xget(tab(0), MUIA_tabBut_Modified)) << "only the active tab";

    DoMethod(strip, MUIM_titleBut_ChangeSel, FALSE);
    EXPECT_EQ(label(t), odd);
    EXPECT_FALSE(labelHtml(t).contains("<b>"));
    EXPECT_STREQ(reinterpret_cast<const char *>(xget(listButton, MUIA_listButGrp_Title)), odd);

    // With two tabs index 9 matches none, so there is no tab to mark and no title to read.
    SetAttrs(strip, MUIA_titleBut_ActiveIndex, 9);
    EXPECT_FALSE(DoMethod(strip, MUIM_titleBut_ChangeSel, TRUE)) << "no active tab";
    EXPECT_EQ(xget(strip, MUIA_titleBut_Title), 0u);
}

TEST_F(TitleButTest, TheContextMenuOffersClosingAndSavingAllOnlyWithTwoTabs)
{
    add("a.txt");
    Object *group = view();
    EXPECT_NE(xget(group, MUIA_ContextMenu), 0u) << "relayed from the strip";
    // Builds the menu anew on each call, so the enabled states belong to the present number of
    // tabs. The result follows the order of the list below: new, save as, save all, close others,
    // close all, close selected.
    auto menuState = [&] {
        auto *menuStrip = reinterpret_cast<Object *>(DoMethod(group, MUIM_ContextMenuBuild, 0, 0));
        std::vector<bool> enabled;
        for (LONG n :
             {MSG_NEW, MSG_SAVE_AS, MSG_SAVE_ALL, MSG_CLOSE_OTHERS, MSG_CLOSE_ALL, MSG_CLOSE_SELECTED}) {
            auto *item = reinterpret_cast<Object *>(DoMethod(menuStrip, MUIM_FindUData, n));
            EXPECT_STREQ(reinterpret_cast<const char *>(xget(item, MUIA_Menuitem_Title)), _(n));
            enabled.push_back(xget(item, MUIA_Menuitem_Enabled) != 0);
        }
        return enabled;
    };
    // Only new and save as make sense with a single tab; the other four wait for a second one.
    EXPECT_EQ(menuState(), (std::vector<bool>{true, true, false, false, false, false}));
    add("b.txt");
    EXPECT_EQ(menuState(), (std::vector<bool>{true, true, true, true, true, true}));

    NotifyRecorder closeAll(strip, MUIA_titleBut_MenuCloseAll);
    NotifyRecorder newPage(strip, MUIA_titleBut_MenuNew);
    auto *menuStrip = reinterpret_cast<Object *>(DoMethod(group, MUIM_ContextMenuBuild, 0, 0));
    // The attribute gets TRUE both times, so a notification that fired only on a change of value
    // would miss the second choice.
    for (int i = 0; i < 2; ++i)
        DoMethod(group, MUIM_ContextMenuChoice, DoMethod(menuStrip, MUIM_FindUData, MSG_CLOSE_ALL));
    DoMethod(group, MUIM_ContextMenuChoice, DoMethod(menuStrip, MUIM_FindUData, MSG_NEW));
    EXPECT_EQ(closeAll.values, (std::vector<IPTR>{TRUE, TRUE})) << "the same choice twice is heard twice";
    EXPECT_EQ(newPage.values, std::vector<IPTR>{TRUE});

    // Switching the strip's menu off must reach the group that already exists, not just one made
    // later.
    SetAttrs(strip, MUIA_titleBut_ContextMenu, FALSE);
    EXPECT_EQ(xget(group, MUIA_ContextMenu), 0u);
}

TEST_F(TitleButTest, NoImagesShowsTheCloseButtonsAsTextOnEveryTabOldAndNew)
{
    add("a.txt");
    auto mode = [&](Object *t) { return lvalue(closeButton(t), MUIA_TheButton_ViewMode); };
    EXPECT_EQ(mode(tab(0)), MUIV_TheBar_ViewMode_Images);
    // Set between the two tabs, so that one button has to change its mode and the other has to be
    // created in it.
    SetAttrs(strip, MUIA_titleBut_NoImages, TRUE);
    add("b.txt");
    EXPECT_EQ(mode(tab(0)), MUIV_TheBar_ViewMode_Text);
    EXPECT_EQ(mode(tab(1)), MUIV_TheBar_ViewMode_Text);
    EXPECT_STREQ(reinterpret_cast<const char *>(xget(closeButton(tab(1)), MUIA_TheButton_Label)),
                 _(MSG_MENU_KEY_X));
    SetAttrs(strip, MUIA_titleBut_NoImages, FALSE);
    EXPECT_EQ(mode(tab(1)), MUIV_TheBar_ViewMode_Images);
}

TEST_F(TitleButTest, TheStripStaysUsableWhileTheWindowIsDisabled)
{
    add("a.txt");
    SetAttrs(strip, MUIA_Disabled, TRUE);
    // Disabling the strip object must not disable the Qt widgets of its tabs, or they would no
    // longer take clicks.
    EXPECT_TRUE(muiWidget(tab(0))->isEnabled());
    EXPECT_TRUE(muiWidget(closeButton(tab(0)))->isEnabled());
}

TEST_F(TitleButTest, AnEqualActiveIndexIsDroppedButAfterARemovalCarriedOut)
{
    add("a.txt");
    add("b.txt");
    add("c.txt");
    // Despite its name the attribute is not a number of tabs: three tabs give 2.
    EXPECT_EQ(lvalue(strip, MUIA_titleBut_Count), 2) << "the index of the last tab";
    NotifyRecorder heard(strip, MUIA_titleBut_ActiveIndex);
    // Adding c.txt left index 2 active, so the first call is a change and the second is the equal
    // one that gets dropped.
    SetAttrs(strip, MUIA_titleBut_ActiveIndex, 1);
    SetAttrs(strip, MUIA_titleBut_ActiveIndex, 1);
    EXPECT_EQ(heard.values, std::vector<IPTR>{1});
    EXPECT_EQ(lvalue(listButton, MUIA_listButGrp_Index), 1);

    // Removes the active tab, b.txt. c.txt moves up to index 1, so the number 1 now means a
    // different tab.
    EXPECT_EQ(DoMethod(strip, MUIM_titleBut_RemBut), 1u);
    ASSERT_EQ(tabs().size(), 2u);
    EXPECT_EQ(label(tab(0)), "a.txt");
    EXPECT_EQ(label(tab(1)), "c.txt");
    // Comparing only with the last index would drop this call and leave no tab selected; the
    // removal has to make the strip forget it.
    SetAttrs(strip, MUIA_titleBut_ActiveIndex, 1);
    EXPECT_EQ(heard.values, (std::vector<IPTR>{1, 1})) << "the same number, now another tab";
    EXPECT_EQ(active(), tab(1));
    EXPECT_TRUE(selected(tab(1)));
    EXPECT_FALSE(selected(tab(0)));
    EXPECT_EQ(lvalue(listButton, MUIA_listButGrp_Index), 1);

    // An index past the last tab leaves none active: a removal then takes nothing.
    SetAttrs(strip, MUIA_titleBut_ActiveIndex, 5);
    EXPECT_EQ(active(), nullptr);
    // The result is 1 even when nothing was removed, so the count of tabs is what tells.
    EXPECT_EQ(DoMethod(strip, MUIM_titleBut_RemBut), 1u);
    EXPECT_EQ(tabs().size(), 2u);
}

TEST_F(TitleButTest, StepsAreTheActiveTabsWidthPlusThreeAndActivatingScrollsIntoView)
{
    addNumbered(10);
    // A single member would be the tab group alone, without scroll buttons, and there would be
    // nothing to scroll.
    ASSERT_FALSE(muiMembers(strip).size() == 1u) << "ten tabs overflow 320 pixels";
    Object *last = tab(9);
    EXPECT_TRUE(shown(last)) << "the new last tab was scrolled into view";
    // The last tab is the active one, so its width is the reference for the steps below.
    const LONG step = lvalue(last, MUIA_Width) + 3;
    const LONG end = viewLeft();
    // Leaves room for a full step to the left; otherwise the left end could cut it short and the
    // exact comparison would fail.
    ASSERT_GT(end, 2 * step);

    SetAttrs(leftButton, MUIA_Timer, 1); // the held button's repeat
    EXPECT_EQ(viewLeft(), end - step);
    // The same width carries the view back: end - step + step = end.
    SetAttrs(listButton, MUIA_Timer, 1);
    EXPECT_EQ(viewLeft(), end);

    SetAttrs(strip, MUIA_titleBut_ActiveIndex, 0);
    EXPECT_EQ(viewLeft(), 0) << "the first tab: to the left end";
    EXPECT_TRUE(shown(tab(0)));
    SetAttrs(leftButton, MUIA_Timer, 2);
    EXPECT_EQ(viewLeft(), 0) << "nothing left of the left end";

    SetAttrs(strip, MUIA_titleBut_ActiveIndex, 9);
    EXPECT_TRUE(shown(last)) << "the hidden last tab comes into view";
    EXPECT_EQ(viewLeft(), end);

    SetAttrs(strip, MUIA_titleBut_ActiveIndex, 0);
    // Ten tabs have no index 42, so the active tab is gone and with it the reference width. The
    // view stays at 0, where activating the first tab had put it.
    SetAttrs(strip, MUIA_titleBut_ActiveIndex, 42);
    SetAttrs(listButton, MUIA_Timer, 3);
    EXPECT_EQ(viewLeft(), 0) << "no active tab: no step";
}

TEST_F(TitleButTest, InARoomForFewTabsTheActivatedOneIsShownWhole)
{
    addNumbered(9);
    // Narrower than the 320 pixels of SetUp, so that a tab could easily end up cut off at an edge.
    top()->resize(180, 50);
    settle();
    // Jumps in both directions and to both ends, so each activation starts from a different
    // offset.
    for (LONG i : {4, 1, 7, 3, 8, 0}) {
        SetAttrs(strip, MUIA_titleBut_ActiveIndex, i);
        EXPECT_EQ(muiVirtgroupVisibility(view(), tab(static_cast<std::size_t>(i))), MuiVisibility::Fully)
            << i;
    }
}

// Far more tabs than the largest size a layout passes around: every one can be scrolled to and
// clicked, and the active one is shown whatever happens to the strip.
TEST_F(TitleButTest, ThreeHundredLongNamedTabsAreAllReachableAndTheActiveOneAlwaysShown)
{
    constexpr int count = 300;
    top()->resize(900, 50);
    for (int i = 0; i < count; ++i)
        add(("a rather long file name for a page of notes number " + std::to_string(i) + ".txt").c_str());
    settle();
    // Makes sure the names are long enough for the case to be met: 300 tabs have to average more
    // than 100 pixels.
    ASSERT_GT(lvalue(view(), MUIA_Virtgroup_Width), 30000);
    auto whole = [&](LONG i) {
        return muiVirtgroupVisibility(view(), tab(static_cast<std::size_t>(i))) == MuiVisibility::Fully;
    };
    EXPECT_TRUE(whole(count - 1)) << "the tab added last";

    // Mixes the ends, their neighbours and long jumps through the middle; scrolling step by step
    // would have far to go.
    for (LONG i : {150L, 299L, 0L, 298L, 120L, 250L, 1L}) {
        SetAttrs(strip, MUIA_titleBut_ActiveIndex, i);
        EXPECT_TRUE(whole(i)) << "activated " << i;
    }

    // The right button steps to the very end, where the last tab takes a click.
    SetAttrs(strip, MUIA_titleBut_ActiveIndex, 0);
    // Steps until one no longer moves the view. The start value -1 differs from any offset the
    // view can have, so the loop runs at least once. The buttons only scroll: tab 0 stays active
    // and gives the step its width.
    for (LONG before = -1; before != viewLeft();) {
        before = viewLeft();
        SetAttrs(listButton, MUIA_Timer, 1);
    }
    // The farthest offset is the width of all tabs less the visible width, as 500 - 200 = 300 in
    // the arithmetic above.
    EXPECT_EQ(viewLeft(), lvalue(view(), MUIA_Virtgroup_Width) - lvalue(view(), MUIA_Width));
    ASSERT_TRUE(whole(count - 1));
    // No tab has index -1, so the value shows whether anything was published at all.
    LONG published = -1;
    muitest::Action record([&](IPTR v) { published = static_cast<LONG>(v); });
    muitest::notifyHook(strip, MUIA_titleBut_SelectedIndex, MUIV_EveryTime, record);
    // Tab 0 is still active, so this click is a real change; a click on the active tab would
    // publish nothing.
    click(tab(count - 1));
    settle();
    EXPECT_EQ(published, count - 1);
    EXPECT_EQ(active(), tab(count - 1));

    // A narrower and a wider window keep it in view, down to a room for little more than it.
    const int tabWidth = static_cast<int>(lvalue(tab(count - 1), MUIA_Width));
    // Narrow, wide, then narrower still: a tab of 300 pixels gives 420, 900 and 380. The extra
    // pixels leave room for the scroll buttons beside the tab.
    const int widths[] = {tabWidth + 120, 3 * tabWidth, tabWidth + 80};
    for (int width : widths) {
        top()->resize(width, 50);
        settle();
        EXPECT_TRUE(whole(count - 1)) << "at " << width << " pixels";
    }
    // A tab in the middle: staying at the right end, which was enough for the last tab, does not
    // keep this one in view.
    SetAttrs(strip, MUIA_titleBut_ActiveIndex, 200);
    for (int width : widths) {
        top()->resize(width, 50);
        settle();
        EXPECT_TRUE(whole(200)) << "at " << width << " pixels";
    }
}

// One placement of the scroll buttons and the order of the strip's members expected once the tabs
// overflow.
struct PlaceCase {
    const char *what;
    LONG division, side;
    std::vector<int> order; // 0 left button, 1 tabs, 2 list button
};

TEST_F(TitleButTest, OverflowBringsTheScrollButtonsPlacedAsSetAndFittingTakesThemAway)
{
    const std::vector<PlaceCase> cases = {
        {"one at each end", SCROLL_BOTH_ENDS, POS_RIGHT, {0, 1, 2}},
        {"together on the right", SCROLL_SAME_SIDE, POS_RIGHT, {1, 0, 2}},
        {"together on the left", SCROLL_SAME_SIDE, 2, {0, 2, 1}},
    };
    for (const PlaceCase &c : cases) {
        // The window from SetUp or from the round before is taken out of the application before it
        // is disposed of. Its strip goes with it, so makeStrip has to renew all three pointers
        // before they are used again.
        DoMethod(app, OM_REMMEMBER, win);
        DisposeObject(win);
        makeStrip(c.division, c.side);
        open(strip, 320, 50);
        auto members = [&] {
            std::vector<int> out;
            // Reads the strip at the time of the call. A member that is neither the tab group nor
            // one of the buttons shows up as -1 and fails the comparison.
            for (Object *m : muiMembers(strip))
                out.push_back(m == leftButton ? 0 : m == view() ? 1 : m == listButton ? 2 : -1);
            return out;
        };
        addNumbered(2);
        EXPECT_EQ(members(), std::vector<int>{1}) << c.what << ": two tabs fit";
        // Brings the strip to ten tabs. The names start again at page0.txt; equal names are no
        // trouble, since tabs are addressed by index.
        addNumbered(8);
        EXPECT_EQ(members(), c.order) << c.what;
        // Three quarters of 320 is 240, so both buttons together must take less than 80 pixels.
        EXPECT_GT(lvalue(view(), MUIA_Width), 320 * 3 / 4) << c.what << ": the buttons take little room";
        for (int i = 0; i < 8; ++i) {
            // A removal takes the active tab, so the first one is activated again in each round.
            // Eight rounds leave two of the ten tabs, the number that was seen to fit above.
            SetAttrs(strip, MUIA_titleBut_ActiveIndex, 0);
            DoMethod(strip, MUIM_titleBut_RemBut);
        }
        settle();
        EXPECT_EQ(members(), std::vector<int>{1}) << c.what << ": they fit again";
    }
}

TEST_F(TitleButTest, ChangingTheSideMovesTheButtonsAtOnceOnlyWhenTheyStandTogether)
{
    addNumbered(10);
    // A copy on purpose: a reference to the live list would change along with the strip and the
    // comparison below would prove nothing.
    const std::vector<Object *> bothEnds = muiMembers(strip);
    ASSERT_EQ(bothEnds.size(), 3u);
    // Any side other than POS_RIGHT means the left, here 2. The value is kept although nothing
    // moves yet.
    SetAttrs(strip, MUIA_titleBut_ScrollButsSide, 2);
    EXPECT_EQ(muiMembers(strip), bothEnds) << "the side counts only with the buttons together";
    // Bringing the buttons together applies the side set before, so both go to the left at once.
    SetAttrs(strip, MUIA_titleBut_ScrollButsDivision, SCROLL_SAME_SIDE);
    EXPECT_EQ(muiMembers(strip), (std::vector<Object *>{leftButton, listButton, view()}));
    SetAttrs(strip, MUIA_titleBut_ScrollButsSide, POS_RIGHT);
    EXPECT_EQ(muiMembers(strip), (std::vector<Object *>{view(), leftButton, listButton}));
    EXPECT_GE(lvalue(leftButton, MUIA_Height), lvalue(view(), MUIA_Height)) << "as tall as the tabs";
}

TEST_F(TitleButTest, AWiderWindowTakesTheButtonsAwayAfterItsDrawing)
{
    addNumbered(6);
    ASSERT_EQ(muiMembers(strip).size(), 3u);
    // Wide enough for the six tabs without scrolling.
    top()->resize(1600, 50);
    // The buttons are not removed within the resize itself but afterwards, so the member list is
    // right only once the pending work is done.
    settle();
    EXPECT_EQ(muiMembers(strip), std::vector<Object *>{view()});
    // Back to the first width: the same button objects have to return after having been taken out.
    top()->resize(320, 50);
    settle();
    EXPECT_EQ(muiMembers(strip).size(), 3u);
}

} // namespace

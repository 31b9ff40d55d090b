// The information bar: the order of its row for every combination of the settings, values
// passed on to the indicators and the tab strip, requests passed back, and the tab methods.
#include "bars/buTitleGrp.h"
#include "bars/counter.h"
#include "bars/infoBar.h"
#include "bars/infoEOL.h"
#include "bars/infoEncod.h"
#include "bars/listButGrp.h"
#include "bars/minMaxGrp.h"
#include "bars/tabBut.h"
#include "bars/titleBut.h"
#include "core/quillax.h"
#include "mui/area.h"
#include "mui/group.h"
#include "support/objecttree.h"
#include "support/testwindow.h"
#include "workspace/mgroup.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>
#include <string>
#include <vector>

using muitest::NotifyRecorder;

namespace
{

// The order table uses 0 for a hidden member and gets its show flag from a test against 0, so
// neither side may be 0.
constexpr LONG L = POS_LEFT;
constexpr LONG R = 3; // what the settings window writes for the right side

bool isA(Object *obj, MUI_CustomClass *mcc)
{
    return IsInstanceOf(obj, mcc->mcc_Class);
}

// Widening through SIPTR keeps the sign: where an IPTR has 64 bits, -1 becomes a value with every
// bit set, not 0xFFFFFFFF. The result can be compared directly with what a recorder collected.
std::vector<IPTR> values(std::initializer_list<LONG> v)
{
    std::vector<IPTR> out;
    for (LONG x : v)
        out.push_back(static_cast<IPTR>(static_cast<SIPTR>(x)));
    return out;
}

// The tab strip as the bar makes it, recording what the bar sends it before the strip itself
// sees it: the tab methods (answered here, so no tab is involved) and every set of one of its
// attributes. It may claim to keep tabs and then make them or refuse; bare, it keeps none.
enum class Strip { Makes, Refuses };
// The recording state is global because the dispatcher is a plain function that knows nothing of
// the fixture. It outlives a test, so SetUp resets all three variables.
Strip stripMode = Strip::Makes;
std::vector<std::vector<IPTR>> stripCalls;
std::vector<std::pair<IPTR, IPTR>> stripSets;

// The range test relies on the strip's attribute numbers from ActiveIndex to SetBut lying
// together; MenuNew is tested by itself. A tag that fails both tests is not recorded, and
// setOnStrip then returns an empty list for it.
bool isStripAttr(IPTR tag)
{
    return (tag >= MUIA_titleBut_ActiveIndex && tag <= MUIA_titleBut_SetBut) || tag == MUIA_titleBut_MenuNew;
}

// Each case records first and then leaves the switch, so the message still goes on to the real
// strip through DoSuperMethodA. The one exception is a refused NewBut.
IPTR recordingStripDispatcher(IClass *cl, Object *obj, Msg msg)
{
    // Read as an array of IPTR, the message has its method ID in w[0] and its first argument in
    // w[1].
    const auto *w = reinterpret_cast<const IPTR *>(msg);
    switch (msg->MethodID) {
    case MUIM_titleBut_NewBut:
        stripCalls.push_back({w[0]});
        // The call is already recorded when it is refused, so a refused attempt still appears in
        // stripCalls. Returning before the superclass is called means that the real strip makes no
        // tab.
        if (stripMode == Strip::Refuses)
            return FALSE;
        break;
    case MUIM_titleBut_RemBut:
        stripCalls.push_back({w[0]});
        break;
    case MUIM_titleBut_ChangeSel:
        stripCalls.push_back({w[0], w[1]});
        break;
    case OM_SET: {
        // NextTagItem moves the local pointer only, so the message keeps its list for the
        // superclass. Tags given at the strip's creation arrive with OM_NEW and are not recorded
        // here.
        TagItem *walk = reinterpret_cast<opSet *>(msg)->ops_AttrList;
        while (TagItem *t = NextTagItem(&walk))
            if (isStripAttr(t->ti_Tag))
                stripSets.emplace_back(t->ti_Tag, t->ti_Data);
        break;
    }
    default:
        break;
    }
    return DoSuperMethodA(cl, obj, msg);
}

// The values of one attribute the bar set on the strip, in order.
std::vector<IPTR> setOnStrip(IPTR attr)
{
    std::vector<IPTR> out;
    for (const auto &[tag, value] : stripSets)
        if (tag == attr)
            out.push_back(value);
    return out;
}

class InfoBarTest : public muitest::WindowFixture
{
  protected:
    // The order matters: the strip's parts come first, then the real strip, then the recording
    // subclass built on it, and last the bar, which has to find the recording class in
    // titleButClass.
    void SetUp() override
    {
        counterClass = initCounterClass();
        infoEOLClass = initInfoEOLClass();
        infoEncodClass = initInfoEncodClass();
        // The strip's own parts, which the real strip is made of.
        minMaxGrpClass = initMinMaxGrpClass();
        listButGrpClass = initListButGrpClass();
        tabButClass = initTabButClass();
        buTitleGrpClass = initbuTitleGrpClass();
        ASSERT_TRUE(minMaxGrpClass && listButGrpClass && tabButClass && buTitleGrpClass);
        realStrip = inititleButClass();
        ASSERT_TRUE(counterClass && infoEOLClass && infoEncodClass && realStrip);
        // The subclass needs no instance data (size 0) because its records are global. Putting it
        // in titleButClass makes the strip in the bar's row a recording one.
        titleButClass = MUI_CreateCustomClass(nullptr, nullptr, realStrip, 0, recordingStripDispatcher);
        infoBarClass = initInfoBarClass();
        ASSERT_TRUE(titleButClass && infoBarClass);
        stripMode = Strip::Makes;
        stripCalls.clear();
        stripSets.clear();
    }
    // Objects go before their classes, because MUI does not delete a class that still has objects
    // or subclasses. Bars in loose belong to no window, so they are disposed here by hand.
    void TearDown() override
    {
        for (Object *o : loose)
            MUI_DisposeObject(o);
        WindowFixture::TearDown();
        // The list runs against the order of creation. In particular titleButClass must go before
        // realStrip, its superclass. A deletion that fails also shows that an object or a subclass
        // was left over.
        for (MUI_CustomClass **mcc :
             {&infoBarClass, &titleButClass, &realStrip, &buTitleGrpClass, &tabButClass, &listButGrpClass,
              &minMaxGrpClass, &infoEncodClass, &infoEOLClass, &counterClass}) {
            EXPECT_TRUE(MUI_DeleteCustomClass(*mcc));
            *mcc = nullptr;
        }
    }
    // TAG_DONE is added here, so callers list their settings only. The bar belongs to the caller,
    // who must put it in a window, add it to loose or dispose of it.
    Object *newBar(std::initializer_list<TagItem> settings = {})
    {
        std::vector<TagItem> t(settings);
        t.push_back({TAG_DONE, 0});
        return NewObjectA(infoBarClass->mcc_Class, nullptr, t.data());
    }
    // A bar in an open window, laid out.
    Object *shownBar(std::initializer_list<TagItem> settings = {})
    {
        // If creation fails, no window is opened and null goes back to the test, which asserts on
        // it.
        Object *bar = newBar(settings);
        if (bar)
            openWindow(bar, "info", 600, 60);
        return bar;
    }
    // The row is the middle one of the bar's three members. Any other number of members gives
    // null, so a change to the bar's outer structure has to be followed here.
    Object *row(Object *bar)
    {
        const std::vector<Object *> m = members(bar);
        return m.size() == 3 ? m[1] : nullptr;
    }
    Object *strip(Object *bar)
    {
        for (Object *o : members(row(bar)))
            if (isA(o, titleButClass))
                return o;
        return nullptr;
    }
    Object *counter(Object *bar)
    {
        for (Object *o : members(row(bar)))
            if (isA(o, counterClass))
                return o;
        return nullptr;
    }
    // A member of none of the four classes counts as a gap and is told apart by its minimum width
    // alone. The \"gap 5\" and \"gap 4\" in the expected rows are therefore widths that the bar
    // must keep.
    std::string name(Object *o)
    {
        if (isA(o, counterClass))
            return "line/column";
        if (isA(o, infoEOLClass))
            return "EOL";
        if (isA(o, infoEncodClass))
            return "encoding";
        if (isA(o, titleButClass))
            return "tabs";
        return "gap " + std::to_string(muiMinMax(o).MinWidth);
    }
    // Joins the names from left to right into one string, such as \"line/column, gap 5, tabs\",
    // which is compared with the table as a whole.
    std::string order(Object *bar)
    {
        std::string out;
        for (Object *o : members(row(bar)))
            out += (out.empty() ? "" : ", ") + name(o);
        return out;
    }
    // Whether the members stand left to right in their order, side by side.
    bool laidOut(Object *bar)
    {
        // Starting at -1 lets the first member stand at 0 and makes an empty row fail the last
        // test. After a member at 0 with width 80, the next may start at 80 or later, while 79 is
        // an overlap and fails.
        LONG right = -1;
        for (Object *o : members(row(bar))) {
            const auto left = static_cast<LONG>(xget(o, MUIA_Left));
            if (left < right)
                return false;
            right = left + static_cast<LONG>(xget(o, MUIA_Width));
        }
        return right > 0;
    }

    // Kept apart because titleButClass holds the recording subclass; TearDown needs this pointer
    // to delete the real class after it.
    MUI_CustomClass *realStrip = nullptr;
    std::vector<Object *> loose; // bars made outside a window
};

struct OrderCase {
    LONG lineCol;
    LONG eol; // 0: hidden
    LONG encoding;
    const char *row;
};

TEST_F(InfoBarTest, TheRowStandsInTheOrderOfItsSettingsAtCreationAndAfterEveryChange)
{
    // Two sides for line/column and three states each for the other two give 18 rows. Gap 5 parts
    // the tabs from the left group, or from the right group if nothing stands on the left; gap 4
    // appears only when both sides are in use. EOL stands before the encoding, except when both
    // join line/column on the right, where the order is encoding, EOL, line/column.
    const std::vector<OrderCase> cases = {
        {L, 0, 0, "line/column, gap 5, tabs"},
        {L, 0, L, "line/column, encoding, gap 5, tabs"},
        {L, 0, R, "line/column, gap 5, tabs, gap 4, encoding"},
        {L, L, 0, "line/column, EOL, gap 5, tabs"},
        {L, L, L, "line/column, EOL, encoding, gap 5, tabs"},
        {L, L, R, "line/column, EOL, gap 5, tabs, gap 4, encoding"},
        {L, R, 0, "line/column, gap 5, tabs, gap 4, EOL"},
        {L, R, L, "line/column, encoding, gap 5, tabs, gap 4, EOL"},
        {L, R, R, "line/column, gap 5, tabs, gap 4, EOL, encoding"},
        {R, 0, 0, "tabs, gap 5, line/column"},
        {R, 0, L, "encoding, gap 5, tabs, gap 4, line/column"},
        {R, 0, R, "tabs, gap 5, encoding, line/column"},
        {R, L, 0, "EOL, gap 5, tabs, gap 4, line/column"},
        {R, L, L, "EOL, encoding, gap 5, tabs, gap 4, line/column"},
        {R, L, R, "EOL, gap 5, tabs, gap 4, encoding, line/column"},
        {R, R, 0, "tabs, gap 5, EOL, line/column"},
        {R, R, L, "encoding, gap 5, tabs, gap 4, EOL, line/column"},
        {R, R, R, "tabs, gap 5, encoding, EOL, line/column"},
    };
    Object *shown = shownBar();
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(row(shown), nullptr);
    EXPECT_EQ(order(shown), "line/column, gap 5, tabs") << "the defaults";
    // Every row from every other: the shown bar walks the table forwards, then backwards, so
    // each optional member comes and goes from both sides.
    std::vector<const OrderCase *> walk;
    for (const OrderCase &c : cases)
        walk.push_back(&c);
    // The last row comes twice running at the turn, so one step sets what is already set and must
    // leave the row as it was.
    for (auto it = cases.rbegin(); it != cases.rend(); ++it)
        walk.push_back(&*it);
    for (const OrderCase *c : walk) {
        // All five settings go in one call, so the row is checked only once the combination is
        // complete. A hidden member still gets a position, L here and R in the creation loop.
        SetAttrs(shown, MUIA_infoBar_LineColPos, c->lineCol, MUIA_infoBar_ShowEOL, c->eol != 0,
                 MUIA_infoBar_EOLPos, c->eol ? c->eol : L, MUIA_infoBar_ShowEncoding, c->encoding != 0,
                 MUIA_infoBar_EncodingPos, c->encoding ? c->encoding : L);
        EXPECT_EQ(order(shown), c->row) << "set while shown";
        EXPECT_TRUE(laidOut(shown)) << c->row;
    }
    for (const OrderCase &c : cases) {
        // The position R of a hidden member must leave no trace: the first case passes R for both
        // EOL and encoding and still expects \"line/column, gap 5, tabs\", with no gap 4. These
        // bars are never opened, so only their order is checked and not their layout.
        Object *made = newBar({{MUIA_infoBar_LineColPos, static_cast<IPTR>(c.lineCol)},
                               {MUIA_infoBar_ShowEOL, c.eol != 0},
                               {MUIA_infoBar_EOLPos, static_cast<IPTR>(c.eol ? c.eol : R)},
                               {MUIA_infoBar_ShowEncoding, c.encoding != 0},
                               {MUIA_infoBar_EncodingPos, static_cast<IPTR>(c.encoding ? c.encoding : R)}});
        ASSERT_NE(made, nullptr);
        loose.push_back(made);
        EXPECT_EQ(order(made), c.row) << "at creation";
    }
}

TEST_F(InfoBarTest, ASettingEqualToTheStoredOneIsDroppedAndReordersNothing)
{
    Object *bar = shownBar({{MUIA_infoBar_ShowEOL, TRUE}, {MUIA_infoBar_ShowEncoding, TRUE}});
    ASSERT_NE(bar, nullptr);
    NotifyRecorder eolPos(bar, MUIA_infoBar_EOLPos);
    NotifyRecorder show(bar, MUIA_infoBar_ShowEncoding);
    // Object pointers are compared and not names, so a member replaced by a new one of the same
    // kind would fail too.
    const std::vector<Object *> before = members(row(bar));
    SetAttrs(bar, MUIA_infoBar_EOLPos, L, MUIA_infoBar_ShowEncoding, TRUE);
    EXPECT_TRUE(eolPos.values.empty());
    EXPECT_TRUE(show.values.empty());
    EXPECT_EQ(members(row(bar)), before);
    // EOL leaves the left group for the other side of the tabs. Both sides are then in use, which
    // brings gap 4 into the row.
    SetAttrs(bar, MUIA_infoBar_EOLPos, R);
    EXPECT_EQ(eolPos.values, values({R}));
    EXPECT_EQ(order(bar), "line/column, encoding, gap 5, tabs, gap 4, EOL");
    // Both optional indicators gone from opposite sides: nothing of theirs stays.
    SetAttrs(bar, MUIA_infoBar_ShowEOL, FALSE, MUIA_infoBar_ShowEncoding, FALSE);
    EXPECT_EQ(order(bar), "line/column, gap 5, tabs");
}

struct ValueCase {
    IPTR attr;      // of the bar
    IPTR shownAttr; // of the indicator
    MUI_CustomClass **indicator;
};

// The current page's values reach the indicators once; a tab change passes the next ones on
// even when they equal the last page's.
TEST_F(InfoBarTest, PageValuesArePassedOnOnceUntilTheTabChanges)
{
    // Both optional indicators have to be shown, since the loop looks for its targets among the
    // members of the row.
    Object *bar = shownBar({{MUIA_infoBar_ShowEOL, TRUE}, {MUIA_infoBar_ShowEncoding, TRUE}});
    ASSERT_NE(bar, nullptr);
    const ValueCase cases[] = {
        {MUIA_infoBar_Line, MUIA_counter_Line, &counterClass},
        {MUIA_infoBar_Column, MUIA_counter_Column, &counterClass},
        {MUIA_infoBar_EOL, MUIA_infoEOL_EOL, &infoEOLClass},
        {MUIA_infoBar_Encoding, MUIA_infoEncod_Encoding, &infoEncodClass},
    };
    // Held by pointer so that a recorder keeps its address when the vector grows and lives until
    // the test ends.
    std::vector<std::unique_ptr<NotifyRecorder>> heards;
    for (const ValueCase &c : cases) {
        Object *target = nullptr;
        for (Object *o : members(row(bar)))
            if (isA(o, *c.indicator))
                target = o;
        ASSERT_NE(target, nullptr);
        NotifyRecorder &heard = *heards.emplace_back(std::make_unique<NotifyRecorder>(target, c.shownAttr));
        // The first 5 is passed on and its repeat dropped. ActiveIndex 1 lets 5 through again, but
        // setting the same index once more does not. SelectedIndex 0 lets it through a third time,
        // then 6 is new: 5, 5, 5, 6. Each round ends on tab 0, so ActiveIndex 1 is a change again
        // in the next.
        SetAttrs(bar, c.attr, 5);
        SetAttrs(bar, c.attr, 5);
        SetAttrs(bar, MUIA_infoBar_ActiveIndex, 1);
        SetAttrs(bar, c.attr, 5);
        SetAttrs(bar, MUIA_infoBar_ActiveIndex, 1); // the same tab: no change
        SetAttrs(bar, c.attr, 5);
        SetAttrs(bar, MUIA_infoBar_SelectedIndex, 0); // the user chose another tab
        SetAttrs(bar, c.attr, 5);
        SetAttrs(bar, c.attr, 6);
        EXPECT_EQ(heard.values, values({5, 5, 5, 6})) << std::hex << c.attr;
        EXPECT_EQ(static_cast<LONG>(xget(bar, c.attr)), 6);
    }
}

struct RelayCase {
    IPTR from;
    IPTR to;
    // Chooses the expectation in the second loop, where 3 is set twice: true expects one
    // notification, false expects both.
    bool dropsEqual;
};

TEST_F(InfoBarTest, SettingsGoToTheStripAndItsRequestsComeBack)
{
    Object *bar = shownBar();
    ASSERT_NE(bar, nullptr);
    Object *tabs = strip(bar);
    ASSERT_NE(tabs, nullptr);
    const RelayCase down[] = {
        {MUIA_infoBar_ScrollButsDivision, MUIA_titleBut_ScrollButsDivision, true},
        {MUIA_infoBar_ScrollButsSide, MUIA_titleBut_ScrollButsSide, true},
        {MUIA_infoBar_NoImages, MUIA_titleBut_NoImages, true},
        {MUIA_infoBar_ContextMenu, MUIA_titleBut_ContextMenu, true},
        {MUIA_infoBar_ActiveIndex, MUIA_titleBut_ActiveIndex, true},
    };
    // Setting 2, 2, 1 must reach the strip as 2, 1. The records run from the start of the test, so
    // this also fails if the bar sets one of these attributes by itself before its turn.
    for (const RelayCase &c : down) {
        SetAttrs(bar, c.from, 2);
        SetAttrs(bar, c.from, 2);
        SetAttrs(bar, c.from, 1);
        EXPECT_EQ(setOnStrip(c.to), values({2, 1})) << std::hex << c.from;
    }
    // The selected index is a state, so an equal value is no news. The others are requests, and a
    // user may make the same one twice, so each must be heard.
    const RelayCase up[] = {
        {MUIA_titleBut_SelectedIndex, MUIA_infoBar_SelectedIndex, true},
        {MUIA_titleBut_MenuNew, MUIA_infoBar_MenuNew, false},
        {MUIA_titleBut_MenuSaveAs, MUIA_infoBar_MenuSaveAs, false},
        {MUIA_titleBut_MenuCloseOthers, MUIA_infoBar_MenuCloseOthers, false},
        {MUIA_titleBut_MenuCloseSelected, MUIA_infoBar_MenuCloseSelected, false},
        {MUIA_titleBut_MenuCloseAll, MUIA_infoBar_MenuCloseAll, false},
        {MUIA_titleBut_MenuSaveAll, MUIA_infoBar_MenuSaveAll, false},
        {MUIA_titleBut_CloseIndex, MUIA_infoBar_CloseIndex, false},
    };
    std::vector<std::unique_ptr<NotifyRecorder>> heards; // alive as long as their notifications
    for (const RelayCase &c : up) {
        NotifyRecorder &heard = *heards.emplace_back(std::make_unique<NotifyRecorder>(bar, c.to));
        // Setting the attribute on the strip plays the part of the user's choice there; the bar
        // has to notice it and publish its own attribute.
        SetAttrs(tabs, c.from, 3);
        SetAttrs(tabs, c.from, 3);
        EXPECT_EQ(heard.values, c.dropsEqual ? values({3}) : values({3, 3})) << std::hex << c.from;
    }
    // The scroll settings given at creation are the strip's from the start: a later set to the
    // default is a change.
    Object *other = newBar({{MUIA_infoBar_ScrollButsDivision, 2}});
    ASSERT_NE(other, nullptr);
    loose.push_back(other);
    // Drops what was recorded so far, so that only the set on the next line counts. This bar has
    // no window, so settings must reach the strip before it is ever shown.
    stripSets.clear();
    SetAttrs(other, MUIA_infoBar_ScrollButsDivision, INFOBAR_SCROLL_DIVISION_DEFAULT);
    EXPECT_EQ(setOnStrip(MUIA_titleBut_ScrollButsDivision), values({INFOBAR_SCROLL_DIVISION_DEFAULT}));
}

TEST_F(InfoBarTest, TheTitleGoesToTheActiveTabUnlessItIsNull)
{
    Object *bar = shownBar();
    ASSERT_NE(bar, nullptr);
    const char *title = "notes.txt";
    SetAttrs(bar, MUIA_infoBar_Title, title);
    SetAttrs(bar, MUIA_infoBar_Title, 0);
    // The recorder keeps the tag's data, here the address of the text. Exactly one entry means
    // that the null title was not passed on.
    EXPECT_EQ(setOnStrip(MUIA_titleBut_Title), std::vector<IPTR>{toIPTR(title)});
    // The two answers are compared with each other and not with title, so the check holds whether
    // or not the strip keeps a copy of the text.
    EXPECT_EQ(xget(bar, MUIA_infoBar_Title), xget(strip(bar), MUIA_titleBut_Title));
}

TEST_F(InfoBarTest, TabMethodsGoToTheStrip)
{
    Object *bar = shownBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(DoMethod(bar, MUIM_infoBar_NewTitleBut), TRUE);
    stripMode = Strip::Refuses;
    EXPECT_EQ(DoMethod(bar, MUIM_infoBar_NewTitleBut), FALSE) << "a refused tab fails the new page";
    EXPECT_EQ(DoMethod(bar, MUIM_infoBar_ChangeSelBut, TRUE), TRUE);
    EXPECT_EQ(DoMethod(bar, MUIM_infoBar_ChangeSelBut, FALSE), TRUE);
    // Both NewBut calls are listed, the refused one included, because recording comes before the
    // refusal. The selection flag must arrive unchanged as the first argument.
    EXPECT_EQ(stripCalls, (std::vector<std::vector<IPTR>>{{MUIM_titleBut_NewBut},
                                                          {MUIM_titleBut_NewBut},
                                                          {MUIM_titleBut_ChangeSel, TRUE},
                                                          {MUIM_titleBut_ChangeSel, FALSE}}));

    // After a removal the index the removed tab had is carried out again.
    SetAttrs(bar, MUIA_infoBar_ActiveIndex, 2);
    stripCalls.clear();
    EXPECT_EQ(DoMethod(bar, MUIM_infoBar_RemTitleBut), TRUE);
    EXPECT_EQ(stripCalls, (std::vector<std::vector<IPTR>>{{MUIM_titleBut_RemBut}}));
    SetAttrs(bar, MUIA_infoBar_ActiveIndex, 2);
    // stripSets was not cleared, so the first 2 dates from before the removal. The second is there
    // only if the bar no longer treats an equal index as already set.
    EXPECT_EQ(setOnStrip(MUIA_titleBut_ActiveIndex), values({2, 2}));
}

// The indicators and gap 4 out of the row at disposal are the bar's own; the fixture counts
// every object left behind.
TEST_F(InfoBarTest, MembersOutOfTheRowAreDisposedWithTheBar)
{
    // Each round flips both settings, so the four rounds cover all four combinations both at
    // creation and at disposal. With EOL on the right, gap 4 enters and leaves the row along with
    // it.
    for (BOOL eol : {FALSE, TRUE})
        for (BOOL encoding : {FALSE, TRUE}) {
            Object *bar = newBar({{MUIA_infoBar_ShowEOL, static_cast<IPTR>(eol)},
                                  {MUIA_infoBar_EOLPos, static_cast<IPTR>(R)},
                                  {MUIA_infoBar_ShowEncoding, static_cast<IPTR>(encoding)}});
            ASSERT_NE(bar, nullptr);
            SetAttrs(bar, MUIA_infoBar_ShowEOL, !eol, MUIA_infoBar_ShowEncoding, !encoding);
            // Disposed of here, so the bar must not be in loose as well, or TearDown would dispose
            // of it a second time.
            MUI_DisposeObject(bar);
        }
}

} // namespace

TEST_F(InfoBarTest, TheBarKeepsItsOwnHeightInATallWindow)
{
    // Both gaps in the row: neither may ask for the window's spare lines.
    Object *bar = shownBar({{MUIA_infoBar_ShowEOL, TRUE}, {MUIA_infoBar_EOLPos, R}});
    ASSERT_NE(bar, nullptr);
    // The strip is in its accepting mode, so a real tab is made and counts in the height measured
    // next.
    ASSERT_TRUE(DoMethod(bar, MUIM_infoBar_NewTitleBut));
    const MUI_MinMax mm = muiMinMax(bar);
    // A maximum equal to the default height leaves the layout nothing to stretch, whatever the
    // height of the window.
    EXPECT_EQ(mm.MaxHeight, mm.DefHeight);
}

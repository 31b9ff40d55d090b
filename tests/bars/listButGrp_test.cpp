// The register list button: one checkable item per tab, the checked one following the index,
// choosing publishes once, titles kept apart from the modified mark, and its three builds.
#include "barsfixture.h"

#include "core/catalog_ids.h"
#include "core/loc.h"
#include "mui/menu.h"
#include "support/testwindow.h"
#include "system/system.h"

#include <gtest/gtest.h>

#include <QAction>

#include <string>
#include <vector>

using barstest::BarsFixture;
using barstest::lvalue;
using muitest::NotifyRecorder;

namespace
{

TEST(ListButGrpItemTitle, MarksAndCutsWithoutBreakingACharacter)
{
    const std::string longAscii(300, 'a');
    // The limit is 259 bytes, as the star case shows: 258 letters and \" *\" make 260, and only
    // the star is lost. Here byte 259 is the first half of a two-byte character, so the cut falls
    // back to 258.
    std::string longUtf8(258, 'b');
    longUtf8 += "\xC3\xBC\xC3\xBC"; // "üü" over the limit: the character across it goes whole
    struct Case {
        const char *what;
        std::string name;
        // With star set, a modified name gets \" *\" added; without it the text stays as it is,
        // because bold type carries the mark.
        bool modified, star;
        std::string want;
    };
    const std::vector<Case> cases = {
        {"plain", "a.txt", false, true, "a.txt"},
        {"modified, marked in words", "a.txt", true, true, "a.txt *"},
        {"modified, marked by bold type", "a.txt", true, false, "a.txt"},
        {"the bold code is a name's own", "\033ba.txt", true, true, "\033ba.txt *"},
        {"cut to the buffer", longAscii, false, false, std::string(LISTBUTGRP_TITLE_MAX, 'a')},
        {"the star is cut too", std::string(258, 'c'), true, true, std::string(258, 'c') + " "},
        {"not inside a character", longUtf8, false, false, std::string(258, 'b')},
    };
    for (const Case &c : cases)
        EXPECT_EQ(listButGrpItemTitle(c.name, c.modified, c.star), c.want) << c.what;
}

class ListButGrpTest : public BarsFixture
{
  protected:
    void SetUp() override
    {
        BarsFixture::SetUp();
        button = NewObject(listButGrpClass->mcc_Class, nullptr, TAG_DONE, 0);
        ASSERT_NE(button, nullptr);
        root = button;
    }
    void TearDown() override
    {
        // The system is global and the test of the modified mark leaves it on AROS, so it is put
        // back for the tests that follow.
        setSystem(System::MOS);
        DisposeObject(button);
        // The button is already gone, so the fixture's pointer to it is cleared before the base
        // class tears down.
        root = nullptr;
        BarsFixture::TearDown();
    }
    // A failed ASSERT_TRUE leaves this helper only; the calling test goes on with fewer items.
    void addItems(int n)
    {
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(DoMethod(button, MUIM_listButGrp_NewItem));
    }
    // Asks the button for its menu with the method MUI itself uses when a context menu is about to
    // open.
    Object *strip() { return reinterpret_cast<Object *>(DoMethod(button, MUIM_ContextMenuBuild, 0, 0)); }
    std::vector<Object *> items()
    {
        // The family list is read as an array of object pointers ended by null, and the first
        // entry of the strip is its one menu used here. It is fetched anew on each call, so
        // removed items do not linger in the result.
        Object *menu = reinterpret_cast<Object **>(xget(strip(), MUIA_Family_List))[0];
        std::vector<Object *> out;
        for (auto **l = reinterpret_cast<Object **>(xget(menu, MUIA_Family_List)); *l; ++l)
            out.push_back(*l);
        return out;
    }
    std::vector<bool> checks()
    {
        std::vector<bool> out;
        for (Object *i : items())
            out.push_back(xget(i, MUIA_Menuitem_Checked) != 0);
        return out;
    }
    std::string title(Object *item)
    {
        return reinterpret_cast<const char *>(xget(item, MUIA_Menuitem_Title));
    }

    Object *button = nullptr;
};

TEST_F(ListButGrpTest, TheCheckedItemFollowsTheIndexAndChoosingPublishesOnce)
{
    addItems(3);
    EXPECT_EQ(lvalue(button, MUIA_listButGrp_Count), 3);
    ASSERT_NE(strip(), nullptr);
    EXPECT_NE(xget(button, MUIA_ContextMenu), 0u);
    Object *menu = reinterpret_cast<Object **>(xget(strip(), MUIA_Family_List))[0];
    EXPECT_STREQ(reinterpret_cast<const char *>(xget(menu, MUIA_Menu_Title)), _(MSG_SELECT_REGISTER));
    EXPECT_EQ(title(items()[2]), _(MSG_NEW_FILE));

    SetAttrs(button, MUIA_listButGrp_Index, 1);
    EXPECT_EQ(checks(), (std::vector<bool>{false, true, false}));

    // Attached after the index was set, so it hears only what the choices below publish.
    NotifyRecorder chosen(button, MUIA_listButGrp_ChosenIndex);
    DoMethod(button, MUIM_ContextMenuChoice, items()[2]);
    EXPECT_EQ(chosen.values, std::vector<IPTR>{2});
    EXPECT_EQ(checks(), (std::vector<bool>{false, false, true}));
    DoMethod(button, MUIM_ContextMenuChoice, items()[2]);
    EXPECT_EQ(chosen.values, std::vector<IPTR>{2}) << "the page already shown: nothing more";

    // With three items, 7 matches none: every check goes and the current item reads as 0.
    SetAttrs(button, MUIA_listButGrp_Index, 7);
    EXPECT_EQ(checks(), (std::vector<bool>{false, false, false})) << "an index past the end unchecks";
    EXPECT_EQ(xget(button, MUIA_listButGrp_Item), 0u);
}

TEST_F(ListButGrpTest, RemovingTakesTheCurrentItemAndTheNextIndexIsCarriedOutEvenIfEqual)
{
    addItems(3);
    SetAttrs(button, MUIA_listButGrp_Index, 1);
    // The title goes to the current item only, which marks the second item so that its removal can
    // be recognised.
    SetAttrs(button, MUIA_listButGrp_Title, "b.txt");
    EXPECT_EQ(DoMethod(button, MUIM_listButGrp_RemItem), 2u);
    EXPECT_EQ(checks(), (std::vector<bool>{false, false})) << "none checked until an index arrives";
    for (Object *i : items())
        EXPECT_NE(title(i), "b.txt") << "the current item went";
    // Removal resets the index to -1. The next set of 1 therefore differs from the stored value
    // and checks the second of the two items left, although the index was 1 before.
    EXPECT_EQ(lvalue(button, MUIA_listButGrp_Index), -1);
    SetAttrs(button, MUIA_listButGrp_Index, 1);
    EXPECT_EQ(checks(), (std::vector<bool>{false, true}));

    // Past the last item nothing is current, and nothing is removed.
    SetAttrs(button, MUIA_listButGrp_Index, 5);
    // RemItem returns the number of items left, so an unchanged 2 means that nothing was removed.
    EXPECT_EQ(DoMethod(button, MUIM_listButGrp_RemItem), 2u);
    EXPECT_EQ(items().size(), 2u);
}

TEST_F(ListButGrpTest, TheSameTitleTwiceChangesTheItemOnce)
{
    addItems(2);
    SetAttrs(button, MUIA_listButGrp_Index, 0);
    NotifyRecorder titles(button, MUIA_listButGrp_Title);
    SetAttrs(button, MUIA_listButGrp_Title, "a.txt");
    SetAttrs(button, MUIA_listButGrp_Title, "a.txt");
    // Only the number of notifications is checked, since the recorded value is an address and not
    // the text.
    EXPECT_EQ(titles.values.size(), 1u);
    EXPECT_EQ(title(items()[0]), "a.txt");
    EXPECT_EQ(title(items()[1]), _(MSG_NEW_FILE));
    EXPECT_STREQ(reinterpret_cast<const char *>(xget(button, MUIA_listButGrp_Title)), "a.txt");
}

TEST_F(ListButGrpTest, TheModifiedMarkIsBoldOrAStarAndNeverEatsANamesOwnCodes)
{
    struct Case {
        System sys;
        const char *shown;
        bool bold;
    };
    // The escape ends after three octal digits, so each name is the bold code followed by
    // \"b.txt\". Taking a leading bold code away when the mark is removed would damage such a
    // name.
    const Case cases[] = {
        {System::MOS, "\033bb.txt", true},
        {System::OS4, "\033bb.txt", true},
        {System::AROS, "\033bb.txt *", false},
    };
    addItems(1);
    SetAttrs(button, MUIA_listButGrp_Index, 0);
    // The same item serves all rounds, so the kind of mark has to follow the system in force when
    // Modified is set, not the one at the item's creation.
    Object *item = items()[0];
    for (const Case &c : cases) {
        setSystem(c.sys);
        SetAttrs(button, MUIA_listButGrp_Title, "\033bb.txt"); // a name that starts with the bold code
        SetAttrs(button, MUIA_listButGrp_Modified, TRUE);
        EXPECT_EQ(title(item), c.shown);
        EXPECT_EQ(xget(item, MUIA_Menuitem_Bold) != 0, c.bold);
        // The font of the Qt action is checked too, because the attribute alone would not show
        // that the menu is drawn in bold.
        EXPECT_EQ(muiMenuAction(item)->font().bold(), c.bold);
        SetAttrs(button, MUIA_listButGrp_Modified, FALSE);
        EXPECT_EQ(title(item), "\033bb.txt") << "un-marking leaves the name whole";
        EXPECT_FALSE(xget(item, MUIA_Menuitem_Bold));
    }
}

} // namespace

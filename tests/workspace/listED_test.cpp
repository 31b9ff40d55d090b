// The file list on a real (offscreen) window: entries rewritten or added, the page chosen after
// a removal, quiet selection, the unsaved-changes mark, long and unusual names, and the
// context menu.
#include "workspace/listED.h"

#include "core/catalog_ids.h"
#include "mui/group.h"
#include "mui/list.h"
#include "mui/menu.h"
#include "mui/mui_test_support.h"
#include "mui/muimaster.h"
#include "support/testwindow.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QCoreApplication>

#include <memory>
#include <string>
#include <vector>

using muitest::NotifyRecorder;

namespace
{

// Works the file list class in an open window and compares the entries as drawn, the active index
// and the notifications heard. SetUp makes the class, then the object files, then the window, and
// finds the inner list; commands go to files, while tests clear and inspect list directly. Table
// tests run their cases on one window, so each case empties the list first and, where
// notifications count, the recorder too. The values helper widens each LONG with its sign, so -1
// becomes the IPTR with all bits set.
std::vector<IPTR> values(std::initializer_list<LONG> v)
{
    std::vector<IPTR> out;
    for (LONG x : v)
        out.push_back(static_cast<IPTR>(static_cast<SIPTR>(x)));
    return out;
}

// Here n counts copies, not bytes: 258 copies of a two-byte character make 516 bytes. Zero or less
// gives an empty string.
std::string repeat(const std::string &s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

class ListEDTest : public muitest::WindowFixture
{
  protected:
    void SetUp() override
    {
        mcc = initlistClass();
        ASSERT_NE(mcc, nullptr);
        files = NewObject(mcc->mcc_Class, nullptr, TAG_DONE, 0);
        ASSERT_NE(files, nullptr);
        openWindow(files, "files", 300, 200);
        // The group's first member is the listview, and that in turn names its list object. The
        // child list ends with a null pointer, so the check on members[0] also catches a group
        // without members.
        auto **members = reinterpret_cast<Object **>(xget(files, MUIA_Group_ChildList));
        ASSERT_TRUE(members && members[0]);
        list = reinterpret_cast<Object *>(xget(members[0], MUIA_Listview_List));
        ASSERT_NE(list, nullptr);
    }
    void TearDown() override
    {
        // The base fixture goes first: MUI refuses to delete a custom class that still has
        // objects, so an object left behind fails the check below.
        WindowFixture::TearDown();
        EXPECT_TRUE(MUI_DeleteCustomClass(mcc));
    }
    void insert(const std::string &label, LONG pos)
    {
        // The pointer is good for this call only when the caller passes a temporary string, as
        // fill does.
        DoMethod(files, MUIM_listED_Insert, label.c_str(), pos);
    }
    // Call it on an empty list: each position then equals the number of entries, which appends.
    // With entries present, the first ones would be rewritten instead.
    void fill(std::initializer_list<const char *> labels)
    {
        LONG i = 0;
        for (const char *l : labels)
            insert(l, i++);
    }
    LONG entries() { return static_cast<LONG>(xget(list, MUIA_List_Entries)); }
    // The cast through SIPTR keeps the sign, so that no active entry reads as -1.
    LONG active() { return static_cast<LONG>(static_cast<SIPTR>(xget(files, MUIA_listED_Active))); }
    std::vector<std::string> shown()
    {
        std::vector<std::string> out;
        for (LONG i = 0; i < entries(); ++i)
            out.push_back(muiListShownText(list, i));
        return out;
    }
    Object *menuItem(Object *strip, LONG number)
    {
        return reinterpret_cast<Object *>(DoMethod(strip, MUIM_FindUData, number));
    }

    MUI_CustomClass *mcc = nullptr;
    Object *files = nullptr;
    Object *list = nullptr;
};

TEST_F(ListEDTest, InsertRewritesAnEntryInPlaceOrAppendsAndSelectsIt)
{
    // Listens before the fill, so the selection made by each append is heard as well.
    NotifyRecorder heard(files, MUIA_listED_Active);
    fill({"New File", "b.txt", "c.txt"});
    EXPECT_EQ(heard.values, values({0, 1, 2})) << "each new page's entry is selected, which shows it";
    DoMethod(files, MUIM_listED_Select, 0);
    // Position 1 is below the count of 3, so this rewrites. Entry 0 was selected first, so a
    // rewrite that moved the selection would show up as a 1.
    insert("renamed.txt", 1);
    EXPECT_EQ(shown(), (std::vector<std::string>{"New File", "renamed.txt", "c.txt"}));
    EXPECT_EQ(heard.values, values({0, 1, 2, 0})) << "a rewrite leaves the selection alone";
    EXPECT_EQ(active(), 0);
    EXPECT_EQ(static_cast<LONG>(xget(list, MUIA_List_Active)), 0);
}

// One removal from the list a, b, c: current is selected first, then removed is taken out. The
// notified values are indexes as they stand after the removal.
struct RemoveCase {
    const char *name;
    LONG current;
    LONG removed;
    std::vector<std::string> after;
    std::vector<IPTR> notified;
};

TEST_F(ListEDTest, RemovingAnEntrySelectsANeighbourAndTellsWhichPage)
{
    // What counts is the page, not the number. With b current at 1 and removed, c moves to 1 and 1
    // is told again. With c current at 2 and a removed, c moves to 1, so 1 is told. With a current
    // and b removed, a stays at 0 and nothing is told.
    const std::vector<RemoveCase> cases = {
        {"the next page takes the same index", 1, 1, {"a", "c"}, values({1})},
        {"the last page: the one before", 2, 2, {"a", "b"}, values({1})},
        {"the first page", 0, 0, {"b", "c"}, values({0})},
        {"a page before the current one", 2, 0, {"b", "c"}, values({1})},
        {"a page after the current one", 0, 1, {"a", "c"}, {}},
    };
    NotifyRecorder heard(files, MUIA_listED_Active);
    for (const RemoveCase &c : cases) {
        DoMethod(list, MUIM_List_Clear);
        fill({"a", "b", "c"});
        DoMethod(files, MUIM_listED_Select, c.current);
        // Drops what the fill and the Select told, leaving the removal's own notifications.
        heard.values.clear();
        DoMethod(files, MUIM_listED_RemoveSel, c.removed);
        EXPECT_EQ(shown(), c.after) << c.name;
        EXPECT_EQ(heard.values, c.notified) << c.name;
        EXPECT_EQ(active(), static_cast<LONG>(xget(list, MUIA_List_Active))) << c.name;
    }
}

struct NothingCase {
    const char *name;
    std::vector<const char *> labels;
    LONG current; // -1: none
    // An index, or MUIV_List_Remove_Active for whichever entry is current.
    LONG removed;
};

TEST_F(ListEDTest, RemovingWhatIsNotThereChangesNothing)
{
    // Three entries have the indexes 0 to 2, so 3 is the first one outside. The last case asks for
    // the active entry after the selection was taken away.
    const std::vector<NothingCase> cases = {
        {"empty list", {}, -1, 0},
        {"past the last", {"a", "b", "c"}, 1, 3},
        {"far past the last", {"a", "b", "c"}, 1, 99},
        {"the current one when none is current", {"a", "b", "c"}, -1, MUIV_List_Remove_Active},
    };
    NotifyRecorder heard(files, MUIA_listED_Active);
    for (const NothingCase &c : cases) {
        DoMethod(list, MUIM_List_Clear);
        LONG i = 0;
        for (const char *l : c.labels)
            insert(l, i++);
        // The inserts leave the last entry selected. This moves the selection to the case's entry,
        // or to none with -1.
        SetAttrs(files, MUIA_listED_ActiveQuiet, c.current);
        heard.values.clear();
        DoMethod(files, MUIM_listED_RemoveSel, c.removed);
        EXPECT_EQ(entries(), static_cast<LONG>(c.labels.size())) << c.name;
        EXPECT_TRUE(heard.values.empty()) << c.name;
        EXPECT_EQ(active(), c.current) << c.name;
    }
}

TEST_F(ListEDTest, ActiveQuietSelectsWithoutTellingAnyone)
{
    fill({"a", "b", "c"});
    // Two recorders, because the change must stay unheard both on the outer object and on the list
    // inside it.
    NotifyRecorder mine(files, MUIA_listED_Active);
    NotifyRecorder lists(list, MUIA_List_Active);
    SetAttrs(files, MUIA_listED_ActiveQuiet, 0);
    EXPECT_TRUE(mine.values.empty());
    EXPECT_TRUE(lists.values.empty());
    EXPECT_EQ(static_cast<LONG>(xget(list, MUIA_List_Active)), 0);
    EXPECT_EQ(active(), 0);
    // The attributes could be right while the screen is not, so the selected row is also read from
    // the Qt view.
    auto *view = dynamic_cast<QAbstractItemView *>(muiAreaContent(list));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->selectionModel()->selectedRows().front().row(), 0) << "the user sees it";
    // The same recorder hears this one, which shows that its silence above was not a dead
    // notification.
    DoMethod(files, MUIM_listED_Select, 2);
    EXPECT_EQ(mine.values, values({2})) << "Select tells";
}

struct NameCase {
    const char *name;
    std::string label;
    std::string text; // as shown, with or without the mark
};

// Before the mark was a flag, it was two bytes in front of the name: a name that began with
// them showed in bold without them, and un-marking ate the name's first two characters.
TEST_F(ListEDTest, TheUnsavedMarkIsBoldAndNeverPartOfTheName)
{
    // An escape byte is shown as the visible sign U+241B and the letter behind it stays. Valid
    // UTF-8 is decoded as such; the last label is not valid, since \xe9 would need continuation
    // bytes but a t follows, so each \xe9 is shown as one é.
    const std::vector<NameCase> cases = {
        {"plain", "notes.txt", "notes.txt"},
        {"starts with the bold code", "\033bold.txt", "\u241Bbold.txt"},
        {"other codes", "a\033c\033nb", "a\u241Bc\u241Bnb"},
        {"markup", "<b>&lt;x&gt;</b>.txt", "<b>&lt;x&gt;</b>.txt"},
        {"UTF-8", "M\xc3\xbcller.txt", "M\u00fcller.txt"},
        {"code set", "\xe9t\xe9.txt", "\u00e9t\u00e9.txt"},
    };
    for (const NameCase &c : cases) {
        DoMethod(list, MUIM_List_Clear);
        insert(c.label, 0);
        EXPECT_EQ(muiListShownText(list, 0), c.text) << c.name;
        EXPECT_FALSE(muiListShownBold(list, 0)) << c.name;
        DoMethod(files, MUIM_listED_ChangeSel, LISTED_PLAIN);
        EXPECT_EQ(muiListShownText(list, 0), c.text) << c.name << ": un-marking a plain entry";
        // Marked twice but un-marked once below: the mark is a state and must not pile up.
        DoMethod(files, MUIM_listED_ChangeSel, LISTED_BOLD);
        DoMethod(files, MUIM_listED_ChangeSel, LISTED_BOLD);
        EXPECT_EQ(muiListShownText(list, 0), c.text) << c.name << ": marked twice";
        EXPECT_TRUE(muiListShownBold(list, 0)) << c.name;
        DoMethod(files, MUIM_listED_ChangeSel, LISTED_PLAIN);
        EXPECT_EQ(muiListShownText(list, 0), c.text) << c.name << ": saved";
        EXPECT_FALSE(muiListShownBold(list, 0)) << c.name;
    }
    // Position 1 equals the count, so this appends and selects the new entry, which the mark then
    // goes to.
    insert("modified.txt", 1);
    DoMethod(files, MUIM_listED_ChangeSel, LISTED_BOLD);
    EXPECT_FALSE(muiListShownBold(list, 0)) << "only the current entry is marked";
    EXPECT_TRUE(muiListShownBold(list, 1));
    // The same position now exists, so the title is rewritten while the entry is marked.
    insert("autosaved.txt", 1);
    EXPECT_EQ(muiListShownText(list, 1), "autosaved.txt");
    EXPECT_TRUE(muiListShownBold(list, 1)) << "a new title keeps the page's mark";
    DoMethod(files, MUIM_listED_ChangeSel, LISTED_PLAIN);
    EXPECT_FALSE(muiListShownBold(list, 1));
    DoMethod(list, MUIM_List_Clear);
    DoMethod(files, MUIM_listED_ChangeSel, LISTED_BOLD); // no entry: nothing to mark
}

struct LongCase {
    const char *name;
    std::string label;
    std::string shown; // as UTF-8
};

// A label is cut for display only, at 258 characters; a UTF-8 name counts in characters, so a
// cut never lands inside one.
TEST_F(ListEDTest, LongNamesAreCutBetweenCharactersForDisplayOnly)
{
    const std::string e = "\xc3\xa9";            // é in UTF-8
    const std::string clef = "\xf0\x9d\x84\x9e"; // a four-byte character
    // The odd start puts one byte before the two-byte characters: 1 + 257 characters are 515
    // bytes, and a cut after 258 bytes would split a character. The four-byte character takes two
    // UTF-16 units in Qt but counts as one. The code set label has 300 single bytes and is shown
    // as 258 characters of two bytes each.
    const std::vector<LongCase> cases = {
        {"ASCII", repeat("x", 300), repeat("x", 258)},
        {"exactly the most", repeat("x", 258), repeat("x", 258)},
        {"two-byte characters", repeat(e, 300), repeat(e, 258)},
        {"odd start", "a" + repeat(e, 300), "a" + repeat(e, 257)},
        {"four-byte characters", repeat(clef, 259), repeat(clef, 258)},
        {"code set", repeat("\xe9", 300), repeat(e, 258)},
    };
    for (const LongCase &c : cases) {
        DoMethod(list, MUIM_List_Clear);
        insert(c.label, 0);
        EXPECT_EQ(muiListShownText(list, 0), c.shown) << c.name;
        // The mark must not use up any of the 258 characters.
        DoMethod(files, MUIM_listED_ChangeSel, LISTED_BOLD);
        EXPECT_EQ(muiListShownText(list, 0), c.shown) << c.name << ": marked";
    }
}

struct MenuCase {
    LONG entries;
    bool allOffered;
};

TEST_F(ListEDTest, TheContextMenuOffersClosingAndSavingAllOnlyWithTwoPages)
{
    const LONG always[] = {MSG_NEW, MSG_SAVE_AS};
    const LONG withTwo[] = {MSG_SAVE_ALL, MSG_CLOSE_OTHERS, MSG_CLOSE_ALL, MSG_CLOSE_SELECTED};
    // The last case goes back from three pages to one, so items enabled earlier must be disabled
    // again.
    for (const MenuCase c : {MenuCase{1, false}, MenuCase{2, true}, MenuCase{3, true}, MenuCase{1, false}}) {
        DoMethod(list, MUIM_List_Clear);
        for (LONG i = 0; i < c.entries; ++i)
            insert("page", i);
        auto *strip = reinterpret_cast<Object *>(DoMethod(files, MUIM_ContextMenuBuild, 0, 0));
        ASSERT_NE(strip, nullptr);
        for (LONG n : always)
            EXPECT_TRUE(xget(menuItem(strip, n), MUIA_Menuitem_Enabled)) << n;
        for (LONG n : withTwo)
            EXPECT_EQ(xget(menuItem(strip, n), MUIA_Menuitem_Enabled) != 0, c.allOffered)
                << n << " with " << c.entries;
    }
    auto *strip = reinterpret_cast<Object *>(DoMethod(files, MUIM_ContextMenuBuild, 0, 0));
    // MSG_REGISTERS marks the menu itself, not an item, so its title is read with the menu's
    // attribute.
    EXPECT_STREQ(reinterpret_cast<const char *>(xget(menuItem(strip, MSG_REGISTERS), MUIA_Menu_Title)),
                 "Registers");
    EXPECT_STREQ(
        reinterpret_cast<const char *>(xget(menuItem(strip, MSG_CLOSE_SELECTED), MUIA_Menuitem_Title)),
        "Close Selected");
}

// A menu item's number and the attribute of files that must be notified as TRUE when it is chosen.
struct ChoiceCase {
    LONG item;
    IPTR request;
};

TEST_F(ListEDTest, EveryMenuChoiceIsARequestEvenTheSameOneTwice)
{
    fill({"a", "b"});
    auto *strip = reinterpret_cast<Object *>(DoMethod(files, MUIM_ContextMenuBuild, 0, 0));
    const ChoiceCase cases[] = {
        {MSG_NEW, MUIA_listED_New},
        {MSG_SAVE_AS, MUIA_listED_SaveAs},
        {MSG_SAVE_ALL, MUIA_listED_SaveAll},
        {MSG_CLOSE_OTHERS, MUIA_listED_CloseOthers},
        {MSG_CLOSE_ALL, MUIA_listED_CloseAll},
        {MSG_CLOSE_SELECTED, MUIA_listED_CloseSelected},
    };
    // Held by pointer, so that a recorder keeps its address while the vector grows.
    std::vector<std::unique_ptr<NotifyRecorder>> heard;
    for (const ChoiceCase &c : cases)
        heard.push_back(std::make_unique<NotifyRecorder>(files, c.request));
    for (const ChoiceCase &c : cases) {
        // Chosen twice in a row: a request told only when its value changes would be heard as one
        // TRUE instead of two.
        DoMethod(files, MUIM_ContextMenuChoice, menuItem(strip, c.item));
        DoMethod(files, MUIM_ContextMenuChoice, menuItem(strip, c.item));
    }
    // All six recorders listened to all twelve choices, so exactly two values also mean that the
    // ten choices of other items did not reach this one.
    for (std::size_t i = 0; i < heard.size(); ++i)
        EXPECT_EQ(heard[i]->values, values({TRUE, TRUE})) << cases[i].item << ": its own request only";
}

TEST_F(ListEDTest, ARightClickOnAnEntryOpensTheListsMenu)
{
    fill({"a", "b"});
    NotifyRecorder heard(files, MUIA_listED_CloseAll);
    // Stands in for the popup, which would wait for a user, and returns the Close All item as the
    // one chosen.
    muiSetContextMenuPopup([](Object *strip, Object *, LONG, LONG) -> Object * {
        return reinterpret_cast<Object *>(DoMethod(strip, MUIM_FindUData, MSG_CLOSE_ALL));
    });
    auto *view = dynamic_cast<QAbstractItemView *>(muiAreaContent(list));
    ASSERT_NE(view, nullptr);
    const QPoint at = view->visualRect(view->model()->index(0, 0)).center();
    // The event carries the same point twice, in viewport and in screen coordinates, and goes to
    // the viewport, where Qt delivers mouse events of a scroll area.
    QContextMenuEvent e(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(view->viewport(), &e);
    // Removed before the check, so that the answer does not stay in place for later tests.
    muiSetContextMenuPopup(nullptr);
    EXPECT_EQ(heard.values, values({TRUE}));
}

TEST_F(ListEDTest, ClickingAnEntryChoosesItsPage)
{
    fill({"a", "b", "c"});
    // The fill left entry 2 selected and its notifications came before this recorder, so the
    // single 1 below comes from the click.
    NotifyRecorder heard(files, MUIA_listED_Active);
    auto *view = dynamic_cast<QAbstractItemView *>(muiAreaContent(list));
    ASSERT_NE(view, nullptr);
    muitest::clickAt(top(), view->viewport(), view->visualRect(view->model()->index(1, 0)).center());
    EXPECT_EQ(heard.values, values({1}));
    EXPECT_EQ(active(), 1);
}

} // namespace

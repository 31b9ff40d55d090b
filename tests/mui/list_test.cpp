// The List and Listview classes on a real (offscreen) window: where entries go, which entry is
// active after a change and who hears of it, what a line shows, and the user's choice.
#include "mui/configwindow.h"
#include "mui/list.h"
#include "mui/mui_test_support.h"
#include "mui/muimaster.h"
#include "support/testwindow.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QScrollBar>

#include <string>
#include <vector>

using muitest::NotifyRecorder;

namespace
{

// Collects the lines as displayed, not the raw entries, so display hooks and text codes have
// already had their effect.
std::vector<std::string> shown(Object *list)
{
    std::vector<std::string> out;
    for (LONG i = 0; i < static_cast<LONG>(xget(list, MUIA_List_Entries)); ++i)
        out.push_back(muiListShownText(list, i));
    return out;
}

// The attribute comes back as an unsigned IPTR; going through SIPTR restores the sign, so
// MUIV_List_Active_Off compares equal as a negative LONG.
LONG active(Object *list)
{
    return static_cast<LONG>(static_cast<SIPTR>(xget(list, MUIA_List_Active)));
}

// Builds expected notification values. Widening through the signed SIPTR extends the sign over the
// whole IPTR, which keeps negative values such as MUIV_List_Active_Off comparable with what the
// recorder holds.
std::vector<IPTR> values(std::initializer_list<LONG> v)
{
    std::vector<IPTR> out;
    for (LONG x : v)
        out.push_back(static_cast<IPTR>(static_cast<SIPTR>(x)));
    return out;
}

QAbstractItemView *viewOf(Object *list)
{
    return dynamic_cast<QAbstractItemView *>(muiAreaContent(list));
}

// A left click on a line, delivered as the window system would.
void clickLine(QWidget *top, Object *list, int row)
{
    // visualRect answers in viewport coordinates, so the click goes to the viewport and not to the
    // view around it.
    QAbstractItemView *view = viewOf(list);
    muitest::clickAt(top, view->viewport(), view->visualRect(view->model()->index(row, 0)).center());
}

// Puts a list in a listview in an open window, since the tests read the Qt view as well as the
// object's attributes. Tests that dispose the window themselves also clear win, so that no pointer
// to the dead object stays behind.
class ListTest : public muitest::WindowFixture
{
  protected:
    // A list of plain strings (entries are their own text) in a listview in a window.
    Object *openList(std::initializer_list<const char *> texts, TagItem *more = nullptr)
    {
        // TAG_MORE continues with the caller's tags and so ends this list without a TAG_DONE.
        Object *list = NewObject(ListClass(), nullptr, TAG_MORE, more);
        for (const char *t : texts)
            DoMethod(list, MUIM_List_InsertSingle, t, MUIV_List_Insert_Bottom);
        listview = NewObject(ListviewClass(), nullptr, MUIA_Listview_List, list);
        openWindow(listview, "list", 300, 200);
        return list;
    }
    Object *listview = nullptr;
};

// pos is an index or one of the MUIV_List_Insert values. An empty notified list means that nobody
// may hear of a change.
struct InsertCase {
    const char *name;
    LONG activeBefore;
    LONG pos;
    std::vector<std::string> after;
    LONG activeAfter;
    std::vector<IPTR> notified;
};

TEST_F(ListTest, InsertPutsEntriesWhereAskedAndTheActiveEntryMovesWithThem)
{
    // The active entry is followed, not its index: with c active at 2, two entries put in at 1
    // move it to 4, and that is notified. Insertions behind it leave the index alone and stay
    // silent. With none active, the active position means the top.
    const std::vector<InsertCase> cases = {
        {"top", 1, MUIV_List_Insert_Top, {"x", "y", "a", "b", "c"}, 3, values({3})},
        {"bottom", 1, MUIV_List_Insert_Bottom, {"a", "b", "c", "x", "y"}, 1, {}},
        {"an index", 2, 1, {"a", "x", "y", "b", "c"}, 4, values({4})},
        {"past the end appends", 0, 17, {"a", "b", "c", "x", "y"}, 0, {}},
        {"before the active one", 1, MUIV_List_Insert_Active, {"a", "x", "y", "b", "c"}, 3, values({3})},
        {"active position with none active",
         MUIV_List_Active_Off,
         MUIV_List_Insert_Active,
         {"x", "y", "a", "b", "c"},
         MUIV_List_Active_Off,
         {}},
    };
    for (const InsertCase &c : cases) {
        Object *list = openList({"a", "b", "c"});
        // Set before the recorder is attached, so that only the insertion's own notifications are
        // compared.
        SetAttrs(list, MUIA_List_Active, c.activeBefore);
        NotifyRecorder heard(list, MUIA_List_Active);
        const char *two[] = {"x", "y"};
        DoMethod(list, MUIM_List_Insert, two, 2, c.pos);
        EXPECT_EQ(shown(list), c.after) << c.name;
        EXPECT_EQ(active(list), c.activeAfter) << c.name;
        EXPECT_EQ(heard.values, c.notified) << c.name;
        DisposeObject(win);
        win = nullptr;
    }
}

TEST_F(ListTest, AListEndedByNullAndEntriesTheConstructorRefuses)
{
    // Shared by the construct and destruct hooks through h_Data, to show that each entry made is
    // freed once.
    struct Counts {
        int made = 0, freed = 0;
    } counts;
    // The constructor copies; an entry starting with '-' is refused.
    Hook con{[](Hook *h, APTR, APTR e) -> IPTR {
                 // Returning 0 refuses the entry; it is not counted as made, and the destruct hook
                 // must not see it.
                 const char *text = static_cast<const char *>(e);
                 if (text[0] == '-')
                     return 0;
                 ++static_cast<Counts *>(h->h_Data)->made;
                 // The copy belongs to the list from here on, until the destruct hook deletes it.
                 return toIPTR(new std::string(text));
             },
             nullptr, &counts};
    Hook des{[](Hook *h, APTR, APTR e) -> IPTR {
                 ++static_cast<Counts *>(h->h_Data)->freed;
                 delete static_cast<std::string *>(e);
                 return 0;
             },
             nullptr, &counts};
    Hook disp{[](Hook *, APTR array, APTR e) -> IPTR {
                  // Hands out the string's own buffer, with no copy, so the pointer is good for as
                  // long as the entry lives and is unchanged.
                  static_cast<char **>(array)[0] = static_cast<std::string *>(e)->data();
                  return 0;
              },
              nullptr, nullptr};
    Object *list = openList(
        {}, tags(MUIA_List_ConstructHook, &con, MUIA_List_DestructHook, &des, MUIA_List_DisplayHook, &disp));
    // A count of -1 makes the insertion run to the null pointer. The refused "-no" in the middle
    // must not end it: "two" still goes in, at index 1.
    const char *some[] = {"one", "-no", "two", nullptr};
    DoMethod(list, MUIM_List_Insert, some, -1, MUIV_List_Insert_Bottom);
    EXPECT_EQ(shown(list), (std::vector<std::string>{"one", "two"}));
    APTR e = nullptr;
    DoMethod(list, MUIM_List_GetEntry, 1, &e);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(*static_cast<std::string *>(e), "two");
    // e still holds the entry from the call before, so the null seen afterwards must have been
    // written by this one.
    DoMethod(list, MUIM_List_GetEntry, 2, &e);
    EXPECT_EQ(e, nullptr) << "past the end";
    // The running total of frees: 1 for "one" here, 3 once the clear has dropped "two" and
    // "three", and 4 when the window goes with "four" in it.
    DoMethod(list, MUIM_List_Remove, 0);
    EXPECT_EQ(counts.freed, 1);
    DoMethod(list, MUIM_List_InsertSingle, "three", MUIV_List_Insert_Bottom);
    DoMethod(list, MUIM_List_Clear);
    EXPECT_EQ(xget(list, MUIA_List_Entries), 0u);
    EXPECT_EQ(counts.freed, 3);
    DoMethod(list, MUIM_List_InsertSingle, "four", MUIV_List_Insert_Bottom);
    // Disposed inside the test body, while the hooks and counters on the stack still exist,
    // because the destruct hook runs now and the totals are checked next.
    DisposeObject(win);
    win = nullptr;
    EXPECT_EQ(counts.made, 4);
    EXPECT_EQ(counts.freed, 4) << "disposing the list lets go of what it holds";
}

struct RemoveCase {
    const char *name;
    LONG activeBefore;
    LONG pos;
    std::vector<std::string> after;
    LONG activeAfter;
    std::vector<IPTR> notified;
};

TEST_F(ListTest, RemovingTheActiveEntryMakesANeighbourActiveAndSaysSo)
{
    // A notification is due when another entry becomes active even if the number stays the same:
    // removing b at 1 makes c active at 1 and is heard as 1. It is also due when the same entry
    // moves, as c does from 2 to 1. Position 3 in a list of three removes nothing.
    const std::vector<RemoveCase> cases = {
        {"the next one takes its index", 1, 1, {"a", "c"}, 1, values({1})},
        {"the last one: the one before", 2, 2, {"a", "b"}, 1, values({1})},
        {"by the active position", 0, MUIV_List_Remove_Active, {"b", "c"}, 0, values({0})},
        {"one before the active one", 2, 0, {"b", "c"}, 1, values({1})},
        {"one after the active one", 0, MUIV_List_Remove_Last, {"a", "b"}, 0, {}},
        {"past the end", 1, 3, {"a", "b", "c"}, 1, {}},
        {"active position with none active",
         MUIV_List_Active_Off,
         MUIV_List_Remove_Active,
         {"a", "b", "c"},
         MUIV_List_Active_Off,
         {}},
    };
    for (const RemoveCase &c : cases) {
        Object *list = openList({"a", "b", "c"});
        SetAttrs(list, MUIA_List_Active, c.activeBefore);
        NotifyRecorder heard(list, MUIA_List_Active);
        DoMethod(list, MUIM_List_Remove, c.pos);
        EXPECT_EQ(shown(list), c.after) << c.name;
        EXPECT_EQ(active(list), c.activeAfter) << c.name;
        EXPECT_EQ(heard.values, c.notified) << c.name;
        // The view keeps a selection of its own, which must agree with the attribute. No selected
        // row counts as -1, which matches MUIV_List_Active_Off.
        const QModelIndexList sel = viewOf(list)->selectionModel()->selectedRows();
        EXPECT_EQ(sel.isEmpty() ? -1 : sel.front().row(), c.activeAfter) << c.name << ": the view shows it";
        DisposeObject(win);
        win = nullptr;
    }
    // With no neighbour left to take over, the active entry becomes off, and that too must be
    // heard.
    Object *list = openList({"only"});
    SetAttrs(list, MUIA_List_Active, 0);
    NotifyRecorder heard(list, MUIA_List_Active);
    DoMethod(list, MUIM_List_Remove, 0);
    EXPECT_EQ(heard.values, values({MUIV_List_Active_Off})) << "the last entry gone";
}

TEST_F(ListTest, ActiveOutsideTheEntriesIsOff)
{
    Object *list = openList({"a", "b"});
    NotifyRecorder heard(list, MUIA_List_Active);
    // Index 5 in a list of two is turned into off, not clamped to the last entry. Setting 1 twice
    // is heard twice, as the attribute notifies on each set and not only on a change.
    SetAttrs(list, MUIA_List_Active, 5);
    SetAttrs(list, MUIA_List_Active, 1);
    SetAttrs(list, MUIA_List_Active, 1);
    EXPECT_EQ(heard.values, values({MUIV_List_Active_Off, 1, 1})) << "notified as it stands, every set";
    // MUIA_NoNotify comes before the attribute it silences, in the same call. The value changes,
    // yet the recorder stays at three.
    SetAttrs(list, MUIA_NoNotify, TRUE, MUIA_List_Active, 0);
    EXPECT_EQ(active(list), 0);
    EXPECT_EQ(heard.values.size(), 3u);
}

// display is the raw string with its escape codes, text the expected line in UTF-8, and bold the
// state expected for the line as a whole.
struct ShownCase {
    const char *name;
    const char *display;
    std::string text;
    bool bold;
};

TEST_F(ListTest, DisplayTextsTakeTheCodesAndShowEverythingElseAsItIs)
{
    // Codes that are understood vanish from the text; an unknown one stays, its escape drawn as
    // the symbol U+241B. After escape-minus the rest is literal, so the following escape-n is
    // shown and does not end the bold. Bold that starts after the first character does not make
    // the line bold. Bytes that are not valid UTF-8, such as a lone E9, are read as single
    // characters of the code set.
    const std::vector<ShownCase> cases = {
        {"bold", "\033bname", "name", true},
        {"bold from a later point", "a\033bb", "ab", false},
        {"markup characters", "<b>a&amp;b</b>", "<b>a&amp;b</b>", false},
        {"centred", "\033cmiddle", "middle", false},
        {"unknown code stays", "\033xy", "\u241Bxy", false},
        {"literal after escape-minus", "\033b\033-\033nplain?", "\u241Bnplain?", true},
        {"control characters show", "tab\there", "tab\u2409here", false},
        {"UTF-8", "M\xc3\xbcller.txt", "M\u00fcller.txt", false},
        {"code set", "\xe9t\xe9.txt", "\u00e9t\u00e9.txt", false},
    };
    // One list holds all the cases, so a case's index is also its line number.
    Object *list = openList({});
    for (const ShownCase &c : cases)
        DoMethod(list, MUIM_List_InsertSingle, c.display, MUIV_List_Insert_Bottom);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(muiListShownText(list, static_cast<LONG>(i)), cases[i].text) << cases[i].name;
        EXPECT_EQ(muiListShownBold(list, static_cast<LONG>(i)), cases[i].bold) << cases[i].name;
    }
}

TEST_F(ListTest, RedrawShowsWhatTheDisplayHookSaysNow)
{
    // The hook ignores the entry and returns whatever the label says at the time of the call, so a
    // line's text shows when the hook was last asked.
    std::string label = "before";
    Hook disp{[](Hook *h, APTR array, APTR) -> IPTR {
                  static_cast<char **>(array)[0] = static_cast<std::string *>(h->h_Data)->data();
                  return 0;
              },
              nullptr, &label};
    Object *list = openList({"x", "y"}, tags(MUIA_List_DisplayHook, &disp));
    label = "after";
    DoMethod(list, MUIM_List_Redraw, 1);
    EXPECT_EQ(shown(list), (std::vector<std::string>{"before", "after"}));
    label = "all";
    DoMethod(list, MUIM_List_Redraw, MUIV_List_Redraw_All);
    EXPECT_EQ(shown(list), (std::vector<std::string>{"all", "all"}));
    // A line measured once is measured again when it shows another text.
    label = "a much longer line than any before it, to be measured anew";
    DoMethod(list, MUIM_List_Redraw, 0);
    // Lets pending events run before the line is measured.
    QCoreApplication::processEvents();
    QAbstractItemView *view = viewOf(list);
    EXPECT_GE(view->visualRect(view->model()->index(0, 0)).width(),
              view->fontMetrics().horizontalAdvance(QString::fromStdString(label)));
}

// A list that refuses to make the third entry active.
IPTR refusingDispatcher(IClass *cl, Object *obj, Msg msg)
{
    // Only OM_SET is looked into. Turning the tag into TAG_IGNORE drops that one attribute from
    // the caller's tag list in place, while the other tags of the same call still reach the
    // superclass.
    if (msg->MethodID == OM_SET) {
        TagItem *walk = reinterpret_cast<opSet *>(msg)->ops_AttrList;
        while (TagItem *t = NextTagItem(&walk))
            if (t->ti_Tag == MUIA_List_Active && t->ti_Data == 2)
                t->ti_Tag = TAG_IGNORE;
    }
    return DoSuperMethodA(cl, obj, msg);
}

TEST_F(ListTest, AClickChoosesThroughTheObjectsOwnSet)
{
    // The subclass has no instance data, hence size 0. Its dispatcher must be set before the first
    // object is made, since creation already goes through it.
    IClass *refusing = MakeClass(nullptr, nullptr, ListClass(), 0, 0);
    refusing->cl_Dispatcher = refusingDispatcher;
    Object *list = NewObject(refusing, nullptr, TAG_DONE, 0);
    for (const char *t : {"a", "b", "c"})
        DoMethod(list, MUIM_List_InsertSingle, t, MUIV_List_Insert_Bottom);
    openWindow(NewObject(ListviewClass(), nullptr, MUIA_Listview_List, list), "list", 300, 200);
    NotifyRecorder heard(list, MUIA_List_Active);
    clickLine(top(), list, 1);
    EXPECT_EQ(heard.values, values({1}));
    // The click has to arrive as an OM_SET on the object, where the subclass can stop it. If the
    // view changed the list directly, 2 would be heard and become active.
    clickLine(top(), list, 2);
    EXPECT_EQ(heard.values, values({1})) << "the subclass kept the choice out";
    EXPECT_EQ(active(list), 1);
    EXPECT_EQ(viewOf(list)->selectionModel()->selectedRows().front().row(), 1)
        << "and the view shows the kept one";
    // The object goes before its class, because a class cannot be freed while objects of it exist.
    DisposeObject(win);
    win = nullptr;
    FreeClass(refusing);
}

TEST_F(ListTest, LinesAreWholeAtTheDefaultFontAndAtSixteenPoints)
{
    // The font table is shared by the whole program, so it is kept here and put back at the end.
    // The checks in between are EXPECTs, which do not leave the test early, so a failed one does
    // not skip the restore.
    const MuiFontTable before = muiFontTable();
    const char *longLine = "\033ba rather long file name that does not fit into the list's width at all.txt";
    Object *list = openList({"short", longLine}, tags(MUIA_Font, MUIV_Font_Tiny));
    // 0 stands for an empty font spec, the default, which is why the point size is compared only
    // for 16.
    for (int points : {0, 16}) {
        // Each round starts from the saved table, so nothing carries over from the round before.
        MuiFontTable t = before;
        t[MuiFontSlot::Small] =
            points ? MuiFontSpec{QApplication::font().family().toStdString(), points} : MuiFontSpec{};
        muiUseFontTable(t);
        QCoreApplication::processEvents();
        QAbstractItemView *view = viewOf(list);
        QFont bold = view->font();
        if (points) {
            EXPECT_EQ(bold.pointSize(), points);
        }
        // The long line begins with the bold code, so it must be measured in bold; the plain font
        // could give too small a width.
        bold.setBold(true);
        const QFontMetrics fm(bold);
        const QRect line = view->visualRect(view->model()->index(1, 0));
        EXPECT_GE(line.height(), fm.height()) << points;
        const int wanted = fm.horizontalAdvance(QString::fromStdString(muiListShownText(list, 1)));
        EXPECT_GE(line.width(), wanted) << points << ": the line is as wide as its bold text";
        // The viewport's width plus the furthest scroll position is the rightmost point a user can
        // reach: a viewport of 280 that scrolls by up to 200 shows content as far as 480.
        EXPECT_GE(view->viewport()->width() + view->horizontalScrollBar()->maximum(), wanted)
            << points << ": what does not fit can be scrolled to";
    }
    muiUseFontTable(before);
}

TEST_F(ListTest, ListviewHoldsItsList)
{
    Object *list = openList({"a"});
    EXPECT_EQ(reinterpret_cast<Object *>(xget(listview, MUIA_Listview_List)), list);
    // Creation itself must fail without MUIA_Listview_List, giving a null pointer instead of an
    // empty listview.
    EXPECT_EQ(NewObject(ListviewClass(), nullptr, TAG_DONE, 0), nullptr) << "no list, no listview";
}

} // namespace

// The tool bar's bar in edit and normal mode: its ID list kept in step with the buttons, drops,
// removals, the placeholder, separator numbers, its menu and its pointer shapes.
#include "../mui/mui_test_support.h"
#include "bars/subTheBar.h"
#include "bars/subTheButtonDropable.h"
#include "bars/subTheButtonNOTDropable.h"
#include "bars/subTheButtonRecents.h"
#include "bars/toolbarIDs.h"
#include "barsfixture.h"
#include "core/recents.h"
#include "devices/keymap.h"
#include "exec/exec.h"
#include "graphics/rastport.h"
#include "intuition/intuition.h"
#include "mcc/mcc.h"
#include "mcc/thebar.h"
#include "mui/area.h"
#include "mui/calls.h"
#include "mui/menu.h"
#include "system/system.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPixmap>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{

using barstest::lvalue;
using IDs = std::vector<LONG>;

// Checks that the tool bar's inner bar keeps two things in step: its list of IDs and the buttons
// that stand on it. Most tests build a bar with makeBar, show it above a palette with openWith,
// change it by a drop, a method or a menu choice, and read the result with settled, which also
// compares list and buttons. The list is published later, from the input loop, so results are read
// after settling. The last parts test the buttons themselves, their drop marks and the
// recent-files menu.
const IDs defaultIDs{4, 5, 9, 510, 21, 22, 23, 511, 28, 512, 25, 26, 513, 34, 41};

// Names the spot in the target's width where dropOn lets go; the side decides whether the dropped
// button goes before or after the target.
enum class Where { Left, Middle, Right };

// The menu's entries: titles, with "-" for a separator bar and "(off)" after a disabled one.
std::vector<std::string> menuOf(Object *strip)
{
    std::vector<std::string> out;
    // Each family list is an array of object pointers ended by a null, and the pointer to the
    // array itself may be null, which both loops allow for.
    auto **menus = reinterpret_cast<Object **>(xget(strip, MUIA_Family_List));
    for (Object **m = menus; m && *m; ++m) {
        out.push_back(reinterpret_cast<const char *>(xget(*m, MUIA_Menu_Title)));
        auto **items = reinterpret_cast<Object **>(xget(*m, MUIA_Family_List));
        for (Object **i = items; i && *i; ++i) {
            const IPTR title = xget(*i, MUIA_Menuitem_Title);
            // A separator bar has the marker NM_BARLABEL where other entries have a string
            // pointer. It must be compared before the value is read as text, since it points to no
            // string.
            std::string s = title == NM_BARLABEL ? "-" : reinterpret_cast<const char *>(title);
            if (title != NM_BARLABEL && !xget(*i, MUIA_Menuitem_Enabled))
                s += " (off)";
            out.push_back(s);
        }
    }
    return out;
}

// Finds an entry by the catalogue ID kept as its user data, whatever its place in the menu.
Object *itemOf(Object *strip, LONG userData)
{
    return reinterpret_cast<Object *>(DoMethod(strip, MUIM_FindUData, userData));
}

// Holds one bar and one palette at a time, plus a count of how often the bar has published its
// list. Tests that loop over cases dispose of the application and make a new one, and openWith
// then replaces both pointers.
class TheBarTest : public barstest::BarsFixture
{
  protected:
    void SetUp() override
    {
        BarsFixture::SetUp();
        // The two classes installed as their libraries, as the program finds them.
        mccRegisterClasses();
        AddLibraryEntry(MUIC_TheBar, 26, 5);
        AddLibraryEntry(MUIC_TheButton, 26, 5);
        // The four classes are made after the libraries are entered. They are globals that the
        // tests and makeBar read, so TearDown sets them back to null.
        subTheButtonDropableClass = initsubTheButtonDropableClass();
        subTheButtonRecentsClass = initsubTheButtonRecentsClass();
        subTheButtonNOTDropableClass = initsubTheButtonNOTDropableClass();
        subTheBarClass = initsubTheBarClass();
        ASSERT_TRUE(subTheButtonDropableClass && subTheButtonRecentsClass && subTheButtonNOTDropableClass &&
                    subTheBarClass);
    }
    void TearDown() override
    {
        // The objects have to go first: a custom class cannot be deleted while objects of it
        // exist. The classes are then deleted in the reverse of the order they were made in.
        BarsFixture::TearDown();
        for (MUI_CustomClass **c : {&subTheBarClass, &subTheButtonNOTDropableClass, &subTheButtonRecentsClass,
                                    &subTheButtonDropableClass}) {
            // A failure here means that a test has left an object of the class behind.
            EXPECT_TRUE(MUI_DeleteCustomClass(*c));
            *c = nullptr;
        }
    }

    // A bar made from a list as the tool bar makes it: drop-able buttons in edit mode, else the
    // plain ones and the recent-files button.
    Object *makeBar(const IDs &ids, bool edit)
    {
        ToolbarIDList list;
        clearToolbarIDs(&list);
        std::copy(ids.begin(), ids.end(), list.id);
        auto &recs = records.emplace_back();
        const int n = buildToolbarRecords(list, catalogToolbarTexts, recs.data());
        for (int i = 0; i < n; ++i) {
            // In edit mode the recent-files button is an ordinary drop-able one. Otherwise {4, 7}
            // gives 4 the plain class and 7 the recent-files class.
            MUI_CustomClass *c = edit ? subTheButtonDropableClass
                                 : static_cast<LONG>(recs[i].id) == TB_OPEN_RECENTS
                                     ? subTheButtonRecentsClass
                                     : subTheButtonNOTDropableClass;
            recs[i].buttonClass = toIPTR(c->mcc_Class);
        }
        return NewObject(subTheBarClass->mcc_Class, nullptr, MUIA_Group_Horiz, TRUE, MUIA_TheBar_Buttons,
                         recs.data(), MUIA_subTheBar_EditMode, edit, TAG_DONE, 0);
    }
    // The settings window's palette: every catalogue button, the separator (ID 0) first.
    Object *makePalette()
    {
        auto &recs = records.emplace_back();
        // The record index equals the button ID, so paletteButton(0) is the separator and the
        // others can be asked for by their own IDs.
        for (LONG id = 0; id < TOOLBAR_BUTTONS; ++id) {
            const ToolbarTexts t = catalogToolbarTexts(id);
            recs[id] = {static_cast<IPTR>(id),
                        static_cast<IPTR>(id),
                        toIPTR(t.text),
                        toIPTR(t.help),
                        0,
                        0,
                        toIPTR(subTheButtonNOTDropableClass->mcc_Class),
                        0};
        }
        // The record after the last button ends the array; it is marked by its image and not by
        // its ID.
        recs[TOOLBAR_BUTTONS] = {};
        recs[TOOLBAR_BUTTONS].image = TOOLBAR_END;
        // The palette keeps the context-menu setting in its user data.
        return NewObject(TheBarClass(), nullptr, MUIA_TheBar_Buttons, recs.data(), MUIA_UserData, TRUE,
                         TAG_DONE, 0);
    }
    // The bar under test above a palette, in an open window; publications of the list counted.
    void openWith(Object *b)
    {
        bar = b;
        palette = makePalette();
        ASSERT_TRUE(bar && palette);
        open(NewObject(GroupClass(), nullptr, MUIA_Group_Child, bar, MUIA_Group_Child, palette, TAG_DONE, 0),
             1400, 160);
        // Connected after the window is open, so nothing published while the bar was being built
        // is counted.
        muiNotify(bar, MUIA_subTheBar_IDs, MUIV_EveryTime, MUIV_Notify_Self, MUIM_CallHook, &published.hook,
                  MUIV_TriggerValue);
    }
    Object *paletteButton(LONG id) { return button(palette, id); }
    // Gives null when no button with this ID is on the bar, which a test uses to show that a
    // button was refused.
    static Object *button(Object *b, LONG id)
    {
        return reinterpret_cast<Object *>(DoMethod(b, MUIM_TheBar_GetObject, id));
    }

    // The bar's list, and the IDs of its buttons in the order they stand.
    IDs listOf(Object *b) const
    {
        const auto *l = reinterpret_cast<const ToolbarIDList *>(xget(b, MUIA_subTheBar_IDs));
        // Copied out, so a later change of the bar cannot alter a result that a test still holds.
        return IDs(l->id, l->id + toolbarEntryCount(*l));
    }
    static IDs shownOf(Object *b)
    {
        IDs shown;
        // Goes by the members of the group in their order, independently of the list, so that
        // settled compares two separate sources.
        for (Object *m : muiMembers(b))
            shown.push_back(lvalue(m, MUIA_TheButton_ID));
        return shown;
    }
    // The list as published, after the pushed publications have run; it matches the bar.
    IDs settled()
    {
        // Must come before the list is read: a change is published by a pushed method that runs
        // only when the input loop does.
        settle();
        const IDs l = listOf(bar);
        EXPECT_EQ(shownOf(bar), l) << "the bar and its list disagree";
        return l;
    }

    // A drag of `dragged` over `target` ending in a drop at a place of it, as the window system
    // delivers one.
    void dropOn(Object *target, Object *dragged, Where where)
    {
        QWidget *w = muiWidget(target);
        // Pixels in the target's own coordinates. For a width of 24 they are 1, 11 and 22; the
        // middle, (width - 1) / 2, is the one pixel that dropSideAt calls DROP_MIDDLE.
        const int x = where == Where::Left     ? 1
                      : where == Where::Middle ? (w->width() - 1) / 2
                                               : w->width() - 2;
        const QPoint at(x, w->height() / 2);
        QMimeData mime;
        muitest::setObjectDrag(mime, dragged);
        QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &enter);
        // A failed assertion here leaves only this helper and the calling test goes on, so its
        // later checks may fail as well.
        ASSERT_TRUE(enter.isAccepted());
        QDragMoveEvent move(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &move);
        QDropEvent drop(QPointF(at), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        // The drop comes after enter and move, the order in which Qt delivers a drag. The button
        // learns the side from the reports before the drop.
        QCoreApplication::sendEvent(w, &drop);
    }

    std::vector<std::array<ToolbarButtonRecord, TOOLBAR_RECORDS>> records;
    Object *bar = nullptr;
    Object *palette = nullptr;
    int publications = 0;
    // The published value is ignored; only the number of calls counts. Tests set the count to 0
    // just before the change they want to measure.
    muitest::Action published{[this](IPTR) { ++publications; }};
};

TEST_F(TheBarTest, APaletteButtonDroppedOnABarButtonGoesBeforeOrAfterIt)
{
    struct Case {
        const char *what;
        IDs start;
        LONG dropped, target;
        Where where;
        IDs want;
    };
    // The new separator becomes 514, one past the highest on the bar, 513. A button dropped on the
    // placeholder 900 takes its slot whichever half it lands on, so {510, 900, 511} becomes {510,
    // 5, 511}.
    const Case cases[] = {
        {"the separator on Cut's right half",
         defaultIDs,
         0,
         TB_CUT,
         Where::Right,
         {4, 5, 9, 510, 21, 514, 22, 23, 511, 28, 512, 25, 26, 513, 34, 41}},
        {"Quit on New's left half",
         defaultIDs,
         TB_QUIT,
         TB_NEW,
         Where::Left,
         {20, 4, 5, 9, 510, 21, 22, 23, 511, 28, 512, 25, 26, 513, 34, 41}},
        {"Quit on New's middle pixel counts as after",
         defaultIDs,
         TB_QUIT,
         TB_NEW,
         Where::Middle,
         {4, 20, 5, 9, 510, 21, 22, 23, 511, 28, 512, 25, 26, 513, 34, 41}},
        {"Open on the placeholder of an empty bar", {900}, TB_OPEN, TBID_PLACEHOLDER, Where::Left, {5}},
        {"Open on the placeholder, separators around it",
         {510, 900, 511},
         TB_OPEN,
         TBID_PLACEHOLDER,
         Where::Right,
         {510, 5, 511}},
        {"the recent-files button on Save's right half",
         {4, 9},
         TB_OPEN_RECENTS,
         TB_SAVE,
         Where::Right,
         {4, 9, 7}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        openWith(makeBar(c.start, true));
        // The counter belongs to the fixture and runs on from case to case, so each case starts it
        // again.
        publications = 0;
        dropOn(button(bar, c.target), paletteButton(c.dropped), Where(c.where));
        EXPECT_EQ(settled(), c.want);
        EXPECT_EQ(publications, 1) << "the new list is published once";
        // A dropped separator arrives as 0 but gets a number of its own. Only the first case drops
        // one, and there the new number 514 stands at index 5 of the wanted list.
        const LONG added = c.dropped ? c.dropped : c.want[5];
        EXPECT_EQ(lvalue(bar, MUIA_subTheBar_AddedID), added);
        DisposeObject(app); // a fresh window for the next case
        app = MUI_NewObject(MUIC_Application, MUIA_Application_Title, "bars");
    }
}

TEST_F(TheBarTest, BarButtonsMoveWhereTheyAreDropped)
{
    openWith(makeBar(defaultIDs, true));
    // New leaves the front and lands just after 28, so the bar now starts with 5. No entry is
    // added and the length stays the same.
    dropOn(button(bar, TB_SELECT_ALL), button(bar, TB_NEW), Where::Right);
    EXPECT_EQ(settled(), (IDs{5, 9, 510, 21, 22, 23, 511, 28, 4, 512, 25, 26, 513, 34, 41}));
    // The left half would mean before itself; the list must come out unchanged, without losing or
    // doubling the button.
    dropOn(button(bar, TB_FIND), button(bar, TB_FIND), Where::Left);
    EXPECT_EQ(settled(), (IDs{5, 9, 510, 21, 22, 23, 511, 28, 4, 512, 25, 26, 513, 34, 41}))
        << "a button dropped on itself stays";

    // Save dragged to the bar's background goes to the end.
    DoMethod(bar, MUIM_DragDrop, button(bar, TB_SAVE), 0, 0);
    // With no button as target there is no side to choose, so 9 leaves its place after 5 and goes
    // last.
    EXPECT_EQ(settled(), (IDs{5, 510, 21, 22, 23, 511, 28, 4, 512, 25, 26, 513, 34, 41, 9}));
    // A palette button dropped there is appended; the palette's separator gets a new ID.
    DoMethod(bar, MUIM_DragDrop, paletteButton(TB_QUIT), 0, 0);
    // The other way in: the method is called with the palette's button, without any drag. It
    // appends too, and the separator gets 514 because 513 is the highest in use.
    DoMethod(bar, MUIM_subTheBar_ButBarDropped, paletteButton(0));
    EXPECT_EQ(settled(), (IDs{5, 510, 21, 22, 23, 511, 28, 4, 512, 25, 26, 513, 34, 41, 9, 20, 514}));
}

TEST_F(TheBarTest, TheLastButtonRemovedBringsThePlaceholderAndTheNextButtonTakesItsSlot)
{
    openWith(makeBar({510, 4, 511}, true));
    publications = 0;
    DoMethod(bar, MUIM_TheBar_Remove, TB_NEW);
    EXPECT_EQ(publications, 0) << "published from the input loop, not inside the removal";
    // New stood between the separators, but the placeholder goes to the end and not into the gap.
    // Separators alone do not count as buttons, so it appears although two entries are left.
    EXPECT_EQ(settled(), (IDs{510, 511, 900}));
    EXPECT_EQ(publications, 1);
    EXPECT_TRUE(xget(button(bar, TBID_PLACEHOLDER), MUIA_Disabled));
    Object *ph = button(bar, TBID_PLACEHOLDER);
    DoMethod(ph, MUIM_ContextMenuChoice,
             itemOf(reinterpret_cast<Object *>(DoMethod(ph, MUIM_ContextMenuBuild, 0, 0)), MSG_REMOVE));
    // The placeholder's own menu is used as a user would, and the attribute that tells the owner
    // what to remove must stay at 0.
    EXPECT_EQ(lvalue(bar, MUIA_subTheBar_RemovedID), 0) << "the placeholder cannot be removed";

    // Separators come and go without the placeholder; a button takes its slot on the bar too.
    DoMethod(bar, MUIM_subTheBar_ButBarDropped, paletteButton(0));
    // The new separator is 512, after 511. The placeholder's 900 is not taken for the highest
    // separator, and it keeps its slot because no real button has come.
    EXPECT_EQ(settled(), (IDs{510, 511, 900, 512}));
    DoMethod(bar, MUIM_subTheBar_ButBarDropped, paletteButton(TB_OPEN));
    // 5 stands where 900 stood, before 512, and not at the end where a button is normally added.
    EXPECT_EQ(settled(), (IDs{510, 511, 5, 512}));

    // Removing what is not on the bar changes nothing, placeholder included.
    DoMethod(bar, MUIM_TheBar_Remove, TB_SAVE);
    EXPECT_EQ(settled(), (IDs{510, 511, 5, 512}));
}

TEST_F(TheBarTest, RemoveAllSeparatorsAndRemoveAllButtons)
{
    struct Case {
        IDs start;
        IPTR method;
        IDs want;
    };
    // Removing all buttons takes the separators too, so {4, 510, 5} leaves only the placeholder.
    // Removing the separators leaves a placeholder that is already there alone.
    const Case cases[] = {
        {{4, 510, 511, 512, 5}, MUIM_subTheBar_RemoveAllSeparators, {4, 5}},
        {{510, 511, 900}, MUIM_subTheBar_RemoveAllSeparators, {900}},
        {{4, 510, 5}, MUIM_subTheBar_RemoveAllButtons, {900}},
        {defaultIDs, MUIM_subTheBar_RemoveAllButtons, {900}},
    };
    for (const Case &c : cases) {
        openWith(makeBar(c.start, true));
        EXPECT_EQ(DoMethod(bar, c.method), 1u);
        EXPECT_EQ(settled(), c.want);
        DisposeObject(app);
        app = MUI_NewObject(MUIC_Application, MUIA_Application_Title, "bars");
    }
}

TEST_F(TheBarTest, AFullListTakesNoMoreAndTheBarStaysInStep)
{
    IDs full;
    for (LONG id = 1; id <= TBID_LAST_BUTTON; ++id)
        full.push_back(id);
    // Fills up with separators from 500 until the list is at its limit.
    for (LONG sep = 500; full.size() < static_cast<std::size_t>(TOOLBAR_MAX_ENTRIES); ++sep)
        full.push_back(sep);
    // Quit is taken out and 700 put in, which keeps the list full at 98 entries. Quit is then free
    // to be offered and refused, and 700 becomes the highest separator.
    full.erase(std::find(full.begin(), full.end(), TB_QUIT));
    full.push_back(700);
    ASSERT_EQ(full.size(), 98u);
    openWith(makeBar(full, true));

    ToolbarButtonRecord r;
    toolbarRecordOf(601, nullptr, &r);
    r.buttonClass = toIPTR(subTheButtonDropableClass->mcc_Class);
    // Three ways in are tried on the full bar: a record added directly, a separator from the
    // palette and a drop on a button. Each must leave both the list and the buttons as they were.
    EXPECT_EQ(DoMethod(bar, MUIM_TheBar_AddButton, &r), static_cast<IPTR>(FALSE));
    DoMethod(bar, MUIM_subTheBar_ButBarDropped, paletteButton(0));
    dropOn(button(bar, TB_NEW), paletteButton(TB_QUIT), Where::Left);
    EXPECT_EQ(settled(), full);
    EXPECT_EQ(button(bar, TB_QUIT), nullptr);

    // The refused separator used up no number: with room again the next one is 701.
    DoMethod(bar, MUIM_TheBar_Remove, 700);
    DoMethod(bar, MUIM_subTheBar_ButBarDropped, paletteButton(0));
    // 701 is one past 700, the number just removed from the end. Had the refused separator used up
    // 701, this one would be 702.
    full.back() = 701;
    EXPECT_EQ(settled(), full);
}

TEST_F(TheBarTest, NewSeparatorsNeverTakeThePlaceholdersNumber)
{
    struct Case {
        IDs start;
        IDs wantAdded;
    };
    // Numbering starts at 500 and goes on from the highest separator, leaving gaps alone: 500 and
    // 507 give 508, not 501. After 899 the next would be 900, the placeholder, so the search turns
    // to the lowest number not in use: with 500 and 899 on the bar that is 501.
    const Case cases[] = {
        {{4}, {500, 501}},
        {{4, 500, 507}, {508, 509}},
        {{4, 899}, {500, 501}},      // past 899: the lowest free ones
        {{4, 500, 899}, {501, 502}}, // and never one on the bar
    };
    for (const Case &c : cases) {
        openWith(makeBar(c.start, true));
        IDs want = c.start;
        for (LONG added : c.wantAdded) {
            DoMethod(bar, MUIM_subTheBar_ButBarDropped, paletteButton(0));
            // The expected list grows with each drop, since every new separator goes to the end.
            want.push_back(added);
        }
        EXPECT_EQ(settled(), want);
        DisposeObject(app);
        app = MUI_NewObject(MUIC_Application, MUIA_Application_Title, "bars");
    }
}

TEST_F(TheBarTest, EditModeIsWhatTheOwnerSaysNotWhatTheButtonsAre)
{
    struct Case {
        MUI_CustomClass **buttons;
        BOOL edit;
    };
    // The button class is set against the mode on purpose: plain buttons in edit mode, drop-able
    // ones outside it. A bar that judged its mode by its buttons would fail.
    const Case cases[] = {
        {&subTheButtonNOTDropableClass, TRUE},
        {&subTheButtonDropableClass, FALSE},
        {&subTheButtonRecentsClass, TRUE}, // a bar whose first button is the recent-files one
    };
    for (const Case &c : cases) {
        ToolbarIDList list;
        clearToolbarIDs(&list);
        list.id[0] = TB_OPEN_RECENTS;
        list.id[1] = TB_OPEN;
        auto &recs = records.emplace_back();
        buildToolbarRecords(list, catalogToolbarTexts, recs.data());
        // Overrides the class of both records, so the first button, the recent-files one, has the
        // class under test as well.
        for (int i = 0; i < 2; ++i)
            recs[i].buttonClass = toIPTR((*c.buttons)->mcc_Class);
        openWith(NewObject(subTheBarClass->mcc_Class, nullptr, MUIA_TheBar_Buttons, recs.data(),
                           MUIA_subTheBar_EditMode, c.edit, TAG_DONE, 0));
        EXPECT_EQ(xget(bar, MUIA_subTheBar_EditMode), static_cast<IPTR>(c.edit));
        EXPECT_EQ(DoMethod(bar, MUIM_DragQuery, paletteButton(TB_QUIT)),
                  static_cast<IPTR>(c.edit ? MUIV_DragQuery_Accept : MUIV_DragQuery_Refuse));
        // Sent without regard to the answer of the query above, so the bar has to hold to its mode
        // in the drop method too.
        DoMethod(bar, MUIM_DragDrop, paletteButton(TB_QUIT), 0, 0);
        EXPECT_EQ(settled(), c.edit ? (IDs{7, 5, 20}) : (IDs{7, 5}));
        auto *strip = reinterpret_cast<Object *>(DoMethod(bar, MUIM_ContextMenuBuild, 0, 0));
        // The count includes the menu's title and the separator bars: eight lines with the two
        // remove entries, four without them.
        EXPECT_EQ(menuOf(strip).size(), c.edit ? 8u : 4u);
        DisposeObject(app);
        app = MUI_NewObject(MUIC_Application, MUIA_Application_Title, "bars");
    }
}

TEST_F(TheBarTest, NormalModeRefusesDropsAndOffersOnlyHideAndConfigure)
{
    openWith(makeBar(defaultIDs, false));
    EXPECT_FALSE(xget(bar, MUIA_subTheBar_EditMode));
    EXPECT_EQ(DoMethod(bar, MUIM_DragQuery, paletteButton(TB_QUIT)),
              static_cast<IPTR>(MUIV_DragQuery_Refuse));
    // A refused query normally ends the matter, but a report that comes all the same must also
    // stop the drag.
    EXPECT_EQ(DoMethod(bar, MUIM_DragReport, paletteButton(TB_QUIT), 0, 0, FALSE),
              static_cast<IPTR>(MUIV_DragReport_Abort));
    DoMethod(bar, MUIM_DragDrop, paletteButton(TB_QUIT), 0, 0);
    EXPECT_EQ(settled(), defaultIDs);

    auto *strip = reinterpret_cast<Object *>(DoMethod(bar, MUIM_ContextMenuBuild, 0, 0));
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(menuOf(strip), (std::vector<std::string>{"Rootbar", "Hide", "-", "Configure..."}));
    DoMethod(bar, MUIM_ContextMenuChoice, itemOf(strip, MSG_HIDE));
    // The bar only sets attributes for its owner to watch. It does not hide itself or open
    // anything.
    EXPECT_TRUE(xget(bar, MUIA_subTheBar_Hide));
    DoMethod(bar, MUIM_ContextMenuChoice, itemOf(strip, MSG_CONFIGURE));
    EXPECT_TRUE(xget(bar, MUIA_subTheBar_Configure));
}

TEST_F(TheBarTest, TheEditMenuRemovesSeparatorsOrButtons)
{
    openWith(makeBar({4, 510, 5, 511}, true));
    auto *strip = reinterpret_cast<Object *>(DoMethod(bar, MUIM_ContextMenuBuild, 0, 0));
    ASSERT_NE(strip, nullptr);
    // Same menu as in normal mode, with Configure... switched off and the two remove entries added
    // below it.
    EXPECT_EQ(menuOf(strip), (std::vector<std::string>{"Rootbar", "Hide", "-", "Configure... (off)", "-",
                                                       "Remove all separators", "-", "Remove all buttons"}));
    // The separators go first, so the second choice starts from {4, 5} and has real buttons to
    // remove.
    DoMethod(bar, MUIM_ContextMenuChoice, itemOf(strip, MSG_REMOVE_ALL_SEPARATORS));
    EXPECT_EQ(settled(), (IDs{4, 5}));
    DoMethod(bar, MUIM_ContextMenuChoice, itemOf(strip, MSG_REMOVE_ALL_BUTTONS));
    EXPECT_EQ(settled(), (IDs{900}));
}

TEST_F(TheBarTest, AButtonsRemoveItemAsksTheBarAndContextMenusFollowTheSetting)
{
    openWith(makeBar({4, 510, 5}, true));
    Object *open = button(bar, TB_OPEN);
    auto *strip = reinterpret_cast<Object *>(DoMethod(open, MUIM_ContextMenuBuild, 0, 0));
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(menuOf(strip), (std::vector<std::string>{"Open", "Remove"}));
    DoMethod(open, MUIM_ContextMenuChoice, itemOf(strip, MSG_REMOVE));
    // Choosing Remove only names the button in this attribute. Nobody in this test listens to it,
    // so the list stays as it was.
    EXPECT_EQ(lvalue(bar, MUIA_subTheBar_RemovedID), TB_OPEN);
    EXPECT_EQ(settled(), (IDs{4, 510, 5})) << "the owner removes it";

    SetAttrs(bar, MUIA_subTheBar_ContextMenu, TRUE);
    // The separator 510 is included: the setting goes to each entry of the bar and to the bar
    // itself.
    for (LONG id : {4, 510, 5})
        EXPECT_TRUE(xget(button(bar, id), MUIA_ContextMenu)) << id;
    EXPECT_TRUE(xget(bar, MUIA_ContextMenu));
    SetAttrs(bar, MUIA_subTheBar_ContextMenu, FALSE);
    EXPECT_FALSE(xget(button(bar, 510), MUIA_ContextMenu));
    EXPECT_FALSE(xget(bar, MUIA_ContextMenu));
}

TEST_F(TheBarTest, InEditModeThePointerShowsWhatADragWouldDo)
{
    openWith(makeBar(defaultIDs, true));
    const LONG l = lvalue(bar, MUIA_Left), t = lvalue(bar, MUIA_Top);
    const LONG w = lvalue(bar, MUIA_Width), h = lvalue(bar, MUIA_Height);
    // Sends a raw event through the window's dispatcher and returns the cursor that results.
    // Positions are in window coordinates, as are the bar's edges read above.
    auto event = [&](ULONG cls, LONG x, LONG y, UWORD qual) {
        IntuiMessage m;
        m.Class = cls;
        m.MouseX = static_cast<WORD>(x);
        m.MouseY = static_cast<WORD>(y);
        m.Qualifier = qual;
        muiWindowDispatchEvent(win, &m);
        return top()->cursor().shape();
    };
    EXPECT_EQ(event(IDCMP_MOUSEOBJECT, l + 3, t + h / 2, 0), Qt::PointingHandCursor) << "over the bar";
    // l + w is the first column past the bar, since its last column is l + w - 1.
    EXPECT_EQ(event(IDCMP_MOUSEOBJECT, l + w, t + h / 2, 0), Qt::ArrowCursor) << "right of the bar";
    // The press has to be seen before the move: the next event shows the drag pointer because the
    // left button went down over the bar.
    event(IDCMP_MOUSEBUTTONS, l + 3, t + h / 2, IEQUALIFIER_LEFTBUTTON);
    EXPECT_EQ(event(IDCMP_MOUSEOBJECT, l + 3, t + h - 1, IEQUALIFIER_LEFTBUTTON), Qt::DragMoveCursor)
        << "dragging over the bar's last row";
    // The release alone brings back the arrow, although the mouse is still over the bar; the hand
    // would return with the next move.
    EXPECT_EQ(event(IDCMP_MOUSEBUTTONS, l + 3, t + h / 2, 0), Qt::ArrowCursor) << "released";
}

// The builds that draw their own pointers show them as the window's cursor, hot spot and all.
TEST_F(TheBarTest, TheDrawnPointersAreTheWindowsCursor)
{
    // Set before the bar is made, because the MorphOS build has no drawn pointers. It is put back
    // at the end, since the setting outlives the test.
    setSystem(System::OS4);
    openWith(makeBar(defaultIDs, true));
    const LONG l = lvalue(bar, MUIA_Left), t = lvalue(bar, MUIA_Top), h = lvalue(bar, MUIA_Height);
    auto event = [&](ULONG cls, UWORD qual) {
        IntuiMessage m;
        m.Class = cls;
        m.MouseX = static_cast<WORD>(l + 3);
        m.MouseY = static_cast<WORD>(t + h / 2);
        m.Qualifier = qual;
        muiWindowDispatchEvent(win, &m);
        return top()->cursor();
    };
    struct Case {
        const char *name;
        UWORD qualifier;
        QPoint hotSpot;
        int height;
    };
    // The hot spots and heights are those of the two drawn pictures: the hand points from (7, 1)
    // and is 19 rows high, the drop pointer from its top left corner and is 26 rows high.
    for (const Case &c : {Case{"hand", 0, {7, 1}, 19}, Case{"drop", IEQUALIFIER_LEFTBUTTON, {0, 0}, 26}}) {
        SCOPED_TRACE(c.name);
        // The button event comes first with the same qualifier, so the bar knows whether the left
        // button is down when the move asks for a pointer.
        event(IDCMP_MOUSEBUTTONS, c.qualifier);
        const QCursor shown = event(IDCMP_MOUSEOBJECT, c.qualifier);
        EXPECT_EQ(shown.shape(), Qt::BitmapCursor);
        EXPECT_EQ(shown.hotSpot(), c.hotSpot);
        EXPECT_EQ(shown.pixmap().height(), c.height);
    }
    setSystem(System::MOS);
}

TEST_F(TheBarTest, TheBackgroundsDropMarkStandsAfterTheLastButton)
{
    openWith(makeBar({4, 510, 5}, true));
    Object *last = button(bar, TB_OPEN);
    const LONG right = lvalue(last, MUIA_Left) + lvalue(last, MUIA_Width) - 1, t = lvalue(last, MUIA_Top);
    RastPort *rp = _rp(bar);
    ASSERT_NE(rp, nullptr);
    // The last argument tells the two passes apart. The first report asks for a redraw, and the
    // second, made for that redraw, lets the drag go on.
    EXPECT_EQ(DoMethod(bar, MUIM_DragReport, paletteButton(TB_QUIT), 0, 0, FALSE),
              static_cast<IPTR>(MUIV_DragReport_Refresh));
    EXPECT_EQ(DoMethod(bar, MUIM_DragReport, paletteButton(TB_QUIT), 0, 0, TRUE),
              static_cast<IPTR>(MUIV_DragReport_Continue));
    DoMethod(bar, MUIM_DragBegin, paletteButton(TB_QUIT));
    // The mark takes the last two columns of the button, and its pattern starts with the shine pen
    // at the top right. Four rows down, the column beside it shows the shadow pen.
    EXPECT_EQ(ReadPixel(rp, right, t), static_cast<LONG>(MPEN_SHINE));
    EXPECT_EQ(ReadPixel(rp, right - 1, t + 4), static_cast<LONG>(MPEN_SHADOW));
    // The mark is drawn with a line pattern. Left in place it would also break up lines that other
    // code draws later on the same RastPort.
    EXPECT_EQ(GetDrPt(rp), 0xFFFF) << "the pattern is put back";
    DoMethod(bar, MUIM_DragFinish, paletteButton(TB_QUIT));
    // Every row of the column is read, since a mark removed with a different pattern or length
    // would leave single pixels. -1 means that nothing is drawn there.
    for (LONG y = t; y < t + lvalue(last, MUIA_Height); ++y)
        EXPECT_EQ(ReadPixel(rp, right, y), -1) << y;

    // After a drop the mark follows the new last entry.
    DoMethod(bar, MUIM_DragDrop, paletteButton(TB_QUIT), 0, 0);
    settle();
    // Quit is now the last entry, so the mark must be worked out from the bar's present members
    // and not from where it stood before.
    Object *quit = button(bar, TB_QUIT);
    DoMethod(bar, MUIM_DragBegin, paletteButton(TB_CUT));
    EXPECT_EQ(ReadPixel(rp, lvalue(quit, MUIA_Left) + lvalue(quit, MUIA_Width) - 1, lvalue(quit, MUIA_Top)),
              static_cast<LONG>(MPEN_SHINE));
    DoMethod(bar, MUIM_DragFinish, paletteButton(TB_CUT));
}

// ---- the buttons ----

TEST(DropSide, TheMiddlePixelCountsAsAfter)
{
    struct Case {
        LONG x, left, width, want;
    };
    // The middle is the pixel at (width - 1) / 2, rounded down: offset 4 for a width of 10, offset
    // 5 for 11. A button two pixels wide therefore has its middle at 0 and no pixel that counts as
    // before.
    const Case cases[] = {
        {104, 100, 10, DROP_MIDDLE}, {103, 100, 10, DROP_BEFORE}, {105, 100, 10, DROP_AFTER},
        {5, 0, 11, DROP_MIDDLE},     {0, 0, 11, DROP_BEFORE},     {10, 0, 11, DROP_AFTER},
        {0, 0, 1, DROP_MIDDLE},      {0, 0, 2, DROP_MIDDLE},      {1, 0, 2, DROP_AFTER},
    };
    for (const Case &c : cases)
        EXPECT_EQ(dropSideAt(c.x, c.left, c.width), c.want) << c.x << " in " << c.left << "+" << c.width;
}

TEST_F(TheBarTest, ADragAcrossAButtonMovesItsMarkAndAsksForRedrawsAsTheSideChanges)
{
    openWith(makeBar({4, 5}, true));
    Object *b = button(bar, TB_OPEN);
    const LONG l = lvalue(b, MUIA_Left), t = lvalue(b, MUIA_Top), w = lvalue(b, MUIA_Width);
    // Worked out as in dropSideAt, so the steps below land exactly on the middle pixel and on its
    // neighbours.
    const LONG bottom = t + lvalue(b, MUIA_Height) - 1, right = l + w - 1, middle = l + (w - 1) / 2;
    Object *quit = paletteButton(TB_QUIT);
    auto report = [&](LONG x) {
        return static_cast<LONG>(DoMethod(b, MUIM_DragReport, quit, x, t + 2, FALSE));
    };
    struct Step {
        LONG x, answer, side;
    };
    // The order matters, because the answer depends on the side found by the step before. A move
    // within the same side answers Continue, a change of side Refresh. The middle pixel answers
    // Refresh each time, even when it is reported twice in a row.
    const Step steps[] = {
        {l + 1, MUIV_DragReport_Refresh, DROP_BEFORE},      {l + 2, MUIV_DragReport_Continue, DROP_BEFORE},
        {middle + 1, MUIV_DragReport_Refresh, DROP_AFTER},  {right, MUIV_DragReport_Continue, DROP_AFTER},
        {middle, MUIV_DragReport_Refresh, DROP_MIDDLE},     {middle, MUIV_DragReport_Refresh, DROP_MIDDLE},
        {middle - 1, MUIV_DragReport_Refresh, DROP_BEFORE},
    };
    for (const Step &s : steps) {
        EXPECT_EQ(report(s.x), s.answer) << s.x;
        EXPECT_EQ(lvalue(b, MUIA_subTheButtonDropable_DropSide), s.side) << s.x;
    }

    // Through the window system: the mark stands at the left edge, then moves to the right one.
    RastPort *rp = _rp(b);
    ASSERT_NE(rp, nullptr);
    QWidget *bw = muiWidget(b);
    QMimeData mime;
    muitest::setObjectDrag(mime, quit);
    // The events use the button's own coordinates, so x 1 is near its left edge, while ReadPixel
    // below takes window coordinates starting from l.
    QDragEnterEvent enter(QPoint(1, 2), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(bw, &enter);
    QDragMoveEvent moveLeft(QPoint(1, 2), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(bw, &moveLeft);
    // The left mark runs upwards, so its pattern starts with the shine pen at the bottom, the
    // opposite of the right mark.
    EXPECT_EQ(ReadPixel(rp, l, bottom), static_cast<LONG>(MPEN_SHINE)) << "drawn from the bottom up";
    EXPECT_EQ(ReadPixel(rp, l + 1, bottom - 4), static_cast<LONG>(MPEN_SHADOW));
    EXPECT_EQ(ReadPixel(rp, right, t), -1);
    EXPECT_EQ(top()->cursor().shape(), Qt::DragMoveCursor);
    QDragMoveEvent moveRight(QPoint(w - 1, 2), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(bw, &moveRight);
    EXPECT_EQ(ReadPixel(rp, right, t), static_cast<LONG>(MPEN_SHINE)) << "drawn from the top down";
    EXPECT_EQ(ReadPixel(rp, right - 1, t + 4), static_cast<LONG>(MPEN_SHADOW));
    // The old mark has to be taken away before the new one is drawn, or both edges would show one.
    for (LONG y = t; y <= bottom; ++y)
        EXPECT_EQ(ReadPixel(rp, l, y), -1) << "the left mark is gone, row " << y;
    // The drag leaves without a drop, which must clear the mark just as a drop would.
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(bw, &leave);
    for (LONG y = t; y <= bottom; ++y)
        EXPECT_EQ(ReadPixel(rp, right, y), -1) << "row " << y;
}

TEST_F(TheBarTest, ButtonsAnswerTheirImageAndOfferAddOrRemove)
{
    openWith(makeBar({4, 5}, true));
    // An ID of 0 means a separator, so its image is given as the spacer and not as image 0.
    EXPECT_EQ(lvalue(paletteButton(0), MUIA_subTheButtonNOTDropable_Image), MUIV_TheBar_ImageSpacer);
    EXPECT_EQ(lvalue(paletteButton(TB_OPEN), MUIA_subTheButtonNOTDropable_Image), TB_OPEN);
    EXPECT_EQ(lvalue(button(bar, TB_OPEN), MUIA_subTheButtonDropable_Image), TB_OPEN);
    EXPECT_STREQ(reinterpret_cast<const char *>(xget(paletteButton(0), MUIA_subTheButtonNOTDropable_Label)),
                 "Separator");
    EXPECT_EQ(lvalue(paletteButton(TB_FIND), MUIA_TheButton_ID), TB_FIND);

    Object *plain =
        NewObject(subTheButtonDropableClass->mcc_Class, nullptr, MUIA_TheButton_ID, 0, TAG_DONE, 0);
    EXPECT_EQ(lvalue(plain, MUIA_subTheButtonDropable_Image), MUIV_TheBar_ImageSpacer);
    // Without a help text the button answers a single space and not null, so the value can be read
    // as a string.
    EXPECT_STREQ(reinterpret_cast<const char *>(xget(plain, MUIA_subTheButtonDropable_Help)), " ");
    DisposeObject(plain);
    Object *unnamed = NewObject(subTheButtonNOTDropableClass->mcc_Class, nullptr, TAG_DONE, 0);
    // A button made without an ID gets 600, clear of the catalogue buttons and of the placeholder
    // 900.
    EXPECT_EQ(lvalue(unnamed, MUIA_TheButton_ID), 600);
    DisposeObject(unnamed);

    Object *p = paletteButton(TB_OPEN);
    auto *strip = reinterpret_cast<Object *>(DoMethod(p, MUIM_ContextMenuBuild, 0, 0));
    EXPECT_EQ(menuOf(strip), (std::vector<std::string>{"Open", "Add"}));
    DoMethod(p, MUIM_ContextMenuChoice, itemOf(strip, MSG_ADD));
    // The attribute holds the button object itself, which tells the owner which one to add.
    EXPECT_EQ(xget(p, MUIA_subTheButtonNOTDropable_Add), toIPTR(p));

    // The palette's buttons take the context-menu setting from its user data, later from their own.
    EXPECT_TRUE(xget(p, MUIA_ContextMenu));
    SetAttrs(p, MUIA_subTheButtonNOTDropable_ContextMenu, FALSE);
    EXPECT_FALSE(xget(p, MUIA_ContextMenu));

    // Pressing a button, as a drag starts, gives the pointer back its normal shape.
    SetWindowPointer(reinterpret_cast<Window *>(xget(win, MUIA_Window_Window)), WA_PointerType,
                     POINTERTYPE_HAND);
    // The hand is set just before, so the arrow can come only from this change of the selected
    // state.
    SetAttrs(p, MUIA_Selected, TRUE);
    EXPECT_EQ(top()->cursor().shape(), Qt::ArrowCursor);

    const System was = system();
    setSystem(System::AROS);
    Object *aros = NewObject(subTheButtonDropableClass->mcc_Class, nullptr, TAG_DONE, 0);
    // Put back as soon as the object exists: the setting matters while the button is being made,
    // and the check below reads what was kept.
    setSystem(was);
    EXPECT_TRUE(xget(aros, MUIA_ContextMenu)) << "there a context menu must be asked for at once";
    DisposeObject(aros);
}

// Adds a private program directory, where the recent-files list is read from, so that the tests
// neither see nor change the user's own. The directory is named after the process, so test runs
// side by side do not share one.
class RecentsButtonTest : public TheBarTest
{
  protected:
    void SetUp() override
    {
        TheBarTest::SetUp();
        dir = std::filesystem::temp_directory_path() / ("recentsbut_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        // Copied into a string before the variable is changed, because the pointer from getenv may
        // not survive a setenv. An empty copy means that there was nothing to put back.
        const char *old = std::getenv("QUILLAX_PROGDIR");
        if (old)
            oldProgDir = old;
        ::setenv("QUILLAX_PROGDIR", dir.c_str(), 1);
    }
    void TearDown() override
    {
        // The objects go first, while the variable and the directory are still there for them.
        TheBarTest::TearDown();
        if (oldProgDir.empty())
            ::unsetenv("QUILLAX_PROGDIR");
        else
            ::setenv("QUILLAX_PROGDIR", oldProgDir.c_str(), 1);
        std::filesystem::remove_all(dir);
    }
    void writeRecents(const std::vector<std::string> &paths)
    {
        // Opening the file empties it, so each call replaces the whole list. An empty vector
        // leaves an empty file, which is tested apart from a missing one.
        std::ofstream f(dir / "recents.cfg", std::ios::binary);
        for (const std::string &p : paths)
            f << p << '\n';
    }
    static std::string label(std::string path, LONG width)
    {
        // The path is taken by value because the conversion works on writable text; the caller's
        // string stays whole for further widths.
        return convertStrToMenuLabel(path.data(), width);
    }
    std::filesystem::path dir;
    std::string oldProgDir;
};

TEST_F(RecentsButtonTest, TheMenuListsTheFilesOrADisabledEmptyEntry)
{
    // Normal mode, since in edit mode 7 would get the drop-able class and have no list of files.
    openWith(makeBar({4, 7}, false));
    Object *b = button(bar, TB_OPEN_RECENTS);
    // Built once and kept: the updates below change the entries of this same strip.
    auto *strip = reinterpret_cast<Object *>(DoMethod(b, MUIM_ContextMenuBuild, 0, 0));
    ASSERT_NE(strip, nullptr);
    const std::string empty = std::string(getMenuString(MSG_EMPTY)) + " (off)";
    EXPECT_EQ(menuOf(strip), (std::vector<std::string>{"OpenRecents"})) << "empty until the first update";
    SetAttrs(bar, MUIA_subTheBar_ContextMenu, TRUE);
    EXPECT_TRUE(xget(b, MUIA_ContextMenu)) << "told by the bar";

    // Two paths longer than 20 characters and one of exactly 10, so that shortened and whole
    // labels stand side by side.
    const std::vector<std::string> three{"/home/ann/Documents/Letters/Mum.txt", "/tmp/a.txt",
                                         "/home/ann/work/notes/2026/december.txt"};
    writeRecents(three);
    EXPECT_EQ(DoMethod(b, MUIM_subTheButtonRecents_UpdateRecentsLabels, 20), 1u);
    EXPECT_EQ(menuOf(strip), (std::vector<std::string>{"OpenRecents", label(three[0], 20), "/tmp/a.txt",
                                                       label(three[2], 20)}));
    // Twenty characters in all: three dots and the last 17 of the path. The end is what is kept,
    // so the file name stays readable.
    EXPECT_EQ(label(three[0], 20), "...s/Letters/Mum.txt");

    Object *second = itemOf(strip, 262);
    // Triggered through the Qt action, as a user's choice would be, and read after settling. The
    // button answers the full path of the second entry, not its label.
    muiMenuAction(second)->trigger();
    settle();
    EXPECT_STREQ(reinterpret_cast<const char *>(xget(b, MUIA_subTheButtonRecents_File)), "/tmp/a.txt");

    writeRecents({"/tmp/b.txt"});
    DoMethod(b, MUIM_subTheButtonRecents_UpdateRecentsLabels, 20);
    // One file after three: the entries of the longer list must go, not only be written over.
    EXPECT_EQ(menuOf(strip), (std::vector<std::string>{"OpenRecents", "/tmp/b.txt"}));

    writeRecents({});
    DoMethod(b, MUIM_subTheButtonRecents_UpdateRecentsLabels, 20);
    EXPECT_EQ(menuOf(strip), (std::vector<std::string>{"OpenRecents", empty})) << "an empty file";

    writeRecents(three);
    DoMethod(b, MUIM_subTheButtonRecents_UpdateRecentsLabels, 10);
    // /tmp/a.txt has exactly 10 characters and stays whole at a width of 10, so the limit itself
    // still fits.
    EXPECT_EQ(menuOf(strip), (std::vector<std::string>{"OpenRecents", label(three[0], 10), "/tmp/a.txt",
                                                       label(three[2], 10)}));
    std::filesystem::remove(dir / "recents.cfg");
    DoMethod(b, MUIM_subTheButtonRecents_UpdateRecentsLabels, 20);
    EXPECT_EQ(menuOf(strip), (std::vector<std::string>{"OpenRecents", empty})) << "no file";
    // An item beyond the table opens nothing.
    SetAttrs(itemOf(strip, 263), MUIA_Menuitem_Trigger, itemOf(strip, 263));
    EXPECT_STREQ(reinterpret_cast<const char *>(xget(b, MUIA_subTheButtonRecents_File)), "/tmp/a.txt");
}

} // namespace

// Menu strips as a window's menu bar: items, check marks, shortcuts, run-time changes, and the
// window's key strings, on real (offscreen) windows.
#include "graphics/graphics.h"
#include "mui/menu.h"
#include "mui/mui_test_support.h"
#include "mui/muimaster.h"
#include "mui/widgets.h"
#include "mui/window.h"
#include "support/testwindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QWindow>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <vector>

using muitest::Action;
using muitest::notifyHook;

namespace
{

// The title goes first, and TAG_MORE then continues with the caller's own list, so a test names
// just the tags it cares about. Without a list the null pointer ends the tags, as in item("Open
// All").
Object *item(const char *title, TagItem *more = nullptr)
{
    return NewObject(MenuitemClass(), nullptr, MUIA_Menuitem_Title, title, TAG_MORE, more);
}

// A separator is an ordinary menu item whose title is the special pointer NM_BARLABEL, so it takes
// a position among its siblings and counts as a child.
Object *bar()
{
    return NewObject(MenuitemClass(), nullptr, MUIA_Menuitem_Title, NM_BARLABEL, TAG_DONE, 0);
}

// Reads the Qt actions in display order, so it serves the menu bar and a single QMenu alike. A
// separator comes out as "---", and a shortcut stays in the text behind a tab, as in
// "New\tCtrl+N".
std::vector<QString> texts(QWidget *w)
{
    std::vector<QString> out;
    for (QAction *a : w->actions())
        out.push_back(a->isSeparator() ? QStringLiteral("---") : a->text());
    return out;
}

// Sends the press and release to the QWindow instead of a widget, so the key enters where Qt
// delivers platform input. The window must exist natively, or windowHandle() is null. The events
// carry no text, so a match has to come from key code and modifiers.
void sendKey(QWidget *top, int key, Qt::KeyboardModifiers mods)
{
    QKeyEvent press(QEvent::KeyPress, key, mods, QString());
    QCoreApplication::sendEvent(top->windowHandle(), &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, QString());
    QCoreApplication::sendEvent(top->windowHandle(), &release);
}

// Opens a window with a two-menu strip for each test. The objects are built from the leaves up
// because a parent takes its children as creation tags. Expected values in the tests rest on the
// titles, positions and user data numbers given here: 66 is the Project menu, 322 the Print item
// and 323 the item below it.
class MenuTest : public muitest::WindowFixture
{
  protected:
    void SetUp() override
    {
        // Set before the first item is made, because the shortcut text an item shows depends on
        // the keyboard layout.
        setenv("QUILLAX_KEYBOARD_LAYOUT", "us", 1);
        newItem = item("New", tags(MUIA_Menuitem_Shortcut, "N", MUIA_UserData, 67));
        // Made before Print, which takes it as a child. Having a child is what turns Print from a
        // plain item into a submenu.
        now = item("Now!", tags(MUIA_Menuitem_Shortcut, "P", MUIA_UserData, 323));
        print = item("Print", tags(MUIA_Family_Child, now, MUIA_UserData, 322));
        // Checkit without Toggle: choosing the item sets the mark but never clears it. Tool Bar?
        // has both and starts checked, so its first choice clears the mark.
        justify = item("Justify Right",
                       tags(MUIA_Menuitem_Shortcut, ">", MUIA_Menuitem_Checkit, TRUE, MUIA_UserData, 89));
        toolBar = item("Tool Bar?", tags(MUIA_Menuitem_Checkit, TRUE, MUIA_Menuitem_Toggle, TRUE,
                                         MUIA_Menuitem_Checked, TRUE, MUIA_UserData, 103));
        // With CommandString the shortcut is a whole key description instead of one character. It
        // is put into the menu text, here as Ctrl+Shift+., but pressing it does not choose the
        // item.
        findPrev = item("Find previous", tags(MUIA_Menuitem_Shortcut, "ctrl .", MUIA_Menuitem_CommandString,
                                              TRUE, MUIA_UserData, 468));
        project =
            NewObject(MenuClass(), nullptr, MUIA_Menu_Title, "Project", MUIA_UserData, 66, MUIA_Family_Child,
                      newItem, MUIA_Family_Child, bar(), MUIA_Family_Child, print, TAG_DONE, 0);
        settings = NewObject(MenuClass(), nullptr, MUIA_Menu_Title, "Settings", MUIA_Family_Child, justify,
                             MUIA_Family_Child, toolBar, MUIA_Family_Child, findPrev, TAG_DONE, 0);
        strip = NewObject(MenustripClass(), nullptr, MUIA_Family_Child, project, MUIA_Family_Child, settings,
                          TAG_DONE, 0);
        // A family fails when given a null child, so a menu that could not be made would show up
        // here as a null strip.
        ASSERT_NE(strip, nullptr);
        root = NewObject(RectangleClass(), nullptr, TAG_DONE, 0);
        // From here the window owns the strip and, through it, the menus and items. A test
        // disposes one of them itself only after removing it from its family.
        openWindow(root, "Menus", {{MUIA_Window_Menustrip, toIPTR(strip)}});
    }
    // Looks the bar up on each call instead of keeping a pointer, so a test that closes and
    // reopens the window gets the present one. The result is null when the window has no bar.
    QMenuBar *menuBar() { return top()->findChild<QMenuBar *>(); }

    // Borrowed pointers into the window's tree; they dangle once the window is disposed.
    Object *strip = nullptr, *project = nullptr, *settings = nullptr;
    Object *newItem = nullptr, *now = nullptr, *print = nullptr, *justify = nullptr, *toolBar = nullptr,
           *findPrev = nullptr;
};

TEST_F(MenuTest, StripShowsAsTheWindowsMenuBar)
{
    QMenuBar *mb = menuBar();
    ASSERT_NE(mb, nullptr);
    EXPECT_EQ(texts(mb), (std::vector<QString>{"Project", "Settings"}));
    // "N" is shown as Ctrl+N behind a tab. Print has a submenu and no shortcut, so its title
    // stands alone.
    EXPECT_EQ(texts(muiMenuQMenu(project)), (std::vector<QString>{"New\tCtrl+N", "---", "Print"}));
    // A key string is only shown; '>' needs Shift on a US keyboard and meets the program's
    // window key Ctrl+Shift+., which wins, so it shows no shortcut.
    EXPECT_EQ(texts(muiMenuQMenu(settings)),
              (std::vector<QString>{"Justify Right", "Tool Bar?", "Find previous\tCtrl+Shift+."}));
    // An item with children has a QMenu of its own, and its parent menu holds that QMenu's
    // menuAction. It sits at index 2, after New at 0 and the separator at 1.
    QMenu *sub = muiMenuQMenu(print);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(muiMenuQMenu(project)->actions()[2], sub->menuAction());
    EXPECT_EQ(texts(sub), (std::vector<QString>{"Now!\tCtrl+P"}));
    QAction *tb = muiMenuAction(toolBar);
    EXPECT_TRUE(tb->isCheckable());
    EXPECT_TRUE(tb->isChecked());

    // The root sits below the bar.
    EXPECT_GT(mb->height(), 0);
    EXPECT_EQ(muiWidget(root)->y(), mb->height());
    // Every object of the strip knows its window and parent.
    EXPECT_EQ(xget(now, MUIA_WindowObject), toIPTR(win));
    // The parent is the item Print, not the Project menu: the tree follows the submenus.
    EXPECT_EQ(xget(now, MUIA_Parent), toIPTR(print));
    EXPECT_EQ(xget(win, MUIA_Window_Menustrip), toIPTR(strip));
}

// Chooses each item twice. Justify Right goes from unchecked to checked and stays so, which is one
// change; Tool Bar? starts checked, goes off and on again, which is two; New has no mark and
// changes nothing.
TEST_F(MenuTest, ChoosingAnItemSetsItsCheckMarkOnceThenTriggers)
{
    struct Case {
        Object *item;
        std::vector<IPTR> checkedAfterEachChoice; // empty: no check mark
        std::size_t checkNotifications;
    };
    const Case cases[] = {
        {newItem, {}, 0},
        {justify, {TRUE, TRUE}, 1}, // without Toggle a choice only checks; no change, no notification
        {toolBar, {FALSE, TRUE}, 2},
    };
    for (const Case &c : cases) {
        Object *it = c.item;
        std::vector<IPTR> triggers, checks;
        Action onTrigger([&](IPTR v) { triggers.push_back(v); });
        Action onChecked([&](IPTR v) {
            checks.push_back(v);
            // The new check is already pushed when the sizes are compared. On Tool Bar?'s second
            // choice there are two checks and still one trigger, so the mark's notification came
            // first; had the trigger run before it, both sizes would be 2.
            EXPECT_TRUE(triggers.size() < checks.size()) << "check mark before the trigger";
        });
        notifyHook(it, MUIA_Menuitem_Trigger, MUIV_EveryTime, onTrigger);
        notifyHook(it, MUIA_Menuitem_Checked, MUIV_EveryTime, onChecked);
        std::vector<IPTR> seen;
        for (std::size_t i = 0; i < 2; ++i) {
            // QAction::trigger() stands for the user's choice and runs its slots before it
            // returns, so the attribute can be read straight afterwards.
            muiMenuAction(it)->trigger();
            seen.push_back(xget(it, MUIA_Menuitem_Checked));
            // The object and its QAction each hold the state, and the two must agree after each
            // choice. For New both stay off.
            EXPECT_EQ(muiMenuAction(it)->isChecked(), seen.back() != 0);
        }
        // The value of a trigger notification is the item itself, which lets one hook serve many
        // items.
        EXPECT_EQ(triggers, (std::vector<IPTR>{toIPTR(it), toIPTR(it)}));
        EXPECT_EQ(checks.size(), c.checkNotifications);
        if (!c.checkedAfterEachChoice.empty()) {
            EXPECT_EQ(seen, c.checkedAfterEachChoice);
        }
        // Both Actions end with this pass of the loop while the item lives on. Its notifications
        // hold the addresses of their hooks, so they have to be removed first.
        DoMethod(it, MUIM_KillNotify, MUIA_Menuitem_Trigger);
        DoMethod(it, MUIM_KillNotify, MUIA_Menuitem_Checked);
    }
}

TEST_F(MenuTest, ExcludeUnchecksTheOtherItems)
{
    // Three radio-like items: each excludes the other two (positions 0, 1, 2).
    Object *a = item(
        "Left", tags(MUIA_Menuitem_Checkit, TRUE, MUIA_Menuitem_Checked, TRUE, MUIA_Menuitem_Exclude, 6));
    // Exclude is a bit mask over positions in the menu. 6 is binary 110 and clears positions 1 and
    // 2, 5 is 101 and clears 0 and 2, and 3 is 011 and clears 0 and 1. No item has its own bit
    // set.
    Object *b = item("Right", tags(MUIA_Menuitem_Checkit, TRUE, MUIA_Menuitem_Exclude, 5));
    Object *c = item("Center", tags(MUIA_Menuitem_Checkit, TRUE, MUIA_Menuitem_Exclude, 3));
    Object *align = NewObject(MenuClass(), nullptr, MUIA_Menu_Title, "Align", MUIA_Family_Child, a,
                              MUIA_Family_Child, b, MUIA_Family_Child, c, TAG_DONE, 0);
    // The strip is already on an open window, so the new menu must appear on the bar at once, as
    // its third entry. It now belongs to the strip and goes with it.
    ASSERT_TRUE(DoMethod(strip, MUIM_Family_AddTail, align));
    // Right checks itself, and bit 0 of its mask clears Left, in the object as well as in its
    // QAction.
    muiMenuAction(b)->trigger();
    EXPECT_EQ(xget(a, MUIA_Menuitem_Checked), 0u);
    EXPECT_EQ(xget(b, MUIA_Menuitem_Checked), 1u);
    EXPECT_FALSE(muiMenuAction(a)->isChecked());
    EXPECT_EQ(menuBar()->actions().size(), 3);
}

TEST_F(MenuTest, DisabledItemsAreGreyAndCannotBeChosen)
{
    std::vector<IPTR> triggers;
    Action onTrigger([&](IPTR v) { triggers.push_back(v); });
    notifyHook(newItem, MUIA_Menuitem_Trigger, MUIV_EveryTime, onTrigger);

    SetAttrs(newItem, MUIA_Menuitem_Enabled, FALSE);
    EXPECT_FALSE(muiMenuAction(newItem)->isEnabled());
    sendKey(top(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_TRUE(triggers.empty());

    // The item is enabled again before its menu is disabled, so the next silent key press can only
    // be due to the menu.
    SetAttrs(newItem, MUIA_Menuitem_Enabled, TRUE);
    SetAttrs(project, MUIA_Menu_Enabled, FALSE);
    EXPECT_FALSE(muiMenuAction(project)->isEnabled());
    sendKey(top(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_TRUE(triggers.empty()) << "a disabled menu takes its items' keys with it";

    SetAttrs(project, MUIA_Menu_Enabled, TRUE);
    // The same set the program's hooks make to many items at once.
    DoMethod(win, MUIM_MultiSet, MUIA_Menuitem_Enabled, FALSE, newItem, toolBar, nullptr);
    // The object list of MultiSet ends with a null pointer. Tool Bar? is the second object in it,
    // so its state shows that the set went past the first.
    EXPECT_FALSE(muiMenuAction(toolBar)->isEnabled());
}

TEST_F(MenuTest, FindUDataSearchesTheWholeTree)
{
    // The search goes down through nested families, here strip, Project, Print, Now!, and returns
    // the object found. The menus themselves are matched as well, as 66 shows, and 0 means no
    // match.
    EXPECT_EQ(DoMethod(strip, MUIM_FindUData, 323), toIPTR(now));
    EXPECT_EQ(DoMethod(strip, MUIM_FindUData, 103), toIPTR(toolBar));
    EXPECT_EQ(DoMethod(strip, MUIM_FindUData, 66), toIPTR(project));
    EXPECT_EQ(DoMethod(strip, MUIM_FindUData, 9999), 0u);
    EXPECT_EQ(DoMethod(settings, MUIM_FindUData, 323), 0u) << "only below the object asked";

    // 322 belongs to Print, which has a submenu, so the new title has to reach the action that
    // stands for that submenu.
    DoMethod(strip, MUIM_SetUDataOnce, 322, MUIA_Menuitem_Title, "Print it");
    EXPECT_EQ(muiMenuAction(print)->text(), "Print it");
    IPTR title = 0;
    // The result tells whether an object was found; the value itself goes to the address given as
    // the last argument. For a title that value is a string pointer.
    EXPECT_TRUE(DoMethod(strip, MUIM_GetUData, 322, MUIA_Menuitem_Title, &title));
    EXPECT_STREQ(reinterpret_cast<const char *>(title), "Print it");
}

TEST_F(MenuTest, ItemsAddedAndRemovedAtRunTimeShowInTheMenu)
{
    // The recent-files pattern: a submenu of a bar and "Open All", files put in front.
    Object *openAll = item("Open All");
    Object *recents = item("Open Recent", tags(MUIA_Family_Child, bar(), MUIA_Family_Child, openAll));
    // A whole subtree joins a live menu in one call. Its separator and Open All come along, and a
    // QMenu for it must exist right after.
    ASSERT_TRUE(DoMethod(project, MUIM_Family_AddHead, recents));
    QMenu *sub = muiMenuQMenu(recents);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(muiMenuQMenu(project)->actions().front(), sub->menuAction());

    Object *first = item("a.txt");
    Object *second = item("b.txt");
    Object *empty = item("<Empty>", tags(MUIA_Menuitem_Enabled, FALSE));
    ASSERT_TRUE(DoMethod(recents, MUIM_Family_AddHead, first));
    // Insert puts its first argument behind the second, so b.txt follows a.txt.
    ASSERT_TRUE(DoMethod(recents, MUIM_Family_Insert, second, first));
    EXPECT_EQ(texts(sub), (std::vector<QString>{"a.txt", "b.txt", "---", "Open All"}));
    EXPECT_EQ(xget(second, MUIA_WindowObject), toIPTR(win));
    EXPECT_FALSE(DoMethod(recents, MUIM_Family_AddTail, first)) << "already a child";

    // Removal gives the item back to the caller without disposing it. Removing the same item again
    // fails, since it is no longer a child.
    ASSERT_TRUE(DoMethod(recents, MUIM_Family_Remove, first));
    ASSERT_TRUE(DoMethod(recents, MUIM_Family_Remove, second));
    EXPECT_FALSE(DoMethod(recents, MUIM_Family_Remove, second));
    ASSERT_TRUE(DoMethod(recents, MUIM_Family_AddHead, empty));
    EXPECT_EQ(texts(sub), (std::vector<QString>{"<Empty>", "---", "Open All"}));
    EXPECT_EQ(xget(first, MUIA_WindowObject), 0u) << "a removed item belongs to no window";
    // The separator counts: <Empty>, the bar and Open All make three. The list holds them in order
    // with a null pointer behind the last, at index 3.
    EXPECT_EQ(xget(recents, MUIA_Family_ChildCount), 3u);
    auto **list = reinterpret_cast<Object **>(xget(recents, MUIA_Family_List));
    EXPECT_EQ(list[0], empty);
    EXPECT_EQ(list[3], nullptr);

    // Removed items are the program's to dispose; retitling one shows once it is back.
    SetAttrs(first, MUIA_Menuitem_Title, "c.txt");
    // Puts the item back under the family's ownership, so it goes with the window and the test
    // must not dispose it.
    ASSERT_TRUE(DoMethod(recents, MUIM_Family_AddHead, first));
    EXPECT_EQ(texts(sub).front(), "c.txt");
    // Still outside each family, so no parent will dispose it.
    DisposeObject(second);

    // A title is taken literally: no key mark, no shortcut column, no invisible character.
    const std::pair<const char *, QString> titles[] = {{"a&b", "a&&b"},
                                                       {"<b>x", "<b>x"},
                                                       {"\033bx", "\u241Bbx"},
                                                       {"a\tb", "a\u2409b"},
                                                       {"a\x7f", "a\u2421"}};
    // Control characters appear as their Unicode pictures: 0x1B becomes U+241B and 0x09 becomes
    // U+2409, each 0x2400 plus the code, while 0x7F has the separate picture U+2421. A raw tab
    // would start Qt's shortcut column, and a single & would mark a mnemonic.
    for (const auto &[title, text] : titles) {
        SetAttrs(first, MUIA_Menuitem_Title, title);
        EXPECT_EQ(texts(sub).front(), text) << title;
    }
}

TEST_F(MenuTest, MenuShortcutKeysChooseTheirItem)
{
    std::vector<IPTR> triggers;
    Action onTrigger([&](IPTR v) { triggers.push_back(v); });
    // One hook serves all four items; the trigger value tells which one was chosen.
    for (Object *o : {newItem, now, justify, findPrev})
        notifyHook(o, MUIA_Menuitem_Trigger, MUIV_EveryTime, onTrigger);

    sendKey(top(), Qt::Key_N, Qt::ControlModifier);
    sendKey(top(), Qt::Key_P, Qt::ControlModifier);                           // in a submenu
    sendKey(top(), Qt::Key_Greater, Qt::ControlModifier | Qt::ShiftModifier); // the window key's, not '>'
    EXPECT_EQ(triggers, (std::vector<IPTR>{toIPTR(newItem), toIPTR(now)}));
    triggers.clear();
    // Modifiers must match exactly: N without Ctrl is not the shortcut, and neither is Ctrl+N with
    // Alt added.
    sendKey(top(), Qt::Key_N, Qt::NoModifier);
    sendKey(top(), Qt::Key_N, Qt::ControlModifier | Qt::AltModifier);
    sendKey(top(), Qt::Key_Period, Qt::ControlModifier); // a command string is not bound
    EXPECT_TRUE(triggers.empty());
}

// An item has its QAction without a menu or a window, so the text can be read from a lone item.
// The layout is set before each item is made.
TEST(MenuKeys, ShortcutsAreShownOnlyWhereTheLayoutTypesThem)
{
    const struct {
        const char *layout;
        const char *key;
        const char *text;
    } cases[] = {
        {"us", "[", "Item\tCtrl+["},
        {"de", "[", "Item"}, // AltGr on German keyboards
        {"de", "z", "Item\tCtrl+Z"},
        {"nonsense", "[", "Item\tCtrl+["}, // an unknown layout is US
    };
    const ULONG baseline = LiveObjectCount();
    for (const auto &c : cases) {
        setenv("QUILLAX_KEYBOARD_LAYOUT", c.layout, 1);
        Object *it = item("Item", tags(MUIA_Menuitem_Shortcut, c.key));
        EXPECT_EQ(muiMenuAction(it)->text(), c.text) << c.layout << " " << c.key;
        DisposeObject(it);
    }
    // The variable belongs to the whole process, so it is put back for the tests that follow.
    setenv("QUILLAX_KEYBOARD_LAYOUT", "us", 1);
    EXPECT_EQ(LiveObjectCount(), baseline);
}

// A Ctrl string with a character key also requires Shift, as "ctrl t" does, while "ctrl f1"
// requires Ctrl alone and a plain "t" requires nothing. "-capslock" adds no requirement, and case
// does not matter. A string fails when it is empty, has a qualifier but no key, or holds an
// unknown word.
TEST(MenuKeys, KeyStringsParse)
{
    const struct {
        const char *text;
        bool ok;
        UWORD code;
        unsigned required;
    } cases[] = {
        {"-capslock ctrl t", true, 0x14, MuiKeyQual_Ctrl | MuiKeyQual_Shift},
        {"-capslock ctrl .", true, 0x39, MuiKeyQual_Ctrl | MuiKeyQual_Shift},
        {"ctrl r", true, 0x13, MuiKeyQual_Ctrl | MuiKeyQual_Shift},
        {"f1", true, 0x50, 0},
        {"ctrl f1", true, 0x50, MuiKeyQual_Ctrl},
        {"CTRL F12", true, 0x6F, MuiKeyQual_Ctrl},
        {"t", true, 0x14, 0},
        {"", false, 0, 0},
        {"ctrl", false, 0, 0},
        {"hyper t", false, 0, 0},
        {"ctrl nokey", false, 0, 0},
    };
    for (const auto &c : cases) {
        const auto k = muiParseKeyString(c.text);
        ASSERT_EQ(k.has_value(), c.ok) << c.text;
        // A refused string has no result to look into; the zeros in its row are not compared.
        if (!k)
            continue;
        EXPECT_EQ(k->code, c.code) << c.text;
        EXPECT_EQ(k->required, c.required) << c.text;
    }
}

TEST_F(MenuTest, InputEventFiresForTheKeyStringOnly)
{
    // The trigger value is the address of the text, so the arrays must outlive the notifications,
    // and the results below are compared as pointers, not as strings.
    static const char ctrlT[] = "-capslock ctrl t";
    static const char ctrlDot[] = "-capslock ctrl .";
    static const char f1[] = "f1";
    std::vector<IPTR> fired;
    Action onKey([&](IPTR v) { fired.push_back(v); });
    for (const char *k : {ctrlT, ctrlDot, f1})
        notifyHook(win, MUIA_Window_InputEvent, toIPTR(k), onKey);
    // A copy of the text is another trigger value: it fires nothing on its own.
    std::string copy = ctrlT;
    std::vector<IPTR> copies;
    Action onCopy([&](IPTR v) { copies.push_back(v); });
    DoMethod(win, MUIM_Notify, MUIA_Window_InputEvent, MUIV_EveryTime, MUIV_Notify_Self, 3, MUIM_CallHook,
             &onCopy.hook, MUIV_TriggerValue);

    // "ctrl t" requires Shift too, so this press matches. The three after it lack Shift, both
    // qualifiers, or Ctrl, and add nothing to the list.
    sendKey(top(), Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(fired, (std::vector<IPTR>{toIPTR(ctrlT)}));
    sendKey(top(), Qt::Key_T, Qt::ControlModifier);
    sendKey(top(), Qt::Key_T, Qt::NoModifier);
    sendKey(top(), Qt::Key_T, Qt::ShiftModifier);
    EXPECT_EQ(fired.size(), 1u);

    // On the US layout '>' is the shifted '.' key, so this press matches the string with the dot.
    sendKey(top(), Qt::Key_Greater, Qt::ControlModifier | Qt::ShiftModifier);
    sendKey(top(), Qt::Key_F1, Qt::NoModifier);
    // F1 with Ctrl is not plain "f1": a qualifier the string does not ask for prevents the match.
    sendKey(top(), Qt::Key_F1, Qt::ControlModifier);
    EXPECT_EQ(fired, (std::vector<IPTR>{toIPTR(ctrlT), toIPTR(ctrlDot), toIPTR(f1)}));
    // An every-time listener hears the same pointers.
    EXPECT_EQ(copies, fired);
    // The attribute keeps the string that matched last; the Ctrl+F1 press after it left the value
    // alone.
    EXPECT_EQ(xget(win, MUIA_Window_InputEvent), toIPTR(f1));

    // Ctrl+Shift+. is also the Justify item's key: the key string wins.
    std::vector<IPTR> triggers;
    Action onTrigger([&](IPTR v) { triggers.push_back(v); });
    notifyHook(justify, MUIA_Menuitem_Trigger, MUIV_EveryTime, onTrigger);
    // Emptied so that the last comparison sees just the one press that both the key string and the
    // item could claim.
    fired.clear();
    sendKey(top(), Qt::Key_Greater, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(triggers.empty());
    EXPECT_EQ(fired, (std::vector<IPTR>{toIPTR(ctrlDot)}));
}

TEST_F(MenuTest, ClosedWindowKeepsTheStripAndDisposalFreesIt)
{
    const ULONG withStrip = LiveObjectCount();
    SetAttrs(win, MUIA_Window_Open, FALSE);
    EXPECT_EQ(xget(win, MUIA_Window_Menustrip), toIPTR(strip));
    SetAttrs(win, MUIA_Window_Open, TRUE);
    EXPECT_EQ(texts(menuBar()), (std::vector<QString>{"Project", "Settings"}));
    // Closing and reopening must neither copy the strip's objects nor lose them, so the count is
    // the same as before.
    EXPECT_EQ(LiveObjectCount(), withStrip);
    // Removing a menu from the live strip takes it off the bar.
    ASSERT_TRUE(DoMethod(strip, MUIM_Family_Remove, settings));
    EXPECT_EQ(texts(menuBar()), (std::vector<QString>{"Project"}));
    // Removing the menu made it the test's own; the window no longer disposes it.
    DisposeObject(settings);
    DisposeObject(win);
    win = root = nullptr; // both went with the window
    // A QObject given to deleteLater() goes when its DeferredDelete event is delivered. No event
    // loop runs here, so the events are delivered by hand before the count is taken.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(LiveObjectCount(), baseline); // the strip, its menus and items went with the window
}

TEST(MenuFamily, NullChildFailsTheFamilyAndSortReorders)
{
    const ULONG baseline = LiveObjectCount();
    Object *orphan = item("kept?");
    EXPECT_EQ(
        NewObject(MenuClass(), nullptr, MUIA_Family_Child, orphan, MUIA_Family_Child, nullptr, TAG_DONE, 0),
        nullptr);
    EXPECT_EQ(LiveObjectCount(), baseline) << "the good child goes with the failed family";

    Object *a = item("a"), *b = item("b"), *c = item("c");
    Object *m = NewObject(MenuClass(), nullptr, MUIA_Family_Child, a, MUIA_Family_Child, b, MUIA_Family_Child,
                          c, TAG_DONE, 0);
    // The null-ended list names the new order for c and a. The child it leaves out, b, ends up
    // behind them.
    DoMethod(m, MUIM_Family_Sort, c, a, nullptr);
    EXPECT_EQ(texts(muiMenuQMenu(m)), (std::vector<QString>{"c", "a", "b"}));
    // a is a child of m, so taking m in would close a loop.
    EXPECT_FALSE(DoMethod(a, MUIM_Family_AddTail, m)) << "no cycles";
    // An item moved to another family leaves the first.
    Object *other = NewObject(MenuClass(), nullptr, TAG_DONE, 0);
    // No Remove is needed first: adding to a new family takes the item out of its old one. Adding
    // it again to the family it is already in would fail instead.
    ASSERT_TRUE(DoMethod(other, MUIM_Family_AddTail, a));
    EXPECT_EQ(texts(muiMenuQMenu(m)), (std::vector<QString>{"c", "b"}));
    // Takes a along, while m still owns c and b, so the two disposals free all five objects.
    DisposeObject(other);
    DisposeObject(m);
    EXPECT_EQ(LiveObjectCount(), baseline);
}

} // namespace

TEST_F(MenuTest, TitlesShowAsTheyStandAndBoldIsAFlagOfTheItem)
{
    // File names go into menus: no character of a title is taken as markup or a mnemonic.
    Object *odd = item("\033bA&B <i>.txt");
    ASSERT_TRUE(DoMethod(project, MUIM_Family_AddTail, odd));
    QAction *a = muiMenuAction(odd);
    EXPECT_EQ(a->text(), QString::fromUtf8("\u241BbA&&B <i>.txt"))
        << "'&' doubled so Qt shows one, the escape as its picture";
    // In MUI text the sequence escape b switches to bold. In a menu title it is plain text, and
    // only the Bold attribute changes the font.
    EXPECT_FALSE(a->font().bold());

    SetAttrs(odd, MUIA_Menuitem_Bold, TRUE);
    EXPECT_TRUE(a->font().bold());
    EXPECT_EQ(xget(odd, MUIA_Menuitem_Bold), static_cast<IPTR>(TRUE));
    // Only the shown text is converted; the attribute still answers the title with its escape and
    // single & untouched.
    EXPECT_STREQ(reinterpret_cast<const char *>(xget(odd, MUIA_Menuitem_Title)), "\033bA&B <i>.txt");
    SetAttrs(odd, MUIA_Menuitem_Bold, FALSE);
    EXPECT_FALSE(a->font().bold());
}

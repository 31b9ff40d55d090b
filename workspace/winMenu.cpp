// The main window's menu strip: its five menus, the actions of the items, the hooks that keep
// the items in step with the current page, and the submenu of recently used files.
#include "workspace/win_p.h"

#include "core/format.h"
#include "core/loc.h"
#include "core/menuBuild.h"
#include "core/recents.h"
#include "core/utils.h"
#include "mui/application.h"
#include "mui/calls.h"
#include "mui/menu.h"
#include "system/system.h"
#include "workspace/mgroup.h"
#include "workspace/win.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <new>
#include <span>
#include <string>
#include <vector>

namespace
{

// Catalog numbers of the items the hooks and the recents rebuild touch.
constexpr LONG M_SAVE = MSG_MENU_SAVE, M_SAVE_ALL = MSG_MENU_SAVE_ALL, M_CLOSE_ALL = MSG_MENU_ALL_REGISTERS,
               M_CLOSE_OTHERS = MSG_MENU_OTHER_REGISTERS;
constexpr LONG M_CUT = MSG_MENU_CUT, M_COPY = MSG_MENU_COPY, M_PASTE = MSG_MENU_PASTE, M_UNDO = MSG_MENU_UNDO,
               M_REDO = MSG_MENU_REDO, M_ERASE = MSG_MENU_ERASE;
constexpr LONG M_WRAP79 = MSG_MENU_COLUMN_79, M_WRAPN = MSG_MENU_CHOOSE,
               M_UNWRAP = MSG_MENU_UNWRAP_MARKED_TEXT, M_UPPER = MSG_MENU_MARKED_TEXT_WRITTEN_UPPER_CASE,
               M_LOWER = MSG_MENU_MARKED_TEXT_WRITTEN_LOWER_CASE;
constexpr LONG M_JUSTIFY_LEFT = MSG_MENU_JUSTIFY_BLOCK_LEFT, M_JUSTIFY_RIGHT = MSG_MENU_JUSTIFY_BLOCK_RIGHT,
               M_JUSTIFY_CENTER = MSG_MENU_JUSTIFY_BLOCK_CENTER;
constexpr LONG M_FIND = MSG_MENU_FIND, M_FIND_MARKED = MSG_MENU_FIND_HIGHLIGHTED_TEXT,
               M_FIND_FILES = MSG_MENU_FIND_IN_OPENED_DOCUMENTS, M_REPLACE = MSG_MENU_REPLACE,
               M_REPLACE_NEXT = MSG_MENU_REPLACE_NEXT;
constexpr LONG M_GOTO_LINE = MSG_MENU_GO_TO_LINE;
constexpr LONG M_TOOL_BAR = MSG_MENU_TOOL_BAR, M_INFO_BAR = MSG_MENU_INFOBAR, M_LIST = MSG_MENU_LIST_FILES,
               M_FIXED_FONT = MSG_FIXED_FONT, M_CREATE_ICON = MSG_CREATE_ICON,
               M_CONVERT_TABS = MSG_CONVERT_TABS;
constexpr LONG M_EMPTY = MSG_EMPTY, M_OPEN_ALL = MSG_MENU_OPEN_ALL;
// The T_ numbers serve as titles alone: retitle() finds an item by its M_ number and then gives it
// the text of a T_ number. No item carries a T_ number as its user data, so looking one up with
// menuItem() finds nothing.
constexpr LONG T_CLOSE_FIND = MSG_CLOSE_THE_FIND_PANEL, T_HIDE_FIND_FILES = MSG_HIDE_FIND_IN_OPENED_DOCUMENTS,
               T_CLOSE_GOTO_LINE = MSG_CLOSE_THE_GO_TO_LINE;

// Items that need marked text: enabled and disabled together.
constexpr LONG markedItems[] = {M_CUT,         M_COPY,         M_ERASE,         M_WRAP79,
                                M_WRAPN,       M_UNWRAP,       M_UPPER,         M_LOWER,
                                M_FIND_MARKED, M_JUSTIFY_LEFT, M_JUSTIFY_RIGHT, M_JUSTIFY_CENTER};

// ---- building ----

Object *projectMenu(WinData *data)
{
    // Kept in the instance because the recent items and the Empty item come and go here at run
    // time. They are put in at the head, so the bar and Open All stay below them.
    data->recentsMenu = menuSub(MSG_OPEN_RECENTLY_USED_FILES, {menuBar(), menuItem(M_OPEN_ALL)});
    return menuOf(MSG_PROJECT, {menuItem(MSG_MENU_NEW_REGISTER),
                                menuItem(MSG_MENU_OPEN),
                                menuItem(MSG_MENU_OPEN_IN_NEW_REGISTER),
                                data->recentsMenu,
                                menuBar(),
                                menuItem(MSG_MENU_INSERT),
                                menuBar(),
                                menuItem(M_SAVE),
                                menuItem(MSG_MENU_SAVE_AS),
                                menuItem(M_SAVE_ALL),
                                menuItem(MSG_MENU_EXPORT),
                                menuBar(),
                                menuSub(MSG_PRINT, {menuItem(MSG_MENU_NOW), menuItem(MSG_MENU_CUSTOM)}),
                                menuBar(),
                                menuSub(MSG_CLOSE, {menuItem(MSG_MENU_CURRENT_REGISTER),
                                                    menuItem(M_CLOSE_ALL), menuItem(M_CLOSE_OTHERS)}),
                                menuBar(),
                                menuItem(MSG_MENU_ABOUT_QUILLAX),
                                menuBar(),
                                menuItem(MSG_MENU_ICONIFY),
                                menuBar(),
                                menuItem(MSG_MENU_QUIT)});
}

Object *editMenu()
{
    return menuOf(MSG_EDIT, {menuItem(M_CUT), menuItem(M_COPY), menuItem(M_PASTE), menuBar(),
                             menuItem(MSG_MENU_DELETE), menuBar(), menuItem(M_UNDO), menuItem(M_REDO),
                             menuBar(), menuItem(M_ERASE), menuBar(), menuItem(MSG_MENU_SELECT_ALL)});
}

Object *modifyMenu()
{
    // The justify items are of the Check kind because their marks follow the page's alignment
    // through checkCurrentAlignFunc, while the command itself comes from their trigger in
    // notifyModify.
    return menuOf(MSG_MODIFY, {menuSub(MSG_WRAP_MARKED_TEXT_AT, {menuItem(M_WRAP79), menuItem(M_WRAPN)}),
                               menuItem(M_UNWRAP), menuBar(), menuItem(M_UPPER), menuItem(M_LOWER), menuBar(),
                               menuItem(M_JUSTIFY_LEFT, MenuItemKind::Check),
                               menuItem(M_JUSTIFY_RIGHT, MenuItemKind::Check),
                               menuItem(M_JUSTIFY_CENTER, MenuItemKind::Check)});
}

Object *navigationMenu()
{
    return menuOf(MSG_NAVIGATION,
                  {menuItem(M_FIND), menuItem(MSG_MENU_FIND_NEXT),
                   menuItem(MSG_FIND_PREVIOUS, MenuItemKind::Plain, "ctrl ."), menuItem(M_FIND_MARKED),
                   menuItem(M_FIND_FILES), menuItem(M_REPLACE), menuItem(M_REPLACE_NEXT),
                   menuItem(MSG_REPLACE_ALL, MenuItemKind::Plain, "ctrl r"), menuBar(),
                   menuItem(M_GOTO_LINE)});
}

Object *settingsMenu()
{
    // The tooltype items are toggles: notifySettings acts on their new check mark and not on the
    // trigger, so a change of MUIA_Menuitem_Checked that notifies is itself the command.
    return menuOf(
        MSG_SETTINGS,
        {menuItem(MSG_MENU_EDIT_PREFERENCES), menuItem(MSG_EDIT_TOOLBAR_PREFS, MenuItemKind::Plain, "ctrl t"),
         menuBar(), menuItem(MSG_MENU_MUI), menuBar(),
         menuSub(MSG_TOOLTYPES,
                 {menuItem(M_TOOL_BAR, MenuItemKind::Toggle), menuItem(M_INFO_BAR, MenuItemKind::Toggle),
                  menuItem(M_LIST, MenuItemKind::Toggle), menuItem(M_FIXED_FONT, MenuItemKind::Toggle),
                  menuItem(M_CREATE_ICON, MenuItemKind::Toggle),
                  menuItem(M_CONVERT_TABS, MenuItemKind::Toggle)}),
         menuBar(), menuItem(MSG_MENU_SAVE_TOOLTYPES)});
}

// ---- the items' state ----

void enable(Object *obj, IPTR on)
{
    if (obj)
        SetAttrs(obj, MUIA_Menuitem_Enabled, on);
}

void enableItem(WinData *data, LONG number, IPTR on)
{
    enable(menuItem(data, number), on);
}

// Quietly: a check mark shows a state and must never pass on as the item's command.
void showChecked(WinData *data, LONG number, IPTR on)
{
    if (Object *it = menuItem(data, number))
        nnset(it, MUIA_Menuitem_Checked, on);
}

void retitle(WinData *data, LONG item, LONG title)
{
    // The item is found by its user data, which a new title leaves alone. It therefore keeps
    // answering to the same number whichever text it shows.
    if (Object *it = menuItem(data, item))
        SetAttrs(it, MUIA_Menuitem_Title, getMenuString(title));
}

// One MUIM_MultiSet of MUIA_Menuitem_Enabled over the items found.
void enableItems(WinData *data, std::span<const LONG> numbers, IPTR on)
{
    // Numbers without an item are skipped. The list must hold no null object, since a zero ends
    // the object list of MUIM_MultiSet and would cut off the items behind it.
    std::vector<Object *> objs;
    for (LONG n : numbers)
        if (Object *it = menuItem(data, n))
            objs.push_back(it);
    // Also covers a missing strip: menuItem() then returns null for each number, the list stays
    // empty, and the method call on data->menuStrip below is not reached.
    if (objs.empty())
        return;
    // The message is built by hand because the number of objects varies. For two items a and b it
    // ends up as MUIM_MultiSet, MUIA_Menuitem_Enabled, on, a, b, 0.
    std::vector<IPTR> msg = {MUIM_MultiSet, MUIA_Menuitem_Enabled, on};
    for (Object *o : objs)
        msg.push_back(toIPTR(o));
    msg.push_back(0);
    DoMethodA(data->menuStrip, reinterpret_cast<Msg>(msg.data()));
}

// ---- hooks: each gets the window's instance data, then the value ----

WinData *hookData(APTR msg)
{
    // MUIM_CallHook hands a hook the address of the words that follow the hook pointer, so word 0
    // is the instance data and word 1 the value. CallHook() in runMenuStateHooks packs its
    // arguments in the same order, which lets one hook serve both ways in.
    return reinterpret_cast<WinData *>(static_cast<IPTR *>(msg)[0]);
}

IPTR hookValue(APTR msg)
{
    // Valid just for hooks whose notification passes a second word. The Open All and MUI settings
    // hooks are registered with the instance data alone and must not call this.
    return static_cast<IPTR *>(msg)[1];
}

IPTR checkChangesFunc(Hook *, APTR, APTR msg)
{
    enableItem(hookData(msg), M_SAVE, hookValue(msg));
    return 0;
}

IPTR checkMenuEditFunc(Hook *, APTR, APTR msg)
{
    WinData *data = hookData(msg);
    // The value says whether the page has marked text. Paste depends on the clipboard instead, so
    // it is asked for separately, and its state is refreshed whenever this hook runs, not when the
    // clipboard changes.
    enableItems(data, markedItems, hookValue(msg));
    enableItem(data, M_PASTE, clipContent());
    return 0;
}

IPTR checkUndoFunc(Hook *, APTR, APTR msg)
{
    enableItem(hookData(msg), M_UNDO, hookValue(msg));
    return 0;
}

IPTR checkRedoFunc(Hook *, APTR, APTR msg)
{
    enableItem(hookData(msg), M_REDO, hookValue(msg));
    return 0;
}

IPTR checkCurrentAlignFunc(Hook *, APTR, APTR msg)
{
    WinData *data = hookData(msg);
    const auto align = static_cast<LONG>(hookValue(msg));
    // All three marks are set on each call, so exactly one ends up checked. An alignment that is
    // neither left nor right counts as centred.
    showChecked(data, M_JUSTIFY_LEFT, align == ALIGN_LEFT);
    showChecked(data, M_JUSTIFY_RIGHT, align == ALIGN_RIGHT);
    showChecked(data, M_JUSTIFY_CENTER, align != ALIGN_LEFT && align != ALIGN_RIGHT);
    return 0;
}

IPTR checkClosePageFunc(Hook *, APTR, APTR msg)
{
    // These items make sense with more than one page, so they follow MUIA_MGroup_SeveralPages
    // together.
    static constexpr LONG severalPagesItems[] = {M_CLOSE_ALL, M_SAVE_ALL, M_CLOSE_OTHERS};
    enableItems(hookData(msg), severalPagesItems, hookValue(msg));
    return 0;
}

IPTR checkFindFunc(Hook *, APTR, APTR msg)
{
    // The attribute tells whether the panel is hidden: TRUE brings back the Find title, FALSE
    // shows the one for closing the panel.
    retitle(hookData(msg), M_FIND, hookValue(msg) ? M_FIND : T_CLOSE_FIND);
    return 0;
}

IPTR checkFindFilesFunc(Hook *, APTR, APTR msg)
{
    retitle(hookData(msg), M_FIND_FILES, hookValue(msg) ? M_FIND_FILES : T_HIDE_FIND_FILES);
    return 0;
}

IPTR checkGoToLineFunc(Hook *, APTR, APTR msg)
{
    // The test runs the other way round from the two find hooks, because this attribute reports
    // that the row is shown, not that it is hidden.
    retitle(hookData(msg), M_GOTO_LINE, hookValue(msg) ? T_CLOSE_GOTO_LINE : M_GOTO_LINE);
    return 0;
}

// The replace row comes and goes inside a shown find panel: Find... keeps the title its
// visibility gave it, since choosing the item closes the panel either way.
IPTR checkEnableReplaceFunc(Hook *, APTR, APTR msg)
{
    // Replace and Replace Next exclude each other: once the replace row is there, the item that
    // brings it up goes off and the one that uses it comes on. checkDisableReplaceFunc undoes
    // exactly this.
    WinData *data = hookData(msg);
    enableItem(data, M_REPLACE, FALSE);
    enableItem(data, M_REPLACE_NEXT, TRUE);
    return 0;
}

IPTR checkDisableReplaceFunc(Hook *, APTR, APTR msg)
{
    WinData *data = hookData(msg);
    enableItem(data, M_REPLACE, TRUE);
    enableItem(data, M_REPLACE_NEXT, FALSE);
    return 0;
}

IPTR openOneRecentFunc(Hook *, APTR obj, APTR msg)
{
    WinData *data = hookData(msg);
    // The subtraction is unsigned, so a number below RECENT_FIRST_UDATA wraps to a huge index and
    // fails the same range test as one that is too high. RECENT_FIRST_UDATA + 2 gives index 2 and
    // needs at least three paths. The test also catches items still shown after a failed rebuild,
    // when recentPaths is empty.
    const IPTR index = hookValue(msg) - RECENT_FIRST_UDATA;
    if (index >= data->recentPaths.size())
        return 0;
    // A copy: opening may rebuild the recents before the call returns.
    std::string path = data->recentPaths[index];
    // The object a hook gets from MUIM_CallHook is the one the method was called on, here the
    // window, as notifyProject names it as the target.
    DoMethod(static_cast<Object *>(obj), MUIM_Win_OpenOneFile, path.data(), FALSE);
    return 0;
}

IPTR openAllRecentsFunc(Hook *, APTR, APTR msg)
{
    openAllRecents(hookData(msg));
    return 0;
}

IPTR openAppConfigWinFunc(Hook *, APTR obj, APTR msg)
{
    openAppConfigWin(hookData(msg), static_cast<Object *>(obj));
    return 0;
}

// The hooks have static storage because the notifications keep their addresses for as long as the
// items and the workspace live.
Hook checkChangesHook{checkChangesFunc};
Hook checkMenuEditHook{checkMenuEditFunc};
Hook checkUndoHook{checkUndoFunc};
Hook checkRedoHook{checkRedoFunc};
Hook checkCurrentAlignHook{checkCurrentAlignFunc};
Hook checkClosePageHook{checkClosePageFunc};
Hook checkFindHook{checkFindFunc};
Hook checkFindFilesHook{checkFindFilesFunc};
Hook checkGoToLineHook{checkGoToLineFunc};
Hook checkEnableReplaceHook{checkEnableReplaceFunc};
Hook checkDisableReplaceHook{checkDisableReplaceFunc};
Hook openOneRecentHook{openOneRecentFunc};
Hook openAllRecentsHook{openAllRecentsFunc};
Hook openAppConfigWinHook{openAppConfigWinFunc};

// ---- notifications ----

template <class... A> void onTrigger(WinData *data, LONG number, Object *target, A... action)
{
    // A missing item is passed over without an error, so this has to run after createMenu() has
    // built the strip; earlier, no notification would be set.
    if (Object *it = menuItem(data, number))
        muiNotify(it, MUIA_Menuitem_Trigger, MUIV_EveryTime, target, action...);
}

template <class... A> void onChecked(WinData *data, LONG number, Object *target, A... action)
{
    // Unlike a trigger, this fires on a change of the check mark, including one made by code with
    // a plain set. Code that merely shows a state therefore uses nnset.
    if (Object *it = menuItem(data, number))
        muiNotify(it, MUIA_Menuitem_Checked, MUIV_EveryTime, target, action...);
}

void onWorkspace(WinData *data, Object *win, IPTR attr, IPTR trigger, Hook *hook,
                 IPTR value = MUIV_TriggerValue)
{
    // The window is the target, so it is also the object the hook receives. With the default value
    // MUI puts in the attribute's new value when the notification fires; a caller that waits for
    // one fixed value passes that constant instead.
    muiNotify(data->workspace, attr, trigger, win, MUIM_CallHook, hook, data, value);
}

// Typed as IPTR so that the templates deduce a full argument word for it and not an int.
constexpr IPTR NO_DRAWER = 0;

void notifyProject(WinData *data, Object *win)
{
    Object *ws = data->workspace;
    onTrigger(data, MSG_MENU_NEW_REGISTER, win, MUIM_Win_NewPage);
    // Open and Open In New Register differ in the first argument alone: TRUE here, FALSE there.
    // Insert shares TRUE with Open and is told apart by PAGE_OPEN_INSERT.
    onTrigger(data, MSG_MENU_OPEN, ws, MUIM_MGroup_AskMeOpenOneOrMoreFiles, TRUE, PAGE_OPEN_LOAD, NO_DRAWER);
    onTrigger(data, MSG_MENU_OPEN_IN_NEW_REGISTER, ws, MUIM_MGroup_AskMeOpenOneOrMoreFiles, FALSE,
              PAGE_OPEN_LOAD, NO_DRAWER);
    onTrigger(data, M_OPEN_ALL, win, MUIM_CallHook, &openAllRecentsHook, data);
    onTrigger(data, MSG_MENU_INSERT, ws, MUIM_MGroup_AskMeOpenOneOrMoreFiles, TRUE, PAGE_OPEN_INSERT,
              NO_DRAWER);
    onTrigger(data, M_SAVE, ws, MUIM_MGroup_AskMeSaveFile);
    onTrigger(data, MSG_MENU_SAVE_AS, ws, MUIM_MGroup_AskMeSaveAsFile);
    onTrigger(data, M_SAVE_ALL, ws, MUIM_MGroup_AskMeSaveAllPages);
    // Actions that belong to the window are started by setting one of its attributes to TRUE,
    // while work on pages goes to the workspace.
    onTrigger(data, MSG_MENU_EXPORT, win, MUIM_Set, MUIA_Win_Export, TRUE);
    onTrigger(data, MSG_MENU_NOW, win, MUIM_Set, MUIA_Win_PrintNow, TRUE);
    onTrigger(data, MSG_MENU_CUSTOM, win, MUIM_Set, MUIA_Win_PrintCustom, TRUE);
    onTrigger(data, MSG_MENU_CURRENT_REGISTER, ws, MUIM_MGroup_AskMeCloseCurrentPage);
    onTrigger(data, M_CLOSE_ALL, ws, MUIM_MGroup_AskMeCloseAllPages);
    onTrigger(data, M_CLOSE_OTHERS, ws, MUIM_MGroup_AskMeCloseOtherPages);
    onTrigger(data, MSG_MENU_ABOUT_QUILLAX, win, MUIM_Set, MUIA_Win_About, TRUE);
    onTrigger(data, MSG_MENU_ICONIFY, win, MUIM_Set, MUIA_Win_Iconify, TRUE);
    onTrigger(data, MSG_MENU_QUIT, ws, MUIM_MGroup_AskMeQuit);
    // The recent items are reached by pointer, not through menuItem(), because that searches the
    // strip and finds no item outside it. The notification sits on the item itself, so it survives
    // being taken out of the submenu and put back.
    for (int k = 0; k < RECENT_ITEMS; ++k) {
        // The position is passed as a constant, not the path, so the hook looks up whatever path
        // is in that slot when the item is chosen and nothing needs registering again after a
        // rebuild.
        const IPTR udata = static_cast<IPTR>(RECENT_FIRST_UDATA + k);
        if (Object *it = data->recentItems[k])
            muiNotify(it, MUIA_Menuitem_Trigger, MUIV_EveryTime, win, MUIM_CallHook, &openOneRecentHook, data,
                      udata);
    }
}

void notifyEdit(WinData *data)
{
    // A notification stores the pointer and not the text, so a string passed this way must live as
    // long as the item. Literals do; a local buffer would not.
    static constexpr CONST_STRPTR clipCut = "CUT", clipCopy = "COPY", clipPaste = "PASTE",
                                  clipDelete = "DELETE", clipUndo = "UNDO", clipRedo = "REDO",
                                  clipErase = "ERASE", clipSelectAll = "SELECTALL";
    Object *ws = data->workspace;
    onTrigger(data, M_CUT, ws, MUIM_MGroup_AskMeClip, clipCut);
    onTrigger(data, M_COPY, ws, MUIM_MGroup_AskMeClip, clipCopy);
    onTrigger(data, M_PASTE, ws, MUIM_MGroup_AskMeClip, clipPaste);
    onTrigger(data, MSG_MENU_DELETE, ws, MUIM_MGroup_AskMeClip, clipDelete);
    onTrigger(data, M_UNDO, ws, MUIM_MGroup_AskMeClip, clipUndo);
    onTrigger(data, M_REDO, ws, MUIM_MGroup_AskMeClip, clipRedo);
    onTrigger(data, M_ERASE, ws, MUIM_MGroup_AskMeClip, clipErase);
    onTrigger(data, MSG_MENU_SELECT_ALL, ws, MUIM_MGroup_AskMeClip, clipSelectAll);
}

void notifyModify(WinData *data, Object *win)
{
    static constexpr CONST_STRPTR clipUpper = "ToUpper", clipLower = "ToLower";
    Object *ws = data->workspace;
    onTrigger(data, M_WRAP79, ws, MUIM_MGroup_AskMeWrapMarkedToN, 78);
    onTrigger(data, M_WRAPN, win, MUIM_Set, MUIA_Win_WrapCustom, TRUE);
    onTrigger(data, M_UNWRAP, ws, MUIM_MGroup_AskMeUnwrapMarkedT);
    onTrigger(data, M_UPPER, ws, MUIM_MGroup_AskMeClip, clipUpper);
    onTrigger(data, M_LOWER, ws, MUIM_MGroup_AskMeClip, clipLower);
    // Bound to the trigger and not to the check mark, so that moving to a page with another
    // alignment, which changes the marks, does not realign any text.
    onTrigger(data, M_JUSTIFY_LEFT, ws, MUIM_MGroup_AskMeChangeAlignText, ALIGN_LEFT);
    onTrigger(data, M_JUSTIFY_RIGHT, ws, MUIM_MGroup_AskMeChangeAlignText, ALIGN_RIGHT);
    onTrigger(data, M_JUSTIFY_CENTER, ws, MUIM_MGroup_AskMeChangeAlignText, ALIGN_CENTER);
}

void notifyNavigation(WinData *data)
{
    Object *ws = data->workspace;
    // Find and Replace open the same panel through one method; the argument, FALSE here and TRUE
    // for Replace, tells them apart.
    onTrigger(data, M_FIND, ws, MUIM_MGroup_AskMeHSFind, FALSE);
    onTrigger(data, MSG_MENU_FIND_NEXT, ws, MUIM_Set, MUIA_MGroup_FindNext, TRUE);
    onTrigger(data, MSG_FIND_PREVIOUS, ws, MUIM_Set, MUIA_MGroup_FindPrevious, TRUE);
    onTrigger(data, M_FIND_MARKED, ws, MUIM_MGroup_AskMeFindMarked);
    onTrigger(data, M_FIND_FILES, ws, MUIM_MGroup_AskMeHSFindFiles);
    onTrigger(data, M_REPLACE, ws, MUIM_MGroup_AskMeHSFind, TRUE);
    onTrigger(data, M_REPLACE_NEXT, ws, MUIM_Set, MUIA_MGroup_ReplaceNext, TRUE);
    onTrigger(data, MSG_REPLACE_ALL, ws, MUIM_MGroup_AskMeReplaceAllInCurrPage);
    onTrigger(data, M_GOTO_LINE, ws, MUIM_MGroup_AskMeHSGoToLine);
}

void notifySettings(WinData *data, Object *win)
{
    Object *ws = data->workspace;
    onTrigger(data, MSG_MENU_EDIT_PREFERENCES, win, MUIM_Set, MUIA_Win_EditPrefs, TRUE);
    onTrigger(data, MSG_EDIT_TOOLBAR_PREFS, win, MUIM_Set, MUIA_Win_ToolbarPrefs, TRUE);
    onTrigger(data, MSG_MENU_MUI, win, MUIM_CallHook, &openAppConfigWinHook, data);
    // The show/hide methods take "hide": the opposite of the new check mark.
    onChecked(data, M_TOOL_BAR, ws, MUIM_MGroup_AskMeHSToolBar, MUIV_NotTriggerValue);
    onChecked(data, M_INFO_BAR, ws, MUIM_MGroup_AskMeHSInfoBar, MUIV_NotTriggerValue);
    onChecked(data, M_LIST, ws, MUIM_MGroup_AskMeHSList, MUIV_NotTriggerValue);
    // These three attributes have the same sense as the check mark, so the new state goes through
    // as it is, unlike the hide methods above.
    onChecked(data, M_FIXED_FONT, ws, MUIM_Set, MUIA_MGroup_FixedFont, MUIV_TriggerValue);
    onChecked(data, M_CREATE_ICON, ws, MUIM_Set, MUIA_MGroup_CreateIcon, MUIV_TriggerValue);
    onChecked(data, M_CONVERT_TABS, ws, MUIM_Set, MUIA_MGroup_ConvertTabs, MUIV_TriggerValue);
    onTrigger(data, MSG_MENU_SAVE_TOOLTYPES, win, MUIM_Set, MUIA_Win_SaveToolTypes, TRUE);
}

void notifyPageState(WinData *data, Object *win)
{
    // From here on the workspace drives the menu: a change in one of these attributes runs the
    // hook that updates the items. Notifications tell of changes alone, so the values at the start
    // are fetched by runMenuStateHooks.
    onWorkspace(data, win, MUIA_MGroup_Changes, MUIV_EveryTime, &checkChangesHook);
    onWorkspace(data, win, MUIA_MGroup_Marked, MUIV_EveryTime, &checkMenuEditHook);
    onWorkspace(data, win, MUIA_MGroup_Undo, MUIV_EveryTime, &checkUndoHook);
    onWorkspace(data, win, MUIA_MGroup_Redo, MUIV_EveryTime, &checkRedoHook);
    onWorkspace(data, win, MUIA_MGroup_Align, MUIV_EveryTime, &checkCurrentAlignHook);
    onWorkspace(data, win, MUIA_MGroup_SeveralPages, MUIV_EveryTime, &checkClosePageHook);
    onWorkspace(data, win, MUIA_MGroup_FindHidden, MUIV_EveryTime, &checkFindHook);
    onWorkspace(data, win, MUIA_MGroup_FindFilesHidden, MUIV_EveryTime, &checkFindFilesHook);
    onWorkspace(data, win, MUIA_MGroup_GoToLineShown, MUIV_EveryTime, &checkGoToLineHook);
    // Split over two hooks by trigger value, TRUE and FALSE. Each one knows its state from being
    // called, so the constant passed along is not read.
    onWorkspace(data, win, MUIA_MGroup_ReplaceMode, TRUE, &checkEnableReplaceHook, TRUE);
    onWorkspace(data, win, MUIA_MGroup_ReplaceMode, FALSE, &checkDisableReplaceHook, FALSE);
}

// ---- the recent-files submenu ----

void attachEmpty(WinData *data)
{
    // The flag guards against adding an item that is already in the list, and it records who owns
    // the item: the submenu while it is set, the instance data otherwise.
    if (data->emptyAttached)
        return;
    // The flag is set on success alone. After a failure the item still counts as detached, so a
    // later rebuild tries again and disposeDetachedRecentItems still frees it.
    if (DoMethod(data->recentsMenu, MUIM_Family_AddHead, data->emptyItem))
        data->emptyAttached = TRUE;
    // The placeholder is there to be read, not chosen, and without a recent file Open All has
    // nothing to open.
    enable(data->emptyItem, FALSE);
    enableItem(data, M_OPEN_ALL, FALSE);
}

void detachEmpty(WinData *data)
{
    if (!data->emptyAttached)
        return;
    // Removing does not dispose: the item belongs to the instance data again and can be put back
    // when the list runs empty.
    DoMethod(data->recentsMenu, MUIM_Family_Remove, data->emptyItem);
    data->emptyAttached = FALSE;
}

// Takes the recent items from index `from` on out of the submenu.
void detachRecentItems(WinData *data, size_t from)
{
    for (size_t k = from; k < RECENT_ITEMS; ++k) {
        if (!data->recentAttached[k])
            continue;
        // The item lives on outside the submenu with its notification in place, ready for
        // showRecentItems to attach it again. Clearing the flag hands its disposal back to
        // disposeDetachedRecentItems.
        DoMethod(data->recentsMenu, MUIM_Family_Remove, data->recentItems[k]);
        data->recentAttached[k] = FALSE;
    }
}

void showRecentItems(WinData *data)
{
    // There is a fixed set of items, so labels beyond RECENT_ITEMS get none. If three files follow
    // five, items 0 to 2 get new titles and items 3 and 4 are taken out further down.
    const size_t shown = std::min<size_t>(data->recentLabels.size(), RECENT_ITEMS);
    for (size_t k = 0; k < shown; ++k) {
        Object *it = data->recentItems[k];
        SetAttrs(it, MUIA_Menuitem_Title, data->recentLabels[k].c_str());
        if (data->recentAttached[k])
            continue;
        // The first item goes to the head and each later one behind its predecessor, which keeps
        // the order of the file and leaves the bar and Open All at the end. With items 0 and 1
        // attached and three files to show, item 2 goes in behind item 1.
        const IPTR added =
            k == 0 ? DoMethod(data->recentsMenu, MUIM_Family_AddHead, it)
                   : DoMethod(data->recentsMenu, MUIM_Family_Insert, it, data->recentItems[k - 1]);
        // Records what really happened, since the flag decides both whether the item may be
        // removed and who disposes of it.
        data->recentAttached[k] = added ? TRUE : FALSE;
    }
    if (shown > 0) {
        detachEmpty(data);
        // Open All is worth having with one file too.
        enableItem(data, M_OPEN_ALL, TRUE);
    }
    detachRecentItems(data, shown);
    // Runs after the recent items have been taken out, so the placeholder never stands beside an
    // old file.
    if (shown == 0)
        attachEmpty(data);
}

// The file's lines and their labels into the instance; false (and nothing held) when a line
// or a copy got no memory.
bool takeRecents(WinData *data, STRPTR *lines, LONG count)
{
    // Null lines mean that the conversion failed. A valid list with a count of 0 is a success and
    // leads to the Empty item.
    if (!lines)
        return false;
    for (LONG i = 0; i < count; ++i)
        if (!lines[i])
            return false;
    // Paths and labels must stay the same length, as the label at index k names the path at index
    // k. If memory runs out half way both are emptied, so no item can open a path that belongs to
    // another label. The labels are appended, so the caller must have cleared the old ones.
    try {
        data->recentPaths.assign(lines, lines + count);
        for (std::string copy : data->recentPaths) // shortened in place
            data->recentLabels.emplace_back(convertStrToMenuLabel(copy.data(), data->recentsMenuWidth));
    } catch (const std::bad_alloc &) {
        data->recentPaths.clear();
        data->recentLabels.clear();
        return false;
    }
    return true;
}

void runBufferedInput(WinData *data, Object *win)
{
    // The stored application may not be set yet; the window then supplies the one it belongs to,
    // and without either nothing is done.
    Object *app =
        data->application ? data->application : reinterpret_cast<Object *>(xget(win, MUIA_ApplicationObject));
    if (app)
        DoMethod(app, MUIM_Application_InputBuffered);
}

} // namespace

Object *createMenu(WinData *data)
{
    // The Empty item and the recent items are made outside the strip and start detached. The first
    // rebuildRecents() gives the recent items their real titles and fills the submenu.
    data->emptyItem = NewObject(MenuitemClass(), nullptr, MUIA_Menuitem_Title, getMenuString(M_EMPTY));
    // The user data numbers must stay clear of the catalog numbers, because menuItem() searches by
    // user data and could otherwise return a recent file in place of a command.
    for (int k = 0; k < RECENT_ITEMS; ++k)
        data->recentItems[k] =
            NewObject(MenuitemClass(), nullptr, MUIA_Menuitem_Title, getMenuString(M_EMPTY), MUIA_UserData,
                      static_cast<IPTR>(RECENT_FIRST_UDATA + k));
    // Reset before anything is tested for failure, since disposeDetachedRecentItems goes by these
    // flags to decide what to free.
    data->emptyAttached = FALSE;
    data->recentAttached = {};
    data->menuStrip =
        menuStrip({projectMenu(data), editMenu(), modifyMenu(), navigationMenu(), settingsMenu()});
    // All or nothing: the code that fills the submenu uses the recent items without testing them
    // for null, so one missing item makes the whole menu fail.
    bool itemsMade = data->emptyItem != nullptr;
    for (Object *it : data->recentItems)
        itemsMade = itemsMade && it != nullptr;
    if (!data->menuStrip || !itemsMade) {
        // Disposing the strip takes its submenus with it, so recentsMenu would dangle and is
        // cleared as well. The recent items are not in the tree yet and need their own disposal.
        if (data->menuStrip)
            DisposeObject(data->menuStrip);
        data->menuStrip = nullptr;
        data->recentsMenu = nullptr;
        disposeDetachedRecentItems(data);
    }
    return data->menuStrip;
}

Object *menuItem(WinData *data, LONG number)
{
    if (!data->menuStrip)
        return nullptr;
    // Each item carries its catalog number as user data, which makes the number its key. The
    // result is null when the strip or the item is missing, and recent items outside the submenu
    // are not found, so callers must test it.
    return reinterpret_cast<Object *>(DoMethod(data->menuStrip, MUIM_FindUData, static_cast<IPTR>(number)));
}

void setInitialMenuState(WinData *data)
{
    // The hidden flags are inverted because a check mark means shown, while the other settings are
    // taken as they are.
    const std::pair<LONG, BOOL> checks[] = {
        {M_FIXED_FONT, data->fixedFont},    {M_CREATE_ICON, data->createIcon},
        {M_LIST, !data->listHidden},        {M_TOOL_BAR, !data->toolBarHidden},
        {M_INFO_BAR, !data->infoBarHidden}, {M_CONVERT_TABS, data->convertTabs},
    };
    // Quietly: the toggles' notifications would pass these on as commands.
    for (const auto &[number, on] : checks)
        if (Object *it = menuItem(data, number))
            nnset(it, MUIA_Menuitem_Checked, on ? TRUE : FALSE);
    // Disabled until the workspace reports a state that allows them. The list holds all of
    // markedItems plus those that depend on changes, undo, redo, the clipboard or the number of
    // pages.
    static constexpr LONG needPageState[] = {
        M_SAVE,   M_SAVE_ALL, M_CLOSE_ALL, M_CLOSE_OTHERS, M_CUT,          M_COPY,          M_PASTE,
        M_UNDO,   M_REDO,     M_ERASE,     M_FIND_MARKED,  M_JUSTIFY_LEFT, M_JUSTIFY_RIGHT, M_JUSTIFY_CENTER,
        M_WRAP79, M_WRAPN,    M_UNWRAP,    M_UPPER,        M_LOWER};
    enableItems(data, needPageState, FALSE);
}

void notifyMenu(WinData *data, Object *win)
{
    // Call this once per menu: notifications add up, so a second call would make each command run
    // twice.
    notifyProject(data, win);
    notifyEdit(data);
    notifyModify(data, win);
    notifyNavigation(data);
    notifySettings(data, win);
    notifyPageState(data, win);
}

void runMenuStateHooks(WinData *data, Object *win)
{
    // The same hooks that the notifications use are run by hand with the current values, because a
    // value that was set before notifyMenu() has told nobody. This comes after
    // setInitialMenuState(), which would disable the items again.
    const std::pair<Hook *, IPTR> hooks[] = {{&checkChangesHook, MUIA_MGroup_Changes},
                                             {&checkMenuEditHook, MUIA_MGroup_Marked},
                                             {&checkUndoHook, MUIA_MGroup_Undo},
                                             {&checkRedoHook, MUIA_MGroup_Redo}};
    for (const auto &[hook, attr] : hooks)
        CallHook(hook, win, data, xget(data->workspace, attr));
    // The justify checks show the first page's alignment, as its tool-bar toggle already does.
    const auto align = static_cast<LONG>(xget(data->workspace, MUIA_MGroup_Align));
    // The hook takes any unknown value as centred, so a value that is no alignment is kept from it
    // and the marks stay as they were.
    if (align == ALIGN_LEFT || align == ALIGN_CENTER || align == ALIGN_RIGHT)
        CallHook(&checkCurrentAlignHook, win, data, align);
}

IPTR updateRecentsLabels(WinData *data, Object *win)
{
    STRPTR buffer = loadRecents();
    // Tells an absent file from a failed conversion, as both can arrive with null lines. A missing
    // file empties the submenu; a file that was read but gave no lines is an error.
    const RecentsFile file = buffer ? RecentsFile::Read : RecentsFile::Missing;
    LONG count = 0;
    STRPTR *lines = convertRecents(buffer, &count);
    // The buffer goes before the lines are used, so the lines must own their text and not point
    // into it.
    std::free(buffer);
    const IPTR done = rebuildRecents(data, win, file, lines, count);
    // The lines can go now because rebuildRecents copies them into the instance's own strings.
    freeRecents(lines, count);
    return done;
}

IPTR rebuildRecents(WinData *data, Object *win, RecentsFile file, STRPTR *lines, LONG count)
{
    // The old paths go first: whatever follows, no item opens a path the file no longer holds.
    data->recentPaths.clear();
    data->recentLabels.clear();
    // For a missing file takeRecents is not called: both lists stay empty and showRecentItems puts
    // up the Empty item. If the copying fails, 0 is returned, and neither the submenu nor the
    // workspace is updated.
    if (file == RecentsFile::Read && !takeRecents(data, lines, count)) {
        // The items keep their titles (the menu holds its own copies) but open nothing until the
        // next rebuild.
        runBufferedInput(data, win);
        return 0;
    }
    showRecentItems(data);
    DoMethod(data->workspace, MUIM_MGroup_AskMeUpdateRecentsLabels, data->recentsMenuWidth);
    return 1;
}

void disposeDetachedRecentItems(WinData *data)
{
    // An attached item belongs to the submenu and goes with the strip; disposing of it here as
    // well would free it twice. The flags must therefore still be true to the submenu when this
    // runs.
    if (data->emptyItem && !data->emptyAttached)
        DisposeObject(data->emptyItem);
    data->emptyItem = nullptr;
    for (int k = 0; k < RECENT_ITEMS; ++k) {
        if (data->recentItems[k] && !data->recentAttached[k])
            DisposeObject(data->recentItems[k]);
        // Cleared for attached items too, since the strip takes care of those. A second call finds
        // nothing to do, but the recents cannot be rebuilt until createMenu() has made new items.
        data->recentItems[k] = nullptr;
    }
}

void checkToolBar(WinData *data, BOOL value)
{
    // For a tool bar shown or hidden by other means than this item. Without nnset the new mark
    // would send the show/hide method back to the workspace.
    if (Object *it = menuItem(data, M_TOOL_BAR))
        nnset(it, MUIA_Menuitem_Checked, value);
}

void openAllRecents(WinData *data)
{
    // Copies: opening the files rewrites the recents, which may rebuild the menu meanwhile.
    std::vector<std::string> paths = data->recentPaths;
    // Holds pointers into the strings of paths, so paths must neither change nor go away until the
    // method returns. Two files give a list of two pointers and the closing null.
    std::vector<STRPTR> list;
    for (std::string &p : paths)
        list.push_back(p.data());
    list.push_back(nullptr);
    // With no recent file a null pointer is passed instead of a list that holds nothing but its
    // end mark.
    DoMethod(data->workspace, MUIM_MGroup_AskMeOpenGivenFiles, paths.empty() ? nullptr : list.data(), FALSE);
}

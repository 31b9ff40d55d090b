/*
 * Runs the editor's main window as a MUI window class that stands between the workspace inside it,
 * the menus and the application. mNew builds the menu strip and the workspace, makes the window
 * around them and ties them together with notifications; from then on changes travel as
 * attributes, in both directions. OM_SET passes through mSet, which stores fields and may rewrite
 * tags, before the superclass sees the same list and notifies. Hooks and methods work on the one
 * WinData inside the object, whose address the notifications hold, so it must not move.
 */
#include "workspace/win.h"

#include "core/format.h"
#include "core/loc.h"
#include "core/quillax.h"
#include "core/utils.h"
#include "dos/dos.h"
#include "iffparse/iffparse.h"
#include "mui/application.h"
#include "mui/appmessage.h"
#include "mui/calls.h"
#include "mui/menu.h"
#include "mui/requester.h"
#include "mui/window.h"
#include "system/system.h"
#include "workspace/attrTable.h"
#include "workspace/mgroup.h"
#include "workspace/win_p.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace
{

// Bytes for one dropped path, its ending NUL included.
constexpr size_t PATH_SIZE = 2048;

// MUIM_CallHook hands a hook the parameters that followed it in the notification. The first is the
// WinData, so a new notification for any hook below must pass &d first.
WinData *winData(APTR message)
{
    return reinterpret_cast<WinData *>(static_cast<IPTR *>(message)[0]);
}

// Opens a dropped or remembered name: a drawer starts the Open requester there.
IPTR openPath(WinData &d, CONST_STRPTR path)
{
    if (isDrawer(path))
        return DoMethod(d.workspace, MUIM_MGroup_AskMeOpenOneOrMoreFiles, FALSE, PAGE_OPEN_LOAD, path);
    return DoMethod(d.workspace, MUIM_MGroup_AskMeOpenFilePage, path, FALSE);
}

// ---- title ----

void setTitleText(WinData &d, CONST_STRPTR text)
{
    // "Work:a.txt" becomes "Quillax [Work:a.txt]". A path too long for the buffer is cut at its
    // end, closing bracket included, and snprintf still adds the NUL.
    std::snprintf(d.title.data(), d.title.size(), "Quillax [%s]", text);
}

// The title the window shows for a page's path or name; false when it stays as it is.
bool titleRule(WinData &d, CONST_STRPTR value)
{
    // A null value means asking the workspace for its title. With paths switched off the fixed
    // program title wins over whatever was passed; with them on, an empty text gives false and
    // mSet drops the tag.
    CONST_STRPTR text = value ? value : reinterpret_cast<CONST_STRPTR>(xget(d.workspace, MUIA_MGroup_Title));
    if (!d.pathInTitle) {
        std::snprintf(d.title.data(), d.title.size(), "%s", _(MSG_QUILLAX_A_MARRANO_EDITOR));
        return true;
    }
    if (!text || !*text)
        return false;
    setTitleText(d, text);
    return true;
}

// Rewrites the title as soon as the setting changes, without waiting for the next page. It reads
// pathInTitle, so the new value must be stored before the call. Unlike titleRule it cannot leave
// the old title standing, so a workspace without a title gets the text for a new file.
void pathInTitleChanged(IClass *cl, WinData &d, Object *obj)
{
    if (d.pathInTitle) {
        auto text = reinterpret_cast<CONST_STRPTR>(xget(d.workspace, MUIA_MGroup_Title));
        setTitleText(d, text && *text ? text : _(MSG_NEW_FILE));
    } else {
        std::snprintf(d.title.data(), d.title.size(), "%s", _(MSG_QUILLAX_A_MARRANO_EDITOR));
    }
    auto t = tags(MUIA_Window_Title, d.title.data());
    opSet set{OM_SET, t, nullptr};
    // Sent to the superclass directly: d.title is already finished, and on the way through mSet
    // titleRule would put it in brackets a second time.
    DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(&set));
}

// ---- drops on the application icon ----

void collectDrops(WinData &d, const AppMessage *msg)
{
    // Drops are collected only while the window is iconified; otherwise the tag just goes on to
    // the superclass with the rest of the list.
    if (!d.iconified || !msg)
        return;
    // A second drop before the window is back adds to the first.
    for (LONG i = 0; i < msg->am_NumArgs; ++i) {
        const WBArg &arg = msg->am_ArgList[i];
        std::vector<char> path(PATH_SIZE, '\0');
        // The lock gives the drawer's path. An argument whose path cannot be had, or does not fit
        // the buffer, is left out and the others still count.
        if (!NameFromLock(arg.wa_Lock, path.data(), static_cast<LONG>(path.size())))
            continue;
        // A lock on Work:Docs with the name a.txt gives Work:Docs/a.txt. An empty name means the
        // lock itself was dropped, so the path stays Work:Docs and openPath later treats it as a
        // drawer.
        if (arg.wa_Name && *arg.wa_Name &&
            !AddPart(path.data(), arg.wa_Name, static_cast<ULONG>(path.size())))
            continue;
        // Kept as a string of its own, because the locks and names belong to the message and do
        // not outlast it.
        d.droppedPaths.emplace_back(path.data());
    }
}

void openDropped(WinData &d)
{
    if (d.droppedPaths.empty())
        return;
    // The list is taken over and emptied before the first file opens, so another request in the
    // meantime does not open the same paths again and new drops do not disturb the loop.
    const std::vector<std::string> paths = std::move(d.droppedPaths);
    d.droppedPaths.clear();
    for (const std::string &p : paths)
        openPath(d, p.c_str());
}

// ---- hooks ----

IPTR confirmQuitFunc(Hook *, APTR object, APTR message)
{
    WinData &d = *winData(message);
    auto *win = static_cast<Object *>(object);
    // A quit that will be refused is not confirmed first.
    if (d.confirmQuit && !d.printing) {
        // The index counts from 0: a last index of 2 means 3 pages, and with a single page the
        // question is left out.
        const LONG n = static_cast<LONG>(xget(d.workspace, MUIA_MGroup_LastPageIndex)) + 1;
        if (n > 1) {
            const std::string text = formatText(_(MSG_QUIT_WITH_SEVERAL_PAGES_OPEN),
                                                builtinString(MSG_QUIT_WITH_SEVERAL_PAGES_OPEN), {n});
            // The text goes through "%s" so that a percent sign in it is not read as a format.
            // MUI_Request gives 1 for the first button; any other answer ends the hook with
            // nothing closed.
            if (MUI_Request(d.application, win, 0, _(MSG_CONFIRM_QUIT), _(MSG_BUTTONS_QUIT_CANCEL), "%s",
                            text.c_str()) != 1)
                return 0;
        }
    }
    // Also reached while printing, without the question: the request still goes to the workspace,
    // which has to answer it.
    DoMethod(d.workspace, MUIM_MGroup_AskMeQuit);
    return 0;
}

IPTR openAppConfigWinFunc(Hook *, APTR object, APTR message)
{
    openAppConfigWin(winData(message), static_cast<Object *>(object));
    return 0;
}

IPTR checkClipboardFunc(Hook *, APTR, APTR message)
{
    WinData &d = *winData(message);
    // Runs each time the window becomes active, because another program may have changed the
    // clipboard since; the state is read afresh and not remembered here.
    const BOOL text = clipContent();
    if (Object *paste = menuItem(&d, MSG_MENU_PASTE))
        SetAttrs(paste, MUIA_Menuitem_Enabled, text);
    // This attribute says that the clipboard is empty, so it takes the opposite of what the Paste
    // item gets.
    SetAttrs(d.workspace, MUIA_MGroup_ClipEmpty, text ? FALSE : TRUE);
    return 0;
}

IPTR checkToolBarFunc(Hook *, APTR, APTR message)
{
    // The second parameter of the notification, after the WinData; notifyWin passes FALSE.
    checkToolBar(winData(message), static_cast<BOOL>(static_cast<IPTR *>(message)[1]));
    return 0;
}

IPTR openAllRecentsFunc(Hook *, APTR, APTR message)
{
    openAllRecents(winData(message));
    return 0;
}

// The hooks last as long as the program, because a notification keeps the address of its hook and
// not a copy.
Hook confirmQuitHook{confirmQuitFunc, nullptr, nullptr};
Hook openAppConfigWinHook{openAppConfigWinFunc, nullptr, nullptr};
Hook checkClipboardHook{checkClipboardFunc, nullptr, nullptr};
Hook checkToolBarHook{checkToolBarFunc, nullptr, nullptr};
Hook openAllRecentsHook{openAllRecentsFunc, nullptr, nullptr};

// ---- notifications ----

void relay(Object *src, IPTR attr, Object *dst, IPTR dstAttr)
{
    // MUIV_TriggerValue stands for the value attr has just been given. The set goes through the
    // target's OM_SET, so whatever the workspace relays to the window passes mSet as well.
    muiNotify(src, attr, MUIV_EveryTime, dst, MUIM_Set, dstAttr, MUIV_TriggerValue);
}

// Call this once for a window, with d already in its final place: the hook notifications store &d,
// and a second call would make each notification act twice.
void notifyWin(WinData &d, Object *win)
{
    Object *ws = d.workspace;
    // The close gadget only raises a request, so the window stays open until the hook has asked
    // and the workspace has dealt with the quit.
    muiNotify(win, MUIA_Window_CloseRequest, TRUE, win, MUIM_CallHook, &confirmQuitHook, &d);
    muiNotify(win, MUIA_Window_Activate, TRUE, win, MUIM_CallHook, &checkClipboardHook, &d);
    // The window's keys choose the menu items they stand for, so a key does what its item does.
    static constexpr std::pair<CONST_STRPTR, LONG> keyItems[] = {{"-capslock ctrl t", MSG_EDIT_TOOLBAR_PREFS},
                                                                 {"-capslock ctrl .", MSG_FIND_PREVIOUS},
                                                                 {"-capslock ctrl r", MSG_REPLACE_ALL}};
    // A key whose item is not in the menu is simply not bound.
    for (auto [keys, number] : keyItems)
        if (Object *item = menuItem(&d, number))
            muiNotify(win, MUIA_Window_InputEvent, keys, item, MUIM_Set, MUIA_Menuitem_Trigger, item);
    // Only the opening is passed on; the workspace does not learn from this when the window
    // closes.
    muiNotify(win, MUIA_Window_Open, TRUE, ws, MUIM_Set, MUIA_MGroup_WindowOpen, TRUE);
    relay(ws, MUIA_MGroup_Sleep, win, MUIA_Window_Sleep);
    // Bringing a window to the front does not make it active, so one request needs two
    // notifications.
    muiNotify(ws, MUIA_MGroup_ToFront, TRUE, win, MUIM_Window_ToFront);
    muiNotify(ws, MUIA_MGroup_ToFront, TRUE, win, MUIM_Set, MUIA_Window_Activate, TRUE);
    muiNotify(ws, MUIA_MGroup_LastPageClosed, TRUE, win, MUIM_Set, MUIA_Win_LastPageClosed, TRUE);
    // The workspace's title arrives in mSet, where titleRule turns it into the text the superclass
    // shows.
    relay(ws, MUIA_MGroup_Title, win, MUIA_Window_Title);

    // Panel states and settings changed from the menus come back quietly.
    static constexpr std::pair<IPTR, IPTR> quiet[] = {
        {MUIA_MGroup_ToolBarHidden, MUIA_Win_ToolBarHidden},
        {MUIA_MGroup_InfoBarHidden, MUIA_Win_InfoBarHidden},
        {MUIA_MGroup_ListHidden, MUIA_Win_ListHidden},
        {MUIA_MGroup_FixedFont, MUIA_Win_FixedFont},
        {MUIA_MGroup_CreateIcon, MUIA_Win_CreateIcon},
        {MUIA_MGroup_ConvertTabs, MUIA_Win_ConvertTabs},
    };
    // MUIM_NoNotifySet still goes through mSet, so the field is stored, but nobody listening to
    // the window's attribute is woken. What attrChanged does is no notification, so a change of
    // the fixed font can still bring up its message.
    for (auto [from, to] : quiet)
        muiNotify(ws, from, MUIV_EveryTime, win, MUIM_NoNotifySet, to, MUIV_TriggerValue);
    // This lands in the same field as MUIA_Win_ListHidden, but under an attribute of its own and
    // with notification.
    relay(ws, MUIA_MGroup_ListHiddenState, win, MUIA_Win_ListHiddenState);
    // The dragged size is stored in listSizePerc, as MUIA_Win_ListSizePerc is. Only the latter is
    // in the settings below, so a drag is not sent back to the workspace it came from.
    relay(ws, MUIA_MGroup_ListSizeDragged, win, MUIA_Win_ListSizeDragged);
    // One request has two effects: the hook gets &d and FALSE, and the notification after it asks
    // the workspace itself.
    muiNotify(ws, MUIA_MGroup_TbHideRequest, MUIV_EveryTime, win, MUIM_CallHook, &checkToolBarHook, &d,
              FALSE);
    muiNotify(ws, MUIA_MGroup_TbHideRequest, MUIV_EveryTime, ws, MUIM_MGroup_AskMeHSToolBar, TRUE);
    relay(ws, MUIA_MGroup_TbOpenToolbarPrefs, win, MUIA_Win_ToolbarPrefs);
    relay(ws, MUIA_MGroup_TbButtonAdded, win, MUIA_Win_TbButtonAdded);
    relay(ws, MUIA_MGroup_TbButtonRemoved, win, MUIA_Win_TbButtonRemoved);
    relay(ws, MUIA_MGroup_TbButtonIDs, win, MUIA_Win_TbButtonIDs);

    // Settings from the preferences on to the workspace.
    static constexpr std::pair<IPTR, IPTR> settings[] = {
        {MUIA_Win_PathInTitle, MUIA_MGroup_PathInTitle},
        {MUIA_Win_InfoBarPos, MUIA_MGroup_InfoBarPos},
        {MUIA_Win_LineColPos, MUIA_MGroup_LineColPos},
        {MUIA_Win_ShowEOL, MUIA_MGroup_ShowEOL},
        {MUIA_Win_EOLPos, MUIA_MGroup_EOLPos},
        {MUIA_Win_ShowEncoding, MUIA_MGroup_ShowEncoding},
        {MUIA_Win_EncodingPos, MUIA_MGroup_EncodingPos},
        {MUIA_Win_ScrollButsDivision, MUIA_MGroup_ScrollButsDivision},
        {MUIA_Win_ScrollButsSide, MUIA_MGroup_ScrollButsSide},
        {MUIA_Win_NoImages, MUIA_MGroup_NoImages},
        {MUIA_Win_ListSizePerc, MUIA_MGroup_ListSizePerc},
        {MUIA_Win_ListPos, MUIA_MGroup_ListPos},
        {MUIA_Win_DropMode, MUIA_MGroup_DropMode},
        {MUIA_Win_ContextMenu, MUIA_MGroup_ContextMenu},
        {MUIA_Win_FunctionKeys, MUIA_MGroup_FunctionKeys},
        {MUIA_Win_WrapEnabled, MUIA_MGroup_WrapEnabled},
        {MUIA_Win_WrapColumn, MUIA_MGroup_WrapColumn},
        {MUIA_Win_Backups, MUIA_MGroup_Backups},
        {MUIA_Win_IntervalMinutes, MUIA_MGroup_BackupMinutes},
        {MUIA_Win_BackupDir, MUIA_MGroup_BackupDir},
        {MUIA_Win_DeleteBackups, MUIA_MGroup_DeleteBackups},
        {MUIA_Win_TbRemoveButton, MUIA_MGroup_TbRemoveButton},
        {MUIA_Win_TbDropButton, MUIA_MGroup_TbDropButton},
        {MUIA_Win_TbConfigure, MUIA_MGroup_TbConfigure},
        {MUIA_Win_TbButtons, MUIA_MGroup_TbButtons},
        {MUIA_Win_TbRemoveAllSeparators, MUIA_MGroup_TbRemoveAllSeparators},
        {MUIA_Win_TbRemoveAllButtons, MUIA_MGroup_TbRemoveAllButtons},
        {MUIA_Win_Printing, MUIA_MGroup_Printing},
    };
    // A setting reaches the workspace only if its tag leaves mSet intact, since the superclass
    // triggers these notifications. A new setting needs its pair in this table, and a place in
    // winAttrs or mSet if the window is to keep it too.
    for (auto [from, to] : settings)
        relay(win, from, ws, to);
}

// Toolbar commands arrive as attributes of the workspace. onTrigger answers one with a method of
// the workspace itself, request raises an attribute of the window for whoever listens to it, and
// the few others call a hook or set another workspace attribute.
void notifyToolbarWin(WinData &d, Object *win)
{
    Object *ws = d.workspace;
    // The arguments are fixed now and stored with the notification; the value that triggers it is
    // not passed on.
    auto onTrigger = [&](IPTR attr, IPTR method, auto... args) {
        muiNotify(ws, attr, MUIV_EveryTime, ws, method, args...);
    };
    // Sets TRUE whatever the triggering value was, so the window's attribute works as a request
    // and not as a state.
    auto request = [&](IPTR attr, IPTR winAttr) {
        muiNotify(ws, attr, MUIV_EveryTime, win, MUIM_Set, winAttr, TRUE);
    };
    // The notifications store only the addresses and use them long after this function has
    // returned, which works because string literals last for the whole run.
    static constexpr CONST_STRPTR del = "DELETE", erase = "ERASE", upper = "ToUpper", lower = "ToLower";
    // The closing 0 stands where openPath passes a drawer: here the requester is given none.
    onTrigger(MUIA_MGroup_TbOpenInNewPage, MUIM_MGroup_AskMeOpenOneOrMoreFiles, FALSE, PAGE_OPEN_LOAD, 0);
    muiNotify(ws, MUIA_MGroup_TbOpenRecents, MUIV_EveryTime, win, MUIM_CallHook, &openAllRecentsHook, &d);
    onTrigger(MUIA_MGroup_TbAppend, MUIM_MGroup_AskMeOpenOneOrMoreFiles, TRUE, PAGE_OPEN_INSERT, 0);
    onTrigger(MUIA_MGroup_TbSaveAs, MUIM_MGroup_AskMeSaveAsFile);
    onTrigger(MUIA_MGroup_TbSaveAll, MUIM_MGroup_AskMeSaveAllPages);
    request(MUIA_MGroup_TbExport, MUIA_Win_Export);
    request(MUIA_MGroup_TbPrint, MUIA_Win_PrintNow);
    request(MUIA_MGroup_TbPrintCustom, MUIA_Win_PrintCustom);
    onTrigger(MUIA_MGroup_TbClose, MUIM_MGroup_AskMeCloseCurrentPage);
    onTrigger(MUIA_MGroup_TbCloseAll, MUIM_MGroup_AskMeCloseAllPages);
    onTrigger(MUIA_MGroup_TbCloseOthers, MUIM_MGroup_AskMeCloseOtherPages);
    request(MUIA_MGroup_TbAbout, MUIA_Win_About);
    request(MUIA_MGroup_TbIconify, MUIA_Win_Iconify);
    onTrigger(MUIA_MGroup_TbQuit, MUIM_MGroup_AskMeQuit);
    onTrigger(MUIA_MGroup_TbDelete, MUIM_MGroup_AskMeClip, toIPTR(del));
    onTrigger(MUIA_MGroup_TbErase, MUIM_MGroup_AskMeClip, toIPTR(erase));
    onTrigger(MUIA_MGroup_TbWrapAtCol79, MUIM_MGroup_AskMeWrapMarkedToN, 78);
    request(MUIA_MGroup_TbWrapAtColN, MUIA_Win_WrapCustom);
    onTrigger(MUIA_MGroup_TbUnWrap, MUIM_MGroup_AskMeUnwrapMarkedT);
    onTrigger(MUIA_MGroup_TbUpperCase, MUIM_MGroup_AskMeClip, toIPTR(upper));
    onTrigger(MUIA_MGroup_TbLowerCase, MUIM_MGroup_AskMeClip, toIPTR(lower));
    onTrigger(MUIA_MGroup_TbJustifyLeft, MUIM_MGroup_AskMeChangeAlignText, ALIGN_LEFT);
    onTrigger(MUIA_MGroup_TbJustifyCenter, MUIM_MGroup_AskMeChangeAlignText, ALIGN_CENTER);
    onTrigger(MUIA_MGroup_TbJustifyRight, MUIM_MGroup_AskMeChangeAlignText, ALIGN_RIGHT);
    muiNotify(ws, MUIA_MGroup_TbFindNext, MUIV_EveryTime, ws, MUIM_Set, MUIA_MGroup_FindNext, TRUE);
    onTrigger(MUIA_MGroup_TbFindMarked, MUIM_MGroup_AskMeFindMarked);
    onTrigger(MUIA_MGroup_TbFindInFiles, MUIM_MGroup_AskMeHSFindFiles);
    onTrigger(MUIA_MGroup_TbReplace, MUIM_MGroup_AskMeHSFind, TRUE);
    muiNotify(ws, MUIA_MGroup_TbReplaceNext, MUIV_EveryTime, ws, MUIM_Set, MUIA_MGroup_ReplaceNext, TRUE);
    onTrigger(MUIA_MGroup_TbReplaceAll, MUIM_MGroup_AskMeReplaceAllInCurrPage);
    request(MUIA_MGroup_TbPrefs, MUIA_Win_EditPrefs);
    muiNotify(ws, MUIA_MGroup_TbMUIPrefs, MUIV_EveryTime, win, MUIM_CallHook, &openAppConfigWinHook, &d);
    request(MUIA_MGroup_TbSaveToolTypes, MUIA_Win_SaveToolTypes);
}

// ---- attributes ----

// Settings and request values kept in a field.
constexpr AttrField<WinData> winAttrs[] = {
    attrField<&WinData::about>(MUIA_Win_About, Equal::Keep),
    attrField<&WinData::fixedFont>(MUIA_Win_FixedFont, Equal::Drop),
    attrField<&WinData::createIcon>(MUIA_Win_CreateIcon, Equal::Drop),
    attrField<&WinData::listHidden>(MUIA_Win_ListHidden, Equal::Drop),
    attrField<&WinData::listHidden>(MUIA_Win_ListHiddenState, Equal::Drop),
    attrField<&WinData::toolBarHidden>(MUIA_Win_ToolBarHidden, Equal::Drop),
    attrField<&WinData::saveToolTypes>(MUIA_Win_SaveToolTypes, Equal::Drop),
    attrField<&WinData::lastPageClosed>(MUIA_Win_LastPageClosed, Equal::Keep),
    attrField<&WinData::iconified>(MUIA_Win_Iconified, Equal::Drop),
    attrField<&WinData::editPrefs>(MUIA_Win_EditPrefs, Equal::Keep),
    attrField<&WinData::lineColPos>(MUIA_Win_LineColPos, Equal::Drop),
    attrField<&WinData::scrollButsDivision>(MUIA_Win_ScrollButsDivision, Equal::Drop),
    attrField<&WinData::scrollButsSide>(MUIA_Win_ScrollButsSide, Equal::Drop),
    attrField<&WinData::listSizePerc>(MUIA_Win_ListSizePerc, Equal::Drop),
    attrField<&WinData::listSizePerc>(MUIA_Win_ListSizeDragged, Equal::Drop),
    attrField<&WinData::exportReq>(MUIA_Win_Export, Equal::Keep),
    attrField<&WinData::wrapCustom>(MUIA_Win_WrapCustom, Equal::Keep),
    attrField<&WinData::showEOL>(MUIA_Win_ShowEOL, Equal::Drop),
    attrField<&WinData::eolPos>(MUIA_Win_EOLPos, Equal::Drop),
    attrField<&WinData::showEncoding>(MUIA_Win_ShowEncoding, Equal::Drop),
    attrField<&WinData::encodingPos>(MUIA_Win_EncodingPos, Equal::Drop),
    attrField<&WinData::iconify>(MUIA_Win_Iconify, Equal::Keep),
    attrField<&WinData::dropMode>(MUIA_Win_DropMode, Equal::Drop),
    attrField<&WinData::contextMenu>(MUIA_Win_ContextMenu, Equal::Drop),
    attrField<&WinData::infoBarHidden>(MUIA_Win_InfoBarHidden, Equal::Drop),
    attrField<&WinData::infoBarPos>(MUIA_Win_InfoBarPos, Equal::Drop),
    attrField<&WinData::noImages>(MUIA_Win_NoImages, Equal::Drop),
    attrField<&WinData::wrapEnabled>(MUIA_Win_WrapEnabled, Equal::Drop),
    attrField<&WinData::wrapColumn>(MUIA_Win_WrapColumn, Equal::Drop),
    attrField<&WinData::confirmQuit>(MUIA_Win_ConfirmQuit, Equal::Drop),
    attrField<&WinData::pathInTitle>(MUIA_Win_PathInTitle, Equal::Drop),
    attrField<&WinData::backups>(MUIA_Win_Backups, Equal::Drop),
    attrField<&WinData::backupInterval>(MUIA_Win_IntervalMinutes, Equal::Drop),
    attrField<&WinData::deleteBackups>(MUIA_Win_DeleteBackups, Equal::Drop),
    attrField<&WinData::toolbarPrefs>(MUIA_Win_ToolbarPrefs, Equal::Keep),
    attrField<&WinData::tbButtonAdded>(MUIA_Win_TbButtonAdded, Equal::Keep),
    attrField<&WinData::tbRemoveButton>(MUIA_Win_TbRemoveButton, Equal::Keep),
    attrField<&WinData::tbButtons>(MUIA_Win_TbButtons, Equal::Keep),
    attrField<&WinData::tbConfigure>(MUIA_Win_TbConfigure, Equal::Keep),
    attrField<&WinData::tbButtonIDs>(MUIA_Win_TbButtonIDs, Equal::Keep),
    attrField<&WinData::tbDropButton>(MUIA_Win_TbDropButton, Equal::Keep),
    attrField<&WinData::tbButtonRemoved>(MUIA_Win_TbButtonRemoved, Equal::Keep),
    attrField<&WinData::tbRemoveAllSeparators>(MUIA_Win_TbRemoveAllSeparators, Equal::Keep),
    attrField<&WinData::tbRemoveAllButtons>(MUIA_Win_TbRemoveAllButtons, Equal::Keep),
    attrField<&WinData::convertTabs>(MUIA_Win_ConvertTabs, Equal::Drop),
    attrField<&WinData::printing>(MUIA_Win_Printing, Equal::Drop),
    attrField<&WinData::windowSleep>(MUIA_Window_Sleep, Equal::Drop),
};

// What follows a change of a field in the table.
void attrChanged(IClass *cl, WinData &d, Object *obj, IPTR attr)
{
    // Called once the field holds its new value, so a case may read it from d. Attributes that
    // need nothing more fall to the default.
    switch (attr) {
    case MUIA_Win_FixedFont:
        requestSupportApp(MSG_QUILLAX_MESSAGE, MSG_PLEASE_SAVE_TOOLTYPES_AND_RESTART, MSG_OK, d.application);
        break;
    case MUIA_Win_PathInTitle:
        pathInTitleChanged(cl, d, obj);
        break;
    default:
        break;
    }
}

// Walks the whole list before the superclass gets it and may edit it in place: a changed ti_Data,
// or a tag turned into TAG_IGNORE, is what the superclass and its notifications then see.
void mSet(IClass *cl, WinData &d, Object *obj, opSet *msg)
{
    TagItem *walk = msg->ops_AttrList;
    while (TagItem *t = NextTagItem(&walk)) {
        const IPTR v = t->ti_Data;
        if (const AttrField<WinData> *f = findAttr<WinData>(winAttrs, t->ti_Tag)) {
            // Read beforehand because storeAttr is handed the tag item itself; attrChanged then
            // gets the attribute as it was sent.
            const IPTR attr = t->ti_Tag;
            if (storeAttr(*f, d, t))
                attrChanged(cl, d, obj, attr);
            // An attribute of the table does not reach the switch below, so anything extra it
            // needs belongs in attrChanged.
            continue;
        }
        switch (t->ti_Tag) {
        case MUIA_Win_OpenDropped:
            openDropped(d);
            break;
        case MUIA_Win_BackupDir:
            d.backupDir = reinterpret_cast<STRPTR>(v);
            break;
        case MUIA_Win_FunctionKeys:
            // Only the table's address is kept, so the table must live for as long as the window
            // may use it.
            d.functionKeys = reinterpret_cast<SmartCutTable *>(v);
            break;
        case MUIA_Win_RecentsMenuWidth:
            d.recentsMenuWidth = static_cast<LONG>(v);
            // updateRecentsLabels is given the record and not the width, so the new width has to
            // be stored first.
            updateRecentsLabels(&d, obj);
            break;
        case MUIA_Win_PrintCustom:
        case MUIA_Win_PrintNow:
            // On AROS a print request ends here: the user gets a message, neither field changes,
            // and TAG_IGNORE keeps those who listen to these attributes from starting a print.
            if (system() == System::AROS) {
                requestSupportApp(MSG_QUILLAX_ERROR, MSG_SORRY_AROS_DOESNT_SUPPORT_THIS, MSG_OK,
                                  d.application);
                t->ti_Tag = TAG_IGNORE;
            } else {
                (t->ti_Tag == MUIA_Win_PrintNow ? d.printNow : d.printCustom) = static_cast<LONG>(v);
            }
            break;
        case MUIA_Window_Title:
            // The tag is pointed at d.title, so the superclass gets the finished text and not the
            // bare path. When titleRule returns false the tag is dropped and the old title stays.
            if (titleRule(d, reinterpret_cast<CONST_STRPTR>(v)))
                t->ti_Data = toIPTR(d.title.data());
            else
                t->ti_Tag = TAG_IGNORE;
            break;
        case MUIA_Window_Open:
            // A window is added to its application only after it has been made, so the application
            // is looked up at the first opening and kept from then on.
            if (v && !d.application)
                d.application = reinterpret_cast<Object *>(xget(obj, MUIA_ApplicationObject));
            break;
        case MUIA_AppMessage:
            collectDrops(d, reinterpret_cast<const AppMessage *>(v));
            break;
        default:
            break;
        }
    }
}

// Returns true once the value is in opg_Storage; false makes winDispatcher ask the superclass.
bool mGet(WinData &d, opGet *msg)
{
    IPTR *s = msg->opg_Storage;
    // Returns true so that a case can store its value and answer in one statement.
    auto put = [s](auto value) {
        *s = static_cast<IPTR>(value);
        return true;
    };
    // The table is tried first; the cases below serve attributes kept outside it.
    if (loadAttr<WinData>(winAttrs, d, msg->opg_AttrID, s))
        return true;
    switch (msg->opg_AttrID) {
    case MUIA_Win_BackupDir:
        return put(toIPTR(d.backupDir));
    case MUIA_Win_FunctionKeys:
        return put(toIPTR(d.functionKeys));
    case MUIA_Win_PrintCustom:
        return put(d.printCustom);
    case MUIA_Win_PrintNow:
        return put(d.printNow);
    case MUIA_Win_TextLF:
        // The window keeps no copy of this, so the workspace is asked each time.
        return put(xget(d.workspace, MUIA_MGroup_TextLF));
    default:
        return false;
    }
}

// ---- life ----

IPTR mNew(IClass *cl, Object *obj, opSet *msg)
{
    TagItem *tags = msg->ops_AttrList;
    // Filled before the window exists, because the menu and the workspace are made from it and the
    // superclass in turn needs both of them as tags. Fields without a line below keep their
    // initial value in WinData until they are set on the finished window.
    WinData local;
    // The second argument is used when the creator did not pass the tag: without
    // MUIA_Win_ListSizePerc, for example, listSizePerc becomes 20.
    auto tag = [tags](IPTR attr, IPTR def) { return GetTagData(attr, def, tags); };
    local.fixedFont = static_cast<BOOL>(tag(MUIA_Win_FixedFont, TRUE));
    local.findHidden = static_cast<BOOL>(tag(MUIA_Win_FindHidden, TRUE));
    local.createIcon = static_cast<BOOL>(tag(MUIA_Win_CreateIcon, FALSE));
    local.convertTabs = static_cast<BOOL>(tag(MUIA_Win_ConvertTabs, TRUE));
    local.listHidden = static_cast<BOOL>(tag(MUIA_Win_ListHidden, FALSE));
    local.toolBarHidden = static_cast<BOOL>(tag(MUIA_Win_ToolBarHidden, FALSE));
    local.infoBarHidden = static_cast<BOOL>(tag(MUIA_Win_InfoBarHidden, FALSE));
    local.lineColPos = static_cast<LONG>(tag(MUIA_Win_LineColPos, 2));
    local.scrollButsDivision = static_cast<LONG>(tag(MUIA_Win_ScrollButsDivision, 4));
    local.scrollButsSide = static_cast<LONG>(tag(MUIA_Win_ScrollButsSide, 3));
    local.listSizePerc = static_cast<LONG>(tag(MUIA_Win_ListSizePerc, 20));
    local.listPos = static_cast<LONG>(tag(MUIA_Win_ListPos, 2));
    local.showEOL = static_cast<LONG>(tag(MUIA_Win_ShowEOL, FALSE));
    local.eolPos = static_cast<LONG>(tag(MUIA_Win_EOLPos, 2));
    local.showEncoding = static_cast<LONG>(tag(MUIA_Win_ShowEncoding, FALSE));
    local.encodingPos = static_cast<LONG>(tag(MUIA_Win_EncodingPos, 2));
    local.localClasses = static_cast<BOOL>(tag(MUIA_Win_LocalMCC, FALSE));
    local.infoBarPos = static_cast<LONG>(tag(MUIA_Win_InfoBarPos, 5));
    local.noImages = static_cast<LONG>(tag(MUIA_Win_NoImages, FALSE));
    local.backupInterval = static_cast<LONG>(tag(MUIA_Win_IntervalMinutes, 60));
    local.tbButtons = tag(MUIA_Win_TbButtons, 0);
    // No creation tag is read for this one. It is in place before createMenu gets the record, and
    // changes later through MUIA_Win_RecentsMenuWidth.
    local.recentsMenuWidth = 20;

    Object *strip = createMenu(&local);
    // The workspace starts from the values in the record, so the two agree before any notification
    // is in place.
    Object *workspace = NewObject(
        MGroupClass->mcc_Class, nullptr, MUIA_MGroup_ToolBarHidden, local.toolBarHidden,
        MUIA_MGroup_InfoBarHidden, local.infoBarHidden, MUIA_MGroup_FixedFont, local.fixedFont,
        MUIA_MGroup_FindHidden, local.findHidden, MUIA_MGroup_CreateIcon, local.createIcon,
        MUIA_MGroup_ConvertTabs, local.convertTabs, MUIA_MGroup_ListHidden, local.listHidden,
        MUIA_MGroup_InfoBarPos, local.infoBarPos, MUIA_MGroup_LineColPos, local.lineColPos,
        MUIA_MGroup_ShowEOL, local.showEOL, MUIA_MGroup_EOLPos, local.eolPos, MUIA_MGroup_ShowEncoding,
        local.showEncoding, MUIA_MGroup_EncodingPos, local.encodingPos, MUIA_MGroup_ScrollButsDivision,
        local.scrollButsDivision, MUIA_MGroup_ScrollButsSide, local.scrollButsSide, MUIA_MGroup_ListSizePerc,
        local.listSizePerc, MUIA_MGroup_ListPos, local.listPos, MUIA_MGroup_BackupMinutes,
        local.backupInterval, MUIA_MGroup_TbButtons, local.tbButtons);
    local.workspace = workspace;
    // No window owns the strip or the workspace yet, so whichever of them was made has to be
    // disposed of by hand, along with the detached recent items.
    if (!strip || !workspace) {
        if (strip)
            MUI_DisposeObject(strip);
        if (workspace)
            MUI_DisposeObject(workspace);
        disposeDetachedRecentItems(&local);
        return 0;
    }
    obj = DoSuperNew(cl, obj, tags, MUIA_Window_ScreenTitle, _(MSG_QUILLAX), MUIA_Window_ID,
                     MAKE_ID('Q', 'L', 'X', '1'), MUIA_Window_AppWindow, TRUE, MUIA_Window_RootObject,
                     workspace, MUIA_Window_Menustrip, strip, MUIA_Window_UseRightBorderScroller, FALSE);
    if (!obj) {
        MUI_DisposeObject(strip);
        MUI_DisposeObject(workspace);
        disposeDetachedRecentItems(&local);
        return 0;
    }
    // The superclass supplies only raw instance memory, so the record is constructed there by
    // moving local into it. From here on only d counts, and the calls below may hand out its
    // address.
    WinData &d = *new (INST_DATA(cl, obj)) WinData(std::move(local));
    setInitialMenuState(&d);
    notifyWin(d, obj);
    notifyMenu(&d, obj);
    notifyToolbarWin(d, obj);
    runMenuStateHooks(&d, obj);
    // The relay set up in notifyWin carries only later changes, so the title the workspace already
    // has is set once here; it passes through mSet and titleRule like any other.
    SetAttrs(obj, MUIA_Window_Title, xget(workspace, MUIA_MGroup_Title));
    return toIPTR(obj);
}

IPTR mDispose(IClass *cl, Object *obj, Msg msg)
{
    WinData &d = *INST<WinData>(cl, obj);
    disposeDetachedRecentItems(&d);
    // The record was made by placement new, so its destructor is called by hand, and before the
    // superclass call, after which the instance memory is gone.
    d.~WinData();
    return DoSuperMethodA(cl, obj, msg);
}

IPTR winDispatcher(IClass *cl, Object *obj, Msg msg)
{
    // At OM_NEW there is no object yet and so no instance data, which is why d is fetched only
    // after this switch and the methods that need it follow in a second one.
    switch (msg->MethodID) {
    case OM_NEW:
        return mNew(cl, obj, reinterpret_cast<opSet *>(msg));
    case OM_DISPOSE:
        return mDispose(cl, obj, msg);
    case OM_SET:
        // The order matters: the superclass must get the tags as mSet leaves them, with the
        // finished title and without the print requests it has dropped.
        mSet(cl, *INST<WinData>(cl, obj), obj, reinterpret_cast<opSet *>(msg));
        return DoSuperMethodA(cl, obj, msg);
    case OM_GET:
        if (mGet(*INST<WinData>(cl, obj), reinterpret_cast<opGet *>(msg)))
            return TRUE;
        return DoSuperMethodA(cl, obj, msg);
    default:
        break;
    }
    WinData &d = *INST<WinData>(cl, obj);
    switch (msg->MethodID) {
    case MUIM_Win_OpenFiles: {
        const auto &m = messageAs<MUIP_Win_OpenFiles>(msg);
        return DoMethod(d.workspace, MUIM_MGroup_AskMeOpenGivenFiles, m.paths, m.noReuse);
    }
    case MUIM_Win_OpenOneFile: {
        const auto &m = messageAs<MUIP_Win_OpenOneFile>(msg);
        auto path = fromIPTR<CONST_STRPTR>(m.path);
        // With `ask` set the path goes to the requester's method whatever it names; otherwise
        // openPath does so for a drawer only and opens a file directly.
        if (m.ask)
            return DoMethod(d.workspace, MUIM_MGroup_AskMeOpenOneOrMoreFiles, TRUE, PAGE_OPEN_LOAD, path);
        return openPath(d, path);
    }
    case MUIM_Win_RecoverFile: {
        const auto &m = messageAs<MUIP_Win_RecoverFile>(msg);
        return DoMethod(d.workspace, MUIM_MGroup_AskMeRecover, m.path, m.ask);
    }
    case MUIM_Win_RecoverFiles:
        return DoMethod(d.workspace, MUIM_MGroup_AskMeRecoverAll,
                        messageAs<MUIP_Win_RecoverFiles>(msg).paths);
    // Two methods with one action: a new file is a new page in the same workspace.
    case MUIM_Win_NewFile:
    case MUIM_Win_NewPage:
        return DoMethod(d.workspace, MUIM_MGroup_AskMeNewPage);
    case MUIM_Win_Export: {
        const auto &m = messageAs<MUIP_Win_Export>(msg);
        return DoMethod(d.workspace, MUIM_MGroup_AskMeExport, m.encoding, m.eol);
    }
    case MUIM_Win_WrapCustom:
        return DoMethod(d.workspace, MUIM_MGroup_AskMeWrapMarkedToN,
                        messageAs<MUIP_Win_WrapCustom>(msg).column);
    case MUIM_Win_UpdateRecentsLabels:
        return updateRecentsLabels(&d, obj);
    case MUIM_Win_AutoSaveProcess:
        return DoMethod(d.workspace, MUIM_MGroup_AskMeAutoSave);
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

} // namespace

// Also called by the hook behind the toolbar's MUI preferences command. The application is null
// until the window has first opened, and the configuration window is then not asked for. The
// message about local classes does not depend on that: it follows the flag mNew read from
// MUIA_Win_LocalMCC.
void openAppConfigWin(WinData *data, Object *)
{
    if (data->application)
        DoMethod(data->application, MUIM_Application_OpenConfigWindow, 0);
    if (data->localClasses)
        requestSupportApp(MSG_QUILLAX_ERROR, MSG_CLASSES_ONLY_IN_PROGRAM_DRAWER, MSG_OK, data->application);
}

MUI_CustomClass *initWinClass()
{
    // sizeof(WinData) is the instance memory reserved in each object, which mNew fills and
    // mDispose clears up. The result is null when the class cannot be made.
    return MUI_CreateCustomClass(nullptr, MUIC_Window, nullptr, sizeof(WinData), winDispatcher);
}

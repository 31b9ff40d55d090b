/*
 * Builds the workspace's main group and wires its parts together: tool bar, information bar, a row
 * of file list and pages, and the file search panel. Page state arrives as attributes set on this
 * group, mSet stores it, and the group's own notifications pass much of it on to the bars;
 * settings from outside reach the children the same way. Hooks do the work that needs more than an
 * attribute copy, such as reordering members. A hidden part is taken out of its group but kept
 * alive, so the hidden flags decide both what gets sorted and what mDispose must free itself.
 * Notifications that need the application object wait for the first MUIM_Setup.
 */
#include "workspace/mgroup.h"
#include "workspace/mgroup_p.h"

#include "bars/infoBar.h"
#include "bars/rootbar.h"
#include "bars/toolbarIDs.h"
#include "core/loc.h"
#include "core/quillax.h"
#include "core/utils.h"
#include "mcc/mcc.h"
#include "mui/application.h"
#include "mui/area.h"
#include "mui/calls.h"
#include "mui/group.h"
#include "mui/widgets.h"
#include "system/system.h"
#include "workspace/attrTable.h"
#include "workspace/findIntoFilesBar.h"
#include "workspace/grpED.h"
#include "workspace/listED.h"
#include "workspace/paged.h"
#include "workspace/panelParts.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

// Only a pointer to the table is stored and handed on here, so the incomplete type is enough.
struct SmartCutTable;

namespace
{

constexpr size_t BUFFER_SIZE = MGROUP_BUFFER_SIZE;
// Limit for the window title: copyTitle keeps at most 2047 bytes, and mNew reserves this much for
// the string.
constexpr size_t BUFFER_USED = 2048;
// Both ends of the range are inclusive. The offset from the first one indexes the triggers array,
// so the attribute numbers between them and the array's size must be changed together.
constexpr IPTR FIRST_TRIGGER = MGROUP_FIRST_TRIGGER;
constexpr IPTR LAST_TRIGGER = MGROUP_LAST_TRIGGER;

// Plain settings and states kept in a field.
constexpr AttrField<MGroupData> fields[] = {
    attrField<&MGroupData::sleep>(MUIA_MGroup_Sleep, Equal::Drop),
    attrField<&MGroupData::windowOpen>(MUIA_MGroup_WindowOpen, Equal::Drop),
    attrField<&MGroupData::cursorX>(MUIA_MGroup_CursorX, Equal::Keep),
    attrField<&MGroupData::cursorY>(MUIA_MGroup_CursorY, Equal::Keep),
    attrField<&MGroupData::toFront>(MUIA_MGroup_ToFront, Equal::Drop),
    attrField<&MGroupData::createIcon>(MUIA_MGroup_CreateIcon, Equal::Drop),
    attrField<&MGroupData::findHidden>(MUIA_MGroup_FindHidden, Equal::Drop),
    attrField<&MGroupData::findNext>(MUIA_MGroup_FindNext, Equal::Keep),
    attrField<&MGroupData::fixedFont>(MUIA_MGroup_FixedFont, Equal::Drop),
    attrField<&MGroupData::listHidden>(MUIA_MGroup_ListHidden, Equal::Drop),
    attrField<&MGroupData::toolBarHidden>(MUIA_MGroup_ToolBarHidden, Equal::Drop),
    attrField<&MGroupData::lastPageClosed>(MUIA_MGroup_LastPageClosed, Equal::Keep),
    attrField<&MGroupData::replaceNext>(MUIA_MGroup_ReplaceNext, Equal::Keep),
    attrField<&MGroupData::lineColPos>(MUIA_MGroup_LineColPos, Equal::Drop),
    attrField<&MGroupData::scrollButsDivision>(MUIA_MGroup_ScrollButsDivision, Equal::Drop),
    attrField<&MGroupData::scrollButsSide>(MUIA_MGroup_ScrollButsSide, Equal::Drop),
    attrField<&MGroupData::listSizePerc>(MUIA_MGroup_ListSizePerc, Equal::Drop),
    attrField<&MGroupData::listSizePerc>(MUIA_MGroup_ListSizeDragged, Equal::Drop),
    attrField<&MGroupData::listHidden>(MUIA_MGroup_ListHiddenState, Equal::Drop),
    attrField<&MGroupData::listPos>(MUIA_MGroup_ListPos, Equal::Drop),
    attrField<&MGroupData::severalPages>(MUIA_MGroup_SeveralPages, Equal::Drop),
    attrField<&MGroupData::showEOL>(MUIA_MGroup_ShowEOL, Equal::Drop),
    attrField<&MGroupData::eolPos>(MUIA_MGroup_EOLPos, Equal::Drop),
    attrField<&MGroupData::showEncoding>(MUIA_MGroup_ShowEncoding, Equal::Drop),
    attrField<&MGroupData::encodingPos>(MUIA_MGroup_EncodingPos, Equal::Drop),
    attrField<&MGroupData::goToLineShown>(MUIA_MGroup_GoToLineShown, Equal::Drop),
    attrField<&MGroupData::dropMode>(MUIA_MGroup_DropMode, Equal::Drop),
    attrField<&MGroupData::contextMenu>(MUIA_MGroup_ContextMenu, Equal::Drop),
    attrField<&MGroupData::encoding>(MUIA_MGroup_Encoding, Equal::Keep),
    attrField<&MGroupData::eol>(MUIA_MGroup_EOL, Equal::Keep),
    attrField<&MGroupData::infoBarHidden>(MUIA_MGroup_InfoBarHidden, Equal::Drop),
    attrField<&MGroupData::infoBarPos>(MUIA_MGroup_InfoBarPos, Equal::Drop),
    attrField<&MGroupData::noImages>(MUIA_MGroup_NoImages, Equal::Drop),
    attrField<&MGroupData::wrapEnabled>(MUIA_MGroup_WrapEnabled, Equal::Drop),
    attrField<&MGroupData::wrapColumn>(MUIA_MGroup_WrapColumn, Equal::Drop),
    attrField<&MGroupData::pathInTitle>(MUIA_MGroup_PathInTitle, Equal::Drop),
    attrField<&MGroupData::backups>(MUIA_MGroup_Backups, Equal::Drop),
    attrField<&MGroupData::backupInterval>(MUIA_MGroup_BackupMinutes, Equal::Drop),
    attrField<&MGroupData::deleteBackups>(MUIA_MGroup_DeleteBackups, Equal::Drop),
    attrField<&MGroupData::convertTabs>(MUIA_MGroup_ConvertTabs, Equal::Drop),
    attrField<&MGroupData::printing>(MUIA_MGroup_Printing, Equal::Drop),
    attrField<&MGroupData::tbHideRequest>(MUIA_MGroup_TbHideRequest, Equal::Keep),
};

// Relays stored as they come, never dropped.
IPTR *relayField(MGroupData &d, IPTR attr)
{
    // Both mSet and mGet look attributes up here, so one added to this switch becomes settable and
    // readable at once. Null tells them that the attribute is not a relay and the search must go
    // on.
    switch (attr) {
    case MUIA_MGroup_TbButtonAdded:
        return &d.tbButtonAdded;
    case MUIA_MGroup_TbRemoveButton:
        return &d.tbRemoveButton;
    case MUIA_MGroup_TbDropButton:
        return &d.tbDropButton;
    case MUIA_MGroup_TbButtons:
        return &d.tbButtons;
    case MUIA_MGroup_TbButtonRemoved:
        return &d.tbButtonRemoved;
    case MUIA_MGroup_TbRemoveAllSeparators:
        return &d.tbRemoveAllSeparators;
    case MUIA_MGroup_TbRemoveAllButtons:
        return &d.tbRemoveAllButtons;
    default:
        if (attr >= FIRST_TRIGGER && attr <= LAST_TRIGGER)
            return &d.triggers[attr - FIRST_TRIGGER];
        return nullptr;
    }
}

// DoMethodA wants the method number and its arguments as consecutive words. Taking the vector by
// value keeps them alive until the call returns.
IPTR sendMethod(Object *obj, std::vector<IPTR> words)
{
    return DoMethodA(obj, reinterpret_cast<Msg>(words.data()));
}

// The members of a group in a new order; absent objects are skipped.
void sortGroup(Object *group, std::initializer_list<Object *> order)
{
    // MUIM_Group_Sort expects the present members followed by a zero. With the tool bar hidden, an
    // order of {null, infoBar, mainRow} is sent as the method number, infoBar, mainRow, 0.
    std::vector<IPTR> msg{MUIM_Group_Sort};
    for (Object *o : order)
        if (o)
            msg.push_back(toIPTR(o));
    msg.push_back(0);
    sendMethod(group, std::move(msg));
}

// The bool parameter turns any nonzero flag into BUT_ENABLE, so callers may pass the stored LONG
// fields directly.
LONG state(bool enabled)
{
    return enabled ? BUT_ENABLE : BUT_DISABLE;
}

void setButtons(MGroupData &d, std::initializer_list<IPTR> buttons, LONG value)
{
    for (IPTR b : buttons)
        SetAttrs(d.toolBar, b, value);
}

// Paste depends on the clipboard and not on the page, so no field remembers it; each caller asks
// again.
LONG clipState()
{
    return state(clipContent());
}

// Reads a word of the hook's arguments. Word 0 is the MGroupData pointer and word 1, where one is
// passed, the value that triggered the call.
LONG hookValue(APTR message, int index)
{
    return static_cast<LONG>(static_cast<IPTR *>(message)[index]);
}

// Each MUIM_CallHook aimed at a hook of this group must pass &d as its first argument after the
// hook, whether it comes from a notification or from a direct DoMethod.
MGroupData *hookData(APTR message)
{
    return reinterpret_cast<MGroupData *>(static_cast<IPTR *>(message)[0]);
}

// ---- hooks ----

IPTR changeInfoBarPos(MGroupData &d, LONG pos)
{
    // A bar outside the group cannot be sorted, so the position is just remembered. hsInfoBar
    // calls the hook again with it when the bar comes back.
    if (d.infoBarHidden) {
        d.infoBarPos = pos;
        return 0;
    }
    // The sort message must name the members the group has now and no others. Hidden parts
    // therefore become null here, which sortGroup leaves out, and the flags must be right before
    // this runs.
    Object *tool = d.toolBarHidden ? nullptr : d.toolBarGroup;
    Object *divider = d.searchPanelHidden ? nullptr : d.searchDivider;
    Object *panel = d.searchPanelHidden ? nullptr : d.searchPanel;
    // MUI wants changes to a group's members bracketed by InitChange and ExitChange; the second
    // one triggers the new layout.
    DoMethod(d.self, MUIM_Group_InitChange);
    if (pos == INFOBAR_ABOVE)
        sortGroup(d.self, {tool, d.infoBar, d.mainRow, divider, panel});
    else
        sortGroup(d.self, {tool, d.mainRow, divider, panel, d.infoBar});
    DoMethod(d.self, MUIM_Group_ExitChange);
    return 1;
}

IPTR changeListPos(MGroupData &d, LONG pos)
{
    // With the list hidden the row holds just the pages. The side is kept for mgroupShowHideList,
    // which applies it after putting the list back.
    if (d.listHidden) {
        d.listPos = pos;
        return 0;
    }
    DoMethod(d.mainRow, MUIM_Group_InitChange);
    if (pos == POS_LEFT)
        sortGroup(d.mainRow, {d.fileList, d.listDivider, d.grpED});
    else
        sortGroup(d.mainRow, {d.grpED, d.listDivider, d.fileList});
    DoMethod(d.mainRow, MUIM_Group_ExitChange);
    return 1;
}

IPTR grpPos(MGroupData &d, LONG percent)
{
    // listED takes a weight set from outside for the user dragging the divider, and would publish
    // the resulting width as a new size setting. Quiet mode marks the weights below as the
    // program's own.
    SetAttrs(d.fileList, MUIA_listED_QuietWidth, TRUE);
    d.listWeight = static_cast<LONG>(xget(d.fileList, MUIA_HorizWeight));
    d.pagesWeight = static_cast<LONG>(xget(d.grpED, MUIA_HorizWeight));
    // The sum of the two weights stays as it is and only the split changes: 100 and 100 at 20
    // percent become 40 and 160.
    layoutListAndED(&d.listWeight, &d.pagesWeight, percent);
    SetAttrs(d.fileList, MUIA_HorizWeight, d.listWeight);
    SetAttrs(d.grpED, MUIA_HorizWeight, d.pagesWeight);
    // The weights belong to the row: it is the group to lay out again, not only its parent.
    DoMethod(d.mainRow, MUIM_Group_InitChange);
    DoMethod(d.mainRow, MUIM_Group_ExitChange);
    // Lifted only after the relayout, because listED decides in its Show method, which the
    // relayout may run, whether to publish the width.
    SetAttrs(d.fileList, MUIA_listED_QuietWidth, FALSE);
    return 1;
}

// Brings the buttons back in line with the stored page state once the group wakes from sleep or is
// enabled again. The flags were kept current by mSet meanwhile; Paste is the one state asked for
// afresh.
IPTR updateToolBar(MGroupData &d)
{
    SetAttrs(d.toolBar, MUIA_rootBar_Save, state(d.changes));
    setButtons(d, {MUIA_rootBar_Cut, MUIA_rootBar_Copy}, state(d.marked));
    SetAttrs(d.toolBar, MUIA_rootBar_Paste, clipState());
    SetAttrs(d.toolBar, MUIA_rootBar_Undo, state(d.undo));
    SetAttrs(d.toolBar, MUIA_rootBar_Redo, state(d.redo));
    return 0;
}

IPTR changeInfoBarPosFunc(Hook *, APTR, APTR msg)
{
    return changeInfoBarPos(*hookData(msg), hookValue(msg, 1));
}

IPTR changeListPosFunc(Hook *, APTR, APTR msg)
{
    return changeListPos(*hookData(msg), hookValue(msg, 1));
}

IPTR grpPosFunc(Hook *, APTR, APTR msg)
{
    return grpPos(*hookData(msg), hookValue(msg, 1));
}

IPTR listSizePercFunc(Hook *, APTR, APTR msg)
{
    MGroupData &d = *hookData(msg);
    const LONG pages = static_cast<LONG>(xget(d.grpED, MUIA_Width));
    // Stored through the dragged variant on purpose. It shares the listSizePerc field with
    // MUIA_MGroup_ListSizePerc, but grpPosHook listens to the latter alone, so the user's drag is
    // recorded without the weights being computed again under the pointer.
    SetAttrs(d.self, MUIA_MGroup_ListSizeDragged, listSizePercent(hookValue(msg, 1), pages));
    return 0;
}

// The list entry and the tab of the page whose changed state was set, current or not.
IPTR changeLabelFunc(Hook *, APTR, APTR msg)
{
    MGroupData &d = *hookData(msg);
    const auto *mark = reinterpret_cast<const PageMark *>(static_cast<IPTR *>(msg)[1]);
    // The record belongs to the page group and is read in place; a null one names no page to mark.
    if (!mark)
        return 0;
    // The list and the information bar are addressed by the same index, so their entries and tabs
    // must stay in page order.
    DoMethod(d.fileList, MUIM_listED_MarkEntry, mark->index, mark->changed ? LISTED_BOLD : LISTED_PLAIN);
    DoMethod(d.infoBar, MUIM_infoBar_MarkBut, mark->index, mark->changed);
    return 0;
}

IPTR updateToolBarFunc(Hook *, APTR, APTR msg)
{
    return updateToolBar(*hookData(msg));
}

IPTR showHideConfToolbarFunc(Hook *, APTR, APTR msg)
{
    MGroupData &d = *hookData(msg);
    // The width is the one last stored by MUIM_MGroup_AskMeUpdateRecentsLabels, sent along because
    // this notification carries nothing but the show or hide value.
    return DoMethod(d.toolBar, MUIM_rootBar_ShowHideBarToConfigure, hookValue(msg, 1), d.recentsMenuWidth);
}

// The notifications keep the addresses of these hooks, so they have to live as long as the program
// and cannot be locals of the functions that install them.
Hook changeInfoBarPosHook{changeInfoBarPosFunc, nullptr, nullptr};
Hook changeListPosHook{changeListPosFunc, nullptr, nullptr};
Hook grpPosHook{grpPosFunc, nullptr, nullptr};
Hook listSizePercHook{listSizePercFunc, nullptr, nullptr};
Hook changeLabelHook{changeLabelFunc, nullptr, nullptr};
Hook updateToolBarHook{updateToolBarFunc, nullptr, nullptr};
Hook showHideConfToolbarHook{showHideConfToolbarFunc, nullptr, nullptr};

// ---- notifications ----

void relay(Object *src, IPTR attr, IPTR trigger, Object *dst, IPTR dstAttr)
{
    // MUI replaces MUIV_TriggerValue with the attribute's new value when the notification fires,
    // so the destination receives what the source was set to.
    muiNotify(src, attr, trigger, dst, MUIM_Set, dstAttr, MUIV_TriggerValue);
}

void callHookOn(Object *src, IPTR attr, IPTR trigger, MGroupData &d, Hook *hook)
{
    // The address of d stays in the notification for the life of the object. This is why it may be
    // called only with the instance data itself, not with the local copy mNew starts from.
    muiNotify(src, attr, trigger, d.self, MUIM_CallHook, hook, &d, MUIV_TriggerValue);
}

// Installs the connections that need nothing but the children. mNew calls it once; a second call
// would double each reaction. Sources and destinations are live objects even when hidden, so a
// part out of the group still follows the settings and is up to date when shown.
void notifyMGroup(MGroupData &d)
{
    Object *obj = d.self;
    Object *g = d.grpED;
    Object *bar = d.toolBar;

    // The current page's state.
    relay(g, MUIA_grpED_Changed, MUIV_EveryTime, obj, MUIA_MGroup_Changes);
    // MUIA_grpED_Changed speaks for the current page and drives the Save button. This one names
    // its page by index, so a background page can gain or lose its mark too.
    callHookOn(g, MUIA_grpED_PageMark, MUIV_EveryTime, d, &changeLabelHook);
    relay(g, MUIA_grpED_AreaMarked, MUIV_EveryTime, obj, MUIA_MGroup_Marked);
    relay(g, MUIA_grpED_UndoAvailable, MUIV_EveryTime, obj, MUIA_MGroup_Undo);
    relay(g, MUIA_grpED_RedoAvailable, MUIV_EveryTime, obj, MUIA_MGroup_Redo);
    relay(g, MUIA_grpED_CursorX, MUIV_EveryTime, obj, MUIA_MGroup_CursorX);
    relay(g, MUIA_grpED_CursorY, MUIV_EveryTime, obj, MUIA_MGroup_CursorY);
    relay(g, MUIA_grpED_Encoding, MUIV_EveryTime, obj, MUIA_MGroup_Encoding);
    relay(g, MUIA_grpED_EOL, MUIV_EveryTime, obj, MUIA_MGroup_EOL);
    relay(g, MUIA_grpED_Path, MUIV_EveryTime, obj, MUIA_MGroup_Title);
    relay(g, MUIA_grpED_Align, MUIV_EveryTime, obj, MUIA_MGroup_Align);
    // Set without notification, so listeners on this group stay silent, while mSet still runs and
    // updates the buttons that need several pages.
    muiNotify(g, MUIA_grpED_LastPageIndex, MUIV_EveryTime, obj, MUIM_NoNotifySet, MUIA_MGroup_LastPageIndex,
              MUIV_TriggerValue);
    // The value is an index: 0 means a single page, 1 means a second one exists. With pages coming
    // and going one at a time, these two are the points where the answer changes.
    muiNotify(g, MUIA_grpED_LastPageIndex, 0, obj, MUIM_Set, MUIA_MGroup_SeveralPages, FALSE);
    muiNotify(g, MUIA_grpED_LastPageIndex, 1, obj, MUIM_Set, MUIA_MGroup_SeveralPages, TRUE);
    relay(g, MUIA_grpED_ReplaceShown, MUIV_EveryTime, obj, MUIA_MGroup_ReplaceMode);
    // Panels closed by their own buttons.
    muiNotify(g, MUIA_grpED_FindHidden, TRUE, obj, MUIM_MGroup_AskMeHSFind, FALSE);
    // The method is a toggle, but it is reached here with the panel counted as shown, so it takes
    // the hiding way and brings the stored flag and the button along.
    muiNotify(g, MUIA_grpED_GoToLineShown, FALSE, obj, MUIM_MGroup_AskMeHSGoToLine);
    // Drops.
    muiNotify(g, MUIA_AppMessage, MUIV_EveryTime, obj, MUIM_MGroup_DropOnPage, MUIV_TriggerValue);
    muiNotify(g, MUIA_AppMessage, MUIV_EveryTime, obj, MUIM_Set, MUIA_MGroup_ToFront, TRUE);
    muiNotify(d.fileList, MUIA_AppMessage, MUIV_EveryTime, obj, MUIM_MGroup_DropOnList, MUIV_TriggerValue);
    muiNotify(d.fileList, MUIA_AppMessage, MUIV_EveryTime, obj, MUIM_Set, MUIA_MGroup_ToFront, TRUE);

    // Page state on to the information bar, and the page chosen by a tab or a list entry.
    relay(obj, MUIA_MGroup_CursorX, MUIV_EveryTime, d.infoBar, MUIA_infoBar_Column);
    relay(obj, MUIA_MGroup_CursorY, MUIV_EveryTime, d.infoBar, MUIA_infoBar_Line);
    relay(obj, MUIA_MGroup_Encoding, MUIV_EveryTime, d.infoBar, MUIA_infoBar_Encoding);
    relay(obj, MUIA_MGroup_EOL, MUIV_EveryTime, d.infoBar, MUIA_infoBar_EOL);
    // The current page has two attributes so that tabs and list can follow each other without an
    // echo. A click on tab 2 sets ActivePageAlt to 2, which goes to the list as ActiveQuiet and
    // selects the entry without notifying. An entry chosen in the list sets ActivePage, which goes
    // on to the tabs. Crossing these lines would send a choice back to where it came from.
    relay(d.infoBar, MUIA_infoBar_SelectedIndex, MUIV_EveryTime, g, MUIA_grpED_ActivePageAlt);
    relay(g, MUIA_grpED_ActivePage, MUIV_EveryTime, d.infoBar, MUIA_infoBar_ActiveIndex);
    relay(d.fileList, MUIA_listED_Active, MUIV_EveryTime, g, MUIA_grpED_ActivePage);
    relay(g, MUIA_grpED_ActivePageAlt, MUIV_EveryTime, d.fileList, MUIA_listED_ActiveQuiet);

    // Search triggers.
    relay(obj, MUIA_MGroup_FindNext, MUIV_EveryTime, g, MUIA_grpED_SetSearch);
    relay(obj, MUIA_MGroup_FindPrevious, MUIV_EveryTime, g, MUIA_grpED_SetSearchBack);
    relay(obj, MUIA_MGroup_ReplaceNext, MUIV_EveryTime, g, MUIA_grpED_SetReplace);
    // An opened window puts the keyboard into the editor, so typing can start without a click.
    muiNotify(obj, MUIA_MGroup_WindowOpen, TRUE, g, MUIM_Set, MUIA_grpED_ActivateEditor, TRUE);

    // Settings on to the children.
    callHookOn(obj, MUIA_MGroup_InfoBarPos, MUIV_EveryTime, d, &changeInfoBarPosHook);
    relay(obj, MUIA_MGroup_LineColPos, MUIV_EveryTime, d.infoBar, MUIA_infoBar_LineColPos);
    relay(obj, MUIA_MGroup_ShowEOL, MUIV_EveryTime, d.infoBar, MUIA_infoBar_ShowEOL);
    relay(obj, MUIA_MGroup_EOLPos, MUIV_EveryTime, d.infoBar, MUIA_infoBar_EOLPos);
    relay(obj, MUIA_MGroup_ShowEncoding, MUIV_EveryTime, d.infoBar, MUIA_infoBar_ShowEncoding);
    relay(obj, MUIA_MGroup_EncodingPos, MUIV_EveryTime, d.infoBar, MUIA_infoBar_EncodingPos);
    relay(obj, MUIA_MGroup_ScrollButsDivision, MUIV_EveryTime, d.infoBar, MUIA_infoBar_ScrollButsDivision);
    relay(obj, MUIA_MGroup_ScrollButsSide, MUIV_EveryTime, d.infoBar, MUIA_infoBar_ScrollButsSide);
    relay(obj, MUIA_MGroup_ScrollButsDivision, MUIV_EveryTime, bar, MUIA_rootBar_ScrollButsDivision);
    relay(obj, MUIA_MGroup_ScrollButsSide, MUIV_EveryTime, bar, MUIA_rootBar_ScrollButsSide);
    relay(obj, MUIA_MGroup_NoImages, MUIV_EveryTime, g, MUIA_grpED_NoImages);
    relay(obj, MUIA_MGroup_NoImages, MUIV_EveryTime, d.infoBar, MUIA_infoBar_NoImages);
    // The percentage setting changes the weights, and the list's width, two lines further on,
    // changes the percentage. The circle stays open because listED publishes only dragged widths
    // and the drag is stored under another attribute.
    callHookOn(obj, MUIA_MGroup_ListSizePerc, MUIV_EveryTime, d, &grpPosHook);
    callHookOn(obj, MUIA_MGroup_ListPos, MUIV_EveryTime, d, &changeListPosHook);
    callHookOn(d.fileList, MUIA_listED_Width, MUIV_EveryTime, d, &listSizePercHook);
    relay(obj, MUIA_MGroup_ContextMenu, MUIV_EveryTime, d.fileList, MUIA_ContextMenu);
    relay(obj, MUIA_MGroup_ContextMenu, MUIV_EveryTime, g, MUIA_grpED_ContextMenu);
    relay(obj, MUIA_MGroup_ContextMenu, MUIV_EveryTime, d.searchPanel, MUIA_findIntoFilesBar_ContextMenu);
    relay(obj, MUIA_MGroup_ContextMenu, MUIV_EveryTime, bar, MUIA_rootBar_ContextMenu);
    relay(obj, MUIA_MGroup_ContextMenu, MUIV_EveryTime, d.infoBar, MUIA_infoBar_ContextMenu);
    relay(obj, MUIA_MGroup_FunctionKeys, MUIV_EveryTime, g, MUIA_grpED_FunctionKeys);
    relay(obj, MUIA_MGroup_WrapEnabled, MUIV_EveryTime, g, MUIA_grpED_WrapEnabled);
    relay(obj, MUIA_MGroup_WrapColumn, MUIV_EveryTime, g, MUIA_grpED_WrapColumn);
    relay(obj, MUIA_MGroup_ConvertTabs, MUIV_EveryTime, g, MUIA_grpED_ConvertTabs);
    relay(obj, MUIA_MGroup_Backups, MUIV_EveryTime, g, MUIA_grpED_Backups);
    relay(obj, MUIA_MGroup_BackupMinutes, MUIV_EveryTime, g, MUIA_grpED_BackupInterval);
    relay(obj, MUIA_MGroup_BackupDir, MUIV_EveryTime, g, MUIA_grpED_BackupDir);
    relay(obj, MUIA_MGroup_DeleteBackups, MUIV_EveryTime, g, MUIA_grpED_DeleteBackups);

    // The tool bar's configuration, both ways.
    relay(bar, MUIA_rootBar_ButtonAdded, MUIV_EveryTime, obj, MUIA_MGroup_TbButtonAdded);
    relay(bar, MUIA_rootBar_ButtonRemoved, MUIV_EveryTime, obj, MUIA_MGroup_TbButtonRemoved);
    relay(bar, MUIA_rootBar_ButtonIDs, MUIV_EveryTime, obj, MUIA_MGroup_TbButtonIDs);
    // These requests run from the group to the bar. relayField stores them without comparing, so
    // the same request made twice is passed on twice.
    relay(obj, MUIA_MGroup_TbRemoveButton, MUIV_EveryTime, bar, MUIA_rootBar_RemoveButton);
    relay(obj, MUIA_MGroup_TbDropButton, MUIV_EveryTime, bar, MUIA_rootBar_DropButton);
    relay(obj, MUIA_MGroup_TbButtons, MUIV_EveryTime, bar, MUIA_rootBar_Buttons);
    relay(obj, MUIA_MGroup_TbRemoveAllSeparators, MUIV_EveryTime, bar, MUIA_rootBar_RemoveAllSeparators);
    relay(obj, MUIA_MGroup_TbRemoveAllButtons, MUIV_EveryTime, bar, MUIA_rootBar_RemoveAllButtons);
    // The bar is not hidden here. The wish is published as a request, which is notified each time
    // even though its value is the same TRUE.
    muiNotify(bar, MUIA_rootBar_HideBar, MUIV_EveryTime, obj, MUIM_Set, MUIA_MGroup_TbHideRequest, TRUE);
    muiNotify(bar, MUIA_rootBar_RecentChosen, MUIV_EveryTime, obj, MUIM_MGroup_AskMeOpenFilePage,
              MUIV_TriggerValue, FALSE);

    // Tool-bar buttons: methods at once, or triggers the window turns into the menu's actions.
    auto pressed = [&](IPTR button, IPTR method, auto... args) {
        // A button's attribute also carries its enabled and selected states. Firing on BUT_PRESSED
        // alone keeps the sets made by mSet and updateToolBar from running the command.
        muiNotify(bar, button, BUT_PRESSED, obj, method, args...);
    };
    auto trigger = [&](IPTR button, IPTR when, IPTR attr, IPTR value) {
        // The value is a constant instead of the button's state, so listeners see 1 for a command
        // and, for the two-state buttons, 1 or 0.
        muiNotify(bar, button, when, obj, MUIM_Set, attr, value);
    };
    pressed(MUIA_rootBar_New, MUIM_MGroup_AskMeNewPage);
    pressed(MUIA_rootBar_Open, MUIM_MGroup_AskMeOpenOneOrMoreFiles, TRUE, PAGE_OPEN_LOAD, 0);
    trigger(MUIA_rootBar_OpenInNewPage, BUT_PRESSED, MUIA_MGroup_TbOpenInNewPage, 1);
    trigger(MUIA_rootBar_OpenRecents, BUT_PRESSED, MUIA_MGroup_TbOpenRecents, 1);
    trigger(MUIA_rootBar_Append, BUT_PRESSED, MUIA_MGroup_TbAppend, 1);
    pressed(MUIA_rootBar_Save, MUIM_MGroup_AskMeSaveFile);
    // One row per button that needs nothing but its trigger set to 1. Buttons with arguments, two
    // states or a direct method are wired separately around this table.
    static constexpr std::pair<IPTR, IPTR> fileButtons[] = {
        {MUIA_rootBar_SaveAs, MUIA_MGroup_TbSaveAs},
        {MUIA_rootBar_SaveAll, MUIA_MGroup_TbSaveAll},
        {MUIA_rootBar_Export, MUIA_MGroup_TbExport},
        {MUIA_rootBar_Print, MUIA_MGroup_TbPrint},
        {MUIA_rootBar_PrintCustom, MUIA_MGroup_TbPrintCustom},
        {MUIA_rootBar_Close, MUIA_MGroup_TbClose},
        {MUIA_rootBar_CloseAll, MUIA_MGroup_TbCloseAll},
        {MUIA_rootBar_CloseOthers, MUIA_MGroup_TbCloseOthers},
        {MUIA_rootBar_About, MUIA_MGroup_TbAbout},
        {MUIA_rootBar_Iconify, MUIA_MGroup_TbIconify},
        {MUIA_rootBar_Quit, MUIA_MGroup_TbQuit},
        {MUIA_rootBar_Delete, MUIA_MGroup_TbDelete},
        {MUIA_rootBar_Erase, MUIA_MGroup_TbErase},
        {MUIA_rootBar_WrapAtCol79, MUIA_MGroup_TbWrapAtCol79},
        {MUIA_rootBar_WrapAtColN, MUIA_MGroup_TbWrapAtColN},
        {MUIA_rootBar_UnWrap, MUIA_MGroup_TbUnWrap},
        {MUIA_rootBar_UpperCase, MUIA_MGroup_TbUpperCase},
        {MUIA_rootBar_LowerCase, MUIA_MGroup_TbLowerCase},
        {MUIA_rootBar_FindNext, MUIA_MGroup_TbFindNext},
        {MUIA_rootBar_FindMarked, MUIA_MGroup_TbFindMarked},
        {MUIA_rootBar_ReplaceNext, MUIA_MGroup_TbReplaceNext},
        {MUIA_rootBar_ReplaceAll, MUIA_MGroup_TbReplaceAll},
        {MUIA_rootBar_Prefs, MUIA_MGroup_TbPrefs},
        {MUIA_rootBar_MUIPrefs, MUIA_MGroup_TbMUIPrefs},
        {MUIA_rootBar_SaveToolTypes, MUIA_MGroup_TbSaveToolTypes},
    };
    for (auto [button, attr] : fileButtons)
        trigger(button, BUT_PRESSED, attr, 1);
    // The notifications keep these pointers long after this function has returned; string literals
    // last for the whole run.
    static constexpr CONST_STRPTR clipCut = "CUT", clipCopy = "COPY", clipPaste = "PASTE", clipUndo = "UNDO",
                                  clipRedo = "REDO", clipSelectAll = "SELECTALL";
    pressed(MUIA_rootBar_Cut, MUIM_MGroup_AskMeClip, toIPTR(clipCut));
    pressed(MUIA_rootBar_Copy, MUIM_MGroup_AskMeClip, toIPTR(clipCopy));
    pressed(MUIA_rootBar_Paste, MUIM_MGroup_AskMeClip, toIPTR(clipPaste));
    pressed(MUIA_rootBar_Undo, MUIM_MGroup_AskMeClip, toIPTR(clipUndo));
    pressed(MUIA_rootBar_Redo, MUIM_MGroup_AskMeClip, toIPTR(clipRedo));
    pressed(MUIA_rootBar_SelectAll, MUIM_MGroup_AskMeClip, toIPTR(clipSelectAll));
    // The alignment buttons act when they become selected, not when pressed. That is why mSet uses
    // nnset to show the alignment of a page.
    trigger(MUIA_rootBar_JustifyLeft, BUT_SELECT, MUIA_MGroup_TbJustifyLeft, 1);
    trigger(MUIA_rootBar_JustifyCenter, BUT_SELECT, MUIA_MGroup_TbJustifyCenter, 1);
    trigger(MUIA_rootBar_JustifyRight, BUT_SELECT, MUIA_MGroup_TbJustifyRight, 1);
    pressed(MUIA_rootBar_Find, MUIM_MGroup_AskMeHSFind, FALSE);
    trigger(MUIA_rootBar_FindInFiles, BUT_SELECT, MUIA_MGroup_TbFindInFiles, 1);
    // Both directions are reported, since this button stands for a panel that is either shown or
    // hidden.
    trigger(MUIA_rootBar_FindInFiles, BUT_DESELECT, MUIA_MGroup_TbFindInFiles, 0);
    trigger(MUIA_rootBar_Replace, BUT_SELECT, MUIA_MGroup_TbReplace, 1);
    trigger(MUIA_rootBar_Replace, BUT_DESELECT, MUIA_MGroup_TbReplace, 0);
    pressed(MUIA_rootBar_GoToLine, MUIM_MGroup_AskMeHSGoToLine);
    trigger(MUIA_rootBar_OpenToolbarPrefs, 1, MUIA_MGroup_TbOpenToolbarPrefs, 1);
}

// Installs the connections that need the application object, which is known only once the group is
// being set up in a window. The pushed ones are queued with the application and run from its input
// loop instead of inside the set that triggered them.
void notifySetup(MGroupData &d, Object *app)
{
    Object *obj = d.self;
    const IPTR data = toIPTR(&d);
    muiNotifyPush(obj, MUIA_MGroup_TbConfigure, MUIV_EveryTime, app, obj, MUIM_CallHook,
                  toIPTR(&showHideConfToolbarHook), data, MUIV_TriggerValue);
    // No trigger value is passed, as updateToolBarFunc reads nothing beyond the data pointer.
    // Adding a use of word 1 there would require adding it here.
    muiNotifyPush(obj, MUIA_MGroup_Sleep, FALSE, app, obj, MUIM_CallHook, toIPTR(&updateToolBarHook), data);
    muiNotifyPush(obj, MUIA_Disabled, FALSE, app, obj, MUIM_CallHook, toIPTR(&updateToolBarHook), data);

    Object *info = d.infoBar;
    muiNotify(info, MUIA_infoBar_MenuNew, TRUE, obj, MUIM_MGroup_AskMeNewPage);
    muiNotify(info, MUIA_infoBar_MenuSaveAs, TRUE, obj, MUIM_MGroup_AskMeSaveAsFile);
    // Closing is pushed, while New and Save As run at once: a close may remove the very tab or
    // entry whose menu is still being handled, so it has to wait until that code has returned.
    muiNotifyPush(info, MUIA_infoBar_MenuCloseOthers, TRUE, app, obj, MUIM_MGroup_AskMeCloseOtherPages);
    muiNotifyPush(info, MUIA_infoBar_MenuCloseSelected, TRUE, app, obj, MUIM_MGroup_AskMeClosePage);
    // The tab to close is passed by index and need not be the current one.
    muiNotifyPush(info, MUIA_infoBar_CloseIndex, MUIV_EveryTime, app, obj, MUIM_MGroup_AskMeClosePageSmart,
                  MUIV_TriggerValue);
    muiNotifyPush(info, MUIA_infoBar_MenuCloseAll, TRUE, app, obj, MUIM_MGroup_AskMeCloseAllPages);
    muiNotify(info, MUIA_infoBar_MenuSaveAll, TRUE, obj, MUIM_MGroup_AskMeSaveAllPages);

    Object *list = d.fileList;
    muiNotify(list, MUIA_listED_New, TRUE, obj, MUIM_MGroup_AskMeNewPage);
    muiNotify(list, MUIA_listED_SaveAs, TRUE, obj, MUIM_MGroup_AskMeSaveAsFile);
    muiNotify(list, MUIA_listED_SaveAll, TRUE, obj, MUIM_MGroup_AskMeSaveAllPages);
    muiNotifyPush(list, MUIA_listED_CloseOthers, TRUE, app, obj, MUIM_MGroup_AskMeCloseOtherPages);
    muiNotifyPush(list, MUIA_listED_CloseSelected, TRUE, app, obj, MUIM_MGroup_AskMeClosePage);
    muiNotifyPush(list, MUIA_listED_CloseAll, TRUE, app, obj, MUIM_MGroup_AskMeCloseAllPages);

    Object *panel = d.searchPanel;
    muiNotify(panel, MUIA_findIntoFilesBar_Close, TRUE, obj, MUIM_MGroup_AskMeHSFindFiles);
    muiNotify(panel, MUIA_findIntoFilesBar_SearchString, MUIV_EveryTime, obj, MUIM_MGroup_AskMeFindIntoFiles,
              MUIV_TriggerValue);
    muiNotify(panel, MUIA_findIntoFilesBar_DoubleClicked, MUIV_EveryTime, obj, MUIM_CallHook,
              &doubleClickedFindIntoFileHook, &d, MUIV_TriggerValue);
    relay(obj, MUIA_MGroup_NoImages, MUIV_EveryTime, panel, MUIA_findIntoFilesBar_NoImages);
}

// ---- show and hide ----

IPTR hsToolBar(MGroupData &d, LONG hide)
{
    // The comparison is by number, not by truth, so callers have to pass TRUE or FALSE. Removing a
    // part that is already out, or adding it twice, is prevented here.
    if (hide == d.toolBarHidden)
        return 1;
    DoMethod(d.self, MUIM_Group_InitChange);
    if (hide) {
        DoMethod(d.self, OM_REMMEMBER, d.toolBarGroup);
    } else {
        DoMethod(d.self, OM_ADDMEMBER, d.toolBarGroup);
        // changeInfoBarPos sorts nothing while its bar is hidden, so the order without that bar is
        // made here: the added tool bar would otherwise stay last.
        if (d.infoBarHidden) {
            Object *divider = d.searchPanelHidden ? nullptr : d.searchDivider;
            Object *panel = d.searchPanelHidden ? nullptr : d.searchPanel;
            sortGroup(d.self, {d.toolBarGroup, d.mainRow, divider, panel});
        } else {
            // The hook leaves out a tool bar that counts as hidden, yet it is a member again by
            // now. The flag has to say so before the sort.
            d.toolBarHidden = FALSE;
            DoMethod(d.self, MUIM_CallHook, &changeInfoBarPosHook, &d, d.infoBarPos);
            d.toolBarHidden = -1; // so the set below is not dropped as equal
        }
    }
    DoMethod(d.self, MUIM_Group_ExitChange);
    // The attribute is published after the layout is complete, so a listener finds the members
    // already in place.
    SetAttrs(d.self, MUIA_MGroup_ToolBarHidden, hide);
    d.toolBarHidden = hide;
    return 1;
}

IPTR hsInfoBar(MGroupData &d, LONG hide)
{
    // As with the tool bar, the argument must be exactly TRUE or FALSE.
    if (hide == d.infoBarHidden)
        return 1;
    DoMethod(d.self, MUIM_Group_InitChange);
    if (hide) {
        DoMethod(d.self, OM_REMMEMBER, d.infoBar);
    } else {
        DoMethod(d.self, OM_ADDMEMBER, d.infoBar);
        // Cleared before the call because the hook returns early for a hidden bar, which would
        // leave this one at the end of the group.
        d.infoBarHidden = FALSE;
        DoMethod(d.self, MUIM_CallHook, &changeInfoBarPosHook, &d, d.infoBarPos);
        // Neither TRUE nor FALSE, so the set below differs from the stored value and its listeners
        // are told.
        d.infoBarHidden = -1;
    }
    DoMethod(d.self, MUIM_Group_ExitChange);
    SetAttrs(d.self, MUIA_MGroup_InfoBarHidden, hide);
    return 1;
}

// Toggles the find panel by the stored flag; the argument chooses between find and replace and
// matters only on the way to showing it. The panel itself lives in the page group, so this method
// keeps the flag, the panel and the button in step.
IPTR hsFind(MGroupData &d, LONG replace)
{
    if (d.findHidden) {
        SetAttrs(d.self, MUIA_MGroup_FindHidden, FALSE);
        DoMethod(d.grpED, MUIM_grpED_ShowFind, replace);
        SetAttrs(d.toolBar, MUIA_rootBar_FindSelected, BUT_SELECT);
    } else {
        DoMethod(d.grpED, MUIM_grpED_HideFind);
        SetAttrs(d.toolBar, MUIA_rootBar_FindSelected, BUT_DESELECT);
        SetAttrs(d.self, MUIA_MGroup_FindHidden, TRUE);
    }
    // No member of this group changed, but the page group's needs did. The empty pair makes the
    // group lay itself out again.
    DoMethod(d.self, MUIM_Group_InitChange);
    DoMethod(d.self, MUIM_Group_ExitChange);
    return 1;
}

IPTR hsGoToLine(MGroupData &d)
{
    // Worked out once, before the sets. Hiding the panel clears the page group's attribute, whose
    // notification can call this method again; the stored flag is still TRUE then, so the inner
    // call comes to the same FALSE.
    const BOOL show = d.goToLineShown ? FALSE : TRUE;
    SetAttrs(d.grpED, MUIA_grpED_GoToLineShown, show);
    SetAttrs(d.self, MUIA_MGroup_GoToLineShown, show);
    SetAttrs(d.toolBar, MUIA_rootBar_GoToLineSelected, show ? BUT_SELECT : BUT_DESELECT);
    DoMethod(d.self, MUIM_Group_InitChange);
    DoMethod(d.self, MUIM_Group_ExitChange);
    return 1;
}

IPTR hsFindFiles(MGroupData &d)
{
    if (!d.searchPanelHidden) {
        // Keys that were in the panel go back to the page.
        const bool keysBack = hasTheKeys(d.searchPanel);
        // Also flips the button through mSet. The panel and divider are then taken out, and
        // mDispose frees them itself as long as this flag stands.
        SetAttrs(d.self, MUIA_MGroup_FindFilesHidden, TRUE);
        DoMethod(d.self, MUIM_Group_InitChange);
        DoMethod(d.self, OM_REMMEMBER, d.searchDivider);
        DoMethod(d.self, OM_REMMEMBER, d.searchPanel);
        DoMethod(d.self, MUIM_Group_ExitChange);
        // Asked for after the regrouping, when the layout has settled. The keys move only if the
        // panel held them, so closing it with a button does not pull the focus from elsewhere.
        if (auto *page = reinterpret_cast<Object *>(xget(d.grpED, MUIA_grpED_CurrentPage)); keysBack && page)
            SetAttrs(page, MUIA_pagED_Activate, TRUE);
        return 1;
    }
    // Comes first because changeInfoBarPos includes the divider and the panel only when this flag
    // is clear.
    SetAttrs(d.self, MUIA_MGroup_FindFilesHidden, FALSE);
    DoMethod(d.self, MUIM_Group_InitChange);
    DoMethod(d.self, OM_ADDMEMBER, d.searchDivider);
    DoMethod(d.self, OM_ADDMEMBER, d.searchPanel);
    // Puts the information bar below the panel where that is its place. If that bar is hidden the
    // hook sorts nothing, and the order of adding, divider then panel, already puts both below the
    // row.
    DoMethod(d.self, MUIM_CallHook, &changeInfoBarPosHook, &d, d.infoBarPos);
    DoMethod(d.self, MUIM_Group_ExitChange);
    // Takes back the TRUE left by the panel's close button, so that the next press is a change
    // again.
    SetAttrs(d.searchPanel, MUIA_findIntoFilesBar_Close, FALSE);
    // The marked text becomes the search string; the panel keeps its own copy.
    if (auto *marked = reinterpret_cast<STRPTR>(xget(d.grpED, MUIA_grpED_MarkedText))) {
        SetAttrs(d.searchPanel, MUIA_findIntoFilesBar_SetText, marked);
        // The page group hands out an allocated string that the caller owns, and null when there
        // is none.
        std::free(marked);
    }
    return 1;
}

// ---- attributes ----

void copyTitle(std::string &dst, CONST_STRPTR src)
{
    // Looks at no more than 2047 bytes, so a longer source is cut. The source must not be null;
    // setTitle checks before both calls.
    dst.assign(src, strnlen(src, BUFFER_USED - 1));
}

// The page's path or untitled name, as the window title shows it. Returns false to drop the tag.
bool setTitle(MGroupData &d, CONST_STRPTR value)
{
    if (value) {
        // Kept even when paths are not shown in the title, so that a get still returns it. A real
        // value also means the start page has been put to use.
        copyTitle(d.title, value);
        d.untouchedStartPage = FALSE;
        return d.pathInTitle != 0;
    }
    if (!d.pathInTitle)
        return false;
    auto *tab = reinterpret_cast<CONST_STRPTR>(xget(d.infoBar, MUIA_infoBar_Title));
    // Only the beginning is compared, so an untitled name with something after the label matches
    // as well.
    CONST_STRPTR untitled = _(MSG_NEW_FILE);
    if (tab && std::strncmp(tab, untitled, std::strlen(untitled)) == 0) {
        copyTitle(d.title, tab);
        d.untouchedStartPage = TRUE;
        return true;
    }
    // The tab shows another name and no path was given, so there is nothing to display: the title
    // is emptied and the tag dropped.
    d.title.clear();
    d.untouchedStartPage = FALSE;
    return false;
}

// Runs before the superclass, which does the notifying, so listeners that read the group back find
// the new values. A tag turned into TAG_IGNORE is invisible to the superclass and notifies nobody.
// Attributes are looked for in the table of plain fields, then among the relays, and last in the
// switch for those with side effects.
void mSet(MGroupData &d, opSet *msg)
{
    TagItem *walk = msg->ops_AttrList;
    while (TagItem *t = NextTagItem(&walk)) {
        const IPTR v = t->ti_Data;
        const auto lv = static_cast<LONG>(v);
        if (const AttrField<MGroupData> *f = findAttr<MGroupData>(fields, t->ti_Tag)) {
            storeAttr(*f, d, t);
            continue;
        }
        if (IPTR *relayValue = relayField(d, t->ti_Tag)) {
            *relayValue = v;
            continue;
        }
        switch (t->ti_Tag) {
        case MUIA_MGroup_Changes:
            d.changes = lv;
            SetAttrs(d.toolBar, MUIA_rootBar_Save, state(lv));
            break;
        case MUIA_MGroup_Marked:
            d.marked = lv;
            setButtons(d,
                       {MUIA_rootBar_Cut, MUIA_rootBar_Copy, MUIA_rootBar_Erase, MUIA_rootBar_WrapAtCol79,
                        MUIA_rootBar_WrapAtColN, MUIA_rootBar_UnWrap, MUIA_rootBar_UpperCase,
                        MUIA_rootBar_LowerCase, MUIA_rootBar_JustifyLeft, MUIA_rootBar_JustifyCenter,
                        MUIA_rootBar_JustifyRight, MUIA_rootBar_FindMarked},
                       state(lv));
            // The mark does not decide about Paste, but the clipboard may have been filled since
            // the last look, so its state is refreshed along the way.
            SetAttrs(d.toolBar, MUIA_rootBar_Paste, clipState());
            break;
        case MUIA_MGroup_Undo:
            d.undo = lv;
            SetAttrs(d.toolBar, MUIA_rootBar_Undo, state(lv));
            break;
        case MUIA_MGroup_Redo:
            d.redo = lv;
            SetAttrs(d.toolBar, MUIA_rootBar_Redo, state(lv));
            break;
        case MUIA_MGroup_ReplaceMode:
            if (!storeDropEqual(d.replaceMode, t))
                break;
            SetAttrs(d.toolBar, MUIA_rootBar_ReplaceNext, state(lv));
            break;
        case MUIA_MGroup_LastPageIndex:
            d.lastPageIndex = lv;
            // Index 0 means one page, and these three commands are offered from the second page
            // on.
            setButtons(d, {MUIA_rootBar_SaveAll, MUIA_rootBar_CloseAll, MUIA_rootBar_CloseOthers},
                       state(lv != 0));
            break;
        case MUIA_MGroup_BackupDir:
            // Just the pointer is stored. Whoever sets it must keep the string alive while it is
            // in use, and the same goes for the function key table below.
            d.backupDir = reinterpret_cast<STRPTR>(v);
            break;
        case MUIA_MGroup_FunctionKeys:
            d.functionKeys = reinterpret_cast<SmartCutTable *>(v);
            break;
        case MUIA_MGroup_ClipEmpty:
            // Acts on the button without storing anything; updateToolBar reads the clipboard
            // itself later.
            SetAttrs(d.toolBar, MUIA_rootBar_Paste, lv ? BUT_DISABLE : BUT_ENABLE);
            break;
        case MUIA_MGroup_Title:
            // On false the listeners are not told, although the stored title may have changed all
            // the same.
            if (!setTitle(d, reinterpret_cast<CONST_STRPTR>(v)))
                t->ti_Tag = TAG_IGNORE;
            break;
        case MUIA_MGroup_Align: {
            // A repeated alignment stops here, which spares the button a set and the listeners a
            // notification.
            if (!storeDropEqual(d.align, t))
                break;
            const IPTR button = lv == ALIGN_LEFT    ? MUIA_rootBar_JustifyLeft
                                : lv == ALIGN_RIGHT ? MUIA_rootBar_JustifyRight
                                                    : MUIA_rootBar_JustifyCenter;
            // Shown quietly: a notified select is the button's press, which would apply the alignment.
            nnset(d.toolBar, button, BUT_SELECT);
            break;
        }
        case MUIA_MGroup_FindFilesHidden:
            if (!storeDropEqual(d.searchPanelHidden, t))
                break;
            SetAttrs(d.toolBar, MUIA_rootBar_FindInFilesSelected, lv ? BUT_DESELECT : BUT_SELECT);
            break;
        case MUIA_MGroup_TbConfigure:
            storeDropEqual(d.tbConfigure, t);
            break;
        default:
            break;
        }
    }
}

bool mGet(MGroupData &d, opGet *msg)
{
    IPTR *store = msg->opg_Storage;
    // Field values pass through ULONG, so -1 is read as 0xFFFFFFFF even where IPTR has 64 bits. A
    // caller that wants the sign casts the result to LONG.
    if (const AttrField<MGroupData> *f = findAttr<MGroupData>(fields, msg->opg_AttrID)) {
        *store = static_cast<IPTR>(static_cast<ULONG>(f->load(d)));
        return true;
    }
    if (IPTR *relayValue = relayField(d, msg->opg_AttrID)) {
        *store = *relayValue;
        return true;
    }
    switch (msg->opg_AttrID) {
    case MUIA_MGroup_Changes:
        *store = static_cast<IPTR>(d.changes);
        return true;
    case MUIA_MGroup_Marked:
        *store = static_cast<IPTR>(d.marked);
        return true;
    case MUIA_MGroup_Undo:
        *store = static_cast<IPTR>(d.undo);
        return true;
    case MUIA_MGroup_Redo:
        *store = static_cast<IPTR>(d.redo);
        return true;
    case MUIA_MGroup_ReplaceMode:
        *store = static_cast<IPTR>(d.replaceMode);
        return true;
    case MUIA_MGroup_LastPageIndex:
        *store = static_cast<IPTR>(d.lastPageIndex);
        return true;
    case MUIA_MGroup_BackupDir:
        *store = toIPTR(d.backupDir);
        return true;
    case MUIA_MGroup_FunctionKeys:
        *store = toIPTR(d.functionKeys);
        return true;
    // Points into the group's own string: a later title overwrites the text, so a caller that
    // needs it longer must copy it.
    case MUIA_MGroup_Title:
        *store = toIPTR(d.title.c_str());
        return true;
    // Not mirrored in a field; the page group is asked at each get, so the answer fits the text as
    // it is now.
    case MUIA_MGroup_TextLF:
        *store = xget(d.grpED, MUIA_grpED_TextLF);
        return true;
    case MUIA_MGroup_Align:
        *store = static_cast<IPTR>(d.align);
        return true;
    case MUIA_MGroup_FindFilesHidden:
        *store = static_cast<IPTR>(d.searchPanelHidden);
        return true;
    case MUIA_MGroup_TbConfigure:
        *store = d.tbConfigure;
        return true;
    default:
        return false;
    }
}

// ---- life ----

void disposeChildren(std::initializer_list<Object *> objects)
{
    // For objects without a parent. A group disposes its members itself, so passing one that is
    // still a member would free it twice.
    for (Object *o : objects)
        if (o)
            MUI_DisposeObject(o);
}

char *newBuffer()
{
    // Zeroed memory, so the drawer starts as an empty string. The result is null when memory runs
    // out.
    return static_cast<char *>(std::calloc(BUFFER_SIZE, 1));
}

// Collects everything in a local record first, as the instance memory exists only after the
// superclass has made the object. The settings are read before the children because some are
// passed to their constructors.
IPTR mNew(IClass *cl, Object *obj, opSet *msg)
{
    TagItem *tags = msg->ops_AttrList;
    MGroupData local;
    auto tag = [tags](IPTR attr, LONG def) {
        return static_cast<LONG>(GetTagData(attr, static_cast<IPTR>(def), tags));
    };
    local.fixedFont = tag(MUIA_MGroup_FixedFont, TRUE);
    local.findHidden = tag(MUIA_MGroup_FindHidden, TRUE);
    local.createIcon = tag(MUIA_MGroup_CreateIcon, FALSE);
    local.convertTabs = tag(MUIA_MGroup_ConvertTabs, TRUE);
    local.listHidden = tag(MUIA_MGroup_ListHidden, FALSE);
    local.toolBarHidden = tag(MUIA_MGroup_ToolBarHidden, FALSE);
    local.infoBarHidden = tag(MUIA_MGroup_InfoBarHidden, FALSE);
    local.infoBarPos = tag(MUIA_MGroup_InfoBarPos, INFOBAR_ABOVE);
    local.lineColPos = tag(MUIA_MGroup_LineColPos, 2);
    local.showEOL = tag(MUIA_MGroup_ShowEOL, FALSE);
    local.eolPos = tag(MUIA_MGroup_EOLPos, 2);
    local.showEncoding = tag(MUIA_MGroup_ShowEncoding, FALSE);
    local.encodingPos = tag(MUIA_MGroup_EncodingPos, 2);
    local.scrollButsDivision = tag(MUIA_MGroup_ScrollButsDivision, 4);
    local.scrollButsSide = tag(MUIA_MGroup_ScrollButsSide, 3);
    local.noImages = tag(MUIA_MGroup_NoImages, FALSE);
    local.listSizePerc = tag(MUIA_MGroup_ListSizePerc, 20);
    local.backupInterval = tag(MUIA_MGroup_BackupMinutes, 60);
    // Read at full width. The LONG helper above would cut a pointer-sized value to 32 bits.
    local.tbButtons = GetTagData(MUIA_MGroup_TbButtons, 0, tags);

    // Allocated before any object, so failing here leaves nothing to clean up.
    local.lastDrawer = newBuffer();
    if (!local.lastDrawer)
        return 0;

    local.toolBar = NewObject(rootBarClass->mcc_Class, nullptr, MUIA_rootBar_Buttons, local.tbButtons);
    local.toolBarGroup = local.toolBar ? MUI_NewObject(MUIC_Group, MUIA_Group_Child, local.toolBar) : nullptr;
    if (!local.toolBarGroup && local.toolBar)
        MUI_DisposeObject(local.toolBar);
    local.fileList = NewObject(listClass->mcc_Class, nullptr);
    if (system() == System::AROS) {
        local.listDivider = MUI_NewObject(MUIC_Balance, MUIA_Disabled, TRUE);
        local.searchDivider = MUI_NewObject(MUIC_Balance);
    } else {
        local.listDivider = MUI_NewObject(MUIC_NBalance);
        local.searchDivider = MUI_NewObject(MUIC_NBalance);
    }
    local.infoBar = NewObject(infoBarClass->mcc_Class, nullptr, MUIA_infoBar_LineColPos, local.lineColPos,
                              MUIA_infoBar_ShowEOL, local.showEOL, MUIA_infoBar_EOLPos, local.eolPos,
                              MUIA_infoBar_ShowEncoding, local.showEncoding, MUIA_infoBar_EncodingPos,
                              local.encodingPos, MUIA_infoBar_ScrollButsDivision, local.scrollButsDivision,
                              MUIA_infoBar_ScrollButsSide, local.scrollButsSide);
    local.searchPanel = NewObject(findIntoFilesBarClass->mcc_Class, nullptr);
    // The panel and its divider are made now but stay outside the group, whatever the tags say,
    // until hsFindFiles adds them.
    local.searchPanelHidden = TRUE;
    local.grpED =
        NewObject(grpEDClass->mcc_Class, nullptr, MUIA_grpED_FixedFont, local.fixedFont,
                  MUIA_grpED_ConvertTabs, local.convertTabs, MUIA_grpED_BackupInterval, local.backupInterval);
    bool childrenMade = local.toolBarGroup && local.fileList && local.listDivider && local.searchDivider &&
                        local.infoBar && local.searchPanel && local.grpED;
    // One missing child is enough to give up: the row is not built, self stays null and the
    // cleanup below disposes of whatever was made.
    if (childrenMade) {
        local.mainRow =
            local.listHidden
                ? MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, local.grpED)
                : MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, local.fileList,
                                MUIA_Group_Child, local.listDivider, MUIA_Group_Child, local.grpED);
        childrenMade = local.mainRow != nullptr;
    }
    Object *self = nullptr;
    if (childrenMade) {
        std::vector<TagItem> children;
        // Hidden bars are left out of the children. The order here has the information bar above
        // the row; another position is applied by the hook once the object exists.
        if (!local.toolBarHidden)
            children.push_back({MUIA_Group_Child, toIPTR(local.toolBarGroup)});
        if (!local.infoBarHidden)
            children.push_back({MUIA_Group_Child, toIPTR(local.infoBar)});
        children.push_back({MUIA_Group_Child, toIPTR(local.mainRow)});
        children.push_back({MUIA_Group_HorizSpacing, 6});
        // The caller's tags follow by reference, so they still reach the superclass and their list
        // is not changed.
        children.push_back({TAG_MORE, toIPTR(tags)});
        opSet superMsg{OM_NEW, children.data(), msg->ops_GInfo};
        self = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(&superMsg)));
    }
    if (!self) {
        // What the group did not take is still ours.
        if (local.mainRow) {
            MUI_DisposeObject(local.mainRow);
            // Disposing of the row takes its members along. The list and its divider are members
            // only when shown, so they are disposed of separately in the hidden case.
            if (local.listHidden)
                disposeChildren({local.fileList, local.listDivider});
        } else {
            disposeChildren({local.fileList, local.listDivider, local.grpED});
        }
        disposeChildren({local.toolBarGroup, local.infoBar, local.searchPanel, local.searchDivider});
        std::free(local.lastDrawer);
        return 0;
    }
    // From here on the instance owns the drawer buffer. The copy takes over the pointer, and
    // mDispose frees the memory, not the end of the local record.
    MGroupData &d = *new (INST_DATA(cl, self)) MGroupData(local);
    // Titles have at most 2047 bytes, so assigning one later fits the reserved space and does not
    // move the string.
    d.title.reserve(BUFFER_USED);
    d.self = self;
    // Matches the row as built above, where the list comes first.
    d.listPos = POS_LEFT;
    // Called directly, as no notification exists yet. Going through MUIM_CallHook gives the hook
    // the same arguments it gets from one.
    if (!d.infoBarHidden)
        DoMethod(self, MUIM_CallHook, &changeInfoBarPosHook, &d, d.infoBarPos);
    if (!d.listHidden)
        DoMethod(self, MUIM_CallHook, &grpPosHook, &d, d.listSizePerc);
    // The page group keeps the address, so a drawer written into the buffer later is seen there
    // without another set.
    SetAttrs(d.grpED, MUIA_grpED_LastDrawer, d.lastDrawer);
    notifyMGroup(d);
    // The tab has to exist before the list entry: inserting the entry selects it, and the
    // notifications installed above carry index 0 on to the pages and the information bar.
    DoMethod(d.infoBar, MUIM_infoBar_NewTitleBut);
    DoMethod(d.fileList, MUIM_listED_Insert, _(MSG_NEW_FILE), 0);
    // Set last, because a title arriving during the lines above would pass through setTitle, which
    // may clear the flag.
    d.untouchedStartPage = TRUE;
    return toIPTR(self);
}

IPTR mDispose(IClass *cl, Object *obj, Msg msg)
{
    MGroupData &d = *INST<MGroupData>(cl, obj);
    // The superclass disposes of the members it has. Each part hidden at this moment is outside
    // the group, so it is freed here according to its flag.
    if (d.toolBarHidden)
        MUI_DisposeObject(d.toolBarGroup);
    if (d.searchPanelHidden)
        disposeChildren({d.searchPanel, d.searchDivider});
    if (d.listHidden)
        disposeChildren({d.fileList, d.listDivider});
    if (d.infoBarHidden)
        MUI_DisposeObject(d.infoBar);
    std::free(d.lastDrawer);
    // The strings in the record must be destroyed now, since the superclass releases the memory
    // they sit in.
    d.~MGroupData();
    return DoSuperMethodA(cl, obj, msg);
}

// The workspace asks for room for a page of text, so that a first start opens at a size one
// can write in, whatever its rows ask for themselves.
IPTR mAskMinMax(IClass *cl, Object *obj, MUIP_AskMinMax *msg)
{
    const IPTR rc = DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
    if (MUI_MinMax *mm = msg->MinMaxInfo) {
        // Only the default is raised. The minimum stays what the children ask for, so the window
        // can still be made smaller.
        mm->DefWidth = std::max<WORD>(mm->DefWidth, MGROUP_DEFAULT_WIDTH);
        mm->DefHeight = std::max<WORD>(mm->DefHeight, MGROUP_DEFAULT_HEIGHT);
    }
    return rc;
}

IPTR MGroupDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW:
        return mNew(cl, obj, reinterpret_cast<opSet *>(msg));
    case OM_DISPOSE:
        return mDispose(cl, obj, msg);
    case OM_SET:
        mSet(*INST<MGroupData>(cl, obj), reinterpret_cast<opSet *>(msg));
        return DoSuperMethodA(cl, obj, msg);
    case OM_GET:
        if (mGet(*INST<MGroupData>(cl, obj), reinterpret_cast<opGet *>(msg)))
            return TRUE;
        return DoSuperMethodA(cl, obj, msg);
    case MUIM_AskMinMax:
        return mAskMinMax(cl, obj, reinterpret_cast<MUIP_AskMinMax *>(msg));
    case MUIM_Setup: {
        // When the superclass cannot set up, nothing is installed and the next attempt starts from
        // the same state.
        if (!DoSuperMethodA(cl, obj, msg))
            return FALSE;
        MGroupData &d = *INST<MGroupData>(cl, obj);
        // Setup runs again each time the window is opened anew. Without the flag the notifications
        // would pile up and one menu choice would act several times.
        if (!d.notificationsInstalled) {
            d.notificationsInstalled = TRUE;
            notifySetup(d, reinterpret_cast<Object *>(xget(obj, MUIA_ApplicationObject)));
        }
        return TRUE;
    }
    default:
        break;
    }
    // Fetched only after the first switch, because during OM_NEW there is no instance yet to read.
    MGroupData &d = *INST<MGroupData>(cl, obj);
    switch (msg->MethodID) {
    case MUIM_MGroup_AskMeHSList:
        return mgroupShowHideList(d, static_cast<LONG>(messageAs<MUIP_MGroup_AskMeHSList>(msg).hide),
                                  ListChange::Setting);
    case MUIM_MGroup_AskMeHSFind:
        return hsFind(d, static_cast<LONG>(messageAs<MUIP_MGroup_AskMeHSFind>(msg).replace));
    case MUIM_MGroup_AskMeHSToolBar:
        return hsToolBar(d, static_cast<LONG>(messageAs<MUIP_MGroup_AskMeHSToolBar>(msg).hide));
    case MUIM_MGroup_AskMeHSGoToLine:
        return hsGoToLine(d);
    case MUIM_MGroup_AskMeHSInfoBar:
        return hsInfoBar(d, static_cast<LONG>(messageAs<MUIP_MGroup_AskMeHSInfoBar>(msg).hide));
    case MUIM_MGroup_AskMeHSFindFiles:
        return hsFindFiles(d);
    case MUIM_MGroup_AskMeUpdateRecentsLabels:
        // Remembered as well as passed on, since the tool bar's configuration hook needs the width
        // later.
        d.recentsMenuWidth = static_cast<LONG>(messageAs<MUIP_MGroup_AskMeUpdateRecentsLabels>(msg).width);
        DoMethod(d.toolBar, MUIM_rootBar_UpdateRecentsLabels, d.recentsMenuWidth);
        return 1;
    default: {
        IPTR result = 0;
        // The return value tells whether the method was handled and result holds its answer, so a
        // handled method may well answer 0. The rest goes to the superclass.
        if (mgroupCommand(d, msg, &result))
            return result;
        return DoSuperMethodA(cl, obj, msg);
    }
    }
}

} // namespace

// Takes the list and its divider out of the row or puts them back. The last argument decides
// whether the change is published as the user's setting or only noted in the field, so a temporary
// hiding need not alter what is saved.
IPTR mgroupShowHideList(MGroupData &d, LONG hide, ListChange how)
{
    if (hide == d.listHidden)
        return 1;
    DoMethod(d.mainRow, MUIM_Group_InitChange);
    if (hide) {
        DoMethod(d.mainRow, OM_REMMEMBER, d.fileList);
        DoMethod(d.mainRow, OM_REMMEMBER, d.listDivider);
    } else {
        DoMethod(d.mainRow, OM_ADDMEMBER, d.fileList);
        DoMethod(d.mainRow, OM_ADDMEMBER, d.listDivider);
        sortGroup(d.mainRow, {d.fileList, d.listDivider, d.grpED});
        // mNew skips the split for a list that starts hidden, so both weights may still be 0 at
        // the first showing. Later showings keep the weights they had.
        if (d.listWeight == 0 && d.pagesWeight == 0)
            DoMethod(d.self, MUIM_CallHook, &grpPosHook, &d, d.listSizePerc);
    }
    // Either way the flag is up to date after this, which the hook below relies on: it sorts for
    // the chosen side when the list is shown and merely stores the side when it is hidden.
    if (how == ListChange::Setting)
        SetAttrs(d.self, MUIA_MGroup_ListHiddenState, hide);
    else
        d.listHidden = hide;
    DoMethod(d.self, MUIM_CallHook, &changeListPosHook, &d, d.listPos);
    DoMethod(d.mainRow, MUIM_Group_ExitChange);
    return 1;
}

void layoutListAndED(LONG *listWeight, LONG *pagesWeight, LONG percent)
{
    // The pages get what the list leaves, so the sum is kept whatever the rounding. The division
    // comes first and drops the remainder: 250 at 20 percent gives 2 * 20 = 40 and 210.
    const auto sum = static_cast<ULONG>(*listWeight + *pagesWeight);
    *listWeight = static_cast<LONG>((sum / 100) * static_cast<ULONG>(percent));
    *pagesWeight = static_cast<LONG>(sum) - *listWeight;
}

LONG listSizePercent(LONG listWidth, LONG pagesWidth)
{
    const LONG total = listWidth + pagesWidth;
    // Before the first layout both widths can be 0, and the division below needs a positive total.
    if (total <= 0)
        return 0;
    const LONG scaled = listWidth * 100;
    // Rounds up: widths 150 and 650 give 15000 / 800 = 18 with a remainder, so 19; 200 and 800
    // give exactly 20.
    return scaled / total + (scaled % total ? 1 : 0);
}

MUI_CustomClass *initMGroupClass()
{
    // The size given here is the room in which mNew constructs its record.
    return MUI_CreateCustomClass(nullptr, MUIC_Group, nullptr, sizeof(MGroupData), MGroupDispatcher);
}

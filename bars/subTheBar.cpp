/*
 * Implements a toolbar class on top of TheBar that keeps its own ordered list of button IDs beside
 * the superclass's buttons. In edit mode, drops on the background or on a button change that list,
 * add a button where needed and then send a Sort message so that the bar follows the list. Removal
 * runs through the same list and puts in a placeholder when the last real button goes. Changes are
 * announced by setting MUIA_subTheBar_IDs, and menu choices become attributes or methods of the
 * bar. The list must be updated before a sort is sent, since the message is built from it.
 */
#include "bars/subTheBar.h"

#include "bars/barAttrs.h"
#include "bars/pointers.h"
#include "bars/subTheButtonDropable.h"
#include "bars/subTheButtonNOTDropable.h"
#include "bars/toolbarIDs.h"
#include "core/loc.h"
#include "core/quillax.h"
#include "devices/keymap.h"
#include "intuition/intuition.h"
#include "mcc/mcc.h"
#include "mcc/thebar.h"
#include "mui/application.h"
#include "mui/area.h"
#include "mui/calls.h"
#include "mui/menu.h"
#include "mui/window.h"
#include "system/system.h"

#include <algorithm>
#include <new>
#include <vector>

namespace
{

// User data of the context menu's entries (their catalog numbers).
constexpr LONG MENU_BAR = MSG_ROOTBAR;
constexpr LONG ITEM_HIDE = MSG_HIDE;
constexpr LONG ITEM_CONFIGURE = MSG_CONFIGURE;
constexpr LONG ITEM_REMOVE_SEPARATORS = MSG_REMOVE_ALL_SEPARATORS;
constexpr LONG ITEM_REMOVE_BUTTONS = MSG_REMOVE_ALL_BUTTONS;

constexpr LONG NO_LAST = -1;  // no entry to draw the drop mark after
constexpr int SORT_IDS = 101; // ID slots of the ready Sort message

struct SubTheBarData {
    Object *self = nullptr;
    // The order of the bar as this class knows it. Adding, removing and dropping each have to keep
    // it in step with the superclass's buttons.
    ToolbarIDList ids;
    // The list may fill at most SORT_IDS - 1 slots if a -1 is to remain as the end mark. The array
    // has no initializer, so mNew has to call clearSort before use.
    IPTR sort[1 + SORT_IDS]; // MUIM_TheBar_Sort, then IDs ended by -1
    // Scratch record whose address goes out with MUIM_TheBar_AddButton. Each use overwrites it, so
    // nothing may rely on its contents after the next add.
    ToolbarButtonRecord spare{};
    SeparatorNumbers separators{ToolbarIDList{}};
    LONG addedID = 0;
    LONG removedID = 0;
    // Set by the first successful setup and not reset by cleanup, so that the notification made
    // there is not installed again each time the window reopens.
    BOOL setUp = FALSE;
    Object *strip = nullptr;
    LONG last = NO_LAST; // the ID the background's drop mark is drawn after
    BOOL dragging = FALSE;
    BOOL dropable = FALSE; // edit mode
    BOOL horiz = TRUE;
    LONG configure = 0, hide = 0;
    // The menu is created with "?" as titles; the real texts are filled in the first time it is
    // asked for.
    BOOL menuLocalized = FALSE;
    IPTR contextMenus = 0;
    MUI_EventHandlerNode handler;
    // Whether the handler is in the window's list now; guards against adding it twice or removing
    // it when it is not there.
    WORD handlerAdded = 0;
};

SubTheBarData &data(IClass *cl, Object *obj)
{
    return *INST<SubTheBarData>(cl, obj);
}

Object *buttonOf(Object *bar, LONG id)
{
    return reinterpret_cast<Object *>(DoMethod(bar, MUIM_TheBar_GetObject, id));
}

void clearSort(SubTheBarData &d)
{
    d.sort[0] = MUIM_TheBar_Sort;
    for (int i = 1; i <= SORT_IDS; ++i)
        d.sort[i] = static_cast<IPTR>(-1);
}

// Returns a copy, so callers can reorder it or loop over it while the list itself changes.
std::vector<LONG> entries(const ToolbarIDList &list)
{
    const int n = toolbarEntryCount(list);
    return {list.id, list.id + n};
}

// The list is cleared first, so a shorter order leaves no old IDs behind its end. Entries beyond
// TOOLBAR_MAX_ENTRIES are dropped without notice.
void setEntries(ToolbarIDList &list, const std::vector<LONG> &order)
{
    clearToolbarIDs(&list);
    for (std::size_t i = 0; i < order.size() && i < static_cast<std::size_t>(TOOLBAR_MAX_ENTRIES); ++i)
        list.id[i] = order[i];
}

// The Sort message in the order of the list.
void fillSort(SubTheBarData &d)
{
    // Clearing first supplies the end mark: a list of 5 and 9 becomes Sort, 5, 9, -1, -1 and so
    // on, even if a longer order stood here before.
    clearSort(d);
    const int n = toolbarEntryCount(d.ids);
    for (int i = 0; i < n; ++i)
        d.sort[1 + i] = static_cast<IPTR>(static_cast<SIPTR>(d.ids.id[i]));
}

LONG lastEntry(const ToolbarIDList &list)
{
    const int n = toolbarEntryCount(list);
    return n ? list.id[n - 1] : NO_LAST;
}

IPTR AddDroppedButFunc(Hook *, APTR object, APTR message);
IPTR EnableDisableCMButsFunc(Hook *, APTR object, APTR message);
Hook AddDroppedButHook{AddDroppedButFunc, nullptr, nullptr};
Hook EnableDisableCMButsHook{EnableDisableCMButsFunc, nullptr, nullptr};

// What an edit-mode button reports goes to the bar: a drop on it and its Remove item.
void watchButton(SubTheBarData &d, Object *button, LONG id)
{
    if (!button)
        return;
    // The words after the hook reach AddDroppedButFunc as its message, so &d and id must stay in
    // the field order of AddDroppedButMsg. The pointer holds as long as the bar, since d lives in
    // the object's instance data.
    muiNotify(button, MUIA_subTheButtonDropable_DroppedObject, MUIV_EveryTime, d.self, MUIM_CallHook,
              &AddDroppedButHook, &d, id);
    // The placeholder goes only when a button comes.
    if (id != TBID_PLACEHOLDER)
        muiNotify(button, MUIA_subTheButtonDropable_Remove, MUIV_EveryTime, d.self, MUIM_Set,
                  MUIA_subTheBar_RemovedID, MUIV_TriggerValue);
}

// Builds the menu strip, with the two removal entries only in edit mode. The number in each
// entry's MUIA_UserData is what menuEntry and mContextMenuChoice recognize it by; the separator
// lines carry none.
Object *newMenu(BOOL editMode)
{
    auto item = [](LONG number) {
        return MUI_NewObject(MUIC_Menuitem, MUIA_Menuitem_Title, "?", MUIA_UserData, number);
    };
    auto bar = [] { return MUI_NewObject(MUIC_Menuitem, MUIA_Menuitem_Title, NM_BARLABEL); };
    Object *menu =
        MUI_NewObject(MUIC_Menu, MUIA_Menu_Title, "?", MUIA_UserData, MENU_BAR, MUIA_Family_Child,
                      item(ITEM_HIDE), MUIA_Family_Child, bar(), MUIA_Family_Child, item(ITEM_CONFIGURE));
    if (menu && editMode)
        for (Object *o : {bar(), item(ITEM_REMOVE_SEPARATORS), bar(), item(ITEM_REMOVE_BUTTONS)})
            DoMethod(menu, MUIM_Family_AddTail, o);
    return menu ? MUI_NewObject(MUIC_Menustrip, MUIA_Family_Child, menu) : nullptr;
}

// The record of a palette button O for the new ID id.
void fillFromPalette(SubTheBarData &d, Object *o, LONG id, IClass *buttonClass)
{
    // Starts from an empty record because spare may still hold the text, help or flags of an
    // earlier button.
    d.spare = {};
    d.spare.image = static_cast<IPTR>(static_cast<SIPTR>(attrLong(o, MUIA_subTheButtonNOTDropable_Image)));
    d.spare.id = static_cast<IPTR>(static_cast<SIPTR>(id));
    // IDs outside this range get only an image, an ID and a class. Within it the first matching
    // mode wins, so a button that is both Toggle and Immediate is added as Toggle.
    if (id >= 1 && id <= TBID_BUTTON_LIMIT) {
        d.spare.text = xget(o, MUIA_subTheButtonNOTDropable_Label);
        d.spare.help = xget(o, MUIA_subTheButtonNOTDropable_Help);
        d.spare.flags = xget(o, MUIA_TheButton_Toggle)      ? MUIV_TheBar_ButtonFlag_Toggle
                        : xget(o, MUIA_TheButton_Immediate) ? MUIV_TheBar_ButtonFlag_Immediate
                        : xget(o, MUIA_TheButton_NoClick)   ? MUIV_TheBar_ButtonFlag_NoClick
                                                            : 0;
    }
    d.spare.buttonClass = toIPTR(buttonClass);
}

// No room for the ID: the list holds its most entries and no placeholder the ID would replace.
bool listFullFor(const SubTheBarData &d, LONG id)
{
    // A real button that replaces the placeholder leaves the count as it was, so it fits even into
    // a full list. Other IDs need a free slot.
    return toolbarEntryCount(d.ids) >= TOOLBAR_MAX_ENTRIES &&
           !(isToolbarButton(id) && toolbarIndexOf(d.ids, TBID_PLACEHOLDER) >= 0);
}

// The ID a dropped palette button takes: its own, or a new separator's for the palette's
// separator; 0 when no separator ID is left or the list is full (no number is used up then).
LONG newIDFor(SubTheBarData &d, LONG dropped)
{
    if (dropped != TBID_PALETTE_SEPARATOR)
        return dropped;
    return listFullFor(d, TBID_FIRST_SEPARATOR) ? 0 : d.separators.next(d.ids);
}

// Creates the bar, then derives the ID list from the same button records that the superclass was
// given. The notifications come last, since they pass the address of the finished instance data.
IPTR mNew(IClass *cl, Object *obj, opSet *msg)
{
    TagItem *list = msg->ops_AttrList;
    const auto *records =
        reinterpret_cast<const ToolbarButtonRecord *>(GetTagData(MUIA_TheBar_Buttons, 0, list));
    const BOOL editMode = GetTagData(MUIA_subTheBar_EditMode, FALSE, list) ? TRUE : FALSE;
    obj = DoSuperNew(cl, obj, list, MUIA_Dropable, editMode);
    if (!obj)
        return 0;
    // Instance memory comes raw from the class system, so the C++ members are constructed in place
    // here; mDispose has the matching destructor call.
    SubTheBarData &d = *new (INST_DATA(cl, obj)) SubTheBarData;
    d.self = obj;
    d.dropable = editMode;
    d.horiz = GetTagData(MUIA_Group_Horiz, TRUE, list) ? TRUE : FALSE;
    clearSort(d);
    d.strip = newMenu(editMode);
    toolbarIDsOfRecords(records, &d.ids);
    // Seeded after the list is filled, so that the separator numbers start from the IDs already on
    // the bar.
    d.separators = SeparatorNumbers(d.ids);
    d.last = lastEntry(d.ids);

    // Setting the bar's own context menu attribute is passed on to MUIA_ContextMenu of the same
    // object. In edit mode a second notification carries the value to the buttons as well.
    muiNotify(obj, MUIA_subTheBar_ContextMenu, MUIV_EveryTime, MUIV_Notify_Self, MUIM_Set, MUIA_ContextMenu,
              MUIV_TriggerValue);
    if (editMode) {
        muiNotify(obj, MUIA_subTheBar_ContextMenu, MUIV_EveryTime, MUIV_Notify_Self, MUIM_CallHook,
                  &EnableDisableCMButsHook, &d, MUIV_TriggerValue);
        for (LONG id : entries(d.ids))
            watchButton(d, buttonOf(obj, id), id);
    }
    if (system() == System::AROS)
        SetAttrs(obj, MUIA_NoNotify, TRUE, MUIA_ContextMenu, TRUE);
    // The node is only prepared here. mSetup adds it to a window, as the object has none yet at
    // creation.
    d.handler.ehn_Priority = 1;
    d.handler.ehn_Object = obj;
    d.handler.ehn_Class = cl;
    d.handler.ehn_Events = IDCMP_MOUSEBUTTONS | IDCMP_MOUSEOBJECT;
    return toIPTR(obj);
}

IPTR mDispose(IClass *cl, Object *obj, Msg msg)
{
    SubTheBarData &d = data(cl, obj);
    if (d.handlerAdded)
        if (auto *win = reinterpret_cast<Object *>(xget(obj, MUIA_WindowObject)))
            DoMethod(win, MUIM_Window_RemEventHandler, &d.handler);
    // The strip is not a child of the bar, so the superclass would not free it.
    if (d.strip)
        DisposeObject(d.strip);
    // Must run before the superclass call, which frees the memory d lies in; d is not to be used
    // after this line.
    d.~SubTheBarData();
    return DoSuperMethodA(cl, obj, msg);
}

// Values are stored before the superclass gets the message, because it triggers the notifications
// and a listener that reads the attribute back must find the new value.
IPTR mSet(IClass *cl, Object *obj, opSet *msg)
{
    SubTheBarData &d = data(cl, obj);
    TagItem *walk = msg->ops_AttrList;
    while (TagItem *t = NextTagItem(&walk)) {
        switch (t->ti_Tag) {
        case MUIA_subTheBar_AddedID:
            d.addedID = asLong(t->ti_Data);
            break;
        case MUIA_subTheBar_RemovedID:
            d.removedID = asLong(t->ti_Data);
            break;
        case MUIA_subTheBar_Hide:
            d.hide = asLong(t->ti_Data);
            break;
        case MUIA_subTheBar_Configure:
            d.configure = asLong(t->ti_Data);
            break;
        case MUIA_subTheBar_ContextMenu:
            d.contextMenus = t->ti_Data;
            break;
        // MUIA_subTheBar_IDs ends up here too: setting it stores nothing and serves only to notify
        // listeners, while the list itself is changed in place.
        default:
            break;
        }
    }
    return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
}

IPTR mGet(IClass *cl, Object *obj, opGet *msg)
{
    SubTheBarData &d = data(cl, obj);
    IPTR v = 0;
    switch (msg->opg_AttrID) {
    case MUIA_subTheBar_IDs:
        // Hands out the address of the live list, not a copy, so later changes to the bar show
        // through the pointer.
        v = toIPTR(&d.ids);
        break;
    case MUIA_subTheBar_AddedID:
        v = static_cast<IPTR>(static_cast<SIPTR>(d.addedID));
        break;
    case MUIA_subTheBar_RemovedID:
        v = static_cast<IPTR>(static_cast<SIPTR>(d.removedID));
        break;
    case MUIA_subTheBar_Hide:
        v = static_cast<IPTR>(d.hide);
        break;
    case MUIA_subTheBar_Configure:
        v = static_cast<IPTR>(d.configure);
        break;
    case MUIA_subTheBar_ContextMenu:
        v = d.contextMenus;
        break;
    case MUIA_subTheBar_EditMode:
        v = d.dropable;
        break;
    default:
        return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
    }
    *msg->opg_Storage = v;
    return TRUE;
}

IPTR mSetup(IClass *cl, Object *obj, Msg msg)
{
    // Without a successful superclass setup nothing is added here, so there is nothing to undo on
    // this path.
    if (!DoSuperMethodA(cl, obj, msg))
        return FALSE;
    SubTheBarData &d = data(cl, obj);
    if (d.dropable) {
        if (!d.handlerAdded)
            if (auto *win = reinterpret_cast<Object *>(xget(obj, MUIA_WindowObject))) {
                DoMethod(win, MUIM_Window_AddEventHandler, &d.handler);
                d.handlerAdded = 1;
            }
    } else if (!d.setUp) {
        // The recent-files button keeps its own context menu and is told the setting quietly.
        if (Object *recents = buttonOf(obj, TB_OPEN_RECENTS))
            muiNotify(obj, MUIA_subTheBar_ContextMenu, MUIV_EveryTime, recents, MUIM_NoNotifySet,
                      MUIA_ContextMenu, MUIV_TriggerValue);
    }
    d.setUp = TRUE;
    return TRUE;
}

IPTR mCleanup(IClass *cl, Object *obj, Msg msg)
{
    SubTheBarData &d = data(cl, obj);
    // Undoes the edit-mode part of mSetup while the object still has its window. Clearing
    // handlerAdded lets the next setup add the node again and keeps mDispose from removing it
    // twice.
    if (d.dropable) {
        if (d.handlerAdded)
            if (auto *win = reinterpret_cast<Object *>(xget(obj, MUIA_WindowObject)))
                DoMethod(win, MUIM_Window_RemEventHandler, &d.handler);
        d.dragging = FALSE;
        d.handlerAdded = 0;
    }
    return DoSuperMethodA(cl, obj, msg);
}

IPTR mHandleEvent(IClass *cl, Object *obj, MUIP_HandleEvent *msg)
{
    SubTheBarData &d = data(cl, obj);
    const IntuiMessage *im = msg->imsg;
    if (d.dropable && im) {
        Window *w = windowOf(obj);
        if (im->Class == IDCMP_MOUSEBUTTONS) {
            // The state is read from the qualifier, not from the event code: dragging follows
            // whether the left button is held at that moment, whichever button caused the event.
            d.dragging = (im->Qualifier & IEQUALIFIER_LEFTBUTTON) ? TRUE : FALSE;
            if (!d.dragging)
                showDragPointer(w, DragPointer::Normal);
        } else if (im->Class == IDCMP_MOUSEOBJECT) {
            showDragPointer(w, dragPointerAt(obj, im, d.dragging));
        }
    }
    // The event goes on to the superclass in every case, so changing the pointer never swallows a
    // click.
    return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
}

// A bar across takes all the room its row gives it: the buttons keep their sizes at its start,
// and what is left is the bar's background.
IPTR mAskMinMax(IClass *cl, Object *obj, MUIP_AskMinMax *msg)
{
    // The superclass has to fill in the sizes first, since the maximum raised below would
    // otherwise be overwritten.
    DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
    if (MUI_MinMax *mm = msg->MinMaxInfo; mm && data(cl, obj).horiz)
        mm->MaxWidth = MUI_MAXMAX;
    return 0;
}

Object *menuEntry(Object *strip, LONG number)
{
    return reinterpret_cast<Object *>(DoMethod(strip, MUIM_FindUData, number));
}

// Returns the same strip on each call. It stays the property of the bar and is freed in mDispose,
// so a caller must not dispose of it.
IPTR mContextMenuBuild(IClass *cl, Object *obj)
{
    SubTheBarData &d = data(cl, obj);
    (void)obj;
    if (!d.strip)
        return 0;
    if (!d.menuLocalized) {
        SetAttrs(menuEntry(d.strip, MENU_BAR), MUIA_Menu_Title, _(MSG_ROOTBAR));
        SetAttrs(menuEntry(d.strip, ITEM_HIDE), MUIA_Menuitem_Title, _(MSG_HIDE));
        SetAttrs(menuEntry(d.strip, ITEM_CONFIGURE), MUIA_Menuitem_Title, _(MSG_CONFIGURE));
        // These entries exist only if newMenu ran for edit mode; looking them up otherwise would
        // find no object to set.
        if (d.dropable) {
            // The settings window is open already.
            SetAttrs(menuEntry(d.strip, ITEM_CONFIGURE), MUIA_Menuitem_Enabled, FALSE);
            SetAttrs(menuEntry(d.strip, ITEM_REMOVE_SEPARATORS), MUIA_Menuitem_Title,
                     _(MSG_REMOVE_ALL_SEPARATORS));
            SetAttrs(menuEntry(d.strip, ITEM_REMOVE_BUTTONS), MUIA_Menuitem_Title, _(MSG_REMOVE_ALL_BUTTONS));
        }
        d.menuLocalized = TRUE;
    }
    return toIPTR(d.strip);
}

// Hide and Configure only set an attribute of the bar, which leaves the action to whoever listens
// for it. The removal entries are carried out by the bar itself through its own methods.
IPTR mContextMenuChoice(Object *obj, MUIP_ContextMenuChoice *msg)
{
    if (!msg->item)
        return 1;
    switch (static_cast<LONG>(xget(msg->item, MUIA_UserData))) {
    case ITEM_HIDE:
        SetAttrs(obj, MUIA_subTheBar_Hide, TRUE);
        break;
    case ITEM_CONFIGURE:
        SetAttrs(obj, MUIA_subTheBar_Configure, TRUE);
        break;
    case ITEM_REMOVE_SEPARATORS:
        DoMethod(obj, MUIM_subTheBar_RemoveAllSeparators);
        break;
    case ITEM_REMOVE_BUTTONS:
        DoMethod(obj, MUIM_subTheBar_RemoveAllButtons);
        break;
    default:
        break;
    }
    return 1;
}

IPTR mDragBegin(IClass *cl, Object *obj)
{
    SubTheBarData &d = data(cl, obj);
    if (!d.dropable)
        return 0;
    d.dragging = TRUE;
    // A drop on the background appends, so the mark goes after the last button. mDragFinish looks
    // the button up through the same field to take the mark away.
    if (Object *b = buttonOf(obj, d.last))
        dashedBut_new(b, DROP_AFTER);
    showDragPointer(windowOf(obj), DragPointer::Drop);
    return 0;
}

IPTR mDragFinish(IClass *cl, Object *obj)
{
    SubTheBarData &d = data(cl, obj);
    if (!d.dropable)
        return 0;
    if (Object *b = buttonOf(obj, d.last))
        dashedBut_destroy(b, b);
    d.dragging = FALSE;
    return 0;
}

IPTR mDragDrop(IClass *cl, Object *obj, MUIP_DragDrop *msg)
{
    SubTheBarData &d = data(cl, obj);
    if (!d.dropable)
        return 0;
    Window *w = windowOf(obj);
    d.dragging = FALSE;
    DoMethod(obj, MUIM_subTheBar_ButBarDropped, msg->obj);
    // The object may be gone by now: its window was taken before.
    showDragPointer(w, DragPointer::Normal);
    return 0;
}

// Adds a button to the superclass's bar and to the list, where a real button takes the
// placeholder's slot. AddedID is announced, but not the changed list: that is left to the caller,
// which may still want to reorder it.
IPTR mAddButton(IClass *cl, Object *obj, MUIP_TheBar_AddButton *msg)
{
    SubTheBarData &d = data(cl, obj);
    ToolbarButtonRecord *r = msg->button;
    if (!r)
        return FALSE;
    const LONG id = asLong(r->id);
    const int placeholder = isToolbarButton(id) ? toolbarIndexOf(d.ids, TBID_PLACEHOLDER) : -1;
    // A full list takes nothing more, so that the bar never shows a button its list lacks.
    if (listFullFor(d, id))
        return FALSE;
    // The list is touched only after the superclass has accepted the button, so a refusal leaves
    // both sides as they were.
    const IPTR result = DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
    if (!result)
        return result;
    int slot = toolbarEntryCount(d.ids);
    if (placeholder >= 0) {
        // Sent to the superclass directly: the class's own mRemove would rewrite the list and
        // publish it in the middle of the add.
        DoSuperMethod(cl, obj, MUIM_TheBar_Remove, TBID_PLACEHOLDER);
        slot = placeholder;
    }
    d.ids.id[slot] = id;
    // With the placeholder in slot 0 and a separator in slot 1, the new button takes slot 0 of the
    // list but was appended on the bar. Slot 0 is not the last slot, 1, so the bar is sorted. A
    // plain append always lands in the last slot and needs no sort.
    if (slot != toolbarEntryCount(d.ids) - 1) {
        // Separators added after the placeholder: the new button stands in its slot on the bar too.
        fillSort(d);
        // Bypasses mSort, which would publish the list before the new button is being watched.
        DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(d.sort));
        clearSort(d);
    }
    watchButton(d, reinterpret_cast<Object *>(r->object), id);
    SetAttrs(obj, MUIA_subTheBar_AddedID, id);
    d.last = id;
    return result;
}

// Applies the order in the message to the bar and publishes the list. The list is not updated from
// the message, so a sender has to put d.ids in the same order first.
IPTR mSort(IClass *cl, Object *obj, Msg msg)
{
    SubTheBarData &d = data(cl, obj);
    const IPTR result = DoSuperMethodA(cl, obj, msg);
    // Only after the superclass call, because msg may be d.sort itself, as it is when sendSort
    // sent it.
    clearSort(d);
    SetAttrs(obj, MUIA_subTheBar_IDs, &d.ids);
    return result;
}

// Takes the ID from the list first and from the bar afterwards. In between, the placeholder may be
// added through the normal add path, which therefore already sees the shortened list.
IPTR mRemove(IClass *cl, Object *obj, MUIP_TheBar_Remove *msg)
{
    SubTheBarData &d = data(cl, obj);
    const LONG id = asLong(msg->ID);
    std::vector<LONG> order = entries(d.ids);
    const bool wasOn = std::erase(order, id) > 0;
    bool buttonsLeft = false;
    for (LONG e : order)
        buttonsLeft = buttonsLeft || isToolbarButton(e);
    setEntries(d.ids, order);
    bool placeholderAdded = false;
    // Only the removal of a listed real button can call for the placeholder. An unknown ID or a
    // separator does not, so a bar that already shows the placeholder gets no second one. Removing
    // the sole button empties the list, the add makes it the placeholder alone, and last then
    // points to that.
    if (wasOn && !buttonsLeft && isToolbarButton(id)) {
        toolbarRecordOf(TBID_PLACEHOLDER, nullptr, &d.spare);
        d.spare.buttonClass = toIPTR(subTheButtonDropableClass->mcc_Class);
        placeholderAdded = DoMethod(obj, MUIM_TheBar_AddButton, &d.spare) != 0;
    }
    const IPTR result = DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
    if (!order.empty())
        d.last = order.back();
    else if (placeholderAdded)
        d.last = TBID_PLACEHOLDER;
    d.dragging = FALSE;
    // Reached from a pushed call, maybe while the button that asked is going away: published
    // from the input loop.
    Object *app = reinterpret_cast<Object *>(xget(obj, MUIA_ApplicationObject));
    // If there is no application or the push is refused, the list is published at once instead, so
    // listeners hear of the removal either way.
    if (!app || !muiPush(app, obj, MUIM_Set, MUIA_subTheBar_IDs, &d.ids))
        SetAttrs(obj, MUIA_subTheBar_IDs, &d.ids);
    return result;
}

// Goes through the object's own dispatcher, so mSort also publishes the list and clears the
// message; callers only need to have set d.ids.
void sendSort(Object *obj, SubTheBarData &d)
{
    fillSort(d);
    DoMethodA(obj, reinterpret_cast<Msg>(d.sort));
}

// Handles a drop on the background: a button already on the bar moves to the end, anything else is
// added as a new one from the palette.
IPTR mButBarDropped(IClass *cl, Object *obj, MUIP_subTheBar_ButBarDropped *msg)
{
    SubTheBarData &d = data(cl, obj);
    if (!msg->dropped)
        return 1;
    LONG dropped = attrLong(msg->dropped, MUIA_TheButton_ID);
    if (dropped != TBID_PALETTE_SEPARATOR && toolbarIndexOf(d.ids, dropped) >= 0) {
        // A bar button dropped on the background moves to the end.
        std::vector<LONG> order = entries(d.ids);
        // Erased before it is appended, so the ID stays unique: dropping 3 on a bar of 3, 5, 8
        // gives 5, 8, 3.
        std::erase(order, dropped);
        order.push_back(dropped);
        setEntries(d.ids, order);
        sendSort(obj, d);
    } else {
        const LONG id = newIDFor(d, dropped);
        if (id == TBID_PALETTE_SEPARATOR && dropped == TBID_PALETTE_SEPARATOR)
            return 1; // every separator ID is on the bar
        fillFromPalette(d, msg->dropped, id, subTheButtonDropableClass->mcc_Class);
        if (!DoMethod(obj, MUIM_TheBar_AddButton, &d.spare))
            return 1;
        dropped = id;
    }
    d.last = dropped;
    d.dragging = FALSE;
    // After an add this is the only announcement of the changed list, since mAddButton reports
    // just the new ID.
    SetAttrs(obj, MUIA_subTheBar_IDs, &d.ids);
    return 1;
}

// The words of the bar's two hooks: its data and the target button's ID, or the menu setting.
struct AddDroppedButMsg {
    // Each field is a full IPTR because the notification passes its arguments as words of that
    // size.
    IPTR data;
    IPTR target;
};
struct EnableDisableCMButsMsg {
    IPTR data;
    IPTR contextMenu;
};

// A button O was dropped on the bar's button of ID target: O goes before or after it.
IPTR AddDroppedButFunc(Hook *, APTR object, APTR message)
{
    const auto *m = static_cast<const AddDroppedButMsg *>(message);
    SubTheBarData &d = *reinterpret_cast<SubTheBarData *>(m->data);
    const LONG target = asLong(m->target);
    auto *bar = static_cast<Object *>(object);
    Object *t = buttonOf(bar, target);
    if (!t)
        return 0;
    const LONG side = attrLong(t, MUIA_subTheButtonDropable_DropSide);
    auto *o = reinterpret_cast<Object *>(xget(t, MUIA_subTheButtonDropable_DroppedObject));
    if (!o)
        return 0;
    LONG dropped = attrLong(o, MUIA_TheButton_ID);
    // A button dropped on itself keeps its place, and the list is not published.
    if (dropped == target)
        return 0;
    // Taken before the add, which may replace the placeholder; afterwards its position could no
    // longer be found.
    const int placeholder = toolbarIndexOf(d.ids, TBID_PLACEHOLDER);
    if (dropped == TBID_PALETTE_SEPARATOR || toolbarIndexOf(d.ids, dropped) < 0) {
        const LONG id = newIDFor(d, dropped);
        if (id == TBID_PALETTE_SEPARATOR && dropped == TBID_PALETTE_SEPARATOR)
            return 0;
        IClass *buttonClass =
            (id == TB_OPEN_RECENTS ? subTheButtonRecentsClass : subTheButtonDropableClass)->mcc_Class;
        fillFromPalette(d, o, id, buttonClass);
        if (!DoMethod(bar, MUIM_TheBar_AddButton, &d.spare))
            return 0; // the list is full
        dropped = id;
    }
    // A newly added button is in the list by now, so new and moved buttons are treated alike:
    // taken out, then put in at the target. With 1, 2, 3, dropping 3 on 1 gives 3, 1, 2 before it
    // and 1, 3, 2 after it.
    std::vector<LONG> order = entries(d.ids);
    std::erase(order, dropped);
    // Searched only after the erase, which shifts the entries and would leave an earlier iterator
    // invalid.
    const auto at = std::find(order.begin(), order.end(), target);
    if (at != order.end())
        order.insert(side == DROP_BEFORE ? at : at + 1, dropped);
    else if (target == TBID_PLACEHOLDER && placeholder >= 0)
        order.insert(order.begin() + std::min<std::ptrdiff_t>(placeholder, std::ssize(order)), dropped);
    else
        order.push_back(dropped);
    setEntries(d.ids, order);
    // Read from the list rather than taken from the dropped ID, which may now stand in the middle.
    d.last = lastEntry(d.ids);
    sendSort(bar, d);
    d.dragging = FALSE;
    return 1;
}

IPTR EnableDisableCMButsFunc(Hook *, APTR object, APTR message)
{
    const auto *m = static_cast<const EnableDisableCMButsMsg *>(message);
    const SubTheBarData &d = *reinterpret_cast<const SubTheBarData *>(m->data);
    // Runs in edit mode only, where mNew installs the notification. The buttons are set quietly,
    // so their own listeners do not react to the change.
    for (LONG id : entries(d.ids))
        if (Object *b = buttonOf(static_cast<Object *>(object), id))
            SetAttrs(b, MUIA_NoNotify, TRUE, MUIA_ContextMenu, m->contextMenu);
    return 0;
}

IPTR mRemoveAllSeparators(IClass *cl, Object *obj)
{
    SubTheBarData &d = data(cl, obj);
    // Each removal closes the gap, so the same slot is read again.
    for (int i = 0; i < toolbarEntryCount(d.ids);) {
        // The removal goes through mRemove, which shortens the list; the loop depends on that to
        // end. For separator, button, separator it removes slot 0, steps over the button now
        // there, then removes slot 1.
        if (isToolbarSeparator(d.ids.id[i]))
            DoMethod(obj, MUIM_TheBar_Remove, d.ids.id[i]);
        else
            ++i;
    }
    return 1;
}

IPTR mRemoveAllButtons(IClass *cl, Object *obj)
{
    SubTheBarData &d = data(cl, obj);
    // Separators in front are removed as well, so the bar empties completely. Taking the last real
    // button adds the placeholder, which becomes the first entry once any separators before it are
    // gone, and the loop stops there.
    while (d.ids.id[0] != TBID_END && d.ids.id[0] != TBID_PLACEHOLDER)
        DoMethod(obj, MUIM_TheBar_Remove, d.ids.id[0]);
    return 1;
}

IPTR subTheBarDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW:
        return mNew(cl, obj, reinterpret_cast<opSet *>(msg));
    case OM_DISPOSE:
        return mDispose(cl, obj, msg);
    case OM_SET:
        return mSet(cl, obj, reinterpret_cast<opSet *>(msg));
    case OM_GET:
        return mGet(cl, obj, reinterpret_cast<opGet *>(msg));
    case MUIM_Setup:
        return mSetup(cl, obj, msg);
    case MUIM_Cleanup:
        return mCleanup(cl, obj, msg);
    case MUIM_HandleEvent:
        return mHandleEvent(cl, obj, reinterpret_cast<MUIP_HandleEvent *>(msg));
    case MUIM_AskMinMax:
        return mAskMinMax(cl, obj, reinterpret_cast<MUIP_AskMinMax *>(msg));
    case MUIM_ContextMenuBuild:
        return mContextMenuBuild(cl, obj);
    case MUIM_ContextMenuChoice:
        return mContextMenuChoice(obj, reinterpret_cast<MUIP_ContextMenuChoice *>(msg));
    case MUIM_DragQuery:
        return data(cl, obj).dropable ? MUIV_DragQuery_Accept : MUIV_DragQuery_Refuse;
    case MUIM_DragBegin:
        return mDragBegin(cl, obj);
    case MUIM_DragReport:
        // A report outside an update pass asks for a refresh, and the report made during that pass
        // lets the drag go on. Without edit mode the drag is given up.
        if (!data(cl, obj).dropable)
            return MUIV_DragReport_Abort;
        return reinterpret_cast<MUIP_DragReport *>(msg)->update ? MUIV_DragReport_Continue
                                                                : MUIV_DragReport_Refresh;
    case MUIM_DragFinish:
        return mDragFinish(cl, obj);
    case MUIM_DragDrop:
        return mDragDrop(cl, obj, reinterpret_cast<MUIP_DragDrop *>(msg));
    case MUIM_TheBar_AddButton:
        return mAddButton(cl, obj, reinterpret_cast<MUIP_TheBar_AddButton *>(msg));
    case MUIM_TheBar_Sort:
        return mSort(cl, obj, msg);
    case MUIM_TheBar_Remove:
        return mRemove(cl, obj, reinterpret_cast<MUIP_TheBar_Remove *>(msg));
    case MUIM_subTheBar_ButBarDropped:
        return mButBarDropped(cl, obj, reinterpret_cast<MUIP_subTheBar_ButBarDropped *>(msg));
    case MUIM_subTheBar_RemoveAllSeparators:
        return mRemoveAllSeparators(cl, obj);
    case MUIM_subTheBar_RemoveAllButtons:
        return mRemoveAllButtons(cl, obj);
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

} // namespace

// The superclass is named by its public class ID, and the instance size must be that of
// SubTheBarData, which mNew constructs in that memory. The result is null if the class cannot be
// created.
MUI_CustomClass *initsubTheBarClass()
{
    return MUI_CreateCustomClass(nullptr, MUIC_TheBar, nullptr, sizeof(SubTheBarData), subTheBarDispatcher);
}

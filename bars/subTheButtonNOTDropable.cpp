/*
 * Runs a MUI tool-bar button that can be dragged but doesn't ask for drops. Creation records the
 * button's fields and builds a one-item menu strip, and setup takes the context-menu switch from
 * the bar's user data. After that, a notification installed on the button relays its own
 * context-menu attribute to MUI's, so an owner can switch the menu while the button lives.
 * Choosing Add sets an attribute to the button object itself, which mSet stores and the superclass
 * announces.
 */
#include "bars/subTheButtonNOTDropable.h"

#include "bars/pointers.h"
#include "bars/theButtonFields.h"
#include "core/loc.h"
#include "intuition/intuition.h"
#include "mcc/mcc.h"
#include "mcc/thebar.h"
#include "mui/area.h"
#include "mui/calls.h"
#include "mui/menu.h"
#include "mui/window.h"

#include <new>

namespace
{

// User data of the context menu and of its one item.
constexpr LONG ITEM_ADD = 460;
// A button made without an ID (never one of the catalogue's).

struct NotDropableData {
    Object *self = nullptr;
    Object *strip = nullptr;
    TheButtonFields f; // ID, texts and kind, as made
    // Last value set through the class's own attribute; mSetup writes MUIA_ContextMenu directly
    // and leaves this alone.
    IPTR contextMenu = 0;
    BOOL menuLocalized = FALSE;
    // Setup can run many times in the object's life, for instance each time its window opens; this
    // keeps the relay single.
    BOOL relayInstalled = FALSE;
    Object *add = nullptr;
};

NotDropableData &data(IClass *cl, Object *obj)
{
    return *INST<NotDropableData>(cl, obj);
}

IPTR mNew(IClass *cl, Object *obj, opSet *msg)
{
    TagItem *list = msg->ops_AttrList;
    obj = DoSuperNew(cl, obj, list, MUIA_Draggable, TRUE);
    if (!obj)
        return 0;
    NotDropableData &d = *new (INST_DATA(cl, obj)) NotDropableData;
    d.self = obj;
    d.f = readTheButtonFields(list);
    // May fail: the button then works without a menu, since mContextMenuBuild returns 0 and
    // mDispose skips the strip.
    d.strip = newButtonMenuStrip(ITEM_ADD);
    return toIPTR(obj);
}

IPTR mDispose(IClass *cl, Object *obj, Msg msg)
{
    NotDropableData &d = data(cl, obj);
    if (d.strip)
        DisposeObject(d.strip);
    // Must come before the superclass call, which frees the memory the data lies in.
    d.~NotDropableData();
    return DoSuperMethodA(cl, obj, msg);
}

IPTR mSet(IClass *cl, Object *obj, opSet *msg)
{
    NotDropableData &d = data(cl, obj);
    TagItem *walk = msg->ops_AttrList;
    while (TagItem *t = NextTagItem(&walk)) {
        switch (t->ti_Tag) {
        case MUIA_subTheButtonNOTDropable_ContextMenu:
            d.contextMenu = t->ti_Data;
            break;
        case MUIA_subTheButtonNOTDropable_Add:
            d.add = reinterpret_cast<Object *>(t->ti_Data);
            break;
        case MUIA_Selected:
            // A press starts a drag: whatever shape the pointer had over the bar goes.
            if (t->ti_Data)
                showDragPointer(windowOf(obj), DragPointer::Normal);
            break;
        default:
            break;
        }
    }
    // Stored tags are passed on too, because the relay set in mSetup and any watcher of Add depend
    // on the superclass's notification.
    return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
}

IPTR mGet(IClass *cl, Object *obj, opGet *msg)
{
    const NotDropableData &d = data(cl, obj);
    if (getTheButtonField(d.f,
                          {MUIA_subTheButtonNOTDropable_Label, MUIA_subTheButtonNOTDropable_Help,
                           MUIA_subTheButtonNOTDropable_Image},
                          msg->opg_AttrID, msg->opg_Storage))
        return TRUE;
    IPTR v = 0;
    switch (msg->opg_AttrID) {
    case MUIA_subTheButtonNOTDropable_Add:
        v = toIPTR(d.add);
        break;
    case MUIA_subTheButtonNOTDropable_ContextMenu:
        v = d.contextMenu;
        break;
    default:
        return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
    }
    *msg->opg_Storage = v;
    return TRUE;
}

IPTR mSetup(IClass *cl, Object *obj, Msg msg)
{
    if (!DoSuperMethodA(cl, obj, msg))
        return FALSE;
    NotDropableData &d = data(cl, obj);
    // The palette keeps the context-menu setting in its bar's user data.
    if (auto *bar = reinterpret_cast<Object *>(xget(obj, MUIA_TheButton_TheBar)))
        SetAttrs(obj, MUIA_ContextMenu, xget(bar, MUIA_UserData));
    if (!d.relayInstalled) {
        // With a second copy, each change would be forwarded twice. Setting the class's attribute
        // to FALSE, for example, sets MUIA_ContextMenu to FALSE on the same button.
        muiNotify(obj, MUIA_subTheButtonNOTDropable_ContextMenu, MUIV_EveryTime, MUIV_Notify_Self, MUIM_Set,
                  MUIA_ContextMenu, MUIV_TriggerValue);
        d.relayInstalled = TRUE;
    }
    return TRUE;
}

IPTR mContextMenuBuild(IClass *cl, Object *obj)
{
    NotDropableData &d = data(cl, obj);
    if (!d.strip)
        return 0;
    // Title and item text are filled in once, at the first opening, from the label read at
    // creation.
    if (!d.menuLocalized) {
        titleButtonMenu(d.strip, d.f.label, ITEM_ADD, _(MSG_ADD));
        d.menuLocalized = TRUE;
    }
    return toIPTR(d.strip);
}

IPTR mContextMenuChoice(Object *obj, MUIP_ContextMenuChoice *msg)
{
    // The button passes itself, not its ID, so a watcher can read its other attributes. A choice
    // with no item is ignored.
    if (msg->item && static_cast<LONG>(xget(msg->item, MUIA_UserData)) == ITEM_ADD)
        SetAttrs(obj, MUIA_subTheButtonNOTDropable_Add, obj);
    return 1;
}

IPTR subTheButtonNOTDropableDispatcher(IClass *cl, Object *obj, Msg msg)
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
    case MUIM_ContextMenuBuild:
        return mContextMenuBuild(cl, obj);
    case MUIM_ContextMenuChoice:
        return mContextMenuChoice(obj, reinterpret_cast<MUIP_ContextMenuChoice *>(msg));
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

} // namespace

MUI_CustomClass *initsubTheButtonNOTDropableClass()
{
    return MUI_CreateCustomClass(nullptr, MUIC_TheButton, nullptr, sizeof(NotDropableData),
                                 subTheButtonNOTDropableDispatcher);
}

/*
 * Runs a virtual group that accepts tool-bar buttons dropped on it and reports the ID of the
 * dropped one. A drag passes the query, which checks the object's class, then a begin that marks
 * the drag and changes the pointer, and a drop puts the ID into an attribute. An event handler,
 * added at setup, picks the pointer's shape on mouse-object events. The dragging flag links the
 * two paths and is cleared at finish, drop and cleanup.
 */
#include "bars/subVirtGrpDD.h"

#include "bars/barAttrs.h"
#include "bars/pointers.h"
#include "core/quillax.h"
#include "intuition/intuition.h"
#include "mcc/thebar.h"
#include "mui/area.h"
#include "mui/calls.h"
#include "mui/virtgroup.h"
#include "mui/window.h"

#include <new>

namespace
{

struct SubVirtGrpDDData {
    LONG droppedID = 0;
    BOOL dragging = FALSE;
    MUI_EventHandlerNode handler;
    BOOL handlerAdded = FALSE;
};

SubVirtGrpDDData &data(IClass *cl, Object *obj)
{
    return *INST<SubVirtGrpDDData>(cl, obj);
}

IPTR mNew(IClass *cl, Object *obj, opSet *msg)
{
    obj = DoSuperNew(cl, obj, msg->ops_AttrList, MUIA_Dropable, TRUE);
    if (!obj)
        return 0;
    new (INST_DATA(cl, obj)) SubVirtGrpDDData;
    return toIPTR(obj);
}

IPTR mDispose(IClass *cl, Object *obj, Msg msg)
{
    SubVirtGrpDDData &d = data(cl, obj);
    muiRemEventHandler(obj, d.handler, d.handlerAdded);
    d.~SubVirtGrpDDData();
    return DoSuperMethodA(cl, obj, msg);
}

IPTR mSet(IClass *cl, Object *obj, opSet *msg)
{
    SubVirtGrpDDData &d = data(cl, obj);
    TagItem *walk = msg->ops_AttrList;
    while (TagItem *t = NextTagItem(&walk))
        if (t->ti_Tag == MUIA_subVirtGrpDD_DroppedID)
            d.droppedID = static_cast<LONG>(static_cast<SIPTR>(t->ti_Data));
    // The superclass fires the notification; the value isn't compared first, so the same ID
    // dropped twice is passed on twice.
    return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
}

IPTR mGet(IClass *cl, Object *obj, opGet *msg)
{
    if (msg->opg_AttrID == MUIA_subVirtGrpDD_DroppedID) {
        *msg->opg_Storage = static_cast<IPTR>(static_cast<SIPTR>(data(cl, obj).droppedID));
        return TRUE;
    }
    return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
}

IPTR mSetup(IClass *cl, Object *obj, Msg msg)
{
    // The superclass must be set up first; if that fails, no handler is added, as no cleanup would
    // follow.
    if (!DoSuperMethodA(cl, obj, msg))
        return FALSE;
    SubVirtGrpDDData &d = data(cl, obj);
    if (!d.handlerAdded && muiAddEventHandler(obj, cl, d.handler, IDCMP_MOUSEOBJECT, 1))
        d.handlerAdded = TRUE;
    return TRUE;
}

IPTR mCleanup(IClass *cl, Object *obj, Msg msg)
{
    SubVirtGrpDDData &d = data(cl, obj);
    muiRemEventHandler(obj, d.handler, d.handlerAdded);
    // Done before the superclass's cleanup, while the object still has its window to reset the
    // pointer in.
    showDragPointer(windowOf(obj), DragPointer::Normal);
    d.dragging = FALSE;
    return DoSuperMethodA(cl, obj, msg);
}

IPTR mHandleEvent(IClass *cl, Object *obj, MUIP_HandleEvent *msg)
{
    SubVirtGrpDDData &d = data(cl, obj);
    const IntuiMessage *im = msg->imsg;
    if (im && im->Class == IDCMP_MOUSEOBJECT) {
        showDragPointer(windowOf(obj), dragPointerAt(obj, im, d.dragging));
    }
    return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
}

// Only the tool bar's buttons come here: a palette button dropped back on the palette, or
// anything else dragged over it, is refused.
IPTR mDragQuery(MUIP_DragQuery *msg)
{
    // A subclass such as the recent-files button passes IsInstanceOf as well. Until the class
    // exists, nothing is accepted.
    return msg->obj && subTheButtonDropableClass &&
                   IsInstanceOf(msg->obj, subTheButtonDropableClass->mcc_Class)
               ? MUIV_DragQuery_Accept
               : MUIV_DragQuery_Refuse;
}

IPTR mDragBegin(IClass *cl, Object *obj)
{
    SubVirtGrpDDData &d = data(cl, obj);
    d.dragging = TRUE;
    // MUIA_Window is null while the window is closed, and then there is no pointer to change.
    if (xget(obj, MUIA_Window))
        showDragPointer(windowOf(obj), DragPointer::Drop);
    return 0;
}

IPTR mDragDrop(IClass *cl, Object *obj, MUIP_DragDrop *msg)
{
    SubVirtGrpDDData &d = data(cl, obj);
    // The ID is read now because the queued set runs later, when the button may be gone.
    const LONG id = attrLong(msg->obj, MUIA_TheButton_ID);
    d.dragging = FALSE;
    Object *app = appOf(obj);
    // The push makes the application do the set after this method has returned. If there is no
    // application or the push fails, the set happens at once, so the drop is not lost.
    if (!app || !muiPush(app, obj, MUIM_Set, MUIA_subVirtGrpDD_DroppedID, id))
        SetAttrs(obj, MUIA_subVirtGrpDD_DroppedID, id);
    return 0;
}

IPTR subVirtGrpDDDispatcher(IClass *cl, Object *obj, Msg msg)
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
    case MUIM_DragQuery:
        return mDragQuery(reinterpret_cast<MUIP_DragQuery *>(msg));
    case MUIM_DragBegin:
        return mDragBegin(cl, obj);
    case MUIM_DragReport:
        return MUIV_DragReport_Continue;
    case MUIM_DragFinish:
        data(cl, obj).dragging = FALSE;
        return 0;
    case MUIM_DragDrop:
        return mDragDrop(cl, obj, reinterpret_cast<MUIP_DragDrop *>(msg));
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

} // namespace

MUI_CustomClass *initsubVirtGrpDDClass()
{
    return MUI_CreateCustomClass(nullptr, MUIC_Virtgroup, nullptr, sizeof(SubVirtGrpDDData),
                                 subVirtGrpDDDispatcher);
}

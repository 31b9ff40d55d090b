/*
 * Raises the three heights a group reports at layout to given floors, and chooses the mouse
 * pointer while the bar is active. Floors, bar edges and the active flag arrive through OM_SET; a
 * changed floor asks for a new layout, in which MUIM_AskMinMax applies it. Mouse events arrive
 * only if handling was asked for at creation, through a handler that is added in setup and removed
 * in cleanup.
 */
#include "bars/minMaxGrp.h"

#include "bars/barAttrs.h"
#include "bars/pointers.h"
#include "intuition/intuition.h"
#include "mui/area.h"
#include "mui/group.h"
#include "mui/window.h"

#include <algorithm>
#include <new>

namespace
{

struct MinMaxGrpData {
    LONG floors[3] = {0, 0, 0}; // minimum, default, maximum height; 0 for none
    // The edges are compared with mouse positions from the window's messages, so they are in
    // window coordinates.
    MinMaxBox bar;
    // Taken at creation only; it decides whether mSetup adds the handler.
    BOOL handleEvents = FALSE;
    BOOL active = FALSE;
    // Pairs adding with removing, so cleanup never removes a handler that setup did not add.
    BOOL handlerAdded = FALSE;
    // The window works with this very node while it is added, so it must be taken out before the
    // instance memory goes.
    MUI_EventHandlerNode handler;
};

MinMaxGrpData &data(IClass *cl, Object *obj)
{
    return *INST<MinMaxGrpData>(cl, obj);
}

// In the same order as floors and the heights in mAskMinMax, so that one index fits all three.
constexpr IPTR floorAttrs[3] = {MUIA_minMaxGrp_MinHeight, MUIA_minMaxGrp_DefHeight, MUIA_minMaxGrp_MaxHeight};

IPTR mNew(IClass *cl, Object *obj, opSet *msg)
{
    // The only tag of its own that the class reads at creation. It waits in a local because the
    // instance data exists only after the superclass has made the object.
    const BOOL handle = GetTagData(MUIA_minMaxGrp_HandleEvents, FALSE, msg->ops_AttrList) ? TRUE : FALSE;
    obj = DoSuperNew(cl, obj, msg->ops_AttrList, MUIA_CycleChain, TRUE);
    if (!obj)
        return 0;
    MinMaxGrpData &d = *new (INST_DATA(cl, obj)) MinMaxGrpData;
    d.handleEvents = handle;
    d.handler.ehn_Priority = 2;
    d.handler.ehn_Object = obj;
    // With the class given, events come straight to this class's dispatcher, even if the object
    // belongs to a subclass.
    d.handler.ehn_Class = cl;
    d.handler.ehn_Events = IDCMP_MOUSEOBJECT;
    return toIPTR(obj);
}

void mSet(Object *obj, MinMaxGrpData &d, opSet *msg)
{
    TagItem *walk = msg->ops_AttrList;
    while (TagItem *t = NextTagItem(&walk)) {
        const auto v = static_cast<LONG>(static_cast<SIPTR>(t->ti_Data));
        switch (t->ti_Tag) {
        case MUIA_minMaxGrp_MinHeight:
        case MUIA_minMaxGrp_DefHeight:
        case MUIA_minMaxGrp_MaxHeight:
            for (int i = 0; i < 3; ++i)
                if (t->ti_Tag == floorAttrs[i]) {
                    // An equal floor costs no new layout, and its tag is hidden from the
                    // superclass.
                    if (d.floors[i] == v) {
                        t->ti_Tag = TAG_IGNORE;
                    } else {
                        d.floors[i] = v;
                        muiAreaInvalidate(obj); // the sizes are asked again at the next layout
                    }
                }
            break;
        case MUIA_minMaxGrp_Active:
            d.active = v ? TRUE : FALSE;
            break;
        case MUIA_minMaxGrp_BarLeft:
            d.bar.left = v;
            break;
        case MUIA_minMaxGrp_BarRight:
            d.bar.right = v;
            break;
        case MUIA_minMaxGrp_BarTop:
            d.bar.top = v;
            break;
        case MUIA_minMaxGrp_BarBottom:
            d.bar.bottom = v;
            break;
        default:
            break;
        }
    }
}

IPTR mGet(IClass *cl, Object *obj, opGet *msg)
{
    const MinMaxGrpData &d = data(cl, obj);
    for (int i = 0; i < 3; ++i)
        if (msg->opg_AttrID == floorAttrs[i]) {
            *msg->opg_Storage = static_cast<IPTR>(static_cast<SIPTR>(d.floors[i]));
            return TRUE;
        }
    return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
}

IPTR mAskMinMax(IClass *cl, Object *obj, MUIP_AskMinMax *msg)
{
    // The superclass fills in the group's own sizes first; the floors can only raise them.
    DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
    MUI_MinMax *mm = msg->MinMaxInfo;
    if (!mm)
        return 0;
    const MinMaxGrpData &d = data(cl, obj);
    WORD *heights[3] = {&mm->MinHeight, &mm->DefHeight, &mm->MaxHeight};
    // With floors 30, 0, 0 and heights 20, 25, 28 from the superclass, the minimum becomes 30
    // here, and the lines below lift default and maximum to 30 too. The cap at MUI_MAXMAX keeps
    // the value within a WORD.
    for (int i = 0; i < 3; ++i)
        if (d.floors[i] > *heights[i])
            *heights[i] = static_cast<WORD>(std::min<LONG>(d.floors[i], MUI_MAXMAX));
    // The floors may pass what the superclass allowed above them.
    mm->DefHeight = std::max(mm->DefHeight, mm->MinHeight);
    // Comes after the default has been raised, since the maximum is measured against it.
    mm->MaxHeight = std::max(mm->MaxHeight, mm->DefHeight);
    return 0;
}

IPTR mSetup(IClass *cl, Object *obj, Msg msg)
{
    if (!DoSuperMethodA(cl, obj, msg))
        return FALSE;
    MinMaxGrpData &d = data(cl, obj);
    if (d.handleEvents && !d.handlerAdded) {
        if (Object *win = reinterpret_cast<Object *>(xget(obj, MUIA_WindowObject))) {
            DoMethod(win, MUIM_Window_AddEventHandler, &d.handler);
            d.handlerAdded = TRUE;
        }
    }
    return TRUE;
}

IPTR mCleanup(IClass *cl, Object *obj, Msg msg)
{
    MinMaxGrpData &d = data(cl, obj);
    if (d.handlerAdded) {
        // The handler is removed before the superclass cleans up, while the object still knows its
        // window.
        if (Object *win = reinterpret_cast<Object *>(xget(obj, MUIA_WindowObject)))
            DoMethod(win, MUIM_Window_RemEventHandler, &d.handler);
        d.handlerAdded = FALSE;
    }
    return DoSuperMethodA(cl, obj, msg);
}

IPTR mHandleEvent(IClass *cl, Object *obj, MUIP_HandleEvent *msg)
{
    const MinMaxGrpData &d = data(cl, obj);
    IntuiMessage *im = msg->imsg;
    if (d.active && im && im->Class == IDCMP_MOUSEOBJECT) {
        const LONG l = attrLong(obj, MUIA_Left), t = attrLong(obj, MUIA_Top);
        // Both edges belong to the box, hence the -1: left 100 and width 16 give right 115.
        const MinMaxBox button{l, l + attrLong(obj, MUIA_Width) - 1, t, t + attrLong(obj, MUIA_Height) - 1};
        Window *w = windowOf(obj);
        switch (minMaxGrpPointer(im->MouseX, im->MouseY, d.bar, button)) {
        case MinMaxPointer::Normal:
            showDragPointer(w, DragPointer::Normal);
            break;
        case MinMaxPointer::Hand:
            showDragPointer(w, DragPointer::Hand);
            break;
        case MinMaxPointer::Untouched:
            break;
        }
    }
    // The superclass's answer is returned, so setting the pointer does not use up the event.
    return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
}

IPTR minMaxGrpDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW:
        return mNew(cl, obj, reinterpret_cast<opSet *>(msg));
    case OM_DISPOSE:
        // The superclass frees the instance memory, so this cannot wait until after the call.
        data(cl, obj).~MinMaxGrpData();
        return DoSuperMethodA(cl, obj, msg);
    case OM_SET:
        mSet(obj, data(cl, obj), reinterpret_cast<opSet *>(msg));
        return DoSuperMethodA(cl, obj, msg);
    case OM_GET:
        return mGet(cl, obj, reinterpret_cast<opGet *>(msg));
    case MUIM_AskMinMax:
        return mAskMinMax(cl, obj, reinterpret_cast<MUIP_AskMinMax *>(msg));
    case MUIM_Setup:
        return mSetup(cl, obj, msg);
    case MUIM_Cleanup:
        return mCleanup(cl, obj, msg);
    case MUIM_HandleEvent:
        return mHandleEvent(cl, obj, reinterpret_cast<MUIP_HandleEvent *>(msg));
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

} // namespace

MinMaxPointer minMaxGrpPointer(LONG x, LONG y, const MinMaxBox &bar, const MinMaxBox &button)
{
    // Take a bar of x 0 to 199 and y 0 to 29 with a button of x 180 to 195 and y 5 to 24. Then
    // (190, 10) gives the normal pointer, (50, 10) is left untouched, (50, 2) gives the hand, and
    // a point outside the bar gives the normal pointer.
    if (x > bar.right || x < bar.left || y < bar.top || y > bar.bottom)
        return MinMaxPointer::Normal;
    if (y >= button.top && y < button.bottom)
        return x > button.left && x <= button.right ? MinMaxPointer::Normal : MinMaxPointer::Untouched;
    return MinMaxPointer::Hand;
}

MUI_CustomClass *initMinMaxGrpClass()
{
    return MUI_CreateCustomClass(nullptr, MUIC_Group, nullptr, sizeof(MinMaxGrpData), minMaxGrpDispatcher);
}

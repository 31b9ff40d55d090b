/*
 * Runs a MUI tool-bar button that is both a drag source and a drop target, on top of TheButton.
 * Creation records the button's fields and builds its menu strip; setup copies the context-menu
 * switch from the owning bar. During a drag, the reports turn the pointer's x into a side, and the
 * begin and finish methods draw and wipe a mark on the edges. A drop or a choice of Remove becomes
 * an attribute set on the button itself, which mSet stores and passes to the superclass so that
 * notifications fire.
 */
#include "bars/subTheButtonDropable.h"

#include "bars/barAttrs.h"
#include "bars/pointers.h"
#include "bars/theButtonFields.h"
#include "core/loc.h"
#include "graphics/rastport.h"
#include "intuition/intuition.h"
#include "mcc/mcc.h"
#include "mcc/thebar.h"
#include "mui/area.h"
#include "mui/menu.h"
#include "mui/window.h"
#include "system/system.h"

#include <new>

namespace
{

constexpr LONG ITEM_REMOVE = 459;
constexpr UWORD DASHES = 0xF0F0;

// Lives in the object's instance memory, so mNew constructs it in place and mDispose destroys it
// by hand. The strip is owned here; dropped is only borrowed and never disposed of.
struct DropableData {
    Object *self = nullptr;
    Object *dropped = nullptr;
    Object *strip = nullptr;
    TheButtonFields f; // ID, texts and kind, as made
    // Stays 0 until the first report or set; dashedBut_new ignores 0, so no mark is drawn before a
    // side is known.
    LONG side = 0;
    LONG remove = 0;
    BOOL menuLocalized = FALSE;
    BOOL dragging = FALSE;
};

DropableData &data(IClass *cl, Object *obj)
{
    return *INST<DropableData>(cl, obj);
}

IPTR mNew(IClass *cl, Object *obj, opSet *msg)
{
    TagItem *list = msg->ops_AttrList;
    obj = DoSuperNew(cl, obj, list, MUIA_Draggable, TRUE, MUIA_Dropable, TRUE);
    if (!obj)
        return 0;
    DropableData &d = *new (INST_DATA(cl, obj)) DropableData;
    d.self = obj;
    d.f = readTheButtonFields(list);
    d.strip = newButtonMenuStrip(ITEM_REMOVE);
    // There the system shows a context menu only to objects that ask for one from the start.
    if (system() == System::AROS)
        SetAttrs(obj, MUIA_NoNotify, TRUE, MUIA_ContextMenu, TRUE);
    return toIPTR(obj);
}

IPTR mDispose(IClass *cl, Object *obj, Msg msg)
{
    DropableData &d = data(cl, obj);
    if (d.strip)
        DisposeObject(d.strip);
    // The superclass frees the instance memory, so the data must be destroyed before the call is
    // passed on.
    d.~DropableData();
    return DoSuperMethodA(cl, obj, msg);
}

IPTR mSet(IClass *cl, Object *obj, opSet *msg)
{
    DropableData &d = data(cl, obj);
    TagItem *walk = msg->ops_AttrList;
    while (TagItem *t = NextTagItem(&walk)) {
        switch (t->ti_Tag) {
        case MUIA_subTheButtonDropable_DropSide:
            d.side = static_cast<LONG>(static_cast<SIPTR>(t->ti_Data));
            break;
        case MUIA_subTheButtonDropable_DroppedObject:
            d.dropped = reinterpret_cast<Object *>(t->ti_Data);
            break;
        case MUIA_subTheButtonDropable_Remove:
            d.remove = static_cast<LONG>(static_cast<SIPTR>(t->ti_Data));
            break;
        default:
            break;
        }
    }
    // The tags stored above go on to the superclass too: its OM_SET is what triggers notifications
    // on them.
    return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
}

IPTR mGet(IClass *cl, Object *obj, opGet *msg)
{
    const DropableData &d = data(cl, obj);
    if (getTheButtonField(d.f,
                          {MUIA_subTheButtonDropable_Label, MUIA_subTheButtonDropable_Help,
                           MUIA_subTheButtonDropable_Image},
                          msg->opg_AttrID, msg->opg_Storage))
        return TRUE;
    IPTR v = 0;
    switch (msg->opg_AttrID) {
    case MUIA_subTheButtonDropable_DropSide:
        v = static_cast<IPTR>(d.side);
        break;
    case MUIA_subTheButtonDropable_DroppedObject:
        v = toIPTR(d.dropped);
        break;
    case MUIA_subTheButtonDropable_Remove:
        v = static_cast<IPTR>(static_cast<SIPTR>(d.remove));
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
    // The bar's setting replaces the TRUE that mNew gave on AROS; without a bar the button keeps
    // what it had.
    if (auto *bar = reinterpret_cast<Object *>(xget(obj, MUIA_TheButton_TheBar)))
        SetAttrs(obj, MUIA_NoNotify, TRUE, MUIA_ContextMenu, xget(bar, MUIA_ContextMenu));
    return TRUE;
}

IPTR mContextMenuBuild(IClass *cl, Object *obj)
{
    DropableData &d = data(cl, obj);
    if (!d.strip)
        return 0;
    // The strip is titled on the first request only, so later openings reuse the texts set then.
    if (!d.menuLocalized) {
        titleButtonMenu(d.strip, d.f.label, ITEM_REMOVE, _(MSG_REMOVE));
        d.menuLocalized = TRUE;
    }
    return toIPTR(d.strip);
}

IPTR mContextMenuChoice(IClass *cl, Object *obj, MUIP_ContextMenuChoice *msg)
{
    if (msg->item && static_cast<LONG>(xget(msg->item, MUIA_UserData)) == ITEM_REMOVE)
        SetAttrs(obj, MUIA_subTheButtonDropable_Remove, data(cl, obj).f.id);
    return 1;
}

IPTR mDragBegin(IClass *cl, Object *obj)
{
    DropableData &d = data(cl, obj);
    // The side is left from the last report, possibly of an earlier drag; the next report corrects
    // it.
    dashedBut_new(obj, d.side);
    if (!d.dragging) {
        showDragPointer(windowOf(obj), DragPointer::Drop);
        d.dragging = TRUE;
    }
    return 0;
}

IPTR mDragReport(IClass *cl, Object *obj, MUIP_DragReport *msg)
{
    DropableData &d = data(cl, obj);
    const LONG side =
        dropSideAt(static_cast<LONG>(msg->x), attrLong(obj, MUIA_Left), attrLong(obj, MUIA_Width));
    // For a button at left 10 and width 21, x = 12 after x = 25 turns DROP_AFTER into DROP_BEFORE
    // and asks for a refresh; x = 13 next changes nothing and just continues.
    if (side != d.side) {
        d.side = side;
        return MUIV_DragReport_Refresh; // the mark moves to the other edge
    }
    return side == DROP_MIDDLE ? MUIV_DragReport_Refresh : MUIV_DragReport_Continue;
}

IPTR mDragFinish(IClass *cl, Object *obj)
{
    DropableData &d = data(cl, obj);
    dashedBut_destroy(obj, reinterpret_cast<Object *>(xget(obj, MUIA_Parent)));
    d.dragging = FALSE;
    return 0;
}

IPTR mDragDrop(IClass *cl, Object *obj, MUIP_DragDrop *msg)
{
    Window *w = windowOf(obj);
    DropableData &d = data(cl, obj);
    // Written before the set below, since a notification on it may dispose of this button and its
    // data.
    d.dragging = FALSE;
    SetAttrs(obj, MUIA_subTheButtonDropable_DroppedObject, msg->obj);
    // The object may be gone by now: its window was taken before.
    showDragPointer(w, DragPointer::Normal);
    return 0;
}

IPTR subTheButtonDropableDispatcher(IClass *cl, Object *obj, Msg msg)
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
        return mContextMenuChoice(cl, obj, reinterpret_cast<MUIP_ContextMenuChoice *>(msg));
    case MUIM_DragQuery:
        return MUIV_DragQuery_Accept;
    case MUIM_DragBegin:
        return mDragBegin(cl, obj);
    case MUIM_DragReport:
        return mDragReport(cl, obj, reinterpret_cast<MUIP_DragReport *>(msg));
    case MUIM_DragFinish:
        return mDragFinish(cl, obj);
    case MUIM_DragDrop:
        return mDragDrop(cl, obj, reinterpret_cast<MUIP_DragDrop *>(msg));
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

} // namespace

LONG dropSideAt(LONG x, LONG left, LONG width)
{
    // Integer division leans left for even widths: left 10 and width 20 give 10 + 19 / 2 = 19, so
    // 9 pixels (10 to 18) count as before, one as middle and 10 as after.
    const LONG middle = left + (width - 1) / 2;
    return x > middle ? DROP_AFTER : x < middle ? DROP_BEFORE : DROP_MIDDLE;
}

void dashedBut_new(Object *button, LONG side)
{
    if (side != DROP_BEFORE && side != DROP_MIDDLE && side != DROP_AFTER)
        return;
    if (!muiIsShown(button) || xget(button, MUIA_Parent) == xget(button, MUIA_WindowObject))
        return;
    RastPort *rp = _rp(button);
    if (!rp)
        return;
    const ButtonBox b = boxOf(button);
    const UWORD before = GetDrPt(rp);
    // The pattern has four pixels on and four off. JAM2 paints the gaps in the background pen, so
    // the mark alternates shine and shadow instead of leaving holes.
    SetDrPt(rp, DASHES);
    SetAPen(rp, MPEN_SHINE);
    SetBPen(rp, MPEN_SHADOW);
    SetDrMd(rp, JAM2);
    if (side == DROP_BEFORE) {
        for (LONG x : {b.left, b.left + 1}) {
            Move(rp, x, b.bottom);
            Draw(rp, x, b.top);
        }
    } else {
        for (LONG x : {b.right, b.right - 1}) {
            Move(rp, x, b.top);
            Draw(rp, x, b.bottom);
        }
    }
    // The RastPort is shared with the rest of the window, whose lines could come out dashed if the
    // pattern stayed.
    SetDrPt(rp, before);
}

void dashedBut_destroy(Object *button, Object *redrawn)
{
    if (!redrawn || !_rp(button))
        return;
    const ButtonBox b = boxOf(button);
    // The whole height: a mark's end pixels must not stay behind on the frame.
    Region *clip = NewRegion();
    // The side of the mark isn't passed in, so both edges are cleared: for a box from 10 to 29
    // that is columns 28 to 29 and 10 to 11, the same ones dashedBut_new draws in.
    const Rectangle right{static_cast<WORD>(b.right - 1), static_cast<WORD>(b.top),
                          static_cast<WORD>(b.right), static_cast<WORD>(b.bottom)};
    const Rectangle left{static_cast<WORD>(b.left), static_cast<WORD>(b.top), static_cast<WORD>(b.left + 1),
                         static_cast<WORD>(b.bottom)};
    OrRectRegion(clip, &right);
    OrRectRegion(clip, &left);
    muiRedrawClipped(redrawn, MADF_DRAWOBJECT, clip);
    DisposeRegion(clip);
}

MUI_CustomClass *initsubTheButtonDropableClass()
{
    return MUI_CreateCustomClass(nullptr, MUIC_TheButton, nullptr, sizeof(DropableData),
                                 subTheButtonDropableDispatcher);
}

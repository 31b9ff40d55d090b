/*
 * Gives a group a virtual area: members are laid out at the size they need and seen through the
 * group's inner box from an offset. Creation takes over two hooks in the area state: layoutBox
 * supplies the shifted rectangle to lay out in, and arrange runs the group's own arranging, clips
 * the members and calls the change callback. A new offset skips the layout, moves the members
 * directly, then clips and reports in the same way. One VirtState per object, made in OM_NEW and
 * freed in OM_DISPOSE, ties these steps together.
 */
#include "mui/virtgroup.h"

#include "mui/area_p.h"

#include <QRegion>

#include <algorithm>

namespace
{

// The room a virtual group asks for at least: it may be squeezed far below its contents.
constexpr int smallSize = 10;

// left and top are the offset into the virtual area, virtW and virtH its size as of the last
// layout. Until laidOut is set both sizes are 0, so an offset has no upper limit yet.
struct VirtState {
    LONG left = 0, top = 0;
    LONG virtW = 0, virtH = 0;
    bool laidOut = false;
    LONG input = TRUE;
    // The arrange hook found at creation: arrange calls it first, and mDispose puts it back.
    void (*groupArrange)(Object *obj) = nullptr;
    std::function<void()> changed;
};

struct VirtData {
    VirtState *s;
};

IClass *virtClass = nullptr;

// Null for a null object, for an object of another class, before the class exists, and once
// mDispose has cleared the pointer.
VirtState *vstate(Object *obj)
{
    if (!obj || !virtClass || !IsInstanceOf(obj, virtClass))
        return nullptr;
    return INST<VirtData>(virtClass, obj)->s;
}

// Margins wider than the widget make contentsRect negative; such a side counts as 0 here.
QRect innerBox(AreaState *a)
{
    const QRect r = a->widget->contentsRect();
    return {r.topLeft(), QSize(std::max(0, r.width()), std::max(0, r.height()))};
}

// With a virtual size of 300 and 100 visible, 250 becomes 200; with a virtual size of 80 every
// offset becomes 0. Before the first layout only negative values are corrected.
LONG clampOffset(LONG want, LONG virt, int visible, bool laidOut)
{
    if (want < 0 || !laidOut)
        return std::max<LONG>(0, want);
    return std::min<LONG>(want, std::max<LONG>(0, virt - visible));
}

void tellChanged(VirtState *v)
{
    if (v->changed) {
        const std::function<void()> fn = v->changed; // it may replace itself
        fn();
    }
}

// Members are drawn only inside the inner box, not over the group's frame.
void clipMembers(AreaState *a)
{
    const QRect inner = innerBox(a);
    const bool framed = inner != a->widget->rect();
    for (Object *m : a->members) {
        AreaState *ms = areaState(m);
        if (!ms || ms->widget->parentWidget() != a->widget)
            continue;
        const QRect g = ms->widget->geometry();
        // Without a frame the widget's own edge already clips its children. A mask left over from
        // an earlier offset has to go, or the member would stay cut.
        if (!framed || inner.contains(g)) {
            if (!ms->widget->mask().isEmpty())
                ms->widget->clearMask();
            continue;
        }
        // A mask is in the member's own coordinates: for a box starting at x 4 and a member 100
        // wide at x -30, the shown part starts at 34.
        const QRect shown = (g & inner).translated(-g.topLeft());
        // An empty mask would mean no mask: a region beside the widget hides it all.
        ms->widget->setMask(shown.isEmpty() ? QRegion(-1, -1, 1, 1) : QRegion(shown));
    }
}

// The group lays its members out in the virtual area, moved by the offset.
QRect layoutBox(Object *obj)
{
    VirtState *v = vstate(obj);
    AreaState *a = areaState(obj);
    const QRect inner = innerBox(a);
    if (!v)
        return inner;
    // Not capped as sizes are elsewhere: the contents are as large as they need.
    const MuiExtent content = muiGroupMinExtent(obj);
    // The area is at least as large as the box, so small contents still fill it: a box 200 wide
    // gives 200 for contents of 120 and 500 for contents of 500.
    v->virtW = static_cast<LONG>(std::max<long>(inner.width(), content.width));
    v->virtH = static_cast<LONG>(std::max<long>(inner.height(), content.height));
    v->laidOut = true;
    // The contents may have shrunk or the box grown since the offset was set, and an offset given
    // at creation meets its upper limit here for the first time.
    v->left = clampOffset(v->left, v->virtW, inner.width(), true);
    v->top = clampOffset(v->top, v->virtH, inner.height(), true);
    return {inner.x() - v->left, inner.y() - v->top, v->virtW, v->virtH};
}

// Stands in for the group's own arrange hook. The masks depend on the positions that hook has just
// set, and the callback comes last so that it sees the finished state.
void arrange(Object *obj)
{
    VirtState *v = vstate(obj);
    if (!v)
        return;
    if (v->groupArrange)
        v->groupArrange(obj);
    clipMembers(areaState(obj));
    tellChanged(v);
}

// A new offset moves the members as they are; no new layout is needed.
void scrollTo(Object *obj, VirtState *v, LONG left, LONG top)
{
    AreaState *a = areaState(obj);
    // Members go against the offset: left changing from 10 to 30 moves them by -20.
    const QPoint by(v->left - left, v->top - top);
    v->left = left;
    v->top = top;
    // Raised only while the members move; the matching decrement below must be reached on every
    // path.
    ++muiArranging;
    for (Object *m : a->members) {
        AreaState *ms = areaState(m);
        if (ms && ms->widget->parentWidget() == a->widget)
            ms->widget->move(ms->widget->pos() + by);
    }
    --muiArranging;
    clipMembers(a);
    tellChanged(v);
}

// ---- method handlers ----

IPTR mNew(IClass *cl, Object *obj, opSet *msg)
{
    obj = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg)));
    if (!obj)
        return 0;
    auto *v = new VirtState;
    INST<VirtData>(cl, obj)->s = v;
    AreaState *a = areaState(obj);
    // The group's hook has to be saved before it is replaced, as arrange calls it through the
    // state.
    v->groupArrange = a->arrange;
    a->arrange = arrange;
    a->layoutBox = layoutBox;
    // There is no virtual size yet, so the first offsets are only kept from being negative;
    // layoutBox applies the upper limit later.
    TagItem *walk = msg->ops_AttrList;
    while (TagItem *t = NextTagItem(&walk)) {
        const auto n = static_cast<LONG>(static_cast<SIPTR>(t->ti_Data));
        switch (t->ti_Tag) {
        case MUIA_Virtgroup_Left:
            v->left = std::max<LONG>(0, n);
            break;
        case MUIA_Virtgroup_Top:
            v->top = std::max<LONG>(0, n);
            break;
        case MUIA_Virtgroup_Input:
            v->input = n;
            break;
        default:
            break;
        }
    }
    return toIPTR(obj);
}

IPTR mDispose(IClass *cl, Object *obj, Msg msg)
{
    VirtState *v = INST<VirtData>(cl, obj)->s;
    // Cleared before the superclass runs, so that vstate yields null for calls made during the
    // disposal. The state itself is freed only afterwards.
    INST<VirtData>(cl, obj)->s = nullptr;
    if (AreaState *a = areaState(obj)) {
        a->arrange = v ? v->groupArrange : a->arrange;
        a->layoutBox = nullptr;
    }
    const IPTR r = DoSuperMethodA(cl, obj, msg);
    delete v;
    return r;
}

IPTR mSet(IClass *cl, Object *obj, opSet *msg)
{
    VirtState *v = INST<VirtData>(cl, obj)->s;
    const QRect inner = innerBox(areaState(obj));
    // The virtual size counts from the first layout in a window.
    const bool known = v->laidOut && muiIsSetup(obj);
    // Both offsets are collected first, so a set of left and top together moves the members once.
    LONG left = v->left, top = v->top;
    TagItem *walk = msg->ops_AttrList;
    while (TagItem *t = NextTagItem(&walk)) {
        const auto n = static_cast<LONG>(static_cast<SIPTR>(t->ti_Data));
        switch (t->ti_Tag) {
        case MUIA_Virtgroup_Left:
            // Notified as clamped.
            left = clampOffset(n, v->virtW, inner.width(), known);
            // Written into the message's tag list, from which the superclass call below takes the
            // value.
            t->ti_Data = static_cast<IPTR>(left);
            break;
        case MUIA_Virtgroup_Top:
            top = clampOffset(n, v->virtH, inner.height(), known);
            t->ti_Data = static_cast<IPTR>(top);
            break;
        case MUIA_Virtgroup_Input:
            v->input = n;
            break;
        default:
            break;
        }
    }
    // The members move before anyone hears of it.
    if (left != v->left || top != v->top)
        scrollTo(obj, v, left, top);
    return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
}

IPTR mGet(IClass *cl, Object *obj, opGet *msg)
{
    VirtState *v = INST<VirtData>(cl, obj)->s;
    switch (msg->opg_AttrID) {
    case MUIA_Virtgroup_Left:
        *msg->opg_Storage = static_cast<IPTR>(v->left);
        return TRUE;
    case MUIA_Virtgroup_Top:
        *msg->opg_Storage = static_cast<IPTR>(v->top);
        return TRUE;
    // Width and height read as 0 until the first layout.
    case MUIA_Virtgroup_Width:
        *msg->opg_Storage = static_cast<IPTR>(v->virtW);
        return TRUE;
    case MUIA_Virtgroup_Height:
        *msg->opg_Storage = static_cast<IPTR>(v->virtH);
        return TRUE;
    case MUIA_Virtgroup_Input:
        *msg->opg_Storage = static_cast<IPTR>(v->input);
        return TRUE;
    default:
        return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
    }
}

// Smaller than the contents down to a few pixels, and as large as wanted; the members keep
// the sizes the group's rules give them inside the virtual area.
IPTR mAskMinMax(IClass *cl, Object *obj, MUIP_AskMinMax *msg)
{
    DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
    MUI_MinMax *mm = msg->MinMaxInfo;
    AreaState *a = areaState(obj);
    if (!mm || !a)
        return 0;
    const QMargins m = a->widget->contentsMargins();
    // A fixed width stays as it is. Otherwise margins of 2 on each side turn a minimum of 300 into
    // 14, while a minimum already below that is kept.
    if (a->fixWidth <= 0 && !a->hasFixWidthTxt) {
        mm->MinWidth = static_cast<WORD>(std::min<int>(mm->MinWidth, m.left() + m.right() + smallSize));
        mm->MaxWidth = MUI_MAXMAX;
    }
    if (a->fixHeight <= 0 && !a->hasFixHeightTxt) {
        mm->MinHeight = static_cast<WORD>(std::min<int>(mm->MinHeight, m.top() + m.bottom() + smallSize));
        mm->MaxHeight = MUI_MAXMAX;
    }
    return 0;
}

IPTR virtDispatcher(IClass *cl, Object *obj, Msg msg)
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
    case MUIM_AskMinMax:
        return mAskMinMax(cl, obj, reinterpret_cast<MUIP_AskMinMax *>(msg));
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

} // namespace

// Judges by geometry in the group's coordinates, however deep the object is nested. The hidden
// check stops below the group itself, so hiding the whole group does not change the answer.
MuiVisibility muiVirtgroupVisibility(Object *group, Object *obj)
{
    AreaState *g = areaState(group);
    AreaState *o = areaState(obj);
    if (!g || !o || g == o || !g->widget->isAncestorOf(o->widget))
        return MuiVisibility::None;
    // Left out of the layout (ShowMe off, another page): not shown anywhere.
    for (QWidget *w = o->widget; w != g->widget; w = w->parentWidget())
        if (w->isHidden())
            return MuiVisibility::None;
    const QRect r(o->widget->mapTo(g->widget, QPoint(0, 0)), o->widget->size());
    const QRect inner = innerBox(g);
    if (r.isEmpty() || !inner.intersects(r))
        return MuiVisibility::None;
    return inner.contains(r) ? MuiVisibility::Fully : MuiVisibility::Partly;
}

// Keeps one function per group, a new one replacing the last; does nothing for a group that is not
// virtual.
void muiVirtgroupOnChange(Object *group, std::function<void()> fn)
{
    if (VirtState *v = vstate(group))
        v->changed = std::move(fn);
}

IClass *VirtgroupClass()
{
    return makePublicClass(virtClass, MUIC_Virtgroup, GroupClass(), sizeof(VirtData), virtDispatcher);
}

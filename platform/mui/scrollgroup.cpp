/*
 * Puts two scroll bars around one virtual group and keeps bars and view in step. A moved bar sets
 * the view's offset through connectBar, and sync copies the view's size and offset back to the
 * bars with their signals blocked, so the loop ends there. Through two hooks on its AreaState the
 * group works out its own size limits and places view and bars itself. The view can go away before
 * the group does, so its pointer is used after a check of its token.
 */
#include "mui/scrollgroup.h"

#include "mui/application.h"
#include "mui/area_p.h"
#include "mui/muimaster.h"
#include "mui/window.h"

#include <QCoreApplication>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace
{

struct ScrollState {
    Object *self = nullptr;
    Object *view = nullptr;
    ObjectToken viewAlive; // the program may take the view out and dispose of it
    QScrollBar *h = nullptr;
    QScrollBar *v = nullptr;
    // Kept so that mDispose can cut both connections before the bars go.
    QMetaObject::Connection hConn, vConn;
    QObject *wheel = nullptr;
    bool freeH = true;
    bool freeV = true;
    LONG useWinBorder = FALSE;
};

struct ScrollData {
    // Set to null at the start of disposal. From then on sstate gives null, and callbacks that
    // look the state up through it do nothing.
    ScrollState *s;
};

IClass *scrollClass = nullptr;

ScrollState *sstate(Object *obj)
{
    if (!obj || !scrollClass || !IsInstanceOf(obj, scrollClass))
        return nullptr;
    return INST<ScrollData>(scrollClass, obj)->s;
}

// The thickness of a bar: the height of a horizontal one, the width of a vertical one.
int barExtent(const QScrollBar *bar)
{
    const QSize hint = bar->sizeHint();
    return bar->orientation() == Qt::Horizontal ? hint.height() : hint.width();
}

// The bars follow the view's offset and virtual size.
Object *liveView(ScrollState *s)
{
    // Accepts a null state too, so callers can pass the result of sstate directly.
    return s && tokenAlive(s->viewAlive) ? s->view : nullptr;
}

void sync(ScrollState *s)
{
    AreaState *va = areaState(liveView(s));
    if (!va)
        return;
    const QRect inner = va->widget->contentsRect();
    auto follow = [](QScrollBar *bar, IPTR virt, int visible, IPTR at) {
        // Without the blocker, setRange and setValue would emit valueChanged, and the view's own
        // change would return to it as user input.
        const QSignalBlocker quiet(bar);
        visible = std::max(1, visible);
        // The range is set before the value, which Qt clamps to it. A virtual width of 500 with
        // 200 visible gives a range of 0 to 300, a page of 200 and a single step of 20. Contents
        // smaller than the view give a maximum of 0, which the wheel filter reads as a bar that
        // cannot move.
        bar->setRange(0, std::max(0, static_cast<int>(static_cast<LONG>(virt)) - visible));
        bar->setPageStep(visible);
        bar->setSingleStep(std::max(1, visible / 10));
        bar->setValue(static_cast<int>(static_cast<LONG>(at)));
    };
    follow(s->h, xget(s->view, MUIA_Virtgroup_Width), inner.width(), xget(s->view, MUIA_Virtgroup_Left));
    follow(s->v, xget(s->view, MUIA_Virtgroup_Height), inner.height(), xget(s->view, MUIA_Virtgroup_Top));
}

// A moved bar sets the view's offset as user input, through the view's own OM_SET.
QMetaObject::Connection connectBar(ScrollState *s, QScrollBar *bar, IPTR attr)
{
    // The handler captures objects and tokens by value, not the state, which may be deleted by the
    // time it runs.
    Object *self = s->self;
    Object *view = s->view;
    const ObjectToken selfAlive = objectToken(self);
    const ObjectToken viewAlive = objectToken(view);
    return QObject::connect(bar, &QScrollBar::valueChanged, bar, [=](int value) {
        if (!tokenAlive(viewAlive))
            return;
        // The token is tested again inside, so the function does not depend on when muiUserInput
        // runs it.
        muiUserInput(self, [=] {
            if (!tokenAlive(viewAlive))
                return;
            SetAttrs(view, attr, value);
            // The view may have refused or clamped the value.
            if (tokenAlive(selfAlive))
                if (ScrollState *st = sstate(self))
                    sync(st);
        });
    });
}

// The wheel over the contents turns the bar that can move.
class WheelToBars : public QObject
{
  public:
    WheelToBars(ScrollState *s, QObject *parent) : QObject(parent), s_(s) {}
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() != QEvent::Wheel)
            return false;
        const QPoint d = static_cast<QWheelEvent *>(e)->angleDelta();
        // The larger movement picks the axis, and a tie counts as vertical. If that bar is
        // switched off or has no range, the other one is tried: a plain wheel turn over contents
        // that are only too wide moves them sideways. If neither can move, the event goes on to
        // the widget.
        const bool sideways = std::abs(d.x()) > std::abs(d.y());
        QScrollBar *bar = sideways ? s_->h : s_->v;
        if (!(sideways ? s_->freeH : s_->freeV) || bar->maximum() == 0) {
            bar = sideways ? s_->v : s_->h;
            if (!(sideways ? s_->freeV : s_->freeH) || bar->maximum() == 0)
                return false;
        }
        // The bar works out the step itself, and its valueChanged then takes the same path as a
        // drag.
        QCoreApplication::sendEvent(bar, e);
        return true;
    }

  private:
    ScrollState *s_;
};

// The group's limits are those of the view, widened by the vertical bar and heightened by the
// horizontal one. Without a live view they are all zero.
MUI_MinMax sizes(Object *obj)
{
    ScrollState *s = sstate(obj);
    if (!liveView(s))
        return {};
    MUI_MinMax mm = muiMinMax(s->view);
    // Adds as int and caps at MUI_MAXMAX, so an already unlimited maximum does not overflow a
    // WORD.
    auto grow = [](WORD &v, int by) { v = static_cast<WORD>(std::min<int>(v + by, MUI_MAXMAX)); };
    if (s->freeV) {
        const int w = barExtent(s->v);
        grow(mm.MinWidth, w);
        grow(mm.DefWidth, w);
        grow(mm.MaxWidth, w);
        // The bar runs along this side, so the group must be at least as tall as the bar's own
        // minimum.
        mm.MinHeight = std::max<WORD>(mm.MinHeight, static_cast<WORD>(s->v->minimumSizeHint().height()));
    }
    if (s->freeH) {
        const int h = barExtent(s->h);
        grow(mm.MinHeight, h);
        grow(mm.DefHeight, h);
        grow(mm.MaxHeight, h);
        mm.MinWidth = std::max<WORD>(mm.MinWidth, static_cast<WORD>(s->h->minimumSizeHint().width()));
    }
    // The bars' minimums may have passed the view's default: a default height of 20 with a minimum
    // raised to 50 becomes 50.
    mm.DefWidth = std::max(mm.DefWidth, mm.MinWidth);
    mm.DefHeight = std::max(mm.DefHeight, mm.MinHeight);
    return mm;
}

// The view takes the box less the bars, which sit along its right and bottom edges.
void arrange(Object *obj)
{
    ScrollState *s = sstate(obj);
    AreaState *a = areaState(obj);
    AreaState *va = areaState(liveView(s));
    // The geometry below is in the coordinates of the group's widget, so the view's widget must be
    // its direct child.
    if (!s || !a || !va || va->widget->parentWidget() != a->widget)
        return;
    // A counter, not a flag: arranging the view may arrange further groups inside it, and the mark
    // must last until the outermost one is done.
    ++muiArranging;
    const QRect box = a->widget->contentsRect();
    // A bar that is off takes no room. In a box of 300 by 200 with both bars 15 thick, the view
    // gets 285 by 185, the vertical bar starts at 285 and is 185 high, and the corner between the
    // bars stays empty.
    const int vw = s->freeV ? barExtent(s->v) : 0;
    const int hh = s->freeH ? barExtent(s->h) : 0;
    const QRect viewBox(box.x(), box.y(), std::max(0, box.width() - vw), std::max(0, box.height() - hh));
    va->widget->setGeometry(viewBox);
    va->widget->placeContent();
    s->v->setVisible(s->freeV);
    s->h->setVisible(s->freeH);
    s->v->setGeometry(viewBox.x() + viewBox.width(), box.y(), vw, viewBox.height());
    s->h->setGeometry(box.x(), viewBox.y() + viewBox.height(), viewBox.width(), hh);
    if (va->arrange)
        va->arrange(s->view);
    --muiArranging;
    // Comes after the geometry, since sync takes the page sizes from the view's new contents
    // rectangle.
    sync(s);
}

// Turning a bar on or off changes the size limits, so a group set up in a window has the whole
// window laid out again. Otherwise only its own box is arranged.
void relayout(Object *obj)
{
    muiAreaInvalidate(obj);
    auto *win = reinterpret_cast<Object *>(xget(obj, MUIA_WindowObject));
    if (win && muiIsSetup(obj))
        muiWindowRelayout(win);
    else
        arrange(obj);
}

// ---- method handlers ----

void readFlags(ScrollState *s, TagItem *list, bool &changed)
{
    // `changed` is only ever raised here, and only by a value that differs from the current one,
    // so setting a flag to what it already is costs no layout.
    TagItem *walk = list;
    while (TagItem *t = NextTagItem(&walk)) {
        switch (t->ti_Tag) {
        case MUIA_Scrollgroup_FreeHoriz:
            changed |= s->freeH != (t->ti_Data != 0);
            s->freeH = t->ti_Data != 0;
            break;
        case MUIA_Scrollgroup_FreeVert:
            changed |= s->freeV != (t->ti_Data != 0);
            s->freeV = t->ti_Data != 0;
            break;
        default:
            break;
        }
    }
}

IPTR mNew(IClass *cl, Object *obj, opSet *msg)
{
    auto *contents = reinterpret_cast<Object *>(GetTagData(MUIA_Scrollgroup_Contents, 0, msg->ops_AttrList));
    // Only a virtual group can be scrolled; anything else fails the group and goes with it.
    if (!contents || !IsInstanceOf(contents, VirtgroupClass())) {
        if (contents)
            DisposeObject(contents);
        return 0;
    }
    obj = DoSuperNew(cl, obj, msg->ops_AttrList, MUIA_Group_Child, contents);
    if (!obj)
        return 0;
    // The state can be stored only after the superclass has made the object, as the instance data
    // does not exist before.
    auto *s = new ScrollState;
    INST<ScrollData>(cl, obj)->s = s;
    s->self = obj;
    s->view = contents;
    s->viewAlive = objectToken(contents);
    s->useWinBorder = static_cast<LONG>(GetTagData(MUIA_Scrollgroup_UseWinBorder, FALSE, msg->ops_AttrList));
    // Nothing has been laid out yet, so it does not matter here whether the flags changed.
    bool unused = false;
    readFlags(s, msg->ops_AttrList, unused);
    AreaState *a = areaState(obj);
    s->h = new QScrollBar(Qt::Horizontal, a->widget);
    s->v = new QScrollBar(Qt::Vertical, a->widget);
    s->h->setFocusPolicy(Qt::NoFocus);
    s->v->setFocusPolicy(Qt::NoFocus);
    s->hConn = connectBar(s, s->h, MUIA_Virtgroup_Left);
    s->vConn = connectBar(s, s->v, MUIA_Virtgroup_Top);
    s->wheel = new WheelToBars(s, a->widget);
    a->widget->installEventFilter(s->wheel);
    // From here on the group's sizes and layout come from this class.
    a->baseSizes = sizes;
    a->arrange = arrange;
    // Captures the object and looks the state up at each call, so a call during disposal finds
    // none.
    muiVirtgroupOnChange(contents, [obj] {
        if (ScrollState *st = sstate(obj))
            sync(st);
    });
    return toIPTR(obj);
}

IPTR mDispose(IClass *cl, Object *obj, Msg msg)
{
    ScrollState *s = INST<ScrollData>(cl, obj)->s;
    // Cleared first, so that whatever the steps below set off sees a group without state.
    INST<ScrollData>(cl, obj)->s = nullptr;
    if (s) {
        // The callback holds the group's pointer and must not stay with a view that outlives the
        // group.
        muiVirtgroupOnChange(liveView(s), {});
        QObject::disconnect(s->hConn);
        QObject::disconnect(s->vConn);
        if (AreaState *a = areaState(obj))
            a->widget->removeEventFilter(s->wheel);
        // Later: the wheel may be what led here.
        s->wheel->deleteLater();
    }
    // The state is deleted last, after the superclass has disposed of the rest. The filter, which
    // points to it, was already taken off the widget.
    const IPTR r = DoSuperMethodA(cl, obj, msg);
    delete s;
    return r;
}

IPTR mSet(IClass *cl, Object *obj, opSet *msg)
{
    ScrollState *s = INST<ScrollData>(cl, obj)->s;
    bool changed = false;
    // Flags are read before the superclass sees the list, but the layout waits until after it, so
    // that it works with all attributes of this set.
    readFlags(s, msg->ops_AttrList, changed);
    const IPTR r = DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
    if (changed && sstate(obj))
        relayout(obj);
    return r;
}

IPTR mGet(IClass *cl, Object *obj, opGet *msg)
{
    ScrollState *s = INST<ScrollData>(cl, obj)->s;
    switch (msg->opg_AttrID) {
    case MUIA_Scrollgroup_Contents:
        *msg->opg_Storage = toIPTR(s->view);
        return TRUE;
    case MUIA_Scrollgroup_FreeHoriz:
        *msg->opg_Storage = s->freeH;
        return TRUE;
    case MUIA_Scrollgroup_FreeVert:
        *msg->opg_Storage = s->freeV;
        return TRUE;
    case MUIA_Scrollgroup_UseWinBorder:
        *msg->opg_Storage = static_cast<IPTR>(s->useWinBorder);
        return TRUE;
    default:
        return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
    }
}

IPTR scrollDispatcher(IClass *cl, Object *obj, Msg msg)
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
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

} // namespace

IClass *ScrollgroupClass()
{
    return makePublicClass(scrollClass, MUIC_Scrollgroup, GroupClass(), sizeof(ScrollData), scrollDispatcher);
}

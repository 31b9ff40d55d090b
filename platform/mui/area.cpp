/*
 * Pairs a BOOPSI object with a Qt widget through one shared AreaState: the dispatcher answers the
 * object's methods from that state, and the widget turns paint, mouse, key and drag events into
 * attribute sets and method calls on the object. OM_NEW makes the state and the widget; OM_DISPOSE
 * deletes the state at once and the widget later, so widget handlers must test state for null.
 * Sizes come from muiMinMax, which caches what MUIM_AskMinMax answers until muiAreaInvalidate or
 * muiForgetSizes drops it. The tree helpers near the end take an object and its members through
 * setup, show, hide and cleanup, in that order.
 */
#include "mui/area.h"
#include "graphics/rastport.h"

#include "devices/keymap.h"
#include "mui/application.h"
#include "mui/area_p.h"
#include "mui/configwindow.h"
#include "mui/eventloop.h"
#include "mui/group.h"
#include "mui/text.h"
#include "mui/window.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QFontMetrics>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <unistd.h>
#include <unordered_set>

namespace
{

// The class is registered with sizeof(AreaData) bytes of instance data, so just a pointer lives
// there. The AreaState has C++ members and needs a constructor and destructor: mNew makes it,
// mDispose deletes it.
struct AreaData {
    AreaState *s;
};

// Null until AreaClass() first runs; areaState answers null as long as it is.
IClass *areaClass = nullptr;
// Set through muiSetContextMenuPopup; until then contextMenuEvent builds the menu but shows none.
ContextMenuPopup contextMenuPopup = nullptr;

// Live areas, so that a drag's object pointer is only believed while the object exists.
std::unordered_set<Object *> &liveAreas()
{
    // Local to the function, so it is constructed at first use and does not depend on the order in
    // which static objects are initialised.
    static std::unordered_set<Object *> s;
    return s;
}

// The data under this type is "process id:object pointer", both in decimal. The process id is
// there because a pointer means nothing in another process.
constexpr const char *dragMime = "application/x-quillax-object";

std::string textOf(IPTR v)
{
    // A copy, so the caller's text may go once the attribute is set; null becomes an empty string.
    return v ? std::string(reinterpret_cast<const char *>(v)) : std::string();
}

WORD clampWord(int v)
{
    // Clamping comes before the cast so that a large int cannot wrap: -5 gives 0, and anything
    // above MUI_MAXMAX gives MUI_MAXMAX.
    return static_cast<WORD>(std::clamp(v, 0, static_cast<int>(MUI_MAXMAX)));
}

Object *parentArea(Object *obj)
{
    // Goes by the widget tree, not by the family set with muiSetFamily. An object whose widget has
    // been taken out of its parent therefore has no parent here.
    AreaState *s = areaState(obj);
    if (!s || !s->widget)
        return nullptr;
    // Plain Qt widgets between an object and its parent are stepped over.
    for (QWidget *p = s->widget->parentWidget(); p; p = p->parentWidget())
        if (auto *a = dynamic_cast<AreaWidget *>(p))
            return a->state->self;
    return nullptr;
}

// The MUIV_Font_ values come from the settings' three fonts; a font pointer is not ours to
// draw with, so it gets the inherited one.
QFont fontFor(IPTR value, const QFont &base)
{
    // The named fonts are signed constants carried in a pointer-sized value, hence the cast
    // through SIPTR.
    const auto v = static_cast<LONG>(static_cast<SIPTR>(value));
    QFont f = muiTableFont(MuiFontSlot::Normal);
    switch (v) {
    case MUIV_Font_Tiny:
        return muiTableFont(MuiFontSlot::Small);
    case MUIV_Font_Fixed:
        return muiTableFont(MuiFontSlot::Fixed);
    case MUIV_Font_Big:
        // Qt reports -1 for a font sized in pixels; such a font keeps its size. Otherwise 10
        // points become 12.
        if (f.pointSizeF() > 0)
            f.setPointSizeF(f.pointSizeF() * 1.2);
        return f;
    case MUIV_Font_Title:
        f.setBold(true);
        return f;
    case MUIV_Font_Normal:
    case MUIV_Font_List:
    case MUIV_Font_Button:
        return f;
    default:
        return base;
    }
}

// ---- the method handlers ----

void readTags(AreaState *s, TagItem *list, bool creation)
{
    // The first switch takes attributes that can change at any time. The second is reached only
    // with creation true, so a later OM_SET of MUIA_Frame, for example, leaves the state as it is.
    // Tags apply in list order, and the last of a repeated one wins.
    TagItem *walk = list;
    while (TagItem *t = NextTagItem(&walk)) {
        const IPTR v = t->ti_Data;
        // The same value in two readings: v where the attribute is a pointer, n where it is a
        // signed number.
        const auto n = static_cast<LONG>(static_cast<SIPTR>(v));
        switch (t->ti_Tag) {
        case MUIA_Disabled:
            s->disabled = n;
            // Disabling a Qt widget disables its children too, so for a group just the attribute
            // is recorded.
            if (!s->isGroup)
                s->widget->setEnabled(!n);
            break;
        case MUIA_HorizWeight:
            s->horizWeight = n;
            break;
        case MUIA_VertWeight:
            s->vertWeight = n;
            break;
        case MUIA_Weight:
            s->horizWeight = s->vertWeight = n;
            break;
        case MUIA_ShortHelp:
            s->shortHelp = v;
            // The object keeps the caller's pointer, which OM_GET hands back, while the tool tip
            // gets a converted copy.
            s->widget->setToolTip(v ? muiLabelText(reinterpret_cast<const char *>(v)) : QString());
            break;
        case MUIA_CycleChain:
            s->cycleChain = n;
            // With content inside, the keyboard focus belongs to the content, through the focus
            // proxy set in muiAreaSetContent.
            if (!s->content && !s->isGroup)
                s->widget->setFocusPolicy(n ? Qt::StrongFocus : Qt::NoFocus);
            break;
        case MUIA_Background:
            s->background = v;
            s->hasBackground = true;
            s->widget->applyBackground();
            break;
        case MUIA_Font:
            s->font = v;
            s->widget->applyFont();
            break;
        case MUIA_Selected:
            s->selected = n;
            s->widget->update();
            break;
        case MUIA_Pressed:
            s->pressed = n;
            break;
        case MUIA_ControlChar:
            s->controlChar = n;
            break;
        case MUIA_ContextMenu:
            s->contextMenu = v;
            break;
        case MUIA_Draggable:
            s->draggable = n;
            break;
        case MUIA_Dropable:
            s->dropable = n;
            // Qt sends no drag events to a widget that does not accept drops, so without this the
            // handlers below would not run.
            s->widget->setAcceptDrops(n != 0);
            break;
        case MUIA_Timer:
            s->timer = n;
            break;
        case MUIA_FixWidthTxt:
            // Also later: a display field measured for its widest text can change it.
            s->fixWidthTxt = textOf(v);
            // A flag of its own, because an empty text is not the same as none: it still takes
            // precedence over MUIA_FixWidth in mAskMinMax.
            s->hasFixWidthTxt = v != 0;
            if (!creation)
                muiAreaInvalidate(s->self);
            break;
        case MUIA_ShowMe:
            // Compared as truth values, so setting 1 again, or 5 over 1, does not hide, show or
            // lay out anything a second time.
            if ((n != 0) != (s->showMe != 0)) {
                s->showMe = n;
                Object *parent = parentArea(s->self);
                if (!n) {
                    // MUIM_Hide goes through the tree while the widgets are still visible; the
                    // widget itself follows.
                    muiHideTree(s->self);
                    s->widget->hide();
                } else if (parent && muiAreaVisible(parent)) {
                    // Under a parent that is switched off, or on a hidden page, the widget stays
                    // hidden and only the attribute changes.
                    s->widget->show();
                }
                if (parent) {
                    // Starts at the parent: the object's own sizes are the same as before, but the
                    // parent's depend on which members are visible.
                    muiAreaInvalidate(parent);
                    if (Object *win = muiWindowOfWidget(s->widget))
                        muiWindowRelayout(win);
                }
            }
            break;
        default:
            break;
        }
        if (!creation)
            continue;
        switch (t->ti_Tag) {
        case MUIA_Frame:
            s->frame = n;
            break;
        case MUIA_FrameTitle:
            s->frameTitle = textOf(v);
            break;
        // inner holds left, top, right, bottom, and applyMargins and mGet rely on that order. A
        // negative entry means the frame's default.
        case MUIA_InnerLeft:
            s->inner[0] = n;
            break;
        case MUIA_InnerTop:
            s->inner[1] = n;
            break;
        case MUIA_InnerRight:
            s->inner[2] = n;
            break;
        case MUIA_InnerBottom:
            s->inner[3] = n;
            break;
        case MUIA_FixWidth:
            s->fixWidth = n;
            break;
        case MUIA_FixHeight:
            s->fixHeight = n;
            break;
        case MUIA_FixHeightTxt:
            s->fixHeightTxt = textOf(v);
            s->hasFixHeightTxt = v != 0;
            break;
        case MUIA_InputMode:
            s->inputMode = n;
            break;
        default:
            break;
        }
    }
}

// The superclass makes the object first; if it fails, nothing has been allocated yet and 0 is
// returned.
IPTR mNew(IClass *cl, Object *obj, opSet *msg)
{
    obj = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg)));
    if (!obj)
        return 0;
    auto *s = new AreaState;
    s->self = obj;
    // Stored before the tags are read: MUIA_Font, for one, ends in muiAreaInvalidate, which finds
    // the state through the object.
    INST<AreaData>(cl, obj)->s = s;
    s->widget = new AreaWidget(s);
    // Frame, spacing and input mode first, so that the rest sees them.
    readTags(s, msg->ops_AttrList, true);
    s->widget->applyMargins();
    s->widget->applyBackground(); // with the frame known, whatever the order of the tags
    if (s->inputMode != MUIV_InputMode_None && s->cycleChain)
        s->widget->setFocusPolicy(Qt::StrongFocus);
    // From here on muiDraggedObject accepts this pointer.
    liveAreas().insert(obj);
    return toIPTR(obj);
}

// Disposals since the last muiTakeDisposedCount.
std::atomic<std::size_t> disposedAreas{0};
// Calls of areaState so far, read by muiAreaLookups. A plain tally that orders no other data, so
// relaxed access is enough.
std::atomic<std::uint64_t> areaLookups{0};

// A hidden widget of the window `w` is in, where widgets of disposed objects wait for their
// deletion; none for a widget that is a window of its own.
QWidget *disposedHolder(QWidget *w)
{
    QWidget *top = w->window();
    if (top == w)
        return nullptr;
    static const QString name = QStringLiteral("quillax-disposed");
    // One holder serves a whole window and is found by its name. Searching direct children alone
    // keeps this from walking the window's full widget tree at each disposal.
    auto *holder = top->findChild<QWidget *>(name, Qt::FindDirectChildrenOnly);
    if (!holder) {
        holder = new QWidget(top);
        holder->setObjectName(name);
        holder->hide();
    }
    return holder;
}

// Takes the object out of the window's and the group's records, then cuts it off from its widget.
// The superclass goes last because it frees the instance data used here.
IPTR mDispose(IClass *cl, Object *obj, Msg msg)
{
    AreaState *s = INST<AreaData>(cl, obj)->s;
    if (s) {
        // Disposing an object that is still set up is the caller's mistake; its subclass may
        // have freed its own data already, so it is not called again, only forgotten.
        if (s->setup || s->shown)
            muiWindowForgetObject(obj);
        s->setup = s->shown = false;
        // Asked before the widget is moved below: parentArea follows the widget's parents, and
        // afterwards would no longer find the group.
        if (Object *parent = parentArea(obj); parent && muiAreaIsGroup(parent))
            muiGroupForgetMember(parent, obj);
        liveAreas().erase(obj);
        ++disposedAreas;
        AreaWidget *w = s->widget;
        // Events that still reach the widget before its deletion find null here and fall back to
        // plain QWidget behaviour or do nothing.
        w->state = nullptr;
        w->hide();
        // Later: the widget may be inside one of its own event handlers right now. Meanwhile it
        // waits hidden in its own window: taking it out would walk the window's whole focus
        // chain, once for every widget of a window disposed of (many pages made that slow).
        w->setParent(disposedHolder(w));
        w->deleteLater();
        delete s;
        // Lets areaState answer null for this object while the superclasses are still disposing of
        // it.
        INST<AreaData>(cl, obj)->s = nullptr;
    }
    return DoSuperMethodA(cl, obj, msg);
}

IPTR mSet(IClass *cl, Object *obj, opSet *msg)
{
    readTags(INST<AreaData>(cl, obj)->s, msg->ops_AttrList, false);
    // After readTags, so that whoever is notified by the superclass already reads the new values.
    return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
}

IPTR mGet(IClass *cl, Object *obj, opGet *msg)
{
    AreaState *s = INST<AreaData>(cl, obj)->s;
    IPTR *store = msg->opg_Storage;
    QWidget *w = s->widget;
    // Stores the value widened to IPTR and yields TRUE, OM_GET's answer for a known attribute, so
    // that a case can simply return it.
    auto put = [store](auto v) {
        *store = toIPTR(v);
        return TRUE;
    };
    switch (msg->opg_AttrID) {
    case MUIA_Width:
        return put(static_cast<LONG>(w->width()));
    case MUIA_Height:
        return put(static_cast<LONG>(w->height()));
    case MUIA_Left:
    case MUIA_Top: {
        QWidget *top = w->window();
        // Positions are reported in window coordinates; a widget that is itself the window is at
        // 0,0.
        QPoint p = top == w ? QPoint(0, 0) : w->mapTo(top, QPoint(0, 0));
        return put(static_cast<LONG>(msg->opg_AttrID == MUIA_Left ? p.x() : p.y()));
    }
    case MUIA_InnerLeft:
    case MUIA_InnerTop:
    case MUIA_InnerRight:
    case MUIA_InnerBottom: {
        // Needs the four identifiers to be consecutive from MUIA_InnerBottom upwards, in the order
        // of the table. MUIA_InnerTop is then offset 3, and idx[3] is 1, the top entry of inner.
        const int i = static_cast<int>(msg->opg_AttrID - MUIA_InnerBottom);
        const int idx[] = {3, 0, 2, 1}; // bottom, left, right, top by identifier
        const LONG v = s->inner[idx[i]];
        // The padding alone, without the frame's width; for an entry not set, the default that
        // applyMargins uses.
        return put(v >= 0 ? v : static_cast<LONG>(muiDefaultInner(s->frame)));
    }
    case MUIA_Disabled:
        return put(s->disabled);
    case MUIA_HorizWeight:
        return put(s->horizWeight);
    case MUIA_VertWeight:
        return put(s->vertWeight);
    case MUIA_ShortHelp:
        return put(s->shortHelp);
    case MUIA_CycleChain:
        return put(s->cycleChain);
    case MUIA_Font:
        return put(s->font);
    case MUIA_Selected:
        return put(s->selected);
    case MUIA_Pressed:
        return put(s->pressed);
    case MUIA_ControlChar:
        return put(s->controlChar);
    case MUIA_ContextMenu:
        return put(s->contextMenu);
    case MUIA_Draggable:
        return put(s->draggable);
    case MUIA_Dropable:
        return put(s->dropable);
    case MUIA_ShowMe:
        return put(s->showMe);
    case MUIA_Timer:
        return put(s->timer);
    case MUIA_Window: {
        IPTR win = 0;
        // win stays 0 for an object that is in no window, and the answer is then 0 as well.
        GetAttr(MUIA_WindowObject, obj, &win);
        IPTR iw = 0;
        if (win)
            GetAttr(MUIA_Window_Window, reinterpret_cast<Object *>(win), &iw);
        return put(iw);
    }
    default:
        return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
    }
}

// Sizes without margins. A baseSizes function takes precedence over the content widget; with
// neither, the MUI_MinMax defaults are returned.
MUI_MinMax contentSizes(AreaState *s)
{
    MUI_MinMax mm;
    QWidget *c = s->content;
    if (s->baseSizes) {
        mm = s->baseSizes(s->self);
    } else if (c) {
        const QSize hint = c->sizeHint().expandedTo(QSize(0, 0));
        // Qt gives an invalid size when a widget has no minimum hint; the normal hint then serves.
        // An explicit minimumSize can still raise the result.
        QSize min = c->minimumSizeHint();
        if (!min.isValid())
            min = hint;
        min = min.expandedTo(c->minimumSize());
        const QSizePolicy pol = c->sizePolicy();
        const auto minFor = [](QSizePolicy::Policy p, int m, int h) {
            // Without the shrink flag the hint is the smallest size. With a hint of 80 and a
            // minimum of 40, a Fixed policy gives 80 and a Preferred one 40; Ignored gives 0.
            return p == QSizePolicy::Ignored ? 0 : ((p & QSizePolicy::ShrinkFlag) ? m : h);
        };
        const auto maxFor = [](QSizePolicy::Policy p, int h, int cap) {
            // With the grow flag the widget may grow up to its own maximum, capped at MUI_MAXMAX;
            // without it the hint is the limit. A Fixed policy with a hint of 80 is thus 80 for
            // minimum, default and maximum.
            return (p & QSizePolicy::GrowFlag) || p == QSizePolicy::Ignored ? std::min<int>(MUI_MAXMAX, cap)
                                                                            : h;
        };
        mm.MinWidth = clampWord(minFor(pol.horizontalPolicy(), min.width(), hint.width()));
        mm.MinHeight = clampWord(minFor(pol.verticalPolicy(), min.height(), hint.height()));
        mm.DefWidth = clampWord(hint.width());
        mm.DefHeight = clampWord(hint.height());
        mm.MaxWidth = clampWord(maxFor(pol.horizontalPolicy(), hint.width(), c->maximumWidth()));
        mm.MaxHeight = clampWord(maxFor(pol.verticalPolicy(), hint.height(), c->maximumHeight()));
    }
    return mm;
}

// Adds the margins to the content's sizes, makes room for the title, then lets fixed sizes
// override both. The caller's whole record is overwritten, so a subclass that adds to the sizes
// must call its superclass first.
IPTR mAskMinMax(IClass *cl, Object *obj, MUIP_AskMinMax *msg)
{
    AreaState *s = INST<AreaData>(cl, obj)->s;
    if (!msg->MinMaxInfo)
        return 0;
    MUI_MinMax mm = contentSizes(s);
    const QMargins m = s->widget->contentsMargins();
    const int mw = m.left() + m.right(), mh = m.top() + m.bottom();
    auto grow = [](WORD &v, int by) { v = clampWord(v + by); };
    grow(mm.MinWidth, mw);
    grow(mm.DefWidth, mw);
    // MUI_MAXMAX stands for no limit and stays as it is; a smaller maximum grows by the margins
    // like the others.
    if (mm.MaxWidth < MUI_MAXMAX)
        grow(mm.MaxWidth, mw);
    grow(mm.MinHeight, mh);
    grow(mm.DefHeight, mh);
    if (mm.MaxHeight < MUI_MAXMAX)
        grow(mm.MaxHeight, mh);
    // A frame title needs its room.
    if (!s->frameTitle.empty()) {
        // Matches paintEvent, where the title's box starts at 8 and is 8 wider than its text: a
        // text of 60 pixels ends at 76. Just the minimum is raised here; muiMinMax lifts default
        // and maximum to it.
        const int tw = s->widget->fontMetrics().horizontalAdvance(muiLabelText(s->frameTitle)) + 16;
        mm.MinWidth = std::max<WORD>(mm.MinWidth, clampWord(tw));
    }
    const QFontMetrics fm = s->widget->fontMetrics();
    int fixW = s->fixWidth, fixH = s->fixHeight;
    // A text takes precedence over the number in MUIA_FixWidth. The large rectangle leaves room to
    // measure the text unwrapped, so one of several lines counts with its widest.
    if (s->hasFixWidthTxt)
        fixW = fm.boundingRect(QRect(0, 0, 10000, 10000), 0, muiLabelText(s->fixWidthTxt)).width();
    if (s->hasFixHeightTxt)
        fixH = fm.boundingRect(QRect(0, 0, 10000, 10000), 0, muiLabelText(s->fixHeightTxt)).height();
    // The fixed size is that of the inside, so the margins come on top: 100 in a button frame with
    // default padding has 2 + 2 on each side and becomes 108. A result of 0 or less fixes nothing.
    if (fixW > 0)
        mm.MinWidth = mm.DefWidth = mm.MaxWidth = clampWord(fixW + mw);
    if (fixH > 0)
        mm.MinHeight = mm.DefHeight = mm.MaxHeight = clampWord(fixH + mh);
    *msg->MinMaxInfo = mm;
    return 0;
}

IPTR mContextMenuBuild(IClass *cl, Object *obj)
{
    AreaState *s = INST<AreaData>(cl, obj)->s;
    // The menu set with MUIA_ContextMenu; a subclass can override the method to build another for
    // the position. 0 means no menu.
    return s->contextMenu;
}

IPTR areaDispatcher(IClass *cl, Object *obj, Msg msg)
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
    case MUIM_Setup:
    case MUIM_Cleanup:
    case MUIM_Show:
    case MUIM_Hide:
        // Nothing to do at this level, but it must not be 0: muiSetupTree takes a 0 from
        // MUIM_Setup as failure and undoes the setup.
        return TRUE;
    case MUIM_Draw:
    case MUIM_HandleEvent:
    case MUIM_ContextMenuChoice:
    case MUIM_DragBegin:
    case MUIM_DragFinish:
    case MUIM_DragDrop:
        return 0;
    case MUIM_ContextMenuBuild:
        return mContextMenuBuild(cl, obj);
    case MUIM_CreateBubble: {
        auto *m = reinterpret_cast<MUIP_CreateBubble *>(msg);
        return toIPTR(muiCreateBubble(obj, static_cast<LONG>(m->x), static_cast<LONG>(m->y), m->text));
    }
    case MUIM_DeleteBubble:
        muiDeleteBubble(reinterpret_cast<MUIP_DeleteBubble *>(msg)->bubble);
        return 0;
    case MUIM_DragQuery:
        // MUIA_Dropable alone does not make a drop target; a subclass has to answer MUIM_DragQuery
        // with acceptance.
        return MUIV_DragQuery_Refuse;
    case MUIM_DragReport:
        return MUIV_DragReport_Continue;
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

} // namespace

// ---- the widget ----

AreaWidget::AreaWidget(AreaState *s) : state(s)
{
    setFocusPolicy(Qt::NoFocus);
    repeat_.setSingleShot(false);
    QObject::connect(&repeat_, &QTimer::timeout, this, [this] {
        // The first timeout comes after the 350 ms set in press(); from then on the ticks follow
        // every 60 ms.
        repeat_.setInterval(60);
        // With the pointer outside, ticks are skipped but the timer runs on, so they resume when
        // it comes back. A key press starts the timer too, but without mouseDown_ it produces no
        // further ticks.
        if (!state || !mouseDown_ || !rect().contains(mapFromGlobal(QCursor::pos())))
            return;
        Object *obj = state->self;
        muiUserInput(obj, [obj] {
            if (AreaState *st = areaState(obj))
                SetAttrs(obj, MUIA_Timer, st->timer + 1);
        });
    });
}

QSize AreaWidget::sizeHint() const
{
    if (!state)
        return QWidget::sizeHint();
    // Qt's layouts thus see the same sizes as the object's own group, subclass changes included.
    const MUI_MinMax mm = muiMinMax(state->self);
    return {mm.DefWidth, mm.DefHeight};
}

QSize AreaWidget::minimumSizeHint() const
{
    if (!state)
        return QWidget::minimumSizeHint();
    const MUI_MinMax mm = muiMinMax(state->self);
    return {mm.MinWidth, mm.MinHeight};
}

void AreaWidget::placeContent()
{
    // contentsRect is the widget less the margins from applyMargins, so the content lies inside
    // frame, padding and title.
    if (state && state->content)
        state->content->setGeometry(contentsRect());
}

void AreaWidget::applyMargins()
{
    if (!state)
        return;
    const int f = muiFrameWidth(state->frame);
    const int d = muiDefaultInner(state->frame);
    // A button frame without a padding of its own gives 2 + 2 = 4 on a side; with MUIA_InnerLeft 6
    // the left side gets 2 + 6 = 8.
    auto in = [&](int i) { return f + (state->inner[i] >= 0 ? state->inner[i] : d); };
    int top = in(1);
    // paintEvent lowers the frame's top edge by half the font height so that the title is centred
    // on it. The title's lower half and a gap of 2 must be kept free inside: 10 more for a font 16
    // high.
    if (!state->frameTitle.empty())
        top += fontMetrics().height() / 2 + 2;
    setContentsMargins(in(0), top, in(2), in(3));
}

void AreaWidget::applyFont()
{
    if (!state)
        return;
    setFont(fontFor(state->font, QApplication::font()));
    // After setFont, since the title's room is measured in the new font; measured texts change
    // too, so the cached sizes go as well.
    applyMargins();
    muiAreaInvalidate(state->self);
}

namespace
{

// A background given as a spec text: "2:rrrrrrrr,gggggggg,bbbbbbbb" (a colour, 32 bits a
// component) or "0:n" (the picture numbered n). Numbers below this are pictures themselves.
constexpr IPTR kFirstSpecText = 0x10000;

// A colour, if there is one, goes before the picture. A text that cannot be read leaves both at
// their defaults.
struct BackgroundSpec {
    LONG picture = MUII_BACKGROUND;
    std::optional<QColor> colour;
};

BackgroundSpec backgroundSpec(IPTR v)
{
    BackgroundSpec spec;
    if (v < kFirstSpecText) {
        spec.picture = static_cast<LONG>(static_cast<SIPTR>(v));
        return spec;
    }
    const QString text = QString::fromLatin1(reinterpret_cast<const char *>(v));
    if (text.startsWith(QLatin1String("0:"))) {
        bool ok = false;
        const int n = text.mid(2).toInt(&ok);
        if (ok)
            spec.picture = n;
    } else if (text.startsWith(QLatin1String("2:"))) {
        const QStringList parts = text.mid(2).split(QLatin1Char(','));
        bool ok = parts.size() == 3;
        int rgb[3] = {0, 0, 0};
        // The top byte of each 32-bit component is kept: 80000000 becomes 128, FFFFFFFF becomes
        // 255. The first part that is not a hexadecimal number ends the loop and no colour is set.
        for (int i = 0; ok && i < 3; ++i)
            rgb[i] = static_cast<int>(parts[i].toUInt(&ok, 16) >> 24);
        if (ok)
            spec.colour = QColor(rgb[0], rgb[1], rgb[2]);
    }
    return spec;
}

} // namespace

void AreaWidget::applyBackground()
{
    // Without MUIA_Background the widget's palette and fill are left alone.
    if (!state || !state->hasBackground)
        return;
    const BackgroundSpec spec = backgroundSpec(state->background);
    // A colour also goes to the content (a string gadget's field), whose own background
    // would hide it.
    if (state->content) {
        QPalette p = state->content->palette();
        // Without a colour the application's own is put back, which undoes one set earlier.
        p.setColor(QPalette::Base,
                   spec.colour ? *spec.colour : QApplication::palette(state->content).color(QPalette::Base));
        state->content->setPalette(p);
    }
    // Without a colour of its own a widget keeps the palette it inherits: one set per widget
    // would give each its own key in the style's picture cache, a picture per button.
    if (spec.colour || testAttribute(Qt::WA_SetPalette)) {
        QPalette own = palette();
        own.setColor(QPalette::Window,
                     spec.colour ? *spec.colour : QApplication::palette(this).color(QPalette::Window));
        setPalette(own);
    }
    if (spec.colour) {
        setBackgroundRole(QPalette::Window);
        setAutoFillBackground(true);
        return;
    }
    const LONG v = spec.picture;
    QPalette::ColorRole role = QPalette::Window;
    switch (v) {
    case MUII_SHINE:
        role = QPalette::Light;
        break;
    case MUII_ButtonBack:
        role = QPalette::Button;
        break;
    case MUII_TextBack:
        // A text display field reads as a status bar's field, on the window's own background;
        // an editor's text stays on the entry background.
        role = state->frame == MUIV_Frame_Text ? QPalette::Window : QPalette::Base;
        break;
    case MUII_ListBack:
        role = QPalette::Base;
        break;
    case MUII_SHADOW:
        role = QPalette::Mid;
        break;
    case MUII_FILL:
        role = QPalette::Highlight;
        break;
    default:
        // For other pictures nothing is filled and the parent's background shows through.
        setAutoFillBackground(false);
        return;
    }
    setBackgroundRole(role);
    setAutoFillBackground(true);
}

QPoint AreaWidget::windowPos(QPoint local) const
{
    // MUIM_Draw and the drag and context menu methods take positions relative to the window, not
    // to the object.
    QWidget *top = window();
    return top == this ? local : mapTo(top, local);
}

bool AreaWidget::event(QEvent *e)
{
    if ((e->type() == QEvent::Enter || e->type() == QEvent::Leave) && state) {
        // Tracked for every object, but only an auto-raise button looks different under the
        // pointer and needs repainting.
        state->hovered = e->type() == QEvent::Enter;
        if (state->autoRaise)
            update();
    }
    const bool r = QWidget::event(e);
    // A child changed its size needs: ours may have changed too. Like the system's own, the
    // window does not lay out again for that; the next layout uses the new sizes.
    if (e->type() == QEvent::LayoutRequest && state)
        muiAreaInvalidate(state->self);
    return r;
}

// Paints the frame and its title with Qt's style, then lets the object draw its inside through
// MUIM_Draw.
void AreaWidget::paintEvent(QPaintEvent *)
{
    if (!state)
        return;
    QPainter p(this);
    const LONG frame = state->frame;
    if (frame != MUIV_Frame_None) {
        QRect r = rect();
        // The frame starts at mid-height of the title, so that its top line runs behind the text.
        if (!state->frameTitle.empty())
            r.setTop(fontMetrics().height() / 2);
        if ((frame == MUIV_Frame_Button || frame == MUIV_Frame_ImageButton) && state->autoRaise) {
            // Flat, as a tool bar's buttons on the desktop, until the pointer is over it.
            const bool on = state->selected != 0;
            if (on || (state->hovered && isEnabled())) {
                QStyleOption o;
                o.initFrom(this);
                o.rect = r;
                o.state |= QStyle::State_AutoRaise;
                o.state |= on ? QStyle::State_Sunken | QStyle::State_On : QStyle::State_Raised;
                if (state->hovered)
                    o.state |= QStyle::State_MouseOver;
                style()->drawPrimitive(QStyle::PE_PanelButtonTool, &o, &p, this);
            }
        } else if (frame == MUIV_Frame_Button || frame == MUIV_Frame_ImageButton) {
            QStyleOptionButton o;
            o.initFrom(this);
            o.rect = r;
            if (state->selected)
                o.state |= QStyle::State_Sunken | QStyle::State_On;
            else
                o.state |= QStyle::State_Raised;
            style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &o, &p, this);
            if (state->selected && state->inputMode == MUIV_InputMode_Immediate) {
                // The chosen one of a row (a page's tab): a bar in the selection colour along
                // its top, as thick as the font asks, so it stands out at a glance.
                const int bar = std::max(2, fontMetrics().height() / 6);
                p.fillRect(r.adjusted(2, 1, -2, 0).intersected(QRect(r.x(), r.y() + 1, r.width(), bar)),
                           palette().color(QPalette::Active, QPalette::Highlight));
            }
        } else if (frame == MUIV_Frame_Text) {
            // A display field, not an entry field: framed as a status bar's fields are.
            QStyleOption o;
            o.initFrom(this);
            o.rect = r;
            style()->drawPrimitive(QStyle::PE_FrameStatusBarItem, &o, &p, this);
        } else if (frame == MUIV_Frame_Group) {
            // An etched box around the members, its title standing in the top line.
            const QRect box = r.adjusted(0, 0, -2, -2);
            p.setPen(palette().color(QPalette::Mid));
            p.drawRect(box);
            p.setPen(palette().color(QPalette::Light));
            p.drawRect(box.translated(1, 1));
        } else {
            QStyleOptionFrame o;
            o.initFrom(this);
            o.rect = r;
            o.lineWidth = muiFrameWidth(frame) > 0 ? 1 : 0;
            o.midLineWidth = 0;
            o.state |= QStyle::State_Sunken;
            style()->drawPrimitive(QStyle::PE_Frame, &o, &p, this);
        }
        if (!state->frameTitle.empty()) {
            const QString t = muiLabelText(state->frameTitle);
            const QFontMetrics fm = fontMetrics();
            QRect tr(8, 0, fm.horizontalAdvance(t) + 8, fm.height());
            // Filled with the window colour first, to break the frame's line behind the text.
            p.fillRect(tr, palette().window());
            p.setPen(
                palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
            p.drawText(tr, Qt::AlignCenter, t);
        }
    } else if (state->selected && state->inputMode != MUIV_InputMode_None) {
        // An object without a frame has no sunken look, so its selected state shows as a darker
        // ground.
        p.fillRect(rect(), palette().mid());
    }
    // Qt allows one active painter per widget, and MUIM_Draw may need to paint here itself.
    p.end();
    const QPoint at = windowPos(QPoint(0, 0));
    MUIP_Draw m{MUIM_Draw, MADF_DRAWOBJECT, at.x(), at.y(), width(), height()};
    DoMethodA(state->self, reinterpret_cast<Msg>(&m));
}

void AreaWidget::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    placeContent();
    // Members are laid out again when the size changes from outside. While muiArranging is not
    // zero that is held back, so that a resize made by a running layout does not start another.
    if (state && state->arrange && !muiArranging)
        state->arrange(state->self);
}

// What a press means depends on the input mode: RelVerify selects for as long as it is held and
// ticks, Immediate selects and stays so, Toggle flips. The caller must have checked that state is
// not null.
void AreaWidget::press()
{
    Object *obj = state->self;
    switch (state->inputMode) {
    case MUIV_InputMode_RelVerify:
        // The timer ticks once at the press, then, held, again after a pause: a click on a
        // scroll arrow is one step.
        muiUserInput(obj, [obj] {
            SetAttrs(obj, MUIA_Selected, TRUE, MUIA_Pressed, TRUE);
            // Fetched afresh: the notifications of the set above have run and may have changed the
            // state.
            if (AreaState *st = areaState(obj))
                SetAttrs(obj, MUIA_Timer, st->timer + 1);
        });
        // Replaces the 60 ms left over from an earlier hold with the longer first pause.
        repeat_.start(350);
        break;
    case MUIV_InputMode_Immediate:
        muiUserInput(obj, [obj] { SetAttrs(obj, MUIA_Selected, TRUE); });
        break;
    case MUIV_InputMode_Toggle:
        muiUserInput(obj, [obj] {
            if (AreaState *st = areaState(obj))
                SetAttrs(obj, MUIA_Selected, st->selected ? FALSE : TRUE);
        });
        break;
    default:
        break;
    }
}

// Ends what press() began. For Immediate and Toggle the press already did everything, so only the
// timer is stopped.
void AreaWidget::release(bool inside)
{
    repeat_.stop();
    Object *obj = state->self;
    if (state->inputMode != MUIV_InputMode_RelVerify)
        return;
    if (inside) {
        // The release inside is the click: MUIA_Pressed FALSE.
        muiUserInput(obj, [obj] { SetAttrs(obj, MUIA_Selected, FALSE, MUIA_Pressed, FALSE); });
    } else {
        // Let go outside, the button is deselected as usual, but MUIA_Pressed changes without a
        // notification, so nobody takes it for a click.
        muiUserInput(
            obj, [obj] { SetAttrs(obj, MUIA_Selected, FALSE, MUIA_NoNotify, TRUE, MUIA_Pressed, FALSE); });
    }
}

void AreaWidget::mousePressEvent(QMouseEvent *e)
{
    if (!state || e->button() != Qt::LeftButton || state->disabled) {
        QWidget::mousePressEvent(e);
        return;
    }
    pressPos_ = e->position().toPoint();
    mouseDown_ = true;
    // Ignored, the press goes on to the parent widget. A draggable object must take it even
    // without an input mode, or the moves that start the drag would go elsewhere.
    if (state->inputMode == MUIV_InputMode_None && !state->draggable) {
        e->ignore();
        return;
    }
    if (focusPolicy() != Qt::NoFocus)
        setFocus(Qt::MouseFocusReason);
    press();
    e->accept();
}

void AreaWidget::mouseMoveEvent(QMouseEvent *e)
{
    if (!state || !mouseDown_ || !(e->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(e);
        return;
    }
    // A small movement during a click is not a drag; the pointer must first travel Qt's start
    // distance from pressPos_.
    if (state->draggable &&
        (e->position().toPoint() - pressPos_).manhattanLength() >= QApplication::startDragDistance()) {
        mouseDown_ = false;
        // The held button is let go without a click, and its timer stopped, before the drag takes
        // over the mouse.
        release(false);
        startDrag();
        return;
    }
    e->ignore();
}

void AreaWidget::mouseReleaseEvent(QMouseEvent *e)
{
    if (!state || e->button() != Qt::LeftButton || !mouseDown_) {
        QWidget::mouseReleaseEvent(e);
        return;
    }
    // Cleared by mouseMoveEvent too when a drag starts, so the release that ends a drag does not
    // reach this point.
    mouseDown_ = false;
    if (state->inputMode == MUIV_InputMode_None) {
        e->ignore();
        return;
    }
    release(rect().contains(e->position().toPoint()));
    e->accept();
}

void AreaWidget::keyPressEvent(QKeyEvent *e)
{
    const bool activate =
        e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    // Auto-repeat is left out, or a held key would flip a Toggle object over and over.
    if (state && activate && state->inputMode != MUIV_InputMode_None && !e->isAutoRepeat() &&
        !state->disabled) {
        press();
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

void AreaWidget::keyReleaseEvent(QKeyEvent *e)
{
    const bool activate =
        e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    if (state && activate && state->inputMode != MUIV_InputMode_None && !e->isAutoRepeat() &&
        !state->disabled) {
        // A key has no position, so its release counts as inside and completes the click.
        release(true);
        e->accept();
        return;
    }
    QWidget::keyReleaseEvent(e);
}

void AreaWidget::contextMenuEvent(QContextMenuEvent *e)
{
    if (!state || !state->contextMenu) {
        // Passed on to the parent widget, so the nearest object above that has a menu can show its
        // own.
        e->ignore();
        return;
    }
    Object *obj = state->self;
    const QPoint at = windowPos(e->pos());
    const auto strip = reinterpret_cast<Object *>(DoMethod(obj, MUIM_ContextMenuBuild, at.x(), at.y()));
    e->accept();
    if (!strip || !contextMenuPopup)
        return;
    // The object may be disposed while the menu is open. The token tells afterwards, without
    // touching the object, whether the choice still has a receiver.
    const ObjectToken alive = objectToken(obj);
    Object *item = contextMenuPopup(strip, obj, e->globalPos().x(), e->globalPos().y());
    if (item && tokenAlive(alive))
        muiUserInput(obj, [obj, item] { DoMethod(obj, MUIM_ContextMenuChoice, item); });
}

namespace
{
// Points to the QDrag on startDrag's stack and turns null by itself when that one is destroyed.
QPointer<QDrag> runningDrag;
} // namespace

void muiSetDragPointer(const QPixmap *picture)
{
    if (!runningDrag)
        return;
    // An empty pixmap gives back Qt's own cursor. The move action is the one that startDrag
    // offers.
    runningDrag->setDragCursor(picture ? *picture : QPixmap(), Qt::MoveAction);
}

void AreaWidget::startDrag()
{
    Object *obj = state->self;
    auto *mime = new QMimeData;
    mime->setData(dragMime, QByteArray::number(static_cast<qulonglong>(getpid())) + ":" +
                                QByteArray::number(static_cast<qulonglong>(toIPTR(obj))));
    QDrag drag(this);
    drag.setMimeData(mime);
    drag.setPixmap(grab());
    runningDrag = &drag;
    // Returns when the drag is over. Until then events go on, so drag handlers of objects in this
    // program, this one included, run inside this call.
    drag.exec(Qt::MoveAction);
}

// Three things must hold: this object is dropable, the source is a live object of this process,
// and MUIM_DragQuery accepts it. Only then does MUIM_DragBegin follow, to be paired with a
// MUIM_DragFinish on leave or drop.
void AreaWidget::dragEnterEvent(QDragEnterEvent *e)
{
    dragAccepted_ = false;
    Object *src = state && state->dropable ? muiDraggedObject(e->mimeData()) : nullptr;
    if (!src) {
        e->ignore();
        return;
    }
    Object *obj = state->self;
    if (DoMethod(obj, MUIM_DragQuery, src) != static_cast<IPTR>(MUIV_DragQuery_Accept)) {
        e->ignore();
        return;
    }
    dragAccepted_ = true;
    dragSource_ = src;
    DoMethod(obj, MUIM_DragBegin, src);
    e->acceptProposedAction();
}

void AreaWidget::dragMoveEvent(QDragMoveEvent *e)
{
    // The source may have been disposed since the drag came in; its pointer is looked up before it
    // is passed on.
    if (!state || !dragAccepted_ || !liveAreas().count(dragSource_)) {
        e->ignore();
        return;
    }
    Object *obj = state->self;
    const QPoint at = windowPos(e->position().toPoint());
    IPTR r = DoMethod(obj, MUIM_DragReport, dragSource_, at.x(), at.y(), FALSE);
    if (r == static_cast<IPTR>(MUIV_DragReport_Refresh)) {
        // The target takes its drop mark away, the place is drawn anew, and it draws the mark
        // again where it now belongs.
        DoMethod(obj, MUIM_DragFinish, dragSource_);
        repaint();
        DoMethod(obj, MUIM_DragBegin, dragSource_);
        r = DoMethod(obj, MUIM_DragReport, dragSource_, at.x(), at.y(), TRUE);
    }
    // Refuses this position only: dragAccepted_ stays set, so the next move asks again.
    if (r == static_cast<IPTR>(MUIV_DragReport_Abort))
        e->ignore();
    else
        e->acceptProposedAction();
}

void AreaWidget::dragLeaveEvent(QDragLeaveEvent *)
{
    // Takes back what MUIM_DragBegin showed, unless the source no longer exists.
    if (state && dragAccepted_ && liveAreas().count(dragSource_))
        DoMethod(state->self, MUIM_DragFinish, dragSource_);
    dragAccepted_ = false;
    dragSource_ = nullptr;
}

void AreaWidget::dropEvent(QDropEvent *e)
{
    if (!state || !dragAccepted_ || !liveAreas().count(dragSource_)) {
        e->ignore();
        return;
    }
    Object *obj = state->self;
    // Copied and cleared before any method runs, so that whatever the drop sets off finds no drag
    // pending on this widget.
    Object *src = dragSource_;
    dragAccepted_ = false;
    dragSource_ = nullptr;
    const QPoint at = windowPos(e->position().toPoint());
    e->acceptProposedAction();
    // The target removes its drop mark before it acts on the drop.
    DoMethod(obj, MUIM_DragFinish, src);
    muiUserInput(obj, [obj, src, at] { DoMethod(obj, MUIM_DragDrop, src, at.x(), at.y()); });
}

// ---- shared helpers ----

int muiArranging = 0;

// The way from an object to its state. It is null for a null object, before the class exists, for
// objects of other classes and for an area being disposed, so callers test the result.
AreaState *areaState(Object *obj)
{
    areaLookups.fetch_add(1, std::memory_order_relaxed);
    if (!obj || !areaClass || !IsInstanceOf(obj, areaClass))
        return nullptr;
    // Read at this class's own offset, so it works for an object of a subclass too.
    return INST<AreaData>(areaClass, obj)->s;
}

int muiFrameWidth(LONG frame)
{
    return frame == MUIV_Frame_None ? 0 : 2;
}

int muiDefaultInner(LONG frame)
{
    // Padding inside the frame, used on the sides where inner is negative.
    switch (frame) {
    case MUIV_Frame_None:
        return 0;
    case MUIV_Frame_Group:
        return 4;
    case MUIV_Frame_Button:
    case MUIV_Frame_ImageButton:
        return 2;
    default:
        return 1;
    }
}

QString muiLabelText(std::string_view bytes)
{
    return muiTextToQString(bytes);
}

QString muiVisibleControls(QString text)
{
    // Control characters become their visible symbols, one for one, so length and positions stay
    // the same: a tab, 0x09, becomes U+2409.
    for (QChar &ch : text)
        if (ch.unicode() < 0x20)
            ch = QChar(0x2400 + ch.unicode());
        else if (ch.unicode() == 0x7F)
            ch = QChar(0x2421);
    return text;
}

RastPort *_rp(Object *obj)
{
    IPTR w = 0;
    // Null until the object belongs to an open window, so callers have to test it before drawing.
    if (!obj || !GetAttr(MUIA_Window, obj, &w) || !w)
        return nullptr;
    return reinterpret_cast<Window *>(w)->RPort;
}

void MUI_Redraw(Object *obj, ULONG flags)
{
    // No clip: the object's whole box is redrawn.
    muiRedrawClipped(obj, flags, nullptr);
}

// Erases what was drawn in the window's RastPort inside the object's box, or inside the parts of
// it that clip covers. A clip with no rectangles erases nothing.
void muiRedrawClipped(Object *obj, ULONG flags, const Region *clip)
{
    AreaState *s = areaState(obj);
    RastPort *rp = _rp(obj);
    if (!s || !rp)
        return;
    QWidget *w = s->widget, *top = w->window();
    const QRect box(top == w ? QPoint(0, 0) : w->mapTo(top, QPoint(0, 0)), w->size());
    auto erase = [&](const QRect &r) {
        if (r.isEmpty())
            return;
        // Both sides count the last pixel as inside: QRect's right() for a left of 10 and a width
        // of 5 is 14, as MaxX must be.
        rastPortErase(rp, {static_cast<WORD>(r.left()), static_cast<WORD>(r.top()),
                           static_cast<WORD>(r.right()), static_cast<WORD>(r.bottom())});
    };
    if (!clip) {
        erase(box);
    } else {
        for (const Rectangle &c : clip->rects)
            erase(box.intersected(QRect(QPoint(c.MinX, c.MinY), QPoint(c.MaxX, c.MaxY))));
    }
    // Queued, not painted at once: MUIM_Draw is sent from paintEvent later. Without the flag the
    // call merely erases.
    if (flags & MADF_DRAWOBJECT)
        s->widget->update();
}

Object *muiDraggedObject(const QMimeData *mime)
{
    if (!mime || !mime->hasFormat(dragMime))
        return nullptr;
    const QList<QByteArray> parts = mime->data(dragMime).split(':');
    // Data from another running copy of the program is turned away before its pointer is looked
    // at.
    if (parts.size() != 2 || parts[0].toULongLong() != static_cast<qulonglong>(getpid()))
        return nullptr;
    auto *obj = reinterpret_cast<Object *>(static_cast<IPTR>(parts[1].toULongLong()));
    // The pointer is compared with the live objects and not followed, so an outdated one gives
    // null.
    return liveAreas().count(obj) ? obj : nullptr;
}

LONG muiFontHeight(Object *obj)
{
    AreaState *s = areaState(obj);
    if (!s)
        return 0;
    return static_cast<LONG>(s->widget->fontMetrics().height());
}

void muiForgetSizes(Object *obj)
{
    AreaState *s = areaState(obj);
    if (!s)
        return;
    // Goes down through the members, where muiAreaInvalidate goes up through the parents.
    s->cached.reset();
    s->layoutDirty = true;
    for (Object *m : s->members)
        muiForgetSizes(m);
}

// ---- public ----

IClass *AreaClass()
{
    // Made at the first call and kept from then on.
    if (!areaClass) {
        areaClass = MakeClass(MUIC_Area, nullptr, NotifyClass(), sizeof(AreaData), 0);
        areaClass->cl_Dispatcher = areaDispatcher;
        AddClass(areaClass);
        muiAddGuiThreadClass(areaClass);
    }
    return areaClass;
}

QWidget *muiWidget(Object *obj)
{
    AreaState *s = areaState(obj);
    return s ? s->widget : nullptr;
}

Object *muiObjectOfWidget(QWidget *widget)
{
    // Finds the nearest object at or above the widget, content widgets included. The search ends
    // at the window's edge, so a popup does not lead to the object it was opened from.
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *a = dynamic_cast<AreaWidget *>(w))
            return a->state ? a->state->self : nullptr;
        if (w->isWindow())
            break;
    }
    return nullptr;
}

void muiAreaSetContent(Object *obj, QWidget *content)
{
    AreaState *s = areaState(obj);
    if (!s)
        return;
    // Passing the present content again must not delete it. The old one goes later, as it may be
    // in one of its own event handlers now.
    if (s->content && s->content != content)
        s->content->deleteLater();
    s->content = content;
    if (content) {
        content->setParent(s->widget);
        // setParent hides a widget, so it has to be shown again.
        content->show();
        // Focus given to the object goes to its content if that can take it.
        s->widget->setFocusProxy(content->focusPolicy() != Qt::NoFocus ? content : nullptr);
        s->widget->placeContent();
    }
    muiAreaInvalidate(obj);
}

QWidget *muiAreaContent(Object *obj)
{
    AreaState *s = areaState(obj);
    return s ? s->content.data() : nullptr;
}

MUI_MinMax muiMinMax(Object *obj)
{
    AreaState *s = areaState(obj);
    if (!s)
        return {};
    // Without this cache each query from a parent would ask the whole subtree again.
    if (s->cached)
        return *s->cached;
    MUI_MinMax mm;
    DoMethod(obj, MUIM_AskMinMax, &mm);
    // Whatever a subclass did, keep min <= def <= max.
    mm.MinWidth = clampWord(mm.MinWidth);
    mm.MinHeight = clampWord(mm.MinHeight);
    // The minimum wins: a minimum of 50 with a maximum of 30 and a default of 40 becomes 50 for
    // all three.
    mm.MaxWidth = std::max(mm.MinWidth, clampWord(mm.MaxWidth));
    mm.MaxHeight = std::max(mm.MinHeight, clampWord(mm.MaxHeight));
    mm.DefWidth = std::clamp(mm.DefWidth, mm.MinWidth, mm.MaxWidth);
    mm.DefHeight = std::clamp(mm.DefHeight, mm.MinHeight, mm.MaxHeight);
    s->cached = mm;
    return mm;
}

void muiAreaInvalidate(Object *obj)
{
    // The parents' sizes are made from this one's, so the whole chain up must be asked again.
    for (Object *o = obj; o; o = parentArea(o))
        if (AreaState *s = areaState(o)) {
            s->cached.reset();
            s->layoutDirty = true;
        }
}

const std::vector<Object *> &muiMembers(Object *obj)
{
    // A shared empty list, so that a reference can be returned for an object that is no area.
    static const std::vector<Object *> none;
    AreaState *s = areaState(obj);
    return s ? s->members : none;
}

void muiAreaMarkGroup(Object *obj)
{
    if (AreaState *s = areaState(obj))
        s->isGroup = true;
}

bool muiAreaIsGroup(Object *obj)
{
    AreaState *s = areaState(obj);
    return s && s->isGroup;
}

bool muiIsSetup(Object *obj)
{
    AreaState *s = areaState(obj);
    return s && s->setup;
}

bool muiIsShown(Object *obj)
{
    AreaState *s = areaState(obj);
    return s && s->shown;
}

bool muiAreaVisible(Object *obj)
{
    AreaState *s = areaState(obj);
    // Looks at the object's own flags only; a parent may still be hidden.
    return s && s->showMe && !s->hiddenPage;
}

// Sets up the object before its members. One already set up is passed over but its members are
// still visited, so a newly added member is reached by calling this again.
bool muiSetupTree(Object *obj, MUI_RenderInfo *ri)
{
    AreaState *s = areaState(obj);
    if (!s)
        return true;
    if (!s->setup) {
        if (!DoMethod(obj, MUIM_Setup, ri))
            return false;
        s = areaState(obj);
        if (!s)
            return false;
        // Set after success alone, so an object whose MUIM_Setup failed gets no MUIM_Cleanup.
        s->setup = true;
    }
    // A copy: the methods called in the loop may add or remove members.
    const std::vector<Object *> members = s->members;
    for (Object *m : members) {
        if (!muiSetupTree(m, ri)) {
            // Undo what was set up, ourselves included.
            muiCleanupTree(obj);
            return false;
        }
    }
    return true;
}

void muiCleanupTree(Object *obj)
{
    AreaState *s = areaState(obj);
    if (!s)
        return;
    const std::vector<Object *> members = s->members;
    // Members first, the reverse of the setup, so that they can still rely on their parent's
    // resources.
    for (Object *m : members)
        muiCleanupTree(m);
    s = areaState(obj);
    if (s && s->setup) {
        // Cleared before the call, so that a nested cleanup does not send MUIM_Cleanup twice.
        s->setup = false;
        DoMethod(obj, MUIM_Cleanup);
    }
}

void muiShowTree(Object *obj)
{
    AreaState *s = areaState(obj);
    // A member switched off or on a hidden page is left out together with everything below it.
    if (!s || !s->setup || !muiAreaVisible(obj))
        return;
    const ObjectToken alive = objectToken(obj);
    s->shown = true;
    DoMethod(obj, MUIM_Show, 0);
    // MUIM_Show may lead to the object's disposal; its members are then not touched.
    if (!tokenAlive(alive))
        return;
    s = areaState(obj);
    const std::vector<Object *> members = s->members;
    for (Object *m : members)
        muiShowTree(m);
}

void muiHideTree(Object *obj)
{
    AreaState *s = areaState(obj);
    if (!s)
        return;
    const std::vector<Object *> members = s->members;
    // Does not ask muiAreaVisible: when MUIA_ShowMe is switched off, the flag is already down by
    // the time this runs.
    for (Object *m : members)
        muiHideTree(m);
    s = areaState(obj);
    if (s && s->shown) {
        s->shown = false;
        DoMethod(obj, MUIM_Hide);
    }
}

void muiSetFamilyTree(Object *obj, Object *parent, Object *window, Object *app)
{
    // Window and application are the same for the whole tree; the parent changes with each level.
    muiSetFamily(obj, parent, window, app);
    for (Object *m : muiMembers(obj))
        muiSetFamilyTree(m, obj, window, app);
}

void muiAreaDetach(Object *obj)
{
    AreaState *s = areaState(obj);
    if (!s)
        return;
    // Hidden, then cleaned up, while the object still belongs to its window and application; the
    // family is cleared last. The object and its widget live on and can be added elsewhere.
    muiHideTree(obj);
    muiCleanupTree(obj);
    s->widget->hide();
    // A widget without a parent is a window of its own, which is why it is hidden first.
    s->widget->setParent(nullptr);
    muiSetFamilyTree(obj, nullptr, nullptr, nullptr);
}

void muiSetContextMenuPopup(ContextMenuPopup popup)
{
    contextMenuPopup = popup;
}

std::uint64_t muiAreaLookups()
{
    return areaLookups.load(std::memory_order_relaxed);
}

std::size_t muiTakeDisposedCount()
{
    // Read and reset in one step, so that a disposal in between is not lost.
    return disposedAreas.exchange(0);
}

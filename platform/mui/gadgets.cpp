/*
 * Builds the gadget classes for cycle, radio, slider, register, pop-up string and ASL pop-up, plus
 * the small pictures for check marks and pop buttons. Each dispatcher keeps its values in a heap
 * state reached through the instance data, and that state, not the Qt widget, answers OM_GET. A
 * user's pick travels from the Qt signal through muiUserInput to SetAttrs, so it takes the same
 * OM_SET path as a set made by the program. OM_SET then corrects the value, updates the widget
 * with its signals blocked and lets the superclass hear of it. On disposal the Qt-backed classes
 * silence their signal source first, because the connected lambdas hold the object pointer.
 */
#include "mui/gadgets.h"

#include "asl/asl.h"
#include "dos/dos.h"
#include "mui/application.h"
#include "mui/area_p.h"
#include "mui/gadgets_p.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QTabBar>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

namespace
{

LONG longOf(IPTR v)
{
    return static_cast<LONG>(static_cast<SIPTR>(v));
}

// Negative numbers survive the round trip with longOf: -1 is sign-extended to the full width of
// IPTR here, and longOf brings it back as -1.
IPTR iptrOf(LONG v)
{
    return static_cast<IPTR>(static_cast<SIPTR>(v));
}

// Counts up to the null pointer that ends the array: {"A", "B", null} gives 2. A null array counts
// as empty, so an object made without entries works with a count of 0.
LONG entryCount(STRPTR *entries)
{
    LONG n = 0;
    while (entries && entries[n])
        ++n;
    return n;
}

// OM_SET through the superclass after `fix` had its say on every tag: a value is clamped there,
// and a value that changes nothing becomes TAG_IGNORE, so nobody hears of a change that was none.
// The caller's list is left as it was.
template <class F> IPTR superSet(IClass *cl, Object *obj, opSet *msg, F fix)
{
    std::vector<TagItem> list = CloneTagItems(msg->ops_AttrList);
    TagItem *walk = list.data();
    while (TagItem *t = NextTagItem(&walk))
        fix(*t);
    // The message points into the clone, so the vector has to live until the superclass call has
    // returned.
    opSet m{OM_SET, list.data(), msg->ops_GInfo};
    return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(&m));
}

// A new object of the superclass with more tags before the caller's (which may override them).
IPTR superNewWith(IClass *cl, Object *obj, opSet *msg, std::vector<TagItem> first)
{
    // TAG_MORE continues in the caller's list and so ends this array; no TAG_DONE is needed here.
    // The vector is passed by value, so the extra tag never shows up in the list the calling
    // method holds.
    first.push_back({TAG_MORE, toIPTR(msg->ops_AttrList)});
    opSet m{OM_NEW, first.data(), msg->ops_GInfo};
    return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(&m));
}

// ================= Cycle =================

struct CycleState {
    // The array is the caller's: only its address is kept, for OM_GET to hand back. The combo box
    // takes its labels from it once, in cycleNew.
    STRPTR *entries = nullptr;
    LONG count = 0;
    LONG active = 0;
    QComboBox *combo = nullptr;
};
// The class reserves just sizeof(CycleData) bytes per object, so the state with its C++
// initialisers lives on the heap: cycleNew makes it and OM_DISPOSE deletes it. The other classes
// here follow the same pattern.
struct CycleData {
    CycleState *s;
};
IClass *cycleClass = nullptr;

IPTR cycleNew(IClass *cl, Object *obj, opSet *msg)
{
    obj = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg)));
    if (!obj)
        return 0;
    auto *s = new CycleState;
    INST<CycleData>(cl, obj)->s = s;
    s->entries = reinterpret_cast<STRPTR *>(GetTagData(MUIA_Cycle_Entries, 0, msg->ops_AttrList));
    s->count = entryCount(s->entries);
    // The inner max keeps the upper bound from falling below the lower one when there are no
    // entries. With 3 entries a request for 7 gives 2; with none the result is 0.
    s->active = std::clamp<LONG>(longOf(GetTagData(MUIA_Cycle_Active, 0, msg->ops_AttrList)), 0,
                                 std::max<LONG>(0, s->count - 1));
    s->combo = new QComboBox;
    s->combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    s->combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    s->combo->setFocusPolicy(Qt::StrongFocus);
    for (LONG i = 0; i < s->count; ++i)
        s->combo->addItem(muiLabelText(s->entries[i]));
    // An empty cycle keeps active at 0 but shows index -1, Qt's "nothing selected". Filling and
    // selecting come before the connect below, so the signals they raise are not taken for a
    // user's pick.
    s->combo->setCurrentIndex(s->count ? s->active : -1);
    // A pick, a key or the wheel: the choice goes through the object, the way a set does.
    QObject::connect(s->combo, &QComboBox::currentIndexChanged, s->combo, [obj](int index) {
        // Qt reports -1 when no item is current, and that is no entry number to set.
        if (index < 0)
            return;
        muiUserInput(obj, [obj, index] { SetAttrs(obj, MUIA_Cycle_Active, index); });
    });
    muiAreaSetContent(obj, s->combo);
    return toIPTR(obj);
}

IPTR cycleDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW:
        return cycleNew(cl, obj, reinterpret_cast<opSet *>(msg));
    case OM_DISPOSE:
        // The widget goes later: nothing it says from now on may reach the object.
        INST<CycleData>(cl, obj)->s->combo->blockSignals(true);
        delete INST<CycleData>(cl, obj)->s;
        return DoSuperMethodA(cl, obj, msg);
    case OM_SET: {
        CycleState *s = INST<CycleData>(cl, obj)->s;
        // Tags other than Active pass through untouched. With 3 entries and active 0, a set of 9
        // becomes 2, is stored, shown and passed on as 2; a second set of 9 also becomes 2 and is
        // now ignored.
        return superSet(cl, obj, reinterpret_cast<opSet *>(msg), [s](TagItem &t) {
            if (t.ti_Tag != MUIA_Cycle_Active)
                return;
            const LONG v = std::clamp<LONG>(longOf(t.ti_Data), 0, std::max<LONG>(0, s->count - 1));
            if (v == s->active) {
                t.ti_Tag = TAG_IGNORE;
                // The widget may show a pick that is being put through right now.
                const QSignalBlocker block(s->combo);
                s->combo->setCurrentIndex(s->count ? v : -1);
                return;
            }
            // Getting here means at least two entries exist: with none or one, v is 0 and equals
            // active. So v is a valid combo index without another check.
            s->active = v;
            t.ti_Data = iptrOf(v);
            // Without the blocker the index change would come back through the lambda in cycleNew
            // and start another set.
            const QSignalBlocker block(s->combo);
            s->combo->setCurrentIndex(v);
        });
    }
    case OM_GET: {
        auto *m = reinterpret_cast<opGet *>(msg);
        CycleState *s = INST<CycleData>(cl, obj)->s;
        switch (m->opg_AttrID) {
        case MUIA_Cycle_Active:
            *m->opg_Storage = iptrOf(s->active);
            return TRUE;
        case MUIA_Cycle_Entries:
            *m->opg_Storage = toIPTR(s->entries);
            return TRUE;
        default:
            return DoSuperMethodA(cl, obj, msg);
        }
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

// ================= Radio =================

struct RadioState {
    STRPTR *entries = nullptr;
    LONG count = 0;
    LONG active = 0;
    QButtonGroup *buttons = nullptr;
};
struct RadioData {
    RadioState *s;
};
IClass *radioClass = nullptr;

// The group is one stop of the Tab chain, on the chosen button; the arrows move the choice.
void radioTabStop(RadioState *s, int active)
{
    // ClickFocus still lets the mouse focus the other buttons, but Tab passes over them.
    for (QAbstractButton *b : s->buttons->buttons())
        b->setFocusPolicy(s->buttons->id(b) == active ? Qt::StrongFocus : Qt::ClickFocus);
}

void radioShow(RadioState *s)
{
    // There is no button for the id when the group is empty; then nothing is checked and the loop
    // in radioTabStop has nothing to do.
    if (QAbstractButton *b = s->buttons->button(s->active)) {
        // The blocker is on the group, so idToggled stays silent and the set is not repeated. The
        // group still unchecks the previous button, since exclusiveness does not depend on its
        // signals. The lambda's call of radioTabStop is lost too, which is why it is made directly
        // below.
        const QSignalBlocker block(s->buttons);
        b->setChecked(true);
    }
    radioTabStop(s, s->active);
}

// The order matters: the member objects are made first because the group receives them as creation
// tags, while the QButtonGroup comes last because its parent is the widget of the finished group.
// The radios vector carries the buttons from the first step to the last.
IPTR radioNew(IClass *cl, Object *obj, opSet *msg)
{
    auto *entries = reinterpret_cast<STRPTR *>(GetTagData(MUIA_Radio_Entries, 0, msg->ops_AttrList));
    const LONG count = entryCount(entries);
    // One member per entry, each a leaf holding its button.
    std::vector<TagItem> children;
    std::vector<QRadioButton *> radios;
    for (LONG i = 0; i < count; ++i) {
        Object *m = NewObject(AreaClass(), nullptr, TAG_DONE, 0);
        if (!m) {
            // The members made so far belong to no group yet, so they are disposed of one by one
            // here.
            for (const TagItem &c : children)
                DisposeObject(reinterpret_cast<Object *>(c.ti_Data));
            return 0;
        }
        auto *radio = new QRadioButton(muiLabelText(entries[i]));
        radio->setFocusPolicy(Qt::StrongFocus);
        muiAreaSetContent(m, radio);
        radios.push_back(radio);
        children.push_back({MUIA_Group_Child, toIPTR(m)});
    }
    obj = reinterpret_cast<Object *>(superNewWith(cl, obj, msg, children));
    if (!obj)
        return 0;
    auto *s = new RadioState;
    INST<RadioData>(cl, obj)->s = s;
    s->entries = entries;
    s->count = count;
    s->active = std::clamp<LONG>(longOf(GetTagData(MUIA_Radio_Active, 0, msg->ops_AttrList)), 0,
                                 std::max<LONG>(0, count - 1));
    // A QButtonGroup is not a visible widget, only the logic that keeps one button checked. The
    // group's widget is its parent and deletes it, so OM_DISPOSE does not.
    s->buttons = new QButtonGroup(muiWidget(obj));
    s->buttons->setExclusive(true);
    for (LONG i = 0; i < count; ++i)
        s->buttons->addButton(radios[static_cast<std::size_t>(i)], static_cast<int>(i));
    radioShow(s);
    QObject::connect(s->buttons, &QButtonGroup::idToggled, s->buttons, [obj, s](int id, bool on) {
        // A change from entry 1 to entry 2 gives two signals, one for button 1 going off and one
        // for button 2 going on. Acting on the second kind alone makes it one set.
        if (!on)
            return;
        radioTabStop(s, id);
        muiUserInput(obj, [obj, id] { SetAttrs(obj, MUIA_Radio_Active, id); });
    });
    return toIPTR(obj);
}

IPTR radioDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW:
        return radioNew(cl, obj, reinterpret_cast<opSet *>(msg));
    case OM_DISPOSE:
        // The connected lambda uses the state as well as the object, so the group has to be silent
        // before the state is deleted on the next line.
        INST<RadioData>(cl, obj)->s->buttons->blockSignals(true);
        delete INST<RadioData>(cl, obj)->s;
        return DoSuperMethodA(cl, obj, msg);
    case OM_SET: {
        RadioState *s = INST<RadioData>(cl, obj)->s;
        return superSet(cl, obj, reinterpret_cast<opSet *>(msg), [s](TagItem &t) {
            if (t.ti_Tag != MUIA_Radio_Active)
                return;
            const LONG v = std::clamp<LONG>(longOf(t.ti_Data), 0, std::max<LONG>(0, s->count - 1));
            // There is no early return here, unlike in the cycle: the superclass sees an ignored
            // tag, but radioShow still runs and puts the buttons back in line with active.
            if (v == s->active)
                t.ti_Tag = TAG_IGNORE;
            s->active = v;
            t.ti_Data = iptrOf(v);
            radioShow(s);
        });
    }
    case OM_GET: {
        auto *m = reinterpret_cast<opGet *>(msg);
        RadioState *s = INST<RadioData>(cl, obj)->s;
        switch (m->opg_AttrID) {
        case MUIA_Radio_Active:
            *m->opg_Storage = iptrOf(s->active);
            return TRUE;
        case MUIA_Radio_Entries:
            *m->opg_Storage = toIPTR(s->entries);
            return TRUE;
        default:
            return DoSuperMethodA(cl, obj, msg);
        }
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

// ================= Slider =================

// The slider with its value beside it, the label as wide as the widest number it can show.
class SliderBox : public QWidget
{
  public:
    explicit SliderBox(bool horiz)
        : slider(new QSlider(horiz ? Qt::Horizontal : Qt::Vertical)), label(new QLabel)
    {
        auto *lay = new QBoxLayout(horiz ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, this);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->setSpacing(4);
        // The layout already has this box as its parent, so addWidget makes both widgets children
        // of the box and Qt deletes them with it. The stretch of 1 gives the slider the spare room
        // and leaves the label at its own size.
        lay->addWidget(slider, 1);
        lay->addWidget(label);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        slider->setFocusPolicy(Qt::StrongFocus);
        setFocusPolicy(Qt::StrongFocus);
        // Focus given to the box goes on to the slider, so the keys work whichever of the two is
        // asked to take it.
        setFocusProxy(slider);
        setSizePolicy(horiz ? QSizePolicy::Expanding : QSizePolicy::Fixed,
                      horiz ? QSizePolicy::Fixed : QSizePolicy::Expanding);
    }
    void setRange(LONG min, LONG max)
    {
        slider->setRange(static_cast<int>(min), static_cast<int>(max));
        // A page is a tenth of the range but at least 1: 0 to 100 steps by 10, and 0 to 5 would
        // give 0 and so steps by 1. The subtraction is done in long long because the distance
        // between two LONGs may not fit in a LONG.
        slider->setPageStep(std::max(1, static_cast<int>((static_cast<long long>(max) - min) / 10)));
        label->setMinimumWidth(std::max(numberWidth(min), numberWidth(max)));
    }
    void setValue(LONG v)
    {
        // Keeps a value set by the program from returning as user input. The label is written
        // separately and does not depend on the signal; during a drag the slider already stands at
        // v and the label catches up here.
        const QSignalBlocker block(slider);
        slider->setValue(static_cast<int>(v));
        label->setText(QString::number(v));
    }
    // Every digit as wide as the widest one: no value between the ends is wider.
    int numberWidth(LONG v) const
    {
        const QFontMetrics fm = label->fontMetrics();
        int digit = 0;
        for (char c = '0'; c <= '9'; ++c)
            digit = std::max(digit, fm.horizontalAdvance(QChar(c)));
        // For -12 the sum is one minus sign plus two digits of the widest width. The minus is
        // counted apart because its width may differ from that of a digit.
        const QString text = QString::number(v);
        return static_cast<int>(text.count(QChar('-'))) * fm.horizontalAdvance(QChar('-')) +
               static_cast<int>(text.size() - text.count(QChar('-'))) * digit;
    }

    QSlider *slider;
    QLabel *label;
};

// Once sliderNew is done, min <= value <= max holds. The clamps rely on min <= max, since
// std::clamp is undefined with its bounds reversed.
struct SliderState {
    LONG min = 0, max = 100, value = 0;
    bool horiz = true;
    SliderBox *box = nullptr;
};
struct SliderData {
    SliderState *s;
};
IClass *sliderClass = nullptr;

IPTR sliderNew(IClass *cl, Object *obj, opSet *msg)
{
    obj = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg)));
    if (!obj)
        return 0;
    auto *s = new SliderState;
    INST<SliderData>(cl, obj)->s = s;
    TagItem *list = msg->ops_AttrList;
    s->min = longOf(GetTagData(MUIA_Numeric_Min, 0, list));
    // A maximum below the minimum is raised to it: min 10 with max 5 gives the single-value range
    // 10 to 10. A value that was not given starts at the minimum.
    s->max = std::max(s->min, longOf(GetTagData(MUIA_Numeric_Max, 100, list)));
    s->value = std::clamp(longOf(GetTagData(MUIA_Numeric_Value, iptrOf(s->min), list)), s->min, s->max);
    // The direction is settled at creation, when the box and its layout are built; sliderSet does
    // not look at this tag.
    s->horiz = GetTagData(MUIA_Slider_Horiz, TRUE, list) != 0;
    s->box = new SliderBox(s->horiz);
    // The range has to be set before the value: a new QSlider runs from 0 to 99 and would cut a
    // value of 150 down to 99. The connect follows both, so the first value is not reported as
    // input.
    s->box->setRange(s->min, s->max);
    s->box->setValue(s->value);
    QObject::connect(s->box->slider, &QSlider::valueChanged, s->box,
                     [obj](int v) { muiUserInput(obj, [obj, v] { SetAttrs(obj, MUIA_Numeric_Value, v); }); });
    muiAreaSetContent(obj, s->box);
    return toIPTR(obj);
}

// Works in two passes. The first only reads the caller's tags to find the new ends; the second
// goes through superSet and rewrites the value tag. The tags for the ends go on to the superclass
// as the caller gave them.
IPTR sliderSet(IClass *cl, Object *obj, opSet *msg)
{
    SliderState *s = INST<SliderData>(cl, obj)->s;
    // The ends first: a value given with them is kept within the new ones.
    LONG min = s->min, max = s->max;
    TagItem *walk = msg->ops_AttrList;
    while (TagItem *t = NextTagItem(&walk)) {
        if (t->ti_Tag == MUIA_Numeric_Min)
            min = longOf(t->ti_Data);
        else if (t->ti_Tag == MUIA_Numeric_Max)
            max = longOf(t->ti_Data);
    }
    // The ends are compared after the whole list has been read, so the order of Min and Max in it
    // does not matter. If one of them is given twice, the last one counts.
    max = std::max(min, max);
    const bool rangeChanged = min != s->min || max != s->max;
    if (rangeChanged) {
        // The state takes the new ends before superSet runs, because the lambda below clamps
        // against them. With 0 to 100 in force, Min 20 and Value 10 in one list give the value 20,
        // wherever they stand in the list.
        s->min = min;
        s->max = max;
        s->box->setRange(min, max);
        // New ends can change the minimum width of the number label, and with it the size the
        // object needs.
        muiAreaInvalidate(obj);
    }
    bool valueGiven = false;
    const IPTR r = superSet(cl, obj, msg, [s, &valueGiven](TagItem &t) {
        if (t.ti_Tag != MUIA_Numeric_Value)
            return;
        // Noted even when the value turns out unchanged: the lambda has then already dealt with
        // the value against the new ends, and the extra set below is not needed.
        valueGiven = true;
        const LONG v = std::clamp(longOf(t.ti_Data), s->min, s->max);
        if (v == s->value)
            t.ti_Tag = TAG_IGNORE;
        s->value = v;
        t.ti_Data = iptrOf(v);
        // Also runs for an ignored tag, so the slider and its label return to the stored value if
        // they had moved away from it.
        s->box->setValue(v);
    });
    // New ends that leave the value outside: it moves in, and that is a change like any other.
    if (rangeChanged && !valueGiven && std::clamp(s->value, s->min, s->max) != s->value)
        SetAttrs(obj, MUIA_Numeric_Value, std::clamp(s->value, s->min, s->max));
    return r;
}

IPTR sliderDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW:
        return sliderNew(cl, obj, reinterpret_cast<opSet *>(msg));
    case OM_DISPOSE:
        INST<SliderData>(cl, obj)->s->box->slider->blockSignals(true);
        delete INST<SliderData>(cl, obj)->s;
        return DoSuperMethodA(cl, obj, msg);
    case OM_SET:
        return sliderSet(cl, obj, reinterpret_cast<opSet *>(msg));
    case OM_GET: {
        auto *m = reinterpret_cast<opGet *>(msg);
        SliderState *s = INST<SliderData>(cl, obj)->s;
        switch (m->opg_AttrID) {
        case MUIA_Numeric_Min:
            *m->opg_Storage = iptrOf(s->min);
            return TRUE;
        case MUIA_Numeric_Max:
            *m->opg_Storage = iptrOf(s->max);
            return TRUE;
        case MUIA_Numeric_Value:
            *m->opg_Storage = iptrOf(s->value);
            return TRUE;
        case MUIA_Slider_Horiz:
            *m->opg_Storage = s->horiz;
            return TRUE;
        default:
            return DoSuperMethodA(cl, obj, msg);
        }
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

// ================= Register =================

struct RegisterState {
    STRPTR *titles = nullptr;
    QTabBar *tabs = nullptr;
};
struct RegisterData {
    RegisterState *s;
};
IClass *registerClass = nullptr;
// The group's own ways, which the register's wrap.
MUI_MinMax (*groupSizes)(Object *) = nullptr;
// These two pointers are shared by the register objects and filled by registerNew, so they are
// null until the first register is made; the wrappers test for that.
void (*groupArrange)(Object *) = nullptr;

constexpr int tabGap = 4; // between the tabs and the page

// The layout hooks receive an object and no class, so the instance data is looked up through
// registerClass, which also suits objects of a subclass. The result is null for a null object, an
// object of another class, or one whose state is already deleted.
RegisterState *regState(Object *obj)
{
    if (!obj || !registerClass || !IsInstanceOf(obj, registerClass))
        return nullptr;
    return INST<RegisterData>(registerClass, obj)->s;
}

int tabHeight(RegisterState *s)
{
    return s && s->tabs ? s->tabs->sizeHint().height() : 0;
}

MUI_MinMax registerSizes(Object *obj)
{
    MUI_MinMax mm = groupSizes ? groupSizes(obj) : MUI_MinMax{};
    RegisterState *s = regState(obj);
    if (!s || !s->tabs)
        return mm;
    // Every tab readable: the tabs are never narrower than their titles.
    const int h = tabHeight(s) + tabGap;
    // Calculates in int and stops at MUI_MAXMAX, so the sum cannot overflow a WORD. With tabs 26
    // high, h is 30 and a minimum height of 100 becomes 130.
    const auto grow = [h](WORD v) { return static_cast<WORD>(std::min<int>(MUI_MAXMAX, v + h)); };
    mm.MinWidth = std::max<WORD>(mm.MinWidth, static_cast<WORD>(s->tabs->sizeHint().width()));
    // The minimum width may just have been raised to that of the tabs. Default and maximum follow
    // it, so that neither ends up below the minimum.
    mm.DefWidth = std::max(mm.DefWidth, mm.MinWidth);
    mm.MaxWidth = std::max(mm.MaxWidth, mm.MinWidth);
    mm.MinHeight = grow(mm.MinHeight);
    mm.DefHeight = grow(mm.DefHeight);
    // A maximum at MUI_MAXMAX means unlimited and stays as it is.
    if (mm.MaxHeight < MUI_MAXMAX)
        mm.MaxHeight = grow(mm.MaxHeight);
    return mm;
}

QRect registerBox(Object *obj)
{
    AreaState *a = areaState(obj);
    QRect r = a->widget->contentsRect();
    // setTop moves the upper edge only, so the box gets shorter and its bottom stays where it was.
    // With the contents starting at 10 and tabs 26 high, the page starts at 40.
    r.setTop(r.top() + tabHeight(regState(obj)) + tabGap);
    return r;
}

void registerArrange(Object *obj)
{
    AreaState *a = areaState(obj);
    RegisterState *s = regState(obj);
    if (a && s && s->tabs) {
        // No Qt layout manages the tab bar, so it is placed by hand at each arrangement, before
        // the group places its pages.
        const QRect r = a->widget->contentsRect();
        s->tabs->setGeometry(r.x(), r.y(), r.width(), tabHeight(s));
    }
    if (groupArrange)
        groupArrange(obj);
}

// The group owns the page number; the register keeps no copy. The initial 0 means the first page
// if the attribute yields nothing.
LONG activePage(Object *obj)
{
    IPTR v = 0;
    GetAttr(MUIA_Group_ActivePage, obj, &v);
    return longOf(v);
}

// Reads the page back from the group instead of taking it from the tag, so the tabs show what the
// group made of the request. The blocker keeps this from looking like a click on a tab.
void registerShowPage(Object *obj, RegisterState *s)
{
    const QSignalBlocker block(s->tabs);
    s->tabs->setCurrentIndex(static_cast<int>(activePage(obj)));
}

IPTR registerNew(IClass *cl, Object *obj, opSet *msg)
{
    // Always paged, whatever the caller said.
    std::vector<TagItem> list = CloneTagItems(msg->ops_AttrList);
    // Takes off the TAG_DONE that ends the clone, so that PageMode can be added behind the
    // caller's tags. This is the reverse of superNewWith, which puts its tags in front to let the
    // caller override them.
    list.pop_back();
    list.push_back({MUIA_Group_PageMode, TRUE});
    list.push_back({TAG_DONE, 0});
    opSet m{OM_NEW, list.data(), msg->ops_GInfo};
    obj = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(&m)));
    if (!obj)
        return 0;
    auto *s = new RegisterState;
    INST<RegisterData>(cl, obj)->s = s;
    AreaState *a = areaState(obj);
    // The area state exists only after the superclass has made the object. The group's hooks must
    // be saved before they are replaced, since registerSizes and registerArrange call them for the
    // pages. As the saved pointers are shared, this depends on the group class giving its objects
    // the same hooks.
    groupSizes = a->baseSizes;
    groupArrange = a->arrange;
    a->baseSizes = registerSizes;
    a->arrange = registerArrange;
    a->layoutBox = registerBox;
    s->titles = reinterpret_cast<STRPTR *>(GetTagData(MUIA_Register_Titles, 0, msg->ops_AttrList));
    // The area's widget is the parent, so the tab bar goes with it and OM_DISPOSE only has to
    // silence it.
    s->tabs = new QTabBar(a->widget);
    s->tabs->setDrawBase(true);
    s->tabs->setExpanding(false);
    s->tabs->setFocusPolicy(Qt::StrongFocus);
    for (LONG i = 0, n = entryCount(s->titles); i < n; ++i)
        s->tabs->addTab(muiLabelText(s->titles[i]));
    // The superclass has already dealt with a MUIA_Disabled given at creation, so the result is
    // taken over here; later changes arrive through OM_SET.
    s->tabs->setEnabled(!a->disabled);
    s->tabs->show();
    // Qt makes the first tab current as soon as it is added; this moves to the page the group
    // chose. The connect comes afterwards, so neither step counts as a user's choice.
    registerShowPage(obj, s);
    QObject::connect(s->tabs, &QTabBar::currentChanged, s->tabs, [obj](int index) {
        if (index >= 0)
            muiUserInput(obj, [obj, index] { SetAttrs(obj, MUIA_Group_ActivePage, index); });
    });
    return toIPTR(obj);
}

IPTR registerDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW:
        return registerNew(cl, obj, reinterpret_cast<opSet *>(msg));
    case OM_DISPOSE:
        INST<RegisterData>(cl, obj)->s->tabs->blockSignals(true);
        delete INST<RegisterData>(cl, obj)->s;
        // The layout hooks stay in place while the superclass takes the object apart. With the
        // pointer cleared, regState returns null and they leave the tab bar out instead of reading
        // the deleted state.
        INST<RegisterData>(cl, obj)->s = nullptr;
        return DoSuperMethodA(cl, obj, msg);
    case OM_SET: {
        // The superclass goes first: registerShowPage asks the group for its page and would
        // otherwise get the old one.
        const IPTR r = DoSuperMethodA(cl, obj, msg);
        RegisterState *s = INST<RegisterData>(cl, obj)->s;
        TagItem *walk = reinterpret_cast<opSet *>(msg)->ops_AttrList;
        while (TagItem *t = NextTagItem(&walk)) {
            if (t->ti_Tag == MUIA_Group_ActivePage)
                registerShowPage(obj, s);
            else if (t->ti_Tag == MUIA_Disabled)
                s->tabs->setEnabled(!t->ti_Data);
        }
        return r;
    }
    case OM_GET: {
        auto *m = reinterpret_cast<opGet *>(msg);
        if (m->opg_AttrID == MUIA_Register_Titles) {
            *m->opg_Storage = toIPTR(INST<RegisterData>(cl, obj)->s->titles);
            return TRUE;
        }
        return DoSuperMethodA(cl, obj, msg);
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

// ================= Image pictures =================

class GadgetImage : public QWidget
{
  public:
    GadgetImage(Object *obj, LONG spec, bool fontMatch) : obj_(obj), spec_(spec), fontMatch_(fontMatch)
    {
        // Mouse events fall through to the widget below, so the picture never takes a click meant
        // for its gadget.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        const int side = fontMatch_ ? fontMetrics().height()
                                    : style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this);
        if (spec_ == MUII_CheckMark)
            return {side, side};
        // The pop pictures are a little narrower than high: a side of 20 gives 18 by 20. The check
        // mark is square.
        return {side * 4 / 5 + 2, side};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The Active group is used even when the window is not the active one; only a disabled
        // widget changes the ink.
        const QColor ink =
            palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
        // The largest square that fits, less one pixel for the pen, centred. A widget of 18 by 20
        // gives a side of 17, starting at 0.5 and 1.5.
        const int side = std::min(width(), height()) - 1;
        const QRectF box((width() - side) / 2.0, (height() - side) / 2.0, side, side);
        switch (spec_) {
        case MUII_CheckMark:
            paintCheck(p, box, ink);
            break;
        case MUII_PopFile:
            paintFile(p, box, ink);
            break;
        case MUII_PopDrawer:
            paintDrawer(p, box, ink);
            break;
        case MUII_PopFont:
            paintFont(p, box, ink);
            break;
        case MUII_PopUp:
            paintPopUp(p, box, ink);
            break;
        default:
            break;
        }
    }

  private:
    // The selection is read from the area state at each paint and not stored here, so after a
    // change the widget only needs repainting.
    void paintCheck(QPainter &p, const QRectF &box, const QColor &ink)
    {
        AreaState *a = areaState(obj_);
        if (a && a->frame == MUIV_Frame_None) {
            // No frame around it: the box is ours to draw.
            p.setPen(QPen(palette().color(QPalette::Mid), 1));
            p.setBrush(palette().color(QPalette::Base));
            p.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
        }
        if (!a || !a->selected)
            return;
        const qreal s = box.width();
        QPainterPath tick;
        // The points are fractions of the side, so the tick grows with the font. In a box of 20 it
        // runs from (4, 10.4) down to (8.4, 15) and up to (16.4, 5).
        tick.moveTo(box.left() + s * 0.2, box.top() + s * 0.52);
        tick.lineTo(box.left() + s * 0.42, box.top() + s * 0.75);
        tick.lineTo(box.left() + s * 0.82, box.top() + s * 0.25);
        // The stroke is a seventh of the side but at least 1.5: about 2.9 for a side of 20, and
        // 1.5 for a side of 10.
        p.setPen(QPen(ink, std::max<qreal>(1.5, s / 7), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
    }
    // A sheet with a folded corner.
    void paintFile(QPainter &p, const QRectF &box, const QColor &ink)
    {
        const qreal s = box.width();
        // For a side of 20 the sheet spans 4 to 16 across and 1.6 to 18.4 down, with a fold of 4.4
        // cut from its upper right corner.
        const qreal l = box.left() + s * 0.2, r = box.left() + s * 0.8, t = box.top() + s * 0.08,
                    b = box.bottom() - s * 0.08, fold = s * 0.22;
        QPainterPath sheet;
        sheet.moveTo(l, t);
        sheet.lineTo(r - fold, t);
        sheet.lineTo(r, t + fold);
        sheet.lineTo(r, b);
        sheet.lineTo(l, b);
        sheet.closeSubpath();
        p.setPen(QPen(ink, 1));
        p.setBrush(palette().color(QPalette::Base));
        p.drawPath(sheet);
        p.drawPolyline(QPolygonF({QPointF(r - fold, t), QPointF(r - fold, t + fold), QPointF(r, t + fold)}));
    }
    // A drawer: a folder with its tab.
    void paintDrawer(QPainter &p, const QRectF &box, const QColor &ink)
    {
        const qreal s = box.width();
        const qreal l = box.left() + s * 0.08, r = box.right() - s * 0.08, t = box.top() + s * 0.22,
                    b = box.bottom() - s * 0.15;
        QPainterPath folder;
        folder.moveTo(l, b);
        folder.lineTo(l, t);
        // The tab takes up the left third of the top edge, then slopes down by 0.12 of the side to
        // the lower edge of the folder's back.
        folder.lineTo(l + s * 0.32, t);
        folder.lineTo(l + s * 0.42, t + s * 0.12);
        folder.lineTo(r, t + s * 0.12);
        folder.lineTo(r, b);
        folder.closeSubpath();
        p.setPen(QPen(ink, 1));
        p.setBrush(palette().color(QPalette::Button).darker(110));
        p.drawPath(folder);
        p.drawLine(QPointF(l, t + s * 0.26), QPointF(r, t + s * 0.26));
    }

    // A serif capital over a small one: the pop button of a font.
    void paintFont(QPainter &p, const QRectF &box, const QColor &ink)
    {
        QFont f(QStringLiteral("serif"));
        // The lower limit keeps the pixel size positive in a very small box, as setPixelSize
        // requires.
        f.setPixelSize(std::max(6, static_cast<int>(box.height() * 0.9)));
        f.setBold(true);
        p.setFont(f);
        p.setPen(ink);
        p.drawText(box, Qt::AlignCenter, QStringLiteral("A"));
    }

    void paintPopUp(QPainter &p, const QRectF &box, const QColor &ink)
    {
        const qreal s = box.width();
        QPainterPath arrow;
        // A triangle pointing down: with a side of 20 its base runs from 4 to 16 at height 7 and
        // its tip is at (10, 14).
        arrow.moveTo(box.left() + s * 0.2, box.top() + s * 0.35);
        arrow.lineTo(box.right() - s * 0.2, box.top() + s * 0.35);
        arrow.lineTo(box.center().x(), box.top() + s * 0.7);
        arrow.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawPath(arrow);
    }

    Object *obj_;
    LONG spec_;
    bool fontMatch_;
};

// ================= Popstring and Popasl =================

struct PopstringState {
    // Both objects are handed to the group as children at creation. These pointers only find them
    // again, so deleting the state does not dispose of them.
    Object *string = nullptr;
    Object *button = nullptr;
};
struct PopstringData {
    PopstringState *s;
};
IClass *popstringClass = nullptr;

IPTR popstringNew(IClass *cl, Object *obj, opSet *msg)
{
    auto *string = reinterpret_cast<Object *>(GetTagData(MUIA_Popstring_String, 0, msg->ops_AttrList));
    auto *button = reinterpret_cast<Object *>(GetTagData(MUIA_Popstring_Button, 0, msg->ops_AttrList));
    if (!string || !button) {
        // Both are ours from the start: without either there is nothing to own the other.
        if (string)
            DisposeObject(string);
        if (button)
            DisposeObject(button);
        return 0;
    }
    obj = reinterpret_cast<Object *>(superNewWith(cl, obj, msg,
                                                  {{MUIA_Group_Horiz, TRUE},
                                                   {MUIA_Group_HorizSpacing, 1},
                                                   {MUIA_Group_Child, toIPTR(string)},
                                                   {MUIA_Group_Child, toIPTR(button)}}));
    if (!obj)
        return 0;
    auto *s = new PopstringState;
    INST<PopstringData>(cl, obj)->s = s;
    s->string = string;
    s->button = button;
    // When the button is released, its Pressed attribute turns FALSE and sends MUIM_Popstring_Open
    // to this object; the 1 is the number of values that follow for that message. As it goes
    // through the object's own class, a Popasl receives it in its own dispatcher and opens its
    // requester.
    DoMethod(button, MUIM_Notify, MUIA_Pressed, FALSE, obj, 1, MUIM_Popstring_Open);
    return toIPTR(obj);
}

IPTR popstringDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW:
        return popstringNew(cl, obj, reinterpret_cast<opSet *>(msg));
    case OM_DISPOSE:
        delete INST<PopstringData>(cl, obj)->s;
        return DoSuperMethodA(cl, obj, msg);
    case OM_GET: {
        auto *m = reinterpret_cast<opGet *>(msg);
        PopstringState *s = INST<PopstringData>(cl, obj)->s;
        switch (m->opg_AttrID) {
        case MUIA_Popstring_String:
            *m->opg_Storage = toIPTR(s->string);
            return TRUE;
        case MUIA_Popstring_Button:
            *m->opg_Storage = toIPTR(s->button);
            return TRUE;
        default:
            return DoSuperMethodA(cl, obj, msg);
        }
    }
    // A plain pop-up string has no chooser of its own.
    case MUIM_Popstring_Open:
    case MUIM_Popstring_Close:
        return FALSE;
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

struct PopaslState {
    ULONG type = ASL_FileRequest;
    std::vector<TagItem> aslTags; // the ASLFR_ tags given at creation, strings copied
    // Holds the text that entries of aslTags point to. A deque leaves its elements in place when
    // it grows at the end; in a vector, short strings would move and the stored c_str pointers
    // would dangle.
    std::deque<std::string> texts;
    bool drawersOnly = false;
    bool active = false;
    // Up only while popaslActive makes its set. OM_SET uses it to tell the requester's own change
    // of Active from one made by anybody else.
    bool settingActive = false;
};
struct PopaslData {
    PopaslState *s;
};
IClass *popaslClass = nullptr;

bool isAslTag(Tag t)
{
    return (t >= ASLFR_TitleText && t <= ASLFR_PrivateIDCMP) ||
           (t >= ASLFO_TitleText && t <= ASLFO_InitialSize);
}

// The tags whose data is a C string and therefore gets copied. A text tag left out here would be
// stored as the caller's pointer and would have to stay valid for as long as the object lives.
bool isAslText(Tag t)
{
    return t == ASLFR_TitleText || t == ASLFR_InitialDrawer || t == ASLFR_InitialFile ||
           t == ASLFR_InitialPattern || t == ASLFO_TitleText || t == ASLFO_InitialName;
}

// A font choice as the string shows it: family, slash, size; acknowledged as Return would.
void takeFontChoice(Object *string, const FontRequester *fo)
{
    std::string name = fo->fo_Name ? fo->fo_Name : "";
    // A name of "serif.font" in size 12 becomes "serif/12". The length test leaves a name that is
    // nothing but ".font" alone, so the family is never cut down to nothing.
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".font") == 0)
        name.resize(name.size() - 5);
    const std::string text = name + "/" + std::to_string(fo->fo_YSize);
    SetAttrs(string, MUIA_String_Contents, text.c_str());
    // The text is read back so that Acknowledge carries the string object's own contents and not
    // the local buffer, which ends with this function.
    IPTR contents = 0;
    GetAttr(MUIA_String_Contents, string, &contents);
    SetAttrs(string, MUIA_String_Acknowledge, contents);
}

void popaslActive(Object *obj, PopaslState *s, bool on)
{
    s->settingActive = true;
    SetAttrs(obj, MUIA_Popasl_Active, on ? TRUE : FALSE);
    s->settingActive = false;
}

// The string's text as the drawer and the file the requester starts from.
void startingPoint(const std::string &text, bool drawersOnly, std::string &drawer, std::string &file)
{
    // When only drawers are chosen the whole text is the drawer: "a/b" is not split. An empty text
    // leaves both parts empty.
    if (drawersOnly || text.empty()) {
        drawer = text;
        return;
    }
    const std::size_t cut = text.find_last_of("/:");
    // A name without a separator is a file alone. The drawer stays empty, popaslOpen adds no tag
    // for it, and one given at creation still stands by itself.
    if (cut == std::string::npos) {
        file = text;
        return;
    }
    // "Work:x" keeps its colon; "a/b" drops the slash (but "/x" keeps the root).
    drawer = text.substr(0, text[cut] == ':' || cut == 0 ? cut + 1 : cut);
    // "a/b/c" gives the drawer "a/b" and the file "c". A text ending in a separator, such as "a/",
    // leaves the file empty.
    file = text.substr(cut + 1);
}

// Runs one request from start to end: starting point from the string, requester, result back into
// the string. Active is TRUE in between, and the result is TRUE only if something was chosen. Each
// step that may trigger notifications can end with the object gone, hence the token checks before
// the state is used again.
IPTR popaslOpen(IClass *cl, Object *obj)
{
    PopaslState *s = INST<PopaslData>(cl, obj)->s;
    // The string belongs to the superclass part of the object, so its data is looked up with
    // popstringClass and not with cl.
    PopstringState *ps = INST<PopstringData>(popstringClass, obj)->s;
    // A second open while the requester is up is turned down; the nested event loop could
    // otherwise bring one.
    if (s->active)
        return FALSE;
    IPTR contents = 0;
    GetAttr(MUIA_String_Contents, ps->string, &contents);
    const std::string text = contents ? reinterpret_cast<const char *>(contents) : "";
    std::string drawer, file;
    if (s->type == ASL_FileRequest)
        startingPoint(text, s->drawersOnly, drawer, file);
    std::vector<TagItem> tags(s->aslTags.begin(), s->aslTags.end());
    // The tags point into the local strings drawer and file, which must stay unchanged until the
    // requester is done. For a font request both are empty and no tag is added.
    if (!drawer.empty())
        tags.push_back({ASLFR_InitialDrawer, toIPTR(drawer.c_str())});
    if (!file.empty())
        tags.push_back({ASLFR_InitialFile, toIPTR(file.c_str())});
    IPTR window = 0;
    GetAttr(MUIA_Window, obj, &window);
    if (window)
        tags.push_back({ASLFR_Window, window});
    tags.push_back({TAG_DONE, 0});

    // Comes before Active is raised, so a failed allocation returns without anyone having been
    // notified.
    APTR req = MUI_AllocAslRequest(s->type, tags.data());
    if (!req)
        return FALSE;
    // Taken while the object is certainly alive, ahead of the first set that can run
    // notifications.
    const ObjectToken alive = objectToken(obj);
    popaslActive(obj, s, true);
    const BOOL chosen = MUI_AslRequest(req, nullptr);
    // The requester is modal, but a notification on Active may have done anything meanwhile.
    if (!tokenAlive(alive)) {
        // The state went with the object, so s and ps may no longer be used. The request belongs
        // to this function and still has to be freed.
        MUI_FreeAslRequest(req);
        return FALSE;
    }
    if (chosen && s->type == ASL_FontRequest) {
        takeFontChoice(ps->string, static_cast<const FontRequester *>(req));
    } else if (chosen) {
        auto *fr = static_cast<FileRequester *>(req);
        // AddPart joins in place and needs room behind the drawer, hence a buffer of fixed size.
        // "Work:a" and "b" become "Work:a/b". The rest of the buffer stays zero, and c_str() ends
        // at the first zero.
        std::string path(ASL_MAX_PATH, '\0');
        std::snprintf(path.data(), path.size(), "%s", fr->fr_Drawer ? fr->fr_Drawer : "");
        if (!s->drawersOnly && fr->fr_File && *fr->fr_File)
            AddPart(path.data(), fr->fr_File, static_cast<ULONG>(path.size()));
        SetAttrs(ps->string, MUIA_String_Contents, path.c_str());
    }
    // The names read above belong to the request, so it is freed only after the string has been
    // set.
    MUI_FreeAslRequest(req);
    // Setting the string may have run notifications too, so the token is checked a second time.
    if (!tokenAlive(alive))
        return FALSE;
    // Comes after the new contents, so whoever waits for Active to turn FALSE finds the chosen
    // text in the string. After a cancel the string is unchanged and Active goes down all the
    // same.
    popaslActive(obj, s, false);
    return chosen;
}

IPTR popaslNew(IClass *cl, Object *obj, opSet *msg)
{
    obj = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg)));
    if (!obj)
        return 0;
    auto *s = new PopaslState;
    INST<PopaslData>(cl, obj)->s = s;
    TagItem *walk = msg->ops_AttrList;
    // Collects the type and the ASL tags for later, because each open builds a new request from
    // them. A null text stays null and is not copied.
    while (TagItem *t = NextTagItem(&walk)) {
        if (t->ti_Tag == MUIA_Popasl_Type) {
            s->type = static_cast<ULONG>(t->ti_Data);
        } else if (isAslTag(t->ti_Tag)) {
            IPTR v = t->ti_Data;
            if (isAslText(t->ti_Tag) && v) {
                s->texts.emplace_back(reinterpret_cast<const char *>(v));
                v = toIPTR(s->texts.back().c_str());
            }
            // Needed here as well as in the requester: it decides how startingPoint splits the
            // text and whether a file name is added to the result.
            if (t->ti_Tag == ASLFR_DrawersOnly)
                s->drawersOnly = v != 0;
            s->aslTags.push_back({t->ti_Tag, v});
        }
    }
    return toIPTR(obj);
}

IPTR popaslDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW:
        return popaslNew(cl, obj, reinterpret_cast<opSet *>(msg));
    case OM_DISPOSE:
        delete INST<PopaslData>(cl, obj)->s;
        return DoSuperMethodA(cl, obj, msg);
    case OM_SET: {
        // Active is the requester's to tell, nobody else's to set.
        PopaslState *s = INST<PopaslData>(cl, obj)->s;
        return superSet(cl, obj, reinterpret_cast<opSet *>(msg), [s](TagItem &t) {
            if (t.ti_Tag != MUIA_Popasl_Active)
                return;
            // A set from outside finds settingActive down and is ignored, so it neither changes
            // the state nor notifies anyone. From popaslActive it passes only if it really changes
            // active.
            if (!s->settingActive || (t.ti_Data != 0) == s->active)
                t.ti_Tag = TAG_IGNORE;
            else
                s->active = t.ti_Data != 0;
        });
    }
    case OM_GET: {
        auto *m = reinterpret_cast<opGet *>(msg);
        PopaslState *s = INST<PopaslData>(cl, obj)->s;
        switch (m->opg_AttrID) {
        case MUIA_Popasl_Active:
            *m->opg_Storage = s->active;
            return TRUE;
        case MUIA_Popasl_Type:
            *m->opg_Storage = s->type;
            return TRUE;
        default:
            return DoSuperMethodA(cl, obj, msg);
        }
    }
    case MUIM_Popstring_Open:
        return popaslOpen(cl, obj);
    case MUIM_Popstring_Close:
        // The requester is modal: by the time anyone could ask, it has closed.
        return FALSE;
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

} // namespace

// Returns null for a picture it cannot draw, which the caller has to expect. The new widget has no
// parent, so the caller takes it over. The object is kept as a plain pointer and looked up when a
// check mark is painted.
QWidget *muiGadgetImageWidget(Object *obj, LONG spec, bool fontMatch)
{
    if (spec != MUII_CheckMark && spec != MUII_PopFile && spec != MUII_PopDrawer && spec != MUII_PopFont &&
        spec != MUII_PopUp)
        return nullptr;
    return new GadgetImage(obj, spec, fontMatch);
}

IClass *CycleClass()
{
    return makePublicClass(cycleClass, MUIC_Cycle, AreaClass(), sizeof(CycleData), cycleDispatcher);
}
IClass *RadioClass()
{
    return makePublicClass(radioClass, MUIC_Radio, GroupClass(), sizeof(RadioData), radioDispatcher);
}
IClass *SliderClass()
{
    return makePublicClass(sliderClass, MUIC_Slider, AreaClass(), sizeof(SliderData), sliderDispatcher);
}
IClass *RegisterClass()
{
    return makePublicClass(registerClass, MUIC_Register, GroupClass(), sizeof(RegisterData),
                           registerDispatcher);
}
IClass *PopstringClass()
{
    return makePublicClass(popstringClass, MUIC_Popstring, GroupClass(), sizeof(PopstringData),
                           popstringDispatcher);
}
IClass *PopaslClass()
{
    // PopstringClass() is evaluated as an argument, so the superclass is requested first.
    // popaslOpen depends on that, as it reads the superclass data through popstringClass.
    return makePublicClass(popaslClass, MUIC_Popasl, PopstringClass(), sizeof(PopaslData), popaslDispatcher);
}

Object *muiMakeCheckMark(BOOL selected)
{
    // The toggle mode makes each press flip Selected, which paintCheck turns into the tick. With
    // an image button frame paintCheck does not draw a box of its own. The expression for Selected
    // reduces any non-zero BOOL to TRUE.
    return NewObject(ImageClass(), nullptr, MUIA_Frame, MUIV_Frame_ImageButton, MUIA_Background,
                     MUII_ButtonBack, MUIA_InputMode, MUIV_InputMode_Toggle, MUIA_Image_Spec, MUII_CheckMark,
                     MUIA_Image_FontMatch, TRUE, MUIA_Selected, selected ? TRUE : FALSE, MUIA_CycleChain,
                     TRUE);
}

Object *muiMakePopButton(LONG image)
{
    // RelVerify makes it a push button instead of a toggle, suited to the notification on Pressed
    // turning FALSE that popstringNew sets up. It is not put in the cycle chain, unlike the check
    // mark.
    return NewObject(ImageClass(), nullptr, MUIA_Frame, MUIV_Frame_ImageButton, MUIA_Background,
                     MUII_ButtonBack, MUIA_InputMode, MUIV_InputMode_RelVerify, MUIA_Image_Spec, image,
                     MUIA_Image_FontMatch, TRUE);
}

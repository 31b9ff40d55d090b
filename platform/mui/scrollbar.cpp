/*
 * Wraps a QScrollBar as an Area object whose position, total and page size are attributes. Tags of
 * OM_NEW and OM_SET go through applyTags, which turns units into Qt's range. A move made on the
 * bar travels the other way, as a SetAttrs on the object itself handed to muiUserInput. The bar is
 * the one store of the three values, so OM_GET reads them back from it.
 */
#include "mui/scrollbar.h"

#include "mui/application.h"

#include <QScrollBar>

#include <algorithm>
#include <new>

namespace
{

IClass *scrollbarClass = nullptr;

struct ScrollbarData {
    QScrollBar *bar = nullptr;
    // True while applyTags writes to the bar, so that the valueChanged handler does not take a
    // program's set for a move by the user.
    bool updating = false;
};

ScrollbarData *data(Object *obj)
{
    if (!scrollbarClass || !obj)
        return nullptr;
    // Climbs from the object's own class, so objects of subclasses are found too and other objects
    // give null.
    for (IClass *c = OCLASS(obj); c; c = c->cl_Super)
        if (c == scrollbarClass)
            return INST<ScrollbarData>(scrollbarClass, obj);
    return nullptr;
}

void applyTags(ScrollbarData &d, TagItem *list)
{
    QScrollBar *bar = d.bar;
    // Qt's maximum is the highest first unit, not the total, so the total is maximum plus page
    // step. Attributes missing from the list keep these values.
    LONG first = bar->value(), entries = bar->maximum() + bar->pageStep(), visible = bar->pageStep();
    bool any = false;
    TagItem *walk = list;
    while (TagItem *t = NextTagItem(&walk)) {
        switch (t->ti_Tag) {
        case MUIA_Prop_First:
            first = static_cast<LONG>(t->ti_Data);
            any = true;
            break;
        case MUIA_Prop_Entries:
            entries = static_cast<LONG>(t->ti_Data);
            any = true;
            break;
        case MUIA_Prop_Visible:
            visible = static_cast<LONG>(t->ti_Data);
            any = true;
            break;
        default:
            break;
        }
    }
    if (!any)
        return;
    d.updating = true;
    // The page is at least 1, and the value comes last because Qt limits it to the range in force.
    // With 100 entries and 20 visible the range is 0 to 80, so a first unit of 95 becomes 80.
    visible = std::max<LONG>(visible, 1);
    bar->setPageStep(visible);
    bar->setRange(0, std::max<LONG>(0, entries - visible));
    bar->setValue(std::clamp<LONG>(first, 0, bar->maximum()));
    d.updating = false;
}

IPTR dispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: {
        obj = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, msg));
        if (!obj)
            return 0;
        auto &d = *new (INST_DATA(cl, obj)) ScrollbarData;
        TagItem *list = reinterpret_cast<opSet *>(msg)->ops_AttrList;
        const bool horiz = GetTagData(MUIA_Group_HorizBar, FALSE, list) != 0;
        d.bar = new QScrollBar(horiz ? Qt::Horizontal : Qt::Vertical);
        d.bar->setRange(0, 0);
        applyTags(d, list);
        // A drag of the bar is the user's: it reaches the object through its own set.
        QObject::connect(d.bar, &QScrollBar::valueChanged, d.bar, [obj](int value) {
            ScrollbarData *s = data(obj);
            if (!s || s->updating)
                return;
            muiUserInput(obj, [obj, value] { SetAttrs(obj, MUIA_Prop_First, value); });
        });
        muiAreaSetContent(obj, d.bar);
        return toIPTR(obj);
    }
    case OM_DISPOSE:
        // The data was built by placement new, so its destructor is called by hand, before the
        // superclass disposes of the object.
        INST<ScrollbarData>(cl, obj)->~ScrollbarData();
        return DoSuperMethodA(cl, obj, msg);
    case OM_SET:
        // The whole list still goes to the superclass, which handles its own attributes from the
        // same call.
        applyTags(*INST<ScrollbarData>(cl, obj), reinterpret_cast<opSet *>(msg)->ops_AttrList);
        return DoSuperMethodA(cl, obj, msg);
    case OM_GET: {
        auto *m = reinterpret_cast<opGet *>(msg);
        QScrollBar *bar = INST<ScrollbarData>(cl, obj)->bar;
        switch (m->opg_AttrID) {
        case MUIA_Prop_First:
            *m->opg_Storage = static_cast<IPTR>(bar->value());
            return TRUE;
        case MUIA_Prop_Entries:
            *m->opg_Storage = static_cast<IPTR>(bar->maximum() + bar->pageStep());
            return TRUE;
        case MUIA_Prop_Visible:
            *m->opg_Storage = static_cast<IPTR>(bar->pageStep());
            return TRUE;
        default:
            return DoSuperMethodA(cl, obj, msg);
        }
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

} // namespace

IClass *ScrollbarClass()
{
    return makePublicClass(scrollbarClass, MUIC_Scrollbar, AreaClass(), sizeof(ScrollbarData), dispatcher);
}

QScrollBar *muiScrollbar(Object *obj)
{
    ScrollbarData *d = data(obj);
    return d ? d->bar : nullptr;
}

#include "bars/counter.h"

#include "bars/indicatorText.h"
#include "core/catalog_ids.h"
#include "mui/group.h"
#include "mui/text.h"

#include <new>
#include <string>

namespace
{

struct CounterData {
    Object *lineText = nullptr;
    Object *columnText = nullptr;
    std::string line;   // what the line text shows
    std::string column; // what the column text shows
};

// The value is shown 1-based; worked out wide, so the last line number does not wrap round.
std::string fieldValue(LONG label, IPTR value)
{
    const long long shown = static_cast<long long>(static_cast<LONG>(value)) + 1;
    return indicatorField(indicatorLabel(label) + std::to_string(shown), COUNTER_FIELD_CHARS);
}

IPTR mNew(IClass *cl, Object *obj, opSet *msg)
{
    Object *lineText = indicatorText("R:-1     ");
    Object *columnText = indicatorText("C:-1     ");
    obj = indicatorNew(cl, obj, msg, lineText, columnText);
    if (!obj)
        return 0;
    auto &d = *new (INST_DATA(cl, obj)) CounterData;
    d.lineText = lineText;
    d.columnText = columnText;
    d.line = "R:-1     ";
    d.column = "C:-1     ";
    return toIPTR(obj);
}

// Shows a field's new text. A text wider or narrower than the last one (a number past the
// standard field) lays the counter out again, so the field holds it at once.
void show(Object *obj, Object *text, std::string &field, std::string value)
{
    const bool resized = indicatorChars(value) != indicatorChars(field);
    field = std::move(value);
    if (resized)
        DoMethod(obj, MUIM_Group_InitChange);
    SetAttrs(text, MUIA_Text_Contents, field.c_str());
    if (resized)
        DoMethod(obj, MUIM_Group_ExitChange);
}

// Every value is shown, also one equal to the last.
void mSet(CounterData &d, Object *obj, opSet *msg)
{
    TagItem *walk = msg->ops_AttrList;
    while (TagItem *t = NextTagItem(&walk)) {
        if (t->ti_Tag == MUIA_counter_Line)
            show(obj, d.lineText, d.line, fieldValue(MSG_L, t->ti_Data));
        else if (t->ti_Tag == MUIA_counter_Column)
            show(obj, d.columnText, d.column, fieldValue(MSG_C, t->ti_Data));
    }
}

IPTR counterDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW:
        return mNew(cl, obj, reinterpret_cast<opSet *>(msg));
    case OM_DISPOSE:
        INST<CounterData>(cl, obj)->~CounterData();
        return DoSuperMethodA(cl, obj, msg);
    case OM_SET:
        mSet(*INST<CounterData>(cl, obj), obj, reinterpret_cast<opSet *>(msg));
        return DoSuperMethodA(cl, obj, msg);
    case MUIM_AskMinMax:
        DoSuperMethodA(cl, obj, msg);
        indicatorFixWidth(reinterpret_cast<MUIP_AskMinMax *>(msg)->MinMaxInfo, 130.0f);
        return 0;
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

} // namespace

MUI_CustomClass *initCounterClass()
{
    return MUI_CreateCustomClass(nullptr, MUIC_Group, nullptr, sizeof(CounterData), counterDispatcher);
}

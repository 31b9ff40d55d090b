#include "bars/counter.h"

#include "bars/indicatorText.h"
#include "core/catalog_ids.h"
#include "mui/group.h"
#include "mui/text.h"

#include <algorithm>
#include <new>
#include <string>

namespace
{

struct CounterData {
    Object *lineText = nullptr;
    Object *columnText = nullptr;
    std::string line;       // what the line text shows
    std::string column;     // what the column text shows
    std::string lineWidest; // the text each field is measured with
    std::string columnWidest;
};

constexpr const char *initialLine = "R:-1     ";
constexpr const char *initialColumn = "C:-1     ";

// The value is shown 1-based; worked out wide, so the last line number does not wrap round.
std::string fieldValue(const std::string &label, IPTR value)
{
    const long long shown = static_cast<long long>(static_cast<LONG>(value)) + 1;
    return indicatorField(label + std::to_string(shown), COUNTER_FIELD_CHARS);
}

// The widest text a field showing `text` can hold: the label, then a digit in every place
// after it. Blanks are narrower than digits, so a field measured with "L:1     " would cut
// "L:888888".
std::string widestField(const std::string &label, const std::string &text)
{
    const std::size_t own = indicatorChars(label);
    const std::size_t chars = std::max(indicatorChars(text), COUNTER_FIELD_CHARS);
    return label + std::string(chars > own ? chars - own : 0, '8');
}

Object *counterText(const char *initial, const std::string &widest)
{
    Object *text = indicatorText(initial);
    if (text)
        SetAttrs(text, MUIA_FixWidthTxt, widest.c_str());
    return text;
}

IPTR mNew(IClass *cl, Object *obj, opSet *msg)
{
    const std::string lineWidest = widestField("R:", initialLine);
    const std::string columnWidest = widestField("C:", initialColumn);
    Object *lineText = counterText(initialLine, lineWidest);
    Object *columnText = counterText(initialColumn, columnWidest);
    obj = indicatorNew(cl, obj, msg, lineText, columnText);
    if (!obj)
        return 0;
    auto &d = *new (INST_DATA(cl, obj)) CounterData;
    d.lineText = lineText;
    d.columnText = columnText;
    d.line = initialLine;
    d.column = initialColumn;
    d.lineWidest = lineWidest;
    d.columnWidest = columnWidest;
    return toIPTR(obj);
}

// Shows a field's new text. A new widest text (another label, or a number past the standard
// field) lays the counter out again, so the field holds it at once; within the field's
// characters the width stays, whatever the digits.
void show(Object *obj, Object *text, std::string &field, std::string &widest, const std::string &label,
          std::string value)
{
    field = std::move(value);
    std::string measure = widestField(label, field);
    if (measure == widest) {
        SetAttrs(text, MUIA_Text_Contents, field.c_str());
        return;
    }
    widest = std::move(measure);
    DoMethod(obj, MUIM_Group_InitChange);
    SetAttrs(text, MUIA_FixWidthTxt, widest.c_str(), MUIA_Text_Contents, field.c_str());
    DoMethod(obj, MUIM_Group_ExitChange);
}

// Every value is shown, also one equal to the last.
void mSet(CounterData &d, Object *obj, opSet *msg)
{
    TagItem *walk = msg->ops_AttrList;
    while (TagItem *t = NextTagItem(&walk)) {
        if (t->ti_Tag == MUIA_counter_Line) {
            const std::string label = indicatorLabel(MSG_L);
            show(obj, d.lineText, d.line, d.lineWidest, label, fieldValue(label, t->ti_Data));
        } else if (t->ti_Tag == MUIA_counter_Column) {
            const std::string label = indicatorLabel(MSG_C);
            show(obj, d.columnText, d.column, d.columnWidest, label, fieldValue(label, t->ti_Data));
        }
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

/*
 * Measures, cuts and pads texts by characters instead of bytes, and builds the framed fields that
 * show them. singleIndicatorDispatch is a whole dispatcher for a class with one field: its
 * SingleIndicator names the attribute, the first text and the function that turns a value into
 * text. The counter class uses the same helpers for its two fields.
 */
#include "bars/indicatorText.h"

#include "core/loc.h"
#include "mui/group.h"
#include "mui/text.h"

#include <algorithm>
#include <cmath>
#include <new>

std::size_t indicatorChars(std::string_view text)
{
    if (!muiLabelIsUtf8(text))
        return text.size();
    std::size_t chars = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so the bytes C3 A9 count as
    // one character.
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++chars;
    return chars;
}

std::string indicatorCut(std::string_view text, std::size_t chars)
{
    std::size_t end = text.size();
    if (!muiLabelIsUtf8(text)) {
        end = std::min(end, chars);
    } else {
        std::size_t seen = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const bool starts = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
            // Stops at the first byte of the character after the last one wanted. Cutting the
            // bytes 61 C3 A9 62 to 2 characters ends at index 3 and keeps 61 C3 A9.
            if (starts && seen++ == chars) {
                end = i;
                break;
            }
        }
    }
    // Only a text that was really cut loses a final escape; one kept whole stays as it is.
    if (end < text.size() && end > 0 && text[end - 1] == '\033')
        --end;
    return std::string(text.substr(0, end));
}

std::string indicatorLabel(LONG number)
{
    const char *label = _(number);
    return indicatorCut(label ? label : "", INDICATOR_LABEL_CHARS);
}

std::string indicatorField(std::string text, std::size_t width)
{
    const std::size_t chars = indicatorChars(text);
    // "L:12" in a width of 8 gets 4 blanks. The test also keeps the unsigned subtraction from
    // wrapping on a longer text.
    if (chars < width)
        text.append(width - chars, ' ');
    return text;
}

void indicatorFixWidth(MUI_MinMax *mm, float percent)
{
    if (!mm)
        return;
    // A minimum of 50 at 115 percent gives 57.5, stored as 57. The cap comes before the cast
    // because a larger value might not fit a WORD.
    const float scaled = std::fabs(static_cast<float>(mm->MinWidth) / 100.0f * percent);
    const auto width = static_cast<WORD>(std::min(scaled, static_cast<float>(MUI_MAXMAX)));
    mm->MinWidth = mm->DefWidth = mm->MaxWidth = width;
}

Object *indicatorText(const char *initial)
{
    return MUI_NewObject(MUIC_Text, MUIA_Frame, MUIV_Frame_Text, MUIA_Background, MUII_TextBack, MUIA_Font,
                         MUIV_Font_Tiny, MUIA_InnerTop, 2, MUIA_InnerBottom, 2, MUIA_Text_Contents, initial);
}

Object *indicatorNew(IClass *cl, Object *obj, opSet *msg, Object *first, Object *second)
{
    // A group with a missing child fails and disposes the others.
    Object *row =
        second ? MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_SameSize, TRUE,
                               MUIA_Group_HorizSpacing, 0, MUIA_Group_Child, first, MUIA_Group_Child, second)
               : MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_SameSize, TRUE,
                               MUIA_Group_HorizSpacing, 0, MUIA_Group_Child, first);
    // A null row makes the superclass fail in turn, so the caller gets 0 and has no field left to
    // dispose.
    return DoSuperNew(cl, obj, msg->ops_AttrList, MUIA_Group_HorizSpacing, 0, MUIA_Group_Child, row);
}

IPTR singleIndicatorDispatch(const SingleIndicator &kind, IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: {
        Object *text = indicatorText(kind.initial);
        obj = indicatorNew(cl, obj, reinterpret_cast<opSet *>(msg), text);
        if (!obj)
            return 0;
        auto &d = *new (INST_DATA(cl, obj)) SingleIndicatorData;
        d.text = text;
        d.shown = kind.initial;
        return toIPTR(obj);
    }
    case OM_DISPOSE:
        INST<SingleIndicatorData>(cl, obj)->~SingleIndicatorData();
        return DoSuperMethodA(cl, obj, msg);
    case OM_SET: {
        // Every value is shown, also one equal to the last.
        auto &d = *INST<SingleIndicatorData>(cl, obj);
        TagItem *walk = reinterpret_cast<opSet *>(msg)->ops_AttrList;
        while (TagItem *t = NextTagItem(&walk))
            if (t->ti_Tag == kind.attribute) {
                // Kept in the instance, so the pointer passed on stays valid until the next value.
                d.shown = kind.shown(static_cast<LONG>(t->ti_Data));
                SetAttrs(d.text, MUIA_Text_Contents, d.shown.c_str());
            }
        return DoSuperMethodA(cl, obj, msg);
    }
    case MUIM_AskMinMax:
        // The superclass has to fill in the minimum width before it can be scaled.
        DoSuperMethodA(cl, obj, msg);
        indicatorFixWidth(reinterpret_cast<MUIP_AskMinMax *>(msg)->MinMaxInfo, 115.0f);
        return 0;
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

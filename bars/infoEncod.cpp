#include "bars/infoEncod.h"

#include "bars/indicatorText.h"
#include "core/catalog_ids.h"
#include "core/encodings.h"
#include "mui/group.h"
#include "mui/text.h"

#include <new>
#include <string>

namespace
{

struct InfoEncodData {
    Object *text = nullptr;
    std::string shown;
};

IPTR mNew(IClass *cl, Object *obj, opSet *msg)
{
    Object *text = MUI_NewObject(MUIC_Text, MUIA_Frame, MUIV_Frame_Text, MUIA_Background, MUII_TextBack,
                                 MUIA_Font, MUIV_Font_Tiny, MUIA_InnerTop, 2, MUIA_InnerBottom, 2,
                                 MUIA_Text_Contents, "ECD:???????????");
    Object *row = MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_SameSize, TRUE,
                                MUIA_Group_HorizSpacing, 0, MUIA_Group_Child, text);
    obj = DoSuperNew(cl, obj, msg->ops_AttrList, MUIA_Group_HorizSpacing, 0, MUIA_Group_Child, row);
    if (!obj)
        return 0;
    auto &d = *new (INST_DATA(cl, obj)) InfoEncodData;
    d.text = text;
    d.shown = "ECD:???????????";
    return toIPTR(obj);
}

void mSet(InfoEncodData &d, opSet *msg)
{
    TagItem *walk = msg->ops_AttrList;
    while (TagItem *t = NextTagItem(&walk))
        if (t->ti_Tag == MUIA_infoEncod_Encoding) {
            std::string text = indicatorLabel(MSG_ECD);
            if (const char *name = infoEncodName(static_cast<LONG>(t->ti_Data)))
                text += name;
            d.shown = indicatorField(indicatorCut(text, INFOENCOD_FIELD_CHARS), INFOENCOD_FIELD_CHARS);
            SetAttrs(d.text, MUIA_Text_Contents, d.shown.c_str());
        }
}

IPTR infoEncodDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW:
        return mNew(cl, obj, reinterpret_cast<opSet *>(msg));
    case OM_DISPOSE:
        INST<InfoEncodData>(cl, obj)->~InfoEncodData();
        return DoSuperMethodA(cl, obj, msg);
    case OM_SET:
        mSet(*INST<InfoEncodData>(cl, obj), reinterpret_cast<opSet *>(msg));
        return DoSuperMethodA(cl, obj, msg);
    case MUIM_AskMinMax:
        DoSuperMethodA(cl, obj, msg);
        indicatorFixWidth(reinterpret_cast<MUIP_AskMinMax *>(msg)->MinMaxInfo, 115.0f);
        return 0;
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

} // namespace

const char *infoEncodName(LONG encoding)
{
    switch (encoding) {
    case ENC_UTF8_BOM:
        return "UTF8 BOM";
    case ENC_UTF16LE:
        return "UTF16LE";
    case ENC_UTF16BE:
        return "UTF16BE";
    case ENC_UTF32LE:
        return "UTF32LE";
    case ENC_UTF32BE:
        return "UTF32BE";
    case ENC_UTF8:
        return "UTF8";
    case ENC_ASCII_EXT:
        return "ASCII EXT.";
    case ENC_ASCII:
        return "ASCII";
    default:
        return nullptr;
    }
}

MUI_CustomClass *initInfoEncodClass()
{
    return MUI_CreateCustomClass(nullptr, MUIC_Group, nullptr, sizeof(InfoEncodData), infoEncodDispatcher);
}

#include "bars/infoEOL.h"

#include "bars/indicatorText.h"
#include "core/catalog_ids.h"
#include "mui/group.h"
#include "mui/text.h"
#include "workspace/ed.h"

#include <new>
#include <string>

namespace
{

struct InfoEOLData {
    Object *text = nullptr;
    std::string shown;
};

IPTR mNew(IClass *cl, Object *obj, opSet *msg)
{
    Object *text = MUI_NewObject(MUIC_Text, MUIA_Frame, MUIV_Frame_Text, MUIA_Background, MUII_TextBack,
                                 MUIA_Font, MUIV_Font_Tiny, MUIA_InnerTop, 2, MUIA_InnerBottom, 2,
                                 MUIA_Text_Contents, "EOL:???????");
    Object *row = MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_SameSize, TRUE,
                                MUIA_Group_HorizSpacing, 0, MUIA_Group_Child, text);
    obj = DoSuperNew(cl, obj, msg->ops_AttrList, MUIA_Group_HorizSpacing, 0, MUIA_Group_Child, row);
    if (!obj)
        return 0;
    auto &d = *new (INST_DATA(cl, obj)) InfoEOLData;
    d.text = text;
    d.shown = "EOL:???????";
    return toIPTR(obj);
}

void mSet(InfoEOLData &d, opSet *msg)
{
    TagItem *walk = msg->ops_AttrList;
    while (TagItem *t = NextTagItem(&walk))
        if (t->ti_Tag == MUIA_infoEOL_EOL) {
            d.shown = indicatorField(indicatorLabel(MSG_EOL) + infoEOLName(static_cast<LONG>(t->ti_Data)),
                                     INFOEOL_FIELD_CHARS);
            SetAttrs(d.text, MUIA_Text_Contents, d.shown.c_str());
        }
}

IPTR infoEOLDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW:
        return mNew(cl, obj, reinterpret_cast<opSet *>(msg));
    case OM_DISPOSE:
        INST<InfoEOLData>(cl, obj)->~InfoEOLData();
        return DoSuperMethodA(cl, obj, msg);
    case OM_SET:
        mSet(*INST<InfoEOLData>(cl, obj), reinterpret_cast<opSet *>(msg));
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

const char *infoEOLName(LONG eol)
{
    switch (eol) {
    case EOL_CR:
        return "CR";
    case EOL_CRLF:
        return "CR+LF";
    default:
        return "LF";
    }
}

MUI_CustomClass *initInfoEOLClass()
{
    return MUI_CreateCustomClass(nullptr, MUIC_Group, nullptr, sizeof(InfoEOLData), infoEOLDispatcher);
}

#include "workspace/listED.h"

#include "mui/area.h"

#include <new>

namespace
{

// Group with the published width until the file list's entries exist.
struct ListEDData {
    LONG width = 0;
    BOOL quietWidth = FALSE;
    // The divider moved the list's weight: the next layout's width is the user's.
    BOOL dragged = FALSE;
};

IPTR listDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: {
        obj = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, msg));
        if (obj)
            new (INST_DATA(cl, obj)) ListEDData;
        return toIPTR(obj);
    }
    case OM_SET: {
        ListEDData &d = *INST<ListEDData>(cl, obj);
        TagItem *walk = reinterpret_cast<opSet *>(msg)->ops_AttrList;
        while (TagItem *t = NextTagItem(&walk)) {
            switch (t->ti_Tag) {
            case MUIA_listED_Width:
                if (static_cast<LONG>(t->ti_Data) == d.width)
                    t->ti_Tag = TAG_IGNORE;
                d.width = static_cast<LONG>(t->ti_Data);
                break;
            case MUIA_listED_QuietWidth:
                if (static_cast<BOOL>(t->ti_Data) == d.quietWidth)
                    t->ti_Tag = TAG_IGNORE;
                d.quietWidth = static_cast<BOOL>(t->ti_Data);
                break;
            case MUIA_HorizWeight:
                if (!d.quietWidth)
                    d.dragged = TRUE;
                break;
            default:
                break;
            }
        }
        return DoSuperMethodA(cl, obj, msg);
    }
    case OM_GET: {
        auto *g = reinterpret_cast<opGet *>(msg);
        if (g->opg_AttrID == MUIA_listED_Width) {
            *g->opg_Storage = static_cast<IPTR>(INST<ListEDData>(cl, obj)->width);
            return TRUE;
        }
        return DoSuperMethodA(cl, obj, msg);
    }
    case MUIM_Show: {
        const IPTR rc = DoSuperMethodA(cl, obj, msg);
        // The workspace turns the width into the list-size setting, but only the width the
        // user gave it by dragging the divider: a window resize or a proportioning keeps the
        // setting, which the rounding of widths would otherwise creep.
        ListEDData &d = *INST<ListEDData>(cl, obj);
        const auto width = static_cast<LONG>(xget(obj, MUIA_Width));
        const BOOL publish = d.dragged && !d.quietWidth;
        d.dragged = FALSE;
        if (publish)
            SetAttrs(obj, MUIA_listED_Width, width);
        else
            SetAttrs(obj, MUIA_NoNotify, TRUE, MUIA_listED_Width, width);
        return rc;
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

} // namespace

MUI_CustomClass *initlistClass()
{
    return MUI_CreateCustomClass(nullptr, "Group.mui", nullptr, sizeof(ListEDData), listDispatcher);
}

/*
 * Extends the MUI group with one of two behaviours, chosen once at creation. A narrow group pins
 * its width in mAskMinMax. Otherwise two attributes share one stored page number, and
 * self-notifications made in mNew turn a set of either into MUIA_Group_ActivePage.
 */
#include "workspace/littleGrp.h"

#include "mui/area.h"
#include "mui/calls.h"
#include "mui/group.h"
#include "workspace/attrTable.h"

#include <new>

namespace
{

struct LittleGrpData {
    LONG page = 0;
    BOOL narrow = FALSE;
};

IPTR mNew(IClass *cl, Object *obj, opSet *msg)
{
    const BOOL narrow = static_cast<BOOL>(GetTagData(MUIA_littleGrp_Narrow, FALSE, msg->ops_AttrList));
    obj = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg)));
    if (!obj)
        return 0;
    auto &d = *new (INST_DATA(cl, obj)) LittleGrpData;
    d.narrow = narrow;
    if (!narrow) {
        // No page has the number -1, so a first set to page 0 counts as a change and gets through.
        d.page = -1;
        for (IPTR attr : {MUIA_littleGrp_Page, MUIA_littleGrp_PageAlt})
            muiNotify(obj, attr, MUIV_EveryTime, MUIV_Notify_Self, MUIM_Set, MUIA_Group_ActivePage,
                      MUIV_TriggerValue);
    }
    return toIPTR(obj);
}

void mSet(LittleGrpData &d, opSet *msg)
{
    if (d.narrow)
        return;
    TagItem *walk = msg->ops_AttrList;
    // Both attributes are compared with the same field, so a source echoing the page just set by
    // the other is dropped and the exchange ends.
    while (TagItem *t = NextTagItem(&walk))
        if (t->ti_Tag == MUIA_littleGrp_Page || t->ti_Tag == MUIA_littleGrp_PageAlt)
            storeDropEqual(d.page, t);
}

IPTR mAskMinMax(IClass *cl, Object *obj, MUIP_AskMinMax *msg)
{
    DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
    if (INST<LittleGrpData>(cl, obj)->narrow && msg->MinMaxInfo) {
        // The superclass has filled in the minimum by now; making maximum and default equal to it
        // keeps the layout from widening the group.
        msg->MinMaxInfo->MaxWidth = msg->MinMaxInfo->MinWidth;
        msg->MinMaxInfo->DefWidth = msg->MinMaxInfo->MinWidth;
    }
    return 0;
}

IPTR littleGrpDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW:
        return mNew(cl, obj, reinterpret_cast<opSet *>(msg));
    case OM_SET:
        mSet(*INST<LittleGrpData>(cl, obj), reinterpret_cast<opSet *>(msg));
        return DoSuperMethodA(cl, obj, msg);
    case OM_GET: {
        auto *g = reinterpret_cast<opGet *>(msg);
        const LittleGrpData &d = *INST<LittleGrpData>(cl, obj);
        if (!d.narrow && (g->opg_AttrID == MUIA_littleGrp_Page || g->opg_AttrID == MUIA_littleGrp_PageAlt)) {
            *g->opg_Storage = static_cast<IPTR>(d.page);
            return TRUE;
        }
        return DoSuperMethodA(cl, obj, msg);
    }
    case MUIM_AskMinMax:
        return mAskMinMax(cl, obj, reinterpret_cast<MUIP_AskMinMax *>(msg));
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

} // namespace

MUI_CustomClass *initLittleGrpClass()
{
    return MUI_CreateCustomClass(nullptr, MUIC_Group, nullptr, sizeof(LittleGrpData), littleGrpDispatcher);
}

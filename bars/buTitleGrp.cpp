/*
 * Extends MUI's virtual group with a context menu, a count of its members and a height bound to
 * the tabs in it. A menu choice goes to registersMenuChoice with this object and menuAttrs; a
 * request attribute set on the object is stored by mSet and then passed to the superclass, which
 * notifies. The count starts from the creation tags, follows OM_ADDMEMBER and OM_REMMEMBER, and
 * goes to the menu builder at each build.
 */
#include "bars/buTitleGrp.h"

#include "bars/registersMenu.h"

#include "core/catalog_ids.h"
#include "core/loc.h"
#include "mui/area.h"
#include "mui/menu.h"
#include "mui/virtgroup.h"
#include "workspace/attrTable.h"

#include <algorithm>
#include <new>

namespace
{

struct BuTitleGrpData {
    Object *contextMenu = nullptr; // owned
    BOOL menuLabelled = FALSE;
    LONG newRequest = 0;
    LONG saveAsRequest = 0;
    LONG closeOthersRequest = 0;
    LONG closeSelectedRequest = 0;
    LONG closeAllRequest = 0;
    LONG saveAllRequest = 0;
    LONG count = 0;
};

BuTitleGrpData &data(IClass *cl, Object *obj)
{
    return *INST<BuTitleGrpData>(cl, obj);
}

// Every request notifies, so the same choice twice is acted on twice.
constexpr AttrField<BuTitleGrpData> requestAttrs[] = {
    attrField<&BuTitleGrpData::newRequest>(MUIA_buTitleGrp_New, Equal::Keep),
    attrField<&BuTitleGrpData::saveAsRequest>(MUIA_buTitleGrp_SaveAs, Equal::Keep),
    attrField<&BuTitleGrpData::closeOthersRequest>(MUIA_buTitleGrp_CloseOthers, Equal::Keep),
    attrField<&BuTitleGrpData::closeSelectedRequest>(MUIA_buTitleGrp_CloseSelected, Equal::Keep),
    attrField<&BuTitleGrpData::closeAllRequest>(MUIA_buTitleGrp_CloseAll, Equal::Keep),
    attrField<&BuTitleGrpData::saveAllRequest>(MUIA_buTitleGrp_SaveAll, Equal::Keep),
};

// Filled by position, in an order that differs from the numbering in the header. All the values
// have the same type, so two swapped entries would still compile and send a choice to the wrong
// request.
constexpr RegistersMenuAttrs menuAttrs{MUIA_buTitleGrp_New,      MUIA_buTitleGrp_SaveAs,
                                       MUIA_buTitleGrp_SaveAll,  MUIA_buTitleGrp_CloseOthers,
                                       MUIA_buTitleGrp_CloseAll, MUIA_buTitleGrp_CloseSelected};

IPTR mNew(IClass *cl, Object *obj, opSet *msg)
{
    // Children named in the creation tags are counted here, a null one left out. Two tabs in the
    // tags give 2, and a later successful OM_ADDMEMBER makes it 3.
    LONG given = 0;
    TagItem *walk = msg->ops_AttrList;
    while (TagItem *t = NextTagItem(&walk))
        if (t->ti_Tag == MUIA_Group_Child && t->ti_Data)
            ++given;
    Object *menu = newRegistersMenu();
    obj = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg)));
    if (!obj) {
        // Without an object there is no instance to own the menu, so it has to go here.
        if (menu)
            MUI_DisposeObject(menu);
        return 0;
    }
    // The instance memory exists once the superclass has made the object, so the struct is
    // constructed in it only now.
    BuTitleGrpData &d = *new (INST_DATA(cl, obj)) BuTitleGrpData;
    d.contextMenu = menu;
    d.count = given;
    return toIPTR(obj);
}

IPTR mDispose(IClass *cl, Object *obj, Msg msg)
{
    BuTitleGrpData &d = data(cl, obj);
    if (d.contextMenu)
        MUI_DisposeObject(d.contextMenu);
    // Before the superclass call, which frees the memory the struct lies in.
    d.~BuTitleGrpData();
    return DoSuperMethodA(cl, obj, msg);
}

IPTR mSet(IClass *cl, Object *obj, opSet *msg)
{
    BuTitleGrpData &d = data(cl, obj);
    TagItem *walk = msg->ops_AttrList;
    while (TagItem *t = NextTagItem(&walk))
        if (const AttrField<BuTitleGrpData> *f = findAttr<BuTitleGrpData>(requestAttrs, t->ti_Tag))
            storeAttr(*f, d, t);
    // Storing comes first: the superclass notifies, and whoever is notified may read the attribute
    // back through mGet.
    return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
}

IPTR mGet(IClass *cl, Object *obj, opGet *msg)
{
    const BuTitleGrpData &d = data(cl, obj);
    // The count can be read but not set, as it has no entry in requestAttrs.
    if (msg->opg_AttrID == MUIA_buTitleGrp_Count) {
        *msg->opg_Storage = static_cast<IPTR>(d.count);
        return TRUE;
    }
    if (loadAttr<BuTitleGrpData>(requestAttrs, d, msg->opg_AttrID, msg->opg_Storage))
        return TRUE;
    return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
}

// As tall as the tabs and no taller: the strip never takes height meant for the pages.
IPTR mAskMinMax(IClass *cl, Object *obj, MUIP_AskMinMax *msg)
{
    // The superclass goes first because its heights are overwritten below; its widths stay.
    DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
    MUI_MinMax *mm = msg->MinMaxInfo;
    if (!mm)
        return 0;
    WORD minH = 0, defH = 0;
    for (Object *tab : muiMembers(obj)) {
        const MUI_MinMax t = muiMinMax(tab);
        minH = std::max(minH, t.MinHeight);
        defH = std::max(defH, t.DefHeight);
    }
    // Tabs with minimum and default heights of 12/14 and 13/13 give a minimum of 13 and a default
    // and maximum of 14. With no tabs defH stays 0 and the superclass's limits hold.
    if (defH > 0) {
        mm->MinHeight = minH;
        mm->DefHeight = std::max(minH, defH);
        mm->MaxHeight = mm->DefHeight;
    }
    return 0;
}

IPTR buTitleGrpDispatcher(IClass *cl, Object *obj, Msg msg)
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
    case OM_ADDMEMBER: {
        const IPTR r = DoSuperMethodA(cl, obj, msg);
        // Counted after the superclass has accepted the member, so a refused one leaves the count
        // as it was.
        if (r)
            ++data(cl, obj).count;
        return r;
    }
    case OM_REMMEMBER: {
        const IPTR r = DoSuperMethodA(cl, obj, msg);
        if (r)
            --data(cl, obj).count;
        return r;
    }
    case MUIM_AskMinMax:
        return mAskMinMax(cl, obj, reinterpret_cast<MUIP_AskMinMax *>(msg));
    case MUIM_ContextMenuBuild: {
        BuTitleGrpData &d = data(cl, obj);
        return registersMenuBuild(d.contextMenu, d.menuLabelled, d.count);
    }
    case MUIM_ContextMenuChoice:
        registersMenuChoice(obj, reinterpret_cast<MUIP_ContextMenuChoice *>(msg)->item, menuAttrs);
        return 0;
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

} // namespace

MUI_CustomClass *initbuTitleGrpClass()
{
    return MUI_CreateCustomClass(nullptr, MUIC_Virtgroup, nullptr, sizeof(BuTitleGrpData),
                                 buTitleGrpDispatcher);
}

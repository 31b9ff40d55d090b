#include "bars/buTitleGrp.h"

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

struct MenuRequest {
    LONG item; // user data: the catalog number of its label
    IPTR attr;
    bool needsTwo; // offered with two or more tabs only
};
constexpr MenuRequest menuRequests[] = {
    {MSG_NEW, MUIA_buTitleGrp_New, false},
    {MSG_SAVE_AS, MUIA_buTitleGrp_SaveAs, false},
    {MSG_SAVE_ALL, MUIA_buTitleGrp_SaveAll, true},
    {MSG_CLOSE_OTHERS, MUIA_buTitleGrp_CloseOthers, true},
    {MSG_CLOSE_ALL, MUIA_buTitleGrp_CloseAll, true},
    {MSG_CLOSE_SELECTED, MUIA_buTitleGrp_CloseSelected, true},
};

// Titles are set from the catalog when the menu is first shown.
Object *buildContextMenu()
{
    auto item = [](LONG number) {
        return MUI_NewObject(MUIC_Menuitem, MUIA_Menuitem_Title, "?", MUIA_UserData, number);
    };
    auto bar = [] { return MUI_NewObject(MUIC_Menuitem, MUIA_Menuitem_Title, NM_BARLABEL); };
    return MUI_NewObject(
        MUIC_Menustrip, MUIA_Family_Child,
        MUI_NewObject(MUIC_Menu, MUIA_Menu_Title, "?", MUIA_UserData, MSG_REGISTERS, MUIA_Family_Child,
                      item(MSG_NEW), MUIA_Family_Child, bar(), MUIA_Family_Child, item(MSG_SAVE_AS),
                      MUIA_Family_Child, item(MSG_SAVE_ALL), MUIA_Family_Child, bar(), MUIA_Family_Child,
                      item(MSG_CLOSE_OTHERS), MUIA_Family_Child, item(MSG_CLOSE_ALL), MUIA_Family_Child,
                      bar(), MUIA_Family_Child, item(MSG_CLOSE_SELECTED)));
}

Object *menuItem(Object *strip, LONG number)
{
    return reinterpret_cast<Object *>(DoMethod(strip, MUIM_FindUData, number));
}

IPTR contextMenuBuild(BuTitleGrpData &d)
{
    if (!d.contextMenu)
        return 0;
    if (!d.menuLabelled) {
        SetAttrs(menuItem(d.contextMenu, MSG_REGISTERS), MUIA_Menu_Title, _(MSG_REGISTERS));
        for (const MenuRequest &r : menuRequests)
            SetAttrs(menuItem(d.contextMenu, r.item), MUIA_Menuitem_Title, _(r.item));
        d.menuLabelled = TRUE;
    }
    const BOOL several = d.count >= 2;
    for (const MenuRequest &r : menuRequests)
        if (r.needsTwo)
            SetAttrs(menuItem(d.contextMenu, r.item), MUIA_Menuitem_Enabled, several);
    return toIPTR(d.contextMenu);
}

IPTR contextMenuChoice(Object *obj, Object *item)
{
    const auto chosen = static_cast<LONG>(xget(item, MUIA_UserData));
    for (const MenuRequest &r : menuRequests)
        if (r.item == chosen)
            SetAttrs(obj, r.attr, TRUE);
    return 0;
}

IPTR mNew(IClass *cl, Object *obj, opSet *msg)
{
    LONG given = 0;
    TagItem *walk = msg->ops_AttrList;
    while (TagItem *t = NextTagItem(&walk))
        if (t->ti_Tag == MUIA_Group_Child && t->ti_Data)
            ++given;
    Object *menu = buildContextMenu();
    obj = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg)));
    if (!obj) {
        if (menu)
            MUI_DisposeObject(menu);
        return 0;
    }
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
    return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
}

IPTR mGet(IClass *cl, Object *obj, opGet *msg)
{
    const BuTitleGrpData &d = data(cl, obj);
    if (msg->opg_AttrID == MUIA_buTitleGrp_Count) {
        *msg->opg_Storage = static_cast<IPTR>(d.count);
        return TRUE;
    }
    if (const AttrField<BuTitleGrpData> *f = findAttr<BuTitleGrpData>(requestAttrs, msg->opg_AttrID)) {
        *msg->opg_Storage = f->load(d);
        return TRUE;
    }
    return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
}

// As tall as the tabs and no taller: the strip never takes height meant for the pages.
IPTR mAskMinMax(IClass *cl, Object *obj, MUIP_AskMinMax *msg)
{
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
    case MUIM_ContextMenuBuild:
        return contextMenuBuild(data(cl, obj));
    case MUIM_ContextMenuChoice:
        return contextMenuChoice(obj, reinterpret_cast<MUIP_ContextMenuChoice *>(msg)->item);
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

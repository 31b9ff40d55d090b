#include "workspace/listED.h"

#include "bars/registersMenu.h"

#include "core/catalog_ids.h"
#include "core/loc.h"
#include "mui/area.h"
#include "mui/calls.h"
#include "mui/list.h"
#include "mui/menu.h"
#include "mui/text.h"
#include "workspace/attrTable.h"

#include <algorithm>
#include <new>
#include <string>

namespace
{

// An entry: the page's title and whether the page holds unsaved changes. The mark is kept
// apart from the title, so any title shows as it is.
struct ListEntry {
    std::string label;
    BOOL modified = FALSE;
};

struct ListEDData {
    Object *list = nullptr;
    Object *contextMenu = nullptr; // owned
    LONG active = -1;
    LONG width = 0;
    BOOL quietWidth = FALSE;
    // The divider moved the list's weight: the next layout's width is the user's.
    BOOL dragged = FALSE;
    BOOL menuLabelled = FALSE;
    LONG newRequest = 0;
    LONG saveAsRequest = 0;
    LONG closeOthersRequest = 0;
    LONG closeSelectedRequest = 0;
    LONG saveAllRequest = 0;
    LONG closeAllRequest = 0;
};

ListEDData &data(IClass *cl, Object *obj)
{
    return *INST<ListEDData>(cl, obj);
}

// ---- the list's hooks ----

IPTR conFunc(Hook *, APTR, APTR entry)
{
    const auto *from = static_cast<const ListEntry *>(entry);
    return toIPTR(new (std::nothrow) ListEntry(*from));
}
Hook conHook{conFunc, nullptr, nullptr};

IPTR desFunc(Hook *, APTR, APTR entry)
{
    delete static_cast<ListEntry *>(entry);
    return 0;
}
Hook desHook{desFunc, nullptr, nullptr};

// The title after "ESC -" is taken as it stands; the mark only adds bold in front.
IPTR dispFunc(Hook *, APTR array, APTR entry)
{
    static std::string shown;
    const auto *e = static_cast<const ListEntry *>(entry);
    shown = e->modified ? "\033b\033-" : "\033-";
    shown += listEDShownLabel(e->label);
    static_cast<char **>(array)[0] = shown.data();
    return 0;
}
Hook dispHook{dispFunc, nullptr, nullptr};

ListEntry *entryAt(const ListEDData &d, LONG pos)
{
    APTR e = nullptr;
    DoMethod(d.list, MUIM_List_GetEntry, pos, &e);
    return static_cast<ListEntry *>(e);
}

constexpr RegistersMenuAttrs menuAttrs{MUIA_listED_New,      MUIA_listED_SaveAs,
                                       MUIA_listED_SaveAll,  MUIA_listED_CloseOthers,
                                       MUIA_listED_CloseAll, MUIA_listED_CloseSelected};

// ---- own methods ----

// Rewrites the entry at pos with a new title, or adds an entry there and selects it, which
// shows its page. A rewrite keeps the entry's mark: the page's changed state alone sets it.
IPTR insert(ListEDData &d, const MUIP_listED_Insert &m)
{
    const auto pos = static_cast<LONG>(m.pos);
    const char *text = reinterpret_cast<const char *>(m.text);
    if (ListEntry *e = entryAt(d, pos)) {
        e->label = text ? text : "";
        DoMethod(d.list, MUIM_List_Redraw, pos);
        return 1;
    }
    ListEntry made{text ? text : "", FALSE};
    const auto at =
        static_cast<LONG>(static_cast<SIPTR>(DoMethod(d.list, MUIM_List_InsertSingle, &made, pos)));
    if (at >= 0)
        SetAttrs(d.list, MUIA_List_Active, at);
    return 1;
}

// The list selects a neighbour of the removed entry and publishes it; the stored index is
// made different first, so that publication is never dropped as equal.
IPTR removeSel(ListEDData &d, const MUIP_listED_RemoveSel &m)
{
    const auto pos = static_cast<LONG>(m.pos);
    if (!entryAt(d, pos))
        return 1;
    d.active = -99;
    DoMethod(d.list, MUIM_List_Remove, pos);
    if (d.active == -99) // the selection did not move (nothing was selected)
        d.active = static_cast<LONG>(static_cast<SIPTR>(xget(d.list, MUIA_List_Active)));
    return 1;
}

IPTR markEntry(ListEDData &d, LONG pos, IPTR mark)
{
    ListEntry *e = entryAt(d, pos);
    if (!e)
        return 1;
    const BOOL modified = mark != LISTED_PLAIN;
    if (e->modified != modified) {
        e->modified = modified;
        DoMethod(d.list, MUIM_List_Redraw, pos);
    }
    return 1;
}

// ---- attributes ----

constexpr AttrField<ListEDData> listEDAttrs[] = {
    attrField<&ListEDData::active>(MUIA_listED_Active, Equal::Drop),
    attrField<&ListEDData::active>(MUIA_listED_ActiveQuiet, Equal::Drop),
    attrField<&ListEDData::width>(MUIA_listED_Width, Equal::Drop),
    attrField<&ListEDData::quietWidth>(MUIA_listED_QuietWidth, Equal::Drop),
    // Requests notify every time, so the same menu choice twice is acted on twice.
    attrField<&ListEDData::newRequest>(MUIA_listED_New, Equal::Keep),
    attrField<&ListEDData::saveAsRequest>(MUIA_listED_SaveAs, Equal::Keep),
    attrField<&ListEDData::closeOthersRequest>(MUIA_listED_CloseOthers, Equal::Keep),
    attrField<&ListEDData::closeSelectedRequest>(MUIA_listED_CloseSelected, Equal::Keep),
    attrField<&ListEDData::closeAllRequest>(MUIA_listED_CloseAll, Equal::Keep),
    attrField<&ListEDData::saveAllRequest>(MUIA_listED_SaveAll, Equal::Keep),
};

// ---- life ----

IPTR mNew(IClass *cl, Object *obj, opSet *msg)
{
    Object *list = MUI_NewObject(MUIC_List, MUIA_Font, MUIV_Font_Tiny, MUIA_List_ConstructHook, &conHook,
                                 MUIA_List_DestructHook, &desHook, MUIA_List_DisplayHook, &dispHook);
    Object *view = list ? MUI_NewObject(MUIC_Listview, MUIA_Listview_List, list, MUIA_Listview_MultiSelect,
                                        MUIV_Listview_MultiSelect_None, MUIA_Listview_DragType,
                                        MUIV_Listview_DragType_None)
                        : nullptr;
    if (!view)
        return 0;
    Object *menu = newRegistersMenu();
    obj = DoSuperNew(cl, obj, msg->ops_AttrList, MUIA_Frame, MUIV_Frame_ReadList, MUIA_ContextMenu,
                     menu ? TRUE : FALSE, MUIA_Group_Child, view);
    if (!obj) {
        if (menu)
            MUI_DisposeObject(menu);
        return 0;
    }
    ListEDData &d = *new (INST_DATA(cl, obj)) ListEDData;
    d.list = list;
    d.contextMenu = menu;
    muiNotify(obj, MUIA_listED_ActiveQuiet, MUIV_EveryTime, list, MUIM_NoNotifySet, MUIA_List_Active,
              MUIV_TriggerValue);
    muiNotify(list, MUIA_List_Active, MUIV_EveryTime, obj, MUIM_Set, MUIA_listED_Active, MUIV_TriggerValue);
    return toIPTR(obj);
}

IPTR mDispose(IClass *cl, Object *obj, Msg msg)
{
    ListEDData &d = data(cl, obj);
    if (d.contextMenu)
        MUI_DisposeObject(d.contextMenu);
    d.~ListEDData();
    return DoSuperMethodA(cl, obj, msg);
}

IPTR mSet(IClass *cl, Object *obj, opSet *msg)
{
    ListEDData &d = data(cl, obj);
    TagItem *walk = msg->ops_AttrList;
    while (TagItem *t = NextTagItem(&walk)) {
        if (const AttrField<ListEDData> *f = findAttr<ListEDData>(listEDAttrs, t->ti_Tag)) {
            storeAttr(*f, d, t);
            continue;
        }
        // A weight set while the width is published is the user's drag of the divider.
        if (t->ti_Tag == MUIA_HorizWeight && !d.quietWidth)
            d.dragged = TRUE;
    }
    return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
}

IPTR mGet(IClass *cl, Object *obj, opGet *msg)
{
    const ListEDData &d = data(cl, obj);
    if (loadAttr<ListEDData>(listEDAttrs, d, msg->opg_AttrID, msg->opg_Storage))
        return TRUE;
    return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
}

IPTR mShow(IClass *cl, Object *obj, Msg msg)
{
    const IPTR rc = DoSuperMethodA(cl, obj, msg);
    // The workspace turns the width into the list-size setting, but only the width the
    // user gave it by dragging the divider: a window resize or a proportioning keeps the
    // setting, which the rounding of widths would otherwise creep.
    ListEDData &d = data(cl, obj);
    const auto width = static_cast<LONG>(xget(obj, MUIA_Width));
    const BOOL publish = d.dragged && !d.quietWidth;
    d.dragged = FALSE;
    if (publish)
        SetAttrs(obj, MUIA_listED_Width, width);
    else
        SetAttrs(obj, MUIA_NoNotify, TRUE, MUIA_listED_Width, width);
    return rc;
}

IPTR listDispatcher(IClass *cl, Object *obj, Msg msg)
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
    case MUIM_Show:
        return mShow(cl, obj, msg);
    case MUIM_ContextMenuBuild: {
        ListEDData &d = data(cl, obj);
        return registersMenuBuild(d.contextMenu, d.menuLabelled,
                                  static_cast<LONG>(xget(d.list, MUIA_List_Entries)));
    }
    case MUIM_ContextMenuChoice:
        registersMenuChoice(obj, reinterpret_cast<MUIP_ContextMenuChoice *>(msg)->item, menuAttrs);
        return 1;
    case MUIM_listED_Insert:
        return insert(data(cl, obj), messageAs<MUIP_listED_Insert>(msg));
    case MUIM_listED_RemoveSel:
        return removeSel(data(cl, obj), messageAs<MUIP_listED_RemoveSel>(msg));
    case MUIM_listED_Select:
        SetAttrs(data(cl, obj).list, MUIA_List_Active,
                 static_cast<LONG>(messageAs<MUIP_listED_Select>(msg).pos));
        return 1;
    case MUIM_listED_ChangeSel:
        return markEntry(data(cl, obj), data(cl, obj).active, messageAs<MUIP_listED_ChangeSel>(msg).mark);
    case MUIM_listED_MarkEntry: {
        const auto &m = messageAs<MUIP_listED_MarkEntry>(msg);
        return markEntry(data(cl, obj), static_cast<LONG>(m.pos), m.mark);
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

std::string_view listEDShownLabel(std::string_view label)
{
    if (!muiLabelIsUtf8(label))
        return label.substr(0, std::min(label.size(), LISTED_SHOWN_CHARS));
    std::size_t chars = 0;
    for (std::size_t i = 0; i < label.size(); ++i) {
        const bool starts = (static_cast<unsigned char>(label[i]) & 0xC0) != 0x80;
        if (starts && ++chars > LISTED_SHOWN_CHARS)
            return label.substr(0, i);
    }
    return label;
}

/*
 * Keeps a context menu with one item per open page in step with attributes and methods set from
 * outside. A new index triggers a hook that looks up the item and sets it as the item attribute,
 * which moves the check mark; title and modified state then apply to that current item. Each item
 * points to a heap label through its user data, and the label has to be deleted along with the
 * item. An index is a position in the menu's child list, so items must be added and removed in
 * step with the pages.
 */
#include "bars/listButGrp.h"

#include "bars/minMaxGrp.h"
#include "core/catalog_ids.h"
#include "core/loc.h"
#include "core/quillax.h"
#include "mui/area.h"
#include "mui/calls.h"
#include "mui/menu.h"
#include "mui/text.h"
#include "system/system.h"
#include "workspace/attrTable.h"

#include <new>
#include <vector>

namespace
{

// What an item carries: the page's name and its modified state, apart from each other.
struct ItemLabel {
    std::string name;
    BOOL modified = FALSE;
};

// Lives in the object's instance memory: mNew constructs it in place and mDispose destroys it by
// hand.
struct ListButGrpData {
    Object *strip = nullptr; // owned
    // Child of strip and disposed with it; null when either of the two could not be made.
    Object *menu = nullptr;
    // The item that title, modified state and removal act on, or null. After a removal it may be
    // an item that is not checked yet.
    Object *current = nullptr;
    LONG count = 0;
    // -1 stands for no index.
    LONG index = -1;
};

ListButGrpData &data(IClass *cl, Object *obj)
{
    return *INST<ListButGrpData>(cl, obj);
}

ItemLabel *labelOf(Object *item)
{
    // The item holds only a plain pointer to its label, so whoever disposes of the item deletes
    // the label too.
    return item ? reinterpret_cast<ItemLabel *>(xget(item, MUIA_UserData)) : nullptr;
}

void showLabel(Object *item)
{
    const ItemLabel *l = labelOf(item);
    if (!l)
        return;
    // On AROS the modified state is written into the title as a star; elsewhere the item turns
    // bold.
    const bool star = system() == System::AROS;
    const std::string title = listButGrpItemTitle(l->name, l->modified != 0, star);
    SetAttrs(item, MUIA_Menuitem_Title, title.c_str(), MUIA_Menuitem_Bold, !star && l->modified);
}

std::vector<Object *> items(const ListButGrpData &d)
{
    std::vector<Object *> out;
    if (!d.menu)
        return out;
    // The child list is read as an array of object pointers that ends with a null entry.
    for (auto **list = reinterpret_cast<Object **>(xget(d.menu, MUIA_Family_List)); list && *list; ++list)
        out.push_back(*list);
    return out;
}

LONG indexOf(const ListButGrpData &d, Object *item)
{
    const std::vector<Object *> all = items(d);
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i] == item)
            return static_cast<LONG>(i);
    return -1;
}

// Checks the item at the index, or none when the index is past the last one.
IPTR selAnItemFunc(Hook *, APTR object, APTR message)
{
    auto *obj = static_cast<Object *>(object);
    const auto *args = static_cast<const IPTR *>(message);
    // The arguments arrive in the order of the notification in mNew: first the instance data, then
    // the new index.
    const ListButGrpData &d = *reinterpret_cast<const ListButGrpData *>(args[0]);
    // Going through the signed type keeps -1 negative, so it selects no item.
    const auto index = static_cast<LONG>(static_cast<SIPTR>(args[1]));
    const std::vector<Object *> all = items(d);
    Object *item = index >= 0 && static_cast<std::size_t>(index) < all.size() ? all[index] : nullptr;
    // Setting the attribute leads through mSet to setItem, which unchecks the old item and checks
    // the new one.
    SetAttrs(obj, MUIA_listButGrp_Item, item);
    return 0;
}
Hook selAnItemHook{selAnItemFunc, nullptr, nullptr};

IPTR mNew(IClass *cl, Object *obj, opSet *msg)
{
    obj = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg)));
    if (!obj)
        return 0;
    // The constructor has to run in the raw instance memory, as index must start at -1 and not at
    // 0.
    ListButGrpData &d = *new (INST_DATA(cl, obj)) ListButGrpData;
    d.menu = MUI_NewObject(MUIC_Menu, MUIA_Menu_Title, _(MSG_SELECT_REGISTER));
    d.strip = d.menu ? MUI_NewObject(MUIC_Menustrip, MUIA_Family_Child, d.menu) : nullptr;
    if (!d.strip)
        d.menu = nullptr; // disposed with the failed strip
    else
        SetAttrs(obj, MUIA_ContextMenu, TRUE);
    // The hook receives the address of the instance data, which stays valid as long as the object
    // itself.
    muiNotify(obj, MUIA_listButGrp_Index, MUIV_EveryTime, MUIV_Notify_Self, MUIM_CallHook, &selAnItemHook, &d,
              MUIV_TriggerValue);
    return toIPTR(obj);
}

IPTR mDispose(IClass *cl, Object *obj, Msg msg)
{
    ListButGrpData &d = data(cl, obj);
    // The labels go first, while their items can still be listed; disposing of the strip takes the
    // menu and the items with it.
    for (Object *item : items(d))
        delete labelOf(item);
    if (d.strip)
        MUI_DisposeObject(d.strip);
    // The superclass frees the instance memory, so the destructor has to run before the call.
    d.~ListButGrpData();
    return DoSuperMethodA(cl, obj, msg);
}

void setItem(ListButGrpData &d, TagItem *t)
{
    auto *item = reinterpret_cast<Object *>(t->ti_Data);
    if (item == d.current) {
        // After remItem the first item is current without being checked, so the mark is set even
        // though the item is the same.
        if (item)
            SetAttrs(item, MUIA_Menuitem_Checked, TRUE);
        // An ignored tag is skipped by the superclass, so an unchanged value sets off no
        // notification.
        t->ti_Tag = TAG_IGNORE;
        return;
    }
    if (d.current)
        SetAttrs(d.current, MUIA_Menuitem_Checked, FALSE);
    d.current = item;
    if (item)
        SetAttrs(item, MUIA_Menuitem_Checked, TRUE);
}

void setTitle(ListButGrpData &d, TagItem *t)
{
    ItemLabel *l = labelOf(d.current);
    const char *text = reinterpret_cast<const char *>(t->ti_Data);
    if (!l || !text)
        return;
    if (l->name == text) {
        t->ti_Tag = TAG_IGNORE;
        return;
    }
    l->name = text;
    showLabel(d.current);
}

void setModified(ListButGrpData &d, TagItem *t)
{
    ItemLabel *l = labelOf(d.current);
    // Any non-zero value becomes TRUE, so a 1 followed by a 5 is no change.
    const BOOL modified = t->ti_Data ? TRUE : FALSE;
    if (!l || l->modified == modified) {
        t->ti_Tag = TAG_IGNORE;
        return;
    }
    l->modified = modified;
    showLabel(d.current);
}

void mSet(ListButGrpData &d, opSet *msg)
{
    TagItem *walk = msg->ops_AttrList;
    while (TagItem *t = NextTagItem(&walk)) {
        switch (t->ti_Tag) {
        case MUIA_listButGrp_Index:
        // Both attributes share one field, but only MUIA_listButGrp_Index has the notification
        // that selects an item.
        case MUIA_listButGrp_ChosenIndex:
            storeDropEqual(d.index, t);
            break;
        case MUIA_listButGrp_Count:
            storeDropEqual(d.count, t);
            break;
        case MUIA_listButGrp_Item:
            setItem(d, t);
            break;
        case MUIA_listButGrp_Title:
            setTitle(d, t);
            break;
        case MUIA_listButGrp_Modified:
            setModified(d, t);
            break;
        default:
            break;
        }
    }
}

IPTR mGet(IClass *cl, Object *obj, opGet *msg)
{
    const ListButGrpData &d = data(cl, obj);
    IPTR *store = msg->opg_Storage;
    switch (msg->opg_AttrID) {
    case MUIA_listButGrp_Index:
    case MUIA_listButGrp_ChosenIndex:
        *store = static_cast<IPTR>(static_cast<SIPTR>(d.index));
        return TRUE;
    case MUIA_listButGrp_Count:
        *store = static_cast<IPTR>(d.count);
        return TRUE;
    case MUIA_listButGrp_Item:
        *store = toIPTR(d.current);
        return TRUE;
    // This is the title as shown, cut to its maximum and with the star where one is used, not the
    // stored name.
    case MUIA_listButGrp_Title:
        *store = d.current ? xget(d.current, MUIA_Menuitem_Title) : 0;
        return TRUE;
    default:
        return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
    }
}

IPTR newItem(Object *obj, ListButGrpData &d)
{
    if (!d.menu)
        return FALSE;
    // The non-throwing form lets a failed allocation end in the same clean-up branch as a failed
    // item.
    auto *label = new (std::nothrow) ItemLabel{_(MSG_NEW_FILE), FALSE};
    Object *item = label ? MUI_NewObject(MUIC_Menuitem, MUIA_Menuitem_Title, label->name.c_str(),
                                         MUIA_Menuitem_Checkit, TRUE, MUIA_UserData, label)
                         : nullptr;
    if (!item || !DoMethod(d.menu, MUIM_Family_AddTail, item)) {
        // The item has not become a child of the menu, so nothing else would dispose of it or its
        // label.
        if (item)
            MUI_DisposeObject(item);
        delete label;
        return FALSE;
    }
    // The count is set as an attribute so that notifications on it run; mSet stores it in d.count
    // on the way.
    SetAttrs(obj, MUIA_listButGrp_Count, d.count + 1);
    return TRUE;
}

// Takes the current item away; without one (no index yet, or one past the last item) nothing
// goes.
IPTR remItem(Object *obj, ListButGrpData &d)
{
    Object *item = d.current;
    // The item has to leave the menu before it is disposed of, or the menu would keep a dangling
    // child. If nothing is removed, the unchanged count is returned.
    if (!item || !DoMethod(d.menu, MUIM_Family_Remove, item))
        return static_cast<IPTR>(d.count);
    delete labelOf(item);
    MUI_DisposeObject(item);
    const std::vector<Object *> rest = items(d);
    d.current = rest.empty() ? nullptr : rest.front();
    // Forgetting the index makes the next one count as new even if the number is the same. With
    // items A, B, C and index 1, removing B and setting 1 again selects C.
    d.index = -1;
    SetAttrs(obj, MUIA_listButGrp_Count, d.count - 1);
    return static_cast<IPTR>(d.count);
}

IPTR markItem(const ListButGrpData &d, const MUIP_listButGrp_MarkItem &m)
{
    const std::vector<Object *> all = items(d);
    const auto index = static_cast<LONG>(m.index);
    // The sign is tested before the cast, since -1 as an unsigned size would become a huge number.
    ItemLabel *l = index >= 0 && static_cast<std::size_t>(index) < all.size() ? labelOf(all[index]) : nullptr;
    const BOOL modified = m.modified ? TRUE : FALSE;
    if (!l)
        return FALSE;
    if (l->modified != modified) {
        l->modified = modified;
        showLabel(all[index]);
    }
    // The result tells whether the item exists, not whether its state changed.
    return TRUE;
}

IPTR contextMenuChoice(Object *obj, ListButGrpData &d, Object *item)
{
    const LONG index = indexOf(d, item);
    if (index < 0)
        return 0;
    // The item comes first, so whoever is notified of the chosen index already finds the right
    // item current. The second attribute does not run the selection hook.
    SetAttrs(obj, MUIA_listButGrp_Item, item);
    SetAttrs(obj, MUIA_listButGrp_ChosenIndex, index);
    return 1;
}

IPTR listButGrpDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW:
        return mNew(cl, obj, reinterpret_cast<opSet *>(msg));
    case OM_DISPOSE:
        return mDispose(cl, obj, msg);
    case OM_SET:
        // This must come before the superclass call, because mSet turns unchanged tags into
        // TAG_IGNORE and the superclass notifies for those that remain.
        mSet(data(cl, obj), reinterpret_cast<opSet *>(msg));
        return DoSuperMethodA(cl, obj, msg);
    case OM_GET:
        return mGet(cl, obj, reinterpret_cast<opGet *>(msg));
    case MUIM_ContextMenuBuild:
        return toIPTR(data(cl, obj).strip);
    case MUIM_ContextMenuChoice:
        return contextMenuChoice(obj, data(cl, obj), reinterpret_cast<MUIP_ContextMenuChoice *>(msg)->item);
    case MUIM_listButGrp_NewItem:
        return newItem(obj, data(cl, obj));
    case MUIM_listButGrp_RemItem:
        return remItem(obj, data(cl, obj));
    case MUIM_listButGrp_MarkItem:
        return markItem(data(cl, obj), messageAs<MUIP_listButGrp_MarkItem>(msg));
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

} // namespace

std::string listButGrpItemTitle(std::string_view name, bool modified, bool starMark)
{
    std::string out(name);
    if (starMark && modified)
        out += " *";
    if (out.size() <= LISTBUTGRP_TITLE_MAX)
        return out;
    // The encoding is judged on the whole text, before the cut can leave a broken character at its
    // end.
    const bool utf8 = muiLabelIsUtf8(out);
    out.resize(LISTBUTGRP_TITLE_MAX);
    if (utf8) {
        // Back to the start of the last character; keep it only when it is whole.
        std::size_t start = out.size();
        // Say the cut leaves two bytes of a three-byte character at positions 257 and 258. One
        // continuation byte is stepped over, so start is 258 and the lead byte is at 257. It calls
        // for 3 bytes, but 259 - 257 = 2 are there, so the text shrinks to 257 bytes.
        while (start > 0 && (static_cast<unsigned char>(out[start - 1]) & 0xC0) == 0x80)
            --start;
        if (start > 0) {
            const auto lead = static_cast<unsigned char>(out[start - 1]);
            const std::size_t len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
            if (out.size() - (start - 1) < len)
                out.resize(start - 1);
        }
    }
    return out;
}

MUI_CustomClass *initListButGrpClass()
{
    // The superclass is passed as a pointer, so minMaxGrpClass has to be created before this
    // class.
    return MUI_CreateCustomClass(nullptr, nullptr, minMaxGrpClass, sizeof(ListButGrpData),
                                 listButGrpDispatcher);
}

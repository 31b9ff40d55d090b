/*
 * Gives a tool-bar button a context menu of recent files and reports the path chosen from it. An
 * update loads the list, builds a table of paths and a table of label copies, and moves up to five
 * ready-made menu items in or out of the menu, or shows a disabled placeholder when there are
 * none. Choosing an item triggers a hook that looks up the path by the item's number and sets it
 * on the button; mSet copies it before the superclass announces it. Menu, items and tables share
 * one instance structure, whose flags tell who must free each item.
 */
#include "bars/subTheButtonRecents.h"

#include "bars/theButtonFields.h"

#include "bars/subTheButtonDropable.h"
#include "core/loc.h"
#include "core/quillax.h"
#include "core/recents.h"
#include "mui/application.h"
#include "mui/area.h"
#include "mui/calls.h"
#include "mui/menu.h"
#include "system/system.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace
{

constexpr LONG FIRST_FILE_ITEM = 261; // user data of the five file items: 261 to 265
constexpr int FILE_ITEMS = 5;

struct RecentsData {
    Object *self = nullptr;
    Object *strip = nullptr;
    Object *menu = nullptr;
    Object *empty = nullptr;
    Object *file[FILE_ITEMS] = {};
    // True while the placeholder is in the menu. An item inside is freed with the menu, one
    // outside by mDispose, so this flag and fileIn must follow each Family call.
    BOOL emptyIn = FALSE;
    BOOL fileIn[FILE_ITEMS] = {};
    STRPTR *paths = nullptr; // what the items open; pathCount entries
    LONG pathCount = 0;
    STRPTR *copies = nullptr; // the items' labels are cut from these; pathCount entries, then NULL
    std::string chosen;       // a copy: the path table goes at the next update
    BOOL menuLocalized = FALSE;
    IPTR contextMenu = 0;
};

RecentsData &data(IClass *cl, Object *obj)
{
    return *INST<RecentsData>(cl, obj);
}

// Stops at the first NULL, so the array needs a NULL after its last string; the calloc of n + 1
// entries in the update gives it, even when the copying broke off halfway.
void freeCopies(STRPTR *copies)
{
    if (!copies)
        return;
    for (STRPTR *c = copies; *c; ++c)
        std::free(*c);
    std::free(copies);
}

void freeTables(RecentsData &d)
{
    freeRecents(d.paths, d.pathCount);
    freeCopies(d.copies);
    // Cleared so that a choice or a dispose after this finds no stale table: openOneRecentFunc
    // returns when paths is null.
    d.paths = nullptr;
    d.copies = nullptr;
    d.pathCount = 0;
}

// The menu notification's words: the button's data and the chosen item's number.
struct OpenOneRecentMsg {
    // These two fields must keep the order and size of the parameters that mNew puts after the
    // hook in muiNotify.
    IPTR data;
    IPTR item;
};

IPTR openOneRecentFunc(Hook *, APTR object, APTR message)
{
    const auto *m = static_cast<const OpenOneRecentMsg *>(message);
    auto *d = reinterpret_cast<RecentsData *>(m->data);
    // Item 263 gives entry 2. With two files, pathCount is 2 and the choice is ignored.
    const LONG entry = static_cast<LONG>(m->item) - FIRST_FILE_ITEM;
    if (!d->paths || entry < 0 || entry >= d->pathCount || !d->paths[entry])
        return 0;
    SetAttrs(static_cast<Object *>(object), MUIA_subTheButtonRecents_File, d->paths[entry]);
    return 0;
}

Hook openOneRecentHook{openOneRecentFunc, nullptr, nullptr};

// The disabled "<Empty>" item alone, as when there is no file.
void showEmpty(RecentsData &d)
{
    for (int i = 0; i < FILE_ITEMS; ++i)
        if (d.fileIn[i]) {
            DoMethod(d.menu, MUIM_Family_Remove, d.file[i]);
            d.fileIn[i] = FALSE;
        }
    if (!d.emptyIn) {
        DoMethod(d.menu, MUIM_Family_AddTail, d.empty);
        d.emptyIn = TRUE;
    }
    SetAttrs(d.empty, MUIA_Menuitem_Enabled, FALSE);
}

IPTR mNew(IClass *cl, Object *obj, opSet *msg)
{
    Object *empty = MUI_NewObject(MUIC_Menuitem, MUIA_Menuitem_Title, getMenuString(MSG_EMPTY));
    Object *file[FILE_ITEMS] = {};
    bool made = empty != nullptr;
    for (int i = 0; made && i < FILE_ITEMS; ++i) {
        file[i] = MUI_NewObject(MUIC_Menuitem, MUIA_Menuitem_Title, getMenuString(MSG_EMPTY), MUIA_UserData,
                                FIRST_FILE_ITEM + i);
        made = file[i] != nullptr;
    }
    if (made)
        obj = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg)));
    if (!made || !obj) {
        // The array started as nulls: if the third item fails, the first two are freed and the
        // rest skipped.
        for (Object *o : file)
            if (o)
                DisposeObject(o);
        if (empty)
            DisposeObject(empty);
        return 0;
    }
    RecentsData &d = *new (INST_DATA(cl, obj)) RecentsData;
    d.self = obj;
    d.empty = empty;
    for (int i = 0; i < FILE_ITEMS; ++i)
        d.file[i] = file[i];
    d.menu = MUI_NewObject(MUIC_Menu, MUIA_Menu_Title, "?", MUIA_UserData, MENU_BUTTON);
    d.strip = d.menu ? MUI_NewObject(MUIC_Menustrip, MUIA_Family_Child, d.menu) : nullptr;
    // A failed strip didn't take the menu over, so it is freed here; the null menu makes each
    // update return 0 early.
    if (!d.strip && d.menu) {
        DisposeObject(d.menu);
        d.menu = nullptr;
    }
    for (int i = 0; i < FILE_ITEMS; ++i)
        muiNotify(d.file[i], MUIA_Menuitem_Trigger, MUIV_EveryTime, obj, MUIM_CallHook, &openOneRecentHook,
                  &d, FIRST_FILE_ITEM + i);
    if (system() == System::AROS)
        SetAttrs(obj, MUIA_NoNotify, TRUE, MUIA_ContextMenu, TRUE);
    return toIPTR(obj);
}

IPTR mDispose(IClass *cl, Object *obj, Msg msg)
{
    RecentsData &d = data(cl, obj);
    freeTables(d);
    // The menu disposes of the items it holds.
    if (!d.emptyIn)
        DisposeObject(d.empty);
    for (int i = 0; i < FILE_ITEMS; ++i)
        if (!d.fileIn[i])
            DisposeObject(d.file[i]);
    if (d.strip)
        DisposeObject(d.strip);
    d.~RecentsData();
    return DoSuperMethodA(cl, obj, msg);
}

IPTR mSet(IClass *cl, Object *obj, opSet *msg)
{
    RecentsData &d = data(cl, obj);
    TagItem *walk = msg->ops_AttrList;
    while (TagItem *t = NextTagItem(&walk)) {
        switch (t->ti_Tag) {
        case MUIA_subTheButtonRecents_File:
            // A pointer to the button's own string is left alone; any other is copied. The tag is
            // then pointed at the copy, because watchers get its value and the path table is freed
            // at the next update.
            if (t->ti_Data != toIPTR(d.chosen.c_str()))
                d.chosen = t->ti_Data ? reinterpret_cast<CONST_STRPTR>(t->ti_Data) : "";
            t->ti_Data = toIPTR(d.chosen.c_str());
            break;
        case MUIA_ContextMenu:
            // The base class sets this at each setup; a repeated value is dropped before the
            // superclass sees it.
            if (t->ti_Data == d.contextMenu)
                t->ti_Tag = TAG_IGNORE;
            else
                d.contextMenu = t->ti_Data;
            break;
        default:
            break;
        }
    }
    return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
}

IPTR mGet(IClass *cl, Object *obj, opGet *msg)
{
    if (msg->opg_AttrID == MUIA_subTheButtonRecents_File) {
        const std::string &chosen = data(cl, obj).chosen;
        *msg->opg_Storage = chosen.empty() ? 0 : toIPTR(chosen.c_str());
        return TRUE;
    }
    return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
}

IPTR mContextMenuBuild(IClass *cl, Object *obj)
{
    RecentsData &d = data(cl, obj);
    if (!d.strip)
        return 0;
    if (!d.menuLocalized) {
        SetAttrs(d.menu, MUIA_Menu_Title, _(MSG_BUTTON_OPEN_RECENTS));
        d.menuLocalized = TRUE;
    }
    (void)obj;
    // Returned without asking the base class, whose Remove menu is therefore not shown for this
    // button.
    return toIPTR(d.strip);
}

IPTR mUpdateRecentsLabels(IClass *cl, Object *obj, MUIP_subTheButtonRecents_UpdateRecentsLabels *msg)
{
    RecentsData &d = data(cl, obj);
    if (!d.menu)
        return 0;
    STRPTR buffer = loadRecents();
    if (!buffer) {
        showEmpty(d);
        return 1;
    }
    freeTables(d);
    LONG n = 0;
    STRPTR *paths = convertRecents(buffer, &n);
    auto *copies = static_cast<STRPTR *>(std::calloc(static_cast<std::size_t>(n) + 1, sizeof(STRPTR)));
    auto *labels = static_cast<STRPTR *>(std::calloc(static_cast<std::size_t>(n) + 1, sizeof(STRPTR)));
    bool ok = (paths || n == 0) && copies && labels;
    for (LONG i = 0; ok && i < n; ++i) {
        copies[i] = paths[i] ? strdup(paths[i]) : nullptr;
        ok = copies[i] != nullptr;
        if (ok)
            labels[i] = convertStrToMenuLabel(copies[i], msg->maxLabelLength);
    }
    if (!ok) {
        freeRecents(paths, n);
        freeCopies(copies);
        std::free(labels);
        std::free(buffer);
        if (Object *app = reinterpret_cast<Object *>(xget(obj, MUIA_ApplicationObject)))
            DoMethod(app, MUIM_Application_InputBuffered);
        return 0;
    }
    d.paths = paths;
    d.pathCount = n;
    d.copies = copies;
    for (int i = 0; i < FILE_ITEMS && i < n; ++i) {
        SetAttrs(d.file[i], MUIA_Menuitem_Title, labels[i]);
        if (d.fileIn[i])
            continue;
        // The items in the menu are a run from the first: when file[i] is missing, file[i - 1] has
        // been put in already, so it can serve as the place to insert after.
        if (i == 0)
            DoMethod(d.menu, MUIM_Family_AddTail, d.file[0]);
        else
            DoMethod(d.menu, MUIM_Family_Insert, d.file[i], d.file[i - 1]);
        d.fileIn[i] = TRUE;
        if (i == 0 && d.emptyIn) {
            DoMethod(d.menu, MUIM_Family_Remove, d.empty);
            d.emptyIn = FALSE;
        }
    }
    // Going from five files to two takes items 2, 3 and 4 out; they stay alive for a later, longer
    // list.
    for (int i = static_cast<int>(n); i < FILE_ITEMS; ++i)
        if (d.fileIn[i]) {
            DoMethod(d.menu, MUIM_Family_Remove, d.file[i]);
            d.fileIn[i] = FALSE;
        }
    if (n == 0)
        showEmpty(d);
    // Only the array goes: the strings it pointed to lie in copies, which the button keeps until
    // the next update.
    std::free(labels);
    std::free(buffer);
    return 1;
}

IPTR subTheButtonRecentsDispatcher(IClass *cl, Object *obj, Msg msg)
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
    case MUIM_ContextMenuBuild:
        return mContextMenuBuild(cl, obj);
    case MUIM_ContextMenuChoice:
        return 1; // the items act through their triggers
    case MUIM_subTheButtonRecents_UpdateRecentsLabels:
        return mUpdateRecentsLabels(cl, obj,
                                    reinterpret_cast<MUIP_subTheButtonRecents_UpdateRecentsLabels *>(msg));
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

} // namespace

MUI_CustomClass *initsubTheButtonRecentsClass()
{
    // The superclass is a private class passed by pointer, so it must have been created before
    // this is called.
    return MUI_CreateCustomClass(nullptr, nullptr, subTheButtonDropableClass, sizeof(RecentsData),
                                 subTheButtonRecentsDispatcher);
}

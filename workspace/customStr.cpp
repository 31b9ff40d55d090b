/*
 * Builds a MUI string class on top of BetterString, with a context menu of its own and a few
 * Control keys held back from the string. Creation makes the menu strip, which stays in the
 * instance data until disposal. Each request to build the menu refreshes the strip from the
 * string's marking and the clipboard, and the user's choice goes back to the string as a
 * BetterString action. The key handler is in place only between setup and cleanup. On AROS no
 * strip is made, so a menu request there answers 0.
 */
#include "workspace/customStr.h"

#include "core/catalog_ids.h"
#include "core/loc.h"
#include "core/utils.h"
#include "devices/keymap.h"
#include "mcc/mcc.h"
#include "mui/area.h"
#include "mui/menu.h"
#include "mui/window.h"
#include "system/system.h"

#include <new>
#include <vector>

namespace
{

constexpr LONG MENU_STRING = MSG_STRING;
// The items by their catalog numbers, with the action each asks of the string.
struct StringItem {
    LONG number;
    IPTR action;
};
// One table serves both directions: the labels are set from `number`, and a choice is turned into
// `action`. An item added here needs its twin in newStrip(), since the labels go to what
// menuItem() finds there.
constexpr StringItem items[] = {
    {MSG_CUT, MUIV_BetterString_DoAction_Cut},
    {MSG_COPY, MUIV_BetterString_DoAction_Copy},
    {MSG_PASTE, MUIV_BetterString_DoAction_Paste},
    {MSG_BUTTON_SELECT_ALL, MUIV_BetterString_DoAction_SelectAll},
};

// Constructed in mNew() once the superclass has made the object, and destroyed by hand in
// mDispose(), as MUI supplies only raw instance memory.
struct CustomStrData {
    Object *strip = nullptr;
    BOOL labelled = FALSE;
    MUI_EventHandlerNode handler{};
    BOOL handlerAdded = FALSE;
};

CustomStrData &data(IClass *cl, Object *obj)
{
    return *INST<CustomStrData>(cl, obj);
}

Object *menuItem(Object *strip, LONG number)
{
    return reinterpret_cast<Object *>(DoMethod(strip, MUIM_FindUData, number));
}

// The titles are "?" until the first mContextMenuBuild(); the catalog number kept in MUIA_UserData
// is what finds an item again, both for its title and for the choice.
Object *newStrip()
{
    auto item = [](LONG number) {
        return MUI_NewObject(MUIC_Menuitem, MUIA_Menuitem_Title, "?", MUIA_UserData, number);
    };
    return MUI_NewObject(MUIC_Menustrip, MUIA_Family_Child,
                         MUI_NewObject(MUIC_Menu, MUIA_Menu_Title, "?", MUIA_UserData, MENU_STRING,
                                       MUIA_Family_Child, item(MSG_CUT), MUIA_Family_Child, item(MSG_COPY),
                                       MUIA_Family_Child, item(MSG_PASTE), MUIA_Family_Child,
                                       MUI_NewObject(MUIC_Menuitem, MUIA_Menuitem_Title, NM_BARLABEL),
                                       MUIA_Family_Child, item(MSG_BUTTON_SELECT_ALL)));
}

IPTR mNew(IClass *cl, Object *obj, opSet *msg)
{
    const bool aros = system() == System::AROS;
    // The AROS build offers no menu on the string at all.
    std::vector<TagItem> tags;
    // The caller's list is copied, not changed; NextTagItem() follows chained lists and skips
    // ignored tags, so the copy is flat and needs its own TAG_DONE.
    TagItem *walk = msg->ops_AttrList;
    while (TagItem *t = NextTagItem(&walk))
        if (!(aros && t->ti_Tag == MUIA_ContextMenu))
            tags.push_back(*t);
    tags.push_back({TAG_DONE, 0});
    obj = DoSuperNew(cl, obj, tags.data(), MUIA_CycleChain, TRUE);
    if (!obj)
        return 0;
    CustomStrData &d = *new (INST_DATA(cl, obj)) CustomStrData;
    if (!aros)
        d.strip = newStrip();
    return toIPTR(obj);
}

IPTR mDispose(IClass *cl, Object *obj, Msg msg)
{
    CustomStrData &d = data(cl, obj);
    // The strip belongs to this object, so it is freed here; the superclass goes last because it
    // releases the memory `d` lies in.
    if (d.strip)
        DisposeObject(d.strip);
    d.~CustomStrData();
    return DoSuperMethodA(cl, obj, msg);
}

IPTR mSetup(IClass *cl, Object *obj, Msg msg)
{
    if (!DoSuperMethodA(cl, obj, msg))
        return FALSE;
    CustomStrData &d = data(cl, obj);
    // A handler that could not be added does not fail the setup: the string then works without the
    // key filter, and `handlerAdded` tells mCleanup() so.
    if (muiAddEventHandler(obj, cl, d.handler, IDCMP_RAWKEY, 1))
        d.handlerAdded = TRUE;
    return TRUE;
}

IPTR mCleanup(IClass *cl, Object *obj, Msg msg)
{
    muiRemEventHandler(obj, data(cl, obj).handler, data(cl, obj).handlerAdded);
    return DoSuperMethodA(cl, obj, msg);
}

// Ctrl+R, Ctrl+T and Ctrl+. are the editor's (Replace All, the tool-bar settings, Find
// Previous): the string never takes them.
IPTR mHandleEvent(IClass *cl, Object *obj, MUIP_HandleEvent *msg)
{
    const IntuiMessage *im = msg->imsg;
    if (im && im->Class == IDCMP_RAWKEY && (im->Qualifier & IEQUALIFIER_CONTROL)) {
        InputEvent ie;
        ie.ie_Class = IECLASS_RAWKEY;
        ie.ie_Code = im->Code;
        ie.ie_Qualifier = im->Qualifier;
        char buffer[4];
        const LONG n = MapRawKey(&ie, buffer, sizeof buffer, nullptr);
        if (n == 1 && (buffer[0] == 'r' || buffer[0] == 't' || buffer[0] == '.'))
            return MUI_EventHandlerRC_Eat;
    }
    return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
}

IPTR mContextMenuBuild(IClass *cl, Object *obj)
{
    CustomStrData &d = data(cl, obj);
    if (!d.strip)
        return 0;
    if (!d.labelled) {
        SetAttrs(menuItem(d.strip, MENU_STRING), MUIA_Menu_Title, _(MSG_STRING));
        for (const StringItem &i : items)
            SetAttrs(menuItem(d.strip, i.number), MUIA_Menuitem_Title, _(i.number));
        d.labelled = TRUE;
    }
    const bool marked = xget(obj, MUIA_BetterString_SelectSize) != 0;
    SetAttrs(menuItem(d.strip, MSG_CUT), MUIA_Menuitem_Enabled, marked);
    SetAttrs(menuItem(d.strip, MSG_COPY), MUIA_Menuitem_Enabled, marked);
    SetAttrs(menuItem(d.strip, MSG_PASTE), MUIA_Menuitem_Enabled, marked || clipContent());
    return toIPTR(d.strip);
}

IPTR mContextMenuChoice(Object *obj, MUIP_ContextMenuChoice *msg)
{
    // No item gives 0, and a number outside the table starts no action; the answer is 1 in either
    // case.
    const auto number = msg->item ? static_cast<LONG>(xget(msg->item, MUIA_UserData)) : 0;
    for (const StringItem &i : items)
        if (i.number == number)
            DoMethod(obj, MUIM_BetterString_DoAction, i.action);
    return 1;
}

IPTR customStrDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW:
        return mNew(cl, obj, reinterpret_cast<opSet *>(msg));
    case OM_DISPOSE:
        return mDispose(cl, obj, msg);
    case MUIM_Setup:
        return mSetup(cl, obj, msg);
    case MUIM_Cleanup:
        return mCleanup(cl, obj, msg);
    case MUIM_HandleEvent:
        return mHandleEvent(cl, obj, reinterpret_cast<MUIP_HandleEvent *>(msg));
    case MUIM_ContextMenuBuild:
        return mContextMenuBuild(cl, obj);
    case MUIM_ContextMenuChoice:
        return mContextMenuChoice(obj, reinterpret_cast<MUIP_ContextMenuChoice *>(msg));
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

} // namespace

MUI_CustomClass *initcustomStrClass()
{
    return MUI_CreateCustomClass(nullptr, MUIC_BetterString, nullptr, sizeof(CustomStrData),
                                 customStrDispatcher);
}

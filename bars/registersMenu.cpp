/*
 * Builds the context menu of the register tabs, prepares it before each showing and turns a choice
 * into an attribute set on the owner. The catalog number in an item's user data ties the steps
 * together: it finds the item, gives its label and identifies the choice. The strip is created
 * with placeholder titles, and the first build fills them in.
 */
#include "bars/registersMenu.h"

#include "core/catalog_ids.h"
#include "core/loc.h"
#include "mui/area.h"
#include "mui/menu.h"

namespace
{

struct Item {
    LONG number; // user data: the catalog number of its label
    // Points to a member of RegistersMenuAttrs, so each caller can supply attributes of its own
    // for the same menu.
    IPTR RegistersMenuAttrs::*attr;
    bool needsTwo; // offered with two or more pages only
};
// An item added here also has to be created in newRegistersMenu, which alone fixes the order
// shown.
constexpr Item items[] = {
    {MSG_NEW, &RegistersMenuAttrs::newPage, false},
    {MSG_SAVE_AS, &RegistersMenuAttrs::saveAs, false},
    {MSG_SAVE_ALL, &RegistersMenuAttrs::saveAll, true},
    {MSG_CLOSE_OTHERS, &RegistersMenuAttrs::closeOthers, true},
    {MSG_CLOSE_ALL, &RegistersMenuAttrs::closeAll, true},
    {MSG_CLOSE_SELECTED, &RegistersMenuAttrs::closeSelected, true},
};

Object *menuItem(Object *strip, LONG number)
{
    // The search goes by number, so a number may appear only once in the strip.
    return reinterpret_cast<Object *>(DoMethod(strip, MUIM_FindUData, number));
}

} // namespace

Object *newRegistersMenu()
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

IPTR registersMenuBuild(Object *strip, BOOL &labelled, LONG pages)
{
    if (!strip)
        return 0;
    // The flag belongs to the caller and must start as FALSE for each new strip, or its titles
    // stay "?".
    if (!labelled) {
        SetAttrs(menuItem(strip, MSG_REGISTERS), MUIA_Menu_Title, _(MSG_REGISTERS));
        for (const Item &i : items)
            SetAttrs(menuItem(strip, i.number), MUIA_Menuitem_Title, _(i.number));
        labelled = TRUE;
    }
    // Set at every build, as the number of pages changes: 1 page disables these items, 2 enable
    // them.
    const BOOL several = pages >= 2;
    for (const Item &i : items)
        if (i.needsTwo)
            SetAttrs(menuItem(strip, i.number), MUIA_Menuitem_Enabled, several);
    return toIPTR(strip);
}

void registersMenuChoice(Object *owner, Object *item, const RegistersMenuAttrs &attrs)
{
    const auto chosen = static_cast<LONG>(xget(item, MUIA_UserData));
    // A number that is not in the table sets nothing.
    for (const Item &i : items)
        if (i.number == chosen)
            SetAttrs(owner, attrs.*i.attr, TRUE);
}

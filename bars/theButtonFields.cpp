/*
 * Turns a tool-bar button's creation tags into a plain record, answers gets from that record and
 * builds the button's small context menu. The menu starts with placeholder titles, and its parts
 * are found again by user data when the real titles are set.
 */
#include "bars/theButtonFields.h"

#include "core/loc.h"
#include "mcc/thebar.h"
#include "mui/menu.h"

TheButtonFields readTheButtonFields(TagItem *list)
{
    TheButtonFields f;
    f.id = static_cast<LONG>(GetTagData(MUIA_TheButton_ID, DEFAULT_BUTTON_ID, list));
    // The defaults apply when a tag is missing; a tag given as null stays null. The texts are kept
    // as pointers, not copied, so they must outlive the record.
    f.label =
        reinterpret_cast<CONST_STRPTR>(GetTagData(MUIA_TheButton_Label, toIPTR(_(MSG_SEPARATOR)), list));
    f.help = reinterpret_cast<CONST_STRPTR>(GetTagData(MUIA_ShortHelp, toIPTR(" "), list));
    f.toggle = GetTagData(MUIA_TheButton_Toggle, 0, list) ? 1 : 0;
    f.immediate = GetTagData(MUIA_TheButton_Immediate, 0, list) ? 1 : 0;
    f.noClick = GetTagData(MUIA_TheButton_NoClick, 0, list) ? 1 : 0;
    return f;
}

// False leaves the store untouched, so the caller can pass the get on. IDs are widened through
// SIPTR to keep a negative number negative in a wider IPTR.
bool getTheButtonField(const TheButtonFields &f, const TheButtonAttrs &attrs, IPTR attr, IPTR *store)
{
    if (attr == attrs.label)
        *store = toIPTR(f.label);
    else if (attr == attrs.help)
        *store = toIPTR(f.help);
    else if (attr == attrs.image)
        *store = static_cast<IPTR>(static_cast<SIPTR>(f.id == 0 ? MUIV_TheBar_ImageSpacer : f.id));
    else if (attr == MUIA_TheButton_ID)
        *store = static_cast<IPTR>(static_cast<SIPTR>(f.id));
    else if (attr == MUIA_TheButton_Toggle)
        *store = static_cast<IPTR>(f.toggle);
    else if (attr == MUIA_TheButton_Immediate)
        *store = static_cast<IPTR>(f.immediate);
    else if (attr == MUIA_TheButton_NoClick)
        *store = static_cast<IPTR>(f.noClick);
    else
        return false;
    return true;
}

// The item's number must differ from MENU_BUTTON, as titleButtonMenu finds the two objects by
// these numbers.
Object *newButtonMenuStrip(LONG itemData)
{
    return MUI_NewObject(
        MUIC_Menustrip, MUIA_Family_Child,
        MUI_NewObject(MUIC_Menu, MUIA_Menu_Title, "?", MUIA_UserData, MENU_BUTTON, MUIA_Family_Child,
                      MUI_NewObject(MUIC_Menuitem, MUIA_Menuitem_Title, "?", MUIA_UserData, itemData)));
}

void titleButtonMenu(Object *strip, CONST_STRPTR label, LONG itemData, CONST_STRPTR itemTitle)
{
    SetAttrs(reinterpret_cast<Object *>(DoMethod(strip, MUIM_FindUData, MENU_BUTTON)), MUIA_Menu_Title,
             label);
    SetAttrs(reinterpret_cast<Object *>(DoMethod(strip, MUIM_FindUData, itemData)), MUIA_Menuitem_Title,
             itemTitle);
}

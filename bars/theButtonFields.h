// What the tool-bar button classes share: the fields a button is made with (its ID, texts and
// kind, as the bar passes them from the record), their answers to a get, and the one-item
// context menu titled with the button's label.
#pragma once

#include "mui/muimaster.h"

inline constexpr LONG DEFAULT_BUTTON_ID = 600;
inline constexpr LONG MENU_BUTTON = 458; // the user data of a button's context menu

struct TheButtonFields {
    LONG id = DEFAULT_BUTTON_ID;
    CONST_STRPTR label = nullptr;
    CONST_STRPTR help = nullptr;
    WORD toggle = 0, immediate = 0, noClick = 0;
};
TheButtonFields readTheButtonFields(TagItem *list);

// The class's own attributes for the label, the help and the image (the ID; -4 for ID 0).
struct TheButtonAttrs {
    IPTR label, help, image;
};
// False when the attribute is none of these nor the ID, toggle, immediate and no-click ones.
bool getTheButtonField(const TheButtonFields &f, const TheButtonAttrs &attrs, IPTR attr, IPTR *store);

// A menu strip of one menu (MENU_BUTTON) holding one item of the given user data; both titled
// "?" until the menu is first built.
Object *newButtonMenuStrip(LONG itemData);
// At the first build: the menu titled with the label, the item with its text.
void titleButtonMenu(Object *strip, CONST_STRPTR label, LONG itemData, CONST_STRPTR itemTitle);

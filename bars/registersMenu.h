// The "Registers" context menu that the tabs and the file list both offer.
#pragma once

#include "mui/muimaster.h"

// The attribute of the menu's owner that each item sets to TRUE.
struct RegistersMenuAttrs {
    IPTR newPage, saveAs, saveAll, closeOthers, closeAll, closeSelected;
};

// A strip whose titles are "?" until the first build.
Object *newRegistersMenu();
// The strip as the next context menu: titled at the first build, the items that need another
// page enabled with two or more pages only.
IPTR registersMenuBuild(Object *strip, BOOL &labelled, LONG pages);
// Sets the owner's attribute of the chosen item.
void registersMenuChoice(Object *owner, Object *item, const RegistersMenuAttrs &attrs);

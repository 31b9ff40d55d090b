// The subTheButtonDropable class: a tool-bar button in edit mode. It can be dragged, takes
// drops, tells on which side of it something was dropped and offers "Remove".
#pragma once

#include "mui/muimaster.h"

inline constexpr IPTR MUIA_subTheButtonDropable_Label = 0x80000A8C;         // G STRPTR
inline constexpr IPTR MUIA_subTheButtonDropable_Help = 0x80000A8D;          // G STRPTR
inline constexpr IPTR MUIA_subTheButtonDropable_DropSide = 0x80000A8E;      // SG LONG DropSide
inline constexpr IPTR MUIA_subTheButtonDropable_DroppedObject = 0x80000A8F; // SG Object *
inline constexpr IPTR MUIA_subTheButtonDropable_Image = 0x80000A90;         // G LONG: the ID, -4 for 0
inline constexpr IPTR MUIA_subTheButtonDropable_Remove = 0x80000A92;        // SG LONG: own ID, from the menu

// Where the last drag over a button was.
enum DropSide : LONG {
    DROP_BEFORE = 20,
    DROP_MIDDLE = 21, // counts as after
    DROP_AFTER = 22,
};

MUI_CustomClass *initsubTheButtonDropableClass();

// The drop mark: two dashed columns inside the button's left edge (DROP_BEFORE) or its right
// edge (DROP_MIDDLE, DROP_AFTER), drawn only while the button is shown in a group of a window.
void dashedBut_new(Object *button, LONG side);
// Takes both marks away by redrawing `redrawn` (the button's parent, or the button itself)
// over the button's edge columns.
void dashedBut_destroy(Object *button, Object *redrawn);
// The side of a button a pointer at x (window coordinates) is on; the middle pixel is
// left + (width - 1) / 2.
LONG dropSideAt(LONG x, LONG left, LONG width);

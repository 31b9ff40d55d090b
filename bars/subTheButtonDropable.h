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

// The subTheButtonNOTDropable class: a tool-bar button in normal mode and a palette button: it
// can be dragged, takes no drops and offers "Add".
#pragma once

#include "mui/muimaster.h"

inline constexpr IPTR MUIA_subTheButtonNOTDropable_Label = 0x8000125C;       // G STRPTR
inline constexpr IPTR MUIA_subTheButtonNOTDropable_Help = 0x8000125D;        // G STRPTR
inline constexpr IPTR MUIA_subTheButtonNOTDropable_Add = 0x80001263;         // SG Object *: the menu's Add
inline constexpr IPTR MUIA_subTheButtonNOTDropable_ContextMenu = 0x80001264; // SG BOOL
inline constexpr IPTR MUIA_subTheButtonNOTDropable_Image = 0x80001265;       // G LONG: the ID, -4 for 0

MUI_CustomClass *initsubTheButtonNOTDropableClass();

// The subNListtree class: the search results' tree, which says when Return is pressed in it.
#pragma once

#include "mui/muimaster.h"

// Set TRUE each time Return goes down in the tree (never reset by the class).
inline constexpr IPTR MUIA_subNListtree_ReturnKey = 0x800009C4;

MUI_CustomClass *initsubNListtreeClass();

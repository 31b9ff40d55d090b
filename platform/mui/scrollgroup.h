// The Scrollgroup class: one virtual group with scroll bars that move its view.
#pragma once

#include "mui/virtgroup.h"

// ---- attributes ----
inline constexpr IPTR MUIA_Scrollgroup_Contents = 0x8F420E01;     // I.G Object *: a Virtgroup (owned)
inline constexpr IPTR MUIA_Scrollgroup_FreeHoriz = 0x8F420E02;    // ISG BOOL, default TRUE: a horizontal bar
inline constexpr IPTR MUIA_Scrollgroup_FreeVert = 0x8F420E03;     // ISG BOOL, default TRUE: a vertical bar
inline constexpr IPTR MUIA_Scrollgroup_UseWinBorder = 0x8F420E04; // I.G BOOL: accepted

inline constexpr const char *MUIC_Scrollgroup = "Scrollgroup.mui";
IClass *ScrollgroupClass();

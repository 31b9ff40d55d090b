// The subVirtGrpDD class: the palette of the tool-bar settings window. Tool-bar buttons dropped
// on it are reported by their ID, and the pointer over it shows what a drag would do.
#pragma once

#include "mui/muimaster.h"

inline constexpr IPTR MUIA_subVirtGrpDD_DroppedID = 0x80000BB9; // SG LONG: the bar button last dropped

MUI_CustomClass *initsubVirtGrpDDClass();

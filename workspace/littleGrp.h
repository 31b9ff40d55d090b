// A group that is either narrow (no wider than its minimum) or a stack of pages driven by two
// attributes, so that two sources can each drive and listen to the visible page.
#pragma once

#include "mui/muimaster.h"

inline constexpr IPTR MUIA_littleGrp_Page = 0x80000384;
inline constexpr IPTR MUIA_littleGrp_PageAlt = 0x80000385;
inline constexpr IPTR MUIA_littleGrp_Narrow = 0x80000386;

MUI_CustomClass *initLittleGrpClass();

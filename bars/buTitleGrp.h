// The buTitleGrp class: the virtual group holding the register tabs, with the "Registers"
// context menu.
#pragma once

#include "mui/muimaster.h"

inline constexpr IPTR MUIA_buTitleGrp_New = 0x800007D0;
inline constexpr IPTR MUIA_buTitleGrp_SaveAs = 0x800007D1;
inline constexpr IPTR MUIA_buTitleGrp_CloseOthers = 0x800007D2;
inline constexpr IPTR MUIA_buTitleGrp_CloseSelected = 0x800007D3;
inline constexpr IPTR MUIA_buTitleGrp_CloseAll = 0x800007D4;
inline constexpr IPTR MUIA_buTitleGrp_SaveAll = 0x800007D5;
inline constexpr IPTR MUIA_buTitleGrp_Count = 0x800007D6;

MUI_CustomClass *initbuTitleGrpClass();

// The listED class.
#pragma once

#include "mui/muimaster.h"

inline constexpr IPTR MUIA_listED_Active = 0x80001B58;
inline constexpr IPTR MUIA_listED_ActiveQuiet = 0x80001B62;
inline constexpr IPTR MUIA_listED_Width = 0x80001B6C;
inline constexpr IPTR MUIA_listED_QuietWidth = 0x80001B76;
inline constexpr IPTR MUIA_listED_New = 0x80001B80;
inline constexpr IPTR MUIA_listED_SaveAs = 0x80001B8A;
inline constexpr IPTR MUIA_listED_CloseOthers = 0x80001B94;
inline constexpr IPTR MUIA_listED_CloseSelected = 0x80001B9E;
inline constexpr IPTR MUIA_listED_CloseAll = 0x80001BA8;
inline constexpr IPTR MUIA_listED_SaveAll = 0x80001BB2;
inline constexpr IPTR MUIM_listED_Insert = 0x80001D4C;
inline constexpr IPTR MUIM_listED_RemoveSel = 0x80001D56;
inline constexpr IPTR MUIM_listED_Select = 0x80001D60;
inline constexpr IPTR MUIM_listED_ChangeSel = 0x80001D6A;

MUI_CustomClass *initlistClass();

// The findIntoFilesBar class.
#pragma once

#include "mui/muimaster.h"

inline constexpr IPTR MUIA_findIntoFilesBar_Close = 0x80000961;
inline constexpr IPTR MUIA_findIntoFilesBar_ContextMenu = 0x80000964;
inline constexpr IPTR MUIA_findIntoFilesBar_NoImages = 0x80000965;
inline constexpr IPTR MUIA_findIntoFilesBar_SearchString = 0x80000966;
inline constexpr IPTR MUIA_findIntoFilesBar_SetText = 0x80000967;
inline constexpr IPTR MUIA_findIntoFilesBar_DoubleClicked = 0x80000968;
inline constexpr IPTR MUIM_findIntoFilesBar_Search = 0x80000994;
inline constexpr IPTR MUIM_findIntoFilesBar_FreeResources = 0x80000995;
inline constexpr IPTR MUIM_findIntoFilesBar_RemoveNode = 0x80000996;
inline constexpr IPTR MUIM_findIntoFilesBar_Clip = 0x80000997;

MUI_CustomClass *initFindIntoFilesBarClass();

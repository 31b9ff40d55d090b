// The goToLine class.
#pragma once

#include "mui/muimaster.h"

inline constexpr IPTR MUIA_goToLine_Command = 0x800004B0;
inline constexpr IPTR MUIA_goToLine_Close = 0x800004B1;
// The owner's answer to a command: 1 when it succeeded, 0 when it did not.
inline constexpr IPTR MUIA_goToLine_State = 0x800004B2;
inline constexpr IPTR MUIA_goToLine_NoImages = 0x800004B3;

MUI_CustomClass *initGoToLineClass();

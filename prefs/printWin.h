// The printWin class: the print options window (text mode, font) and the printer setup buttons.
#pragma once

#include "mui/muimaster.h"

inline constexpr IPTR MUIA_printWin_Close = 0x80000898;
inline constexpr IPTR MUIA_printWin_TextMode = 0x80000899;
inline constexpr IPTR MUIA_printWin_CustomFont = 0x8000089A;
inline constexpr IPTR MUIA_printWin_FontName = 0x8000089B;
inline constexpr IPTR MUIA_printWin_Print = 0x8000089C;

MUI_CustomClass *initPrintWinClass();

// Makes the window once and ties it to the application and the main window.
void createPrintCustom(Object *app, Object *mainWindow, Object **printWindow);

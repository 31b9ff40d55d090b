// The infoBar class: the register tabs and the indicators of the current page, in one row
// between two bars.
#pragma once

#include "mui/muimaster.h"

inline constexpr IPTR MUIA_infoBar_LineColPos = 0x8000076C;
inline constexpr IPTR MUIA_infoBar_ShowEOL = 0x8000076D;
inline constexpr IPTR MUIA_infoBar_EOLPos = 0x8000076E;
inline constexpr IPTR MUIA_infoBar_ShowEncoding = 0x8000076F;
inline constexpr IPTR MUIA_infoBar_EncodingPos = 0x80000770;
inline constexpr IPTR MUIA_infoBar_ScrollButsDivision = 0x80000771;
inline constexpr IPTR MUIA_infoBar_ScrollButsSide = 0x80000772;
inline constexpr IPTR MUIA_infoBar_Column = 0x80000773;
inline constexpr IPTR MUIA_infoBar_Line = 0x80000774;
inline constexpr IPTR MUIA_infoBar_Encoding = 0x80000775;
inline constexpr IPTR MUIA_infoBar_ActiveIndex = 0x80000776;
inline constexpr IPTR MUIA_infoBar_SelectedIndex = 0x80000777;
inline constexpr IPTR MUIA_infoBar_Title = 0x80000778;
inline constexpr IPTR MUIA_infoBar_EOL = 0x80000779;
inline constexpr IPTR MUIA_infoBar_MenuNew = 0x8000077A;
inline constexpr IPTR MUIA_infoBar_MenuSaveAs = 0x8000077B;
inline constexpr IPTR MUIA_infoBar_MenuCloseOthers = 0x8000077C;
inline constexpr IPTR MUIA_infoBar_MenuCloseSelected = 0x8000077D;
inline constexpr IPTR MUIA_infoBar_MenuCloseAll = 0x8000077E;
inline constexpr IPTR MUIA_infoBar_MenuSaveAll = 0x8000077F;
inline constexpr IPTR MUIA_infoBar_ContextMenu = 0x80000780;
inline constexpr IPTR MUIA_infoBar_NoImages = 0x80000781;
inline constexpr IPTR MUIA_infoBar_CloseIndex = 0x80000782;
inline constexpr IPTR MUIM_infoBar_NewTitleBut = 0x8000079E;
inline constexpr IPTR MUIM_infoBar_RemTitleBut = 0x8000079F;
inline constexpr IPTR MUIM_infoBar_ChangeSelBut = 0x800007A0;
// The tab of the page at an index shows that page's modified state.
inline constexpr IPTR MUIM_infoBar_MarkBut = 0x800007A1;

struct MUIP_infoBar_ChangeSelBut {
    IPTR MethodID;
    IPTR bold; // BOOL: the active tab's page holds unsaved changes
};

struct MUIP_infoBar_MarkBut {
    IPTR MethodID;
    IPTR index; // LONG
    IPTR bold;  // BOOL
};

// Defaults of the tab strip's scroll buttons: at both ends of the strip, on the right.
inline constexpr LONG INFOBAR_SCROLL_DIVISION_DEFAULT = 4;
inline constexpr LONG INFOBAR_SCROLL_SIDE_DEFAULT = 3;

MUI_CustomClass *initInfoBarClass();

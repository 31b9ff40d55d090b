// The titleBut class: the strip of register tabs.
#pragma once

#include "mui/muimaster.h"

#include <functional>
#include <vector>

inline constexpr IPTR MUIA_titleBut_ActiveIndex = 0x800002BC;
inline constexpr IPTR MUIA_titleBut_ActiveBut = 0x800002BD;
inline constexpr IPTR MUIA_titleBut_Count = 0x800002BE;
inline constexpr IPTR MUIA_titleBut_Title = 0x800002BF;
inline constexpr IPTR MUIA_titleBut_SelectedIndex = 0x800002C2;
inline constexpr IPTR MUIA_titleBut_ScrollButsDivision = 0x800002C3;
inline constexpr IPTR MUIA_titleBut_ScrollButsSide = 0x800002C4;
inline constexpr IPTR MUIA_titleBut_MenuNew = 0x80000261;
inline constexpr IPTR MUIA_titleBut_MenuSaveAs = 0x800002C6;
inline constexpr IPTR MUIA_titleBut_MenuCloseOthers = 0x800002C7;
inline constexpr IPTR MUIA_titleBut_MenuCloseSelected = 0x800002C8;
inline constexpr IPTR MUIA_titleBut_MenuCloseAll = 0x800002C9;
inline constexpr IPTR MUIA_titleBut_MenuSaveAll = 0x800002CA;
inline constexpr IPTR MUIA_titleBut_ContextMenu = 0x800002CB;
inline constexpr IPTR MUIA_titleBut_NoImages = 0x800002CC;
inline constexpr IPTR MUIA_titleBut_CloseIndex = 0x800002CD;
inline constexpr IPTR MUIA_titleBut_SetBut = 0x800002CE;
inline constexpr IPTR MUIM_titleBut_NewBut = 0x800002EE;
inline constexpr IPTR MUIM_titleBut_RemBut = 0x800002EF;
inline constexpr IPTR MUIM_titleBut_ChangeSel = 0x800002F0;
// Marks the tab (and register list item) of one page, active or not; FALSE without that tab.
inline constexpr IPTR MUIM_titleBut_MarkBut = 0x800002F1;

struct MUIP_titleBut_ChangeSel {
    IPTR MethodID;
    IPTR bold; // BOOL
};
struct MUIP_titleBut_MarkBut {
    IPTR MethodID;
    IPTR index; // LONG
    IPTR bold;  // BOOL
};

// How many steps bring a target tab into view, from which tabs the view hides now (in order):
// negative to the left, positive to the right, 0 for none. A target of -1 is no tab of the strip.
int titleButVisibleSteps(const std::vector<bool> &hidden, LONG target);
// The same, asking whether a tab is hidden only for the few tabs next to the target.
int titleButVisibleSteps(LONG count, const std::function<bool(LONG)> &hidden, LONG target);

MUI_CustomClass *inititleButClass();

// The listButGrp class: the right scroll button of the register tabs, which is at the same time
// a pop-up list of the open pages (its context menu, one checkable item per tab, the active
// one checked).
#pragma once

#include "mui/muimaster.h"

#include <string>
#include <string_view>

inline constexpr IPTR MUIA_listButGrp_Index = 0x800003E8;
inline constexpr IPTR MUIA_listButGrp_Item = 0x800003E9;
inline constexpr IPTR MUIA_listButGrp_Count = 0x800003EA;
inline constexpr IPTR MUIA_listButGrp_Title = 0x800003EB;
// S BOOL: the current item's page holds unsaved changes (kept apart from its title, so any
// name shows as it is).
inline constexpr IPTR MUIA_listButGrp_Modified = 0x800003EC;
inline constexpr IPTR MUIA_listButGrp_ChosenIndex = 0x800003EE;
inline constexpr IPTR MUIM_listButGrp_NewItem = 0x8000041A;
inline constexpr IPTR MUIM_listButGrp_RemItem = 0x8000041B;
// Marks the item of one page, current or not.
inline constexpr IPTR MUIM_listButGrp_MarkItem = 0x8000041C;

struct MUIP_listButGrp_MarkItem {
    IPTR MethodID;
    IPTR index;    // LONG
    IPTR modified; // BOOL
};

// The most bytes an item's title holds.
inline constexpr std::size_t LISTBUTGRP_TITLE_MAX = 259;

// How an item reads for a page name: the name, cut to LISTBUTGRP_TITLE_MAX bytes (never inside a
// UTF-8 character), with " *" after it when the page is modified and the mark is written out
// (where menus show no bold items).
std::string listButGrpItemTitle(std::string_view name, bool modified, bool starMark);

MUI_CustomClass *initListButGrpClass();

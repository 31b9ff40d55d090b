// The tabBut class: one register tab, a small close button beside a label.
#pragma once

#include "mui/muimaster.h"

inline constexpr IPTR MUIA_tabBut_Label = 0x80000834;
inline constexpr IPTR MUIA_tabBut_NoImages = 0x80000835;
inline constexpr IPTR MUIA_tabBut_Close = 0x80000836;
inline constexpr IPTR MUIA_tabBut_Selected = 0x80000837;
// ISG BOOL: the page holds unsaved changes; the label shows bold. A flag beside the label, so
// any name shows as it is.
inline constexpr IPTR MUIA_tabBut_Modified = 0x80000838;

// The ID of the close button on the tab's bar.
inline constexpr LONG TABBUT_CLOSE_ID = 0;

MUI_CustomClass *initTabButClass();

// Scrollbar: a scroll bar object another object (the text editor) drives and follows.
#pragma once

#include "mui/area.h"

class QScrollBar;

inline constexpr IPTR MUIA_Prop_First = 0x8F420B01;     // ISGN LONG: the first unit shown
inline constexpr IPTR MUIA_Prop_Entries = 0x8F420B02;   // ISG LONG: the units in all
inline constexpr IPTR MUIA_Prop_Visible = 0x8F420B03;   // ISG LONG: the units shown at once
inline constexpr IPTR MUIA_Group_HorizBar = 0x8F420B04; // I.. BOOL: a horizontal bar (vertical by default)

inline constexpr const char *MUIC_Scrollbar = "Scrollbar.mui";
IClass *ScrollbarClass();

// The Qt scroll bar of a Scrollbar object (null for other objects).
QScrollBar *muiScrollbar(Object *obj);

// The minMaxGrp class: a group with lower bounds for its heights (so a scroll button can be as
// tall as its bar) that, while its bar is being configured, sets the window's pointer over the
// bar and the button.
#pragma once

#include "mui/muimaster.h"

inline constexpr IPTR MUIA_minMaxGrp_MinHeight = 0x80000A28;
inline constexpr IPTR MUIA_minMaxGrp_DefHeight = 0x80000A29;
inline constexpr IPTR MUIA_minMaxGrp_MaxHeight = 0x80000A2A;
inline constexpr IPTR MUIA_minMaxGrp_HandleEvents = 0x80000A2B;
inline constexpr IPTR MUIA_minMaxGrp_Active = 0x80000A2C;
inline constexpr IPTR MUIA_minMaxGrp_BarLeft = 0x80000A2D;
inline constexpr IPTR MUIA_minMaxGrp_BarRight = 0x80000A2E;
inline constexpr IPTR MUIA_minMaxGrp_BarBottom = 0x80000A2F;
inline constexpr IPTR MUIA_minMaxGrp_BarTop = 0x80000A30;

// A box by its edges, both ends inside.
struct MinMaxBox {
    LONG left = 0, right = 0, top = 0, bottom = 0;
};

// What the pointer at (x, y) should look like: the normal pointer, the hand, or left to the
// bar's own handler.
enum class MinMaxPointer { Normal, Hand, Untouched };
MinMaxPointer minMaxGrpPointer(LONG x, LONG y, const MinMaxBox &bar, const MinMaxBox &button);

MUI_CustomClass *initMinMaxGrpClass();

// The counter class: the cursor's line and column in the information bar.
#pragma once

#include "mui/muimaster.h"

#include <cstddef>

inline constexpr IPTR MUIA_counter_Line = 0x80000C1C;   // S. LONG: 0-based cursor line
inline constexpr IPTR MUIA_counter_Column = 0x80000C1D; // S. LONG: 0-based cursor column

// Characters of each field; a longer number widens it rather than being cut.
inline constexpr std::size_t COUNTER_FIELD_CHARS = 8;

MUI_CustomClass *initCounterClass();

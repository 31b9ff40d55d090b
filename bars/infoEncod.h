// The infoEncod class: the current page's encoding in the information bar.
#pragma once

#include "mui/muimaster.h"

#include <cstddef>

inline constexpr IPTR MUIA_infoEncod_Encoding = 0x800005DC; // S. EncodingKind

inline constexpr std::size_t INFOENCOD_FIELD_CHARS = 15;

// The name of an encoding kind, or NULL for a kind without one (ENC_NONE among them).
const char *infoEncodName(LONG encoding);

MUI_CustomClass *initInfoEncodClass();

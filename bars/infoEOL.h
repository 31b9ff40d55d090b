// The infoEOL class: the current page's kind of line ends in the information bar.
#pragma once

#include "mui/muimaster.h"

#include <cstddef>

inline constexpr IPTR MUIA_infoEOL_EOL = 0x80000640; // S. EOLKind

inline constexpr std::size_t INFOEOL_FIELD_CHARS = 10;

// The name of a kind of line ends ("LF" for any value that is not CR or CR+LF).
const char *infoEOLName(LONG eol);

MUI_CustomClass *initInfoEOLClass();

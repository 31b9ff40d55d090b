// Dtpic: a picture from a file, shown at its own size.
#pragma once

#include "mui/area.h"

inline constexpr IPTR MUIA_Dtpic_Name = 0x80423D72; // I.G STRPTR: the picture's DOS name
inline constexpr const char *MUIC_Dtpic = "Dtpic.mui";
IClass *DtpicClass();
// Whether the picture could be read.
bool muiDtpicLoaded(Object *obj);

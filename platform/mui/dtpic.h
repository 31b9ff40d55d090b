// The Dtpic class: a picture read from a file, shown at its own size.
#pragma once

#include "mui/area.h"

// I.G STRPTR: the picture's file (the exact name, else the name with ".png"); IFF ILBM and the
// formats Qt reads. A file that cannot be read shows nothing and takes no room.
inline constexpr IPTR MUIA_Dtpic_Name = 0x8F421801;
inline constexpr const char *MUIC_Dtpic = "Dtpic.mui";
IClass *DtpicClass();

// ---- for the platform ----
// The size of the picture the object shows (0x0 when none could be read).
std::pair<int, int> muiDtpicSize(Object *obj);

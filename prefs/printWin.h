// The printWin class.
#pragma once

#include "mui/muimaster.h"

MUI_CustomClass *initPrintWinClass();

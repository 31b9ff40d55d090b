// The Win class.
#pragma once

#include "mui/muimaster.h"

MUI_CustomClass *initWinClass();

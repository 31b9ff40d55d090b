// The winPrefs class.
#pragma once

#include "mui/muimaster.h"

MUI_CustomClass *initWinPrefsClass();

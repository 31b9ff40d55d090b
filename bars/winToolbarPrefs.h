// The winToolbarPrefs class.
#pragma once

#include "mui/muimaster.h"

MUI_CustomClass *initWinToolbarPrefsClass();

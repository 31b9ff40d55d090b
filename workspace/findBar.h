// The findBar class.
#pragma once

#include "mui/muimaster.h"

MUI_CustomClass *initFindBarClass();

// The MGroup class.
#pragma once

#include "mui/muimaster.h"

MUI_CustomClass *initMGroupClass();

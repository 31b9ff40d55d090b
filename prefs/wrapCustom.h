// The wrapCustom class.
#pragma once

#include "mui/muimaster.h"

MUI_CustomClass *initwrapCustomClass();

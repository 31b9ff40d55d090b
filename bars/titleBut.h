// The titleBut class.
#pragma once

#include "mui/muimaster.h"

MUI_CustomClass *inititleButClass();

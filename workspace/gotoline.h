// The goToLine class.
#pragma once

#include "mui/muimaster.h"

MUI_CustomClass *initGoToLineClass();

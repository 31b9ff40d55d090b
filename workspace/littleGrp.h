// The littleGrp class.
#pragma once

#include "mui/muimaster.h"

MUI_CustomClass *initLittleGrpClass();

// The minMaxGrp class.
#pragma once

#include "mui/muimaster.h"

MUI_CustomClass *initMinMaxGrpClass();

// The buTitleGrp class.
#pragma once

#include "mui/muimaster.h"

MUI_CustomClass *initbuTitleGrpClass();

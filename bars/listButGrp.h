// The listButGrp class.
#pragma once

#include "mui/muimaster.h"

MUI_CustomClass *initListButGrpClass();

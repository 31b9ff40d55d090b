// The ED class.
#pragma once

#include "mui/muimaster.h"

MUI_CustomClass *initEDClass();

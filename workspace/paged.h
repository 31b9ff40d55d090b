// The pagED class.
#pragma once

#include "mui/muimaster.h"

MUI_CustomClass *initpagEDClass();

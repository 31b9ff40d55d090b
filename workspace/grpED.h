// The grpED class.
#pragma once

#include "mui/muimaster.h"

MUI_CustomClass *initgrpEDClass();

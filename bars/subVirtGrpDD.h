// The subVirtGrpDD class.
#pragma once

#include "mui/muimaster.h"

MUI_CustomClass *initsubVirtGrpDDClass();

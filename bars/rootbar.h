// The rootBar class.
#pragma once

#include "mui/muimaster.h"

MUI_CustomClass *initRootBarClass();

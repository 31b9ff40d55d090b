// The subTheBar class.
#pragma once

#include "mui/muimaster.h"

MUI_CustomClass *initsubTheBarClass();

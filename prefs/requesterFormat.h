// The requesterFormat class.
#pragma once

#include "mui/muimaster.h"

MUI_CustomClass *initrequesterFormatClass();

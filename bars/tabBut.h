// The tabBut class.
#pragma once

#include "mui/muimaster.h"

MUI_CustomClass *initTabButClass();

// The counter class.
#pragma once

#include "mui/muimaster.h"

MUI_CustomClass *initCounterClass();

// The listED class.
#pragma once

#include "mui/muimaster.h"

MUI_CustomClass *initlistClass();

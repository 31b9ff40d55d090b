// The About class.
#pragma once

#include "mui/muimaster.h"

MUI_CustomClass *initAboutClass();

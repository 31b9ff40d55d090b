// The customStr class.
#pragma once

#include "mui/muimaster.h"

MUI_CustomClass *initcustomStrClass();

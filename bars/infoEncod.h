// The infoEncod class.
#pragma once

#include "mui/muimaster.h"

MUI_CustomClass *initInfoEncodClass();

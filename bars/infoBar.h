// The infoBar class.
#pragma once

#include "mui/muimaster.h"

MUI_CustomClass *initInfoBarClass();

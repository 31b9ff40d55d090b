// The infoEOL class.
#pragma once

#include "mui/muimaster.h"

MUI_CustomClass *initInfoEOLClass();

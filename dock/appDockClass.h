// The appDock class.
#pragma once

#include "mui/muimaster.h"

MUI_CustomClass *initAppDockClass();

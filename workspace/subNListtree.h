// The subNListtree class.
#pragma once

#include "mui/muimaster.h"

MUI_CustomClass *initsubNListtreeClass();

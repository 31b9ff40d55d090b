// The subTheButtonDropable class.
#pragma once

#include "mui/muimaster.h"

MUI_CustomClass *initsubTheButtonDropableClass();

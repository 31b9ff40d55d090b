// The subTheButtonNOTDropable class.
#pragma once

#include "mui/muimaster.h"

MUI_CustomClass *initsubTheButtonNOTDropableClass();

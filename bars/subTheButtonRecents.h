// The subTheButtonRecents class.
#pragma once

#include "mui/muimaster.h"

MUI_CustomClass *initsubTheButtonRecentsClass();

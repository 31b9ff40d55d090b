// The findIntoFilesBar class.
#pragma once

#include "mui/muimaster.h"

MUI_CustomClass *initFindIntoFilesBarClass();

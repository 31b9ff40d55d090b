// The subTheButtonRecents class: the OpenRecents button, whose context menu lists the recent
// files; choosing one tells its path.
#pragma once

#include "mui/muimaster.h"

inline constexpr IPTR MUIA_subTheButtonRecents_File = 0x8000164D; // SG STRPTR: the chosen path
inline constexpr IPTR MUIM_subTheButtonRecents_UpdateRecentsLabels = 0x80001676;

struct MUIP_subTheButtonRecents_UpdateRecentsLabels {
    IPTR MethodID;
    IPTR maxLabelLength; // LONG
};

MUI_CustomClass *initsubTheButtonRecentsClass();

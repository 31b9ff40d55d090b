// The findBar class.
#pragma once

#include "mui/muimaster.h"

inline constexpr IPTR MUIA_findBar_Search = 0x80000258;
inline constexpr IPTR MUIA_findBar_Close = 0x80000259;
inline constexpr IPTR MUIA_findBar_Replace = 0x8000025B;
inline constexpr IPTR MUIA_findBar_ReplaceShown = 0x8000025C;
inline constexpr IPTR MUIA_findBar_SearchState = 0x8000025D;
inline constexpr IPTR MUIA_findBar_ReplaceState = 0x8000025E;
inline constexpr IPTR MUIA_findBar_ReplaceAll = 0x8000025F;
inline constexpr IPTR MUIA_findBar_ContextMenu = 0x80000260;
inline constexpr IPTR MUIA_findBar_NoImages = 0x80000261;
inline constexpr IPTR MUIA_findBar_SetText = 0x80000262;
inline constexpr IPTR MUIM_findBar_SetSearch = 0x8000028A;
inline constexpr IPTR MUIM_findBar_SetReplace = 0x8000028B;
inline constexpr IPTR MUIM_findBar_SHReplace = 0x8000028C;
inline constexpr IPTR MUIM_findBar_SetSearchBack = 0x8000028D;
inline constexpr IPTR MUIM_findBar_Clip = 0x8000028E;

// What a request asks for.
inline constexpr ULONG SEARCH_FIND = 0x800000E0;
inline constexpr ULONG SEARCH_REPLACE = 0x800000E1;

// Published by pointer; valid while the attribute that carries it is being set.
struct SearchRequest {
    CONST_STRPTR text;
    ULONG flags; // the editor's search flags
    ULONG kind;  // SEARCH_FIND
};
struct ReplaceRequest {
    CONST_STRPTR replacement;
    ULONG flags; // 1 from the top, 2 from the cursor
    ULONG kind;  // SEARCH_REPLACE
};

struct MUIP_findBar_SetSearch {
    IPTR MethodID;
    IPTR text; // CONST_STRPTR; null: the search string's contents
};
struct MUIP_findBar_SetReplace {
    IPTR MethodID;
    IPTR replacement; // CONST_STRPTR; null: the replacement string's contents
    IPTR all;         // BOOL
};
struct MUIP_findBar_SHReplace {
    IPTR MethodID;
    IPTR show; // BOOL
};
struct MUIP_findBar_Clip {
    IPTR MethodID;
    IPTR command; // CONST_STRPTR
};

MUI_CustomClass *initFindBarClass();

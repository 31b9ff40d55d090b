// The findIntoFilesBar class: the panel at the bottom of the workspace that searches every open
// document at once, on a process of its own, and lists the hits in a tree.
#pragma once

#include "mui/muimaster.h"

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr IPTR MUIA_findIntoFilesBar_Close = 0x80000961;
inline constexpr IPTR MUIA_findIntoFilesBar_ContextMenu = 0x80000964;
inline constexpr IPTR MUIA_findIntoFilesBar_NoImages = 0x80000965;
inline constexpr IPTR MUIA_findIntoFilesBar_SearchString = 0x80000966;
inline constexpr IPTR MUIA_findIntoFilesBar_SetText = 0x80000967;
inline constexpr IPTR MUIA_findIntoFilesBar_DoubleClicked = 0x80000968;
inline constexpr IPTR MUIM_findIntoFilesBar_Search = 0x80000994;
inline constexpr IPTR MUIM_findIntoFilesBar_FreeResources = 0x80000995;
inline constexpr IPTR MUIM_findIntoFilesBar_RemoveNode = 0x80000996;
inline constexpr IPTR MUIM_findIntoFilesBar_Clip = 0x80000997;

struct MUIP_findIntoFilesBar_Search {
    IPTR MethodID;
    IPTR data; // SearchData *, taken over when the result is 1
};
struct MUIP_findIntoFilesBar_RemoveNode {
    IPTR MethodID;
    IPTR pageIndex; // LONG
};
struct MUIP_findIntoFilesBar_Clip {
    IPTR MethodID;
    IPTR command; // CONST_STRPTR
};

// The tree's user record of every node: its text, and the page index of a document (-1 for a hit).
struct ResultEntry {
    std::string name;
    LONG pageIndex = -1;
};

// A hit line as the results show it: from the hit to the end of its line (or of the text), at
// most this many bytes.
inline constexpr std::size_t HIT_LINE_MAX = 109;
std::string_view hitLine(const char *match);

MUI_CustomClass *initFindIntoFilesBarClass();

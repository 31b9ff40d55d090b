// The findIntoFilesBar class: the panel at the bottom of the workspace that searches every open
// document at once, on a process of its own, and lists the hits in a tree.
#pragma once

#include "mui/muimaster.h"
#include "workspace/hitLine.h"

#include <cstddef>
#include <memory>
#include <string>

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

// The tree's user record of a document node: its name, its page index and the text its hits are
// places in (the search's copy). A hit node's user value is its offset in that text, plus one.
struct ResultEntry {
    std::string name;
    LONG pageIndex = -1;
    std::shared_ptr<const char> text;
    std::size_t textLength = 0;
};

MUI_CustomClass *initFindIntoFilesBarClass();

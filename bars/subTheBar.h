// The subTheBar class: the main tool bar's bar. It keeps its own ID list in step with the
// buttons it shows and publishes the list after every change; in edit mode it takes drops.
#pragma once

#include "mui/muimaster.h"

inline constexpr IPTR MUIA_subTheBar_IDs = 0x80000AF0;         // SG ToolbarIDList *: the bar's own list
inline constexpr IPTR MUIA_subTheBar_AddedID = 0x80000AF1;     // SG LONG: ID of the button just added
inline constexpr IPTR MUIA_subTheBar_Hide = 0x80000AF3;        // SG BOOL: the menu's Hide was chosen
inline constexpr IPTR MUIA_subTheBar_Configure = 0x80000AF4;   // SG BOOL: the menu's Configure... was chosen
inline constexpr IPTR MUIA_subTheBar_RemovedID = 0x80000AF5;   // SG LONG: a button's Remove was chosen
inline constexpr IPTR MUIA_subTheBar_ContextMenu = 0x80000AF6; // SG BOOL: context menus on
// I BOOL: edit mode (drop-able buttons, drops taken), said by the owner rather than guessed
// from the records' classes.
inline constexpr IPTR MUIA_subTheBar_EditMode = 0x80000AF7;

inline constexpr IPTR MUIM_subTheBar_ButBarDropped = 0x80000B22;
inline constexpr IPTR MUIM_subTheBar_RemoveAllSeparators = 0x80000B23;
inline constexpr IPTR MUIM_subTheBar_RemoveAllButtons = 0x80000B24;

struct MUIP_subTheBar_ButBarDropped {
    IPTR MethodID;
    Object *dropped;
};

MUI_CustomClass *initsubTheBarClass();

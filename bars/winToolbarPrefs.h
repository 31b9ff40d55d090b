// The tool-bar settings window: a palette of every catalogue button in six columns, from which
// buttons are dragged onto the main tool bar and back. It keeps the layout three times (the one
// being edited, the one in use, the one found at start), loads and saves the tool-bar file, and
// publishes the records of the layout being edited, which become the bar.
#pragma once

#include "bars/toolbarIDs.h"
#include "mui/muimaster.h"

// ---- attributes ----
inline constexpr IPTR MUIA_winToolbarPrefs_Done = 0x80000B54;        // SG BOOL: TRUE closes the window
inline constexpr IPTR MUIA_winToolbarPrefs_Buttons = 0x80000B55;     // SG ToolbarButtonRecord *, the window's
inline constexpr IPTR MUIA_winToolbarPrefs_IDs = 0x80000B56;         // S ToolbarIDList *: copied into current
inline constexpr IPTR MUIA_winToolbarPrefs_AddButton = 0x80000B57;   // SG Object *: a palette button to add
inline constexpr IPTR MUIA_winToolbarPrefs_RemoveID = 0x80000B58;    // SG LONG: an ID to take off the bar
inline constexpr IPTR MUIA_winToolbarPrefs_ContextMenu = 0x80000B59; // SG BOOL: menus on the palette
inline constexpr IPTR MUIA_winToolbarPrefs_RemoveAllSeparators = 0x80000B5A; // SG trigger
inline constexpr IPTR MUIA_winToolbarPrefs_RemoveAllButtons = 0x80000B5B;    // SG trigger

// ---- methods ----
// Loads a layout (NULL: the default places) into the edited one; TRUE when a file was loaded.
inline constexpr IPTR MUIM_winToolbarPrefs_Sync = 0x80000B86;
// Saves the edited layout (NULL: the default target), then uses it.
inline constexpr IPTR MUIM_winToolbarPrefs_Save = 0x80000B87;
// An ID came onto the bar: its palette button is disabled.
inline constexpr IPTR MUIM_winToolbarPrefs_UpdateIDs = 0x80000B88;
// An ID is to leave the bar: its palette button comes back and the ID goes out as RemoveID.
// FALSE (and nothing published) for a catalogue button that is not on the bar.
inline constexpr IPTR MUIM_winToolbarPrefs_AskToUpdateAddBars = 0x80000B8A;

struct MUIP_winToolbarPrefs_Sync {
    IPTR MethodID;
    CONST_STRPTR file;
};
struct MUIP_winToolbarPrefs_Save {
    IPTR MethodID;
    CONST_STRPTR file;
};
struct MUIP_winToolbarPrefs_UpdateIDs {
    IPTR MethodID;
    IPTR id;
};
struct MUIP_winToolbarPrefs_AskToUpdateAddBars {
    IPTR MethodID;
    IPTR id;
};

MUI_CustomClass *initWinToolbarPrefsClass();

// The palette column (0 to 5) that holds a catalogue ID; IDs from 40 up all fall in the last.
int paletteColumnOf(LONG id);

// The preferences window: every setting of the program, held as the value the gadgets show
// (current), the value Use committed (used) and the value found at start (saved), and relayed
// to the application and the main window as it changes.
#pragma once

#include "mui/muimaster.h"

// ---- settings (ISG; each is stored in the settings file) ----
inline constexpr IPTR MUIA_winPrefs_LineColPos = 0x8000044D;
inline constexpr IPTR MUIA_winPrefs_ScrollDivision = 0x8000044E;
inline constexpr IPTR MUIA_winPrefs_ScrollPos = 0x8000044F;
inline constexpr IPTR MUIA_winPrefs_ListSize = 0x80000450;
inline constexpr IPTR MUIA_winPrefs_SingleInstance = 0x80000453;
inline constexpr IPTR MUIA_winPrefs_ListPos = 0x80000455;
inline constexpr IPTR MUIA_winPrefs_AmiDock = 0x80000456; // AmigaOS 4 build only
inline constexpr IPTR MUIA_winPrefs_EOLInfo = 0x80000457;
inline constexpr IPTR MUIA_winPrefs_EOLInfoPos = 0x80000458;
inline constexpr IPTR MUIA_winPrefs_EncodInfo = 0x80000459;
inline constexpr IPTR MUIA_winPrefs_EncodInfoPos = 0x8000045A;
inline constexpr IPTR MUIA_winPrefs_AutoSave = 0x8000045B;
inline constexpr IPTR MUIA_winPrefs_AutoSaveMinutes = 0x8000045C;
inline constexpr IPTR MUIA_winPrefs_Backups = 0x8000045D;
inline constexpr IPTR MUIA_winPrefs_BackupMinutes = 0x8000045E;
inline constexpr IPTR MUIA_winPrefs_DeleteBackups = 0x8000045F;
inline constexpr IPTR MUIA_winPrefs_DropMode = 0x80000460;
inline constexpr IPTR MUIA_winPrefs_ContextMenus = 0x80000461;
inline constexpr IPTR MUIA_winPrefs_SmartCuts = 0x80000462; // SmartCutTable *, live
inline constexpr IPTR MUIA_winPrefs_RecentsWidth = 0x80000464;
inline constexpr IPTR MUIA_winPrefs_InfoBarPos = 0x80000465;
inline constexpr IPTR MUIA_winPrefs_NoBarImages = 0x80000466;
inline constexpr IPTR MUIA_winPrefs_AutoWrap = 0x80000467;
inline constexpr IPTR MUIA_winPrefs_WrapColumn = 0x80000468;
inline constexpr IPTR MUIA_winPrefs_ConfirmQuit = 0x8000046A;
inline constexpr IPTR MUIA_winPrefs_FullPathTitle = 0x8000046B;
inline constexpr IPTR MUIA_winPrefs_TurboPrint = 0x8000046C; // AmigaOS 4 build only
inline constexpr IPTR MUIA_winPrefs_BackupDir = 0x8000046D;  // STRPTR, the window's own buffer
inline constexpr IPTR MUIA_winPrefs_BackupDirDefault = 0x8000046E;
inline constexpr IPTR MUIA_winPrefs_ProfilePath = 0x8000046F; // STRPTR, the window's own buffer

// ---- states ----
inline constexpr IPTR MUIA_winPrefs_Close = 0x8000044C;            // SG: TRUE closes the window
inline constexpr IPTR MUIA_winPrefs_ListSizeNoNotify = 0x80000451; // SG: the list size, dragged
inline constexpr IPTR MUIA_winPrefs_HideList = 0x80000452;         // ISG, default TRUE
inline constexpr IPTR MUIA_winPrefs_HideInfoBar = 0x80000463;      // ISG, default FALSE

// ---- methods ----
// Loads a settings file into the window (NULL: the default places); TRUE when one was loaded.
inline constexpr IPTR MUIM_winPrefs_Sync = 0x80000482;
// Writes the settings file (NULL: the default target), then the SmartCut profile, then Use.
inline constexpr IPTR MUIM_winPrefs_Save = 0x80000483;

struct MUIP_winPrefs_Sync {
    IPTR MethodID;
    CONST_STRPTR file;
};
struct MUIP_winPrefs_Save {
    IPTR MethodID;
    CONST_STRPTR file;
};

MUI_CustomClass *initWinPrefsClass();

// What the preferences window is linked with.
struct WinPrefsLinks {
    Object *app;
    Object *mainWindow;
    BOOL listHidden;
    BOOL infoBarHidden;
};
// Creates the window, relays every setting to the application and the main window, and loads
// the settings; NULL when the window cannot be made.
Object *createWinPrefs(const WinPrefsLinks &links);
// The tool-bar settings window's menus follow the preferences' context-menu setting, from the
// setting it has now on.
void linkToolbarPrefsMenus(Object *prefs, Object *toolbarPrefsWindow);

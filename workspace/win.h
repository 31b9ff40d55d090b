// The main window.
#pragma once

#include "mui/muimaster.h"

inline constexpr IPTR MUIA_Win_About = 0x80001770;
inline constexpr IPTR MUIA_Win_FixedFont = 0x8000177A;
inline constexpr IPTR MUIA_Win_FindHidden = 0x80001784;
inline constexpr IPTR MUIA_Win_CreateIcon = 0x8000178E;
inline constexpr IPTR MUIA_Win_ListHidden = 0x80001798;
inline constexpr IPTR MUIA_Win_ToolBarHidden = 0x800017A2;
inline constexpr IPTR MUIA_Win_OpenDropped = 0x800017B6;
inline constexpr IPTR MUIA_Win_SaveToolTypes = 0x800017C0;
inline constexpr IPTR MUIA_Win_LastPageClosed = 0x800017CA;
inline constexpr IPTR MUIA_Win_Iconified = 0x800017D4;
inline constexpr IPTR MUIA_Win_EditPrefs = 0x800017DE;
inline constexpr IPTR MUIA_Win_LineColPos = 0x800017E8;
inline constexpr IPTR MUIA_Win_ScrollButsDivision = 0x800017F2;
inline constexpr IPTR MUIA_Win_ScrollButsSide = 0x800017FC;
inline constexpr IPTR MUIA_Win_ListSizePerc = 0x80001806;
inline constexpr IPTR MUIA_Win_ListSizeDragged = 0x80001810;
inline constexpr IPTR MUIA_Win_ListHiddenState = 0x8000181A;
inline constexpr IPTR MUIA_Win_ListPos = 0x80001824;
inline constexpr IPTR MUIA_Win_Export = 0x8000182E;
inline constexpr IPTR MUIA_Win_WrapCustom = 0x80001838;
inline constexpr IPTR MUIA_Win_ShowEOL = 0x80001842;
inline constexpr IPTR MUIA_Win_EOLPos = 0x8000184C;
inline constexpr IPTR MUIA_Win_ShowEncoding = 0x80001856;
inline constexpr IPTR MUIA_Win_EncodingPos = 0x80001860;
inline constexpr IPTR MUIA_Win_Iconify = 0x8000186A;
inline constexpr IPTR MUIA_Win_LocalMCC = 0x80001874;
inline constexpr IPTR MUIA_Win_BackupDir = 0x8000187E;
inline constexpr IPTR MUIA_Win_DropMode = 0x80001888;
inline constexpr IPTR MUIA_Win_ContextMenu = 0x80001892;
inline constexpr IPTR MUIA_Win_FunctionKeys = 0x8000189C;
inline constexpr IPTR MUIA_Win_InfoBarHidden = 0x800018A6;
inline constexpr IPTR MUIA_Win_RecentsMenuWidth = 0x800018B0;
inline constexpr IPTR MUIA_Win_InfoBarPos = 0x800018BA;
inline constexpr IPTR MUIA_Win_NoImages = 0x800018C4;
inline constexpr IPTR MUIA_Win_WrapEnabled = 0x800018CE;
inline constexpr IPTR MUIA_Win_WrapColumn = 0x800018D8;
inline constexpr IPTR MUIA_Win_ConfirmQuit = 0x800018E2;
inline constexpr IPTR MUIA_Win_PathInTitle = 0x800018EC;
inline constexpr IPTR MUIA_Win_PrintCustom = 0x800018F6;
inline constexpr IPTR MUIA_Win_PrintNow = 0x80001900;
inline constexpr IPTR MUIA_Win_TextLF = 0x8000190A;
inline constexpr IPTR MUIA_Win_Backups = 0x80001914;
inline constexpr IPTR MUIA_Win_IntervalMinutes = 0x8000191E;
inline constexpr IPTR MUIA_Win_DeleteBackups = 0x80001928;
inline constexpr IPTR MUIA_Win_ToolbarPrefs = 0x80001932;
inline constexpr IPTR MUIA_Win_TbButtonAdded = 0x800019A0;
inline constexpr IPTR MUIA_Win_TbRemoveButton = 0x800019AA;
inline constexpr IPTR MUIA_Win_TbButtons = 0x800019B4;
inline constexpr IPTR MUIA_Win_TbConfigure = 0x800019BE;
inline constexpr IPTR MUIA_Win_TbButtonIDs = 0x800019C8;
inline constexpr IPTR MUIA_Win_TbDropButton = 0x800019D2;
inline constexpr IPTR MUIA_Win_TbButtonRemoved = 0x800019DC;
inline constexpr IPTR MUIA_Win_TbRemoveAllSeparators = 0x800019E6;
inline constexpr IPTR MUIA_Win_TbRemoveAllButtons = 0x800019F0;
inline constexpr IPTR MUIA_Win_ConvertTabs = 0x800019FA;
// S. BOOL: a print job runs; a quit is refused before any page closes
inline constexpr IPTR MUIA_Win_Printing = 0x80001A05;

inline constexpr IPTR MUIM_Win_OpenFiles = 0x80001A04;
inline constexpr IPTR MUIM_Win_OpenOneFile = 0x80001A0E;
inline constexpr IPTR MUIM_Win_NewFile = 0x80001A18;
inline constexpr IPTR MUIM_Win_Export = 0x80001A22;
inline constexpr IPTR MUIM_Win_WrapCustom = 0x80001A2C;
inline constexpr IPTR MUIM_Win_UpdateRecentsLabels = 0x80001A36;
inline constexpr IPTR MUIM_Win_AutoSaveProcess = 0x80001A40;
inline constexpr IPTR MUIM_Win_NewPage = 0x80001A4A;
// Backups found at start: each opens as a new, modified page without a file name.
inline constexpr IPTR MUIM_Win_RecoverFile = 0x80001A54;
// Recover All: every backup found, as one batch, oldest first.
inline constexpr IPTR MUIM_Win_RecoverFiles = 0x80001A5E;

// Message records: one IPTR word per argument, as DoMethod packs them.
struct MUIP_Win_OpenFiles {
    IPTR MethodID;
    IPTR paths;   // STRPTR *, NULL-ended, may be NULL
    IPTR noReuse; // BOOL
};
struct MUIP_Win_OpenOneFile {
    IPTR MethodID;
    IPTR path; // CONST_STRPTR
    IPTR ask;  // BOOL: through the Open requester
};
struct MUIP_Win_RecoverFile {
    IPTR MethodID;
    IPTR path; // CONST_STRPTR: a backup file, or with ask the backup drawer
    IPTR ask;  // BOOL: through the Open requester, in that drawer
};
struct MUIP_Win_RecoverFiles {
    IPTR MethodID;
    IPTR paths; // STRPTR *, NULL-ended: backup files
};
struct MUIP_Win_Export {
    IPTR MethodID;
    IPTR encoding; // LONG
    IPTR eol;      // LONG
};
struct MUIP_Win_WrapCustom {
    IPTR MethodID;
    IPTR column; // LONG
};

MUI_CustomClass *initWinClass();

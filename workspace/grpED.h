// The register group: the open documents as pages, one of them current, its state mirrored
// for the workspace, and the find and go-to-line panels below them.
#pragma once

#include "mui/muimaster.h"

#include <string>

inline constexpr IPTR MUIA_grpED_ActivePage = 0x8000008C;
inline constexpr IPTR MUIA_grpED_Changed = 0x8000008D;
inline constexpr IPTR MUIA_grpED_AreaMarked = 0x8000008E;
inline constexpr IPTR MUIA_grpED_UndoAvailable = 0x8000008F;
inline constexpr IPTR MUIA_grpED_RedoAvailable = 0x80000090;
inline constexpr IPTR MUIA_grpED_CursorX = 0x80000091;
inline constexpr IPTR MUIA_grpED_CursorY = 0x80000092;
inline constexpr IPTR MUIA_grpED_CurrentPage = 0x80000093;
inline constexpr IPTR MUIA_grpED_ActivateEditor = 0x80000095;
inline constexpr IPTR MUIA_grpED_TextLength = 0x80000096;
inline constexpr IPTR MUIA_grpED_FixedFont = 0x80000097;
inline constexpr IPTR MUIA_grpED_ActivePageAlt = 0x80000098;
inline constexpr IPTR MUIA_grpED_LastPageIndex = 0x80000099;
inline constexpr IPTR MUIA_grpED_Encoding = 0x8000009A;
inline constexpr IPTR MUIA_grpED_EOL = 0x8000009B;
inline constexpr IPTR MUIA_grpED_GoToLineShown = 0x8000009C;
inline constexpr IPTR MUIA_grpED_SetSearch = 0x8000009D;
inline constexpr IPTR MUIA_grpED_SetReplace = 0x8000009E;
inline constexpr IPTR MUIA_grpED_FindHidden = 0x8000009F;
inline constexpr IPTR MUIA_grpED_ReplaceShown = 0x800000A1;
inline constexpr IPTR MUIA_grpED_SearchStatus = 0x800000A2;
inline constexpr IPTR MUIA_grpED_ReplaceStatus = 0x800000A3;
inline constexpr IPTR MUIA_grpED_BackupDir = 0x800000A5;
inline constexpr IPTR MUIA_grpED_ContextMenu = 0x800000A6;
inline constexpr IPTR MUIA_grpED_FunctionKeys = 0x800000A7;
inline constexpr IPTR MUIA_grpED_UntitledCounter = 0x800000A8;
inline constexpr IPTR MUIA_grpED_NoImages = 0x800000A9;
inline constexpr IPTR MUIA_grpED_WrapEnabled = 0x800000AA;
inline constexpr IPTR MUIA_grpED_WrapColumn = 0x800000AB;
inline constexpr IPTR MUIA_grpED_Path = 0x800000AC;
inline constexpr IPTR MUIA_grpED_TextLF = 0x800000AD;
inline constexpr IPTR MUIA_grpED_Align = 0x800000AE;
inline constexpr IPTR MUIA_grpED_AllTexts = 0x800000AF;
inline constexpr IPTR MUIA_grpED_Title = 0x800000B0;
inline constexpr IPTR MUIA_grpED_MarkedText = 0x800000B1;
inline constexpr IPTR MUIA_grpED_Backups = 0x800000B2;
inline constexpr IPTR MUIA_grpED_BackupInterval = 0x800000B3;
inline constexpr IPTR MUIA_grpED_DeleteBackups = 0x800000B4;
inline constexpr IPTR MUIA_grpED_SetSearchBack = 0x800000B5;
inline constexpr IPTR MUIA_grpED_ConvertTabs = 0x800000B6;
// ..G PageMark *: a page's changed state was set, current or not; the record is the group's.
inline constexpr IPTR MUIA_grpED_PageMark = 0x800000B8;
inline constexpr IPTR MUIM_grpED_NewPage = 0x800000C8;
inline constexpr IPTR MUIM_grpED_ClosePage = 0x800000C9;
inline constexpr IPTR MUIM_grpED_Open = 0x800000CA;
inline constexpr IPTR MUIM_grpED_SaveQ = 0x800000CC;
inline constexpr IPTR MUIM_grpED_ClipProc = 0x800000CD;
inline constexpr IPTR MUIM_grpED_Export = 0x800000CE;
inline constexpr IPTR MUIM_grpED_ChangeAlignText = 0x800000CF;
inline constexpr IPTR MUIM_grpED_WrapMarkedToN = 0x800000D0;
inline constexpr IPTR MUIM_grpED_UnwrapMarkedT = 0x800000D1;
inline constexpr IPTR MUIM_grpED_ShowFind = 0x800000D2;
inline constexpr IPTR MUIM_grpED_HideFind = 0x800000D3;
inline constexpr IPTR MUIM_grpED_FindMarked = 0x800000D4;
inline constexpr IPTR MUIM_grpED_RestoreInitialStatusPage = 0x800000D5;
inline constexpr IPTR MUIM_grpED_EnhancedSave = 0x800000D7;
inline constexpr IPTR MUIM_grpED_CheckAndSaveCurrentPage = 0x800000D8;
inline constexpr IPTR MUIM_grpED_IsChangedCurrentPage = 0x800000D9;
inline constexpr IPTR MUIM_grpED_FindIntoSpecifiedPage = 0x800000DA;
inline constexpr IPTR MUIM_grpED_ExecuteBackups = 0x800000DB;
inline constexpr IPTR MUIM_grpED_DeleteBackups = 0x800000DC;
inline constexpr IPTR MUIM_grpED_FreeBackupsSPResources = 0x800000DD;
inline constexpr IPTR MUIM_grpED_ReplaceAllInCurrPage = 0x800000DE;
inline constexpr IPTR MUIM_grpED_InsertLinkInCurrPage = 0x800000DF;

// Where the workspace keeps the drawer of the last file: the Save As question of a close starts
// there. A pointer, not copied.
inline constexpr IPTR MUIA_grpED_LastDrawer = 0x800000B7;

// Whether the page at an index holds unsaved changes, asked without making it current: Save
// All visits only those. 1 or 0 (0 for an index with no page).
inline constexpr IPTR MUIM_grpED_PageChanged = 0x800000E2;
struct MUIP_grpED_PageChanged {
    IPTR MethodID;
    IPTR index; // LONG
};

// Results of the methods that may close or reset a page after asking about its changes: 1 or
// more when done (for a close, the pages left).
inline constexpr LONG PAGE_CLOSED_LAST = -10;
inline constexpr LONG PAGE_SAVE_FAILED = -20;
inline constexpr LONG PAGE_CLOSE_CANCELLED = -30;

// Message records: one IPTR word per argument, as DoMethod packs them.
struct MUIP_grpED_Open {
    IPTR MethodID;
    IPTR path; // CONST_STRPTR
    IPTR mode; // PAGE_OPEN_LOAD or PAGE_OPEN_INSERT
};
struct MUIP_grpED_SaveQ {
    IPTR MethodID;
    IPTR createIcon; // BOOL
    IPTR newPath;    // CONST_STRPTR, or 0 for the page's own path
};
struct MUIP_grpED_ClipProc {
    IPTR MethodID;
    IPTR command; // CONST_STRPTR
};
// The export request: what the workspace's file requester chose.
struct MUIP_grpED_Export {
    IPTR MethodID;
    IPTR createIcon; // BOOL
    IPTR encoding;   // EncodingKind
    IPTR eol;        // EOLKind
    IPTR path;       // CONST_STRPTR
};
struct MUIP_grpED_ChangeAlignText {
    IPTR MethodID;
    IPTR align; // ALIGN_...
};
struct MUIP_grpED_WrapMarkedToN {
    IPTR MethodID;
    IPTR column; // LONG
};
struct MUIP_grpED_ShowFind {
    IPTR MethodID;
    IPTR showReplace; // BOOL
};
struct MUIP_grpED_EnhancedSave {
    IPTR MethodID;
    IPTR createIcon; // BOOL
};
struct MUIP_grpED_FindIntoSpecifiedPage {
    IPTR MethodID;
    IPTR entry; // FoundEntry *, freed here
};
struct MUIP_grpED_InsertLinkInCurrPage {
    IPTR MethodID;
    IPTR text; // CONST_STRPTR
};

// Which page (by index) now holds unsaved changes or no longer does.
struct PageMark {
    LONG index = -1;
    BOOL changed = FALSE;
};

// A hit chosen in the results of the search of all documents; made with new, consumed by
// MUIM_grpED_FindIntoSpecifiedPage. With a place (line and column from 0, where the search
// found it) that occurrence is marked; without one (-1) the text is searched for, from the top
// and, chosen again, on to the next.
struct FoundEntry {
    FoundEntry() = default;
    FoundEntry(CONST_STRPTR bytesToMark, LONG page) : text(bytesToMark), pageIndex(page) {}
    CONST_STRPTR text = nullptr; // the bytes to mark
    LONG pageIndex = 0;
    LONG line = -1;
    LONG column = -1;
    std::string bytes; // where text points when the entry carries its own
};

MUI_CustomClass *initgrpEDClass();

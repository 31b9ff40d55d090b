// One document page: the editor gadget with its scroll bar and loading gauge, the document's
// name, path, encoding and line ends, the editor's state mirrored as attributes, and the
// load, save and export of the document.
#pragma once

#include "mui/muimaster.h"

#include <cstdint>
#include <string>

// Texts handed out (MarkedText, TextLF, Text) are new malloc() copies the caller frees.
inline constexpr IPTR MUIA_pagED_FileName = 0x80000046;
inline constexpr IPTR MUIA_pagED_Changed = 0x80000047;
inline constexpr IPTR MUIA_pagED_AreaMarked = 0x80000048;
inline constexpr IPTR MUIA_pagED_UndoAvailable = 0x80000049;
inline constexpr IPTR MUIA_pagED_RedoAvailable = 0x8000004A;
inline constexpr IPTR MUIA_pagED_CursorX = 0x8000004B;
inline constexpr IPTR MUIA_pagED_CursorY = 0x8000004C;
inline constexpr IPTR MUIA_pagED_Activate = 0x8000004E;
inline constexpr IPTR MUIA_pagED_TextLength = 0x80000050;
inline constexpr IPTR MUIA_pagED_FixedFont = 0x80000051;
inline constexpr IPTR MUIA_pagED_Align = 0x80000052;
inline constexpr IPTR MUIA_pagED_Encoding = 0x80000053;
inline constexpr IPTR MUIA_pagED_EOL = 0x80000054;
inline constexpr IPTR MUIA_pagED_Path = 0x80000056;
inline constexpr IPTR MUIA_pagED_ContextMenu = 0x80000057;
inline constexpr IPTR MUIA_pagED_FunctionKeys = 0x80000058;
inline constexpr IPTR MUIA_pagED_WrapEnabled = 0x80000059;
inline constexpr IPTR MUIA_pagED_WrapColumn = 0x8000005A;
inline constexpr IPTR MUIA_pagED_MarkedText = 0x8000005B;
inline constexpr IPTR MUIA_pagED_TextLF = 0x8000005C;
inline constexpr IPTR MUIA_pagED_Text = 0x8000005D;
inline constexpr IPTR MUIA_pagED_UntitledName = 0x8000005E;
inline constexpr IPTR MUIA_pagED_GaugeCurrent = 0x8000005F;
inline constexpr IPTR MUIA_pagED_ConvertTabs = 0x80000060;
// ..G: changes with every change of the text, never the same twice in a process.
inline constexpr IPTR MUIA_pagED_TextRevision = 0x80000061;

inline constexpr IPTR MUIM_pagED_SaveProcQ = 0x8000006F;
inline constexpr IPTR MUIM_pagED_ClipED = 0x80000070;
inline constexpr IPTR MUIM_pagED_isChanged = 0x80000071;
inline constexpr IPTR MUIM_pagED_isChangedQuiet = 0x80000072;
inline constexpr IPTR MUIM_pagED_UpdateNotify = 0x80000073;
inline constexpr IPTR MUIM_pagED_Search = 0x80000074;
inline constexpr IPTR MUIM_pagED_OpenProcQ = 0x80000075;
inline constexpr IPTR MUIM_pagED_ExportProc = 0x80000076;
inline constexpr IPTR MUIM_pagED_WrapMarkedToN = 0x80000077;
inline constexpr IPTR MUIM_pagED_UnwrapMarkedT = 0x80000078;
inline constexpr IPTR MUIM_pagED_FindMarked = 0x80000079;
inline constexpr IPTR MUIM_pagED_RestoreInitialStatusED = 0x8000007A;
inline constexpr IPTR MUIM_pagED_ReplaceAll = 0x8000007B;
inline constexpr IPTR MUIM_pagED_ChangeAlignText = 0x8000007C;
inline constexpr IPTR MUIM_pagED_InsertLink = 0x8000007D;
inline constexpr IPTR MUIM_pagED_MarkHit = 0x8000007E;
inline constexpr IPTR MUIM_pagED_AddRemoveGauge = 0x8000007F;
inline constexpr IPTR MUIM_pagED_CopyText = 0x80000081;

inline constexpr IPTR MUIV_pagED_Search_Find = 0x80000074;
inline constexpr IPTR MUIV_pagED_Search_Replace = 0x80000080;

// Message records: one IPTR word per argument, as DoMethod packs them.
struct MUIP_pagED_SaveProcQ {
    IPTR MethodID;
    IPTR createIcon; // BOOL
    IPTR title;      // kept in the message for its callers, not read
    IPTR newPath;    // CONST_STRPTR, or 0 for the page's own path
    IPTR autosave;   // BOOL: only the page's changed state is cleared
};
struct MUIP_pagED_ClipED {
    IPTR MethodID;
    IPTR command; // CONST_STRPTR
};
struct MUIP_pagED_UpdateNotify {
    IPTR MethodID;
    IPTR withChanged; // BOOL
};
struct MUIP_pagED_Search {
    IPTR MethodID;
    IPTR text;  // CONST_STRPTR
    IPTR flags; // ULONG
    IPTR mode;  // MUIV_pagED_Search_...
};
// Marks a hit of the search of all documents where it was found: TRUE when the line still
// holds it (at that column or elsewhere in the line).
struct MUIP_pagED_MarkHit {
    IPTR MethodID;
    IPTR line;   // LONG, from 0
    IPTR column; // LONG, from 0
    IPTR bytes;  // CONST_STRPTR
    IPTR length; // ULONG
};
struct MUIP_pagED_OpenProcQ {
    IPTR MethodID;
    IPTR path; // CONST_STRPTR
    IPTR mode; // LONG: PAGE_OPEN_LOAD or an insert
};
struct MUIP_pagED_ExportProc {
    IPTR MethodID;
    IPTR createIcon; // BOOL
    IPTR encoding;   // LONG
    IPTR eol;        // LONG
    IPTR path;       // CONST_STRPTR
};
struct MUIP_pagED_WrapMarkedToN {
    IPTR MethodID;
    IPTR column; // LONG
};
struct MUIP_pagED_ReplaceAll {
    IPTR MethodID;
    IPTR search;      // CONST_STRPTR
    IPTR replacement; // CONST_STRPTR
    IPTR flags;       // ULONG
};
struct MUIP_pagED_ChangeAlignText {
    IPTR MethodID;
    IPTR align; // LONG: ALIGN_...
};
struct MUIP_pagED_InsertLink {
    IPTR MethodID;
    IPTR text; // CONST_STRPTR
};
struct MUIP_pagED_AddRemoveGauge {
    IPTR MethodID;
    IPTR count; // LONG
};

// A slice of the text as it stands, for work off the GUI thread: bytes [from, from + length)
// (LF line ends, cut at the text's end) appended to `text`, and what the slice belongs to: the
// whole text's size, the page's own line ends (EOL_...) and the text's revision. A length of 0
// only tells.
struct PageTextCopy {
    std::string *text = nullptr;
    std::size_t from = 0, length = 0;
    std::size_t size = 0;
    LONG eol = 0;
    std::uint64_t revision = 0;
};
struct MUIP_pagED_CopyText {
    IPTR MethodID;
    IPTR copy; // PageTextCopy *
};

// The most of a file a page reads.
inline constexpr LONG PAGE_READ_LIMIT = 0x7FFFFF;

MUI_CustomClass *initpagEDClass();

// Where the time of the last load or insert went, in seconds, for the benchmarks: reading the
// file, detecting and converting its text, and handing it to the editor.
struct PageLoadSteps {
    double read = 0, convert = 0, editor = 0;
};
PageLoadSteps pagEDLastLoadSteps();

// The workspace: the main window's root group. It arranges the tool bar, the information bar,
// the file list, the pages and the search panel, and relays settings and page state between
// them and the window.
#pragma once

#include "mui/muimaster.h"

inline constexpr IPTR MUIA_MGroup_Sleep = 0x8000012C;
inline constexpr IPTR MUIA_MGroup_WindowOpen = 0x8000012D;
inline constexpr IPTR MUIA_MGroup_Changes = 0x8000012E;
inline constexpr IPTR MUIA_MGroup_Marked = 0x8000012F;
inline constexpr IPTR MUIA_MGroup_Undo = 0x80000130;
inline constexpr IPTR MUIA_MGroup_Redo = 0x80000131;
inline constexpr IPTR MUIA_MGroup_CursorX = 0x80000132;
inline constexpr IPTR MUIA_MGroup_ToFront = 0x80000134;
inline constexpr IPTR MUIA_MGroup_CreateIcon = 0x80000135;
inline constexpr IPTR MUIA_MGroup_FindHidden = 0x80000136;
inline constexpr IPTR MUIA_MGroup_FindNext = 0x80000137;
inline constexpr IPTR MUIA_MGroup_FixedFont = 0x80000139;
inline constexpr IPTR MUIA_MGroup_ListHidden = 0x8000013A;
inline constexpr IPTR MUIA_MGroup_ToolBarHidden = 0x8000013B;
inline constexpr IPTR MUIA_MGroup_LastPageClosed = 0x8000013E;
inline constexpr IPTR MUIA_MGroup_ReplaceNext = 0x8000013F;
inline constexpr IPTR MUIA_MGroup_ReplaceMode = 0x80000140;
inline constexpr IPTR MUIA_MGroup_CursorY = 0x80000143;
inline constexpr IPTR MUIA_MGroup_LineColPos = 0x80000144;
inline constexpr IPTR MUIA_MGroup_ScrollButsDivision = 0x80000145;
inline constexpr IPTR MUIA_MGroup_ScrollButsSide = 0x80000146;
inline constexpr IPTR MUIA_MGroup_ListSizePerc = 0x80000147;
inline constexpr IPTR MUIA_MGroup_ListSizeDragged = 0x80000148;
inline constexpr IPTR MUIA_MGroup_ListHiddenState = 0x80000149;
inline constexpr IPTR MUIA_MGroup_ListPos = 0x8000014A;
inline constexpr IPTR MUIA_MGroup_LastPageIndex = 0x8000014B;
inline constexpr IPTR MUIA_MGroup_SeveralPages = 0x8000014C;
inline constexpr IPTR MUIA_MGroup_ShowEOL = 0x8000014D;
inline constexpr IPTR MUIA_MGroup_EOLPos = 0x8000014E;
inline constexpr IPTR MUIA_MGroup_ShowEncoding = 0x8000014F;
inline constexpr IPTR MUIA_MGroup_EncodingPos = 0x80000150;
inline constexpr IPTR MUIA_MGroup_GoToLineShown = 0x80000151;
inline constexpr IPTR MUIA_MGroup_BackupDir = 0x80000152;
inline constexpr IPTR MUIA_MGroup_DropMode = 0x80000153;
inline constexpr IPTR MUIA_MGroup_ContextMenu = 0x80000154;
inline constexpr IPTR MUIA_MGroup_FunctionKeys = 0x80000155;
inline constexpr IPTR MUIA_MGroup_Encoding = 0x80000156;
inline constexpr IPTR MUIA_MGroup_EOL = 0x80000157;
inline constexpr IPTR MUIA_MGroup_InfoBarHidden = 0x80000158;
inline constexpr IPTR MUIA_MGroup_InfoBarPos = 0x80000159;
inline constexpr IPTR MUIA_MGroup_NoImages = 0x8000015A;
inline constexpr IPTR MUIA_MGroup_WrapEnabled = 0x8000015B;
inline constexpr IPTR MUIA_MGroup_WrapColumn = 0x8000015C;
inline constexpr IPTR MUIA_MGroup_ClipEmpty = 0x8000015D;
inline constexpr IPTR MUIA_MGroup_Title = 0x8000015E;
inline constexpr IPTR MUIA_MGroup_PathInTitle = 0x8000015F;
inline constexpr IPTR MUIA_MGroup_TextLF = 0x80000160;
inline constexpr IPTR MUIA_MGroup_Align = 0x80000161;
inline constexpr IPTR MUIA_MGroup_FindFilesHidden = 0x80000162;
inline constexpr IPTR MUIA_MGroup_Backups = 0x80000163;
inline constexpr IPTR MUIA_MGroup_BackupMinutes = 0x80000164;
inline constexpr IPTR MUIA_MGroup_DeleteBackups = 0x80000165;
inline constexpr IPTR MUIA_MGroup_TbButtonAdded = 0x80000168;
inline constexpr IPTR MUIA_MGroup_TbRemoveButton = 0x80000169;
inline constexpr IPTR MUIA_MGroup_TbButtons = 0x8000016A;
inline constexpr IPTR MUIA_MGroup_TbConfigure = 0x8000016B;
inline constexpr IPTR MUIA_MGroup_TbButtonIDs = 0x8000016C;
// Tool-bar triggers: every set notifies, also with an equal value.
inline constexpr IPTR MUIA_MGroup_TbOpenInNewPage = 0x8000016D;
inline constexpr IPTR MUIA_MGroup_TbOpenRecents = 0x8000016E;
inline constexpr IPTR MUIA_MGroup_TbAppend = 0x8000016F;
inline constexpr IPTR MUIA_MGroup_TbSaveAs = 0x80000170;
inline constexpr IPTR MUIA_MGroup_TbSaveAll = 0x80000171;
inline constexpr IPTR MUIA_MGroup_TbExport = 0x80000172;
inline constexpr IPTR MUIA_MGroup_TbPrint = 0x80000173;
inline constexpr IPTR MUIA_MGroup_TbPrintCustom = 0x80000174;
inline constexpr IPTR MUIA_MGroup_TbClose = 0x80000175;
inline constexpr IPTR MUIA_MGroup_TbCloseAll = 0x80000176;
inline constexpr IPTR MUIA_MGroup_TbCloseOthers = 0x80000177;
inline constexpr IPTR MUIA_MGroup_TbAbout = 0x80000178;
inline constexpr IPTR MUIA_MGroup_TbIconify = 0x80000179;
inline constexpr IPTR MUIA_MGroup_TbQuit = 0x8000017A;
inline constexpr IPTR MUIA_MGroup_TbDelete = 0x8000017B;
inline constexpr IPTR MUIA_MGroup_TbErase = 0x8000017C;
inline constexpr IPTR MUIA_MGroup_TbWrapAtCol79 = 0x8000017D;
inline constexpr IPTR MUIA_MGroup_TbWrapAtColN = 0x8000017E;
inline constexpr IPTR MUIA_MGroup_TbUnWrap = 0x8000017F;
inline constexpr IPTR MUIA_MGroup_TbUpperCase = 0x80000180;
inline constexpr IPTR MUIA_MGroup_TbLowerCase = 0x80000181;
inline constexpr IPTR MUIA_MGroup_TbJustifyLeft = 0x80000182;
inline constexpr IPTR MUIA_MGroup_TbJustifyCenter = 0x80000183;
inline constexpr IPTR MUIA_MGroup_TbJustifyRight = 0x80000184;
inline constexpr IPTR MUIA_MGroup_TbFindNext = 0x80000185;
inline constexpr IPTR MUIA_MGroup_TbFindMarked = 0x80000186;
inline constexpr IPTR MUIA_MGroup_TbFindInFiles = 0x80000187;
inline constexpr IPTR MUIA_MGroup_TbReplace = 0x80000188;
inline constexpr IPTR MUIA_MGroup_TbReplaceNext = 0x80000189;
inline constexpr IPTR MUIA_MGroup_TbReplaceAll = 0x8000018A;
inline constexpr IPTR MUIA_MGroup_TbPrefs = 0x8000018B;
inline constexpr IPTR MUIA_MGroup_TbOpenToolbarPrefs = 0x8000018C;
inline constexpr IPTR MUIA_MGroup_TbMUIPrefs = 0x8000018D;
inline constexpr IPTR MUIA_MGroup_TbSaveToolTypes = 0x8000018E;
inline constexpr IPTR MUIA_MGroup_TbDropButton = 0x8000018F;
inline constexpr IPTR MUIA_MGroup_TbButtonRemoved = 0x80000190;
inline constexpr IPTR MUIA_MGroup_TbHideRequest = 0x80000191;
inline constexpr IPTR MUIA_MGroup_TbRemoveAllSeparators = 0x80000192;
inline constexpr IPTR MUIA_MGroup_TbRemoveAllButtons = 0x80000193;
inline constexpr IPTR MUIA_MGroup_FindPrevious = 0x80000194;
inline constexpr IPTR MUIA_MGroup_ConvertTabs = 0x80000195;
inline constexpr IPTR MUIA_MGroup_Printing = 0x8000019B; // S. BOOL: a print job runs
inline constexpr IPTR MUIM_MGroup_AskMeNewPage = 0x800001C2;
inline constexpr IPTR MUIM_MGroup_AskMeClosePage = 0x800001C3;
inline constexpr IPTR MUIM_MGroup_AskMeOpenFilePage = 0x800001C4;
inline constexpr IPTR MUIM_MGroup_AskMeSaveFile = 0x800001C5;
inline constexpr IPTR MUIM_MGroup_AskMeSaveAsFile = 0x800001C6;
inline constexpr IPTR MUIM_MGroup_AskMeClip = 0x800001C7;
inline constexpr IPTR MUIM_MGroup_AskMeQuit = 0x800001C8;
inline constexpr IPTR MUIM_MGroup_AskMeHSList = 0x800001C9;
inline constexpr IPTR MUIM_MGroup_AskMeHSFind = 0x800001CA;
inline constexpr IPTR MUIM_MGroup_DropOnList = 0x800001CB;
inline constexpr IPTR MUIM_MGroup_DropOnPage = 0x800001CC;
inline constexpr IPTR MUIM_MGroup_AskMeHSToolBar = 0x800001CD;
inline constexpr IPTR MUIM_MGroup_AskMeOpenGivenFiles = 0x800001CE;
inline constexpr IPTR MUIM_MGroup_AskMeHSGoToLine = 0x800001CF;
inline constexpr IPTR MUIM_MGroup_AskMeExport = 0x800001D0;
inline constexpr IPTR MUIM_MGroup_AskMeChangeAlignText = 0x800001D1;
inline constexpr IPTR MUIM_MGroup_AskMeWrapMarkedToN = 0x800001D2;
inline constexpr IPTR MUIM_MGroup_AskMeUnwrapMarkedT = 0x800001D3;
inline constexpr IPTR MUIM_MGroup_AskMeFindMarked = 0x800001D4;
inline constexpr IPTR MUIM_MGroup_AskMeCloseAllPages = 0x800001D5;
inline constexpr IPTR MUIM_MGroup_AskMeSaveAllPages = 0x800001D6;
inline constexpr IPTR MUIM_MGroup_AskMeCloseOtherPages = 0x800001D7;
inline constexpr IPTR MUIM_MGroup_AskMeOpenOneOrMoreFiles = 0x800001D8;
inline constexpr IPTR MUIM_MGroup_AskMeAutoSave = 0x800001D9;
inline constexpr IPTR MUIM_MGroup_AskMeHSInfoBar = 0x800001DA;
inline constexpr IPTR MUIM_MGroup_AskMeClosePageSmart = 0x800001DB;
inline constexpr IPTR MUIM_MGroup_AskMeHSFindFiles = 0x800001DC;
inline constexpr IPTR MUIM_MGroup_AskMeFindIntoFiles = 0x800001DD;
inline constexpr IPTR MUIM_MGroup_AskMeCloseCurrentPage = 0x800001DF;
inline constexpr IPTR MUIM_MGroup_AskMeReplaceAllInCurrPage = 0x800001E0;
inline constexpr IPTR MUIM_MGroup_AskMeUpdateRecentsLabels = 0x800001E1;
// Opens backups as new, modified pages without a file name; with `choose`, through the Open
// requester in the given drawer.
inline constexpr IPTR MUIM_MGroup_AskMeRecover = 0x800001E2;
// Opens every backup given as a new, modified page, oldest first, laying out the workspace once.
// A CTRL-C stops it at once (and stays set, so the program ends). Returns the pages opened.
inline constexpr IPTR MUIM_MGroup_AskMeRecoverAll = 0x800001E3;

// Message records: one IPTR word per argument, as DoMethod packs them.
struct MUIP_MGroup_AskMeHSList {
    IPTR MethodID;
    IPTR hide; // BOOL
};
struct MUIP_MGroup_AskMeHSFind {
    IPTR MethodID;
    IPTR replace; // BOOL: opens with the replace row
};
struct MUIP_MGroup_AskMeHSToolBar {
    IPTR MethodID;
    IPTR hide; // BOOL
};
struct MUIP_MGroup_AskMeHSInfoBar {
    IPTR MethodID;
    IPTR hide; // BOOL
};
struct MUIP_MGroup_AskMeOpenFilePage {
    IPTR MethodID;
    IPTR path;     // CONST_STRPTR
    IPTR forceNew; // BOOL: a new page even for the untouched start page
};
struct MUIP_MGroup_AskMeClip {
    IPTR MethodID;
    IPTR command; // CONST_STRPTR: "CUT", "COPY", ...
};
struct MUIP_MGroup_Drop {
    IPTR MethodID;
    IPTR message; // AppMessage *
};
struct MUIP_MGroup_AskMeOpenGivenFiles {
    IPTR MethodID;
    IPTR paths;   // STRPTR *, null-ended, may be null
    IPTR noReuse; // BOOL: never into the untouched start page
};
struct MUIP_MGroup_AskMeExport {
    IPTR MethodID;
    IPTR encoding; // EncodingKind
    IPTR eol;      // EOLKind
};
struct MUIP_MGroup_AskMeChangeAlignText {
    IPTR MethodID;
    IPTR align; // ALIGN_...
};
struct MUIP_MGroup_AskMeWrapMarkedToN {
    IPTR MethodID;
    IPTR column; // LONG, from 0
};
struct MUIP_MGroup_AskMeRecover {
    IPTR MethodID;
    IPTR path;   // CONST_STRPTR: a backup file, or with choose the backup drawer
    IPTR choose; // BOOL
};
struct MUIP_MGroup_AskMeRecoverAll {
    IPTR MethodID;
    IPTR paths; // STRPTR *, NULL-ended: backup files
};
struct MUIP_MGroup_AskMeOpenOneOrMoreFiles {
    IPTR MethodID;
    IPTR intoCurrent; // BOOL: the first file into the current page
    IPTR mode;        // PAGE_OPEN_LOAD or PAGE_OPEN_INSERT
    IPTR drawer;      // CONST_STRPTR where the requester starts, or 0
};
struct MUIP_MGroup_AskMeFindIntoFiles {
    IPTR MethodID;
    IPTR text; // CONST_STRPTR
};
struct MUIP_MGroup_AskMeClosePageSmart {
    IPTR MethodID;
    IPTR index; // LONG
};
struct MUIP_MGroup_AskMeUpdateRecentsLabels {
    IPTR MethodID;
    IPTR width; // LONG
};

// Where the information bar stands, and the file list's side.
inline constexpr LONG INFOBAR_ABOVE = 5;
inline constexpr LONG INFOBAR_BELOW = 4;
inline constexpr LONG POS_LEFT = 2;

// The room the workspace asks for by default: a page of text one can write in.
inline constexpr WORD MGROUP_DEFAULT_WIDTH = 640;
inline constexpr WORD MGROUP_DEFAULT_HEIGHT = 420;

// What a file dropped on the pages does.
inline constexpr LONG DROP_CURRENT_PAGE = 0;
inline constexpr LONG DROP_NEW_PAGE = 1;
inline constexpr LONG DROP_INSERT_NAME = 2;

// Load modes of the open commands.
inline constexpr LONG PAGE_OPEN_INSERT = 50;
inline constexpr LONG PAGE_OPEN_LOAD = 60;
// A backup into an empty page: its bytes as they are, whole, and the page stays untitled.
inline constexpr LONG PAGE_OPEN_RECOVER = 70;

// Alignment codes of a text block.
inline constexpr LONG ALIGN_LEFT = 100;
inline constexpr LONG ALIGN_CENTER = 101;
inline constexpr LONG ALIGN_RIGHT = 102;

MUI_CustomClass *initMGroupClass();

// Gives the list and the pages their share of the row: percent of the summed weights (the
// sum divided by 100 first, as integers), the pages the rest.
void layoutListAndED(LONG *listWeight, LONG *pagesWeight, LONG percent);

// The list's width in percent of the row after a divider drag, rounded up.
LONG listSizePercent(LONG listWidth, LONG pagesWidth);

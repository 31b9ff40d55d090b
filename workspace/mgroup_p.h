// The workspace's instance data, shared by the class and its document commands.
#pragma once

#include "workspace/mgroup.h"

#include "utility/hooks.h"

#include <array>
#include <string>

struct SmartCutTable;

inline constexpr size_t MGROUP_BUFFER_SIZE = 2050;
inline constexpr IPTR MGROUP_FIRST_TRIGGER = MUIA_MGroup_TbOpenInNewPage;
inline constexpr IPTR MGROUP_LAST_TRIGGER = MUIA_MGroup_TbSaveToolTypes;

struct MGroupData {
    Object *self = nullptr;
    Object *toolBar = nullptr;
    Object *toolBarGroup = nullptr;
    Object *mainRow = nullptr;
    Object *grpED = nullptr;
    Object *fileList = nullptr;
    Object *searchPanel = nullptr;
    Object *listDivider = nullptr;
    Object *searchDivider = nullptr;
    Object *infoBar = nullptr;
    BOOL notificationsInstalled = FALSE;
    LONG infoBarHidden = FALSE, listHidden = FALSE, findHidden = TRUE, goToLineShown = FALSE;
    LONG sleep = FALSE, windowOpen = FALSE;
    LONG lastPageIndex = 0, severalPages = FALSE;
    LONG changes = FALSE, marked = FALSE, undo = FALSE, redo = FALSE;
    LONG cursorX = 0, cursorY = 0;
    LONG toFront = FALSE, createIcon = FALSE;
    LONG encoding = 0, eol = 0;
    LONG findNext = 0, findPrevious = 0;
    LONG replaceNext = 0, replaceMode = FALSE;
    LONG fixedFont = TRUE, toolBarHidden = FALSE, convertTabs = TRUE;
    LONG tbHideRequest = 0, lastPageClosed = FALSE, printing = FALSE;
    LONG listWeight = 0, pagesWeight = 0;
    char *lastDrawer = nullptr;
    STRPTR backupDir = nullptr;
    LONG backupInterval = 60;
    LONG backups = FALSE, deleteBackups = FALSE;
    LONG infoBarPos = INFOBAR_ABOVE, lineColPos = 2, scrollButsDivision = 4, scrollButsSide = 3,
         listSizePerc = 20, listPos = POS_LEFT;
    LONG showEOL = FALSE, eolPos = 2, showEncoding = FALSE, encodingPos = 2;
    LONG noImages = FALSE, dropMode = 0, contextMenu = 0, wrapEnabled = 0, wrapColumn = 0, pathInTitle = 0;
    LONG untouchedStartPage = FALSE;
    LONG align = 0;
    LONG searchPanelHidden = TRUE;
    SmartCutTable *functionKeys = nullptr;
    std::string title; // room for a whole one from the start: the text OM_GET hands out stays put
    IPTR tbButtonAdded = 0, tbRemoveButton = 0, tbDropButton = 0, tbConfigure = 0;
    LONG recentsMenuWidth = 20;
    IPTR tbButtons = 0;
    std::array<IPTR, MGROUP_LAST_TRIGGER - MGROUP_FIRST_TRIGGER + 1> triggers = {};
    IPTR tbButtonRemoved = 0, tbRemoveAllSeparators = 0, tbRemoveAllButtons = 0;
};

// Shows or hides the file list; a quiet change leaves the list-hidden setting as it is.
enum class ListChange { Setting, Quiet };
IPTR mgroupShowHideList(MGroupData &d, LONG hide, ListChange how);
// A hit chosen in the search results of all documents (the message: data, FoundEntry *).
extern Hook doubleClickedFindIntoFileHook;
// The document commands: true when msg was one of them, its result in *result.
bool mgroupCommand(MGroupData &d, Msg msg, IPTR *result);

// The main window's instance data, shared by the window class and its menu strip.
#pragma once

#include "mui/muimaster.h"

#include <array>
#include <string>
#include <vector>

struct SmartCutTable;

// The recent-file items of the menu: item k carries user data RECENT_FIRST_UDATA + k.
inline constexpr int RECENT_ITEMS = 5;
inline constexpr LONG RECENT_FIRST_UDATA = 261;
inline constexpr size_t WIN_TITLE_SIZE = 2048;

struct WinData {
    Object *application = nullptr;
    Object *workspace = nullptr;
    Object *menuStrip = nullptr;
    Object *recentsMenu = nullptr;
    Object *emptyItem = nullptr;
    std::array<Object *, RECENT_ITEMS> recentItems = {};
    BOOL emptyAttached = FALSE;
    std::array<BOOL, RECENT_ITEMS> recentAttached = {};

    // Last values of the request attributes.
    LONG about = 0, iconify = 0, exportReq = 0, editPrefs = 0, toolbarPrefs = 0, wrapCustom = 0,
         printCustom = 0, printNow = 0;

    BOOL fixedFont = TRUE, findHidden = TRUE, createIcon = FALSE, convertTabs = TRUE, listHidden = FALSE,
         toolBarHidden = FALSE, infoBarHidden = FALSE;
    BOOL saveToolTypes = FALSE, lastPageClosed = FALSE, iconified = FALSE, printing = FALSE;
    BOOL windowSleep = FALSE;
    BOOL localClasses = FALSE;
    LONG recentsMenuWidth = 20;

    // Files dropped on the application icon while iconified, opened when the window comes back;
    // drops were collected exactly when this holds any.
    std::vector<std::string> droppedPaths;

    // The lines of the recent-files file and their shortened copies shown as item titles.
    std::vector<std::string> recentPaths;
    std::vector<std::string> recentLabels;

    STRPTR backupDir = nullptr;
    LONG backupInterval = 60;
    BOOL backups = FALSE, deleteBackups = FALSE;

    LONG infoBarPos = 5, lineColPos = 2, scrollButsDivision = 4, scrollButsSide = 3, listPos = 2,
         listSizePerc = 20;
    LONG showEOL = FALSE, eolPos = 2, showEncoding = FALSE, encodingPos = 2, noImages = FALSE,
         wrapEnabled = 0, wrapColumn = 0, dropMode = 0, contextMenu = 0, confirmQuit = 0, pathInTitle = 0;
    SmartCutTable *functionKeys = nullptr;
    std::array<char, WIN_TITLE_SIZE> title = {};

    // Tool-bar relay values.
    IPTR tbButtonAdded = 0, tbRemoveButton = 0, tbDropButton = 0, tbConfigure = 0, tbButtons = 0,
         tbButtonIDs = 0, tbButtonRemoved = 0, tbRemoveAllSeparators = 0, tbRemoveAllButtons = 0;
};

// The window's menu strip: builds the strip and keeps the recents submenu and its six items in
// the instance.
Object *createMenu(WinData *data);

// Menu items by their catalog number.
Object *menuItem(WinData *data, LONG number);

// The state at creation: the settings' check marks, and the items that need a page state off.
void setInitialMenuState(WinData *data);

// Installs the menu items' actions and the hooks that keep the items in step with the page.
void notifyMenu(WinData *data, Object *win);

// Runs the page-state hooks once with the workspace's current values.
void runMenuStateHooks(WinData *data, Object *win);

// Rebuilds the recent-files submenu from the recent-files file; 1 done, 0 when it failed.
IPTR updateRecentsLabels(WinData *data, Object *win);

enum class RecentsFile { Missing, Read };
// The rebuild from the file's lines as convertRecents gives them: no array, or a line that is
// NULL, means memory ran out, and the rebuild ends with 0 holding no paths.
IPTR rebuildRecents(WinData *data, Object *win, RecentsFile file, STRPTR *lines, LONG count);

// Disposes the recent-file items that are not in the submenu.
void disposeDetachedRecentItems(WinData *data);

// Unchecks (or checks) Tool Bar? without a second hide of the tool bar.
void checkToolBar(WinData *data, BOOL value);

// Opens every recent file (Open All).
void openAllRecents(WinData *data);

// The window's side, used by the menu: the platform's settings window (MUI...).
void openAppConfigWin(WinData *data, Object *win);

// The rootBar class.
#pragma once

#include "mui/muimaster.h"

// The value of every button attribute of the tool bar.
enum ButtonState : LONG {
    // The values start at 2, so a slot still at 0 can be told from one that was set.
    BUT_ENABLE = 2,   // to the bar: enable the button
    BUT_DISABLE = 3,  // to the bar: ghost the button
    // Set from outside, this is only recorded and passed on; no button changes its look.
    BUT_PRESSED = 4,  // from the bar: the user pressed the button
    // A selection set from outside never notifies, so a notification with this value is the user's
    // doing.
    BUT_SELECT = 5,   // both: a toggle or justify button is (to be) selected
    BUT_DESELECT = 6, // both: deselected
};

// A tag is recognised by its number alone, so every number here must stay unique.
inline constexpr IPTR MUIA_rootBar_New = 0x800008FC;
inline constexpr IPTR MUIA_rootBar_Open = 0x800008FD;
inline constexpr IPTR MUIA_rootBar_Save = 0x800008FE;
inline constexpr IPTR MUIA_rootBar_Cut = 0x800008FF;
inline constexpr IPTR MUIA_rootBar_Copy = 0x80000900;
inline constexpr IPTR MUIA_rootBar_Paste = 0x80000901;
inline constexpr IPTR MUIA_rootBar_SelectAll = 0x80000902;
inline constexpr IPTR MUIA_rootBar_Undo = 0x80000903;
inline constexpr IPTR MUIA_rootBar_Redo = 0x80000904;
inline constexpr IPTR MUIA_rootBar_Find = 0x80000905;
inline constexpr IPTR MUIA_rootBar_GoToLine = 0x80000906;
inline constexpr IPTR MUIA_rootBar_HideBar = 0x80000907;
// A request to open the settings and not a button state, in spite of its place among the button
// attributes.
inline constexpr IPTR MUIA_rootBar_OpenToolbarPrefs = 0x80000908;
// This, GoToLineSelected and FindInFilesSelected act on the state of the button they are named
// after.
inline constexpr IPTR MUIA_rootBar_FindSelected = 0x80000909;
inline constexpr IPTR MUIA_rootBar_GoToLineSelected = 0x8000090A;
inline constexpr IPTR MUIA_rootBar_ScrollButsDivision = 0x8000090B;
inline constexpr IPTR MUIA_rootBar_ScrollButsSide = 0x8000090C;
inline constexpr IPTR MUIA_rootBar_ButtonAdded = 0x8000090D;
// Takes a button id. The removal is carried out from the application's input loop when there is
// one, so the button may still be there right after the set.
inline constexpr IPTR MUIA_rootBar_RemoveButton = 0x8000090E;
// The array is kept by pointer and changed in place, so it must be writable and stay alive; its
// last record carries TOOLBAR_END as image. None at creation means the default layout, and a later
// null is ignored.
inline constexpr IPTR MUIA_rootBar_Buttons = 0x8000090F;
// Carries a pointer to the bar's own ToolbarIDList, which must not be kept beyond the
// notification, as the bar may be replaced.
inline constexpr IPTR MUIA_rootBar_ButtonIDs = 0x80000910;
inline constexpr IPTR MUIA_rootBar_DropButton = 0x80000911;
inline constexpr IPTR MUIA_rootBar_ContextMenu = 0x80000912;
inline constexpr IPTR MUIA_rootBar_RemoveAllSeparators = 0x80000913;
inline constexpr IPTR MUIA_rootBar_RemoveAllButtons = 0x80000914;
inline constexpr IPTR MUIA_rootBar_OpenInNewPage = 0x80000915;
inline constexpr IPTR MUIA_rootBar_OpenRecents = 0x80000916;
inline constexpr IPTR MUIA_rootBar_Append = 0x80000917;
inline constexpr IPTR MUIA_rootBar_SaveAs = 0x80000918;
inline constexpr IPTR MUIA_rootBar_SaveAll = 0x80000919;
inline constexpr IPTR MUIA_rootBar_Export = 0x8000091A;
inline constexpr IPTR MUIA_rootBar_Print = 0x8000091B;
inline constexpr IPTR MUIA_rootBar_PrintCustom = 0x8000091C;
inline constexpr IPTR MUIA_rootBar_Close = 0x8000091D;
inline constexpr IPTR MUIA_rootBar_CloseAll = 0x8000091E;
inline constexpr IPTR MUIA_rootBar_CloseOthers = 0x8000091F;
inline constexpr IPTR MUIA_rootBar_About = 0x80000920;
inline constexpr IPTR MUIA_rootBar_Iconify = 0x80000921;
inline constexpr IPTR MUIA_rootBar_Quit = 0x80000922;
inline constexpr IPTR MUIA_rootBar_Delete = 0x80000923;
inline constexpr IPTR MUIA_rootBar_Erase = 0x80000924;
inline constexpr IPTR MUIA_rootBar_WrapAtCol79 = 0x80000925;
inline constexpr IPTR MUIA_rootBar_WrapAtColN = 0x80000926;
inline constexpr IPTR MUIA_rootBar_UnWrap = 0x80000927;
inline constexpr IPTR MUIA_rootBar_UpperCase = 0x80000928;
inline constexpr IPTR MUIA_rootBar_LowerCase = 0x80000929;
inline constexpr IPTR MUIA_rootBar_JustifyLeft = 0x8000092A;
inline constexpr IPTR MUIA_rootBar_JustifyCenter = 0x8000092B;
inline constexpr IPTR MUIA_rootBar_JustifyRight = 0x8000092C;
inline constexpr IPTR MUIA_rootBar_FindNext = 0x8000092D;
inline constexpr IPTR MUIA_rootBar_FindMarked = 0x8000092E;
inline constexpr IPTR MUIA_rootBar_FindInFiles = 0x8000092F;
inline constexpr IPTR MUIA_rootBar_Replace = 0x80000930;
inline constexpr IPTR MUIA_rootBar_ReplaceNext = 0x80000931;
inline constexpr IPTR MUIA_rootBar_ReplaceAll = 0x80000932;
inline constexpr IPTR MUIA_rootBar_Prefs = 0x80000933;
inline constexpr IPTR MUIA_rootBar_MUIPrefs = 0x80000935;
inline constexpr IPTR MUIA_rootBar_SaveToolTypes = 0x80000936;
inline constexpr IPTR MUIA_rootBar_FindInFilesSelected = 0x80000937;
inline constexpr IPTR MUIA_rootBar_ButtonRemoved = 0x80000938;
inline constexpr IPTR MUIA_rootBar_RecentChosen = 0x80000939;
inline constexpr IPTR MUIM_rootBar_ShowHideBarToConfigure = 0x80000956;
inline constexpr IPTR MUIM_rootBar_UpdateRecentsLabels = 0x80000957;

// A nonzero show starts configuration. Zero ends it: the records are rewritten from the edited
// bar, a normal bar is built and the kept states return.
struct MUIP_rootBar_ShowHideBarToConfigure {
    IPTR MethodID;
    IPTR show; // BOOL
};
// The width is remembered and given again to the recents button of a rebuilt bar.
struct MUIP_rootBar_UpdateRecentsLabels {
    IPTR MethodID;
    IPTR width; // LONG
};

// Returns null when the class cannot be created.
MUI_CustomClass *initRootBarClass();

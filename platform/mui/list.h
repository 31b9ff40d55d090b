// The List class (entries shown one per line, one of them active) and the Listview around it.
#pragma once

#include "mui/group.h"

// ---- List: attributes ----
inline constexpr IPTR MUIA_List_Active =
    0x8F421201; // ISG LONG: index of the active entry, or MUIV_List_Active_Off
// I.. Hook *: called (hook, pool, entry) for each entry inserted; answers what the list keeps
// (NULL: the entry is left out). Without it the list keeps the entry as given.
inline constexpr IPTR MUIA_List_ConstructHook = 0x8F421202;
// I.. Hook *: called (hook, pool, entry) for each entry the list lets go of.
inline constexpr IPTR MUIA_List_DestructHook = 0x8F421203;
// I.. Hook *: called (hook, char **array, entry); fills array[0] with the entry's text, which
// takes the text codes. Without it an entry is its text. There are no pools here: pool is NULL.
inline constexpr IPTR MUIA_List_DisplayHook = 0x8F421204;
inline constexpr IPTR MUIA_List_Entries = 0x8F421205; // ..G LONG

// ---- List: methods ----
inline constexpr IPTR MUIM_List_Clear = 0x8F421210;  //
inline constexpr IPTR MUIM_List_Insert = 0x8F421211; // APTR *entries, LONG count (-1: NULL-ended), LONG pos
inline constexpr IPTR MUIM_List_InsertSingle = 0x8F421212; // APTR entry, LONG pos
inline constexpr IPTR MUIM_List_Remove = 0x8F421213;       // LONG pos
inline constexpr IPTR MUIM_List_GetEntry = 0x8F421214;     // LONG pos, APTR *entry (NULL when there is none)
inline constexpr IPTR MUIM_List_Redraw = 0x8F421215;       // LONG pos

// One word per argument, as DoMethod packs them.
struct MUIP_List_Insert {
    IPTR MethodID;
    IPTR entries; // APTR *
    IPTR count;   // LONG
    IPTR pos;     // LONG
};
struct MUIP_List_InsertSingle {
    IPTR MethodID;
    IPTR entry; // APTR
    IPTR pos;   // LONG
};
struct MUIP_List_Remove {
    IPTR MethodID;
    IPTR pos; // LONG
};
struct MUIP_List_GetEntry {
    IPTR MethodID;
    IPTR pos;   // LONG
    IPTR entry; // APTR *
};
struct MUIP_List_Redraw {
    IPTR MethodID;
    IPTR pos; // LONG
};

// ---- List: values ----
inline constexpr LONG MUIV_List_Active_Off = -1;
// Insert positions: an index, or one of these. An index past the end appends.
inline constexpr LONG MUIV_List_Insert_Top = 0;
inline constexpr LONG MUIV_List_Insert_Active = -1; // before the active entry (at the top when none)
inline constexpr LONG MUIV_List_Insert_Bottom = -3;
// Remove: an index, or these. Removing the active entry makes a neighbour active: the one that
// takes its place, else the one before it.
inline constexpr LONG MUIV_List_Remove_First = 0;
inline constexpr LONG MUIV_List_Remove_Active = -1;
inline constexpr LONG MUIV_List_Remove_Last = -2;
inline constexpr LONG MUIV_List_GetEntry_Active = -1;
inline constexpr LONG MUIV_List_Redraw_Active = -1;
inline constexpr LONG MUIV_List_Redraw_All = -2;

inline constexpr const char *MUIC_List = "List.mui";
IClass *ListClass();

// ---- Listview: the list with its scroll bars ----
inline constexpr IPTR MUIA_Listview_List = 0x8F421220;        // I.G Object *: the list (owned)
inline constexpr IPTR MUIA_Listview_MultiSelect = 0x8F421221; // I.. LONG: only MUIV_Listview_MultiSelect_None
inline constexpr IPTR MUIA_Listview_DragType = 0x8F421222;    // I.. LONG: only MUIV_Listview_DragType_None

inline constexpr LONG MUIV_Listview_MultiSelect_None = 0;
inline constexpr LONG MUIV_Listview_DragType_None = 0;

inline constexpr const char *MUIC_Listview = "Listview.mui";
IClass *ListviewClass();

// ---- for tests ----
// The text the list shows for an entry, codes taken out, as UTF-8; empty past the end.
std::string muiListShownText(Object *list, LONG pos);
// Whether the list shows that entry's text in bold from its first character to its last.
bool muiListShownBold(Object *list, LONG pos);

// The listED class.
#pragma once

#include "mui/muimaster.h"

#include <cstddef>
#include <string_view>

inline constexpr IPTR MUIA_listED_Active = 0x80001B58;
inline constexpr IPTR MUIA_listED_ActiveQuiet = 0x80001B62;
inline constexpr IPTR MUIA_listED_Width = 0x80001B6C;
inline constexpr IPTR MUIA_listED_QuietWidth = 0x80001B76;
inline constexpr IPTR MUIA_listED_New = 0x80001B80;
inline constexpr IPTR MUIA_listED_SaveAs = 0x80001B8A;
inline constexpr IPTR MUIA_listED_CloseOthers = 0x80001B94;
inline constexpr IPTR MUIA_listED_CloseSelected = 0x80001B9E;
inline constexpr IPTR MUIA_listED_CloseAll = 0x80001BA8;
inline constexpr IPTR MUIA_listED_SaveAll = 0x80001BB2;
inline constexpr IPTR MUIM_listED_Insert = 0x80001D4C;
inline constexpr IPTR MUIM_listED_RemoveSel = 0x80001D56;
inline constexpr IPTR MUIM_listED_Select = 0x80001D60;
inline constexpr IPTR MUIM_listED_ChangeSel = 0x80001D6A;
// The mark of the entry at a position, selected or not.
inline constexpr IPTR MUIM_listED_MarkEntry = 0x80001D74;

// Message records: one IPTR word per argument, as DoMethod packs them.
struct MUIP_listED_Insert {
    IPTR MethodID;
    IPTR text; // CONST_STRPTR: the entry's label
    IPTR pos;  // LONG
};
struct MUIP_listED_RemoveSel {
    IPTR MethodID;
    IPTR pos; // LONG
};
struct MUIP_listED_Select {
    IPTR MethodID;
    IPTR pos; // LONG
};
struct MUIP_listED_ChangeSel {
    IPTR MethodID;
    IPTR mark; // ListEDMark
};

struct MUIP_listED_MarkEntry {
    IPTR MethodID;
    IPTR pos;  // LONG
    IPTR mark; // ListEDMark
};

// The current entry's mark for unsaved changes.
enum ListEDMark : IPTR { LISTED_PLAIN = FALSE, LISTED_BOLD = TRUE };

// The most characters of a label the list shows.
inline constexpr std::size_t LISTED_SHOWN_CHARS = 258;

MUI_CustomClass *initlistClass();

// The part of a label the list shows: at most LISTED_SHOWN_CHARS characters, counted in
// characters for a label shown as UTF-8 and in bytes for one shown through the code set, so a
// cut never falls inside a character. The label itself is kept whole.
std::string_view listEDShownLabel(std::string_view label);

// The Group class: members laid out in a row, a column, a grid or as pages.
#pragma once

#include "mui/area.h"

#include <span>
#include <vector>

// ---- attributes ----
inline constexpr IPTR MUIA_Group_ActivePage = 0x8F420501;   // ISG LONG or MUIV_Group_ActivePage_ value
inline constexpr IPTR MUIA_Group_Child = 0x8F420502;        // I.. Object *, one tag per member
inline constexpr IPTR MUIA_Group_ChildList = 0x8F420503;    // ..G Object **: the members, null-ended
inline constexpr IPTR MUIA_Group_Columns = 0x8F420504;      // IS. LONG: a grid of so many columns
inline constexpr IPTR MUIA_Group_Horiz = 0x8F420505;        // I.. BOOL
inline constexpr IPTR MUIA_Group_HorizSpacing = 0x8F420506; // ISG LONG
inline constexpr IPTR MUIA_Group_PageMode = 0x8F420507;     // I.. BOOL: one member shown at a time
inline constexpr IPTR MUIA_Group_Rows = 0x8F420508;         // IS. LONG: a grid of so many rows
inline constexpr IPTR MUIA_Group_SameHeight = 0x8F420509;   // I.. BOOL
inline constexpr IPTR MUIA_Group_SameSize = 0x8F42050A;     // I.. BOOL
inline constexpr IPTR MUIA_Group_SameWidth = 0x8F42050B;    // I.. BOOL
inline constexpr IPTR MUIA_Group_Spacing = 0x8F42050C;      // IS. LONG: both spacings
inline constexpr IPTR MUIA_Group_VertSpacing = 0x8F42050D;  // ISG LONG
// The same member list under the name the menu classes use.
inline constexpr IPTR MUIA_Family_List = 0x8F42050E; // ..G Object **

inline constexpr LONG MUIV_Group_ActivePage_First = 0;
inline constexpr LONG MUIV_Group_ActivePage_Last = -1;
inline constexpr LONG MUIV_Group_ActivePage_Prev = -2;
inline constexpr LONG MUIV_Group_ActivePage_Next = -3;
inline constexpr LONG MUIV_Group_ActivePage_Advance = -4;

// ---- methods ----
inline constexpr IPTR MUIM_Group_InitChange = 0x8F420540; //
inline constexpr IPTR MUIM_Group_ExitChange = 0x8F420541; //
inline constexpr IPTR MUIM_Group_Sort = 0x8F420542;       // Object *, Object *, ..., NULL

inline constexpr LONG MUI_DefaultHorizSpacing = 4;
inline constexpr LONG MUI_DefaultVertSpacing = 4;

inline constexpr const char *MUIC_Group = "Group.mui";
IClass *GroupClass();

// ---- for the platform ----

// Sizes along one axis and a weight: what the layout distributes.
struct MuiSpan {
    int min = 0;
    int max = MUI_MAXMAX;
    int weight = 100;
};
// Shares `avail` pixels among the spans by weight, each within its min and max (a span of
// weight 0 keeps its minimum). Plain arithmetic, tested on its own.
std::vector<int> muiDistribute(int avail, std::span<const MuiSpan> spans);

// Places the members of a group inside its box now (and their members, all the way down).
void muiGroupArrange(Object *group);
// A member was disposed while still in the group: forget it.
void muiGroupForgetMember(Object *group, Object *member);
// Whether the group is between InitChange and ExitChange.
bool muiGroupInChange(Object *group);
// Whether the object or a group around it is between InitChange and ExitChange: what it reads
// of sizes and places is the old layout until the outermost ExitChange.
bool muiInsideChange(Object *obj);
// The least room the members need, in full: beyond MUI_MAXMAX too, for a virtual group whose
// contents may be as large as they need.
struct MuiExtent {
    long width = 0;
    long height = 0;
};
MuiExtent muiGroupMinExtent(Object *group);

// The Virtgroup class: a group whose members are laid out in a virtual area that may be larger
// than the group's own box; the box shows that area from an offset the program sets.
#pragma once

#include "mui/group.h"

#include <functional>

// ---- attributes ----
inline constexpr IPTR MUIA_Virtgroup_Left = 0x8F420D01;   // ISG LONG: horizontal offset, clamped
inline constexpr IPTR MUIA_Virtgroup_Top = 0x8F420D02;    // ISG LONG: vertical offset, clamped
inline constexpr IPTR MUIA_Virtgroup_Width = 0x8F420D03;  // ..G LONG: virtual width, as of the last layout
inline constexpr IPTR MUIA_Virtgroup_Height = 0x8F420D04; // ..G LONG: virtual height, as of the last layout
inline constexpr IPTR MUIA_Virtgroup_Input = 0x8F420D05;  // ISG BOOL: accepted

inline constexpr const char *MUIC_Virtgroup = "Virtgroup.mui";
IClass *VirtgroupClass();

// ---- for the platform ----

// How much of an object inside a virtual group its box shows now (as of the last layout or
// offset change).
enum class MuiVisibility { None, Partly, Fully };
MuiVisibility muiVirtgroupVisibility(Object *group, Object *obj);

// Called after every layout of the group and every change of its offset (the Scrollgroup keeps
// its scroll bars in step with it); an empty function removes it.
void muiVirtgroupOnChange(Object *group, std::function<void()> fn);

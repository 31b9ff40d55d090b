// The choice gadgets of the settings windows: Cycle, Radio, Slider, Register, the check mark
// image and the pop-up string with its file requester.
#pragma once

#include "mui/group.h"
#include "mui/widgets.h"

// ---- Cycle: one entry of a list shown at a time, the next on a click or a pick ----
inline constexpr IPTR MUIA_Cycle_Entries = 0x8F421301; // I.G STRPTR *, NULL-ended, not copied
inline constexpr IPTR MUIA_Cycle_Active = 0x8F421302;  // ISG LONG: the entry shown, notifies on change
inline constexpr const char *MUIC_Cycle = "Cycle.mui";
IClass *CycleClass();

// ---- Radio: a group of exclusive buttons, one per entry ----
// Laid out in one column unless MUIA_Group_Horiz (one row) or MUIA_Group_Columns is given.
inline constexpr IPTR MUIA_Radio_Entries = 0x8F421401; // I.G STRPTR *, NULL-ended, not copied
inline constexpr IPTR MUIA_Radio_Active = 0x8F421402;  // ISG LONG: the chosen entry, notifies on change
inline constexpr const char *MUIC_Radio = "Radio.mui";
IClass *RadioClass();

// ---- Numeric and Slider ----
inline constexpr IPTR MUIA_Numeric_Min = 0x8F421501;   // ISG LONG, default 0
inline constexpr IPTR MUIA_Numeric_Max = 0x8F421502;   // ISG LONG, default 100
inline constexpr IPTR MUIA_Numeric_Value = 0x8F421503; // ISG LONG, kept within min and max; notifies
inline constexpr IPTR MUIA_Slider_Horiz = 0x8F421504;  // I.G BOOL, default TRUE
inline constexpr const char *MUIC_Slider = "Slider.mui";
IClass *SliderClass();

// ---- Register: a paged group with a row of tabs over it, one tab per page ----
// MUIA_Group_ActivePage chooses the page (and the tab); a click on a tab sets it.
inline constexpr IPTR MUIA_Register_Titles = 0x8F421601; // I.G STRPTR *, NULL-ended, one per member
inline constexpr const char *MUIC_Register = "Register.mui";
IClass *RegisterClass();

// ---- Image additions ----
inline constexpr IPTR MUIA_Image_FontMatch = 0x8F420F02; // I.. BOOL: sized from the font
inline constexpr LONG MUII_CheckMark = 15; // a box, ticked while MUIA_Selected; use InputMode Toggle
inline constexpr LONG MUII_PopFile = 20;   // the pop button of a file name
inline constexpr LONG MUII_PopDrawer = 21; // the pop button of a drawer
inline constexpr LONG MUII_PopFont = 42;   // the pop button of a font (MUII_PopUp, 18: an arrow)
// A check mark as the settings windows use it: image-button frame, toggle, font-matched, in the
// cycle chain.
Object *muiMakeCheckMark(BOOL selected);
// A pop button: the image in an image-button frame, RelVerify.
Object *muiMakePopButton(LONG image);

// ---- Popstring and Popasl: a string gadget with a button that opens a chooser ----
inline constexpr IPTR MUIA_Popstring_String = 0x8F421701; // I.G Object *: the string (owned)
inline constexpr IPTR MUIA_Popstring_Button = 0x8F421702; // I.G Object *: the button (owned)
inline constexpr IPTR MUIA_Popasl_Type = 0x8F421703;      // I.G ULONG: ASL_FileRequest or ASL_FontRequest
inline constexpr IPTR MUIA_Popasl_Active = 0x8F421704;    // ..G BOOL: the requester is up
// Opens the chooser, as a click on the button does. Popasl: an ASL file requester with the
// ASLFR_ tags given at creation, starting from the string's text; a choice is written into the
// string (drawer and name joined; with ASLFR_DrawersOnly the drawer alone) through its
// MUIA_String_Contents, so the string's notifications fire. A font requester (ASLFO_ tags) writes
// "Family/size" and acknowledges it, as Return would.
inline constexpr IPTR MUIM_Popstring_Open = 0x8F421710;
inline constexpr IPTR MUIM_Popstring_Close = 0x8F421711; // LONG result: accepted
inline constexpr const char *MUIC_Popstring = "Popstring.mui";
inline constexpr const char *MUIC_Popasl = "Popasl.mui";
IClass *PopstringClass();
IClass *PopaslClass();

// The About window: the logo, the version line, links and scrolling credits. During start-up
// the same class is the splash, with a loading gauge in place of the OK button.
#pragma once

#include "mui/muimaster.h"

inline constexpr IPTR MUIA_About_Close = 0x800006A4;    // SG BOOL: TRUE when the user closes it
inline constexpr IPTR MUIA_About_Loaded = 0x800006A5;   // S. BOOL: loading is over, OK replaces the gauge
inline constexpr IPTR MUIA_About_Progress = 0x800006A6; // S. LONG: the loading gauge, 0 to 10

// The two links of the credits.
inline constexpr const char *aboutMailAddress = "quillax-developers@example.org";
inline constexpr const char *aboutWebAddress = "https://quillax.example.org/";

// Makes the permanent About window into `slot` unless it exists, to open over `refWindow`; OK
// and the close request close it. NULL when it cannot be made.
Object *createAbout(Object *&slot, Object *refWindow);

MUI_CustomClass *initAboutClass();

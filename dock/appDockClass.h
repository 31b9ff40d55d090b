// The appDock class: an Application that registers the program with the application registry
// (the dock) and turns the registry's messages into attribute changes. The AmigaOS 4 build's
// application class is made from it; the other builds never register.
#pragma once

#include "mui/muimaster.h"

inline constexpr IPTR MUIA_appDock_Icon = 0x80001389; // IS  DiskObject *, preferred to the program icon
inline constexpr IPTR MUIA_appDock_Description = 0x8000138B;    // I   STRPTR, default " "
inline constexpr IPTR MUIA_appDock_Disabled = 0x8000138C;       // IS  BOOL: FALSE registers (default TRUE)
inline constexpr IPTR MUIA_appDock_OpenFile = 0x8000138D;       // SG  STRPTR, a copy of the path set
inline constexpr IPTR MUIA_appDock_RegistryAttr50 = 0x8000138E; // S
inline constexpr IPTR MUIA_appDock_RegistryAttr19 = 0x8000138F; // S
inline constexpr IPTR MUIA_appDock_OpenPrefs = 0x80001390;      // SG  BOOL
inline constexpr IPTR MUIA_appDock_RegistryAttr21 = 0x80001391; // S
inline constexpr IPTR MUIA_appDock_NewFile = 0x80001392;        // SG  BOOL
inline constexpr IPTR MUIA_appDock_RegistryAttr20 = 0x80001393; // S
inline constexpr IPTR MUIA_appDock_QuitRequest = 0x80001394;    // SG  BOOL
inline constexpr IPTR MUIA_appDock_QuitRequest2 = 0x80001395;   // SG  BOOL

// The registry port's input handler: serves every waiting message; TRUE when registered.
inline constexpr IPTR MUIM_appDock_HandleMessages = 0x8000139C;

// How often a refused registry call is tried, and the ticks waited between two tries: a
// registry that keeps refusing is given up on, so quitting never hangs on it.
inline constexpr int APPDOCK_TRIES = 10;
inline constexpr LONG APPDOCK_RETRY_TICKS = 5;

// The registry's version, read when the application is made.
extern UWORD ApplicationLibVers;

MUI_CustomClass *initAppDockClass();

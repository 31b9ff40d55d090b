// Desktop icons (files and drawers) dropped on an application window or on the application's
// icon, as the program reads them: the value of MUIA_AppMessage.
//
// The message is the value of one set of MUIA_AppMessage, made through the receiving object's
// own OM_SET. It and everything it points to (the argument list, the names, the locks) live only
// during that set, its notifications included; the platform unlocks and frees them afterwards.
// Whoever needs a name later copies it (NameFromLock + AddPart) while the set runs.
#pragma once

#include "exec/exec.h"
#include "startup/startup.h"

inline constexpr ULONG AMTYPE_APPWINDOW = 0x8F421101; // dropped on a window with MUIA_Window_AppWindow
inline constexpr ULONG AMTYPE_APPICON = 0x8F421102;   // dropped on the iconified application's icon

struct AppMessage {
    Message am_Message;
    ULONG am_Type = AMTYPE_APPWINDOW;
    LONG am_NumArgs = 0;
    // One entry per dropped item, in the order of the drop: a file is (lock on its drawer, its
    // name), a drawer (lock on the drawer itself, "").
    WBArg *am_ArgList = nullptr;
    // Where it was dropped: inside the window (its top-left is 0,0) or inside the icon.
    LONG am_MouseX = 0;
    LONG am_MouseY = 0;
};

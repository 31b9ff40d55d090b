// The wrap-column requester: asks for the column at which the marked text is wrapped.
#pragma once

#include "mui/muimaster.h"
#include "utility/hooks.h"

inline constexpr IPTR MUIA_wrapCustom_Close = 0x80000578;  // SG BOOL: TRUE closes the window
inline constexpr IPTR MUIA_wrapCustom_Column = 0x80000579; // S. LONG: the zero-based column chosen

// What the wrap window is tied to when the application makes it.
struct WrapWinLinks {
    Object *app;
    Object *mainWindow;
    Hook *wrapHook; // the application's: called with appData and the column
    APTR appData;
};

// Makes the wrap window into `slot` unless it exists, and ties it to the main window's request
// and to the application's hook; NULL when it cannot be made.
Object *createWrapCustom(Object *&slot, const WrapWinLinks &links);

MUI_CustomClass *initwrapCustomClass();

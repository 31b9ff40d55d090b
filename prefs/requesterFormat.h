// The export format requester: asks for the encoding and the line ends of an export before the
// file requester comes.
#pragma once

#include "mui/muimaster.h"
#include "utility/hooks.h"

inline constexpr IPTR MUIA_requesterFormat_Encoding = 0x80000514; // SG EncodingKind: 7, 6 or 1
inline constexpr IPTR MUIA_requesterFormat_Close = 0x80000515;    // SG BOOL: TRUE closes the window
inline constexpr IPTR MUIA_requesterFormat_EOL = 0x80000516;      // SG EOLKind: 3000, 1000 or 2000
inline constexpr IPTR MUIA_requesterFormat_Export = 0x80000517;   // S. BOOL: set TRUE by Export

// What the export window is tied to when the application makes it.
struct ExportWinLinks {
    Object *app;
    Object *mainWindow;
    Hook *exportHook; // the application's: called with appData when Export is pressed
    APTR appData;
};

// Makes the export window into `slot` unless it exists, and ties it to the main window's export
// request and to the application's hook; NULL when it cannot be made.
Object *createExportWin(Object *&slot, const ExportWinLinks &links);

MUI_CustomClass *initrequesterFormatClass();

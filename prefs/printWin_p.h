// The print options window's instance record, for its tests.
#pragma once

#include "mui/muimaster.h"
#include "prefs/printJob.h"

// Filled as a local in OM_NEW and then copied into the object's instance memory, so it must stay
// plain data that can be copied and dropped. The gadgets belong to the window's object tree, while
// modeLabels is freed by the class itself.
struct printWinData {
    Object *printerGroup = nullptr;
    Object *printerGfx = nullptr;
    Object *printerPS = nullptr;
    Object *modeRadio = nullptr;
    Object *defaultFont = nullptr;
    Object *fontPop = nullptr;
    Object *popButton = nullptr;
    Object *fontString = nullptr;
    Object *root = nullptr;
    Object *modePictures = nullptr;
    Object *printButton = nullptr;
    Object *useButton = nullptr;
    Object *cancelButton = nullptr;
    char fontName[512] = {};
    char usedFontName[512] = {}; // what Use or Print left, for Cancel
    STRPTR *modeLabels = nullptr;
    LONG textMode = PRINT_WRAP_LINES;
    LONG customFont = FALSE;
    LONG print = FALSE;
    LONG usedTextMode = PRINT_WRAP_LINES, usedCustomFont = FALSE, usedPrint = FALSE;
    // TRUE until the first opening, as a new window starts shut.
    LONG closed = TRUE;
};

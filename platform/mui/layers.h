// layers.library, as far as the program asks it: whether a window is covered by another.
#pragma once

#include "intuition/intuition.h"

// The screen's stacking is read under this lock (here: nothing else changes it meanwhile).
void LockLayerInfo(Screen *screen);
void UnlockLayerInfo(Screen *screen);
// TRUE when some other window on the display, of any program, lies over part of the window,
// or the window is not on view at all. Where the display keeps its stacking to itself
// (Wayland), a shown window counts as uncovered.
BOOL WindowLayerHidden(Window *window);

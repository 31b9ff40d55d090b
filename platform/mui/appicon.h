// The icon an iconified application shows on the desktop: a small frameless window with a
// built-in picture and the application's title under it. Files dropped on it go to the
// application's MUIA_Application_DropObject as an AppMessage (AMTYPE_APPICON); a double click
// brings the application back (MUIA_Application_Iconified FALSE).
#pragma once

#include "intuition/classes.h"

class QWidget;

// Shows the icon (once) at the top-left of where the application's first open window stood,
// else at the top-left of the primary screen's free area. Call before the windows go.
void muiAppIconShow(Object *app);
// Removes the icon, if shown.
void muiAppIconHide(Object *app);
// The icon's widget while shown, else null.
QWidget *muiAppIconWidget(Object *app);

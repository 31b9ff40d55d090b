// MUI requesters: a modal dialog with a row of buttons, through the responder.
#pragma once

#include "intuition/classes.h"

// Shows `format` filled from params (one word per argument; NULL params shows the format as it
// stands) with the MUI text codes, and the buttons of `gadgets` ("_Save|*_Cancel": '|' between
// buttons, '_' before the key, '*' on the default). Returns 1, 2, ... from the left and 0 for the
// rightmost button; Escape answers 0. `win` is the window it belongs to (may be NULL).
LONG MUI_RequestA(Object *app, Object *win, LONG flags, CONST_STRPTR title, CONST_STRPTR gadgets,
                  CONST_STRPTR format, APTR params);
template <class... A>
LONG MUI_Request(Object *app, Object *win, LONG flags, CONST_STRPTR title, CONST_STRPTR gadgets,
                 CONST_STRPTR format, A... args)
{
    IPTR a[] = {toIPTR(args)..., 0};
    return MUI_RequestA(app, win, flags, title, gadgets, format, a);
}

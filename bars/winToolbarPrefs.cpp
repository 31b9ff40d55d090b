#include "bars/winToolbarPrefs.h"

// Plain window until the tool-bar settings window exists.
static IPTR winToolbarPrefsDispatcher(IClass *cl, Object *obj, Msg msg)
{
    return DoSuperMethodA(cl, obj, msg);
}

MUI_CustomClass *initWinToolbarPrefsClass()
{
    return MUI_CreateCustomClass(nullptr, "Window.mui", nullptr, 0, winToolbarPrefsDispatcher);
}

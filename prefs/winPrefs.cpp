#include "prefs/winPrefs.h"

// Plain window until the preferences window exists.
static IPTR winPrefsDispatcher(IClass *cl, Object *obj, Msg msg)
{
    return DoSuperMethodA(cl, obj, msg);
}

MUI_CustomClass *initWinPrefsClass()
{
    return MUI_CreateCustomClass(nullptr, "Window.mui", nullptr, 0, winPrefsDispatcher);
}

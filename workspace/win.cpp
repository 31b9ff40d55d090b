#include "workspace/win.h"

// Plain window until the main window exists.
static IPTR winDispatcher(IClass *cl, Object *obj, Msg msg)
{
    return DoSuperMethodA(cl, obj, msg);
}

MUI_CustomClass *initWinClass()
{
    return MUI_CreateCustomClass(nullptr, "Window.mui", nullptr, 0, winDispatcher);
}

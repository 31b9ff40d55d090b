#include "prefs/printWin.h"

// Plain window until the print options window exists.
static IPTR printWinDispatcher(IClass *cl, Object *obj, Msg msg)
{
    return DoSuperMethodA(cl, obj, msg);
}

MUI_CustomClass *initPrintWinClass()
{
    return MUI_CreateCustomClass(nullptr, "Window.mui", nullptr, 0, printWinDispatcher);
}

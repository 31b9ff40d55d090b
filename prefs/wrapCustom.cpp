#include "prefs/wrapCustom.h"

// Plain window until the wrap-column requester exists.
static IPTR wrapCustomDispatcher(IClass *cl, Object *obj, Msg msg)
{
    return DoSuperMethodA(cl, obj, msg);
}

MUI_CustomClass *initwrapCustomClass()
{
    return MUI_CreateCustomClass(nullptr, "Window.mui", nullptr, 0, wrapCustomDispatcher);
}

#include "prefs/about.h"

// Plain window until the About window exists.
static IPTR aboutDispatcher(IClass *cl, Object *obj, Msg msg)
{
    return DoSuperMethodA(cl, obj, msg);
}

MUI_CustomClass *initAboutClass()
{
    return MUI_CreateCustomClass(nullptr, "Window.mui", nullptr, 0, aboutDispatcher);
}

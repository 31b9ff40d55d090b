#include "dock/appDockClass.h"

// Plain application until the dock integration exists.
static IPTR appChildrenDispatcher(IClass *cl, Object *obj, Msg msg)
{
    return DoSuperMethodA(cl, obj, msg);
}

MUI_CustomClass *initAppDockClass()
{
    return MUI_CreateCustomClass(nullptr, "Application.mui", nullptr, 0, appChildrenDispatcher);
}

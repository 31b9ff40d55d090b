#include "workspace/gotoline.h"

// Plain virtual group until the go-to-line panel exists.
static IPTR goToLineDispatcher(IClass *cl, Object *obj, Msg msg)
{
    return DoSuperMethodA(cl, obj, msg);
}

MUI_CustomClass *initGoToLineClass()
{
    return MUI_CreateCustomClass(nullptr, "Virtgroup.mui", nullptr, 0, goToLineDispatcher);
}

#include "bars/minMaxGrp.h"

// Plain group until the scroll buttons exist.
static IPTR minMaxGrpDispatcher(IClass *cl, Object *obj, Msg msg)
{
    return DoSuperMethodA(cl, obj, msg);
}

MUI_CustomClass *initMinMaxGrpClass()
{
    return MUI_CreateCustomClass(nullptr, "Group.mui", nullptr, 0, minMaxGrpDispatcher);
}

#include "workspace/littleGrp.h"

// Plain group until the page group exists.
static IPTR littleGrpDispatcher(IClass *cl, Object *obj, Msg msg)
{
    return DoSuperMethodA(cl, obj, msg);
}

MUI_CustomClass *initLittleGrpClass()
{
    return MUI_CreateCustomClass(nullptr, "Group.mui", nullptr, 0, littleGrpDispatcher);
}

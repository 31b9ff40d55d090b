#include "workspace/mgroup.h"

// Plain group until the workspace layout exists.
static IPTR MGroupDispatcher(IClass *cl, Object *obj, Msg msg)
{
    return DoSuperMethodA(cl, obj, msg);
}

MUI_CustomClass *initMGroupClass()
{
    return MUI_CreateCustomClass(nullptr, "Group.mui", nullptr, 0, MGroupDispatcher);
}

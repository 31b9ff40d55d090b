#include "workspace/grpED.h"

// Plain group until the register group exists.
static IPTR grpEDispatcher(IClass *cl, Object *obj, Msg msg)
{
    return DoSuperMethodA(cl, obj, msg);
}

MUI_CustomClass *initgrpEDClass()
{
    return MUI_CreateCustomClass(nullptr, "Group.mui", nullptr, 0, grpEDispatcher);
}

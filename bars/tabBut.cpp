#include "bars/tabBut.h"

// Plain group until the register tabs exist.
static IPTR tabButDispatcher(IClass *cl, Object *obj, Msg msg)
{
    return DoSuperMethodA(cl, obj, msg);
}

MUI_CustomClass *initTabButClass()
{
    return MUI_CreateCustomClass(nullptr, "Group.mui", nullptr, 0, tabButDispatcher);
}

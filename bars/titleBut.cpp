#include "bars/titleBut.h"

// Plain group until the register tabs exist.
static IPTR titleButDispatcher(IClass *cl, Object *obj, Msg msg)
{
    return DoSuperMethodA(cl, obj, msg);
}

MUI_CustomClass *inititleButClass()
{
    return MUI_CreateCustomClass(nullptr, "Group.mui", nullptr, 0, titleButDispatcher);
}

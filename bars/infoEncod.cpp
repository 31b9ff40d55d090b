#include "bars/infoEncod.h"

// Plain group until the encoding indicator exists.
static IPTR infoEncodDispatcher(IClass *cl, Object *obj, Msg msg)
{
    return DoSuperMethodA(cl, obj, msg);
}

MUI_CustomClass *initInfoEncodClass()
{
    return MUI_CreateCustomClass(nullptr, "Group.mui", nullptr, 0, infoEncodDispatcher);
}

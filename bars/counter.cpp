#include "bars/counter.h"

// Plain group until the line and column counter exists.
static IPTR counterDispatcher(IClass *cl, Object *obj, Msg msg)
{
    return DoSuperMethodA(cl, obj, msg);
}

MUI_CustomClass *initCounterClass()
{
    return MUI_CreateCustomClass(nullptr, "Group.mui", nullptr, 0, counterDispatcher);
}

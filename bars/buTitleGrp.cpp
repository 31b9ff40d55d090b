#include "bars/buTitleGrp.h"

// Plain virtual group until the tab strip exists.
static IPTR buTitleGrpDispatcher(IClass *cl, Object *obj, Msg msg)
{
    return DoSuperMethodA(cl, obj, msg);
}

MUI_CustomClass *initbuTitleGrpClass()
{
    return MUI_CreateCustomClass(nullptr, "Virtgroup.mui", nullptr, 0, buTitleGrpDispatcher);
}

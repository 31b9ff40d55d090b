#include "bars/subVirtGrpDD.h"

// Plain virtual group until the tool-bar palette exists.
static IPTR subVirtGrpDDDispatcher(IClass *cl, Object *obj, Msg msg)
{
    return DoSuperMethodA(cl, obj, msg);
}

MUI_CustomClass *initsubVirtGrpDDClass()
{
    return MUI_CreateCustomClass(nullptr, "Virtgroup.mui", nullptr, 0, subVirtGrpDDDispatcher);
}

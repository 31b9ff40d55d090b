#include "bars/infoEOL.h"

// Plain group until the line-end indicator exists.
static IPTR infoEOLDispatcher(IClass *cl, Object *obj, Msg msg)
{
    return DoSuperMethodA(cl, obj, msg);
}

MUI_CustomClass *initInfoEOLClass()
{
    return MUI_CreateCustomClass(nullptr, "Group.mui", nullptr, 0, infoEOLDispatcher);
}

#include "workspace/paged.h"

// Plain group until the document page exists.
static IPTR pagEDispatcher(IClass *cl, Object *obj, Msg msg)
{
    return DoSuperMethodA(cl, obj, msg);
}

MUI_CustomClass *initpagEDClass()
{
    return MUI_CreateCustomClass(nullptr, "Group.mui", nullptr, 0, pagEDispatcher);
}

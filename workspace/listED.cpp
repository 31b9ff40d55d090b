#include "workspace/listED.h"

// Plain group until the file list exists.
static IPTR listDispatcher(IClass *cl, Object *obj, Msg msg)
{
    return DoSuperMethodA(cl, obj, msg);
}

MUI_CustomClass *initlistClass()
{
    return MUI_CreateCustomClass(nullptr, "Group.mui", nullptr, 0, listDispatcher);
}

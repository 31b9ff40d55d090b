#include "bars/rootbar.h"

// Plain group until the tool bar exists.
static IPTR rootBarDispatcher(IClass *cl, Object *obj, Msg msg)
{
    return DoSuperMethodA(cl, obj, msg);
}

MUI_CustomClass *initRootBarClass()
{
    return MUI_CreateCustomClass(nullptr, "Group.mui", nullptr, 0, rootBarDispatcher);
}

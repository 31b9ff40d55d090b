#include "workspace/findIntoFilesBar.h"

// Plain group until the search panel exists.
static IPTR findIntoFilesBarDispatcher(IClass *cl, Object *obj, Msg msg)
{
    return DoSuperMethodA(cl, obj, msg);
}

MUI_CustomClass *initFindIntoFilesBarClass()
{
    return MUI_CreateCustomClass(nullptr, "Group.mui", nullptr, 0, findIntoFilesBarDispatcher);
}

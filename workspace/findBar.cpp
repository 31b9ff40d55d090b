#include "workspace/findBar.h"

// Plain virtual group until the find panel exists.
static IPTR findBarDispatcher(IClass *cl, Object *obj, Msg msg)
{
    return DoSuperMethodA(cl, obj, msg);
}

MUI_CustomClass *initFindBarClass()
{
    return MUI_CreateCustomClass(nullptr, "Virtgroup.mui", nullptr, 0, findBarDispatcher);
}

#include "bars/subTheBar.h"

// Plain button bar until the tool bar's bar exists.
static IPTR subTheBarDispatcher(IClass *cl, Object *obj, Msg msg)
{
    return DoSuperMethodA(cl, obj, msg);
}

MUI_CustomClass *initsubTheBarClass()
{
    return MUI_CreateCustomClass(nullptr, "TheBar.mcc", nullptr, 0, subTheBarDispatcher);
}

#include "bars/subTheButtonDropable.h"

// Plain button until the tool-bar buttons exist.
static IPTR subTheButtonDropableDispatcher(IClass *cl, Object *obj, Msg msg)
{
    return DoSuperMethodA(cl, obj, msg);
}

MUI_CustomClass *initsubTheButtonDropableClass()
{
    return MUI_CreateCustomClass(nullptr, "TheButton.mcc", nullptr, 0, subTheButtonDropableDispatcher);
}

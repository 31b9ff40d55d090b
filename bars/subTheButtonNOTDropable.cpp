#include "bars/subTheButtonNOTDropable.h"

// Plain button until the tool-bar buttons exist.
static IPTR subTheButtonNOTDropableDispatcher(IClass *cl, Object *obj, Msg msg)
{
    return DoSuperMethodA(cl, obj, msg);
}

MUI_CustomClass *initsubTheButtonNOTDropableClass()
{
    return MUI_CreateCustomClass(nullptr, "TheButton.mcc", nullptr, 0, subTheButtonNOTDropableDispatcher);
}

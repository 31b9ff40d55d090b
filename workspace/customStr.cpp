#include "workspace/customStr.h"

// Plain string gadget until the panel string gadget exists.
static IPTR customStrDispatcher(IClass *cl, Object *obj, Msg msg)
{
    return DoSuperMethodA(cl, obj, msg);
}

MUI_CustomClass *initcustomStrClass()
{
    return MUI_CreateCustomClass(nullptr, "BetterString.mcc", nullptr, 0, customStrDispatcher);
}

#include "bars/listButGrp.h"
#include "core/quillax.h"

// Plain scroll-button group until the register list button exists.
static IPTR listButGrpDispatcher(IClass *cl, Object *obj, Msg msg)
{
    return DoSuperMethodA(cl, obj, msg);
}

MUI_CustomClass *initListButGrpClass()
{
    return MUI_CreateCustomClass(nullptr, nullptr, minMaxGrpClass, 0, listButGrpDispatcher);
}

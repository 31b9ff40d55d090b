#include "bars/subTheButtonRecents.h"
#include "core/quillax.h"

// Plain drop-able button until the recent-files button exists.
static IPTR subTheButtonRecentsDispatcher(IClass *cl, Object *obj, Msg msg)
{
    return DoSuperMethodA(cl, obj, msg);
}

MUI_CustomClass *initsubTheButtonRecentsClass()
{
    return MUI_CreateCustomClass(nullptr, nullptr, subTheButtonDropableClass, 0,
                                 subTheButtonRecentsDispatcher);
}

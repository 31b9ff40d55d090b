#include "bars/infoBar.h"

// Plain group until the information bar exists.
static IPTR infoBarDispatcher(IClass *cl, Object *obj, Msg msg)
{
    return DoSuperMethodA(cl, obj, msg);
}

MUI_CustomClass *initInfoBarClass()
{
    return MUI_CreateCustomClass(nullptr, "Group.mui", nullptr, 0, infoBarDispatcher);
}

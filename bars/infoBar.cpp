#include "bars/infoBar.h"

// Plain group until the information bar exists; without tabs, every page's tab is made.
static IPTR infoBarDispatcher(IClass *cl, Object *obj, Msg msg)
{
    if (msg->MethodID == MUIM_infoBar_NewTitleBut)
        return TRUE;
    return DoSuperMethodA(cl, obj, msg);
}

MUI_CustomClass *initInfoBarClass()
{
    return MUI_CreateCustomClass(nullptr, "Group.mui", nullptr, 0, infoBarDispatcher);
}

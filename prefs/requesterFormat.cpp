#include "prefs/requesterFormat.h"

// Plain window until the export format requester exists.
static IPTR requesterFormatDispatcher(IClass *cl, Object *obj, Msg msg)
{
    return DoSuperMethodA(cl, obj, msg);
}

MUI_CustomClass *initrequesterFormatClass()
{
    return MUI_CreateCustomClass(nullptr, "Window.mui", nullptr, 0, requesterFormatDispatcher);
}

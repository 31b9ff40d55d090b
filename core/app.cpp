#include "core/app.h"

#include "core/quillax.h"
#include "system/system.h"

// Plain application until the application object exists.
static IPTR appDispatcher(IClass *cl, Object *obj, Msg msg)
{
    return DoSuperMethodA(cl, obj, msg);
}

MUI_CustomClass *initAppClass()
{
    if (system() == System::OS4)
        return MUI_CreateCustomClass(nullptr, nullptr, appDockClass, 0, appDispatcher);
    return MUI_CreateCustomClass(nullptr, "Application.mui", nullptr, 0, appDispatcher);
}

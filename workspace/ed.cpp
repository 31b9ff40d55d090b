#include "workspace/ed.h"

// Plain text editor until the editor gadget exists.
static IPTR eDispatcher(IClass *cl, Object *obj, Msg msg)
{
    return DoSuperMethodA(cl, obj, msg);
}

MUI_CustomClass *initEDClass()
{
    return MUI_CreateCustomClass(nullptr, "TextEditor.mcc", nullptr, 0, eDispatcher);
}

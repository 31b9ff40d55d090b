#include "workspace/subNListtree.h"

// Plain list tree until the search results exist.
static IPTR subNListtreeDispatcher(IClass *cl, Object *obj, Msg msg)
{
    return DoSuperMethodA(cl, obj, msg);
}

MUI_CustomClass *initsubNListtreeClass()
{
    return MUI_CreateCustomClass(nullptr, "NListtree.mcc", nullptr, 0, subNListtreeDispatcher);
}

/*
 * Adds a Return key attribute to NListtree. While the object is set up it listens for raw keys,
 * and a press of Return makes it set MUIA_subNListtree_ReturnKey on itself. That OM_SET stores
 * TRUE and goes on to the superclass, which triggers the notifications on the attribute. mSetup
 * and mCleanup must stay a pair, joined by handlerAdded.
 */
#include "workspace/subNListtree.h"

#include "devices/keymap.h"
#include "mcc/mcc.h"
#include "mui/area.h"
#include "mui/window.h"

#include <new>

namespace
{

struct SubNListtreeData {
    LONG returnKey = FALSE;
    MUI_EventHandlerNode handler{};
    BOOL handlerAdded = FALSE;
};

SubNListtreeData &data(IClass *cl, Object *obj)
{
    return *INST<SubNListtreeData>(cl, obj);
}

IPTR mSetup(IClass *cl, Object *obj, Msg msg)
{
    if (!DoSuperMethodA(cl, obj, msg))
        return FALSE;
    SubNListtreeData &d = data(cl, obj);
    if (muiAddEventHandler(obj, cl, d.handler, IDCMP_RAWKEY, 1))
        d.handlerAdded = TRUE;
    return TRUE;
}

IPTR mCleanup(IClass *cl, Object *obj, Msg msg)
{
    // The handler goes before the superclass cleans up, while the object still has its window;
    // handlerAdded tells whether there is one to remove.
    muiRemEventHandler(obj, data(cl, obj).handler, data(cl, obj).handlerAdded);
    return DoSuperMethodA(cl, obj, msg);
}

IPTR mHandleEvent(IClass *cl, Object *obj, MUIP_HandleEvent *msg)
{
    const IntuiMessage *im = msg->imsg;
    // Letting the key go sends another code, with the up bit 0x80 set, so only the press counts.
    if (im && im->Class == IDCMP_RAWKEY && im->Code == RAWKEY_RETURN) {
        SetAttrs(obj, MUIA_subNListtree_ReturnKey, TRUE, TAG_DONE, 0);
        return MUI_EventHandlerRC_Eat;
    }
    return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
}

IPTR subNListtreeDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW:
        obj = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, msg));
        // The instance data exists only once the superclass has made the object, so its fields are
        // constructed here.
        if (obj)
            new (INST_DATA(cl, obj)) SubNListtreeData;
        return toIPTR(obj);
    case OM_SET: {
        TagItem *walk = reinterpret_cast<opSet *>(msg)->ops_AttrList;
        while (TagItem *t = NextTagItem(&walk))
            if (t->ti_Tag == MUIA_subNListtree_ReturnKey)
                data(cl, obj).returnKey = static_cast<LONG>(t->ti_Data);
        return DoSuperMethodA(cl, obj, msg);
    }
    case OM_GET: {
        auto *g = reinterpret_cast<opGet *>(msg);
        if (g->opg_AttrID != MUIA_subNListtree_ReturnKey)
            return DoSuperMethodA(cl, obj, msg);
        *g->opg_Storage = static_cast<IPTR>(data(cl, obj).returnKey);
        return TRUE;
    }
    case MUIM_Setup:
        return mSetup(cl, obj, msg);
    case MUIM_Cleanup:
        return mCleanup(cl, obj, msg);
    case MUIM_HandleEvent:
        return mHandleEvent(cl, obj, reinterpret_cast<MUIP_HandleEvent *>(msg));
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

} // namespace

MUI_CustomClass *initsubNListtreeClass()
{
    return MUI_CreateCustomClass(nullptr, MUIC_NListtree, nullptr, sizeof(SubNListtreeData),
                                 subNListtreeDispatcher);
}

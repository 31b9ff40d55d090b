/*
 * Builds objects from chains of classes and carries method calls to their dispatchers. A call
 * enters at the object's own class, and a dispatcher passes it up with DoSuperMethodA until the
 * root class ends the chain; there OM_NEW hands the object back and OM_DISPOSE frees it. Top-level
 * calls are first offered to the installed cross-task hook, while superclass calls go straight to
 * the next dispatcher. Object and subclass counts keep a class in place while something still
 * depends on it.
 */
#include "intuition/classes.h"
#include "intuition/intuition.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

struct Object {
    IClass *o_Class = nullptr;
    // Indexed by cl_Depth; the entry of a class without instance data is null.
    std::vector<void *> o_Data; // one block per class level, root first
    // Shared with the tokens, so the flag can still be read after the object is deleted.
    std::shared_ptr<bool> o_Alive = std::make_shared<bool>(true);
};

namespace
{

std::mutex registryLock;
std::map<std::string, IClass *> &publicClasses()
{
    static std::map<std::string, IClass *> m;
    return m;
}
std::atomic<ULONG> liveObjects{0};
std::atomic<CrossTaskCall> crossTaskCall{nullptr};

// Ends an object without calling a dispatcher. The token turns false first, then each class up to
// the root gives back the count that NewObjectA added.
void freeObject(Object *o)
{
    *o->o_Alive = false;
    for (IClass *c = o->o_Class; c; c = c->cl_Super)
        --c->cl_ObjectCount;
    for (void *d : o->o_Data)
        std::free(d);
    delete o;
    --liveObjects;
}

IPTR rootDispatcher(IClass *, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW:
        return reinterpret_cast<IPTR>(obj);
    case OM_DISPOSE:
        freeObject(obj);
        return 0;
    default:
        return 0;
    }
}

// A null class comes from a superclass call made at the root, and it answers 0.
IPTR dispatch(IClass *cl, Object *obj, Msg msg)
{
    if (!cl || !cl->cl_Dispatcher)
        return 0;
    return cl->cl_Dispatcher(cl, obj, msg);
}

} // namespace

IClass *RootClass()
{
    static IClass root = [] {
        IClass c;
        c.cl_Dispatcher = rootDispatcher;
        c.cl_ID = ROOTCLASS;
        return c;
    }();
    return &root;
}

IClass *MakeClass(CONST_STRPTR classID, CONST_STRPTR superClassID, IClass *superClassPtr, ULONG instSize,
                  ULONG)
{
    IClass *super = superClassPtr;
    // A superclass given by pointer wins; the name is looked up only without one.
    if (!super && superClassID)
        super = FindClass(superClassID);
    if (!super)
        return nullptr;
    auto *cl = new IClass;
    cl->cl_Super = super;
    cl->cl_InstSize = instSize;
    // The depth is the index into o_Data: a direct subclass of the root gets 1, and its objects
    // hold two blocks.
    cl->cl_Depth = super->cl_Depth + 1;
    if (classID)
        cl->cl_ID = classID;
    ++super->cl_SubclassCount;
    return cl;
}

BOOL FreeClass(IClass *cl)
{
    if (!cl || cl == RootClass())
        return FALSE;
    if (cl->cl_ObjectCount || cl->cl_SubclassCount)
        return FALSE;
    // The registry entry has to go before the delete, or FindClass would hand out a freed class.
    RemoveClass(cl);
    if (cl->cl_Super)
        --cl->cl_Super->cl_SubclassCount;
    delete cl;
    return TRUE;
}

void AddClass(IClass *cl)
{
    if (!cl || cl->cl_ID.empty())
        return;
    std::lock_guard g(registryLock);
    publicClasses()[cl->cl_ID] = cl;
}

void RemoveClass(IClass *cl)
{
    if (!cl)
        return;
    std::lock_guard g(registryLock);
    auto it = publicClasses().find(cl->cl_ID);
    // Another class may have taken over the name since, and its entry must stay.
    if (it != publicClasses().end() && it->second == cl)
        publicClasses().erase(it);
}

IClass *FindClass(CONST_STRPTR classID)
{
    if (!classID)
        return nullptr;
    if (std::strcmp(classID, ROOTCLASS) == 0)
        return RootClass();
    if (std::strcmp(classID, POINTERCLASS) == 0)
        return PointerClass(); // present from the start, as the system's own classes are
    // Locked only now because PointerClass() above registers its class through AddClass, which
    // takes this same non-recursive mutex.
    std::lock_guard g(registryLock);
    auto it = publicClasses().find(classID);
    return it == publicClasses().end() ? nullptr : it->second;
}

Object *NewObjectA(IClass *cl, CONST_STRPTR classID, TagItem *tagList)
{
    if (!cl)
        cl = FindClass(classID);
    if (!cl)
        return nullptr;
    auto *o = new Object;
    o->o_Class = cl;
    o->o_Data.assign(cl->cl_Depth + 1, nullptr);
    for (IClass *c = cl; c; c = c->cl_Super) {
        o->o_Data[c->cl_Depth] = c->cl_InstSize ? std::calloc(1, c->cl_InstSize) : nullptr;
        ++c->cl_ObjectCount;
    }
    ++liveObjects;
    // Copied before the dispatch, since a class may dispose the object during OM_NEW and o must
    // not be read after that.
    ObjectToken alive = o->o_Alive;
    opSet m{OM_NEW, tagList, nullptr};
    // Objects of the GUI classes are made on the GUI thread, whoever asks.
    IPTR made = 0;
    if (CrossTaskCall f = crossTaskCall.load(); !(f && f(cl, o, reinterpret_cast<Msg>(&m), &made)))
        made = dispatch(cl, o, reinterpret_cast<Msg>(&m));
    auto *result = reinterpret_cast<Object *>(made);
    // A null result leaves two cases: a live token means the object is still ours to free, a dead
    // one means OM_DISPOSE already did it.
    if (!result && tokenAlive(alive))
        freeObject(o); // the class refused without disposing
    return result;
}

void DisposeObject(Object *obj)
{
    if (obj)
        DoMethod(obj, OM_DISPOSE);
}

IPTR DoMethodA(Object *obj, Msg msg)
{
    if (!obj || !msg)
        return 0;
    IPTR result = 0;
    if (CrossTaskCall f = crossTaskCall.load(); f && f(obj->o_Class, obj, msg, &result))
        return result;
    return dispatch(obj->o_Class, obj, msg);
}

// cl is the class whose dispatcher is running, not the object's class; starting from the latter
// would send a subclass's object back into the same dispatcher.
IPTR DoSuperMethodA(IClass *cl, Object *obj, Msg msg)
{
    if (!cl || !obj || !msg)
        return 0;
    return dispatch(cl->cl_Super, obj, msg);
}

IPTR CoerceMethodA(IClass *cl, Object *obj, Msg msg)
{
    if (!cl || !obj || !msg)
        return 0;
    IPTR result = 0;
    if (CrossTaskCall f = crossTaskCall.load(); f && f(cl, obj, msg, &result))
        return result;
    return dispatch(cl, obj, msg);
}

ULONG SetAttrsA(Object *obj, TagItem *tagList)
{
    opSet m{OM_SET, tagList, nullptr};
    return static_cast<ULONG>(DoMethodA(obj, reinterpret_cast<Msg>(&m)));
}

ULONG GetAttr(IPTR attrID, Object *obj, IPTR *storage)
{
    opGet m{OM_GET, attrID, storage};
    return static_cast<ULONG>(DoMethodA(obj, reinterpret_cast<Msg>(&m)));
}

APTR INST_DATA(IClass *cl, Object *obj)
{
    // A class deeper than the object's own has no block in it and gets null.
    if (!cl || !obj || cl->cl_Depth >= obj->o_Data.size())
        return nullptr;
    return obj->o_Data[cl->cl_Depth];
}

IClass *OCLASS(Object *obj)
{
    return obj ? obj->o_Class : nullptr;
}

bool IsInstanceOf(Object *obj, IClass *cl)
{
    for (IClass *c = OCLASS(obj); c; c = c->cl_Super)
        if (c == cl)
            return true;
    return false;
}

ObjectToken objectToken(Object *obj)
{
    return obj ? ObjectToken(obj->o_Alive) : ObjectToken();
}

ULONG LiveObjectCount()
{
    return liveObjects.load();
}

void SetCrossTaskCall(CrossTaskCall fn)
{
    crossTaskCall.store(fn);
}

IClass *makePublicClass(IClass *&slot, CONST_STRPTR name, IClass *super, ULONG instanceSize,
                        ClassDispatcher dispatcher)
{
    // A filled slot is returned as it is. The dispatcher is set before AddClass, so the class
    // can't be found by name while it would still answer 0 to everything.
    if (!slot) {
        slot = MakeClass(name, nullptr, super, instanceSize, 0);
        slot->cl_Dispatcher = dispatcher;
        AddClass(slot);
    }
    return slot;
}

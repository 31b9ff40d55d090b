/*
 * Keeps each object's common attributes and its notifications, and sends the requested messages
 * when an attribute is set. OM_NEW allocates the state that the other handlers read, and
 * OM_DISPOSE frees it. An OM_SET that arrives here stores the attributes this class owns, then
 * checks the whole tag list against the object's notifications and calls the target of each match.
 * Such a call may change the notifications or dispose of the object, so firing works on shared
 * nodes and liveness tokens. The disposal observers and class versions are process-wide, each
 * behind its own mutex; the per-object state has no lock here.
 */
#include "mui/notify.h"

#include <map>
#include <mutex>
#include <vector>

namespace
{

struct NotifyNode {
    IPTR attr;
    IPTR trigger;
    IPTR dest; // an object or one of the MUIV_Notify_ targets
    // The method ID, then its arguments; placeholders such as MUIV_TriggerValue stay unresolved
    // until the notification fires.
    std::vector<IPTR> action;
    // Tells a firing pass that still holds this node in its snapshot that the node has left the
    // list.
    bool killed = false;
    ObjectToken destAlive; // set when dest is an object: a disposed target is skipped
};

struct NotifyState {
    std::vector<std::shared_ptr<NotifyNode>> nodes;
    Object *parent = nullptr;
    Object *window = nullptr;
    Object *application = nullptr;
    IPTR userData = 0;
    IPTR objectID = 0;
    IPTR helpNode = 0;
};

// Instance memory holds only a pointer, because the state has C++ members that must be constructed
// and destroyed: mNew and mDispose do that.
struct NotifyData {
    NotifyState *s;
};

IClass *notifyClass = nullptr;

// Hold this while using observers(), but not while calling an observer.
std::mutex observerLock;
std::vector<DisposeObserver> &observers()
{
    static std::vector<DisposeObserver> v;
    return v;
}

std::mutex versionLock;
std::map<IClass *, std::pair<ULONG, ULONG>> &classVersions()
{
    static std::map<IClass *, std::pair<ULONG, ULONG>> m;
    return m;
}

NotifyState *state(Object *obj)
{
    return INST<NotifyData>(notifyClass, obj)->s;
}

// Targets are looked up at firing time, so a notification on MUIV_Notify_Window can be made before
// the object has a window. Until then the result is null and the caller skips it.
Object *resolveTarget(Object *self, IPTR dest)
{
    switch (dest) {
    case MUIV_Notify_Self:
        return self;
    case MUIV_Notify_Window:
        return state(self)->window;
    case MUIV_Notify_Application:
        return state(self)->application;
    case MUIV_Notify_Parent:
        return state(self)->parent;
    default:
        return reinterpret_cast<Object *>(dest);
    }
}

void runNotifications(Object *obj, const TagItem *list)
{
    ObjectToken alive = objectToken(obj);
    TagItem *walk = const_cast<TagItem *>(list);
    while (TagItem *t = NextTagItem(&walk)) {
        if (!tokenAlive(alive))
            return;
        // A snapshot of the attribute's notifications: ones added during the chain wait for
        // the next set, killed ones are skipped from the moment they are killed. Only those of
        // this attribute are taken, so an object that many others watch stays cheap to set.
        std::vector<std::shared_ptr<NotifyNode>> snapshot;
        // Actions run only after this loop, since one that adds or kills a notification would
        // invalidate the iterators.
        for (const auto &n : state(obj)->nodes)
            if (n->attr == t->ti_Tag && !n->killed)
                snapshot.push_back(n);
        for (const auto &n : snapshot) {
            if (!tokenAlive(alive))
                return;
            if (n->killed)
                continue;
            // The raw values must be equal: a trigger of 1 is not met by a set to 5.
            if (n->trigger != MUIV_EveryTime && n->trigger != t->ti_Data)
                continue;
            if (n->action.empty())
                continue;
            if (n->destAlive && !tokenAlive(n->destAlive))
                continue;
            Object *target = resolveTarget(obj, n->dest);
            if (!target)
                continue;
            // Placeholders are replaced in a copy, so the node keeps them for the next firing.
            std::vector<IPTR> msg = n->action;
            // Starts at 1 because word 0 is the method ID. With a set to 5, MUIV_TriggerValue
            // becomes 5 and MUIV_NotTriggerValue becomes 0; with a set to 0 they become 0 and 1.
            for (std::size_t i = 1; i < msg.size(); ++i) {
                if (msg[i] == MUIV_TriggerValue)
                    msg[i] = t->ti_Data;
                else if (msg[i] == MUIV_NotTriggerValue)
                    msg[i] = t->ti_Data ? 0 : 1;
            }
            // Ends the argument list of methods that read up to a NULL, such as MUIM_MultiSet,
            // even if the action's count left the NULL out.
            msg.push_back(0);
            DoMethodA(target, reinterpret_cast<Msg>(msg.data()));
        }
    }
}

IPTR mNew(IClass *cl, Object *obj, opSet *msg)
{
    auto *d = INST<NotifyData>(cl, obj);
    d->s = new NotifyState;
    TagItem *walk = msg->ops_AttrList;
    while (TagItem *t = NextTagItem(&walk)) {
        switch (t->ti_Tag) {
        case MUIA_UserData:
            d->s->userData = t->ti_Data;
            break;
        case MUIA_ObjectID:
            d->s->objectID = t->ti_Data;
            break;
        case MUIA_HelpNode:
            d->s->helpNode = t->ti_Data;
            break;
        }
    }
    return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
}

// Observers run first, while the state can still be read. They are called from a copy with the
// lock released, so one that registers another observer does not deadlock.
IPTR mDispose(IClass *cl, Object *obj, Msg msg)
{
    {
        std::vector<DisposeObserver> fns;
        {
            std::lock_guard g(observerLock);
            fns = observers();
        }
        for (DisposeObserver fn : fns)
            fn(obj);
    }
    auto *d = INST<NotifyData>(cl, obj);
    // A firing pass further up the call stack may share these nodes and outlive the state.
    for (auto &n : d->s->nodes)
        n->killed = true;
    delete d->s;
    // muiHasNotify tests for this null while the superclasses finish the disposal.
    d->s = nullptr;
    return DoSuperMethodA(cl, obj, msg);
}

// No old value is compared here, so setting the same value again notifies again. Objects that set
// each other need MUIA_NoNotify or a specific trigger to avoid an endless loop.
IPTR mSet(IClass *cl, Object *obj, opSet *msg)
{
    auto *d = INST<NotifyData>(cl, obj);
    TagItem *walk = msg->ops_AttrList;
    bool noNotify = false;
    while (TagItem *t = NextTagItem(&walk)) {
        switch (t->ti_Tag) {
        case MUIA_UserData:
            d->s->userData = t->ti_Data;
            break;
        case MUIA_ObjectID:
            d->s->objectID = t->ti_Data;
            break;
        case MUIA_HelpNode:
            d->s->helpNode = t->ti_Data;
            break;
        case MUIA_NoNotify:
            // Works from any position in the list and silences all of its tags; a later FALSE does
            // not undo it.
            noNotify = noNotify || t->ti_Data;
            break;
        }
    }
    if (!noNotify)
        runNotifications(obj, msg->ops_AttrList);
    return 0;
}

IPTR mGet(IClass *cl, Object *obj, opGet *msg)
{
    auto *d = INST<NotifyData>(cl, obj);
    IPTR *store = msg->opg_Storage;
    switch (msg->opg_AttrID) {
    case MUIA_ApplicationObject:
        *store = toIPTR(d->s->application);
        return TRUE;
    case MUIA_WindowObject:
        *store = toIPTR(d->s->window);
        return TRUE;
    case MUIA_Parent:
        *store = toIPTR(d->s->parent);
        return TRUE;
    case MUIA_UserData:
        *store = d->s->userData;
        return TRUE;
    case MUIA_ObjectID:
        *store = d->s->objectID;
        return TRUE;
    case MUIA_HelpNode:
        *store = d->s->helpNode;
        return TRUE;
    case MUIA_Version:
    case MUIA_Revision: {
        std::lock_guard g(versionLock);
        // Starts at the object's true class, not cl, so a subclass without its own entry answers
        // with that of its nearest registered ancestor, or 0 if there is none.
        for (IClass *c = OCLASS(obj); c; c = c->cl_Super) {
            auto it = classVersions().find(c);
            if (it != classVersions().end()) {
                *store = msg->opg_AttrID == MUIA_Version ? it->second.first : it->second.second;
                return TRUE;
            }
        }
        *store = 0;
        return TRUE;
    }
    default:
        return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
    }
}

// Laid over the caller's message: action is really count words long.
struct muipNotify {
    IPTR MethodID, attr, trigger, dest, count;
    IPTR action[1];
};

IPTR mNotify(IClass *cl, Object *obj, muipNotify *msg)
{
    auto n = std::make_shared<NotifyNode>();
    n->attr = msg->attr;
    n->trigger = msg->trigger;
    n->dest = msg->dest;
    // Values 1 to 4 are the special targets and have no token; a larger value is taken as an
    // object pointer.
    if (msg->dest > MUIV_Notify_Parent)
        n->destAlive = objectToken(reinterpret_cast<Object *>(msg->dest));
    n->action.assign(msg->action, msg->action + msg->count);
    INST<NotifyData>(cl, obj)->s->nodes.push_back(std::move(n));
    return TRUE;
}

// Removes only the oldest match, so a notification added twice needs two calls. The destination is
// compared as it was given: MUIV_Notify_Self does not match the object's own pointer.
IPTR mKillNotify(IClass *cl, Object *obj, IPTR attr, bool anyDest, IPTR dest)
{
    auto &nodes = INST<NotifyData>(cl, obj)->s->nodes;
    for (auto it = nodes.begin(); it != nodes.end(); ++it) {
        if ((*it)->attr == attr && (anyDest || (*it)->dest == dest)) {
            (*it)->killed = true;
            nodes.erase(it);
            return TRUE;
        }
    }
    return FALSE;
}

IPTR mFindUData(IClass *cl, Object *obj, IPTR udata)
{
    return INST<NotifyData>(cl, obj)->s->userData == udata ? toIPTR(obj) : 0;
}

IPTR notifyDispatcher(IClass *cl, Object *obj, Msg msg)
{
    auto *w = reinterpret_cast<IPTR *>(msg);
    switch (msg->MethodID) {
    case OM_NEW:
        return mNew(cl, obj, reinterpret_cast<opSet *>(msg));
    case OM_DISPOSE:
        return mDispose(cl, obj, msg);
    case OM_SET:
        return mSet(cl, obj, reinterpret_cast<opSet *>(msg));
    case OM_GET:
        return mGet(cl, obj, reinterpret_cast<opGet *>(msg));
    case MUIM_Notify:
        return mNotify(cl, obj, reinterpret_cast<muipNotify *>(msg));
    case MUIM_KillNotify:
        return mKillNotify(cl, obj, w[1], true, 0);
    case MUIM_KillNotifyObj:
        return mKillNotify(cl, obj, w[1], false, w[2]);
    case MUIM_Set:
        return SetAttrs(obj, w[1], w[2]);
    case MUIM_NoNotifySet:
        return SetAttrs(obj, MUIA_NoNotify, TRUE, w[1], w[2]);
    case MUIM_MultiSet:
        // Objects start at word 3, after the method ID, attribute and value; obj itself is set
        // only if listed.
        for (IPTR *o = w + 3; *o; ++o)
            SetAttrs(reinterpret_cast<Object *>(*o), w[1], w[2]);
        return TRUE;
    case MUIM_CallHook:
        return CallHookPkt(reinterpret_cast<Hook *>(w[1]), obj, w + 2);
    case MUIM_FindUData:
        return mFindUData(cl, obj, w[1]);
    case MUIM_GetUData:
        if (mFindUData(cl, obj, w[1]))
            return GetAttr(w[2], obj, reinterpret_cast<IPTR *>(w[3]));
        return FALSE;
    // Only this one object is examined here, so both methods act alike.
    case MUIM_SetUData:
    case MUIM_SetUDataOnce:
        if (mFindUData(cl, obj, w[1]))
            SetAttrs(obj, w[2], w[3]);
        return TRUE;
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

} // namespace

// state() finds instance data through notifyClass, so this must have run before any state lookup.
IClass *NotifyClass()
{
    return makePublicClass(notifyClass, MUIC_Notify, RootClass(), sizeof(NotifyData), notifyDispatcher);
}

// Stores the pointers without owning them and does not pass them on to children. Null and objects
// not derived from Notify are ignored.
void muiSetFamily(Object *obj, Object *parent, Object *window, Object *application)
{
    if (!obj || !IsInstanceOf(obj, NotifyClass()))
        return;
    NotifyState *s = state(obj);
    s->parent = parent;
    s->window = window;
    s->application = application;
}

bool muiHasNotify(Object *obj, IPTR attr)
{
    if (!obj || !IsInstanceOf(obj, NotifyClass()))
        return false;
    const NotifyState *s = state(obj);
    if (!s)
        return false;
    for (const auto &n : s->nodes)
        if (n->attr == attr && !n->killed)
            return true;
    return false;
}

// Registering the same function again has no effect, so callers need not keep track.
void muiAddDisposeObserver(DisposeObserver fn)
{
    std::lock_guard g(observerLock);
    for (DisposeObserver f : observers())
        if (f == fn)
            return;
    observers().push_back(fn);
}

// A second call for the same class replaces its earlier numbers.
void muiSetClassVersion(IClass *cl, ULONG version, ULONG revision)
{
    std::lock_guard g(versionLock);
    classVersions()[cl] = {version, revision};
}

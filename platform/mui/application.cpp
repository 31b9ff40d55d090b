/*
 * Ties one task's windows together and runs that task's input loop. Pushed methods, return IDs and
 * user input that cannot run at once are queued under the application's own lock by whichever task
 * calls, and a signal then wakes the owner. The owner's NewInput clears that signal, works through
 * the queues and due handlers, hands out at most one return ID and reports which signals to wait
 * for next. A global list holds the live applications; its lock is taken before an application's
 * own, and neither is held while queued work runs.
 */
#include "mui/application.h"

#include "mui/appicon.h"
#include "mui/eventloop.h"
#include "mui/window.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace
{

struct PendingPush {
    IPTR token;
    Object *dest;
    std::vector<IPTR> msg; // method id and arguments, ended by a 0 word
};

// User input waiting for the owner's turn. The token stands for the object the input was meant
// for; if that has been disposed meanwhile, the input is dropped.
struct HeldInput {
    ObjectToken alive;
    std::function<void()> apply;
};

struct AppState {
    Object *self = nullptr;
    Task *owner = nullptr;
    BYTE sigBit = -1;
    ULONG sigMask = 0;

    // Shared with other tasks (pushes, ReturnID, user input, disposal of other objects).
    std::mutex lock;
    std::deque<PendingPush> pushes;
    std::deque<IPTR> returnIDs;
    std::deque<HeldInput> held;
    std::vector<MUI_InputHandlerNode *> handlers;

    // Owner only.
    std::vector<Object *> windows;
    // Own copies of the caller's strings. They are set in OM_NEW and not changed afterwards, so
    // the pointers OM_GET returns stay valid until the application is disposed.
    std::string title, version, copyright, author, description, base;
    IPTR usedClasses = 0;
    IPTR diskObject = 0;
    IPTR dropObject = 0;
    bool active = true;
    bool forceQuit = false;
    bool iconified = false;
    bool useCommodities = true;
    bool useRexx = true;
    LONG sleepCount = 0;
};

struct AppData {
    AppState *s;
};

IClass *appClass = nullptr;
// One counter for all applications. It starts at 1 because 0 is taken: PushMethod returns it for a
// refused push, and KillPushMethod reads it as any token.
std::atomic<IPTR> nextPushToken{1};
std::atomic<bool (*)(Object *)> configWindowOpener{nullptr};

// Every live application, for the main task's waits, user input and disposal of objects.
std::mutex appsLock;
std::vector<AppState *> &apps()
{
    static std::vector<AppState *> v;
    return v;
}

AppState *state(Object *obj)
{
    return INST<AppData>(appClass, obj)->s;
}

// Needs no lock: owner and sigMask are settled in OM_NEW before the application enters the list,
// and stay as they are. The caller must make sure that s is still alive.
void raiseInput(AppState *s)
{
    Signal(s->owner, s->sigMask);
}

// Runs as a dispose observer, so that queued pushes and input handlers do not outlive their
// receiver. Held input is left alone, since runHeldInput checks its token.
void forgetObject(Object *obj)
{
    std::lock_guard g(appsLock);
    for (AppState *s : apps()) {
        std::lock_guard l(s->lock);
        std::erase_if(s->pushes, [obj](const PendingPush &p) { return p.dest == obj; });
        std::erase_if(s->handlers, [obj](const MUI_InputHandlerNode *n) { return n->ihn_Object == obj; });
        if (s->dropObject == toIPTR(obj))
            s->dropObject = 0; // drops on the icon are refused rather than sent to a dead object
    }
}

// A null pointer becomes an empty string, and textPtr turns an empty string back into 0, so an
// attribute given as an empty string reads back as null.
std::string textOf(IPTR v)
{
    return v ? std::string(reinterpret_cast<const char *>(v)) : std::string();
}
IPTR textPtr(const std::string &s)
{
    return s.empty() ? 0 : toIPTR(s.c_str());
}

// The window's own sleep is counted too: each change of ours is one count there.
void setWindowsSleep(AppState *s, bool sleep)
{
    for (Object *win : s->windows)
        SetAttrs(win, MUIA_Window_Sleep, sleep ? TRUE : FALSE);
}

void setWindowsIconified(AppState *s, bool iconified)
{
    for (Object *win : s->windows)
        if (IsInstanceOf(win, WindowClass()))
            muiWindowSetIconified(win, iconified);
}

void setWindowFamily(Object *win, Object *app)
{
    muiSetFamily(win, app, win, app);
    if (IsInstanceOf(win, WindowClass()))
        muiWindowRefreshFamily(win);
}

void addWindow(Object *app, AppState *s, Object *win)
{
    // Adding a window twice neither lists it twice nor gives it a second sleep count.
    if (std::find(s->windows.begin(), s->windows.end(), win) != s->windows.end())
        return;
    s->windows.push_back(win);
    setWindowFamily(win, app);
    // A window added to a sleeping application sleeps with it.
    if (s->sleepCount > 0)
        SetAttrs(win, MUIA_Window_Sleep, TRUE);
}

// ---- OM_ methods ----

IPTR mAppDispose(IClass *cl, Object *obj, Msg msg);

IPTR mAppNew(IClass *cl, Object *obj, opSet *msg)
{
    obj = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg)));
    if (!obj)
        return 0;
    auto *s = new AppState;
    INST<AppData>(cl, obj)->s = s;
    s->self = obj;
    s->owner = FindTask(nullptr);
    // Exec signals belong to a task, so the task that creates the application is the one that has
    // to wait for its input.
    s->sigBit = AllocSignal(-1);
    bool ok = s->sigBit >= 0;
    if (ok)
        s->sigMask = 1UL << s->sigBit;

    // Windows are listed in tag order. A failure only clears ok, so windows named by later tags
    // are still taken over and go with the failed application.
    TagItem *walk = msg->ops_AttrList;
    while (TagItem *t = NextTagItem(&walk)) {
        switch (t->ti_Tag) {
        case MUIA_Application_Title:
            s->title = textOf(t->ti_Data);
            break;
        case MUIA_Application_Version:
            s->version = textOf(t->ti_Data);
            break;
        case MUIA_Application_Copyright:
            s->copyright = textOf(t->ti_Data);
            break;
        case MUIA_Application_Author:
            s->author = textOf(t->ti_Data);
            break;
        case MUIA_Application_Description:
            s->description = textOf(t->ti_Data);
            break;
        case MUIA_Application_Base:
            s->base = textOf(t->ti_Data);
            break;
        case MUIA_Application_UsedClasses:
            s->usedClasses = t->ti_Data;
            break;
        case MUIA_Application_UseCommodities:
            s->useCommodities = t->ti_Data != 0;
            break;
        case MUIA_Application_UseRexx:
            s->useRexx = t->ti_Data != 0;
            break;
        case MUIA_Application_DiskObject:
            s->diskObject = t->ti_Data;
            break;
        case MUIA_Application_DropObject:
            s->dropObject = t->ti_Data;
            break;
        case MUIA_Application_Active:
            s->active = t->ti_Data != 0;
            break;
        case MUIA_Application_Window:
            // A window that could not be made fails the application, as a missing child does.
            if (t->ti_Data)
                addWindow(obj, s, reinterpret_cast<Object *>(t->ti_Data));
            else
                ok = false;
            break;
        }
    }
    {
        // Other tasks can find the application only now, with its state filled in. A failing one
        // is listed too, so OM_DISPOSE undoes both cases alike.
        std::lock_guard g(appsLock);
        apps().push_back(s);
    }
    if (!ok) {
        // CoerceMethod starts at this class's own dispatcher, so a subclass, whose OM_NEW has not
        // finished yet, does not see this OM_DISPOSE.
        CoerceMethod(cl, obj, OM_DISPOSE);
        return 0;
    }
    return toIPTR(obj);
}

IPTR mAppDispose(IClass *cl, Object *obj, Msg msg)
{
    AppState *s = state(obj);
    if (s) {
        {
            // Leaving the list comes first: muiUserInput and forgetObject use s while they hold
            // appsLock, so after this block neither can still reach the state deleted below.
            std::lock_guard g(appsLock);
            std::erase(apps(), s);
        }
        muiAppIconHide(obj);
        std::vector<Object *> windows;
        // The list is emptied before the windows go, so an OM_REMMEMBER sent while one is being
        // disposed finds nothing and cannot disturb the loop.
        windows.swap(s->windows);
        for (Object *win : windows)
            DisposeObject(win);
        // FreeSignal works on the calling task's own bits, so another task disposing the
        // application must not free this number among its own.
        if (s->sigBit >= 0 && FindTask(nullptr) == s->owner)
            FreeSignal(s->sigBit);
        delete s;
        INST<AppData>(cl, obj)->s = nullptr;
    }
    return DoSuperMethodA(cl, obj, msg);
}

IPTR mAppSet(IClass *cl, Object *obj, opSet *msg)
{
    AppState *s = state(obj);
    TagItem *walk = msg->ops_AttrList;
    while (TagItem *t = NextTagItem(&walk)) {
        switch (t->ti_Tag) {
        case MUIA_Application_Sleep:
            // Only the change between 0 and 1 reaches the windows. TRUE, TRUE, FALSE, FALSE counts
            // 1, 2, 1, 0: they fall asleep at the first and wake at the last. A FALSE too many is
            // ignored.
            if (t->ti_Data) {
                if (s->sleepCount++ == 0)
                    setWindowsSleep(s, true);
            } else if (s->sleepCount > 0) {
                if (--s->sleepCount == 0)
                    setWindowsSleep(s, false);
            }
            break;
        case MUIA_Application_Iconified:
            s->iconified = t->ti_Data != 0;
            // The icon takes its place from the windows, so it comes before they go.
            if (s->iconified)
                muiAppIconShow(obj);
            setWindowsIconified(s, s->iconified);
            if (!s->iconified)
                muiAppIconHide(obj);
            break;
        case MUIA_Application_Active:
            s->active = t->ti_Data != 0;
            break;
        case MUIA_Application_DiskObject:
            s->diskObject = t->ti_Data;
            break;
        case MUIA_Application_DropObject:
            s->dropObject = t->ti_Data;
            break;
        case MUIA_Application_ForceQuit:
            s->forceQuit = t->ti_Data != 0;
            break;
        }
    }
    // The superclass gets the full tag list, the tags handled above included, and gets it last, so
    // whatever it does in response already finds the new values.
    return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
}

IPTR mAppGet(IClass *cl, Object *obj, opGet *msg)
{
    AppState *s = state(obj);
    IPTR *store = msg->opg_Storage;
    switch (msg->opg_AttrID) {
    case MUIA_Application_Title:
        *store = textPtr(s->title);
        return TRUE;
    case MUIA_Application_Version:
        *store = textPtr(s->version);
        return TRUE;
    case MUIA_Application_Copyright:
        *store = textPtr(s->copyright);
        return TRUE;
    case MUIA_Application_Author:
        *store = textPtr(s->author);
        return TRUE;
    case MUIA_Application_Description:
        *store = textPtr(s->description);
        return TRUE;
    case MUIA_Application_Base:
        *store = textPtr(s->base);
        return TRUE;
    case MUIA_Application_UsedClasses:
        *store = s->usedClasses;
        return TRUE;
    case MUIA_Application_UseCommodities:
        *store = s->useCommodities;
        return TRUE;
    case MUIA_Application_UseRexx:
        *store = s->useRexx;
        return TRUE;
    case MUIA_Application_DiskObject:
        *store = s->diskObject;
        return TRUE;
    case MUIA_Application_DropObject:
        *store = s->dropObject;
        return TRUE;
    case MUIA_Application_Active:
        *store = s->active;
        return TRUE;
    case MUIA_Application_ForceQuit:
        *store = s->forceQuit;
        return TRUE;
    case MUIA_Application_Iconified:
        *store = s->iconified;
        return TRUE;
    case MUIA_Application_Sleep:
        *store = s->sleepCount > 0;
        return TRUE;
    case MUIA_Application_Owner:
        *store = toIPTR(s->owner);
        return TRUE;
    case MUIA_Application_InputSignal:
        *store = s->sigMask;
        return TRUE;
    default:
        return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
    }
}

IPTR mAppAddMember(Object *obj, opMember *msg)
{
    if (!msg->opam_Object)
        return FALSE;
    addWindow(obj, state(obj), msg->opam_Object);
    return TRUE;
}

IPTR mAppRemMember(Object *obj, opMember *msg)
{
    AppState *s = state(obj);
    auto it = std::find(s->windows.begin(), s->windows.end(), msg->opam_Object);
    if (it == s->windows.end())
        return FALSE;
    s->windows.erase(it);
    // Takes back the one count that addWindow or setWindowsSleep gave, so a window removed from a
    // sleeping application does not stay asleep because of it.
    if (s->sleepCount > 0)
        SetAttrs(msg->opam_Object, MUIA_Window_Sleep, FALSE);
    setWindowFamily(msg->opam_Object, nullptr);
    return TRUE;
}

// ---- input ----

IPTR mAppAddInputHandler(Object *obj, MUI_InputHandlerNode *node)
{
    if (!node)
        return FALSE;
    AppState *s = state(obj);
    std::lock_guard l(s->lock);
    if (std::find(s->handlers.begin(), s->handlers.end(), node) == s->handlers.end())
        s->handlers.push_back(node);
    return TRUE;
}

IPTR mAppRemInputHandler(Object *obj, MUI_InputHandlerNode *node)
{
    AppState *s = state(obj);
    std::lock_guard l(s->lock);
    return std::erase(s->handlers, node) ? TRUE : FALSE;
}

IPTR mAppReturnID(Object *obj, IPTR id)
{
    AppState *s = state(obj);
    {
        std::lock_guard l(s->lock);
        // IDs form a queue, not a set: the same ID returned twice is delivered twice, by two
        // NewInput calls.
        s->returnIDs.push_back(id);
    }
    raiseInput(s);
    return TRUE;
}

// dest, count, method, args...: count words from method on.
IPTR mAppPushMethod(Object *obj, const IPTR *w)
{
    auto *dest = reinterpret_cast<Object *>(w[1]);
    const IPTR count = w[2];
    if (!dest || count == 0 || count > MUI_MaxPushWords)
        return 0;
    AppState *s = state(obj);
    IPTR token = 0;
    {
        std::lock_guard l(s->lock);
        if (s->pushes.size() >= MUI_MaxPendingPushes)
            return 0;
        token = nextPushToken++;
        // Copied because the caller's message may be gone when the owner's turn comes. A count of
        // 2 copies w[3] and w[4] and stores method, argument, 0. Pointers among the arguments stay
        // pointers, so their targets must live until the method has run.
        std::vector<IPTR> words(w + 3, w + 3 + count);
        words.push_back(0);
        s->pushes.push_back(PendingPush{token, dest, std::move(words)});
    }
    raiseInput(s);
    return token;
}

IPTR mAppKillPushMethod(Object *obj, Object *dest, IPTR token, IPTR method)
{
    AppState *s = state(obj);
    std::lock_guard l(s->lock);
    // The receiver has to match; the result is the number of pushes removed. msg[0] exists for
    // each entry, since PushMethod refuses a count of 0.
    return std::erase_if(s->pushes, [&](const PendingPush &p) {
        return p.dest == dest && (!token || p.token == token) && (!method || p.msg[0] == method);
    });
}

void runHeldInput(AppState *s)
{
    for (;;) {
        HeldInput h;
        {
            std::lock_guard l(s->lock);
            if (s->held.empty())
                return;
            // Taken out under the lock but applied without it: apply may push methods or return
            // IDs on this same application, which would lock the non-recursive mutex again.
            h = std::move(s->held.front());
            s->held.pop_front();
        }
        if (tokenAlive(h.alive))
            h.apply();
    }
}

// The pushes waiting when the turn began, first in first out; those pushed meanwhile wait
// for the next turn, so a method that pushes itself cannot starve the loop.
void runPushes(AppState *s)
{
    IPTR last = 0;
    {
        std::lock_guard l(s->lock);
        if (s->pushes.empty())
            return;
        // Tokens rise along the queue because they are drawn under its lock. With 5, 6 and 7
        // waiting, last is 7; a push made by method 5 gets 8 or more and ends the turn once it
        // reaches the front, even if 7 was killed meanwhile.
        last = s->pushes.back().token;
    }
    for (;;) {
        PendingPush p;
        {
            std::lock_guard l(s->lock);
            if (s->pushes.empty() || s->pushes.front().token > last)
                return;
            p = std::move(s->pushes.front());
            s->pushes.pop_front();
        }
        DoMethodA(p.dest, reinterpret_cast<Msg>(p.msg.data()));
    }
}

// Whether any handler ran.
bool runHandlers(AppState *s, ULONG sigs)
{
    // Handlers are picked first and called afterwards without the lock, so a handler method can
    // add or remove handlers. One added meanwhile waits for a later turn.
    std::vector<MUI_InputHandlerNode *> due;
    {
        std::lock_guard l(s->lock);
        for (MUI_InputHandlerNode *n : s->handlers)
            if (n->ihn_Signals & sigs)
                due.push_back(n);
    }
    bool ran = false;
    for (MUI_InputHandlerNode *n : due) {
        Object *target = nullptr;
        IPTR method = 0;
        {
            // An earlier handler may have removed this one (or disposed its object).
            std::lock_guard l(s->lock);
            // The search compares just the pointer; the node is read only once it is known to be
            // still in the list, because its owner may have freed it after removal.
            if (std::find(s->handlers.begin(), s->handlers.end(), n) == s->handlers.end())
                continue;
            target = n->ihn_Object;
            method = n->ihn_Method;
        }
        DoMethod(target, method);
        ran = true;
    }
    return ran;
}

IPTR mAppNewInput(Object *obj, ULONG *sigs)
{
    AppState *s = state(obj);
    ObjectToken alive = objectToken(obj);
    // The word works both ways: on entry the signals the caller's Wait returned, on exit the mask
    // to wait for next. With a null pointer no handler runs.
    const ULONG received = sigs ? *sigs : 0;
    // Only the owner's outermost call takes the input signal; a nested one leaves it for the
    // loop around it, which would otherwise sleep over pending pushes.
    const bool outermost = muiOutermost() && FindTask(nullptr) == s->owner;
    bool handled = false;
    if (outermost) {
        // Cleared before the queues are looked at, not after. A push that arrives from another
        // task during the work below raises the signal again, and the next Wait returns at once;
        // clearing it afterwards would lose that wake-up.
        SetSignal(0, s->sigMask);
        MuiLoopScope running(MuiLoopScope::Input::Inherit);
        if (muiUserInputAllowed())
            runHeldInput(s);
        if (tokenAlive(alive))
            runPushes(s);
        if (tokenAlive(alive))
            handled = runHandlers(s, received);
    }
    if (!tokenAlive(alive))
        return 0; // disposed by one of its own pushes or handlers
    IPTR id = 0;
    bool more = false;
    ULONG waitFor = s->sigMask;
    {
        std::lock_guard l(s->lock);
        // One ID per call: with 5 and 7 queued, this call returns 5 and the next one 7. An empty
        // queue gives 0, the same as a queued 0.
        if (!s->returnIDs.empty()) {
            id = s->returnIDs.front();
            s->returnIDs.pop_front();
        }
        more = !s->returnIDs.empty() || !s->pushes.empty() || !s->held.empty();
        for (MUI_InputHandlerNode *n : s->handlers)
            waitFor |= n->ihn_Signals;
    }
    if ((more || handled) && outermost) {
        // The next turn may come at once, before the loop would look at the windows: what
        // they have waiting (drawing, the user's input) is taken now, so that work that
        // pushes itself on, or a process whose signals keep coming, never starves them.
        muiProcessPendingEvents(true);
        // The events just processed may have disposed the application, and then s must not be
        // touched; the ID already taken is still handed to the caller.
        if (!tokenAlive(alive))
            return id;
        // The signal was cleared at the start of this turn, so work left over has to raise it
        // again or the caller's Wait would sleep on it.
        if (more)
            raiseInput(s);
    }
    if (sigs)
        *sigs = waitFor;
    return id;
}

// Lets a busy task serve its windows and apply held input, while pushes, handlers and return IDs
// stay queued for the next NewInput.
IPTR mAppInputBuffered(Object *obj)
{
    AppState *s = state(obj);
    const bool input = muiUserInputAllowed();
    muiProcessPendingEvents(input);
    if (input && FindTask(nullptr) == s->owner)
        runHeldInput(s);
    return TRUE;
}

IPTR mAppRun(Object *obj)
{
    ULONG sigs = 0;
    while (DoMethod(obj, MUIM_Application_NewInput, &sigs) != MUIV_Application_ReturnID_Quit) {
        if (sigs) {
            // The signals received go back into NewInput, which picks the handlers by them. CTRL-C
            // is tested before that, so it ends the loop without a return ID.
            sigs = Wait(sigs | SIGBREAKF_CTRL_C);
            if (sigs & SIGBREAKF_CTRL_C)
                break;
        }
    }
    return 0;
}

IPTR appDispatcher(IClass *cl, Object *obj, Msg msg)
{
    auto *w = reinterpret_cast<IPTR *>(msg);
    switch (msg->MethodID) {
    case OM_NEW:
        return mAppNew(cl, obj, reinterpret_cast<opSet *>(msg));
    case OM_DISPOSE:
        return mAppDispose(cl, obj, msg);
    case OM_SET:
        return mAppSet(cl, obj, reinterpret_cast<opSet *>(msg));
    case OM_GET:
        return mAppGet(cl, obj, reinterpret_cast<opGet *>(msg));
    case OM_ADDMEMBER:
        return mAppAddMember(obj, reinterpret_cast<opMember *>(msg));
    case OM_REMMEMBER:
        return mAppRemMember(obj, reinterpret_cast<opMember *>(msg));
    case MUIM_Application_AddInputHandler:
        return mAppAddInputHandler(obj, reinterpret_cast<MUI_InputHandlerNode *>(w[1]));
    case MUIM_Application_RemInputHandler:
        return mAppRemInputHandler(obj, reinterpret_cast<MUI_InputHandlerNode *>(w[1]));
    case MUIM_Application_ReturnID:
        return mAppReturnID(obj, w[1]);
    case MUIM_Application_PushMethod:
        return mAppPushMethod(obj, w);
    case MUIM_Application_KillPushMethod:
        return mAppKillPushMethod(obj, reinterpret_cast<Object *>(w[1]), w[2], w[3]);
    case MUIM_Application_NewInput:
        return mAppNewInput(obj, reinterpret_cast<ULONG *>(w[1]));
    case MUIM_Application_InputBuffered:
        return mAppInputBuffered(obj);
    case MUIM_Application_CheckRefresh:
        muiProcessPendingEvents(false);
        return TRUE;
    case MUIM_Application_OpenConfigWindow: {
        bool (*open)(Object *) = configWindowOpener.load();
        return open && open(obj) ? TRUE : FALSE;
    }
    case MUIM_Application_Run:
        return mAppRun(obj);
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

} // namespace

IClass *ApplicationClass()
{
    // Built on the first call. The dispose observer is registered in the same step, so it is added
    // once.
    if (!appClass) {
        appClass = MakeClass(MUIC_Application, nullptr, NotifyClass(), sizeof(AppData), 0);
        appClass->cl_Dispatcher = appDispatcher;
        AddClass(appClass);
        muiAddDisposeObserver(forgetObject);
    }
    return appClass;
}

ULONG muiMainTaskInputSignals()
{
    Task *main = MainTask();
    ULONG mask = 0;
    std::lock_guard g(appsLock);
    // Applications of other tasks are left out: their bits belong to another task and would mean
    // something else in the main task's mask.
    for (AppState *s : apps())
        if (s->owner == main)
            mask |= s->sigMask;
    return mask;
}

void muiUserInput(Object *obj, std::function<void()> apply)
{
    if (!apply)
        return;
    IPTR appWord = 0;
    if (obj && IsInstanceOf(obj, NotifyClass()))
        GetAttr(MUIA_ApplicationObject, obj, &appWord);
    auto *app = reinterpret_cast<Object *>(appWord);
    if (obj && IsInstanceOf(obj, ApplicationClass()))
        app = obj; // input to the application itself (its icon)
    if (app && !IsInstanceOf(app, ApplicationClass()))
        app = nullptr;

    std::unique_lock g(appsLock);
    AppState *s = nullptr;
    // A null app matches no entry, as each listed application has its self set, so such input is
    // applied directly below.
    for (AppState *a : apps())
        if (a->self == app)
            s = a;
    if (!s) {
        g.unlock();
        apply(); // not part of an application (yet): nothing to wait for
        return;
    }
    if (s->owner == FindTask(nullptr) && muiUserInputAllowed()) {
        // Owner and mask are copied and appsLock is released before apply runs: apply may dispose
        // objects, which takes appsLock again in forgetObject, or even the application itself,
        // which deletes s.
        Task *owner = s->owner;
        const ULONG mask = s->sigMask;
        g.unlock();
        apply();
        Signal(owner, mask);
        return;
    }
    {
        std::lock_guard l(s->lock);
        // appsLock is still held here, so the application cannot leave the list and be deleted
        // before its input is queued and signalled.
        s->held.push_back(HeldInput{objectToken(obj), std::move(apply)});
    }
    raiseInput(s);
}

std::vector<Object *> muiApplicationWindows(Object *app)
{
    if (!app || !IsInstanceOf(app, ApplicationClass()))
        return {};
    // A copy, so the caller can go through it while windows are added or removed.
    return state(app)->windows;
}

void muiSetConfigWindowOpener(bool (*open)(Object *app))
{
    configWindowOpener.store(open);
}

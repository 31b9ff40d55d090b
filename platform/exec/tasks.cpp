// Tasks and signals, Wait, Forbid/Permit and the per-task IoErr.
#include "exec/exec_internal.h"
#include "exec/remoteports.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace qx::exec
{

namespace
{

thread_local TaskImpl *tlsCurrent = nullptr;
thread_local int tlsForbidDepth = 0;
thread_local std::vector<std::pair<PortImpl *, Message *>> tlsDeferred;

// A thread exec did not start gets a task of its own, which goes with the thread.
struct AdoptedTask {
    TaskImpl *task = nullptr;
    ~AdoptedTask()
    {
        if (!task)
            return;
        unregisterTask(task);
        delete task;
    }
};
thread_local AdoptedTask tlsAdopted;

bool isFirstThread()
{
    return gettid() == getpid();
}

void flushDeferred()
{
    for (auto &[port, msg] : takeDeferred())
        deliver(port, msg);
}

// Wait steps out of the caller's Forbid while it sleeps, as the system does.
class ForbidBreak
{
  public:
    ForbidBreak() : depth_(tlsForbidDepth)
    {
        if (depth_ == 0)
            return;
        flushDeferred();
        userLock_ = dropUserLock();
        tlsForbidDepth = 0;
        globals().forbid.unlock();
    }
    ~ForbidBreak()
    {
        if (depth_ == 0)
            return;
        globals().forbid.lock();
        tlsForbidDepth = depth_;
        if (userLock_)
            takeUserLock();
    }
    ForbidBreak(const ForbidBreak &) = delete;
    ForbidBreak &operator=(const ForbidBreak &) = delete;

  private:
    int depth_;
    bool userLock_ = false;
};

} // namespace

Globals &globals()
{
    // Never destroyed: threads and thread-local tasks may outlive static destruction.
    static Globals *g = new Globals;
    return *g;
}

void registerTask(TaskImpl *t)
{
    auto &g = globals();
    std::lock_guard lk(g.m);
    g.tasks.push_back(t);
}

void unregisterTask(TaskImpl *t)
{
    auto &g = globals();
    std::lock_guard lk(g.m);
    std::erase(g.tasks, t);
}

TaskImpl *mainTaskImpl()
{
    auto &g = globals();
    std::call_once(g.mainOnce, [&g] {
        auto *t = new TaskImpl;
        t->isMain = true;
        t->name = program_invocation_short_name;
        t->tc_Node.ln_Name = t->name.data();
        t->tc_Node.ln_Type = NT_PROCESS;
        t->findable = !t->name.empty();
        t->pr_MsgPort = makeProcessPort(t);
        registerTask(t);
        g.mainTask = t;
    });
    return g.mainTask;
}

TaskImpl *currentTask()
{
    if (tlsCurrent)
        return tlsCurrent;
    if (isFirstThread()) {
        tlsCurrent = mainTaskImpl();
        return tlsCurrent;
    }
    auto *t = new TaskImpl;
    t->tc_Node.ln_Type = NT_TASK;
    t->tc_Node.ln_Name = t->name.data();
    registerTask(t);
    tlsAdopted.task = t;
    tlsCurrent = t;
    return t;
}

void setCurrentTask(TaskImpl *t)
{
    tlsCurrent = t;
}

std::vector<std::pair<PortImpl *, Message *>> takeDeferred()
{
    std::vector<std::pair<PortImpl *, Message *>> out;
    out.swap(tlsDeferred);
    return out;
}

void send(PortImpl *port, Message *msg)
{
    TaskImpl *me = currentTask();
    if (tlsForbidDepth > 0 && me->proc && port->mp_SigTask != me) {
        tlsDeferred.emplace_back(port, msg);
        return;
    }
    deliver(port, msg);
}

void endForbid()
{
    if (tlsForbidDepth == 0)
        return;
    dropUserLock();
    tlsForbidDepth = 0;
    globals().forbid.unlock();
}

int forbidDepth()
{
    return tlsForbidDepth;
}

} // namespace qx::exec

using namespace qx::exec;

Task *MainTask()
{
    return mainTaskImpl();
}

Task *FindTask(CONST_STRPTR name)
{
    if (!name)
        return currentTask();
    auto &g = globals();
    std::lock_guard lk(g.m);
    for (TaskImpl *t : g.tasks)
        if (t->findable && t->name == name)
            return t;
    return nullptr;
}

BYTE AllocSignal(BYTE signalNum)
{
    TaskImpl *t = currentTask();
    std::lock_guard lk(t->m);
    if (signalNum == -1) {
        for (int b = 16; b < 32; ++b) {
            ULONG bit = 1UL << b;
            if (!(t->alloc & bit)) {
                t->alloc |= bit;
                t->recvd &= ~bit;
                return static_cast<BYTE>(b);
            }
        }
        return -1;
    }
    if (signalNum < 16 || signalNum > 31)
        return -1;
    ULONG bit = 1UL << signalNum;
    if (t->alloc & bit)
        return -1;
    t->alloc |= bit;
    t->recvd &= ~bit;
    return signalNum;
}

void FreeSignal(BYTE signalNum)
{
    if (signalNum < 16 || signalNum > 31)
        return;
    TaskImpl *t = currentTask();
    std::lock_guard lk(t->m);
    t->alloc &= ~(1UL << signalNum);
}

ULONG SetSignal(ULONG newSignals, ULONG signalMask)
{
    TaskImpl *t = currentTask();
    std::lock_guard lk(t->m);
    ULONG old = t->recvd;
    t->recvd = (t->recvd & ~signalMask) | (newSignals & signalMask);
    return old;
}

void Signal(Task *task, ULONG signals)
{
    if (!task || !signals)
        return;
    auto &g = globals();
    bool wakeMain = false;
    {
        // Only a live task is touched: a port may outlive the thread that made it.
        std::lock_guard lk(g.m);
        auto *t = impl(task);
        if (std::find(g.tasks.begin(), g.tasks.end(), t) == g.tasks.end())
            return;
        std::lock_guard tl(t->m);
        t->recvd |= signals;
        t->cv.notify_all();
        // A break also reaches a task that waits in a dialog of the GUI thread.
        wakeMain = t->isMain || (signals & SIGBREAKF_CTRL_C);
    }
    if (wakeMain)
        if (auto wake = g.wakeFn.load())
            wake();
}

ULONG PendingSignals(Task *task)
{
    auto &g = globals();
    std::lock_guard lk(g.m);
    auto *t = impl(task);
    if (!task || std::find(g.tasks.begin(), g.tasks.end(), t) == g.tasks.end())
        return 0;
    std::lock_guard tl(t->m);
    return t->recvd;
}

ULONG Wait(ULONG signalMask)
{
    if (!signalMask)
        return 0;
    TaskImpl *t = currentTask();
    ForbidBreak fb;
    auto &g = globals();
    std::unique_lock lk(t->m);
    for (;;) {
        if (ULONG got = t->recvd & signalMask) {
            t->recvd &= ~got;
            return got;
        }
        auto wait = t->isMain ? g.waitFn.load() : nullptr;
        if (wait) {
            lk.unlock();
            wait(signalMask);
            lk.lock();
            continue;
        }
        t->cv.wait(lk);
    }
}

void SetMainTaskWaiter(const MainTaskWaiter &w)
{
    auto &g = globals();
    g.waitFn.store(w.wait);
    g.wakeFn.store(w.wake);
    // A Wait already sleeping on the condition variable looks again and moves over.
    TaskImpl *m = mainTaskImpl();
    std::lock_guard lk(m->m);
    m->cv.notify_all();
}

void Forbid()
{
    if (tlsForbidDepth++ == 0)
        globals().forbid.lock();
}

void Permit()
{
    if (tlsForbidDepth == 0)
        return;
    if (--tlsForbidDepth == 0) {
        flushDeferred();
        dropUserLock();
        globals().forbid.unlock();
    }
}

LONG IoErr()
{
    TaskImpl *t = currentTask();
    std::lock_guard lk(t->m);
    return t->ioErr;
}

LONG SetIoErr(LONG code)
{
    TaskImpl *t = currentTask();
    std::lock_guard lk(t->m);
    LONG old = t->ioErr;
    t->ioErr = code;
    return old;
}

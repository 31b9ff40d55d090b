// Processes: a thread with its own task and message port, always joined.
#include "exec/errors.h"
#include "exec/exec_internal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <system_error>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace qx::exec
{

ProcState::~ProcState()
{
    // Messages still waiting at the port of an ended process have nobody to take them.
    delete impl(task->pr_MsgPort);
}

namespace
{

// A process below priority 0 works in the background: it gives way to the window's thread,
// whose input must be answered at once also on a busy machine. Its thread is a batch thread
// (its waking never takes the processor from another) and nicer than the one that started it
// by as much as its priority is below 0, by 10 at most: a job the user waits for (a printout,
// a backup) still gets a tenth of a core beside a busy one. A priority above 0 changes nothing:
// that would take a privilege.
void runInBackground(LONG priority)
{
    if (priority >= 0)
        return;
    const sched_param param{};
    pthread_setschedparam(pthread_self(), SCHED_BATCH, &param);
    const auto me = static_cast<id_t>(gettid());
    errno = 0;
    const int inherited = getpriority(PRIO_PROCESS, me);
    if (errno == 0)
        setpriority(PRIO_PROCESS, me,
                    static_cast<int>(std::min<LONG>(19, inherited + std::min<LONG>(10, -priority))));
}

void runProcess(std::shared_ptr<ProcState> st)
{
    TaskImpl *me = st->task.get();
    setCurrentTask(me);
    runInBackground(st->priority);
    // Seen in the system's process list and in a debugger by its name (at most 15 bytes).
    pthread_setname_np(pthread_self(), me->name.substr(0, 15).c_str());
    LONG rc = st->entry();

    {
        std::lock_guard lk(globals().m);
        me->findable = false;
    }
    std::vector<TaskImpl *> waiters;
    bool abandoned = false;
    {
        std::lock_guard lk(st->m);
        st->ended = true;
        st->result = rc;
        waiters = st->waiters;
        abandoned = st->abandoned;
    }
    // What the code replied inside a Forbid it never left is its last word: it arrives
    // only now that the code has returned, and taking it joins this thread.
    for (auto &[port, msg] : takeDeferred())
        deliver(port, msg, st);
    endForbid();
    for (TaskImpl *w : waiters)
        Signal(w, SIGF_CHILD);
    if (abandoned) {
        auto &g = globals();
        std::lock_guard lk(g.m);
        std::erase(g.tasks, me);
    }
    setCurrentTask(nullptr);
}

std::shared_ptr<ProcState> findProc(Process *p)
{
    if (!p)
        return nullptr;
    auto &g = globals();
    std::lock_guard lk(g.m);
    for (auto &st : g.procs)
        if (st->task.get() == p)
            return st;
    return nullptr;
}

LONG waitAndJoin(const std::shared_ptr<ProcState> &st)
{
    TaskImpl *me = currentTask();
    if (me == st->task.get())
        return -1; // a process cannot wait for itself
    {
        std::lock_guard lk(st->m);
        if (!st->ended)
            st->waiters.push_back(me);
    }
    SetSignal(0, SIGF_CHILD);
    for (;;) {
        {
            std::lock_guard lk(st->m);
            if (st->ended) {
                std::erase(st->waiters, me);
                break;
            }
        }
        Wait(SIGF_CHILD);
    }
    return joinProcess(st);
}

} // namespace

LONG joinProcess(const std::shared_ptr<ProcState> &st)
{
    std::call_once(st->joinOnce, [&st] {
        std::thread t;
        {
            std::lock_guard lk(st->m);
            t = std::move(st->thread);
        }
        if (t.joinable())
            t.join();
        auto &g = globals();
        std::lock_guard lk(g.m);
        std::erase(g.tasks, st->task.get());
        std::erase(g.procs, st);
    });
    std::lock_guard lk(st->m);
    return st->result;
}

} // namespace qx::exec

using namespace qx::exec;

Process *CreateNewProc(const TagItem *tagList)
{
    auto entry = reinterpret_cast<ProcessEntry>(GetTagData(NP_Entry, 0, tagList));
    if (!entry) {
        SetIoErr(ERROR_REQUIRED_ARG_MISSING);
        return nullptr;
    }
    auto *name = fromIPTR<CONST_STRPTR>(GetTagData(NP_Name, toIPTR("New Process"), tagList));
    auto st = std::make_shared<ProcState>();
    st->entry = entry;
    st->stackSize = static_cast<LONG>(GetTagData(NP_StackSize, 4000, tagList));
    st->priority = static_cast<LONG>(GetTagData(NP_Priority, 0, tagList));
    st->task = std::make_unique<TaskImpl>();
    TaskImpl *t = st->task.get();
    t->name = name ? name : "";
    t->tc_Node.ln_Name = t->name.data();
    t->tc_Node.ln_Type = NT_PROCESS;
    t->tc_Node.ln_Pri = static_cast<BYTE>(std::clamp(st->priority, -128, 127));
    t->findable = !t->name.empty();
    t->proc = st.get();
    t->pr_MsgPort = makeProcessPort(t);

    auto &g = globals();
    {
        std::lock_guard lk(g.m);
        g.tasks.push_back(t);
        g.procs.push_back(st);
    }
    bool started = true;
    {
        // Held until the thread is stored, so that whoever joins the process finds it.
        std::lock_guard lk(st->m);
        try {
            st->thread = std::thread(runProcess, st);
        } catch (const std::system_error &) {
            started = false;
        }
    }
    if (!started) {
        std::lock_guard lk(g.m);
        std::erase(g.tasks, t);
        std::erase(g.procs, st);
        SetIoErr(ERROR_TASK_TABLE_FULL);
        return nullptr;
    }
    return t;
}

LONG ProcessStackSize(Process *p)
{
    auto st = findProc(p);
    return st ? st->stackSize : 0;
}

LONG ProcessPriority(Process *p)
{
    auto st = findProc(p);
    return st ? st->priority : 0;
}

MsgPort *ProcessPort(Task *task)
{
    return task ? static_cast<Process *>(task)->pr_MsgPort : nullptr;
}

LONG WaitProcess(Process *p)
{
    auto st = findProc(p);
    return st ? waitAndJoin(st) : -1;
}

LONG StopProcess(Process *p)
{
    auto st = findProc(p);
    if (!st)
        return -1;
    Signal(st->task.get(), SIGBREAKF_CTRL_C);
    return waitAndJoin(st);
}

void JoinAllProcesses(BOOL stop)
{
    std::vector<std::shared_ptr<ProcState>> all;
    {
        auto &g = globals();
        std::lock_guard lk(g.m);
        all = g.procs;
    }
    if (stop)
        for (auto &st : all)
            Signal(st->task.get(), SIGBREAKF_CTRL_C);
    for (auto &st : all)
        waitAndJoin(st);
}

namespace
{
std::atomic<bool> givenUp{false};
} // namespace

void AbandonProcess(Process *p)
{
    auto st = findProc(p);
    if (!st)
        return;
    {
        std::lock_guard lk(st->m);
        if (!st->ended) {
            st->abandoned = true;
            st->thread.detach(); // its own reference keeps its record alive
        }
    }
    if (!st->abandoned) {
        joinProcess(st); // it has just ended
        return;
    }
    givenUp = true;
    auto &g = globals();
    std::lock_guard lk(g.m);
    std::erase(g.procs, st);
}

BOOL ProcessesGivenUp()
{
    return givenUp ? TRUE : FALSE;
}

ULONG RunningProcessCount()
{
    auto &g = globals();
    std::lock_guard lk(g.m);
    return static_cast<ULONG>(g.procs.size());
}

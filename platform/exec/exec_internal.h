// What the exec units share: the records behind Task and MsgPort and the process-wide state.
#pragma once

#include "exec/exec.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qx::exec
{

inline constexpr ULONG SYSTEM_SIGNALS = 0xFFFF;
inline constexpr UBYTE SIGB_PROCPORT = 8;     // the own port of a process or of the main task
inline constexpr ULONG SIGF_CHILD = 1UL << 9; // a process this task waits for has ended

struct ProcState;

struct TaskImpl : Process {
    std::mutex m;
    std::condition_variable cv;
    ULONG recvd = 0;
    ULONG alloc = SYSTEM_SIGNALS;
    LONG ioErr = 0;
    std::string name;
    bool isMain = false;
    bool findable = false;     // named and not ended: FindTask may return it
    ProcState *proc = nullptr; // set for tasks that CreateNewProc made
};

struct QueuedMsg {
    Message *msg;
    std::shared_ptr<ProcState> lastOf; // taking it joins this ended process
};

struct RemoteServer;
struct RemoteProxy;

struct PortImpl : MsgPort {
    std::mutex m;
    std::deque<QueuedMsg> queue;
    std::string publicName;
    bool isPublic = false;
    bool processPort = false;        // its signal bit is the reserved one, not an allocated one
    RemoteServer *server = nullptr;  // other processes reach it (remoteports.cpp)
    RemoteProxy *proxy = nullptr;    // stands for the port of another process
    std::function<void()> onArrival; // set once at creation; runs after each delivery
};

struct ProcState {
    std::mutex m;
    std::thread thread;
    std::once_flag joinOnce;
    std::unique_ptr<TaskImpl> task;
    ProcessEntry entry = nullptr;
    LONG stackSize = 0;
    LONG priority = 0;
    LONG result = -1;
    bool ended = false;
    bool abandoned = false; // nobody joins it: its task goes when its code returns
    std::vector<TaskImpl *> waiters;
    ~ProcState();
};

struct Globals {
    std::mutex m;                  // tasks, procs
    std::vector<TaskImpl *> tasks; // every live task, for validation and FindTask
    std::vector<std::shared_ptr<ProcState>> procs;
    TaskImpl *mainTask = nullptr;
    std::once_flag mainOnce;
    std::atomic<void (*)(ULONG)> waitFn{nullptr};
    std::atomic<void (*)()> wakeFn{nullptr};
    std::mutex forbid; // the Forbid section
    std::mutex portsMutex;
    std::vector<PortImpl *> publicPorts;
};
Globals &globals();

TaskImpl *currentTask();
void setCurrentTask(TaskImpl *t); // a process thread takes its task
TaskImpl *mainTaskImpl();
void registerTask(TaskImpl *t);
void unregisterTask(TaskImpl *t);
PortImpl *makeProcessPort(TaskImpl *owner);

// Queues a message and signals the port's task; lastOf marks the final reply of a process.
void deliver(PortImpl *port, Message *msg, std::shared_ptr<ProcState> lastOf = nullptr);
// Hands a message on, or keeps it back while the calling process forbids (see Forbid).
void send(PortImpl *port, Message *msg);
// The messages kept back by the calling thread, taken out of it.
std::vector<std::pair<PortImpl *, Message *>> takeDeferred();
// Leaves the Forbid section when the calling thread is in it: for a process that ends there.
void endForbid();
int forbidDepth(); // of the calling thread

LONG joinProcess(const std::shared_ptr<ProcState> &st);

inline TaskImpl *impl(Task *t)
{
    return static_cast<TaskImpl *>(t);
}
inline PortImpl *impl(MsgPort *p)
{
    return static_cast<PortImpl *>(p);
}

} // namespace qx::exec

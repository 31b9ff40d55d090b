// Message ports: queues that signal their task, and the list of public ports. A public port
// whose name has a codec is also reachable by other processes (remoteports.cpp).
#include "exec/exec_internal.h"
#include "exec/remoteports.h"

#include <algorithm>

namespace qx::exec
{

// Uses a fixed signal bit instead of one from AllocSignal; processPort tells DeleteMsgPort not to
// free that bit.
PortImpl *makeProcessPort(TaskImpl *owner)
{
    auto *p = new PortImpl;
    p->mp_Node.ln_Type = NT_MSGPORT;
    p->mp_SigBit = SIGB_PROCPORT;
    p->mp_SigTask = owner;
    p->processPort = true;
    return p;
}

void deliver(PortImpl *port, Message *msg, std::shared_ptr<ProcState> lastOf)
{
    {
        std::lock_guard lk(port->m);
        port->queue.push_back(QueuedMsg{msg, std::move(lastOf)});
    }
    // Signalled after queueing, so the woken task finds the message. The port's lock is free by
    // now, so onArrival may call GetMsg on this port.
    Signal(port->mp_SigTask, 1UL << port->mp_SigBit);
    if (port->onArrival)
        port->onArrival();
}

namespace
{

void removePublic(PortImpl *p)
{
    auto &g = globals();
    std::lock_guard lk(g.portsMutex);
    if (!p->isPublic)
        return;
    std::erase(g.publicPorts, p);
    p->isPublic = false;
}

} // namespace

} // namespace qx::exec

using namespace qx::exec;

MsgPort *CreateMsgPort()
{
    BYTE bit = AllocSignal(-1);
    if (bit < 0)
        return nullptr;
    auto *p = new PortImpl;
    p->mp_Node.ln_Type = NT_MSGPORT;
    p->mp_SigBit = static_cast<UBYTE>(bit);
    p->mp_SigTask = currentTask();
    return p;
}

void DeleteMsgPort(MsgPort *port)
{
    if (!port)
        return;
    auto *p = impl(port);
    // Off the public list first, so FindPort in this process cannot hand the port out while it is
    // being taken apart.
    removePublic(p);
    stopServer(p);
    std::deque<QueuedMsg> left;
    {
        // Taken out under the lock but joined below without it, since a join can block.
        std::lock_guard lk(p->m);
        left.swap(p->queue);
    }
    // An ended process whose last reply nobody took is joined here.
    for (auto &q : left)
        if (q.lastOf)
            joinProcess(q.lastOf);
    if (!p->processPort) {
        auto &g = globals();
        std::lock_guard lk(g.m);
        auto *t = impl(p->mp_SigTask);
        // The owner may have ended already, so its pointer is only compared until the task list
        // shows it is still there; g.m stays held while the task is used.
        if (std::find(g.tasks.begin(), g.tasks.end(), t) != g.tasks.end()) {
            std::lock_guard tl(t->m);
            ULONG bit = 1UL << p->mp_SigBit;
            t->alloc &= ~bit;
            // A leftover signal would wake whoever is given this bit next.
            t->recvd &= ~bit;
        }
    }
    delete p;
}

void PutMsg(MsgPort *port, Message *msg)
{
    if (!port || !msg)
        return;
    msg->mn_Node.ln_Type = NT_MESSAGE;
    if (impl(port)->proxy) {
        putRemote(impl(port), msg);
        return;
    }
    send(impl(port), msg);
}

Message *GetMsg(MsgPort *port)
{
    if (!port)
        return nullptr;
    auto *p = impl(port);
    QueuedMsg q{nullptr, nullptr};
    {
        std::lock_guard lk(p->m);
        if (p->queue.empty())
            return nullptr;
        q = std::move(p->queue.front());
        p->queue.pop_front();
    }
    if (q.lastOf)
        joinProcess(q.lastOf);
    return q.msg;
}

void ReplyMsg(Message *msg)
{
    if (!msg)
        return;
    // Without a reply port the message goes nowhere; only its type shows that it is free again.
    if (!msg->mn_ReplyPort) {
        msg->mn_Node.ln_Type = NT_FREEMSG;
        return;
    }
    msg->mn_Node.ln_Type = NT_REPLYMSG;
    send(impl(msg->mn_ReplyPort), msg);
}

// The message stays queued for GetMsg to take. The queue is looked at before each wait, since a
// signal may be left from a message already taken, or be used up while messages remain.
Message *WaitPort(MsgPort *port)
{
    if (!port)
        return nullptr;
    auto *p = impl(port);
    for (;;) {
        {
            std::lock_guard lk(p->m);
            if (!p->queue.empty())
                return p->queue.front().msg;
        }
        Wait(1UL << p->mp_SigBit);
    }
}

ULONG PortSignalMask(MsgPort *port)
{
    return port ? 1UL << port->mp_SigBit : 0;
}

void AddPort(MsgPort *port, CONST_STRPTR name)
{
    if (!port)
        return;
    auto *p = impl(port);
    if (p->proxy)
        return;
    // The socket's path comes from the old name, so the listener stops before the name changes.
    stopServer(p);
    auto &g = globals();
    {
        std::lock_guard lk(g.portsMutex);
        // Adding a port again moves it instead of listing it twice.
        std::erase(g.publicPorts, p);
        p->publicName = name ? name : "";
        p->mp_Node.ln_Name = p->publicName.data();
        // Higher priority first; equal priorities keep their order of arrival.
        auto at = std::find_if(g.publicPorts.begin(), g.publicPorts.end(),
                               [p](PortImpl *o) { return o->mp_Node.ln_Pri < p->mp_Node.ln_Pri; });
        // With priorities 5, 0 and -1 listed, a new 0 goes just before the -1.
        g.publicPorts.insert(at, p);
        p->isPublic = true;
    }
    if (hasPublicCodec(p->publicName))
        startServer(p);
}

void RemPort(MsgPort *port)
{
    if (!port)
        return;
    removePublic(impl(port));
    stopServer(impl(port));
}

MsgPort *FindPort(CONST_STRPTR name)
{
    if (!name)
        return nullptr;
    auto &g = globals();
    {
        std::lock_guard lk(g.portsMutex);
        // The list runs from high to low priority, so of two ports with the same name the higher
        // one is found.
        for (PortImpl *p : g.publicPorts)
            if (p->publicName == name)
                return p;
    }
    // Not ours: another process may have it. Outside the lock, since that asks a socket.
    return hasPublicCodec(name) ? findRemotePort(name) : nullptr;
}

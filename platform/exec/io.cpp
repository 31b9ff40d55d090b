// I/O requests and the device list. A request's state lives in its message node type:
// NT_MESSAGE while the device has it, NT_REPLYMSG once done. The type changes only under the
// reply port's lock, together with the queueing of the reply, so CheckIO and WaitIO on the
// owner's task never see a half-done request.
#include "exec/io.h"
#include "exec/errors.h"
#include "exec/exec_internal.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace qx::exec;

namespace
{

struct DeviceRecord : Device {
    std::string name;
    DeviceDriver *driver = nullptr;
};

std::mutex &registryMutex()
{
    static std::mutex m;
    return m;
}

std::vector<std::unique_ptr<DeviceRecord>> &registry()
{
    static std::vector<std::unique_ptr<DeviceRecord>> r;
    return r;
}

DeviceRecord *record(Device *d)
{
    return static_cast<DeviceRecord *>(d);
}

UBYTE &nodeType(IORequest *req)
{
    return req->io_Message.mn_Node.ln_Type;
}

PortImpl *replyPort(IORequest *req)
{
    return req->io_Message.mn_ReplyPort ? impl(req->io_Message.mn_ReplyPort) : nullptr;
}

// Takes msg out of a locked port's queue; the ended process its entry stood for, if any.
bool eraseLocked(PortImpl *p, Message *msg, std::shared_ptr<ProcState> &lastOf)
{
    auto it =
        std::find_if(p->queue.begin(), p->queue.end(), [msg](const QueuedMsg &q) { return q.msg == msg; });
    if (it == p->queue.end())
        return false;
    lastOf = std::move(it->lastOf);
    p->queue.erase(it);
    return true;
}

bool isDone(IORequest *req)
{
    PortImpl *p = replyPort(req);
    if (!p)
        return nodeType(req) != NT_MESSAGE;
    std::lock_guard lk(p->m);
    return nodeType(req) != NT_MESSAGE;
}

// Ends a request that never reached a device.
void failAtOnce(IORequest *req, BYTE err)
{
    req->io_Error = err;
    if (req->io_Flags & IOF_QUICK || !req->io_Message.mn_ReplyPort)
        nodeType(req) = NT_REPLYMSG;
    else
        CompleteIO(req);
}

} // namespace

IORequest *CreateIORequest(MsgPort *port, ULONG size)
{
    if (!port || size < sizeof(IORequest)) {
        SetIoErr(ERROR_BAD_NUMBER);
        return nullptr;
    }
    // Every request type is a plain aggregate whose cleared state is all zero bytes.
    auto *req = static_cast<IORequest *>(std::calloc(1, size));
    if (!req) {
        SetIoErr(ERROR_NO_FREE_STORE);
        return nullptr;
    }
    req->io_Message.mn_ReplyPort = port;
    req->io_Message.mn_Length = static_cast<UWORD>(std::min<ULONG>(size, 0xFFFF));
    nodeType(req) = NT_REPLYMSG; // done until first sent
    return req;
}

void DeleteIORequest(IORequest *req)
{
    std::free(req);
}

void AddDeviceDriver(CONST_STRPTR name, DeviceDriver *driver)
{
    if (!name || !driver)
        return;
    std::lock_guard lk(registryMutex());
    for (auto &r : registry())
        if (r->name == name)
            return;
    auto r = std::make_unique<DeviceRecord>();
    r->name = name;
    r->driver = driver;
    r->dd_Library.lib_Node.ln_Name = r->name.data();
    r->dd_Library.lib_Node.ln_Type = NT_LIBRARY;
    registry().push_back(std::move(r));
}

BYTE OpenDevice(CONST_STRPTR name, ULONG unit, IORequest *req, ULONG flags)
{
    if (!req)
        return IOERR_BADADDRESS;
    DeviceRecord *dev = nullptr;
    {
        std::lock_guard lk(registryMutex());
        for (auto &r : registry())
            if (name && r->name == name)
                dev = r.get();
    }
    if (!dev) {
        req->io_Error = IOERR_OPENFAIL;
        return IOERR_OPENFAIL;
    }
    BYTE err = dev->driver->open(req, unit, flags);
    req->io_Error = err;
    if (err == 0) {
        req->io_Device = dev;
        std::lock_guard lk(registryMutex());
        ++dev->dd_Library.lib_OpenCnt;
    }
    return err;
}

void CloseDevice(IORequest *req)
{
    if (!req || !req->io_Device)
        return;
    if (!isDone(req)) {
        AbortIO(req);
        WaitIO(req);
    }
    if (PortImpl *p = replyPort(req))
        RemoveFromPort(p, &req->io_Message);
    DeviceRecord *dev = record(req->io_Device);
    dev->driver->close(req);
    {
        std::lock_guard lk(registryMutex());
        --dev->dd_Library.lib_OpenCnt;
    }
    req->io_Device = nullptr;
    req->io_Unit = nullptr;
}

void BeginIO(IORequest *req)
{
    if (!req)
        return;
    if (!req->io_Device) {
        failAtOnce(req, IOERR_OPENFAIL);
        return;
    }
    if (!(req->io_Flags & IOF_QUICK) && !req->io_Message.mn_ReplyPort) {
        failAtOnce(req, IOERR_BADADDRESS); // nowhere to reply to
        return;
    }
    req->io_Error = 0;
    if (PortImpl *p = replyPort(req)) {
        // A reply of an earlier round that nobody took must not stay queued behind this one.
        std::shared_ptr<ProcState> lastOf;
        {
            std::lock_guard lk(p->m);
            eraseLocked(p, &req->io_Message, lastOf);
            nodeType(req) = NT_MESSAGE;
        }
        if (lastOf)
            joinProcess(lastOf);
    } else {
        nodeType(req) = NT_MESSAGE;
    }
    record(req->io_Device)->driver->beginIO(req);
}

void SendIO(IORequest *req)
{
    if (!req)
        return;
    req->io_Flags &= static_cast<UBYTE>(~IOF_QUICK);
    BeginIO(req);
}

BYTE DoIO(IORequest *req)
{
    if (!req)
        return IOERR_BADADDRESS;
    req->io_Flags |= IOF_QUICK;
    BeginIO(req);
    return WaitIO(req);
}

IORequest *CheckIO(IORequest *req)
{
    return req && isDone(req) ? req : nullptr;
}

BYTE WaitIO(IORequest *req)
{
    if (!req)
        return IOERR_BADADDRESS;
    PortImpl *p = replyPort(req);
    if (!p)
        return req->io_Error;
    const ULONG bit = 1UL << p->mp_SigBit;
    bool waited = false;
    for (;;) {
        bool done = false, more = false;
        std::shared_ptr<ProcState> lastOf;
        {
            std::lock_guard lk(p->m);
            if (nodeType(req) != NT_MESSAGE) {
                done = true;
                eraseLocked(p, &req->io_Message, lastOf);
                more = !p->queue.empty();
            }
        }
        if (lastOf)
            joinProcess(lastOf);
        if (done) {
            // Our Wait may have eaten the signal of another message on the same port.
            if (waited && more)
                Signal(p->mp_SigTask, bit);
            return req->io_Error;
        }
        Wait(bit);
        waited = true;
    }
}

LONG AbortIO(IORequest *req)
{
    if (!req || !req->io_Device || isDone(req))
        return IOERR_NOCMD;
    return record(req->io_Device)->driver->abortIO(req) ? 0 : IOERR_NOCMD;
}

BOOL RemoveFromPort(MsgPort *port, Message *msg)
{
    if (!port || !msg)
        return FALSE;
    PortImpl *p = impl(port);
    std::shared_ptr<ProcState> lastOf;
    bool found;
    {
        std::lock_guard lk(p->m);
        found = eraseLocked(p, msg, lastOf);
    }
    if (lastOf)
        joinProcess(lastOf);
    return found ? TRUE : FALSE;
}

void CompleteIO(IORequest *req)
{
    if (!req)
        return;
    PortImpl *p = replyPort(req);
    if (req->io_Flags & IOF_QUICK || !p) {
        if (p) {
            std::lock_guard lk(p->m);
            nodeType(req) = NT_REPLYMSG;
        } else {
            nodeType(req) = NT_REPLYMSG;
        }
        return;
    }
    {
        std::lock_guard lk(p->m);
        nodeType(req) = NT_REPLYMSG;
        p->queue.push_back(QueuedMsg{&req->io_Message, nullptr});
    }
    Signal(p->mp_SigTask, 1UL << p->mp_SigBit);
}

// Devices and I/O requests. A request is a message: the caller sends it to a device, the device
// does the work (now or later, on any thread) and replies it to io_Message.mn_ReplyPort, so the
// port's signal wakes whoever waits there, an input handler included.
#pragma once

#include "exec/exec.h"

struct Unit {
    MsgPort unit_MsgPort;
    UBYTE unit_flags = 0;
    UWORD unit_OpenCnt = 0;
};

struct Device {
    Library dd_Library; // ln_Name: the device's name; lib_OpenCnt: its open requests
};

struct IORequest {
    Message io_Message;
    Device *io_Device = nullptr; // set by OpenDevice, cleared by CloseDevice
    Unit *io_Unit = nullptr;
    UWORD io_Command = 0;
    UBYTE io_Flags = 0;
    BYTE io_Error = 0; // 0, a negative IOERR_ code or a device's own positive code
};

struct IOStdReq : IORequest {
    ULONG io_Actual = 0;
    ULONG io_Length = 0;
    APTR io_Data = nullptr;
    ULONG io_Offset = 0;
};

// Commands every device understands by number; device commands start at CMD_NONSTD.
inline constexpr UWORD CMD_INVALID = 0;
inline constexpr UWORD CMD_RESET = 1;
inline constexpr UWORD CMD_READ = 2;
inline constexpr UWORD CMD_WRITE = 3;
inline constexpr UWORD CMD_UPDATE = 4;
inline constexpr UWORD CMD_CLEAR = 5;
inline constexpr UWORD CMD_NONSTD = 9;

// io_Flags: the request may be (and was) completed in the caller's thread without a reply.
inline constexpr UBYTE IOF_QUICK = 1 << 0;

inline constexpr BYTE IOERR_OPENFAIL = -1;   // no such device or unit
inline constexpr BYTE IOERR_NOCMD = -2;      // the device does not know the command
inline constexpr BYTE IOERR_BADLENGTH = -3;  // io_Length (or the request's size) does not fit
inline constexpr BYTE IOERR_ABORTED = -4;    // AbortIO ended it before it was done
inline constexpr BYTE IOERR_BADADDRESS = -5; // no reply port, no data where data is needed
inline constexpr BYTE IOERR_UNITBUSY = -6;

// A request of size bytes (at least sizeof(IORequest)), cleared, replying to port; the
// request counts as done until it is first sent. nullptr without a port or memory.
IORequest *CreateIORequest(MsgPort *port, ULONG size);
void DeleteIORequest(IORequest *req); // nullptr is allowed

// 0 on success (io_Device and io_Unit set), else the IOERR_ code, also left in io_Error.
BYTE OpenDevice(CONST_STRPTR name, ULONG unit, IORequest *req, ULONG flags);
// A request still out is aborted and waited for first. Call it on the reply port's task.
void CloseDevice(IORequest *req);

// Starts a request and waits for it; returns io_Error.
BYTE DoIO(IORequest *req);
// Starts a request without waiting; its reply arrives at the reply port.
void SendIO(IORequest *req);
// Starts a request with the caller's io_Flags (IOF_QUICK allows a completion without reply).
void BeginIO(IORequest *req);
// The request when it is done (replied, or completed quick), else nullptr.
IORequest *CheckIO(IORequest *req);
// Waits until the request is done, takes it off its reply port and returns io_Error. Call it
// on the reply port's task.
BYTE WaitIO(IORequest *req);
// Makes a request still out complete at once with IOERR_ABORTED. Returns 0, or
// IOERR_NOCMD when it was not out (done already, or never sent).
LONG AbortIO(IORequest *req);

// Takes one message off a port wherever it stands in the queue; FALSE when it is not there.
BOOL RemoveFromPort(MsgPort *port, Message *msg);

// ---- the device side ----

// What a device does. The platform's devices implement it and register it by name; every call
// may come from any task.
class DeviceDriver
{
  public:
    virtual ~DeviceDriver() = default;
    // Opens a unit for the request (sets io_Unit); 0 or an IOERR_ code.
    virtual BYTE open(IORequest *req, ULONG unit, ULONG flags) = 0;
    virtual void close(IORequest *req) = 0;
    // Starts a request: complete it now or later with CompleteIO (clear IOF_QUICK when it
    // is queued for later).
    virtual void beginIO(IORequest *req) = 0;
    // Ends a queued request with IOERR_ABORTED through CompleteIO; false when it is not queued.
    virtual bool abortIO(IORequest *req) = 0;
};

// Makes a device known under name; the driver lives for the rest of the run. A second
// registration of the same name is ignored.
void AddDeviceDriver(CONST_STRPTR name, DeviceDriver *driver);
// A device's completion of a request: a quick one is only marked done, any other is replied.
void CompleteIO(IORequest *req);

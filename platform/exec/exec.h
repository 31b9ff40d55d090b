// Tasks, signals, message ports, messages, processes and the library list.
#pragma once

#include "exec/types.h"
#include "utility/tagitem.h"

#include <cstddef>
#include <string>
#include <vector>

struct Node {
    Node *ln_Succ = nullptr;
    Node *ln_Pred = nullptr;
    UBYTE ln_Type = 0;
    BYTE ln_Pri = 0;
    STRPTR ln_Name = nullptr;
};

// A doubly linked list without names or priorities. The header holds a head and a tail
// sentinel, so adding and removing never test for the ends; walk from mlh_Head.mln_Succ while
// the node's mln_Succ is not null. NewMinList before use; the header must not be copied.
struct MinNode {
    MinNode *mln_Succ = nullptr;
    MinNode *mln_Pred = nullptr;
};
struct MinList {
    MinNode mlh_Head;
    MinNode mlh_Tail;
};
void NewMinList(MinList *list);
void AddTailMinList(MinList *list, MinNode *node);
MinNode *RemHeadMinList(MinList *list); // nullptr when empty
bool IsMinListEmpty(const MinList *list);

inline constexpr UBYTE NT_UNKNOWN = 0;
inline constexpr UBYTE NT_TASK = 1;
inline constexpr UBYTE NT_PROCESS = 2;
inline constexpr UBYTE NT_MSGPORT = 3;
inline constexpr UBYTE NT_MESSAGE = 4;  // on its way to a port
inline constexpr UBYTE NT_REPLYMSG = 5; // given back with ReplyMsg
inline constexpr UBYTE NT_FREEMSG = 6;  // replied without a reply port
inline constexpr UBYTE NT_LIBRARY = 7;

// A task is one thread: its signals and its IoErr. The task of a thread that exec did
// not start is made the first time the thread asks for it.
struct Task {
    Node tc_Node; // ln_Name: the task's name (empty for unnamed threads)
};

struct MsgPort;

// A process is a task with its own message port. Every Process is a Task, so the
// result of FindTask(nullptr) inside a process may be read as one (see ProcessPort).
struct Process : Task {
    MsgPort *pr_MsgPort = nullptr;
};

struct MsgPort {
    Node mp_Node; // ln_Name and ln_Pri of a public port
    UBYTE mp_Flags = 0;
    UBYTE mp_SigBit = 0;
    Task *mp_SigTask = nullptr; // the task signalled when a message arrives
};

struct Message {
    Node mn_Node;
    MsgPort *mn_ReplyPort = nullptr;
    UWORD mn_Length = 0;
};

// ---- signals ----
// Bits 0-15 belong to the system; AllocSignal(-1) hands out 16 and up.
inline constexpr ULONG SIGBREAKB_CTRL_C = 12;
inline constexpr ULONG SIGBREAKB_CTRL_D = 13;
inline constexpr ULONG SIGBREAKB_CTRL_E = 14;
inline constexpr ULONG SIGBREAKB_CTRL_F = 15;
inline constexpr ULONG SIGBREAKF_CTRL_C = 1UL << 12;
inline constexpr ULONG SIGBREAKF_CTRL_D = 1UL << 13;
inline constexpr ULONG SIGBREAKF_CTRL_E = 1UL << 14;
inline constexpr ULONG SIGBREAKF_CTRL_F = 1UL << 15;

Task *FindTask(CONST_STRPTR name); // nullptr: the calling task; else a named task or process
BYTE AllocSignal(BYTE signalNum);  // -1: any free bit; returns -1 when none (or the bit is taken)
void FreeSignal(BYTE signalNum);
// Sets the bits of mask to those of newSignals and returns the bits as they were;
// SetSignal(0, 0) only reads.
ULONG SetSignal(ULONG newSignals, ULONG signalMask);
void Signal(Task *task, ULONG signalSet); // (not "signals": a Qt macro)
// The signals another task has received and not taken yet; 0 for a task that is gone.
ULONG PendingSignals(Task *task);
// Sleeps until one of the signals of mask arrives; clears and returns those that did.
// A Forbid of the calling thread is suspended while it sleeps. Wait(0) returns 0.
ULONG Wait(ULONG signalMask);

// The task of the process's first thread, the one that owns the GUI. It is also a Process
// with its own message port.
Task *MainTask();

// The GUI layer takes over Wait on the main task once it exists. wait(mask) runs its
// event loop and returns once SetSignal(0, 0) & mask is non-zero (it may also return
// earlier; Wait then calls it again); it does not clear the bits. wake() is called from
// any thread after a signal has reached the main task, or a break any task; it may come before wait() has
// started to sleep, so it must not be lost. An empty waiter ({}) removes it.
struct MainTaskWaiter {
    void (*wait)(ULONG mask) = nullptr;
    void (*wake)() = nullptr;
};
void SetMainTaskWaiter(const MainTaskWaiter &w);

// ---- message ports ----
MsgPort *CreateMsgPort(); // allocates a signal of the calling task; nullptr when none is free
void DeleteMsgPort(MsgPort *port);
void PutMsg(MsgPort *port, Message *msg);
Message *GetMsg(MsgPort *port);
void ReplyMsg(Message *msg);         // to mn_ReplyPort; without one the message is only marked
Message *WaitPort(MsgPort *port);    // the first message, left in the port; call on the port's task
ULONG PortSignalMask(MsgPort *port); // 1 << mp_SigBit
// Public ports, by name, in this process. The port keeps its own copy of the name.
void AddPort(MsgPort *port, CONST_STRPTR name);
void RemPort(MsgPort *port);
MsgPort *FindPort(CONST_STRPTR name);

// Forbid/Permit nest per thread. The outermost Forbid takes one process-wide section;
// Wait (and everything that waits through it) steps out of it while it sleeps and takes it
// again afterwards, so it is never held across a Wait. Messages a process puts or replies
// to other tasks while it forbids are handed over at its Permit, its next Wait, or when
// it ends: a process that ends inside Forbid is gone by the time its last reply can be
// seen, and taking that reply with GetMsg joins its thread.
void Forbid();
void Permit();

// ---- processes ----
// Tag values are this platform's own; unknown tags are ignored.
inline constexpr Tag NP_Entry = 0x8E000001UL;     // LONG (*)(): the process's code
inline constexpr Tag NP_Name = 0x8E000002UL;      // CONST_STRPTR, copied
inline constexpr Tag NP_StackSize = 0x8E000003UL; // kept for information
inline constexpr Tag NP_Priority = 0x8E000004UL;  // below 0: a background thread (nice -priority)
inline constexpr Tag NP_CodeType = 0x8E000005UL;  // kept for information
inline constexpr IPTR CODETYPE_PPC = 1;

using ProcessEntry = LONG (*)();

// Starts a thread running NP_Entry with its own task and message port. nullptr (and IoErr
// set) when there is no entry or the thread cannot be made.
Process *CreateNewProc(const TagItem *tags);
template <class... A> Process *CreateNewProcTags(A... a)
{
    return CreateNewProc(tags(a...));
}
LONG ProcessStackSize(Process *p);
LONG ProcessPriority(Process *p);

// The own message port of a process or of the main task; nullptr for other tasks.
MsgPort *ProcessPort(Task *task);

// Waits (through Wait, so the main task keeps its event loop running) until the process's
// code has returned, then joins its thread; the Process record is gone afterwards.
// Returns the code's result, or -1 when the process was already joined or is unknown.
LONG WaitProcess(Process *p);
// Asks a process to stop (SIGBREAKF_CTRL_C to its task), then WaitProcess.
LONG StopProcess(Process *p);
// Joins every process; with stop TRUE each is sent CTRL-C first. For shutdown and tests.
void JoinAllProcesses(BOOL stop);
ULONG RunningProcessCount(); // started and not yet joined
// Gives up a process that does not end when it must (the program is ending): nobody joins it
// and it runs on alone. What it uses is its owner's to keep. A program that gave one up ends
// without running its exit handlers (ProcessesGivenUp), which such a process may still need.
void AbandonProcess(Process *p);
BOOL ProcessesGivenUp();

// ---- CTRL-C from the outside ----
// SIGINT and SIGTERM raise SIGBREAKF_CTRL_C on the main task (through a self-pipe and a
// small watcher thread). Uninstall restores the previous handlers and joins the watcher.
BOOL InstallBreakSignals();
void UninstallBreakSignals();

// ---- public ports other processes can reach ----
// A public port whose name has a codec is reachable by other processes of the same user: a
// message put to it from another process travels as bytes. The codec turns messages into bytes
// and back; the platform carries the bytes, checks the peer and every size, and never trusts
// what it reads.
struct PublicPortCodec {
    // Sender: the request bytes of a message put to the port of another process.
    std::vector<UBYTE> (*encodeRequest)(const Message *msg) = nullptr;
    // Sender: applies the reply bytes to the original message; false when malformed.
    bool (*decodeReply)(Message *msg, const UBYTE *bytes, std::size_t size) = nullptr;
    // Sender: the answer when the other process went away without replying.
    void (*noReply)(Message *msg) = nullptr;
    // Receiver: a message made from request bytes (nullptr: malformed, dropped).
    Message *(*decodeRequest)(const UBYTE *bytes, std::size_t size) = nullptr;
    // Receiver: the reply bytes of a decoded message that was replied.
    std::vector<UBYTE> (*encodeReply)(const Message *msg) = nullptr;
    // Receiver: frees a message made by decodeRequest.
    void (*freeRequest)(Message *msg) = nullptr;
    std::size_t maxRequestSize = 1 << 20; // larger requests are neither sent nor read
};
// Registers (or, with a function missing, removes) the codec of a name; call it before the
// name's port is added or looked up. Then AddPort of the name listens for other processes
// (unless a live one already does; the port then stays this process's own), and FindPort
// of it, when this process has no such port, returns a stand-in for a live peer's port
// (kept by the platform; never freed by the caller). Inside Forbid that FindPort takes a
// lock shared by all processes of the user until the outermost Permit, so FindPort and a
// following AddPort are one step. Every message put to the stand-in is replied: with the
// peer's answer through decodeReply, or after noReply when the peer went away, never
// acknowledged the request or answered nonsense, or did not answer in time.
void SetPublicPortCodec(CONST_STRPTR name, const PublicPortCodec &codec);
// A message put to such a stand-in and not yet back is given up: it comes back to its reply
// port at once, after noReply. FALSE when the message is not on its way to another process.
BOOL WithdrawRemoteMsg(Message *msg);
// Why other processes cannot reach this one's public ports: "" when they can, else the
// folder for the sockets that is not private (or could not be made).
std::string RemotePortsProblem();

// ---- per-task error ----
LONG IoErr();
LONG SetIoErr(LONG code); // returns the previous code

// ---- libraries ----
inline constexpr UBYTE LIBF_DELEXP = 1 << 3; // leaves the list when its last opener closes

struct Library {
    Node lib_Node; // ln_Name: the library's name
    UBYTE lib_Flags = 0;
    UWORD lib_Version = 0;
    UWORD lib_Revision = 0;
    ULONG lib_OpenCnt = 0;
};

// open runs when a library goes from no opener to its first and may refuse (FALSE: the
// OpenLibrary fails); close runs when its last opener closes it. Each successful open is
// matched by exactly one close.
using LibOpenHook = BOOL (*)(Library *lib);
using LibCloseHook = void (*)(Library *lib);

// An installed library, found by name. A new entry of the same name replaces the old one
// for later loads; a copy already in the list stays there.
void AddLibraryEntry(CONST_STRPTR name, UWORD version, UWORD revision, LibOpenHook open = nullptr,
                     LibCloseHook close = nullptr);
// A copy of a library present at exactly this path string ("PROGDIR:Libs/MOS/uni.library").
void AddLibraryCopy(CONST_STRPTR path, CONST_STRPTR name, UWORD version, UWORD revision,
                    LibOpenHook open = nullptr, LibCloseHook close = nullptr);

// By name: the library of that name in the list, else the installed one (which then enters
// the list). By path (a name with ':' or '/'): the copy registered at that path, which enters
// the list under its own name. NULL when there is none or its version is below version.
Library *OpenLibrary(CONST_STRPTR nameOrPath, ULONG version);
void CloseLibrary(Library *lib); // NULL is allowed
// Takes a library nobody has open out of the list (the record is freed); an open one is
// marked to leave when its last opener closes.
void RemLibrary(Library *lib);
Library *FindLibrary(CONST_STRPTR name); // in the list of loaded libraries, by name
ULONG OpenLibraryCount();                // the sum of all open counts

// A library's interface, as the AmigaOS 4 build asks for one right after opening a library.
struct Interface {
    Library *Data = nullptr;
    std::string Name; // "main", or the library's own name for its interface
    ULONG Version = 0;
};
Interface *GetInterface(Library *lib, CONST_STRPTR name, ULONG version, TagItem *tags);
void DropInterface(Interface *iface);
ULONG OpenInterfaceCount(); // interfaces got and not yet dropped (tests)
void ResetLibraries();      // forgets every entry, copy and loaded library (tests)
